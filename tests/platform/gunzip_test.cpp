#include "platform/network/Gunzip.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <zlib.h>

namespace {

// One gzip member of `text`, as a server packs an answer.
QByteArray gzipped(const QByteArray& text)
{
    z_stream z {};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(qsizetype(deflateBound(&z, uLong(text.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// `bytes` cut into pieces of `size`, as a reply may hand them over.
QByteArrayList cut(const QByteArray& bytes, qsizetype size)
{
    QByteArrayList pieces;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        pieces.append(bytes.mid(at, size));
    return pieces;
}

// Text of some length that is not one repeated byte, so it packs but not absurdly well.
QByteArray sample(qsizetype size)
{
    QByteArray text;
    text.reserve(size);
    for (quint32 i = 0; text.size() < size; ++i)
        text.append(QByteArray::number(i * 2654435761u, 36)).append(',');
    text.truncate(size);
    return text;
}

// Everything the reader gives, or nothing when it stopped short of the end.
std::optional<QByteArray> unpacked(const QByteArrayList& pieces)
{
    Gunzip::Reader reader(pieces);
    QByteArray text;
    std::string_view stretch;
    while (reader.next(stretch))
        text.append(stretch.data(), qsizetype(stretch.size()));
    return reader.whole() ? std::optional<QByteArray>(text) : std::nullopt;
}

} // namespace

TEST(Gunzip, UnpacksWhateverThePiecesAndMembers)
{
    const QByteArray text = sample(300 * 1024); // more than one window of the reader
    const QByteArray packed = gzipped(text);
    struct Case {
        const char* name;
        QByteArrayList pieces;
        QByteArray expected;
    };
    const Case cases[] = {
        {"one piece", {packed}, text},
        {"pieces of 7 bytes", cut(packed, 7), text},
        {"pieces of one byte", cut(packed.first(64), 1) + QByteArrayList {packed.mid(64)}, text},
        {"empty pieces between", {QByteArray(), packed.first(10), QByteArray(), packed.mid(10), QByteArray()}, text},
        {"two members", cut(gzipped("ab") + gzipped("cd"), 3), "abcd"},
        {"an empty text", {gzipped(QByteArray())}, QByteArray()},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> text = unpacked(c.pieces);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, c.expected) << c.name;
    }
}

TEST(Gunzip, RefusesDamagedCutOffAndBombs)
{
    const QByteArray packed = gzipped(sample(4096));
    QByteArray badSum = packed;
    badSum[badSum.size() - 6] = char(badSum[badSum.size() - 6] ^ 1); // in the trailer's check sum
    QByteArray badData = packed;
    badData[20] = char(badData[20] ^ 0x55);
    // Zeros pack about a thousand to one: past the checked size that is a bomb.
    const QByteArray bomb = gzipped(QByteArray(Gunzip::checkedAfter + 1024 * 1024, '\0'));
    struct Case {
        const char* name;
        QByteArrayList pieces;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"not gzip", {QByteArray("{\"items\":[]}")}},
        {"cut off", cut(packed.chopped(1), 100)},
        {"no trailer", {packed.chopped(8)}},
        {"bad check sum", {badSum}},
        {"damaged data", {badData}},
        {"bytes after the end", {packed, QByteArray("xyz")}},
        {"a bomb", cut(bomb, 4096)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(unpacked(c.pieces)) << c.name;

    // Up to the checked size any ratio passes: a small answer of blanks is no bomb.
    const QByteArray blanks(Gunzip::checkedAfter - 1, ' ');
    EXPECT_EQ(unpacked({gzipped(blanks)}), blanks);
}

TEST(Gunzip, StopsAtTheFirstFault)
{
    const QByteArray text = sample(200 * 1024);
    const QByteArrayList pieces {gzipped(text).chopped(3)};
    Gunzip::Reader reader(pieces);
    QByteArray read;
    std::string_view stretch;
    while (reader.next(stretch))
        read.append(stretch.data(), qsizetype(stretch.size()));
    EXPECT_FALSE(reader.whole());
    EXPECT_FALSE(reader.next(stretch));
    EXPECT_TRUE(text.startsWith(read)); // what came before the cut is the text as far as it went
}
