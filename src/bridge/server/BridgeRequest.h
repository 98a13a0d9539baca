#pragma once
// One bridge request: a JSON object with "command" (text), "args" (texts; anything else counts as
// none) and "via" (the browser qv speaks for). There is no framing: the request is complete when
// the bytes so far read as one JSON object. The reader only tries once the bytes end in "}", so a
// slow sender costs one parse per closing brace, not one per read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct BridgeRequest {
    QString command;
    QStringList args;
    std::optional<QString> via;
    bool operator==(const BridgeRequest&) const = default;
};

class BridgeRequestReader {
public:
    enum class State { reading, complete, failed };
    // More than this many bytes without a complete request fail it.
    static constexpr qsizetype cap = 65535;

    // Takes the next bytes; the state after them. Bytes after the end are ignored.
    State add(const QByteArray& bytes);
    State state() const { return m_state; }
    const BridgeRequest& request() const { return m_request; }
    qsizetype size() const { return m_buffer.size(); }

    // One whole text as a request: none when it is not one (or not yet complete).
    static std::optional<BridgeRequest> parse(const QByteArray& text, bool* isObject = nullptr);

private:
    QByteArray m_buffer;
    BridgeRequest m_request;
    State m_state = State::reading;
};
