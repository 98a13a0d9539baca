#pragma once
// Strict text codecs for bytes. OpenSSL's and Qt's decoders are lenient (they skip white space,
// accept missing padding or stray characters); ours refuse anything that is not exactly the
// canonical form, so a changed byte never slips through as "close enough".
#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace Codec {

// Standard Base64 (RFC 4648 section 4) with padding, no white space, zero pad bits.
QString base64(const QByteArray& bytes);
std::optional<QByteArray> fromBase64(QStringView text);
// The same over ASCII or UTF-8 bytes (as a JSON text holds them), with no conversion to QString.
std::optional<QByteArray> fromBase64(std::string_view text);
// The same into a caller's buffer: the length written, or -1 when the text is not canonical
// Base64 or its bytes would not fit in `capacity`.
qsizetype fromBase64(std::string_view text, char* out, qsizetype capacity);

// Base64url (RFC 4648 section 5) without padding, zero pad bits.
QString base64url(const QByteArray& bytes);
std::optional<QByteArray> fromBase64url(QStringView text);
// Base64url as some peers write it: "-" or "+", "_" or "/", padding left off. It is mapped to the
// standard alphabet, padded to a multiple of 4 and read by the strict standard decoder, so white
// space, stray characters and a length of 4n + 1 are still refused. Only for wire formats that
// promise to take both alphabets; everything else reads with fromBase64url.
std::optional<QByteArray> fromBase64urlEitherAlphabet(QStringView text);

// Base32 (RFC 4648 section 6), upper case, with padding.
QString base32(const QByteArray& bytes, bool pad = true);
// Accepts upper case only; padding must be absent or exactly right. Callers that want to accept
// what people type (lower case, spaces) normalise first.
std::optional<QByteArray> fromBase32(QStringView text);

// Lower-case hex; decoding accepts either case, even length only.
QString hex(const QByteArray& bytes);
std::optional<QByteArray> fromHex(QStringView text);

} // namespace Codec
