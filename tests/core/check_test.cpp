// The live key check: the requests it makes and, against a local server playing the provider,
// how each answer reads. Keys are made up; the server only ever sees them over loopback.
#include "core/apikeys/VaultCheck.h"
#include "text/VaultL.h"
#include "support/LocalServer.h"
#include "support/RunTask.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace VaultCheck;

namespace {

const QString openai = QStringLiteral("sk-proj-") + QString(30, u'a');
const QString anthropic = QStringLiteral("sk-ant-") + QString(30, u'b');
const QString slack = QStringLiteral("xoxb-") + QString(20, u'1');

std::string header(const Request& r, const char* name)
{
    for (const auto& [key, value] : r.headers)
        if (key == name)
            return value.toStdString();
    return "<none>";
}

// The provider a local server plays: every request is noted, and each path answers as set. A held
// path answers only once the test lets it go, so a check's time-out is met however slow the
// machine is, and every other answer comes well inside the check's own time-out.
struct ServedProvider {
    test::LocalServer server;
    std::mutex lock;
    std::condition_variable letGo;
    bool held = true;
    std::vector<std::string> seen; // "METHOD path auth-header x-api-key"
    std::atomic<int> requests {0};

    explicit ServedProvider(int timeout = VaultCheck::timeoutMs)
    {
        EXPECT_TRUE(redirectForTesting(server.url(), timeout));
        VaultL::setArabicForTesting(false);
    }
    ~ServedProvider()
    {
        release();
        resetForTesting();
        VaultL::setArabicForTesting(std::nullopt);
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> locked(lock);
            held = false;
        }
        letGo.notify_all();
    }
    void answer(const char* path, int status, std::string body = "{}", bool hold = false)
    {
        const auto handler = [this, status, body, hold](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            {
                std::unique_lock<std::mutex> locked(lock);
                seen.push_back(req.method + " " + req.path + " " + req.get_header_value("Authorization") + " "
                    + req.get_header_value("x-api-key"));
                if (hold)
                    letGo.wait(locked, [this] { return !held; });
            }
            res.status = status;
            if (status == 302)
                res.set_header("Location", "/elsewhere");
            res.set_content(body, "application/json");
        };
        server.http().Get(path, handler);
        server.http().Post(path, handler);
    }
};

} // namespace

TEST(KeyCheck, Requests)
{
    const std::optional<Request> toOpenAI = request(QStringLiteral("OpenAI"), openai);
    ASSERT_TRUE(toOpenAI);
    EXPECT_EQ(toOpenAI->method, "GET");
    EXPECT_EQ(toOpenAI->url, QUrl(QStringLiteral("https://api.openai.com/v1/models")));
    EXPECT_EQ(header(*toOpenAI, "Authorization"), "Bearer " + openai.toStdString());

    // The key's own form decides where it goes, whatever the Service field says.
    const std::optional<Request> misnamed = request(QStringLiteral("OpenAI"), anthropic);
    ASSERT_TRUE(misnamed);
    EXPECT_EQ(misnamed->url.host(), QStringLiteral("api.anthropic.com"));
    EXPECT_EQ(header(*misnamed, "Authorization"), "<none>");
    EXPECT_EQ(header(*misnamed, "x-api-key"), anthropic.toStdString());
    EXPECT_EQ(header(*misnamed, "anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request(QStringLiteral("OpenAI"), QStringLiteral("figd_") + QString(30, u'x')));

    const std::optional<Request> linear = request(QStringLiteral("Linear"), QStringLiteral("plain-key"));
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->method, "POST");
    EXPECT_EQ(header(*linear, "Authorization"), "plain-key");
    EXPECT_EQ(linear->body, R"({"query":"{ viewer { id } }"})");
    EXPECT_EQ(header(*request(QStringLiteral("GitLab"), QStringLiteral("k")), "PRIVATE-TOKEN"), "k");
    EXPECT_EQ(header(*request(QStringLiteral("GitHub"), QStringLiteral("k")), "User-Agent"), "Quenor-Rariv");

    const struct {
        std::optional<QString> provider;
        QString key;
        bool can;
    } cases[] = {
        {QStringLiteral("Stripe"), QStringLiteral("sk_live_") + QString(20, u'9'), true},
        {QStringLiteral("Stripe"), QStringLiteral("pk_live_") + QString(20, u'9'), false},
        {QStringLiteral("Perplexity"), QStringLiteral("k"), false},
        {QStringLiteral("AWS"), QStringLiteral("k"), false},
        {QStringLiteral("Acme"), QStringLiteral("k"), false},
        {std::nullopt, openai, false},
        {QStringLiteral("OpenAI"), QStringLiteral("two\nlines"), false},
        {QStringLiteral("OpenAI"), QStringLiteral("clé"), false},
        {QStringLiteral("Slack"), QStringLiteral("k"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canCheck(c.provider, c.key), c.can) << c.provider.value_or(QStringLiteral("-")).toStdString();
    for (const auto& base : {QStringLiteral("http://example.org:80"), QStringLiteral("ftp://127.0.0.1"),
             QStringLiteral("http://10.0.0.1:8080")})
        EXPECT_FALSE(redirectForTesting(QUrl(base))) << base.toStdString();
}

TEST(KeyCheck, AnswersOfTheProvider)
{
    ServedProvider provider;
    provider.answer("/v1/models", 200);
    provider.answer("/v1/balance", 401);
    provider.answer("/user", 403);
    provider.answer("/domains", 429);
    provider.answer("/v1/account", 404);
    provider.answer("/v2/user", 302);
    provider.answer("/elsewhere", 200);
    const auto check = [](const char* name, const QString& key) {
        return test::runTask(VaultCheck::check(QString::fromLatin1(name), key));
    };
    EXPECT_EQ(check("OpenAI", openai), Result::works(QStringLiteral("Works with OpenAI.")));
    EXPECT_EQ(check("Stripe", QStringLiteral("sk_test_") + QString(20, u'Z')), Result::refused());
    EXPECT_EQ(check("GitHub", QStringLiteral("k")), Result::refused());
    EXPECT_EQ(check("Resend", QStringLiteral("k")),
        Result::works(QStringLiteral("Works with Resend (it's busy right now, but it knows the key).")));
    EXPECT_EQ(check("Replicate", QStringLiteral("k")),
        Result::unknown(QStringLiteral("Replicate answered 404. Try again later.")));
    // A redirect is an answer of its own, never followed.
    EXPECT_EQ(check("Vercel", QStringLiteral("k")),
        Result::unknown(QStringLiteral("Vercel answered 302. Try again later.")));
    EXPECT_EQ(check("Figma", QStringLiteral("k")),
        Result::unknown(QStringLiteral("Figma keys can't be checked yet.")));

    // A key whose form is Anthropic's goes to Anthropic's address with Anthropic's header, even
    // when the record says OpenAI.
    provider.seen.clear();
    EXPECT_EQ(check("OpenAI", anthropic), Result::works(QStringLiteral("Works with Anthropic.")));
    ASSERT_EQ(provider.seen.size(), 1u);
    EXPECT_EQ(provider.seen[0], "GET /v1/models  " + anthropic.toStdString());

    const int before = provider.requests;
    check("Perplexity", QStringLiteral("pplx-") + QString(40, u'p'));
    check("Stripe", QStringLiteral("pk_live_") + QString(20, u'p'));
    EXPECT_EQ(provider.requests, before);

    VaultL::setArabicForTesting(true);
    const Result arabic = check("Replicate", QStringLiteral("k"));
    EXPECT_EQ(arabic.which, Result::Case::unknown);
    EXPECT_TRUE(arabic.text.contains(QStringLiteral("Replicate")));
    EXPECT_TRUE(arabic.text.contains(QChar(0x2068) + QStringLiteral("Replicate") + QChar(0x2069)));
}

TEST(KeyCheck, AProviderThatNeverAnswersIsUnreachedAtTheTimeOut)
{
    ServedProvider provider(300);
    provider.answer("/v2/account", 200, "{}", true);
    EXPECT_EQ(test::runTask(check(QStringLiteral("DigitalOcean"), QStringLiteral("k"))),
        Result::unknown(QStringLiteral("DigitalOcean couldn't be reached. Check your connection.")));
}

TEST(KeyCheck, SlackReadsItsBody)
{
    const struct {
        int status;
        std::string body;
        Result result;
    } cases[] = {
        {200, R"({"ok":true})", Result::works(QStringLiteral("Works with Slack."))},
        {200, R"({"ok":false,"error":"invalid_auth"})", Result::refused()},
        {200, R"({"ok":"true"})", Result::refused()},
        {500, "<html>down</html>", Result::unknown(QStringLiteral("Slack answered 500. Try again later."))},
        {401, "no", Result::refused()},
    };
    for (const auto& c : cases) {
        ServedProvider provider;
        provider.answer("/api/auth.test", c.status, c.body);
        EXPECT_EQ(test::runTask(check(QStringLiteral("Slack"), slack)), c.result) << c.body;
        ASSERT_EQ(provider.seen.size(), 1u);
        EXPECT_EQ(provider.seen[0], "POST /api/auth.test Bearer " + slack.toStdString() + " ");
    }
}
