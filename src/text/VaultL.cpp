/*
 * Chooses between the English and Arabic form of visible texts. isArabic() is the switch the text
 * functions share: it settles on its first call and keeps the answer unless a test overrides it.
 * Arabic texts, numbers and counts then pass through the hook that setShape() installs, so it has
 * to be in place before they are built; separators and field labels do not use it. The language
 * setting itself lives in QNLanguage: the functions at the end pass it on as raw text, and a new
 * choice shows only after relaunch().
 */
#include "text/VaultL.h"

#include "text/Isolate.h"
#include "text/QNLanguage.h"
#include "text/StringTable.h"

#include <mutex>

namespace VaultL {

namespace {

// While this holds a value it wins over the decision below; empty means the setting decides.
std::optional<bool> s_testOverride;
std::once_flag s_decided;
// Written once inside call_once and read after it, so threads that ask at the same time see the
// same finished value.
bool s_arabic = false;

// The hook sits in a function so that it is built on first use, whichever caller comes first. It
// starts empty, which shape() takes as no shaping.
Shape& shapeHook()
{
    static Shape hook;
    return hook;
}

} // namespace

bool isArabic()
{
    // Looked at before call_once, so a test that sets the override does not use up the one
    // decision: after nullopt the setting is still read as usual.
    if (s_testOverride)
        return *s_testOverride;
    // Both conditions are needed: an Arabic preference without shipped Arabic texts stays English.
    // Only the start of the name is compared, so "ar-EG" counts as Arabic too.
    std::call_once(s_decided, [] {
        s_arabic = StringTable::localizations().contains(QStringLiteral("ar"))
            && QNLanguage::preferredLocalization().startsWith(QLatin1String("ar"));
    });
    return s_arabic;
}

void setArabicForTesting(std::optional<bool> arabic)
{
    s_testOverride = arabic;
    QNLanguage::setArabicForTesting(arabic);
}

// Replaces the hook for texts built from now on; strings already returned keep the shaping they
// had. An empty function turns shaping off again.
void setShape(Shape shape)
{
    shapeHook() = std::move(shape);
}

// Applies the hook without asking for the language; the functions below call it only on their
// Arabic branch.
QString shape(const QString& text)
{
    const Shape& hook = shapeHook();
    return hook ? hook(text) : text;
}

QString t(const QString& en, const QString& ar)
{
    return isArabic() ? shape(ar) : en;
}

QString dot()
{
    return isArabic() ? QStringLiteral("\u060C ") : QStringLiteral(" \u00B7 ");
}

QString joined(const QStringList& parts)
{
    return parts.join(dot());
}

// Only the chosen literal is converted from UTF-8, unlike t(), whose caller has to build both
// strings before the choice is made.
QString lt(const char* en, const char* ar)
{
    return isArabic() ? shape(QString::fromUtf8(ar)) : QString::fromUtf8(en);
}

// Wraps the text in U+2068 (first strong isolate) and U+2069 (pop directional isolate), so that a
// name or address written in the other direction keeps its own order and does not reorder the
// words around it. The marks are added in either language and stay in the string, so the result is
// for display, not for comparing or storing.
QString isolated(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString n(qint64 number)
{
    const QString decimal = QString::number(number);
    return isArabic() ? shape(decimal) : decimal;
}

// In Arabic 1 and 2 give a whole phrase without a digit; other numbers are written before the noun
// and shaped together with it. Zero takes `many` in both languages, as in "0 notes".
QString count(qint64 n, const QString& one, const QString& many, const ArabicCount& ar)
{
    // Only exactly 1 is singular, so -1 gives "-1 notes".
    if (!isArabic())
        return n == 1 ? QStringLiteral("1 ") + one : QString::number(n) + QLatin1Char(' ') + many;
    // These two tests use the number itself, not its remainder: the phrases name no digits, so 101
    // and 102 must not reach them.
    if (n == 1)
        return shape(ar.one);
    if (n == 2)
        return shape(ar.two);
    // The remainder keeps the sign, so negative counts take `many`.
    const qint64 lastTwo = n % 100;
    // 205 leaves 5 and 110 leaves 10, so both take `few`; 100 leaves 0, 102 leaves 2 and 311
    // leaves 11, so these take `many`.
    return shape(QString::number(n) + QLatin1Char(' ') + (lastTwo >= 3 && lastTwo <= 10 ? ar.few : ar.many));
}

// The keys are the exact English labels that records hold, so a key spelled differently here
// leaves its label in English. Some Arabic texts serve two keys ("Pass number" and "Permit
// number"), so the table cannot be read backwards to find the English label.
const QHash<QString, QString>& labels()
{
    static const QHash<QString, QString> table {
        {QStringLiteral("Date of birth"), QStringLiteral("تاريخ الميلاد")},
        {QStringLiteral("Categories"), QStringLiteral("الفئات")},
        {QStringLiteral("Nationality"), QStringLiteral("الجنسية")},
        {QStringLiteral("Card type"), QStringLiteral("نوع البطاقة")},
        {QStringLiteral("Programme"), QStringLiteral("البرنامج")},
        {QStringLiteral("Member"), QStringLiteral("العضو")},
        {QStringLiteral("Tier"), QStringLiteral("المستوى")},
        {QStringLiteral("Group or policy"), QStringLiteral("المجموعة أو الوثيقة")},
        {QStringLiteral("Phone"), QStringLiteral("الهاتف")},
        {QStringLiteral("Balance"), QStringLiteral("الرصيد")},
        {QStringLiteral("Access PIN"), QStringLiteral("الرقم السري للدخول")},
        {QStringLiteral("Website"), QStringLiteral("الموقع")},
        {QStringLiteral("Username"), QStringLiteral("اسم المستخدم")},
        {QStringLiteral("Password"), QStringLiteral("كلمة المرور")},
        {QStringLiteral("One-time code"), QStringLiteral("رمز لمرة واحدة")},
        {QStringLiteral("Name on card"), QStringLiteral("الاسم على البطاقة")},
        {QStringLiteral("Card number"), QStringLiteral("رقم البطاقة")},
        {QStringLiteral("Expires"), QStringLiteral("تاريخ الانتهاء")},
        {QStringLiteral("Security code"), QStringLiteral("رمز الأمان")},
        {QStringLiteral("PIN"), QStringLiteral("الرقم السري")},
        {QStringLiteral("Bank"), QStringLiteral("البنك")},
        {QStringLiteral("Account name"), QStringLiteral("اسم الحساب")},
        {QStringLiteral("Account number"), QStringLiteral("رقم الحساب")},
        {QStringLiteral("Sort code or routing"), QStringLiteral("رمز الفرع أو التوجيه")},
        {QStringLiteral("IBAN"), QStringLiteral("IBAN")},
        {QStringLiteral("BIC"), QStringLiteral("BIC")},
        {QStringLiteral("SWIFT"), QStringLiteral("SWIFT")},
        {QStringLiteral("Online banking PIN"), QStringLiteral("الرقم السري للخدمات المصرفية عبر الإنترنت")},
        {QStringLiteral("For"), QStringLiteral("لـ")},
        {QStringLiteral("Code"), QStringLiteral("الرمز")},
        {QStringLiteral("Codes"), QStringLiteral("الرموز")},
        {QStringLiteral("Service"), QStringLiteral("الخدمة")},
        {QStringLiteral("Name"), QStringLiteral("الاسم")},
        {QStringLiteral("Value"), QStringLiteral("القيمة")},
        {QStringLiteral("Environment"), QStringLiteral("البيئة")},
        {QStringLiteral("Type"), QStringLiteral("النوع")},
        {QStringLiteral("Full name"), QStringLiteral("الاسم الكامل")},
        {QStringLiteral("Number"), QStringLiteral("الرقم")},
        {QStringLiteral("Issued by"), QStringLiteral("جهة الإصدار")},
        {QStringLiteral("Passport"), QStringLiteral("جواز سفر")},
        {QStringLiteral("Network name"), QStringLiteral("اسم الشبكة")},
        {QStringLiteral("Security"), QStringLiteral("الحماية")},
        {QStringLiteral("Host"), QStringLiteral("الخادم")},
        {QStringLiteral("Public key"), QStringLiteral("المفتاح العام")},
        {QStringLiteral("Private key"), QStringLiteral("المفتاح الخاص")},
        {QStringLiteral("Passphrase"), QStringLiteral("عبارة المرور")},
        {QStringLiteral("Wallet"), QStringLiteral("المحفظة")},
        {QStringLiteral("Address"), QStringLiteral("العنوان")},
        {QStringLiteral("Recovery phrase"), QStringLiteral("عبارة الاسترداد")},
        {QStringLiteral("App"), QStringLiteral("التطبيق")},
        {QStringLiteral("Licensed to"), QStringLiteral("مرخّص لـ")},
        {QStringLiteral("Licence key"), QStringLiteral("مفتاح الترخيص")},
        {QStringLiteral("Bought from"), QStringLiteral("تم الشراء من")},
        {QStringLiteral("Lock or keypad"), QStringLiteral("القفل أو لوحة المفاتيح")},
        {QStringLiteral("Spare key is"), QStringLiteral("المفتاح الاحتياطي في")},
        {QStringLiteral("Alarm company"), QStringLiteral("شركة الإنذار")},
        {QStringLiteral("Panel code"), QStringLiteral("رمز اللوحة")},
        {QStringLiteral("Duress code"), QStringLiteral("رمز الطوارئ")},
        {QStringLiteral("Password for the monitoring centre"), QStringLiteral("كلمة المرور لمركز المراقبة")},
        {QStringLiteral("Where"), QStringLiteral("المكان")},
        {QStringLiteral("Combination or code"), QStringLiteral("التركيبة أو الرمز")},
        {QStringLiteral("Override key is"), QStringLiteral("مفتاح التجاوز في")},
        {QStringLiteral("Opener or keypad"), QStringLiteral("جهاز الفتح أو لوحة المفاتيح")},
        {QStringLiteral("Remote"), QStringLiteral("جهاز التحكم")},
        {QStringLiteral("Router address"), QStringLiteral("عنوان الراوتر")},
        {QStringLiteral("Router admin password"), QStringLiteral("كلمة مرور إدارة الراوتر")},
        {QStringLiteral("System"), QStringLiteral("النظام")},
        {QStringLiteral("App or address"), QStringLiteral("التطبيق أو العنوان")},
        {QStringLiteral("Recorder PIN"), QStringLiteral("الرقم السري للمسجّل")},
        {QStringLiteral("Hub or app"), QStringLiteral("الجهاز المركزي أو التطبيق")},
        {QStringLiteral("Setup code"), QStringLiteral("رمز الإعداد")},
        {QStringLiteral("Profile PIN"), QStringLiteral("الرقم السري للملف")},
        {QStringLiteral("Parental controls PIN"), QStringLiteral("الرقم السري للرقابة الأبوية")},
        {QStringLiteral("Supplier"), QStringLiteral("المزوّد")},
        {QStringLiteral("Car"), QStringLiteral("السيارة")},
        {QStringLiteral("Radio or app PIN"), QStringLiteral("الرقم السري للراديو أو التطبيق")},
        {QStringLiteral("Locking wheel nut code"), QStringLiteral("رمز صامولة العجلة")},
        {QStringLiteral("Breakdown cover number"), QStringLiteral("رقم خدمة الأعطال")},
        {QStringLiteral("Which lock"), QStringLiteral("أي قفل")},
        {QStringLiteral("Combination"), QStringLiteral("التركيبة")},
        {QStringLiteral("Door or keypad"), QStringLiteral("الباب أو لوحة المفاتيح")},
        {QStringLiteral("Card or fob number"), QStringLiteral("رقم البطاقة أو الميدالية")},
        {QStringLiteral("Keyholder password"), QStringLiteral("كلمة مرور حامل المفتاح")},
        {QStringLiteral("Recorder address"), QStringLiteral("عنوان المسجّل")},
        {QStringLiteral("Remote app"), QStringLiteral("تطبيق التحكم عن بُعد")},
        {QStringLiteral("Door"), QStringLiteral("الباب")},
        {QStringLiteral("Rack key is"), QStringLiteral("مفتاح الخزانة في")},
        {QStringLiteral("Guest network"), QStringLiteral("شبكة الضيوف")},
        {QStringLiteral("Guest password"), QStringLiteral("كلمة مرور الضيوف")},
        {QStringLiteral("Printer"), QStringLiteral("الطابعة")},
        {QStringLiteral("Admin address"), QStringLiteral("عنوان الإدارة")},
        {QStringLiteral("Admin password"), QStringLiteral("كلمة مرور الإدارة")},
        {QStringLiteral("Release PIN"), QStringLiteral("الرقم السري للطباعة")},
        {QStringLiteral("Building"), QStringLiteral("المبنى")},
        {QStringLiteral("Pass number"), QStringLiteral("رقم التصريح")},
        {QStringLiteral("Reception number"), QStringLiteral("رقم الاستقبال")},
        {QStringLiteral("Car park"), QStringLiteral("موقف السيارات")},
        {QStringLiteral("Barrier code"), QStringLiteral("رمز البوابة")},
        {QStringLiteral("Permit number"), QStringLiteral("رقم التصريح")},
    };
    return table;
}

// Matches the whole label, case included. The result does not go through shape(), so digits in a
// label come out as they stand.
QString label(const QString& english)
{
    if (!isArabic())
        return english;
    return labels().value(english, english);
}

// Gives the choice as set, which may differ from the language on screen until the next start.
QString choice()
{
    return rawValue(QNLanguage::choice());
}

// The match is exact, so "AR" or an empty text also sets automatic. Nothing on screen changes by
// itself, as isArabic() keeps its decision for this process.
void setChoice(const QString& raw)
{
    QNLanguage::setChoice(fromRaw<QNLanguage::Choice>(raw).value_or(QNLanguage::Choice::automatic));
}

// Answers for the next start, where isArabic() answers for this one; comparing the two tells
// whether a relaunch would change the language.
bool willBeArabic()
{
    return QNLanguage::willBeArabic();
}

void relaunch()
{
    QNLanguage::reopen();
}

} // namespace VaultL
