// The account server's answer body as the client reads it, straight from the pieces it arrives in,
// plain or gzip-packed, whatever the bytes: the first byte picks the packing and how the rest is
// cut into pieces. Read piece by piece, a body gives the tree the JSON library gives for the same
// text whole (none for a text holding a zero byte); packed by us first, it gives the same tree again; packed by anyone, where the pieces
// fall never changes what it reads as.
#include "core/account/VaultAPI.h"
#include "platform/network/BodyFeed.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <zlib.h>

namespace fuzz_server_body {

using Json = VaultAPI::Json;

std::optional<Json> read(const QByteArray& bytes, qsizetype step, VaultAPI::Body::Packing packing)
{
    auto feed = std::make_shared<BodyFeed>();
    for (qsizetype at = 0; at < bytes.size(); at += step)
        feed->add(bytes.mid(at, step));
    feed->end(true);
    return VaultAPI::Body {feed, packing}.parsedIfWhole();
}

bool same(const Json& a, const Json& b)
{
    return a.is_discarded() ? b.is_discarded() : !b.is_discarded() && a == b;
}

QByteArray gzip(const QByteArray& plain)
{
    z_stream stream {};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(plain.size())) + 32), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    packed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return packed;
}

} // namespace fuzz_server_body

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_server_body;
    if (size == 0 || size > 1 << 16)
        return 0;
    const qsizetype step = 1 + (data[0] >> 2) % 48;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    using Packing = VaultAPI::Body::Packing;
    switch (data[0] % 4) {
    case 0:
    case 1: {
        // The library reads a text only up to a zero byte; the client reads none of it.
        const Json whole = bytes.contains('\0') ? Json(Json::value_t::discarded)
                                                : Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        const std::optional<Json> plain = read(bytes, step, Packing::none);
        if (!plain || !same(*plain, whole))
            std::abort();
        if (data[0] % 4 == 1) {
            const std::optional<Json> unpacked = read(gzip(bytes), step, Packing::gzip);
            if (!unpacked || !same(*unpacked, whole))
                std::abort();
        }
        break;
    }
    case 2: {
        const std::optional<Json> pieces = read(bytes, step, Packing::gzip);
        const std::optional<Json> once = read(bytes, bytes.size() + 1, Packing::gzip);
        if (!pieces || !once || !same(*pieces, *once))
            std::abort();
        break;
    }
    default:
        // Packed in a way the client never asked for: never an answer.
        if (const std::optional<Json> unknown = read(bytes, step, Packing::unknown); !unknown || !unknown->is_discarded())
            std::abort();
        break;
    }
    return 0;
}
