#include "support/TestStore.h"

#include <gtest/gtest.h>

using test::TestStore;

TEST(TestStore, RefusesWhatIsNotARequest)
{
    TestStore store;
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        QByteArray token;
        int status;
        QString error; // empty: only the status is checked
    };
    const std::vector<Case> cases = {
        {"unknown operation", "/api/vault/nothing-here", "{}", {}, 404, "No such operation."},
        {"body not JSON", "/api/vault/me", "not json", {}, 400, {}},
        {"body an array", "/api/vault/me", "[1,2]", {}, 400, {}},
        {"missing token", "/api/vault/me", "{}", {}, 401, "Please sign in again."},
        {"unknown token", "/api/vault/me", "{}", QByteArray(64, 'a'), 401, "Please sign in again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = store.post(c.path, c.body, c.token);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.json().contains(QStringLiteral("error"))) << answer.body.constData();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(answer.json().value(QStringLiteral("error")).toString(), c.error);
        }
    }
}

TEST(TestStore, RefusesDeepNestingBeforeParsing)
{
    TestStore store;
    const auto nested = [](int depth) {
        return "{\"x\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
    };
    // Sixty-four levels are an ordinary body (the operation then wants its token); a million
    // are refused at once, and brackets inside a text do not count.
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), nested(64)).status, 401);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), nested(65)).status, 400);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), nested(1000000)).status, 400);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), "{\"x\":\"" + QByteArray(100, '[') + "\"}").status, 401);
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), "{\"x\":\"\\\"" + QByteArray(100, '[') + "\"}").status, 401);
}

TEST(TestStore, RefusesBodiesOver16MiB)
{
    TestStore store;
    const QByteArray big = "{\"x\":\"" + QByteArray(16 * 1024 * 1024 + 10, 'x') + "\"}";
    EXPECT_EQ(store.post(QStringLiteral("/api/vault/me"), big).status, 413);
}

TEST(TestStore, TestRoutesOnlyWhenAsked)
{
    TestStore with(true);
    EXPECT_EQ(with.get(QStringLiteral("/test/ping")).status, 200);
    TestStore without(false);
    EXPECT_EQ(without.get(QStringLiteral("/test/ping")).status, 404);
}
