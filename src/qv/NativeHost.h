#pragma once
// qv as the browsers' native-messaging host. A browser starts it with the extension's origin
// ("chrome-extension://…/") or, for Firefox, the manifest's path and the extension's id, and
// speaks in frames: a 4-byte length in this machine's byte order, then that many bytes of UTF-8
// JSON, both ways. Each message goes to the Rariv on its own connection, so a reply that waits
// for an unlock does not hold up the others; replies go back in the order they come, each with
// the message's "id". The browser's name ("via") is qv's own finding from its parent: a "via" in
// the message is dropped, and the Rariv believes none unless it sees a browser start qv.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace NativeHost {

constexpr quint32 maxMessage = 64 * 1024; // bytes of one message's JSON
constexpr qsizetype maxReply = 1024 * 1024; // what Chromium accepts from a host

// Whether these arguments are a browser starting qv as its host.
bool startedByBrowser(const QStringList& args);

// One length and its bytes.
QByteArray frame(const QByteArray& json);

// Cuts the bytes from the browser into messages, however the reads split them. A message over
// the limit is skipped, not kept, and reported as too long.
class FrameReader {
public:
    struct Message {
        QByteArray json;
        bool tooLong = false;
        bool operator==(const Message&) const = default;
    };
    QList<Message> add(const QByteArray& bytes);
    // Whether a message has begun and not ended.
    bool midMessage() const { return !m_header.isEmpty() || m_left > 0; }

private:
    QByteArray m_header;
    QByteArray m_body;
    quint32 m_left = 0;
    bool m_skipping = false;
};

// The bridge request for one message: its "command" and "args" with our "via". None when the
// message is not a JSON object; `id` gets its "id" (as JSON text) when it has one.
std::optional<QByteArray> request(const QByteArray& message, const QString& via, std::optional<QByteArray>* id);

// The reply for the browser: the Rariv's answer (or an error when it did not answer in JSON)
// with the message's id, replaced by an error when it would be over the browser's limit.
QByteArray reply(const QByteArray& answer, const std::optional<QByteArray>& id);
QByteArray error(const QString& text, const std::optional<QByteArray>& id);

// The name of the browser that started this process (its parent), else the parent program's
// file name.
QString via();

// Whether the extension named on the command line qv was started with is one of the build's.
bool extensionAllowed(const QStringList& args);

// Serves standard input and output until the browser closes its end; the exit code. An extension
// that is not the build's own hears "Not allowed." to every message, and nothing reaches the Rariv.
int run(const QString& socketPath, bool allowed = true);

} // namespace NativeHost
