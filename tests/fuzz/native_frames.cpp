// qv as a browser's native-messaging host reads frames from a browser it does not control: cut
// into pieces however the reads fall, the messages must be the same as read whole, never longer
// than the limit, and each turned into a bridge request whose "via" is qv's own, with a reply
// that stays within what the browser accepts.
#include "qv/NativeHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

QList<NativeHost::FrameReader::Message> readAll(const QByteArray& bytes, qsizetype step)
{
    NativeHost::FrameReader reader;
    QList<NativeHost::FrameReader::Message> messages;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        messages += reader.add(bytes.mid(at, step));
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the stream is cut into reads.
    const qsizetype step = 1 + data[0] % 97;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto messages = readAll(bytes, step);
    if (!(messages == readAll(bytes, bytes.size() + 1)))
        std::abort();
    for (const auto& message : messages) {
        if (message.json.size() > qsizetype(NativeHost::maxMessage) || (message.tooLong && !message.json.isEmpty()))
            std::abort();
        std::optional<QByteArray> id;
        const std::optional<QByteArray> request = NativeHost::request(message.json, QStringLiteral("Firefox"), &id);
        if (request) {
            const auto parsed = nlohmann::json::parse(request->toStdString(), nullptr, false);
            if (!parsed.is_object() || parsed.value("via", std::string()) != "Firefox" || !parsed["command"].is_string()
                || !parsed["args"].is_array())
                std::abort();
        }
        // The message itself standing in for the Rariv's answer: any text, any size.
        const QByteArray reply = NativeHost::reply(message.json, id);
        if (reply.size() > NativeHost::maxReply || !nlohmann::json::parse(reply.toStdString(), nullptr, false).is_object())
            std::abort();
    }
    return 0;
}
