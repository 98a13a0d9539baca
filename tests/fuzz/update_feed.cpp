// The update feed comes from the network: any bytes either decode to a feed with a version and a
// digest or to none, and the rules over a decoded feed (its signature, its version against ours,
// its digest, its address) answer without failing.
#include "update/UpdateFeed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QuenorUpdate::Feed> feed = QuenorUpdate::Feed::decode(bytes);
    if (!feed)
        return 0;
    static const QByteArray publicKey(32, '\x11');
    if (QuenorUpdate::isSigned(*feed, publicKey))
        std::abort(); // nobody holds that key
    const int up = QuenorUpdate::compareVersions(feed->version, QStringLiteral("1.2.10"));
    const int down = QuenorUpdate::compareVersions(QStringLiteral("1.2.10"), feed->version);
    if ((up > 0) != (down < 0) || (up == 0) != (down == 0) || QuenorUpdate::compareVersions(feed->version, feed->version) != 0)
        std::abort();
    QuenorUpdate::isNewer(feed->version, feed->build, QStringLiteral("1.0"), QStringLiteral("7"));
    QuenorUpdate::matches(bytes, feed->sha256);
    if (feed->url)
        QuenorUpdate::isLocal(QUrl(*feed->url, QUrl::StrictMode));
    QuenorUpdate::signedText(feed->version, feed->build, feed->sha256);
    return 0;
}
