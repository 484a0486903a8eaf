#include "sync/reports.h"

#include "core/json.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace wrenfold;
using namespace wrenfold::sync;

TEST(SyncReports, LongChangeListsAreSplitIntoWholeLines)
{
    Changes changes;
    changes.list_changed = true;
    for (int i = 0; i < 100; ++i)
        changes.changed_urls.push_back("https://p42-caldav.icloud.com/123456789/calendars/" + std::to_string(i) + "/");
    auto messages = change_messages("acc1", changes, 4096);
    ASSERT_GT(messages.size(), 1u);
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_LE(dump_compact(messages[i]).size() + 1, 4096u);
        EXPECT_EQ(messages[i]["list_changed_accounts"], i == 0 ? Json({ "acc1" }) : Json::array());
        for (const Json& url : messages[i]["urls"])
            urls.push_back(url);
    }
    EXPECT_EQ(urls, changes.changed_urls);
    EXPECT_TRUE(change_messages("acc1", Changes {}, 4096).empty());
}

TEST(SyncReports, SecretsAndUrlCredentialsAreMasked)
{
    EXPECT_EQ(redacted("auth pw1 failed at https://bob:pw2@h.example/x and pw1", { "pw1" }),
              "auth *** failed at https://***@h.example/x and ***");
    EXPECT_EQ(redacted("see https://h.example/alice@example.com/", {}), "see https://h.example/alice@example.com/");
}
