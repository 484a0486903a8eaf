#pragma once

#include "core/json.h"
#include "sync/calendar_states.h"

#include <string>
#include <vector>

namespace wrenfold::sync {

// The "calendars_changed" messages that tell the application of one
// account's changes: the URLs are spread over as many messages as it takes to
// keep each line within `line_limit` bytes (so that it crosses a shared pipe
// whole); the account id rides in the first. Nothing for no changes.
std::vector<Json> change_messages(const std::string& account_id, const Changes& changes, std::size_t line_limit);

Json error_message(const std::string& account_id, const std::string& error);

// A text fit for a log line or a report: the secrets given are masked, and
// so are credentials written into URLs ("https://user:pass@host").
std::string redacted(std::string text, const std::vector<std::string>& secrets);

}  // namespace wrenfold::sync
