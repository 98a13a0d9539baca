/*
 * Sends one HTTP request over a network manager of its own and returns the body with the status.
 * The address is checked before anything is sent, and two time limits run side by side: one for
 * silence, one for the whole exchange.
 */
#include "core/drives/DriveWeb.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The reply and its manager go later, in that order: deleting the manager at once, with events of
// an aborted reply still queued, crashes the event loop.
struct ReplyGuard {
    QNetworkReply* reply;
    QNetworkAccessManager* manager;
    ~ReplyGuard()
    {
        reply->deleteLater();
        manager->deleteLater();
    }
};

constexpr int quietLimitMs = 30000;

} // namespace

bool NetworkDriveWeb::allows(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    const QString host = url.host();
    return url.scheme() == u"http" && (host == u"localhost" || QHostAddress(host).isLoopback());
}

QCoro::Task<DriveResponse> NetworkDriveWeb::send(DriveRequest request)
{
    if (!allows(request.url))
        throw Failed("the address is not https");
    QNetworkRequest wire(request.url);
    for (const auto& [name, value] : request.headers)
        wire.setRawHeader(name, value);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A request limit of 60000 gives 30000 here, one of 5000 stays 5000.
    wire.setTransferTimeout(std::min(quietLimitMs, request.timeoutMs));

    auto* manager = new QNetworkAccessManager;
    QNetworkReply* reply = manager->sendCustomRequest(wire, request.method, request.body);
    ReplyGuard guard {reply, manager};
    // With reply as its context the call is dropped once the reply is deleted, so it can't abort a
    // dead object.
    QTimer::singleShot(request.timeoutMs, reply, [reply] { reply->abort(); });
    co_await reply;

    // A 404 or 500 carries a status and returns normally; a refused connection has none and
    // throws.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Failed("no answer");
    co_return DriveResponse {reply->readAll(), status.toInt()};
}
