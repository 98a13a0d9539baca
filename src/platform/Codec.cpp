/*
 * Turns bytes into base64, base64url, base32 and hex text and back. Both base64 forms share one
 * encoder and one templated decoder, told apart by alphabet and padding. Decoders look symbols up
 * in reversed alphabets and refuse the whole text at a wrong length, a foreign symbol or bad
 * padding, answering nullopt, or -1 where the caller supplies the buffer. Empty text is valid and
 * decodes to no bytes.
 */
#include "platform/Codec.h"

#include <array>
#include <type_traits>

namespace Codec {

namespace {

constexpr char b64Std[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char b64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char b32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Maps an ASCII code to its symbol's value, with -1 for characters outside the alphabet. Callers
// must check that a character is below 128 before indexing.
std::array<int, 128> reverse(const char* alphabet, int size)
{
    std::array<int, 128> table;
    table.fill(-1);
    for (int i = 0; i < size; ++i)
        table[size_t(alphabet[i])] = i;
    return table;
}

QString encode64(const QByteArray& bytes, const char* alphabet, bool pad)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const qsizetype rest = n % 3;
    // Must match exactly what is written below, since the string starts uninitialized. Four bytes
    // give 4 + 4 = 8 characters padded, or 4 + 2 = 6 without padding.
    const qsizetype length = n / 3 * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
    // Written in place: appending one character at a time dominated the cost of sealing.
    QString out(length, Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        *o++ = QLatin1Char(alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 12) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 6) & 63]);
        *o++ = QLatin1Char(alphabet[v & 63]);
    }
    if (rest > 0) {
        // The missing bytes count as zero bits. A lone 0x4D splits into 010011 and 010000, values
        // 19 and 16, giving "TQ" and then "==" when padded.
        const unsigned v = (p[i] << 16) | (rest == 2 ? p[i + 1] << 8 : 0);
        *o++ = QLatin1Char(alphabet[(v >> 18) & 63]);
        *o++ = QLatin1Char(alphabet[(v >> 12) & 63]);
        if (rest == 2)
            *o++ = QLatin1Char(alphabet[(v >> 6) & 63]);
        if (pad)
            *o++ = QLatin1Char('=');
        if (pad && rest == 1)
            *o++ = QLatin1Char('=');
    }
    return out;
}

// Decodes groups of up to four symbols; `padded` says whether the text must carry '=' padding
// (standard) or must not (url form).
char16_t unit(QChar c)
{
    // Two overloads, so the decoding templates can read both UTF-16 and plain char text.
    return c.unicode();
}

char unit(char c)
{
    return c;
}

// The decoded length of a text, or -1 when its length (or, padded, its padding) can't be right.
template <class Text> qsizetype decodedLength(const Text& text, bool padded, qsizetype& symbols)
{
    // `symbols` is left as the count without padding: "TQ==" gives 2 symbols and 2 * 6 / 8 = 1
    // byte. At most two '=' are stripped, so a third stays among the symbols and fails the table
    // look-up. One symbol beyond whole groups holds only 6 bits, too few for a byte.
    symbols = qsizetype(text.size());
    if (padded) {
        if (symbols % 4 != 0)
            return -1;
        int pads = 0;
        while (pads < 2 && symbols > 0 && unit(text[symbols - 1]) == '=') {
            --symbols;
            ++pads;
        }
    } else if (symbols % 4 == 1) {
        return -1;
    }
    return symbols * 6 / 8;
}

// Decodes the first `symbols` symbols into `out`, which holds their decoded length. Whole groups
// of four symbols go three bytes at a time: a symbol at a time was a tenth of opening a listing.
template <class Text> bool decodeInto(const Text& text, qsizetype symbols, const std::array<int, 128>& table, char* o)
{
    const auto value = [&](qsizetype i) {
        // Made unsigned first: where char is signed, a byte above 127 would be negative, pass the
        // range check and index in front of the table.
        const auto c = static_cast<std::make_unsigned_t<decltype(unit(text[i]))>>(unit(text[i]));
        return c >= 128 ? -1 : table[c];
    };
    qsizetype i = 0;
    for (; i + 4 <= symbols; i += 4) {
        const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        // A single -1 makes the combined value negative, so one test covers all four symbols.
        if ((a | b | c | d) < 0)
            return false;
        const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    // The last two or three symbols, if any. Two carry 12 bits: one byte and 4 left over. "TQ=="
    // leaves 0000 and decodes, while "TR==" leaves 0001 and is refused.
    unsigned acc = 0;
    int bits = 0;
    for (; i < symbols; ++i) {
        const int v = value(i);
        if (v < 0)
            return false;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = char((acc >> bits) & 0xff);
        }
    }
    // Leftover bits must be zero, or two texts would decode to the same bytes.
    return bits < 6 && (acc & ((1u << bits) - 1)) == 0;
}

template <class Text> std::optional<QByteArray> decode64(Text text, const std::array<int, 128>& table, bool padded)
{
    qsizetype symbols = 0;
    const qsizetype length = decodedLength(text, padded, symbols);
    if (length < 0)
        return std::nullopt;
    QByteArray out(length, Qt::Uninitialized);
    if (!decodeInto(text, symbols, table, out.data()))
        return std::nullopt;
    return out;
}

} // namespace

QString base64(const QByteArray& bytes)
{
    return encode64(bytes, b64Std, true);
}

std::optional<QByteArray> fromBase64(QStringView text)
{
    static const auto table = reverse(b64Std, 64);
    return decode64(text, table, true);
}

std::optional<QByteArray> fromBase64(std::string_view text)
{
    static const auto table = reverse(b64Std, 64);
    return decode64(text, table, true);
}

// Returns the number of bytes written, so 0 is a success for empty text. The capacity is checked
// before anything is written, but a bad symbol further on can leave earlier groups in `out`
// although the result is -1.
qsizetype fromBase64(std::string_view text, char* out, qsizetype capacity)
{
    static const auto table = reverse(b64Std, 64);
    qsizetype symbols = 0;
    const qsizetype length = decodedLength(text, true, symbols);
    if (length < 0 || length > capacity || !decodeInto(text, symbols, table, out))
        return -1;
    return length;
}

QString base64url(const QByteArray& bytes)
{
    return encode64(bytes, b64Url, false);
}

std::optional<QByteArray> fromBase64url(QStringView text)
{
    static const auto table = reverse(b64Url, 64);
    return decode64(text, table, false);
}

std::optional<QByteArray> fromBase64urlEitherAlphabet(QStringView text)
{
    QString standard = text.toString();
    standard.replace(u'-', u'+').replace(u'_', u'/');
    // Brings unpadded text up to the form fromBase64() demands; text already padded stays as it
    // is. An impossible length such as 5 gets three '=', of which one survives the stripping and
    // is refused as a symbol.
    while (standard.size() % 4 != 0)
        standard.append(u'=');
    return fromBase64(standard);
}

QString base32(const QByteArray& bytes, bool pad)
{
    QString out;
    unsigned acc = 0;
    int bits = 0;
    for (char byte : bytes) {
        // Older bits run off the top of `acc` unharmed, as only the lowest `bits` bits are still
        // to be written.
        acc = (acc << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(b32[(acc >> bits) & 31]);
        }
    }
    // Fills the last symbol with zero bits on the right. The byte 0x4D gives 01001 and 10100,
    // values 9 and 20, so "JU" and six '=' when padded.
    if (bits > 0)
        out += QLatin1Char(b32[(acc << (5 - bits)) & 31]);
    if (pad)
        while (out.size() % 8 != 0)
            out += QLatin1Char('=');
    return out;
}

std::optional<QByteArray> fromBase32(QStringView text)
{
    static const auto table = reverse(b32, 32);
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == QLatin1Char('='))
        --length;
    const qsizetype pads = text.size() - length;
    // Symbols in the last group: 2, 4, 5, 7 or 8; padding, when present, fills the group to 8.
    const qsizetype tail = length % 8;
    // With these tails the last symbol completes no byte: 3 symbols hold 15 bits, one byte just
    // like 2 symbols, and 6 hold 30 bits, three bytes just like 5.
    if (tail == 1 || tail == 3 || tail == 6)
        return std::nullopt;
    // Padding may be left out altogether, but when present it must be exact: "JU" and "JU======"
    // pass, "JU=" does not.
    if (pads != 0 && (tail == 0 || tail + pads != 8))
        return std::nullopt;
    QByteArray out;
    unsigned long long acc = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 128 || table[c] < 0)
            return std::nullopt;
        acc = (acc << 5) | unsigned(table[c]);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xff);
        }
    }
    // The unused low bits must be zero, so that changing them can't give a second text for the
    // same bytes.
    if (bits >= 5 || (acc & ((1ull << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Takes either letter case but no separators or prefix. An odd length is refused up front, so the
// loop can read digits in pairs without running past the end.
std::optional<QByteArray> fromHex(QStringView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    auto nibble = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i].unicode());
        const int lo = nibble(text[i + 1].unicode());
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char((hi << 4) | lo);
    }
    return out;
}

} // namespace Codec
