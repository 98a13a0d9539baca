#pragma once
// The update feed and the rules a check applies to it: reading the feed, its signature, whether
// its version is newer than the running one, which addresses may serve it, and when a background
// check is due. Pure functions over values.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace QuenorUpdate {

struct Feed {
    QString version; // the offered version, as people read it
    std::optional<QString> build; // a JSON integer or text in the feed
    std::optional<QString> url; // where the archive is downloaded from
    QString sha256; // the archive's digest, hexadecimal, any letter case
    std::optional<QString> notes; // shown in the offer
    // Base64 Ed25519 signature of signedText(): a feed served from a taken-over site must not be
    // able to name an archive of its own choosing.
    std::optional<QString> sig;

    bool operator==(const Feed&) const = default;

    // None when "version" or "sha256" is missing or not text, or "url", "notes" or "sig" holds
    // anything but text or null. Other members are ignored.
    static std::optional<Feed> decode(const QByteArray& json);
};

// What the maker signs for one release: the version, the build (empty when none) and the
// archive's digest in lower case, one per line after a fixed first line.
QByteArray signedText(const QString& version, const std::optional<QString>& build, const QString& sha256);
// Whether the feed carries a valid signature by `publicKey` (32 bytes of an Ed25519 key).
bool isSigned(const Feed& feed, QByteArrayView publicKey);

// Texts compared with runs of digits by their value and other characters one by one, case
// counting: "1.10" > "1.9", "1.2.0" > "1.2". Negative, zero or positive.
int compareVersions(QStringView a, QStringView b);
// Whether the feed's version (then its build, "0" when it has none) is greater than the running one.
bool isNewer(QStringView version, const std::optional<QString>& build, QStringView current, QStringView currentBuild);

// Plain http is allowed only to this computer: scheme exactly "http", host 127.0.0.1 or localhost.
bool isLocal(const QUrl& url);

// Whether a SHA-256 digest (32 bytes) is the one written as hexadecimal text, in either case.
// Text with spaces or any decoration never matches.
bool sameDigest(QByteArrayView digest, QStringView sha256);
bool matches(QByteArrayView bytes, QStringView sha256);

// A background check is due when none was made, a full day has passed since the last, or the
// last lies in the future (the clock was set back). Seconds since 2001-01-01 UTC.
inline constexpr double checkEvery = 86400;
bool isDue(std::optional<double> lastCheck, double now);

} // namespace QuenorUpdate
