/*
 * Checks the wording shown in English and Arabic: counted nouns, paired texts, numbers, field
 * labels and error messages. A check builds an Interface to pick the language and then calls the
 * text functions, so the scope around that object decides which wording comes back. Expected
 * Arabic passes through arabicDigits where its digits are to be shaped and is written plainly
 * where they must stay Western.
 */
#include "Interface.h"
#include "text/Isolate.h"
#include "core/VaultError.h"

#include <gtest/gtest.h>

namespace {

// The order is one, two, few, many. The first two stand alone without a number, while few and many
// get the number put in front of them.
const VaultL::ArabicCount notes {
    QStringLiteral("ملاحظة واحدة"), QStringLiteral("ملاحظتان"), QStringLiteral("ملاحظات"), QStringLiteral("ملاحظة")};

// The Arabic form follows the remainder by a hundred: 3 to 10 take few, so 103 (remainder 3) and
// 110 (remainder 10) do, while 111 (11), 100 (0) and 1002 (2) take many. The numberless forms are
// for exactly 1 and 2, which is why 1002 is not written as a dual. -3 leaves -3, outside 3 to 10,
// and so takes many.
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
            // Each language has its own block, so one Interface is destroyed before the next is
            // constructed.
            Interface english(false);
            EXPECT_EQ(VaultL::count(c.n, "note", "notes", notes), c.english) << c.n;
        }
        {
            Interface arabic(true);
            EXPECT_EQ(VaultL::count(c.n, "note", "notes", notes), c.arabic) << c.n;
        }
    }
}

// QNLanguage::count chooses by the number itself: 103 takes many here, where VaultL::count above
// gives few. 7 is few under both rules. Swapping one function for the other would therefore change
// the Arabic shown for numbers such as 103.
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
        // An empty English side is returned as it is, with no fallback to the Arabic one.
        EXPECT_EQ(VaultL::t("", "نص"), QString());
        // Numbers carry no grouping separators, even in the millions.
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
    // Adding or removing a label means changing this count too.
    EXPECT_EQ(VaultL::labels().size(), 99);
    {
        Interface english(false);
        EXPECT_EQ(VaultL::label("Password"), "Password");
    }
    Interface arabic(true);
    EXPECT_EQ(VaultL::label("Password"), "كلمة المرور");
    // The look-up is case-sensitive: "password" comes back unchanged although "Password" has a
    // translation.
    EXPECT_EQ(VaultL::label("password"), "password");
    EXPECT_EQ(VaultL::label("IBAN"), "IBAN");
    // Two English labels can share one Arabic text, so a label cannot be traced back from its
    // translation.
    EXPECT_EQ(VaultL::label("Pass number"), VaultL::label("Permit number"));
    EXPECT_EQ(VaultL::label("My own label 2"), "My own label 2"); // never shaped
}

TEST(VaultErrors, TextsInBothLanguages)
{
    // In Arabic, outside text sits in an isolate: a server's English sentence keeps its full stop
    // at its end, and an error's name and number keep their order and Western digits.
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    // Name and number are joined by a space and the message follows a comma, giving "NetworkError
    // 1, Connection refused". The unreachable case below puts that whole string between its
    // parentheses.
    const QString refused = VaultError::describe("NetworkError", 1, "Connection refused");
    const struct {
        VaultError error;
        QString english;
        QString arabic;
    } cases[] = {
        {VaultError::server(401, "The e-mail address, password or Secret Key is wrong."),
            "The e-mail address, password or Secret Key is wrong.",
            fsi + "The e-mail address, password or Secret Key is wrong." + pdi},
        {VaultError::server(413, "خزنتك ممتلئة (2 GB)."), "خزنتك ممتلئة (2 GB).", fsi + "خزنتك ممتلئة (2 GB)." + pdi},
        {VaultError::unreachable(refused),
            "Quenor Rariv can't be reached (NetworkError 1, Connection refused). Check your connection and try again.",
            "تعذّر الوصول إلى Quenor Rariv (" + fsi + "NetworkError 1, Connection refused" + pdi
                + "). تحقّق من اتصالك وحاول مجدداً."},
        {VaultError::locked(), "Your Rariv is locked.", "خزنتك مقفلة."},
        // The app's own texts for a server error have their Arabic.
        {VaultError::server(0, "Bad answer."), "Bad answer.", "وصل ردّ غير صالح."},
        {VaultError::server(0, "The upload didn't finish. Try again."), "The upload didn't finish. Try again.",
            "لم يكتمل الرفع. حاول مرة أخرى."},
        {VaultError::server(0, "The download didn't finish. Try again."), "The download didn't finish. Try again.",
            "لم يكتمل التنزيل. حاول مرة أخرى."},
        {VaultError::server(503, "The leak look-up did not answer."), "The leak look-up did not answer.",
            "لم تُجب خدمة البحث عن التسريبات."},
        {VaultError::fileFailed(QFileDevice::ResourceError), "There isn't enough room on this computer to save the file.",
            "لا توجد مساحة كافية على هذا الحاسوب لحفظ الملف."},
    };
    // The status does not decide whether a server error is translated: the 503 row has its own
    // Arabic, while the 401 and 413 texts are only wrapped in an isolate.
    for (const auto& c : cases) {
        {
            Interface english(false);
            EXPECT_EQ(c.error.shown(), c.english);
        }
        Interface arabic(true);
        EXPECT_EQ(c.error.shown(), c.arabic); // the service's own messages are never translated
        // Read while Arabic is set, which shows that description() does not follow the language as
        // shown() does.
        EXPECT_EQ(c.error.description(), c.english);
    }
    Interface arabic(true);
    // Shaping still turns numbers outside isolates into Arabic-Indic digits.
    EXPECT_EQ(VaultL::t("", "بقي 3 " + VaultL::isolated("v2 30")), arabicDigits("بقي 3 ") + fsi + "v2 30" + pdi);
    // Equality covers the status as well as the kind, so 500 and 501 differ even with the same
    // text. Tests that compare whole errors depend on this.
    EXPECT_EQ(VaultError::server(500, "a"), VaultError::server(500, "a"));
    EXPECT_FALSE(VaultError::server(500, "a") == VaultError::server(501, "a"));
    EXPECT_FALSE(VaultError::damaged() == VaultError::locked());
}

TEST(VaultErrors, Describe)
{
    EXPECT_EQ(
        VaultError::describe("QNetworkReply", -1004, "Could not connect"), "QNetworkReply -1004, Could not connect");
    const std::system_error refused(std::make_error_code(std::errc::connection_refused));
    // Only the category and number are compared, because the message after them is the platform's
    // own wording.
    EXPECT_TRUE(VaultError::describe(refused).startsWith(
        QStringLiteral("generic %1, ").arg(int(std::errc::connection_refused))));
    // A plain exception has no category or number, so "std::exception" and 0 fill their places;
    // its concrete type, runtime_error, is not named.
    EXPECT_EQ(VaultError::describe(std::runtime_error("boom")), "std::exception 0, boom");
}

} // namespace
