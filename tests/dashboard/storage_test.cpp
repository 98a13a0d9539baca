// Asking the account server how many projects the code sibling app keeps backed up: the request
// against the real test store, and the overview's pacing and keeping of the last known figure.
#include "dashboard/CloudStorage.h"
#include "design/windows/OffScreen.h"
#include "support/Accounts.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include <gtest/gtest.h>

namespace {

TEST(CloudUsage, TheStoreCountsLiveProjectsOfTheBackupSpace)
{
    test::TestStore store;
    const test::Signup who = test::signUp(store, "ada@example.com", "correct horse battery");
    const VaultSpace git = test::runTask(who.account->space("git"));
    const VaultEntry first = test::runTask(git.save(test::titledLogin("one")));
    test::runTask(git.save(test::titledLogin("two")));
    const VaultEntry gone = test::runTask(git.save(test::titledLogin("three")));
    test::runTask(git.trash(gone));
    const QUrl server = store.url();
    const auto token = who.account->api().token();
    ASSERT_TRUE(token);

    const auto answer = test::runTask(CloudStorage::fetchGit(server, token, CloudStorage::liveWeb()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("repos").toInt(), 2);
    // No token asks nothing; a token the store does not know is refused, and that is none.
    EXPECT_FALSE(test::runTask(CloudStorage::fetchGit(server, std::nullopt, CloudStorage::liveWeb())));
    EXPECT_FALSE(test::runTask(CloudStorage::fetchGit(server, QStringLiteral("nope"), CloudStorage::liveWeb())));
    EXPECT_FALSE(test::runTask(CloudStorage::fetchGit(QUrl("http://127.0.0.1:9"), token, CloudStorage::liveWeb())));
}

TEST(CloudUsage, RequestShape)
{
    const QNetworkRequest request = CloudStorage::gitRequest(QUrl("https://vault.example/base"), "tok");
    EXPECT_EQ(request.url().toString(), "https://vault.example/base/api/git/usage");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer tok");
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
}

struct Fake {
    int asked = 0;
    QList<std::optional<CloudStorage::Answer>> answers; // one per request, the last repeats
    TestClock clock = TestClock::at(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));
    bool unlocked = true;

    StorageOverview::Sources sources()
    {
        StorageOverview::Sources s;
        s.web = [this](QNetworkRequest, QByteArray) -> QCoro::Task<std::optional<CloudStorage::Answer>> {
            const auto answer = answers.value(std::min<int>(asked, answers.size() - 1));
            ++asked;
            co_return answer;
        };
        s.server = [] { return QUrl("http://127.0.0.1:9"); };
        s.token = [] { return QStringLiteral("t"); };
        s.usage = [] { return std::optional<VaultUsage>(); };
        s.unlocked = [this] { return unlocked; };
        s.clock = clock;
        return s;
    }
};

TEST(CloudUsage, OverviewAsksAtMostOnceIn15MinutesAndKeepsTheLastFigureOnFailure)
{
    Fake fake;
    fake.answers = {CloudStorage::Answer {200, "{\"repos\": 4}"}, std::nullopt, CloudStorage::Answer {200, "[1]"}};
    StorageOverview overview(fake.sources());
    int told = 0;
    QObject::connect(&overview, &StorageOverview::VaultStorageChanged, [&told] { ++told; });
    overview.start();
    overview.start();
    EXPECT_EQ(fake.asked, 1);
    EXPECT_EQ(overview.repos(), 4);
    fake.clock.advance(900);
    overview.start();
    EXPECT_EQ(fake.asked, 1); // exactly 900 seconds later does not ask again
    fake.clock.advance(1);
    overview.start();
    EXPECT_EQ(fake.asked, 2);
    // The failed answer keeps the figure and says so; the next start asks at once.
    EXPECT_EQ(overview.repos(), 4);
    EXPECT_TRUE(overview.lastFailed());
    overview.start();
    EXPECT_EQ(fake.asked, 3); // a body that is not an object is a failure too
    EXPECT_EQ(overview.repos(), 4);
    EXPECT_EQ(told, 3);

    // Locked by the time the answer comes: nothing is kept or told.
    overview.forget();
    fake.answers = {CloudStorage::Answer {200, "{\"repos\": 9}"}};
    fake.asked = 0;
    fake.unlocked = false;
    overview.start();
    EXPECT_FALSE(overview.repos());
    EXPECT_EQ(told, 3);

    // Driven without a screen, the same late answer is kept and told.
    OffScreen::setOn(true);
    overview.forget();
    overview.start();
    OffScreen::setOn(false);
    EXPECT_EQ(overview.repos(), 9);
    EXPECT_EQ(told, 4);
}

TEST(CloudUsage, ReposNeedsAWholeCountAboveNothing)
{
    const std::pair<const char*, std::optional<int>> cases[]
        = {{"{\"repos\":1}", 1}, {"{\"repos\":0}", std::nullopt}, {"{}", std::nullopt}, {"{\"repos\":\"3\"}", std::nullopt}};
    for (const auto& [body, repos] : cases) {
        Fake fake;
        fake.answers = {CloudStorage::Answer {200, body}};
        StorageOverview overview(fake.sources());
        overview.start();
        EXPECT_EQ(overview.repos(), repos) << body;
    }
}

} // namespace
