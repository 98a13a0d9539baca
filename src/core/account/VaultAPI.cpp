#include "core/account/VaultAPI.h"

#include "core/files/StorageTransfer.h"
#include "core/VaultError.h"
#include "core/records/VaultJson.h"
#include "platform/network/BodyFeed.h"
#include "platform/network/Gunzip.h"
#include "platform/network/JsonRequest.h"
#include "text/VaultL.h"
#include "platform/Paths.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUuid>
#include <memory>
#include <utility>
#include <nlohmann/json.hpp>

namespace {

constexpr int callTimeoutMs = 60000;
constexpr int downloadTimeoutMs = 30000;

QString notAnswering()
{
    return VaultL::t(QStringLiteral("Quenor Rariv isn't answering right now. Try again in a moment."),
        QStringLiteral("خزنة Quenor لا تستجيب الآن. حاول مرة أخرى بعد لحظات."));
}

// Nothing of an answer is cached. Cookies are kept in this client's own memory and go with it:
// the sign-up's answer hands the registering client a cookie that only its own confirmation
// shows, so a code mailed for someone else's registration of the address confirms nothing here.
void noCache(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
}

// A reply that got no HTTP answer at all failed in transport.
bool transportFailed(const QNetworkReply& reply)
{
    return reply.error() != QNetworkReply::NoError
        && !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Stops a storage transfer when the coroutine waiting for it is dropped.
struct StopOnLeave {
    StorageTransfer::Stop flag = std::make_shared<std::atomic<bool>>(false);
    ~StopOnLeave() { flag->store(true); }
};

// Deletes the reply when the coroutine leaves, whichever way it leaves.
struct ReplyGuard {
    QNetworkReply* reply;
    ~ReplyGuard()
    {
        if (reply)
            reply->deleteLater();
    }
};

// An answer stopped short of its end: the reply failed (the connection broke, timed out or was
// cancelled) although no failing status came. Qt also reports a status of 400 and up as an error,
// from all over its list of errors; that answer's body is whole.
bool cutOff(const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::NoError)
        return false;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || status.toInt() < 400;
}

// Passes the reply's bytes on as they arrive. A piece read whole as soon as it is announced is
// handed over as Qt received it, with no copy: readAll() at the end would copy every piece again
// into a buffer that grows, and moves it as it grows.
void feedPieces(QNetworkReply* reply, const std::shared_ptr<BodyFeed>& feed)
{
    const auto take = [reply, feed] {
        if (const qint64 available = reply->bytesAvailable(); available > 0)
            feed->add(reply->read(available));
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, feed, take] {
        take();
        feed->end(!cutOff(*reply));
    });
    // A reply dropped before it finished (its client went) never finishes.
    QObject::connect(reply, &QObject::destroyed, [feed] { feed->end(false); });
}

// Ready once the answer's status and headers are in, or once the reply ended without them.
QFuture<void> headersOrEnd(QNetworkReply* reply)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto ready = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, ready);
    QObject::connect(reply, &QNetworkReply::finished, reply, ready);
    return promise->future();
}

VaultAPI::Body::Packing packingOf(const QNetworkReply& reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return VaultAPI::Body::Packing::none;
    if (encoding == "gzip" || encoding == "x-gzip")
        return VaultAPI::Body::Packing::gzip;
    return VaultAPI::Body::Packing::unknown;
}

} // namespace

VaultAPI::Json VaultAPI::Body::parsed() &&
{
    return std::move(*this).parsedIfWhole().value_or(Json(Json::value_t::discarded));
}

std::optional<VaultAPI::Json> VaultAPI::Body::parsedIfWhole() &&
{
    const std::shared_ptr<BodyFeed> taken = std::exchange(feed, nullptr);
    if (!taken)
        return Json(Json::value_t::discarded);
    Json json(Json::value_t::discarded);
    switch (packing) {
    case Packing::none: {
        QByteArray piece;
        json = VaultJson::parse([&](std::string_view& text) {
            if (!taken->next(piece))
                return false;
            text = std::string_view(piece.constData(), std::size_t(piece.size()));
            return true;
        });
        break;
    }
    case Packing::gzip: {
        Gunzip::Reader reader([&](QByteArray& piece) { return taken->next(piece); });
        json = VaultJson::parse([&](std::string_view& text) { return reader.next(text); });
        // A text that parsed but did not unpack to its end (a bad check sum, a cut-off trailer)
        // is no answer.
        if (!reader.whole())
            json = Json(Json::value_t::discarded);
        break;
    }
    case Packing::unknown:
        break;
    }
    // Nor is one that stopped short, even where what came reads as JSON.
    const bool whole = taken->whole();
    taken->stopReading();
    if (!whole)
        return std::nullopt;
    return json;
}

VaultAPI::VaultAPI(QUrl server, QString from, std::optional<QString> token)
    : m_server(std::move(server))
    , m_from(std::move(from))
    , m_token(std::move(token))
    , m_onThisComputer(onThisComputer(m_server))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // In memory only, for this client's lifetime: an ephemeral session's cookies.
    m_network->setCookieJar(new QNetworkCookieJar(m_network.get()));
}

VaultAPI::~VaultAPI() = default;

QUrl VaultAPI::live()
{
    const QString configured = qEnvironmentVariable("QUENOR_RARIV_SERVER");
    const QUrl url(configured, QUrl::StrictMode);
    if (!configured.isEmpty() && url.isValid() && url.scheme() == QLatin1String("https"))
        return url;
    return QUrl(QStringLiteral("https://vault.quenor.com"));
}

QString VaultAPI::describe(const QNetworkReply& reply)
{
    const QMetaEnum errors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    return QStringLiteral("%1 %2, %3")
        .arg(QString::fromLatin1(errors.enumName()))
        .arg(int(reply.error()))
        .arg(reply.errorString());
}

bool VaultAPI::acceptableStorageAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    return onThisComputer(url);
}

bool VaultAPI::onThisComputer(const QUrl& url)
{
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<VaultAPI::Json> VaultAPI::call(QString name)
{
    return call(std::move(name), Json::object());
}

QCoro::Task<VaultAPI::Body> VaultAPI::callForBody(QString name)
{
    return callForBody(std::move(name), Json::object());
}

QCoro::Task<VaultAPI::Body> VaultAPI::callForBody(QString name, Json body)
{
    return send(std::move(name), std::move(body), Arrival::whole);
}

QCoro::Task<VaultAPI::Body> VaultAPI::callForArrivingBody(QString name)
{
    return send(std::move(name), Json::object(), Arrival::asItComes);
}

QCoro::Task<VaultAPI::Json> VaultAPI::call(QString name, Json body)
{
    Json answer = (co_await callForBody(std::move(name), std::move(body))).parsed();
    if (answer.is_discarded() || !answer.is_object())
        answer = Json::object();
    co_return answer;
}

QCoro::Task<VaultAPI::Body> VaultAPI::send(QString name, Json body, Arrival arrival)
{
    QNetworkRequest request = jsonRequest(m_server, QStringLiteral("api/vault/") + name, callTimeoutMs, m_token);
    noCache(request);
    // Asked for here, so Qt hands the body over as it came (see Body). A server on this computer
    // is asked for the text as it stands: over loopback, packing a listing of megabytes costs the
    // server far more than sending it, and unpacking costs this side more than reading it.
    request.setRawHeader("Accept-Encoding", m_onThisComputer ? "identity" : "gzip");

    // "app" and "from" always win over the caller's keys of the same names, and come last.
    if (!body.is_object())
        body = Json::object();
    body.erase("app");
    body.erase("from");
    body["app"] = "vault";
    body["from"] = m_from.toStdString();
    const std::string encoded = body.dump(-1, ' ', false, Json::error_handler_t::strict);

    QNetworkReply* reply = m_network->post(request, QByteArray::fromStdString(encoded));
    ReplyGuard guard {reply};
    const auto feed = std::make_shared<BodyFeed>();
    feedPieces(reply, feed);
    if (arrival == Arrival::asItComes) {
        co_await headersOrEnd(reply);
        // A successful answer is handed over as soon as it begins; the rest of its body follows
        // into the feed, and the reply goes once it has all come.
        if (!reply->isFinished() && statusOf(*reply) == 200) {
            guard.reply = nullptr;
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            co_return Body {feed, packingOf(*reply)};
        }
    }
    co_await reply;

    if (transportFailed(*reply))
        throw VaultError::unreachable(describe(*reply));
    const int status = statusOf(*reply);
    Body answerBody {feed, packingOf(*reply)};
    if (status == 200)
        co_return answerBody;
    if (status == 503)
        throw VaultError::server(503, notAnswering());
    Json answer = std::move(answerBody).parsed();
    if (answer.is_discarded() || !answer.is_object())
        answer = Json::object();
    if (status == 404 && !answer.contains("error"))
        throw VaultError::server(404, notAnswering());
    const auto error = answer.find("error");
    const QString text = error != answer.end() && error->is_string()
        ? QString::fromStdString(error->get<std::string>())
        : QStringLiteral("Something went wrong. Try again.");
    throw VaultError::server(status, text);
}

QCoro::Task<void> VaultAPI::upload(QString file, Json target)
{
    const auto urlValue = target.find("url");
    if (urlValue == target.end() || !urlValue->is_string())
        throw VaultError::server(0, QStringLiteral("Bad answer."));
    QUrl url(QString::fromStdString(urlValue->get<std::string>()), QUrl::StrictMode);
    if (!acceptableStorageAddress(url))
        throw VaultError::server(0, QStringLiteral("Bad answer."));

    StorageTransfer::Headers headers;
    const auto given = target.find("headers");
    if (given != target.end() && given->is_object()) {
        bool allText = true;
        for (const auto& [key, value] : given->items())
            allText = allText && value.is_string();
        if (allText)
            for (const auto& [key, value] : given->items())
                headers.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value.get<std::string>())});
    }
    const auto method = target.find("method");
    QByteArray verb = method != target.end() && method->is_string() ? QByteArray::fromStdString(method->get<std::string>())
                                                                     : QByteArrayLiteral("PUT");

    const StopOnLeave stop;
    const StorageTransfer::Outcome outcome = co_await StorageTransfer::send(
        std::move(url), std::move(verb), std::move(headers), std::move(file), callTimeoutMs, stop.flag);
    if (!outcome.localFailure && !outcome.answered)
        throw VaultError::unreachable(outcome.failure);
    if (!outcome.succeeded())
        throw VaultError::server(0, QStringLiteral("The upload didn't finish. Try again."));
}

QCoro::Task<QString> VaultAPI::download(QString address)
{
    QUrl url(address, QUrl::StrictMode);
    if (!acceptableStorageAddress(url))
        throw VaultError::server(0, QStringLiteral("Bad answer."));

    // The bytes go straight to a new owner-only file as they arrive, a piece at a time, so memory
    // stays flat whatever the size; the file is gone again unless the download is whole.
    QString path
        = QDir(Paths::privateTempFolder())
              .filePath(QStringLiteral("quenor-vault-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const StopOnLeave stop;
    const StorageTransfer::Outcome outcome
        = co_await StorageTransfer::fetch(std::move(url), path, downloadTimeoutMs, stop.flag);
    if (!outcome.localFailure && !outcome.answered)
        throw VaultError::unreachable(outcome.failure);
    // An answer that began and then broke off (a dropped connection, fewer bytes than announced)
    // has a status but is no download.
    if (!outcome.succeeded())
        throw VaultError::server(0, QStringLiteral("The download didn't finish. Try again."));
    co_return path;
}
