/*
 * Recognises a payment card's network from its leading digits and uses that to group, check and
 * explain the number. The public functions first reduce their text through digits(), then work on
 * the result with networkOfDigits() and luhnOfDigits(). problem() names the first thing wrong and
 * say() words it in English and Arabic. Expiry text is handled apart from this: expiry() finds the
 * last second of the month and expiryState() compares it with a given time.
 */
#include "core/cards/VaultCards.h"

#include "text/VaultL.h"
#include "core/records/VaultText.h"

namespace VaultCards {

namespace {

// The leading `count` digits read as a number, or -1 when there are fewer digits.
int prefix(const QString& d, int count)
{
    if (d.size() < count)
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (d.at(i).unicode() - u'0');
    return value;
}

// The order of the tests matters. Prefixes of mada lie inside other ranges (400861 starts like
// Visa, 513213 like Mastercard), so they go first; Maestro's broad 56 to 69 goes last, after 62,
// 644 to 649 and 65 are taken. An unfinished number may change network: 4008 is Visa, 400861 is
// mada.
const Network* networkOfDigits(const QString& d)
{
    const qsizetype n = d.size();
    if (n < 2)
        return d.startsWith(u'4') ? &visa() : nullptr;
    if (n >= 6 && madaPrefixes().contains(d.left(6)))
        return &mada();
    const int two = prefix(d, 2);
    const int three = prefix(d, 3);
    const int four = prefix(d, 4);
    if (two == 34 || two == 37)
        return &amex();
    if ((two >= 51 && two <= 55) || (four >= 2221 && four <= 2720))
        return &mastercard();
    if (d.startsWith(u'4'))
        return &visa();
    if (four == 6011 || (three >= 644 && three <= 649) || two == 65)
        return &discover();
    if (four >= 3528 && four <= 3589)
        return &jcb();
    if ((three >= 300 && three <= 305) || two == 36 || two == 38 || two == 39)
        return &diners();
    if (two == 62)
        return &unionPay();
    if (two == 50 || (two >= 56 && two <= 69))
        return &maestro();
    return nullptr;
}

// Doubles every second digit from the right and takes 9 off a result above 9, which equals adding
// its two digits (14 gives 5). For 4111 1111 1111 1111 the doubled digits give 8 + 14, the others
// 8, together 30, which passes.
bool luhnOfDigits(const QString& d)
{
    const qsizetype n = d.size();
    if (n < 12 || n > 19)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        int digit = d.at(n - 1 - i).unicode() - u'0';
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
    }
    return sum % 10 == 0;
}

QString joined(const QList<int>& lengths, const QString& separator)
{
    QStringList parts;
    for (const int length : lengths)
        parts << QString::number(length);
    return parts.join(separator);
}

// A text piece of ASCII digits only, read as a number; none for anything else or an overflow.
std::optional<int> decimal(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The limit is checked at each digit, so a piece of any length is refused before the value
        // could overflow or be cut by the return to int.
        if (value > 1'000'000)
            return std::nullopt;
    }
    return int(value);
}

} // namespace

// Built on first call and kept for the life of the program, so the pointers networkOfDigits()
// returns stay valid. The same holds for the networks below.
const Network& visa()
{
    static const Network n {QStringLiteral("Visa"), {13, 16, 19}, {4, 4, 4, 4, 3}, 3};
    return n;
}

const Network& mastercard()
{
    static const Network n {QStringLiteral("Mastercard"), {16}, {4, 4, 4, 4}, 3};
    return n;
}

const Network& amex()
{
    static const Network n {QStringLiteral("American Express"), {15}, {4, 6, 5}, 4};
    return n;
}

const Network& mada()
{
    static const Network n {QStringLiteral("mada"), {16}, {4, 4, 4, 4}, 3};
    return n;
}

const Network& discover()
{
    static const Network n {QStringLiteral("Discover"), {16, 19}, {4, 4, 4, 4, 3}, 3};
    return n;
}

const Network& jcb()
{
    static const Network n {QStringLiteral("JCB"), {16, 17, 18, 19}, {4, 4, 4, 4, 3}, 3};
    return n;
}

// The groups add up to 14; for the longer lengths, format() puts the remaining digits in one
// further group.
const Network& diners()
{
    static const Network n {QStringLiteral("Diners Club"), {14, 16, 19}, {4, 6, 4}, 3};
    return n;
}

const Network& unionPay()
{
    static const Network n {QStringLiteral("UnionPay"), {16, 17, 18, 19}, {4, 4, 4, 4, 3}, 3};
    return n;
}

const Network& maestro()
{
    static const Network n {QStringLiteral("Maestro"), {12, 13, 14, 15, 16, 17, 18, 19}, {4, 4, 4, 4, 3}, 3};
    return n;
}

// Entries must be exactly six digits long, because networkOfDigits() looks up the first six
// characters as a whole.
const QSet<QString>& madaPrefixes()
{
    static const QSet<QString> prefixes = [] {
        QSet<QString> out {"400861", "401757", "407197", "407395", "409201", "410685", "417633", "419593", "422817",
            "422818", "422819", "428331", "428671", "428672", "428673", "431361", "432328", "434107", "439954",
            "440533", "440647", "440795", "445564", "446393", "446404", "446672", "455036", "455708", "457865",
            "458456", "462220", "468540", "468541", "468542", "468543", "483010", "483011", "483012", "484783",
            "486094", "486095", "486096", "489317", "489318", "489319", "493428", "504300", "508160", "513213",
            "521076", "524130", "524514", "529415", "529741", "530906", "531095", "532013", "535825", "535989",
            "536023", "537767", "539931", "543085", "543357", "549760", "554180", "557606", "558848", "585265",
            "588845", "588846", "588847", "588848", "588849", "588850", "588851", "588982", "588983", "589005",
            "589206", "604906", "605141", "636120"};
        for (int i = 968201; i <= 968211; ++i)
            out.insert(QString::number(i));
        return out;
    }();
    return prefixes;
}

// The helpers above subtract '0' from each character without checking it, so text has to pass
// through here before it reaches them.
QString digits(const QString& text)
{
    return VaultText::digits(text);
}

std::optional<Network> network(const QString& text)
{
    const Network* found = networkOfDigits(digits(text));
    return found ? std::optional<Network>(*found) : std::nullopt;
}

bool luhn(const QString& text)
{
    return luhnOfDigits(digits(text));
}

// Works on unfinished numbers too: 41111 becomes "4111 1". Fifteen American Express digits are
// split 4, 6 and 5. An unknown network uses the fallback groups.
QString format(const QString& text)
{
    const QString d = digits(text);
    static const QList<int> fallback {4, 4, 4, 4, 3};
    const Network* known = networkOfDigits(d);
    const QList<int>& groups = known ? known->groups : fallback;
    QString out;
    out.reserve(d.size() + groups.size() + 1);
    qsizetype at = 0;
    for (const int size : groups) {
        if (at >= d.size())
            break;
        if (!out.isEmpty())
            out += u' ';
        out += QStringView(d).sliced(at, std::min<qsizetype>(size, d.size() - at));
        at += size;
    }
    // Digits beyond the known groups are kept as a last group instead of being cut off, so no
    // digit is lost.
    if (at < d.size()) {
        if (!out.isEmpty())
            out += u' ';
        out += QStringView(d).sliced(at);
    }
    return out;
}

// Length is judged before the check digit, since a missing digit usually upsets the sum as well
// and the length is the more helpful thing to report. The length test is skipped for an unknown
// network.
std::optional<Problem> problem(const QString& text)
{
    const QString d = digits(text);
    if (d.size() < 12)
        return Problem::tooShort();
    if (const Network* known = networkOfDigits(d); known && !known->lengths.contains(int(d.size())))
        return Problem::wrongLength(known->name, known->lengths);
    if (!luhnOfDigits(d))
        return Problem::checkDigit();
    return std::nullopt;
}

QString say(const Problem& problem)
{
    switch (problem.kind) {
    case Problem::Case::tooShort:
        return VaultL::t(QStringLiteral("That card number is too short."), QStringLiteral("رقم البطاقة هذا قصير جداً."));
    case Problem::Case::checkDigit:
        return VaultL::t(QStringLiteral("That card number doesn't add up: a digit may be wrong or two swapped."),
            QStringLiteral("رقم البطاقة هذا غير صحيح: قد يكون رقم خاطئاً أو رقمان متبادلين."));
    case Problem::Case::wrongLength:
        // The Arabic pair is shaped as a whole by VaultL::t, so its numbers stay Western here.
        return VaultL::t(problem.name + QStringLiteral(" numbers have ")
                + joined(problem.lengths, QStringLiteral(" or "))
                + QStringLiteral(" digits. Check for a missing or extra digit."),
            QStringLiteral("أرقام ") + problem.name + QStringLiteral(" من ")
                + joined(problem.lengths, QStringLiteral(" أو ")) + QStringLiteral(" رقماً. تحقّق من رقم ناقص أو زائد."));
    }
    return {};
}

// Any characters may part month and year, but there must be exactly two runs of digits: "12/27"
// and "12 - 2027" are read, "1227" is not. The pieces are views into western, which must outlive
// them.
std::optional<QDateTime> expiry(const QString& text)
{
    const QString western = VaultText::westernDigits(text);
    QList<QStringView> pieces;
    qsizetype start = -1;
    // Goes one step past the end, so that a run of digits reaching the end of the text is closed
    // as well.
    for (qsizetype i = 0; i <= western.size(); ++i) {
        const bool number = i < western.size() && western.at(i).isNumber();
        if (number && start < 0)
            start = i;
        if (!number && start >= 0) {
            pieces << QStringView(western).sliced(start, i - start);
            start = -1;
            if (pieces.size() > 2)
                return std::nullopt;
        }
    }
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<int> month = decimal(pieces[0]);
    std::optional<int> year = decimal(pieces[1]);
    if (!month || *month < 1 || *month > 12 || !year)
        return std::nullopt;
    if (pieces[1].size() == 2)
        *year += 2000;
    const QDate first(*year, *month, 1);
    if (!first.isValid())
        return std::nullopt;
    const QDate next = first.addMonths(1);
    if (!next.isValid())
        return std::nullopt;
    // A card is valid through its whole month: 12/27 gives 1 January 2028 at midnight UTC less one
    // second, 31 December 2027 at 23:59:59. Going by the next month avoids working out month
    // lengths.
    return QDateTime(next, QTime(0, 0), Qt::UTC).addSecs(-1);
}

ExpiryState expiryState(const QString& text, const QDateTime& now)
{
    const std::optional<QDateTime> end = expiry(text);
    if (!end)
        return ExpiryState::unreadable;
    if (*end < now)
        return ExpiryState::expired;
    // 5,184,000 seconds are 60 days. A card with exactly 60 days left is still fine, and one
    // ending at this very second is soon, not expired.
    if (now.secsTo(*end) < 5'184'000)
        return ExpiryState::soon;
    return ExpiryState::fine;
}

} // namespace VaultCards
