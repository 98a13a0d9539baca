// The CBOR writer against hand-computed bytes: shortest heads at every size step, negative
// integers, strings and maps in the order given.
#include "core/crypto/Cbor.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(Cbor, WritesTheShortestHeadsAndDefiniteItems)
{
    struct Case {
        CBOR value;
        const char* bytes;
    };
    const Case cases[] = {
        {CBOR::integer(0), "00"},
        {CBOR::integer(23), "17"},
        {CBOR::integer(24), "1818"},
        {CBOR::integer(255), "18ff"},
        {CBOR::integer(256), "190100"},
        {CBOR::integer(65535), "19ffff"},
        {CBOR::integer(65536), "1a00010000"},
        {CBOR::integer(4294967296LL), "1b0000000100000000"},
        {CBOR::integer(-1), "20"},
        {CBOR::integer(-7), "26"},
        {CBOR::integer(-25), "3818"},
        {CBOR::integer(std::numeric_limits<std::int64_t>::min()), "3b7fffffffffffffff"},
        {CBOR::bytes({}), "40"},
        {CBOR::bytes(QByteArray(148, 'a')), nullptr},
        {CBOR::text(QStringLiteral("fmt")), "63666d74"},
        {CBOR::text(QStringLiteral("ü")), "62c3bc"},
        {CBOR::map({}), "a0"},
        // Pairs keep the given order, keys of any kind.
        {CBOR::map({{CBOR::integer(3), CBOR::integer(-7)}, {CBOR::integer(1), CBOR::integer(2)},
             {CBOR::text(QStringLiteral("a")), CBOR::map({})}}),
            "a303260102" "6161a0"},
    };
    for (const Case& c : cases) {
        if (!c.bytes)
            continue;
        EXPECT_EQ(c.value.encoded().toHex(), hex(c.bytes).toHex());
    }
    // The first map above has three pairs: its head says so.
    EXPECT_EQ(cases[17].value.encoded().left(1).toHex(), "a3");
    const QByteArray long148 = cases[13].value.encoded();
    EXPECT_EQ(long148.left(2).toHex(), "5894");
    EXPECT_EQ(long148.size(), 150);
    EXPECT_EQ(CBOR::head(7, 0).toHex(), "e0");
    EXPECT_EQ(CBOR::head(3, 0xFFFFFFFFull).toHex(), "7affffffff");
}
