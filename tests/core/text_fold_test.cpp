/*
 * Pins how text is folded before it is searched or compared. Digit folding comes in two strengths:
 * westernDigits rewrites Arabic-Indic and Persian digits and leaves other text alone, while digits
 * drops whatever is not a digit. Searchable folding also maps digits and evens out case, accents,
 * width and Arabic spelling, and searchWords yields words folded likewise. The strict one is same,
 * which equates canonically equivalent strings but keeps case apart.
 */
#include "core/records/VaultText.h"

#include <gtest/gtest.h>

namespace {

using namespace VaultText;

TEST(TextFolding, Digits)
{
    EXPECT_EQ(westernDigits(QStringLiteral("\u0663\u0664\u0665")), "345");
    EXPECT_EQ(westernDigits(QStringLiteral("\u06F1\u06F2")), "12");
    EXPECT_EQ(westernDigits(QStringLiteral("abc بنك")), QStringLiteral("abc بنك"));
    EXPECT_EQ(westernDigits(""), "");

    EXPECT_EQ(digits("4111 1111-1111 (1111)"), "4111111111111111");
    EXPECT_EQ(digits(QStringLiteral("\u0664\u0661\u0661\u0661 1111 1111 1111")), "4111111111111111");
    EXPECT_EQ(digits("no digits"), "");
    EXPECT_EQ(digits(QStringLiteral("\u00B2\uFF13 5")), "5"); // superscript and full-width dropped
    EXPECT_EQ(digits(QStringLiteral("1\u0301 2")), "2"); // a digit with a combining mark
}

TEST(TextFolding, Searchable)
{
    EXPECT_EQ(searchable(QStringLiteral("Caf\u00e9")), "cafe");
    EXPECT_EQ(searchable(QStringLiteral("Cafe\u0301")), "cafe");
    EXPECT_EQ(searchable(QStringLiteral("\uFF21\uFF22")), "ab");
    EXPECT_EQ(searchable(QStringLiteral("Bank \u0663")), "bank 3");
    EXPECT_EQ(searchable(""), "");

    struct Pair {
        QString variant;
        QString plain;
    };
    const Pair arabic[] = {
        {QStringLiteral("أحمد"), QStringLiteral("احمد")}, // alef with hamza above
        {QStringLiteral("إسلام"), QStringLiteral("اسلام")}, // alef with hamza below
        {QStringLiteral("آمن"), QStringLiteral("امن")}, // alef with madda
        {QStringLiteral("مكتبة"), QStringLiteral("مكتبه")}, // teh marbuta
        {QStringLiteral("مستشفى"), QStringLiteral("مستشفي")}, // alef maksura
        {QStringLiteral("مُحَمَّد"), QStringLiteral("محمد")}, // short vowels and shadda
        {QStringLiteral("بنـــك"), QStringLiteral("بنك")}, // tatweel
        {QStringLiteral("مسؤول"), QStringLiteral("مسوول")}, // waw with hamza
        {QStringLiteral("\u0671لله"), QStringLiteral("الله")}, // alef wasla
    };
    // Both sides go through searchable, so a row proves that the two spellings meet, not which of
    // them is the folded form.
    for (const Pair& p : arabic)
        EXPECT_EQ(searchable(p.variant), searchable(p.plain)) << qPrintable(p.variant);
}

TEST(TextFolding, SearchWords)
{
    EXPECT_EQ(searchWords(QStringLiteral("  Bank   Card\n")), QStringList({"bank", "card"}));
    // U+00A0, the no-break space, has to part words as a tab or newline does, or this would come
    // back as one word.
    EXPECT_EQ(searchWords(QStringLiteral("\tMy\u00a0Bänk")), QStringList({"my", "bank"}));
    EXPECT_TRUE(searchWords("").isEmpty());
    EXPECT_TRUE(searchWords(" \t\n ").isEmpty());
}

TEST(TextFolding, CanonicalEquivalence)
{
    EXPECT_TRUE(same(QStringLiteral("\u00e9"), QStringLiteral("e\u0301")));
    EXPECT_FALSE(same(QStringLiteral("e"), QStringLiteral("E")));
    // A missing value is not an empty one: nullopt differs from a null QString, which still counts
    // as present.
    EXPECT_FALSE(same(std::optional<QString>(), QString()));
    EXPECT_TRUE(same(std::optional<QString>(), std::nullopt));
}

} // namespace
