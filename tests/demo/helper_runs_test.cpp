#include "demo/DemoHelperRuns.h"

#include <gtest/gtest.h>

using namespace VaultDemo;

TEST(DemoHelperRuns, MasksEveryPasswordValueAndNothingElse)
{
    const struct {
        const char* reply;
        const char* shown;
    } cases[] = {
        {R"({"logins":[{"username":"maya","password":"silver-canoe-58"},{"password":"x","title":"Shop"}]})",
            R"({"logins":[{"username":"maya","password":"•••"},{"password":"•••","title":"Shop"}]})"},
        // A quote inside a password is escaped in JSON; no part of the password may show.
        {R"({"password":"ab\"cd\\","id":1})", R"({"password":"•••","id":1})"},
        {R"({"password":""})", R"({"password":"•••"})"},
        // Only a member named password holding a string; the reply keeps its line breaks.
        {"{\"passwords\":\"3\",\"password\":null}\n", "{\"passwords\":\"3\",\"password\":null}\n"},
        {R"({"error":"locked"})", R"({"error":"locked"})"},
        // The bridge's answer as JSON text inside "out": passwords with a quote and a backslash.
        {R"({"out":"[{\"username\":\"maya\",\"password\":\"a\\\"b\\\\\",\"code\":\"1\"},{\"password\":\"p\"}]"})",
            R"({"out":"[{\"username\":\"maya\",\"password\":\"•••\",\"code\":\"1\"},{\"password\":\"•••\"}]"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperRuns::maskPasswords(QString::fromUtf8(c.reply)).toStdString(), c.shown) << c.reply;
}

TEST(DemoHelperRuns, BrowserRunWritesOneFramedRequestAndReadsTheFramedReply)
{
    // A host that sends back what it reads: the reply is the request itself, framed as it was sent,
    // so the length the run wrote and the one it reads back must both be right.
    const QByteArray request = R"({"command":"logins","args":["www.bank.example.net"]})";
    const QString reply = HelperRuns::browser(QStringLiteral("/bin/cat"), {}, HelperRuns::environment({}), request, 10000);
    EXPECT_EQ(reply.toUtf8(), request);
}

TEST(DemoHelperRuns, CommandRunGivesOutputAndErrorsWithOnlyTheGivenEnvironment)
{
    const QProcessEnvironment env
        = HelperRuns::environment({{QStringLiteral("QUENOR_RARIV_SOCKET"), QStringLiteral("/tmp/x.sock")}});
    const QString output = HelperRuns::command(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo \"$QUENOR_RARIV_SOCKET\"; echo \"home=$HOME\" >&2")}, env, 10000);
    EXPECT_EQ(output, QStringLiteral("/tmp/x.sock\nhome=\n"));
}

TEST(DemoHelperRuns, AHelperThatCannotStartOrNeverAnswersGivesUpWithinItsBound)
{
    const QProcessEnvironment env = HelperRuns::environment({});
    EXPECT_EQ(HelperRuns::command(QStringLiteral("/nonexistent/qv"), {}, env, 2000), QString());
    EXPECT_EQ(HelperRuns::browser(QStringLiteral("/nonexistent/qv"), {}, env, "{}", 2000), QString());
    // A host that reads nothing and never writes: the run stops it and gives what it had.
    EXPECT_EQ(HelperRuns::browser(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, env, "{}", 300), QString());
    EXPECT_EQ(HelperRuns::command(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, env, 300), QString());
}
