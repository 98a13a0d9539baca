/*
 * Keeps a card's log of uses and derives figures from it. adding() returns a changed copy of the
 * record, while months(), subscriptions(), sites() and csv() each work from a plain list of uses
 * and leave it untouched. Amounts are stored as text and turned into exact millionths by
 * Decimal::read() only where they are summed or compared, so an unreadable amount stays in the log
 * and the CSV. Separately, amount() searches a checkout page for its order total with patterns
 * built from the same currency table that translates the sign found.
 */
#include "core/cards/VaultCardUses.h"

#include "core/VaultError.h"
#include "text/VaultTime.h"
#include "platform/files/SafeWrite.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

namespace VaultCardUses {

namespace {

// A readable whole part is at most 999,999,999, so a value stays below 10^15 millionths, far
// inside the range of qint64.
constexpr qint64 unit = 1'000'000;
constexpr qint64 largest = 1'000'000'000; // readable amounts lie below this in size

// The sort is stable: uses with the same time keep the order they had, so a use just appended
// lands after older entries of the same moment.
void newestFirst(QList<VaultCardUse>& uses)
{
    std::stable_sort(
        uses.begin(), uses.end(), [](const VaultCardUse& a, const VaultCardUse& b) { return a.at > b.at; });
}

// The zone decides the day and so the month: a use at 23:30 UTC on 31 March belongs to April in a
// zone one hour ahead.
QDate dayIn(double at, const QTimeZone& zone)
{
    return VaultTime::toDateTime(at).toTimeZone(zone).date();
}

// Year and month as one comparable number.
int monthOf(double at, const QTimeZone& zone)
{
    const QDate day = dayIn(at, zone);
    return day.year() * 100 + day.month();
}

// Both the page patterns and currencyCode() draw on this table, so a form added here is searched
// for and translated alike.
const QList<std::pair<QString, QString>>& currencies()
{
    static const QList<std::pair<QString, QString>> table {{QStringLiteral("£"), "GBP"}, {"$", "USD"},
        {QStringLiteral("€"), "EUR"}, {"AED", "AED"}, {"SAR", "SAR"}, {"BHD", "BHD"}, {"KWD", "KWD"}, {"QAR", "QAR"},
        {"OMR", "OMR"}, {"GBP", "GBP"}, {"USD", "USD"}, {"EUR", "EUR"}, {QStringLiteral("د.إ"), "AED"},
        {QStringLiteral("ر.س"), "SAR"}};
    return table;
}

// The page patterns ignore case, so a match may read "gbp"; the second try in capitals finds its
// code.
std::optional<QString> currencyCode(const QString& written)
{
    for (const QString& form : {written, written.toUpper()})
        for (const auto& [sign, code] : currencies())
            if (sign == form)
                return code;
    return std::nullopt;
}

// The group numbers are stored with each pattern because the two forms capture sign and amount in
// opposite order.
struct TotalPattern {
    QRegularExpression pattern;
    int currencyGroup;
    int amountGroup;
};

// Both patterns are compiled once; the match limit keeps a hostile page from running long.
const QList<TotalPattern>& totalPatterns()
{
    // The first form has the currency before the amount, as in "Total: £1,234.50", the second
    // after it, as in "Total 1,234.50 AED". The gap after the word is at most 20 characters and
    // holds no digit; in the first form it holds no Latin letter either.
    static const QList<TotalPattern> patterns = [] {
        QStringList forms;
        for (const auto& [sign, code] : currencies())
            forms << sign;
        std::stable_sort(
            forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        QStringList escaped;
        // Escaping is needed because "$" and the full stops in the Arabic forms have a meaning of
        // their own in a pattern.
        for (const QString& form : forms)
            escaped << QRegularExpression::escape(form);
        const QString alternatives = escaped.join(u'|');
        const QString number = QStringLiteral("(\\d{1,3}(?:,\\d{3})*(?:\\.\\d{1,3})?|\\d+(?:\\.\\d{1,3})?)");
        const QString limit = QStringLiteral("(*LIMIT_MATCH=1000000)");
        return QList<TotalPattern> {
            {QRegularExpression(limit + QStringLiteral("(?i)total[^\\d£$€A-Z]{0,20}(") + alternatives
                 + QStringLiteral(")\\s?") + number),
                1, 2},
            {QRegularExpression(limit + QStringLiteral("(?i)total[^\\d]{0,20}") + number + QStringLiteral("\\s?(")
                 + alternatives + u')'),
                2, 1},
        };
    }();
    return patterns;
}

// A cell of the CSV: text a spreadsheet would run as a formula gets an apostrophe first; tab and
// carriage return start formulas in some spreadsheets too.
QString cell(const QString& text)
{
    QString out = text;
    if (!out.isEmpty()
        && (out.front() == u'=' || out.front() == u'+' || out.front() == u'-' || out.front() == u'@'
            || out.front() == u'\t' || out.front() == u'\r'))
        out.prepend(u'\'');
    // Runs after the apostrophe test, which must see the text's own first character and not the
    // enclosing quote. Quoting every cell lets commas and line breaks stand inside one.
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

} // namespace

// Takes one optional sign, ASCII digits and at most one point. ".5" and "5." are both read, while
// "", "-" and "." have no digit and give none. Spaces and grouping commas are refused, so callers
// must remove them first.
std::optional<Decimal> Decimal::read(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        i = 1;
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        ++digits;
        if (!point) {
            whole = whole * 10 + digit;
            // Tested after every digit, so a long run of digits is refused well before whole could
            // overflow.
            if (whole >= largest)
                return std::nullopt;
        } else if (fractionDigits < 6) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        } else if (digit != 0) {
            return std::nullopt; // finer than a millionth
        }
    }
    if (digits == 0)
        return std::nullopt;
    // Scales the fraction to six places: "10.99" leaves 99 with two digits read, four steps make
    // it 990000, and the result is 10990000 millionths.
    for (int k = fractionDigits; k < 6; ++k)
        fraction *= 10;
    const qint64 micros = whole * unit + fraction;
    return Decimal {negative ? -micros : micros};
}

QString Decimal::text() const
{
    const bool negative = micros < 0;
    // The magnitude in unsigned arithmetic, so that the smallest value has one too.
    const quint64 size = negative ? quint64(0) - quint64(micros) : quint64(micros);
    QString out = QString::number(size / unit);
    if (const quint64 rest = size % unit) {
        // The padding restores zeros lost in the number: 10050000 leaves 50000, which becomes
        // "050000", then "05", and the text is "10.05". The loop below ends because rest is not
        // zero.
        QString decimals = QString::number(rest).rightJustified(6, u'0');
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        out += u'.' + decimals;
    }
    return negative ? u'-' + out : out;
}

Decimal& Decimal::operator+=(Decimal other)
{
    // A sum can overflow only when both sides have the same sign, so the sign of other tells which
    // limit to use; micros already holds the wrapped result by then.
    if (__builtin_add_overflow(micros, other.micros, &micros))
        micros = other.micros > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return *this;
}

std::optional<Decimal> value(const VaultCardUse& use)
{
    return use.amount ? Decimal::read(*use.amount) : std::nullopt;
}

// The given record is left as it was. Sorting comes before the cut, so the oldest uses are
// dropped; in a full log, a new use older than all the others is itself the one that goes.
VaultRecord adding(const VaultCardUse& use, const VaultRecord& record)
{
    QList<VaultCardUse> uses = record.uses.value_or(QList<VaultCardUse> {});
    uses.append(use);
    newestFirst(uses);
    if (uses.size() > maxUses)
        uses.resize(maxUses);
    VaultRecord out = record;
    out.uses = uses;
    return out;
}

std::optional<PageTotal> amount(const QString& page)
{
    // The total nearest the end of the page counts, so a page too long to search whole is
    // searched in its last part.
    constexpr qsizetype window = 1 << 20;
    const QString text = page.size() > window ? page.right(window) : page;
    // Within one form the last match wins: "Subtotal £40.00" followed by "Total £45.00" gives
    // 45.00. The second form is consulted only when the first gives no result, wherever on the
    // page its match lies.
    for (const TotalPattern& total : totalPatterns()) {
        QRegularExpressionMatch last;
        QRegularExpressionMatchIterator it = total.pattern.globalMatch(text);
        while (it.hasNext())
            last = it.next();
        if (!last.hasMatch())
            continue;
        const std::optional<QString> code = currencyCode(last.captured(total.currencyGroup));
        if (!code)
            continue;
        return PageTotal {last.captured(total.amountGroup).remove(u','), *code};
    }
    return std::nullopt;
}

QList<Month> months(const QList<VaultCardUse>& uses, const QTimeZone& zone)
{
    // Keyed by month and currency kept apart, so no currency text can move a total elsewhere.
    QMap<std::pair<QString, QString>, Month> totals;
    for (const VaultCardUse& use : uses) {
        if (use.refused.value_or(false))
            continue;
        const QDate day = dayIn(use.at, zone);
        const QString month = QString::asprintf("%04d-%02d", day.year(), day.month());
        const QString currency = use.currency.value_or(QString());
        Month& row = totals[{month, currency}];
        row.month = month;
        row.currency = currency;
        // A use without a readable amount adds zero but is still counted below, so count may cover
        // more uses than total does.
        row.total += value(use).value_or(Decimal {});
        ++row.count;
    }
    QList<Month> out = totals.values();
    // Months are zero-padded text, so comparing them as text also orders them by time.
    std::sort(out.begin(), out.end(), [](const Month& a, const Month& b) {
        return a.month != b.month ? a.month > b.month : a.currency > b.currency;
    });
    return out;
}

QList<Subscription> subscriptions(const QList<VaultCardUse>& uses, const QTimeZone& zone)
{
    // Points into the caller's list, which must stay unchanged while the charges are in use.
    struct Charge {
        const VaultCardUse* use;
        Decimal amount;
    };
    QMap<QString, QList<Charge>> bySite; // sorted by site in plain text order
    for (const VaultCardUse& use : uses) {
        if (use.refused.value_or(false))
            continue;
        if (const std::optional<Decimal> amount = value(use))
            bySite[use.site].append({&use, *amount});
    }
    QList<Subscription> out;
    for (auto it = bySite.constBegin(); it != bySite.constEnd(); ++it) {
        const QList<Charge>& charges = *it;
        QSet<int> monthsSeen;
        const Charge* latest = nullptr;
        for (const Charge& charge : charges) {
            monthsSeen.insert(monthOf(charge.use->at, zone));
            if (!latest || charge.use->at > latest->use->at)
                latest = &charge;
        }
        // A latest amount of zero has to be stopped here: repeated free charges would otherwise
        // pass the test below, as a gap of 0 is within a tenth of 0.
        if (monthsSeen.size() < 2 || latest->amount.micros <= 0)
            continue;
        // Within a tenth of the latest amount, the bound included: 10 × |a − v| ≤ v, exactly.
        // Readable amounts stay below 10^15 millionths, so the product cannot overflow.
        const qint64 v = latest->amount.micros;
        // Months are counted, not charges, so two payments in one month count once. With a latest
        // amount of 9.99, 10.98 is near (10 × 0.99 = 9.90) and 8.99 is not (10 × 1.00 = 10.00).
        // The latest charge is always near itself, so one other month is needed.
        QSet<int> near;
        for (const Charge& charge : charges) {
            const qint64 gap = charge.amount.micros - v;
            if ((gap < 0 ? -gap : gap) * 10 <= v)
                near.insert(monthOf(charge.use->at, zone));
        }
        if (near.size() < 2)
            continue;
        out.append({it.key(), latest->amount, latest->use->currency.value_or(QString())});
    }
    return out;
}

// Because the copy is sorted newest first, the first sighting of a site is its most recent use and
// fixes its place.
QStringList sites(const QList<VaultCardUse>& uses)
{
    QList<VaultCardUse> sorted = uses;
    newestFirst(sorted);
    QStringList out;
    QSet<QString> seen;
    for (const VaultCardUse& use : sorted) {
        if (use.byHand.value_or(false) || use.refused.value_or(false) || seen.contains(use.site))
            continue;
        seen.insert(use.site);
        out.append(use.site);
    }
    return out;
}

// Days are written in UTC, unlike the zone-dependent totals of months(), so the same log gives the
// same text on any machine. Amounts are copied as stored, and a refused use is marked so even when
// it was also added by hand.
QString csv(const QList<VaultCardUse>& uses)
{
    QList<VaultCardUse> sorted = uses;
    newestFirst(sorted);
    QString out = QStringLiteral("Date,Site,Amount,Currency,What for,For,How\n");
    for (const VaultCardUse& use : sorted) {
        const QString how = use.refused.value_or(false) ? QStringLiteral("Refused")
            : use.byHand.value_or(false)                ? QStringLiteral("Added by hand")
                                                        : QStringLiteral("Filled by Rariv");
        const QStringList cells {dayIn(use.at, QTimeZone::utc()).toString(Qt::ISODate), use.site,
            use.amount.value_or(QString()), use.currency.value_or(QString()), use.note.value_or(QString()),
            use.forWhom.value_or(QString()), how};
        QStringList written;
        for (const QString& text : cells)
            written << cell(text);
        out += written.join(u',') + u'\n';
    }
    return out;
}

std::optional<QString> write(const QList<VaultCardUse>& uses, const QString& path)
{
    const QByteArray data = csv(uses).toUtf8();
    // What a card was used for, where and for whom is the owner's business alone.
    if (const auto failed = SafeWrite::write(path, data))
        return VaultError::fileFailed(failed->error).shown();
    return std::nullopt;
}

} // namespace VaultCardUses
