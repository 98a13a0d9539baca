#pragma once
// How drive sign-ins talk to the providers: one request in, the body and HTTP status out. Tests
// and other transports take the place of the network one.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <stdexcept>
#include <utility>

struct DriveRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 60000; // the whole exchange
};

struct DriveResponse {
    QByteArray body;
    int status = 0; // 0: not an HTTP response
};

class DriveWeb {
public:
    // The request could not be carried out (no connection, time-out, an address refused).
    class Failed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    virtual ~DriveWeb() = default;
    // Throws Failed only when no answer came; any HTTP status is an answer.
    virtual QCoro::Task<DriveResponse> send(DriveRequest request) = 0;
};

// Qt's network access, a fresh manager per request: no cookies kept or sent, no cache, no
// redirects followed, at most 30 seconds without progress. https only; plain http only to a
// loopback address (the test provider).
class NetworkDriveWeb : public DriveWeb {
public:
    QCoro::Task<DriveResponse> send(DriveRequest request) override;
    static bool allows(const QUrl& url);
};
