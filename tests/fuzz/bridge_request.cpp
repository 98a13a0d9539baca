// The bridge's request reader on arbitrary bytes, arriving in pieces: it must never crash, never
// hold more than its cap, and agree with reading the same bytes whole.
#include "bridge/server/BridgeRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into pieces.
    const size_t step = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    BridgeRequestReader reader;
    BridgeRequestReader::State state = BridgeRequestReader::State::reading;
    for (qsizetype at = 0; at < bytes.size() && state == BridgeRequestReader::State::reading; at += qsizetype(step))
        state = reader.add(bytes.mid(at, qsizetype(step)));
    if (reader.size() > BridgeRequestReader::cap + qsizetype(step))
        std::abort();
    if (state == BridgeRequestReader::State::complete) {
        const auto whole = BridgeRequestReader::parse(bytes.left(reader.size()));
        if (!whole || !(*whole == reader.request()))
            std::abort();
    }
    return 0;
}
