#include "Interface.h"
#include "core/VaultError.h"

#include <gtest/gtest.h>

namespace {

const VaultL::ArabicCount notes {
    QStringLiteral("ملاحظة واحدة"), QStringLiteral("ملاحظتان"), QStringLiteral("ملاحظات"), QStringLiteral("ملاحظة")};

TEST(TextPairs, CountFormsInBothLanguages)
{
    struct Case {
        qint64 n;
        QString english;
        QString arabic;
    };
    const auto d = arabicDigits;
    const Case cases[] = {
        {1, "1 note", "ملاحظة واحدة"},
        {2, "2 notes", "ملاحظتان"},
        {5, "5 notes", d("5 ملاحظات")},
        {10, "10 notes", d("10 ملاحظات")},
        {11, "11 notes", d("11 ملاحظة")},
        {103, "103 notes", d("103 ملاحظات")},
        {110, "110 notes", d("110 ملاحظات")},
        {111, "111 notes", d("111 ملاحظة")},
        {0, "0 notes", d("0 ملاحظة")},
        {100, "100 notes", d("100 ملاحظة")},
        {1002, "1002 notes", d("1002 ملاحظة")},
        {1005, "1005 notes", d("1005 ملاحظات")},
        // The remainder keeps its sign, and a number after "-" keeps Western digits.
        {-3, "-3 notes", "-3 ملاحظة"},
    };
    for (const Case& c : cases) {
        {
            Interface english(false);
            EXPECT_EQ(VaultL::count(c.n, "note", "notes", notes), c.english) << c.n;
        }
        {
            Interface arabic(true);
            EXPECT_EQ(VaultL::count(c.n, "note", "notes", notes), c.arabic) << c.n;
        }
    }
}

TEST(TextPairs, KitCountHasNoRemainderByAHundred)
{
    Interface arabic(true);
    EXPECT_EQ(QNLanguage::count(103, "note", "notes", notes.one, notes.two, notes.few, notes.many),
        arabicDigits("103 ") + notes.many);
    EXPECT_EQ(QNLanguage::count(7, "note", "notes", notes.one, notes.two, notes.few, notes.many),
        arabicDigits("7 ") + notes.few);
    EXPECT_EQ(QNLanguage::count(2, "note", "notes", notes.one, notes.two, notes.few, notes.many), notes.two);
}

TEST(TextPairs, PairsAndNumbers)
{
    {
        Interface english(false);
        EXPECT_EQ(VaultL::t("", "نص"), QString());
        EXPECT_EQ(VaultL::n(-1234567), "-1234567");
    }
    {
        // Until the entry installs the hook, Arabic texts come back exactly as written.
        Interface unshaped(true, false);
        EXPECT_EQ(VaultL::t("5 files", "5 ملفات"), "5 ملفات");
        EXPECT_EQ(VaultL::n(42), "42");
    }
    Interface arabic(true);
    EXPECT_EQ(VaultL::t("5 files", "5 ملفات"), arabicDigits("5 ملفات"));
    EXPECT_EQ(VaultL::n(42), arabicDigits("42"));
    EXPECT_EQ(VaultL::n(-42), "-42"); // a number after "-" stays Western
}

TEST(TextPairs, FieldLabels)
{
    EXPECT_EQ(VaultL::labels().size(), 99);
    {
        Interface english(false);
        EXPECT_EQ(VaultL::label("Password"), "Password");
    }
    Interface arabic(true);
    EXPECT_EQ(VaultL::label("Password"), "كلمة المرور");
    EXPECT_EQ(VaultL::label("password"), "password");
    EXPECT_EQ(VaultL::label("IBAN"), "IBAN");
    EXPECT_EQ(VaultL::label("Pass number"), VaultL::label("Permit number"));
    EXPECT_EQ(VaultL::label("My own label 2"), "My own label 2"); // never shaped
}

TEST(VaultErrors, TextsInBothLanguages)
{
    const VaultError server = VaultError::server(413, "Your Rariv is full.");
    const VaultError unreachable = VaultError::unreachable("");
    {
        Interface english(false);
        EXPECT_EQ(server.shown(), "Your Rariv is full.");
        EXPECT_EQ(unreachable.shown(), "Quenor Rariv can't be reached (). Check your connection and try again.");
        EXPECT_EQ(VaultError::locked().shown(), "Your Rariv is locked.");
    }
    Interface arabic(true);
    EXPECT_EQ(server.shown(), "Your Rariv is full."); // server messages are never translated
    EXPECT_EQ(server.description(), "Your Rariv is full.");
    EXPECT_EQ(VaultError::locked().shown(), "خزنتك مقفلة.");
    EXPECT_EQ(VaultError::locked().description(), "Your Rariv is locked.");
    EXPECT_EQ(unreachable.shown(), "تعذّر الوصول إلى Quenor Rariv (). تحقّق من اتصالك وحاول مجدداً.");
    EXPECT_EQ(VaultError::server(500, "a"), VaultError::server(500, "a"));
    EXPECT_FALSE(VaultError::server(500, "a") == VaultError::server(501, "a"));
    EXPECT_FALSE(VaultError::damaged() == VaultError::locked());
}

TEST(VaultErrors, Describe)
{
    EXPECT_EQ(
        VaultError::describe("QNetworkReply", -1004, "Could not connect"), "QNetworkReply -1004, Could not connect");
    const std::system_error refused(std::make_error_code(std::errc::connection_refused));
    EXPECT_TRUE(VaultError::describe(refused).startsWith(
        QStringLiteral("generic %1, ").arg(int(std::errc::connection_refused))));
    EXPECT_EQ(VaultError::describe(std::runtime_error("boom")), "std::exception 0, boom");
}

} // namespace
