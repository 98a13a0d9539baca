/*
 * Finds out whether an API key works by sending one small request to its provider and reading the
 * answer. request() settles the provider and builds the call without touching the network, check()
 * sends it and waits, and verdict() turns the status, and for some providers the body, into a
 * Result with a text for the user. The address table is fixed; the only shared state is the
 * redirect for tests, which request() and check() both read.
 */
#include "core/apikeys/VaultCheck.h"

#include "core/apikeys/VaultKeys.h"
#include "text/VaultL.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace VaultCheck {

namespace {

// `provider` is compared letter for letter in request(), so it has to be spelled just as
// VaultKeys::service() or the caller gives it.
struct Endpoint {
    const char* provider;
    const char* method;
    const char* address;
};

// The providers' published key-check resources.
constexpr Endpoint endpoints[] = {
    {"OpenAI", "GET", "https://api.openai.com/v1/models"},
    {"Anthropic", "GET", "https://api.anthropic.com/v1/models"},
    {"Groq", "GET", "https://api.groq.com/openai/v1/models"},
    {"xAI", "GET", "https://api.x.ai/v1/models"},
    {"OpenRouter", "GET", "https://openrouter.ai/api/v1/key"},
    {"Stripe", "GET", "https://api.stripe.com/v1/balance"},
    {"GitHub", "GET", "https://api.github.com/user"},
    {"GitLab", "GET", "https://gitlab.com/api/v4/user"},
    {"Resend", "GET", "https://api.resend.com/domains"},
    {"Hugging Face", "GET", "https://huggingface.co/api/whoami-v2"},
    {"Slack", "POST", "https://slack.com/api/auth.test"},
    {"Replicate", "GET", "https://api.replicate.com/v1/account"},
    {"Notion", "GET", "https://api.notion.com/v1/users/me"},
    {"Linear", "POST", "https://api.linear.app/graphql"},
    {"Vercel", "GET", "https://api.vercel.com/v2/user"},
    {"DigitalOcean", "GET", "https://api.digitalocean.com/v2/account"},
    {"SendGrid", "GET", "https://api.sendgrid.com/v3/scopes"},
};

// With no `base`, requests go to the addresses in the table.
struct Redirect {
    std::optional<QUrl> base;
    int timeout = timeoutMs;
};

Redirect& redirect()
{
    static Redirect current;
    return current;
}

// Header values carry visible ASCII only; a key with anything else is never sent.
bool printable(const QString& key)
{
    if (key.isEmpty())
        return false;
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

// Names from outside (a typed "Service") sit inside the Arabic sentence as their own run.
QString isolated(const QString& name)
{
    // U+2068 and U+2069 open and close a directional isolate, so a Latin name can't disturb the
    // order of the Arabic words and punctuation around it.
    return VaultL::isArabic() ? QChar(0x2068) + name + QChar(0x2069) : name;
}

// The reply, and a manager made for this one check, go later, in that order: deleting the
// manager at once, with events of an aborted reply still queued, crashed the event loop.
struct ReplyGuard {
    QNetworkReply* reply;
    QNetworkAccessManager* own = nullptr;
    ~ReplyGuard()
    {
        reply->deleteLater();
        if (own)
            own->deleteLater();
    }
};

} // namespace

// The key's own shape wins over the name given with it, so a key recognised as one service's is
// not sent to another just because it was filed under the wrong name.
std::optional<QString> providerFor(const std::optional<QString>& named, const QString& key)
{
    if (std::optional<QString> shaped = VaultKeys::service(key))
        return shaped;
    return named;
}

std::optional<Request> request(const QString& provider, const QString& key)
{
    const QString to = providerFor(provider, key).value_or(QString());
    if (!printable(key))
        return std::nullopt;
    // Stripe's publishable keys can't read the balance, so asking would make a good key look
    // refused.
    if (to == u"Stripe" && key.startsWith(QLatin1String("pk_")))
        return std::nullopt;
    const Endpoint* endpoint = nullptr;
    for (const Endpoint& e : endpoints) {
        if (to == QLatin1String(e.provider))
            endpoint = &e;
    }
    if (!endpoint)
        return std::nullopt;

    // Nothing is lost in Latin-1, since printable() has let only visible ASCII through.
    const QByteArray secret = key.toLatin1();
    const QByteArray bearer = "Bearer " + secret;
    // A local maker of the request from its address, headers and method.
    const auto make = [](const char* address, QList<std::pair<QByteArray, QByteArray>> headers, const char* method) {
        return Request {QByteArray(method), QUrl(QString::fromLatin1(address)), std::move(headers), {}};
    };
    Request out;
    if (to == u"Anthropic")
        out = make(endpoint->address, {{"x-api-key", secret}, {"anthropic-version", "2023-06-01"}}, endpoint->method);
    else if (to == u"GitHub")
        out = make(endpoint->address, {{"Authorization", bearer}, {"User-Agent", "Quenor-Rariv"}}, endpoint->method);
    else if (to == u"GitLab")
        out = make(endpoint->address, {{"PRIVATE-TOKEN", secret}}, endpoint->method);
    else if (to == u"Notion")
        out = make(endpoint->address, {{"Authorization", bearer}, {"Notion-Version", "2022-06-28"}}, endpoint->method);
    else if (to == u"Linear") {
        // Linear takes a personal key bare, without "Bearer". Its API is GraphQL, so the check is
        // a POST with a very small query.
        out = make(endpoint->address, {{"Authorization", secret}, {"Content-Type", "application/json"}},
            endpoint->method);
        out.body = R"({"query":"{ viewer { id } }"})";
    } else
        out = make(endpoint->address, {{"Authorization", bearer}}, endpoint->method);

    if (const std::optional<QUrl>& base = redirect().base) {
        out.url.setScheme(base->scheme());
        out.url.setHost(base->host());
        out.url.setPort(base->port());
    }
    return out;
}

// Builds the request and throws it away, so the answer matches what check() would do and nothing
// is sent.
bool canCheck(const std::optional<QString>& provider, const QString& key)
{
    return provider && request(*provider, key).has_value();
}

// The texts are taken by value because the coroutine goes on using them after its first wait. A
// `session` that is passed in stays the caller's and has to outlive the check; without one, a
// manager is made here and released by the guard.
QCoro::Task<Result> check(QString provider, QString key, QNetworkAccessManager* session)
{
    const QString to = providerFor(provider, key).value_or(provider);
    const QString name = isolated(to);
    const std::optional<Request> made = request(provider, key);
    if (!made)
        co_return Result::unknown(VaultL::t(QStringLiteral("%1 keys can't be checked yet.").arg(to),
            QStringLiteral("لا يمكن فحص مفاتيح %1 بعد.").arg(name)));

    QNetworkRequest wire(made->url);
    for (const auto& [header, value] : made->headers)
        wire.setRawHeader(header, value);
    // Redirects are not followed, so the key in the headers goes to this one address only. A 3xx
    // answer reaches verdict() as an ordinary code and ends as unknown.
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Together these keep the check apart from a shared session: no stored cookies or cached
    // logins go out with it, and neither cookies nor the answer are kept from it.
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const int timeout = redirect().timeout;
    wire.setTransferTimeout(timeout);

    QNetworkAccessManager* own = nullptr;
    if (!session) {
        own = new QNetworkAccessManager;
        session = own;
    }
    QNetworkReply* reply = session->sendCustomRequest(wire, made->method, made->body);
    // Set up before the wait, so the clean-up also happens when the coroutine is destroyed while
    // waiting.
    ReplyGuard guard {reply, own};
    // The whole exchange, not only each quiet stretch, ends at the time-out.
    QTimer::singleShot(timeout, reply, [reply] { reply->abort(); });
    co_await reply;

    // An exchange that fails or is aborted before any response headers came has no status, which
    // verdict() reports as unreachable.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return verdict(to, status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt,
        bodyDecides(to) ? reply->read(maxBody) : QByteArray());
}

// Slack's auth.test answers 200 for a bad token too and tells the difference in the "ok" field, so
// the status alone would pass every key.
bool bodyDecides(const QString& provider)
{
    return provider == u"Slack";
}

Result verdict(const QString& to, std::optional<int> status, const QByteArray& body)
{
    const QString name = isolated(to);
    if (!status)
        return Result::unknown(VaultL::t(QStringLiteral("%1 couldn't be reached. Check your connection.").arg(to),
            QStringLiteral("تعذّر الوصول إلى %1. تحقّق من اتصالك.").arg(name)));
    const int code = *status;
    const QString worksText = VaultL::t(QStringLiteral("Works with %1.").arg(to), QStringLiteral("يعمل مع %1.").arg(name));

    // For these providers a JSON object settles the matter, and an "ok" that is missing or not a
    // boolean counts as refused. A body that is no object leaves the decision to the status below.
    if (bodyDecides(to)) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject()) {
            const QJsonValue ok = document.object().value(QLatin1String("ok"));
            return ok.isBool() && ok.toBool() ? Result::works(worksText) : Result::refused();
        }
    }
    if (code >= 200 && code <= 299)
        return Result::works(worksText);
    if (code == 401 || code == 403)
        return Result::refused();
    if (code == 429)
        return Result::works(VaultL::t(
            QStringLiteral("Works with %1 (it's busy right now, but it knows the key).").arg(to),
            QStringLiteral("يعمل مع %1 (مشغول الآن، لكنه يعرف المفتاح).").arg(name)));
    // Both values go in with one arg() call, so a "%2" inside a typed provider name is not taken
    // for a placeholder.
    return Result::unknown(VaultL::t(QStringLiteral("%1 answered %2. Try again later.").arg(to, QString::number(code)),
        QStringLiteral("ردّ %1 بـ %2. حاول لاحقاً.").arg(name, VaultL::n(code))));
}

bool redirectForTesting(const QUrl& base, int timeout)
{
    const QString host = base.host();
    const bool loopback = host == u"localhost" || QHostAddress(host).isLoopback();
    if (!base.isValid() || !loopback || (base.scheme() != u"http" && base.scheme() != u"https"))
        return false;
    redirect() = {base, timeout};
    return true;
}

void resetForTesting()
{
    // A fresh Redirect has no base and the normal time-out, so both go back together.
    redirect() = {};
}

} // namespace VaultCheck
