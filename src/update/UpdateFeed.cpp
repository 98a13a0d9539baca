#include "update/UpdateFeed.h"

#include "platform/Codec.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Keys.h"

#include <nlohmann/json.hpp>

namespace QuenorUpdate {

namespace {

using Json = nlohmann::json;

QString text(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// A member that may be absent or null; anything else but text fails the feed.
bool optionalText(const Json& object, const char* key, std::optional<QString>& out)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = text(*found);
    return true;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<Feed> Feed::decode(const QByteArray& json)
{
    const Json object = Json::parse(json.begin(), json.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto version = object.find("version");
    const auto sha256 = object.find("sha256");
    if (version == object.end() || !version->is_string() || sha256 == object.end() || !sha256->is_string())
        return std::nullopt;
    Feed feed;
    feed.version = text(*version);
    feed.sha256 = text(*sha256);
    if (!optionalText(object, "url", feed.url) || !optionalText(object, "notes", feed.notes)
        || !optionalText(object, "sig", feed.sig))
        return std::nullopt;
    // The build may be written as a number or as text; anything else (a fraction, a boolean)
    // means no build, without failing the feed.
    if (const auto build = object.find("build"); build != object.end()) {
        if (build->is_number_integer())
            feed.build = QString::fromStdString(build->dump());
        else if (build->is_string())
            feed.build = text(*build);
    }
    return feed;
}

QByteArray signedText(const QString& version, const std::optional<QString>& build, const QString& sha256)
{
    return QByteArrayLiteral("quenor-rariv update 1\n") + version.toUtf8() + '\n' + build.value_or(QString()).toUtf8()
        + '\n' + sha256.toLower().toUtf8();
}

bool isSigned(const Feed& feed, QByteArrayView publicKey)
{
    if (!feed.sig || publicKey.size() != Crypto::Ed25519::keySize)
        return false;
    const std::optional<QByteArray> signature = Codec::fromBase64(*feed.sig);
    if (!signature)
        return false;
    return Crypto::Ed25519::verify(publicKey, signedText(feed.version, feed.build, feed.sha256), *signature);
}

int compareVersions(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Runs of digits by value: leading zeros dropped, then the longer run is larger, then
            // the first differing digit decides. Any length works, never overflowing.
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            while (i < ei - 1 && a[i] == u'0')
                ++i;
            while (j < ej - 1 && b[j] == u'0')
                ++j;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    return int(i < a.size()) - int(j < b.size());
}

bool isNewer(QStringView version, const std::optional<QString>& build, QStringView current, QStringView currentBuild)
{
    const int byVersion = compareVersions(version, current);
    if (byVersion != 0)
        return byVersion > 0;
    return compareVersions(build ? QStringView(*build) : QStringView(u"0"), currentBuild) > 0;
}

bool isLocal(const QUrl& url)
{
    const QString host = url.host();
    return url.scheme() == QLatin1String("http")
        && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

bool sameDigest(QByteArrayView digest, QStringView sha256)
{
    return Codec::hex(digest.toByteArray()) == sha256.toString().toLower();
}

bool matches(QByteArrayView bytes, QStringView sha256)
{
    return sameDigest(Crypto::sha256(bytes), sha256);
}

bool isDue(std::optional<double> lastCheck, double now)
{
    return !lastCheck || *lastCheck > now || now - *lastCheck >= checkEvery;
}

} // namespace QuenorUpdate
