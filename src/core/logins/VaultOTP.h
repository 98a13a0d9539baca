#pragma once
// Time-based one-time codes (RFC 6238 over the HOTP truncation of RFC 4226) from an otpauth link
// or a bare Base32 secret as sites show it for typing in.
#include "text/RawEnum.h"
#include "core/records/VaultRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct VaultOTP {
    enum class Algorithm { sha1, sha256, sha512 };
    static QString rawValue(Algorithm algorithm);
    static std::optional<Algorithm> algorithmFromRaw(QStringView raw);
    static const QList<Algorithm>& allAlgorithms();

    QByteArray secret; // at least 10 bytes when parsed
    int digits = 6; // 6, 7 or 8 when parsed
    int period = 30; // seconds, 10 to 120 when parsed
    Algorithm algorithm = Algorithm::sha1;
    std::optional<QString> issuer; // the site's name, when the setup gives one
    std::optional<QString> account;

    bool operator==(const VaultOTP&) const = default;

    // A setup from an otpauth://totp link or a bare secret, or none. Never throws.
    static std::optional<VaultOTP> parse(QStringView text);
    // The label of the field that holds a record's setup.
    static inline const QString oneTimeCode = QStringLiteral("One-time code");
    // A record's setup: its non-empty "One-time code" field, parsed; none otherwise.
    static std::optional<VaultOTP> of(const VaultRecord& record);

    // A secret as people type it: any case, spaces, "-" and "=" ignored; at least 10 bytes.
    static std::optional<QByteArray> base32(QStringView text);

    // Times are seconds since 2001-01-01 00:00:00 UTC, as records keep them.
    // The code at a point in time: exactly `digits` decimal digits.
    QString code(double at) const;
    // Whole seconds until the code changes, from `period` down to 1.
    int secondsLeft(double at) const;
};

template <> struct RawCases<VaultOTP::Algorithm> {
    using A = VaultOTP::Algorithm;
    static constexpr std::array cases {
        RawCase<A> {A::sha1, u"SHA1"}, RawCase<A> {A::sha256, u"SHA256"}, RawCase<A> {A::sha512, u"SHA512"}};
};
