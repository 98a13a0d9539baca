/*
 * Builds the browser's sign-in address, reads the token and e-mail out of the link that comes
 * back, and uses that token for calls to the account API. me() and logout() both go through
 * call(), which posts one request on its own network manager and turns the outcome into a JSON
 * object or a thrown VaultError. For me(), details() then picks the account's fields out of that
 * object.
 */
#include "app/account/QuenorAccountService.h"

#include "core/VaultError.h"
#include "core/account/VaultAPI.h"
#include "platform/network/JsonRequest.h"
#include "text/VaultL.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <memory>

namespace QuenorAccountService {

namespace {

constexpr int timeoutMs = 60000;

// Gives the first match in link order, percent-decoded. A present but empty item comes back as an
// empty string; nullopt means the name does not occur at all.
std::optional<QString> firstItem(const QUrlQuery& query, const QString& name)
{
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace

QUrl signInPage(const QUrl& base, const QString& state)
{
    QUrl url = addressBelow(base, QStringLiteral("account"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("vault"));
    query.addQueryItem(QStringLiteral("return"), returnLink);
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

std::optional<std::pair<QString, QString>> signedIn(const QUrl& url)
{
    if (url.scheme() != QLatin1String("quenor-vault") || url.host() != QLatin1String("signed-in"))
        return std::nullopt;
    const QUrlQuery query(url);
    const auto token = firstItem(query, QStringLiteral("token"));
    // The first token alone is judged: "token=&token=abc" gives nullopt because the first one is
    // empty. A token of 4095 characters passes and one of 4096 does not.
    if (!token || token->isEmpty() || token->size() > maxTokenLength)
        return std::nullopt;
    const auto email = firstItem(query, QStringLiteral("email"));
    if (!email || !email->contains(QLatin1Char('@')))
        return std::nullopt;
    return std::pair {*token, *email};
}

// The parameters are taken by value so that the coroutine holds its own copies while it is
// suspended.
QCoro::Task<Json> call(QString action, QUrl base, QString token)
{
    QNetworkRequest request = jsonRequest(base, QStringLiteral("api/account"), timeoutMs, token);
    QUrl url = request.url();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), action);
    url.setQuery(query);
    request.setUrl(url);
    // Ephemeral: nothing of the call is kept (no cookies, no cache), one manager per call.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    auto* network = new QNetworkAccessManager;
    // A bearer token is never carried to another host by a redirect.
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network->post(request, QByteArrayLiteral("{}"));
    // The reply, then its manager, go once control is back in the event loop: deleting them
    // here, from within the reply's own finishing, could leave its queued events a dead target.
    const struct Later {
        QNetworkReply* reply;
        QNetworkAccessManager* network;
        ~Later()
        {
            reply->deleteLater();
            network->deleteLater();
        }
    } later {reply, network};
    // Both objects are already in the guard's hands, so each way out after this suspension,
    // co_return or throw, schedules their deletion.
    co_await reply;

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports an HTTP failure such as 404 as a reply error too, but then a status exists. An
    // error without a status means that no HTTP answer came, which is the unreachable case.
    if (reply->error() != QNetworkReply::NoError && !statusValue.isValid())
        throw VaultError::unreachable(VaultAPI::describe(*reply));
    const int status = statusValue.toInt();
    // With exceptions off, bad JSON yields a discarded value instead of throwing, and the next
    // check swaps it for an empty object.
    Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        answer = Json::object();
    if (status == 200)
        co_return answer;
    // The server's own text wins over the built-in ones, for a 401 as well.
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_string())
        throw VaultError::server(status, QString::fromStdString(error->get<std::string>()));
    if (status == 401)
        throw VaultError::server(401,
            VaultL::t(QStringLiteral("Please sign in with Quenor again."),
                QStringLiteral("يُرجى تسجيل الدخول بحساب Quenor مرة أخرى.")));
    throw VaultError::server(status,
        VaultL::t(QStringLiteral("Something went wrong. Try again."), QStringLiteral("حدث خطأ ما. حاول مرة أخرى.")));
}

Details details(const Json& answer, const QString& email)
{
    // The e-mail is the caller's and is not read from the answer; a missing or non-text name stays
    // nullopt.
    Details result {email, std::nullopt};
    const auto name = answer.find("name");
    if (name != answer.end() && name->is_string())
        result.name = QString::fromStdString(name->get<std::string>());
    return result;
}

QCoro::Task<Details> me(QUrl base, QString token, QString email)
{
    const Json answer = co_await call(QString::fromLatin1("me"), base, token);
    co_return details(answer, email);
}

QCoro::Task<void> logout(QUrl base, QString token)
{
    co_await call(QString::fromLatin1("logout"), base, token);
}

} // namespace QuenorAccountService
