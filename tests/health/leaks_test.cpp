// Leak look-ups by range: reading answers, batching, and the real test store's range route,
// where an answer that is not a range list, a failed status or a time-out leaves passwords unknown.
#include "Entries.h"
#include "health/HaveIBeenPwned.h"
#include "health/VaultLeaks.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace VaultHealth;

namespace {

// Digits 6 to 40 of the 40-digit hash, the 35 characters an answer line carries; the five before
// them are the prefix a query sends.
const QString suffix = sha1("hunter22").mid(5);

} // namespace

// A fixed digest pins both the case and the length. Split as the look-up does it, "password" gives
// the prefix 5BAA6 and the suffix 1E4C9 and so on, and a lower-case digest would fail here.
TEST(Leaks, Sha1IsUpperHex)
{
    EXPECT_EQ(sha1("password"), "5B471832015FA1C0345C6DCA049587F81D97175B");
}

// readRange gives the set of suffixes with a count above zero, or none when the text as a whole
// can't be read. A single bad line spoils the answer: a good ":3" line followed by "Rate limit
// exceeded" reads as none, not as one leak. Empty text is none too, while a readable list without
// the suffix is a plain "not leaked".
TEST(Leaks, ReadingRangeAnswers)
{
    const struct {
        QString text;
        std::optional<bool> leaked; // none: not a range list
    } cases[] = {
        {suffix + ":3\n", true},
        {suffix.toLower() + ": 3 \r\n", true},
        {"\r\n" + suffix + "::3\r\n\r\n", true}, // two colons in a row are still two pieces
        {suffix + ":0", false}, // padding
        {QString(35, 'A') + ":5\u2028" + suffix + ":1", true},
        {QString(35, 'A') + ":5", false},
        {"<html><body>Service unavailable</body></html>", std::nullopt},
        {suffix + ":3\nRate limit exceeded", std::nullopt},
        {suffix + ":many", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QSet<QString>> read = readRange(c.text);
        EXPECT_EQ(read.has_value(), c.leaked.has_value()) << c.text.toStdString();
        // Both sides are tested before the dereference, so a case that already failed on
        // has_value() is reported without reading an empty optional.
        if (read && c.leaked) {
            EXPECT_EQ(read->contains(suffix), *c.leaked) << c.text.toStdString();
        }
    }
}

TEST(Leaks, OneQueryPerPrefixAndAnUnansweredPrefixIsUnknown)
{
    EXPECT_EQ(test::runTask(leaks({},
                  [](QString) -> QCoro::Task<QString> {
                      // An empty password set must come back as an empty answer without the fetch
                      // being called at all, so reaching this line is itself the failure.
                      ADD_FAILURE() << "no query expected";
                      co_return QString();
                  })),
        LeakAnswer {});

    // Find two passwords that share a prefix, so one query judges both on their own suffixes.
    QHash<QString, QString> byPrefix;
    QString a, b;
    // Five hex digits allow 16^5 = 1,048,576 prefixes, so the loop must end, and a shared prefix
    // is expected after roughly 1,300 tries.
    for (int i = 0; b.isEmpty(); ++i) {
        const QString pw = QString("pw%1").arg(i);
        const QString prefix = sha1(pw).left(5);
        // Looked up before the insert below; the other way round each password would find itself
        // and the loop would stop at once with a equal to b.
        if (byPrefix.contains(prefix))
            a = byPrefix[prefix], b = pw;
        byPrefix.insert(prefix, pw);
    }
    QStringList asked;
    const auto fetch = [&](QString prefix) -> QCoro::Task<QString> {
        asked << prefix;
        // The exception leaves through the task and must cost only this prefix: "offline" ends up
        // unknown while the other query still counts.
        if (prefix == sha1("offline").left(5))
            throw std::runtime_error("no network");
        // One answer holds both suffixes, a seen twice and b with count 0, so only a may be
        // reported although both passwords share the query.
        co_return sha1(a).mid(5) + ":2\n" + sha1(b).mid(5) + ":0\n";
    };
    const LeakAnswer answer = test::runTask(leaks({a, b, "offline"}, fetch));
    EXPECT_EQ(answer.leaked, QSet<QString> {a});
    EXPECT_EQ(answer.unknown, QSet<QString> {"offline"});
    // Three passwords but two prefixes: a and b are asked together, "offline" on its own.
    EXPECT_EQ(asked.size(), 2);
}

// Nine distinct prefixes are one more than a batch holds, which shows both the limit of eight and
// that the ninth waits for the whole batch.
TEST(Leaks, AtMostEightInFlightAndTheNextBatchWaits)
{
    QSet<QString> passwords;
    QSet<QString> prefixes;
    for (int i = 0; prefixes.size() < 9; ++i) {
        const QString pw = QString("batch%1").arg(i);
        // A password whose prefix was already met is left out, so the set ends with exactly nine
        // passwords for nine prefixes and the number of queries is known.
        if (!prefixes.contains(sha1(pw).left(5)))
            passwords << pw;
        prefixes << sha1(pw).left(5);
    }
    int inFlight = 0, most = 0, finished = 0;
    QList<int> finishedWhenStarted;
    const auto fetch = [&](QString) -> QCoro::Task<QString> {
        // Noted before anything suspends, so each entry says how many queries had ended when this
        // one began.
        finishedWhenStarted << finished;
        most = std::max(most, ++inFlight);
        // The pause lets the rest of the batch start while this query is open. Without a
        // suspension each fetch would end before the next began and the highest count would be 1.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        --inFlight;
        ++finished;
        // A readable list holding only a zero count, so every password is answered and none is
        // leaked.
        co_return QString(35, '0') + ":0";
    };
    const LeakAnswer answer = test::runTask(leaksInBatches(passwords, fetch));
    EXPECT_TRUE(answer.leaked.isEmpty());
    EXPECT_TRUE(answer.complete());
    EXPECT_EQ(most, 8);
    // Eight queries start with nothing finished and the ninth sees 8. A window refilled as soon as
    // one query ended could start it after the first, at 1.
    EXPECT_EQ(finishedWhenStarted, (QList<int> {0, 0, 0, 0, 0, 0, 0, 0, 8}));
}

TEST(Leaks, CheckOneReportsReuseAndAnsweredLeaksOnly)
{
    test::loadSuffixList();
    const QString pw = "Shared-Secret-Pass-1";
    VaultEntry self = test::loginEntry("https://mine.com", pw, "me", "Mine");
    VaultEntry sameSite = test::loginEntry("https://www.mine.com", pw, "me2", "Mine again");
    VaultEntry b = test::loginEntry("https://b.com", pw, "x", "bank");
    VaultEntry c = test::loginEntry("https://c.com", pw, "x", "Zebra");
    VaultEntry c2 = test::loginEntry("https://c2.com", pw, "x", "Zebra");
    VaultEntry trashed = test::loginEntry("https://t.com", pw, "x", "Trashed");
    trashed.trashed = 1;
    const QList<VaultEntry> all {self, sameSite, b, c, c2, trashed};

    int calls = 0;
    const auto answering = [&](QString text) {
        // The text is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns; the counter lives in the test and is shared by reference.
        return [&calls, text](QString) -> QCoro::Task<QString> {
            ++calls;
            co_return text;
        };
    };
    // An empty password is answered without a query, with no reuse and the leak left unknown, even
    // though checking for leaks is switched on.
    const PasswordReport empty = test::runTask(checkOne("", all, self.id, "mine.com", true, answering("")));
    EXPECT_EQ(empty, (PasswordReport {0, true, {}, std::nullopt}));
    EXPECT_EQ(calls, 0);

    const QString hashSuffix = sha1(pw).mid(5);
    const PasswordReport report
        = test::runTask(checkOne(pw, all, self.id, "mine.com", true, answering(hashSuffix.toLower() + ": 3")));
    // Capitals sort before small letters, so "Zebra" precedes "bank" although bank comes first in
    // the list.
    EXPECT_EQ(report.reusedOn, (QStringList {"Zebra", "bank"}));
    EXPECT_EQ(report.leaked, true);
    EXPECT_EQ(test::runTask(checkOne(pw, all, self.id, {}, true, answering(hashSuffix + ":0"))).leaked, false);
    EXPECT_EQ(test::runTask(checkOne(pw, all, self.id, {}, true, answering("<html>busy</html>"))).leaked, std::nullopt);
    // With the fifth argument false the leak stays unknown, although the fetch would have answered
    // with a hit.
    EXPECT_EQ(test::runTask(checkOne(pw, all, self.id, {}, false, answering(hashSuffix + ":3"))).leaked, std::nullopt);
    const auto throwing = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("offline");
        // Not reached, but the co_return makes this lambda a coroutine, so the exception arrives
        // when the task is awaited and not at the call.
        co_return QString();
    };
    EXPECT_EQ(test::runTask(checkOne(pw, all, self.id, {}, true, throwing)).leaked, std::nullopt);
}

// Seven ordinary passwords and four special ones go through the real fetch. The store answers one
// with a hit and spoils three others by status, by body and by delay.
TEST(Leaks, AgainstTheTestStoreOnlyPrefixesLeave)
{
    test::TestStore store;
    const QStringList fine {"fine-one", "fine-two", "fine-three", "fine-four", "fine-five", "fine-six", "fine-seven"};
    const QString leaked = "leaked-password", broken = "answers-500", garbled = "answers-garbage",
                  slow = "answers-late";
    // The second hash is stored but its password is not among those checked.
    QJsonObject hashes {{sha1(leaked), 42}, {sha1("never-asked"), 7}};
    // Faults are keyed by prefix, as that is all the store sees of a password. The 3000 ms delay
    // is well beyond the 1000 ms given to the service below, so that query times out.
    QJsonObject faults {{sha1(broken).left(5), QJsonObject {{"status", 500}}},
        {sha1(garbled).left(5), QJsonObject {{"body", "<html>Please try again later</html>"}}},
        {sha1(slow).left(5), QJsonObject {{"delayMs", 3000}}}};
    const auto seeded
        = store.post("/test/range", QJsonDocument(QJsonObject {{"hashes", hashes}, {"faults", faults}}).toJson());
    ASSERT_EQ(seeded.status, 200);

    // The service is shared by the whole process, so the old value is copied first and put back as
    // soon as the answer is in.
    const HaveIBeenPwned::Service before = HaveIBeenPwned::service();
    HaveIBeenPwned::service() = HaveIBeenPwned::Service {store.url(), 1000};
    QSet<QString> passwords {leaked, broken, garbled, slow};
    for (const QString& pw : fine)
        passwords << pw;
    const LeakAnswer answer = test::runTask(leaks(passwords));
    HaveIBeenPwned::service() = before;

    EXPECT_EQ(answer.leaked, QSet<QString> {leaked});
    EXPECT_EQ(answer.unknown, (QSet<QString> {broken, garbled, slow}));

    const QJsonObject log = store.get("/test/range/log").json();
    const QJsonArray requests = log["requests"].toArray();
    // Seven plus four passwords, one request each; a failed one is not asked again.
    EXPECT_EQ(requests.size(), 11);
    // An upper bound only, since how many requests overlap at the store depends on timing.
    EXPECT_LE(log["mostAtOnce"].toInt(), 8);
    for (const QJsonValue& request : requests) {
        const QString text = request.toString();
        EXPECT_TRUE(text.startsWith("GET /range/")) << text.toStdString();
        EXPECT_TRUE(text.contains("Add-Padding: true")) << text.toStdString();
        EXPECT_TRUE(text.contains("User-Agent: Quenor-Rariv")) << text.toStdString();
        for (const QString& pw : std::as_const(passwords)) {
            EXPECT_FALSE(text.contains(pw)) << text.toStdString();
            // Hex can be written in either case, so the suffix is searched for without regard to
            // it.
            EXPECT_FALSE(text.contains(sha1(pw).mid(5), Qt::CaseInsensitive)) << text.toStdString();
        }
    }
}
