#include "core/logins/VaultOTP.h"

#include "core/VaultError.h"
#include "core/records/SpaceTrim.h"
#include "platform/Clock.h"
#include "platform/Codec.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <cmath>
#include <openssl/evp.h>

namespace {

const QLatin1String kAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");

// HMAC of one message. Kept here until the shared crypto wrappers take it over.
QByteArray hmac(VaultOTP::Algorithm algorithm, const QByteArray& key, const QByteArray& message)
{
    const char* digest = algorithm == VaultOTP::Algorithm::sha512 ? "SHA512"
        : algorithm == VaultOTP::Algorithm::sha256                ? "SHA256"
                                                                  : "SHA1";
    std::array<unsigned char, EVP_MAX_MD_SIZE> out {};
    size_t length = 0;
    static const unsigned char noKey = 0;
    const auto* keyBytes = key.isEmpty() ? &noKey : reinterpret_cast<const unsigned char*>(key.constData());
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, keyBytes, size_t(key.size()),
            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()), out.data(), out.size(),
            &length))
        throw VaultError::damaged();
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(length));
}

// Percent-decoding that refuses a "%" without two hex digits after it, and bytes that are not UTF-8.
std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const std::optional<QByteArray> byte = Codec::fromHex(QString::fromLatin1(utf8.mid(i + 1, 2)));
        if (!byte)
            return std::nullopt;
        bytes += *byte;
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// A whole decimal number, an optional sign and digits only: no spaces, no other notation.
std::optional<int> decimal(const QString& text)
{
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? QStringView(text).sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 9
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int value = digits.toInt();
    return text.startsWith(u'-') ? -value : value;
}

std::optional<VaultOTP> parseLink(const QString& text)
{
    const QUrl link(text, QUrl::StrictMode);
    if (!link.isValid() || link.host().toLower() != QLatin1String("totp"))
        return std::nullopt;
    const QList<std::pair<QString, QString>> items = QUrlQuery(link).queryItems(QUrl::FullyDecoded);

    VaultOTP otp;
    const auto secretItem
        = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.first.toLower() == u"secret"; });
    if (secretItem == items.end())
        return std::nullopt;
    const std::optional<QByteArray> secret = VaultOTP::base32(secretItem->second);
    if (!secret)
        return std::nullopt;
    otp.secret = *secret;

    // Name to value, the first of a repeated name winning.
    auto parameter = [&items](QLatin1String name) -> std::optional<QString> {
        for (const auto& [key, value] : items)
            if (key.toLower() == name)
                return value;
        return std::nullopt;
    };
    if (const auto digits = parameter(QLatin1String("digits")); digits && decimal(*digits))
        otp.digits = (*decimal(*digits) == 7 || *decimal(*digits) == 8) ? *decimal(*digits) : 6;
    if (const auto period = parameter(QLatin1String("period")); period && decimal(*period)) {
        const int seconds = *decimal(*period);
        otp.period = seconds >= 10 && seconds <= 120 ? seconds : 30;
    }
    if (const auto name = parameter(QLatin1String("algorithm")))
        otp.algorithm = VaultOTP::algorithmFromRaw(name->toUpper()).value_or(VaultOTP::Algorithm::sha1);

    // The label ("Issuer:account") comes percent-encoded once more by some issuers; a label that
    // does not decode cleanly is left out rather than shown half-decoded.
    QString label = percentDecoded(link.path(QUrl::FullyDecoded)).value_or(QString());
    qsizetype from = 0;
    qsizetype to = label.size();
    while (from < to && label[from] == u'/')
        ++from;
    while (to > from && label[to - 1] == u'/')
        --to;
    QStringView rest = QStringView(label).sliced(from, to - from);
    while (!rest.isEmpty() && rest.front() == u':')
        rest = rest.sliced(1);
    QList<QString> parts;
    if (!rest.isEmpty()) {
        const qsizetype colon = rest.indexOf(u':');
        if (colon < 0) {
            parts.append(trimSpacesAndTabs(rest).toString());
        } else {
            parts.append(trimSpacesAndTabs(rest.first(colon)).toString());
            if (colon + 1 < rest.size())
                parts.append(trimSpacesAndTabs(rest.sliced(colon + 1)).toString());
        }
    }
    if (const auto issuer = parameter(QLatin1String("issuer")))
        otp.issuer = *issuer;
    else if (parts.size() == 2)
        otp.issuer = parts.first();
    if (!parts.isEmpty())
        otp.account = parts.last();
    return otp;
}

} // namespace

QString VaultOTP::rawValue(Algorithm algorithm)
{
    return ::rawValue(algorithm);
}

std::optional<VaultOTP::Algorithm> VaultOTP::algorithmFromRaw(QStringView raw)
{
    return fromRaw<Algorithm>(raw);
}

const QList<VaultOTP::Algorithm>& VaultOTP::allAlgorithms()
{
    static const QList<Algorithm> all = allCases<Algorithm>();
    return all;
}

std::optional<QByteArray> VaultOTP::base32(QStringView text)
{
    QString symbols;
    symbols.reserve(text.size());
    for (QChar c : text.toString().toUpper())
        if (c != u' ' && c != u'-' && c != u'=')
            symbols += c;
    if (symbols.isEmpty())
        return std::nullopt;
    for (QChar c : symbols)
        if (!kAlphabet.contains(c))
            return std::nullopt;
    // People's secrets are not always canonical Base32: bits left over at the end count for
    // nothing. Drop a last symbol that adds no whole byte and clear the spare bits of the one
    // before, so the strict decoder reads exactly the bytes the symbols carry.
    const qsizetype tail = symbols.size() % 8;
    if (tail == 1 || tail == 3 || tail == 6)
        symbols.chop(1);
    const int spare = int((symbols.size() * 5) % 8);
    if (spare > 0) {
        const int value = int(kAlphabet.indexOf(symbols.back())) & ~((1 << spare) - 1);
        symbols.back() = kAlphabet[value];
    }
    const std::optional<QByteArray> bytes = Codec::fromBase32(symbols);
    if (!bytes || bytes->size() < 10)
        return std::nullopt;
    return bytes;
}

std::optional<VaultOTP> VaultOTP::parse(QStringView input)
{
    const QString text = input.trimmed().toString();
    if (text.toLower().startsWith(QLatin1String("otpauth://")))
        return parseLink(text);
    if (text.size() < 16)
        return std::nullopt;
    const std::optional<QByteArray> secret = base32(text);
    if (!secret)
        return std::nullopt;
    VaultOTP otp;
    otp.secret = *secret;
    return otp;
}

QString VaultOTP::code(double at) const
{
    // Setups not made by parsing are kept in range rather than trusted: a period under one second
    // and more digits than the 31-bit truncation carries are meaningless.
    const qint64 seconds = std::max<qint64>(period, 1);
    const int places = std::clamp(digits, 1, 10);
    // Times before 1970 are outside the algorithm; they read as its start.
    const double unix = std::max(at + Clock::unixOffset, 0.0);
    const quint64 counter = quint64(std::trunc(unix / double(seconds)));
    QByteArray message(8, '\0');
    for (int i = 0; i < 8; ++i)
        message[7 - i] = char((counter >> (8 * i)) & 0xff);
    const QByteArray mac = hmac(algorithm, secret, message);
    const int offset = mac.back() & 0x0f;
    const quint64 number = (quint64(uchar(mac[offset]) & 0x7f) << 24) | (quint64(uchar(mac[offset + 1])) << 16)
        | (quint64(uchar(mac[offset + 2])) << 8) | quint64(uchar(mac[offset + 3]));
    quint64 modulus = 1;
    for (int i = 0; i < places; ++i)
        modulus *= 10;
    return QStringLiteral("%1").arg(number % modulus, places, 10, QLatin1Char('0'));
}

int VaultOTP::secondsLeft(double at) const
{
    const qint64 seconds = std::max<qint64>(period, 1);
    const qint64 whole = qint64(std::trunc(std::max(at + Clock::unixOffset, 0.0)));
    return int(seconds - whole % seconds);
}

std::optional<VaultOTP> VaultOTP::of(const VaultRecord& record)
{
    const std::optional<QString> value = record.value(oneTimeCode);
    if (!value || value->isEmpty())
        return std::nullopt;
    return parse(*value);
}
