/*
 * Fetches the text listed under one hash prefix with a single GET and returns it to the awaiting
 * caller. The one-argument `range` passes on a copy of the process-wide service record, which is
 * filled from the environment on first use. Transport failures and then the HTTP status are
 * checked before the body is read, so a failed request ends in an exception.
 */
#include "health/HaveIBeenPwned.h"

#include "core/VaultError.h"
#include "core/account/VaultAPI.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <memory>

namespace HaveIBeenPwned {

namespace {

// One manager for the process, made on first use on the main thread. It keeps no cookies, cache
// or credentials: requests mark cookies as handled by hand, and no cache is ever installed.
QNetworkAccessManager& network()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return *manager;
}

// Releases the reply on every way out of the coroutine, throws included. Deletion waits for the
// event loop, so the reply is not destroyed inside its own finished signal.
struct ReplyGuard {
    QNetworkReply* reply;
    ~ReplyGuard() { reply->deleteLater(); }
};

} // namespace

Service liveService()
{
    Service service;
    const QString configured = qEnvironmentVariable("QUENOR_RARIV_RANGE");
    const QUrl url(configured, QUrl::StrictMode);
    service.base = !configured.isEmpty() && VaultAPI::acceptableStorageAddress(url)
        ? url
        : QUrl(QStringLiteral("https://api.pwnedpasswords.com"));
    return service;
}

Service& service()
{
    // The environment is read once, on the first call; later changes go through the returned
    // reference.
    static Service current = liveService();
    return current;
}

QCoro::Task<QString> range(QString prefix)
{
    return range(std::move(prefix), service());
}

QCoro::Task<QString> range(QString prefix, Service service)
{
    QUrl url = service.base;
    QString path = url.path();
    // Avoids a double slash: a base path of "/store/" becomes "/store/range/" plus the prefix.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/range/") + prefix);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(service.timeoutMs);
    // Padding hides the answer's true size; padded suffixes carry a count of 0 and are not leaks.
    request.setRawHeader("Add-Padding", "true");
    request.setRawHeader("User-Agent", "Quenor-Rariv");

    QNetworkReply* reply = network().get(request);
    ReplyGuard guard {reply};
    co_await reply;

    // Codes below ContentAccessDenied are network and proxy failures, time-outs included. HTTP
    // errors such as 404 have higher codes and fall through to the status check, where a missing
    // status reads as 0 and throws too.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        throw VaultError::unreachable(reply->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        throw VaultError::server(status, QStringLiteral("The leak look-up did not answer."));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(reply->readAll());
    if (utf8.hasError())
        text.clear();
    co_return text;
}

} // namespace HaveIBeenPwned
