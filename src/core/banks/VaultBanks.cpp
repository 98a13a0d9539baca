/*
 * Checks IBANs, words what is wrong with them, and takes the country, sort code and account number
 * out of them. Text that comes in goes through compact first, so the later steps see upper-case
 * ASCII letters and digits with no blanks. The mod 97 test in validCompact is shared by the
 * validity check, the problem text and the United Kingdom split. The two tables are built on first
 * use and handed out by reference.
 */
#include "core/banks/VaultBanks.h"

#include "text/VaultL.h"
#include "core/records/VaultText.h"

namespace VaultBanks {

namespace {

bool isAsciiLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Expects text already run through compact, because the else branch below takes whatever is not a
// digit for a letter A to Z. The size test comes first, as at() and sliced() need those characters
// to exist.
bool validCompact(const QString& c)
{
    if (c.size() < 15 || c.size() > 34 || !isAsciiLetter(c.at(0)) || !isAsciiLetter(c.at(1)))
        return false;
    // The first four characters go to the end, then the remainder is carried along character by
    // character, since the whole number would not fit an int. It stays below 97, so the largest
    // step is 96 * 100 + 35 = 9635.
    const QString moved = c.sliced(4) + c.left(4);
    int remainder = 0;
    for (const QChar ch : moved) {
        if (isAsciiDigit(ch)) {
            remainder = (remainder * 10 + (ch.unicode() - u'0')) % 97;
        } else {
            const int value = ch.unicode() - u'A' + 10; // two decimal digits
            remainder = (remainder * 100 + value) % 97;
        }
    }
    return remainder == 1;
}

} // namespace

const QHash<QString, int>& ibanLengths()
{
    // Codes are grouped by length and unpacked to one entry per code: the row for 18 gives DK, FI,
    // FO, GL and NL. A doubled blank in a row would add an empty code.
    static const QHash<QString, int> table = [] {
        const QList<std::pair<int, const char*>> rows {{15, "NO"}, {16, "BE"}, {18, "DK FI FO GL NL"}, {19, "MK SI"},
            {20, "AT BA EE KZ LT LU XK"}, {21, "CH HR LI LV"}, {22, "BG BH CR DE GB GE IE ME RS VA"},
            {23, "AE GI IL IQ TL"}, {24, "AD CZ ES MD PK RO SA SE SK TN VG"}, {25, "PT ST"}, {26, "IS TR"},
            {27, "FR GR IT MC MR SM"}, {28, "AL AZ CY DO GT HU LB PL SV"}, {29, "BR EG PS QA UA"}, {30, "JO KW MU"},
            {31, "MT SC"}, {32, "LC"}};
        QHash<QString, int> out;
        for (const auto& [length, codes] : rows)
            for (const QString& code : QString::fromLatin1(codes).split(u' '))
                out.insert(code, length);
        return out;
    }();
    return table;
}

const QHash<QString, QString>& countries()
{
    static const QHash<QString, QString> table {{"GB", "United Kingdom"}, {"SA", "Saudi Arabia"},
        {"AE", "United Arab Emirates"}, {"QA", "Qatar"}, {"DE", "Germany"}, {"KW", "Kuwait"}, {"FR", "France"},
        {"BH", "Bahrain"}, {"ES", "Spain"}, {"PT", "Portugal"}, {"IT", "Italy"}, {"AT", "Austria"},
        {"NL", "Netherlands"}, {"SE", "Sweden"}, {"IE", "Ireland"}, {"NO", "Norway"}, {"BE", "Belgium"},
        {"DK", "Denmark"}, {"CH", "Switzerland"}, {"PL", "Poland"}, {"TR", QStringLiteral("Türkiye")}, {"IL", "Israel"},
        {"EG", "Egypt"}, {"JO", "Jordan"}, {"LU", "Luxembourg"}};
    return table;
}

QString compact(const QString& text)
{
    // Upper-casing has to come before the filter, which keeps A to Z alone: "gb29 nwbk" becomes
    // "GB29NWBK".
    const QString upper = VaultText::westernDigits(text).toUpper();
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper)
        if (isAsciiLetter(c) || isAsciiDigit(c))
            out += c;
    return out;
}

bool ibanIsValid(const QString& text)
{
    return validCompact(compact(text));
}

QString formatIBAN(const QString& text)
{
    const QString c = compact(text);
    QString out;
    out.reserve(c.size() + c.size() / 4);
    // The last group may be short: 22 characters give five groups of four and one of two, 27
    // characters with the blanks.
    for (qsizetype i = 0; i < c.size(); i += 4) {
        if (i > 0)
            out += u' ';
        out += QStringView(c).sliced(i, std::min<qsizetype>(4, c.size() - i));
    }
    return out;
}

std::optional<QString> ibanProblem(const QString& text)
{
    const QString c = compact(text);
    if (c.size() < 4 || !isAsciiLetter(c.at(0)) || !isAsciiLetter(c.at(1)) || !isAsciiDigit(c.at(2))
        || !isAsciiDigit(c.at(3)))
        return VaultL::t(QStringLiteral("An IBAN starts with two letters for the country, then two digits."),
            QStringLiteral("يبدأ IBAN بحرفين للبلد، ثم رقمين."));
    const QString cc = c.left(2);
    const auto length = ibanLengths().constFind(cc);
    if (length == ibanLengths().constEnd())
        return VaultL::t(
            cc + QStringLiteral(" isn't a country that uses IBANs."), cc + QStringLiteral(" ليس بلداً يستخدم IBAN."));
    // The length is tested before mod 97, so a dropped character is reported as a count, 21
    // instead of 22 for GB. A country without an English name, such as MT, is shown by its code.
    if (c.size() != *length) {
        const QString name = countries().value(cc, cc);
        const QString expected = QString::number(*length);
        const QString actual = QString::number(c.size());
        return VaultL::t(name + QStringLiteral(" IBANs have ") + expected + QStringLiteral(" characters; this has ")
                + actual + QStringLiteral(". Check for a missing or extra character."),
            QStringLiteral("IBAN في ") + name + QStringLiteral(" من ") + expected + QStringLiteral(" خانة، وهذا من ")
                + actual + QStringLiteral(". تحقّق من خانة ناقصة أو زائدة."));
    }
    if (validCompact(c))
        return std::nullopt;
    return VaultL::t(QStringLiteral("This IBAN doesn't add up: a character may be wrong or two swapped."),
        QStringLiteral("رقم IBAN هذا غير صحيح: قد تكون خانة خاطئة أو خانتان متبادلتين."));
}

std::optional<UKAccount> ukAccount(const QString& iban)
{
    const QString c = compact(iban);
    if (!c.startsWith(QLatin1String("GB")) || c.size() != 22 || !validCompact(c))
        return std::nullopt;
    // After GB, two check digits and four bank letters, the sort code fills positions 8 to 13 and
    // the account number the last eight: 601613 becomes "60-16-13".
    const QString sort = c.mid(8, 6);
    return UKAccount {sort.left(2) + u'-' + sort.mid(2, 2) + u'-' + sort.mid(4, 2), c.right(8)};
}

std::optional<QString> country(const QString& iban)
{
    // Looks at the first two characters alone, so a half-typed IBAN already has a country.
    const auto found = countries().constFind(compact(iban).left(2));
    return found == countries().constEnd() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace VaultBanks
