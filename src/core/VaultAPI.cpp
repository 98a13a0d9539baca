/*
 * Talks to the vault server and to the storage addresses it hands out. Calls post JSON with the
 * bearer token and give back the answer's bytes or object, while uploads and downloads stream a
 * file to or from an address that must first pass acceptableStorageAddress, without that token.
 * The methods are coroutines that wait on one shared network manager, so this object must outlive
 * every call in progress. Failures of transport, status or file are thrown as VaultError.
 */
#include "core/VaultAPI.h"

#include "core/VaultError.h"
#include "core/VaultL.h"
#include "platform/Paths.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace {

// Milliseconds without any bytes moving, not a limit on the whole transfer: a slow upload that
// keeps advancing may take longer than a minute.
constexpr int callTimeoutMs = 60000;
constexpr int downloadTimeoutMs = 30000;
// 1 << 20 is 1,048,576 bytes, or 1 MiB. It sets both the reply's unread limit and the size of the
// copy buffer.
constexpr qint64 downloadBufferSize = 1 << 20;

QString notAnswering()
{
    return VaultL::t(QStringLiteral("Quenor Rariv isn't answering right now. Try again in a moment."),
        QStringLiteral("خزنة Quenor لا تستجيب الآن. حاول مرة أخرى بعد لحظات."));
}

// No cookies are kept or sent: the bearer token is the only credential.
void noCookies(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Answers are neither read from a cache nor saved to one, so each call reaches the server and
    // no content is left behind by caching.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
}

// A reply that got no HTTP answer at all failed in transport.
bool transportFailed(const QNetworkReply& reply)
{
    // Qt reports an error for statuses such as 404 too, so the error alone doesn't tell a refused
    // request from a lost connection. The missing status does.
    return reply.error() != QNetworkReply::NoError
        && !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Gives 0 when there was no HTTP answer, so transportFailed should be asked first to tell that
// case apart.
int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Deletes the reply when the coroutine leaves, whichever way it leaves.
struct ReplyGuard {
    QNetworkReply* reply;
    ~ReplyGuard()
    {
        // deleteLater and not delete: the coroutine may be resumed from inside the reply's own
        // finished signal, and deleting the sender there would pull it from under Qt.
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

VaultAPI::VaultAPI(QUrl server, QString from, std::optional<QString> token)
    : m_server(std::move(server))
    , m_from(std::move(from))
    , m_token(std::move(token))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed only to the same scheme, host and port, so the authorization header
    // is not carried on to another server. Storage transfers use the same manager and the same
    // rule.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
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
    // A host that isn't found reads as NetworkError 3 and then Qt's own text. That text is filled
    // in last, so a percent sign and digit inside it are not taken for a placeholder.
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
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<VaultAPI::Json> VaultAPI::call(QString name)
{
    return call(std::move(name), Json::object());
}

QCoro::Task<QByteArray> VaultAPI::callForText(QString name)
{
    return callForText(std::move(name), Json::object());
}

QCoro::Task<VaultAPI::Json> VaultAPI::call(QString name, Json body)
{
    const QByteArray text = co_await callForText(std::move(name), std::move(body));
    // Parsing is told not to throw. Text that isn't JSON, or is JSON but no object, such as [1,2],
    // becomes an empty object, so callers can look up keys without checking the type; they can't
    // tell this from a true empty answer.
    Json answer = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        answer = Json::object();
    co_return answer;
}

// Posts one call and returns the raw body of a 200 answer; every other outcome throws. The
// parameters are taken by value because the coroutine goes on using its own copies after the
// caller's have gone.
QCoro::Task<QByteArray> VaultAPI::callForText(QString name, Json body)
{
    QUrl url = m_server;
    QString path = url.path();
    // Keeps a server address with a folder in it working: /base becomes /base/api/vault/name, and
    // an empty path becomes /api/vault/name.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/vault/") + name);

    QNetworkRequest request(url);
    noCookies(request);
    request.setTransferTimeout(callTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());

    // "app" and "from" always win over the caller's keys of the same names, and come last.
    if (!body.is_object())
        body = Json::object();
    body.erase("app");
    body.erase("from");
    body["app"] = "vault";
    body["from"] = m_from.toStdString();
    // Strict handling throws on a string that isn't valid UTF-8, before anything is sent. That
    // exception comes from the JSON library and is not a VaultError.
    const std::string encoded = body.dump(-1, ' ', false, Json::error_handler_t::strict);

    QNetworkReply* reply = m_network->post(request, QByteArray::fromStdString(encoded));
    ReplyGuard guard {reply};
    co_await reply;

    if (transportFailed(*reply))
        throw VaultError::unreachable(describe(*reply));
    const int status = statusOf(*reply);
    QByteArray bytes = reply->readAll();
    if (status == 200)
        co_return bytes;
    if (status == 503)
        throw VaultError::server(503, notAnswering());
    Json answer = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        answer = Json::object();
    // A 404 without an error field is not taken as the call's own answer, so it reads as the
    // server not answering. With the field, a 404 is an ordinary refusal and its text is shown
    // below.
    if (status == 404 && !answer.contains("error"))
        throw VaultError::server(404, notAnswering());
    // A 403 with {"error": "Locked"} throws status 403 with the text Locked. A missing field, or
    // one that isn't a string, gives the general text with the same status.
    const auto error = answer.find("error");
    const QString text = error != answer.end() && error->is_string()
        ? QString::fromStdString(error->get<std::string>())
        : QStringLiteral("Something went wrong. Try again.");
    throw VaultError::server(status, text);
}

// Sends a file as `target` describes: `url` is required, `headers` and `method` are optional.
// Status 0 in the errors marks a failure that isn't an answer from the vault server.
QCoro::Task<void> VaultAPI::upload(QString file, Json target)
{
    const auto urlValue = target.find("url");
    if (urlValue == target.end() || !urlValue->is_string())
        throw VaultError::server(0, QStringLiteral("Bad answer."));
    const QUrl url(QString::fromStdString(urlValue->get<std::string>()), QUrl::StrictMode);
    if (!acceptableStorageAddress(url))
        throw VaultError::server(0, QStringLiteral("Bad answer."));

    QNetworkRequest request(url);
    noCookies(request);
    request.setTransferTimeout(callTimeoutMs);
    const auto headers = target.find("headers");
    if (headers != target.end() && headers->is_object()) {
        // All or nothing: a single value that isn't text means no header is set at all. Checking
        // first also keeps get from throwing halfway through the second loop.
        bool allText = true;
        for (const auto& [key, value] : headers->items())
            allText = allText && value.is_string();
        if (allText)
            for (const auto& [key, value] : headers->items())
                request.setRawHeader(
                    QByteArray::fromStdString(key), QByteArray::fromStdString(value.get<std::string>()));
    }
    const auto method = target.find("method");
    const QByteArray verb = method != target.end() && method->is_string()
        ? QByteArray::fromStdString(method->get<std::string>())
        : QByteArrayLiteral("PUT");

    auto source = std::make_unique<QFile>(file);
    if (!source->open(QIODevice::ReadOnly))
        throw VaultError::server(0, QStringLiteral("The upload didn't finish. Try again."));
    // Set after the headers from `target`, so the file's real size wins over a length given there.
    request.setHeader(QNetworkRequest::ContentLengthHeader, source->size());
    // The body is read from the open file while it is sent, so `source` must live until the reply
    // has finished; the coroutine's frame keeps it through the wait.
    QNetworkReply* reply = m_network->sendCustomRequest(request, verb, source.get());
    ReplyGuard guard {reply};
    co_await reply;
    if (transportFailed(*reply))
        throw VaultError::unreachable(describe(*reply));
    // Only 200 counts as done; other success codes such as 201 or 204 throw as well.
    if (statusOf(*reply) != 200)
        throw VaultError::server(0, QStringLiteral("The upload didn't finish. Try again."));
}

// Saves the address to a new private file and returns its path. From then on the file is the
// caller's to delete. Failures found after the transfer remove it first.
QCoro::Task<QString> VaultAPI::download(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!acceptableStorageAddress(url))
        throw VaultError::server(0, QStringLiteral("Bad answer."));

    const QString path
        = QDir(Paths::privateTempFolder())
              .filePath(QStringLiteral("quenor-vault-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    auto target = std::make_unique<QFile>(path);
    // NewOnly refuses a path that already exists, so nothing there is ever overwritten, even if
    // the random name were taken.
    if (!target->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw VaultError::server(0, QStringLiteral("The download didn't finish. Try again."));
    // Limits the file to its owner before the request starts, so no content is written under wider
    // permissions.
    target->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkRequest request(url);
    noCookies(request);
    request.setTransferTimeout(downloadTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    ReplyGuard guard {reply};
    // The bytes go straight to the file as they arrive, through one fixed buffer. The reply may
    // hold only downloadBufferSize unread: past that the network side waits for us instead of
    // piling the file up in memory.
    reply->setReadBufferSize(downloadBufferSize);
    bool writeFailed = false;
    QFile* sink = target.get();
    auto buffer = std::make_shared<QByteArray>(downloadBufferSize, Qt::Uninitialized);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, sink, buffer, &writeFailed] {
        // Goes on reading after a failed write, and only notes the failure. Stopping would leave
        // the reply's limited buffer full and the transfer waiting.
        for (qint64 n; (n = reply->read(buffer->data(), buffer->size())) > 0;)
            if (sink->write(buffer->constData(), n) != n)
                writeFailed = true;
    });
    co_await reply;
    // Bytes can still be unread when the reply finishes; without this step the end of the file
    // could be missing.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty() && target->write(rest) != rest.size())
        writeFailed = true;
    // Closing writes out what is still buffered, so the caller finds the whole file at the path,
    // and it comes before the removal below, as some platforms refuse to delete an open file.
    target->close();

    auto fail = [&](VaultError error) -> VaultError {
        QFile::remove(path);
        return error;
    };
    if (transportFailed(*reply))
        throw fail(VaultError::unreachable(describe(*reply)));
    // An answer that began and then broke off (a dropped connection, fewer bytes than announced)
    // has a status but also an error: it is no download.
    if (statusOf(*reply) != 200 || writeFailed || reply->error() != QNetworkReply::NoError)
        throw fail(VaultError::server(0, QStringLiteral("The download didn't finish. Try again.")));
    co_return path;
}
