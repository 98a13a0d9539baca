/*
 * Checks that QNLanguage::digits turns Western digits into Arabic ones in an Arabic interface, and
 * only where they stand as plain numbers in running text. The Interface object is not handed to
 * digits; it sets the language that digits goes by, so it has to be created before the call.
 */
#include "Interface.h"

#include <gtest/gtest.h>

namespace {

TEST(DigitShaping, ArabicInterface)
{
    Interface arabic(true);
    const QString pct = QString(QChar(0x066A));
    const QString dec = QString(QChar(0x066B));
    const QString thou = QString(QChar(0x066C));
    const auto d = arabicDigits;
    struct Case {
        QString in;
        QString out;
    };
    // A point or comma changes only between two digits, so "5." keeps its full stop and "1..2"
    // both points. Latin letters, hyphens, colons and signs such as "#" protect the digits they
    // touch. The word after an option counts as its value: "--port 8080" stays, but in "--a b 4"
    // the value is b, so 4 changes.
    const Case cases[] = {
        {"50%", d("50") + pct}, {"3.5", d("3") + dec + d("5")}, {"1,234", d("1") + thou + d("234")},
        {"1,234.56", d("1") + thou + d("234") + dec + d("56")}, {"Storage 12 GB", "Storage " + d("12") + " GB"},
        {"10:30", "10:30"}, {"2024-01-05", "2024-01-05"}, {"pages 3-7", "pages 3-7"}, {"-5", "-5"}, {"v2", "v2"},
        {"2fa", "2fa"}, {"#12 @3 _4 /5 ~6 \\7", "#12 @3 _4 /5 ~6 \\7"},
        {"see www.a.com/x 12", "see www.a.com/x " + d("12")}, {"www.a.com?n=5", "www.a.com?n=5"},
        {"open http://a.com/?page=2 now 3", "open http://a.com/?page=2 now " + d("3")}, {"--port 8080", "--port 8080"},
        {"--retries=3 now", "--retries=3 now"}, {"--a b 4", "--a b " + d("4")}, {"v.2", "v.2"},
        {".5 left", "." + d("5") + " left"}, {"Done in 5.", "Done in " + d("5") + "."},
        {"1..2", d("1") + ".." + d("2")}, {"1.,2", d("1") + ".," + d("2")}, {"ملفات5", "ملفات" + d("5")},
        {"٣ ملفات", "٣ ملفات"}, {"no digits here", "no digits here"},
        {"5\u0301 x", "5\u0301 x"}, // a digit with a combining mark is not a Western digit
        {"طُلب من %1 في %2.", "طُلب من %1 في %2."}, // placeholders stay for QString::arg
    };
    for (const Case& c : cases)
        EXPECT_EQ(QNLanguage::digits(c.in), c.out) << qPrintable(c.in);
}

TEST(DigitShaping, UnchangedWithoutDigitsOrInEnglish)
{
    const QString text = QStringLiteral("No numbers in this sentence at all.");
    {
        // The inner block ends the Arabic interface before the English one is made.
        Interface arabic(true);
        // Returned as the same shared string, not a copy.
        EXPECT_EQ(QNLanguage::digits(text).constData(), text.constData());
    }
    Interface english(false);
    const QString withDigits = QStringLiteral("50%");
    // Equal data pointers mean that no copy was made, here for a text that does hold digits.
    EXPECT_EQ(QNLanguage::digits(withDigits).constData(), withDigits.constData());
}

} // namespace
