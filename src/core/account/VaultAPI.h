#pragma once
// The program's one client of the account server. Every request is a named operation: a JSON
// object goes up to /api/vault/<name>, a JSON object comes back. File contents never travel through
// call(): the server hands out a storage address and upload()/download() move the already sealed
// bytes there, streamed from and to files.
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class BodyFeed;
class QNetworkAccessManager;
class QNetworkReply;

class VaultAPI {
public:
    using Json = nlohmann::ordered_json;

    VaultAPI(QUrl server, QString from, std::optional<QString> token = std::nullopt);
    ~VaultAPI();
    VaultAPI(const VaultAPI&) = delete;
    VaultAPI& operator=(const VaultAPI&) = delete;

    // The built-in account server: an https address, overridable for deployments through the
    // QUENOR_RARIV_SERVER environment setting.
    static QUrl live();

    const QUrl& server() const { return m_server; }
    const QString& from() const { return m_from; }
    const std::optional<QString>& token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // Sends one named operation; without a body, an empty object goes up. Throws VaultError.
    QCoro::Task<Json> call(QString name);
    QCoro::Task<Json> call(QString name, Json body);
    // An answer's body as it comes: its pieces as they arrive, still packed when the server
    // gzipped it. The client asks for gzip itself rather than leaving it to Qt, which would unpack
    // on the main thread into pieces of its own, all copied once more into one growing buffer.
    struct Body {
        enum class Packing { none, gzip, unknown };
        std::shared_ptr<BodyFeed> feed;
        Packing packing = Packing::none;
        // The answer parsed straight from the pieces, unpacked as it is read, so that a listing of
        // megabytes is never held whole as text; a discarded value when it is not JSON, does not
        // unpack or stopped short. Runs on any thread, but waits for pieces still to come: the
        // body of callForArrivingBody() is parsed off the main thread, which delivers them.
        Json parsed() &&;
        // The same, but none when the answer stopped short of its end (the connection broke, timed
        // out or was dropped), which the caller may tell apart from an answer that is no JSON.
        std::optional<Json> parsedIfWhole() &&;
    };
    // The same, but hands over the answer's body unparsed and still packed, so that a large answer
    // is both unpacked and parsed on the thread pool. An answer that is not a JSON object stands
    // for an empty one, as with call().
    QCoro::Task<Body> callForBody(QString name);
    QCoro::Task<Body> callForBody(QString name, Json body);
    // As callForBody(), but a successful answer is handed over as soon as it begins, while its body
    // is still arriving: its parse on the thread pool then overlaps the transfer. Failures before
    // the answer begins throw as with call(); one after it leaves the body stopped short.
    QCoro::Task<Body> callForArrivingBody(QString name);

    // Sends a local file to the storage address the server described ("url", optional "method",
    // optional "headers"). Throws VaultError.
    QCoro::Task<void> upload(QString file, Json target);

    // Fetches a storage address into a fresh file in the application's private temporary folder and
    // returns its path; the caller owns the file. Throws VaultError.
    QCoro::Task<QString> download(QString address);

    // A storage address is followed only when it is https, or http to a loopback address.
    static bool acceptableStorageAddress(const QUrl& url);
    // The address names this computer: "localhost" or a loopback address.
    static bool onThisComputer(const QUrl& url);

    // One line describing a transport failure: "<domain> <code>, <description>".
    static QString describe(const QNetworkReply& reply);

private:
    enum class Arrival { whole, asItComes };
    QCoro::Task<Body> send(QString name, Json body, Arrival arrival);

    QUrl m_server;
    QString m_from;
    std::optional<QString> m_token;
    bool m_onThisComputer;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
