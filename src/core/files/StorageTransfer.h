#pragma once
// A file's locked bytes moving between a local file and a storage address, on a thread of its
// own. The bytes go straight from the file to the socket and from the socket to the file in large
// pieces: no copy crosses threads, and the caller's thread only hears the end. (Qt's network access
// hands an upload over between threads 16 KiB at a time, which held files far below what the
// connection carries.)
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <utility>

namespace StorageTransfer {

// How a transfer ended.
struct Outcome {
    // The local file could not be opened, created, read or written.
    bool localFailure = false;
    // The head of an HTTP answer arrived; `status` is its code.
    bool answered = false;
    int status = 0;
    // Every byte went, or came and was written, and the answer was whole.
    bool whole = false;
    // Why no answer came: "<domain> <code>, <description>".
    QString failure;

    bool succeeded() const { return !localFailure && answered && status == 200 && whole; }
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Set to stop a transfer between two pieces; a download stopped so removes its file.
using Stop = std::shared_ptr<std::atomic<bool>>;

// Sends `file` with `method` and `headers` to `url` (http or https; certificates are checked).
// `idleMs` is the longest wait for the connection, for room to write or for the answer.
QFuture<Outcome> send(QUrl url, QByteArray method, Headers headers, QString file, int idleMs, Stop stop);

// Fetches `url` into `file`, which this creates (owner-only; an existing name fails as local),
// and removes again unless the transfer succeeded.
QFuture<Outcome> fetch(QUrl url, QString file, int idleMs, Stop stop);

} // namespace StorageTransfer
