/*
 * Turns the text lines recognised on a card photo into a kind and a map of labelled values. read()
 * bounds, trims and filters the lines once, then picks a reader: a passport zone first, then the
 * caller's hint, and without a hint the words of a driving licence or a payment number in the
 * text. The payment and general readers fill their maps from the shared expiry, holder, bank and
 * security code readers, each of which scans the lines again and returns nothing when no line
 * fits. Nothing is kept between calls except constant patterns and word sets.
 */
#include "core/cards/VaultCardScan.h"

#include "core/banks/ScanLines.h"
#include "core/cards/VaultCardColours.h"
#include "core/cards/VaultCards.h"
#include "core/records/SpaceTrim.h"

#include <QRegularExpression>
#include <QSet>

namespace VaultCardScan {

namespace {

// Characters with the Unicode number property: digits of any script, not only 0 to 9.
QString numberCharacters(QStringView text)
{
    QString out;
    for (const QChar c : text)
        if (c.isNumber())
            out += c;
    return out;
}

qsizetype countNumbers(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.isNumber() ? 1 : 0;
    return n;
}

// Each word keeps its first character as read; the rest is lower-cased.
QString titleCase(const QString& text)
{
    QStringList words;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype head = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        words << word.left(head) + word.mid(head).toLower();
    }
    return words.join(u' ');
}

// Blank lines are dropped here because cardNumber() joins neighbours: a number whose halves were
// read with an empty line between them still sits on two adjacent entries.
QStringList cleaned(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : ScanLines::bounded(lines)) {
        const QStringView trimmed = trimSpacesAndTabs(line);
        if (!trimmed.isEmpty())
            out << trimmed.toString();
    }
    return out;
}

// YYMMDD written DD/MM/YYYY; month and day are copied unchecked.
QString zoneDate(const QString& text, bool future)
{
    // Only the year must be ASCII digits, as toInt() below needs it. Text of another length, or
    // with a misread year, goes back as it stands.
    if (text.size() != 6 || !(text.at(0) >= u'0' && text.at(0) <= u'9') || !(text.at(1) >= u'0' && text.at(1) <= u'9'))
        return text;
    const int yy = text.left(2).toInt();
    // Expiry dates always fall in 2000 to 2099. Birth years turn at 31: 850314 becomes 14/03/1985,
    // 300101 becomes 01/01/2030 and 310101 becomes 01/01/1931.
    const int year = (future || yy < 31) ? 2000 + yy : 1900 + yy;
    return text.mid(4, 2) + u'/' + text.mid(2, 2) + u'/' + QString::number(year);
}

// The lookarounds keep a match from starting or ending inside a longer run of digits: 12/2027
// matches with its whole year, 12/202 not at all. A line that exhausts the match limit counts as
// no match.
const QRegularExpression& expiryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(*LIMIT_MATCH=100000)(?<!\\d)(0[1-9]|1[0-2])\\s?/\\s?(\\d{4}|\\d{2})(?!\\d)"));
    return pattern;
}

// The code must open the line and be followed by white space, so "4b. 01.02.2030" gives 4b, while
// "12 High Street" gives nothing because a 2 follows the 1.
const QRegularExpression& licenceCode()
{
    static const QRegularExpression pattern(QStringLiteral("(*LIMIT_MATCH=100000)^(1|2|3|4a|4b|4c|5|9)\\.?\\s+"));
    return pattern;
}

// The number must come from cardNumber(). It is used twice, for the formatted field and for
// telling a security code from the number's own last digits.
Found paymentCard(const QStringList& lines, const QString& number)
{
    Found found {VaultCardKind::bank, {}};
    found.fields.insert(QStringLiteral("Card number"), VaultCards::format(number));
    if (const auto date = expiry(lines))
        found.fields.insert(QStringLiteral("Expires"), *date);
    if (const auto name = holder(lines))
        found.fields.insert(QStringLiteral("Name on card"), *name);
    if (const auto issuer = bank(lines))
        found.fields.insert(QStringLiteral("Bank"), *issuer);
    if (const auto code = securityCode(lines, number))
        found.fields.insert(QStringLiteral("Security code"), *code);
    return found;
}

// Each search starts again from the first line, so one line may fill two fields, for instance both
// Programme and Member.
Found otherCard(const QStringList& lines, VaultCardKind kind)
{
    Found found {kind, {}};
    for (const QString& line : lines) {
        const bool letter = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
        if (letter && countNumbers(line) < 3) {
            found.fields.insert(QStringLiteral("Programme"), line);
            break;
        }
    }
    QString longest;
    for (const QString& line : lines) {
        QString kept;
        for (const QChar c : line)
            if (c.isNumber() || c == u' ')
                kept += c;
        const QString candidate = trimSpacesAndTabs(kept).toString();
        // At least six number characters are needed. The longest candidate wins, inner spaces
        // counted, and on a tie the earlier line stays. Letters and punctuation are already gone,
        // so "No. 1234 5678" gives "1234 5678".
        if (countNumbers(candidate) > 5 && candidate.size() > longest.size())
            longest = candidate;
    }
    if (!longest.isEmpty())
        found.fields.insert(QStringLiteral("Number"), longest);
    if (const auto name = holder(lines))
        found.fields.insert(QStringLiteral("Member"), *name);
    if (const auto date = expiry(lines))
        found.fields.insert(QStringLiteral("Expires"), *date);
    return found;
}

} // namespace

Found read(const QStringList& lines, std::optional<VaultCardKind> hint)
{
    const QStringList clean = cleaned(lines);
    if (std::optional<Found> passport = mrz(clean))
        return *passport;
    const QString text = clean.join(u'\n').toUpper();
    if (!hint) {
        // Licence words are tested before the card number, so a licence that happens to carry a
        // digit run passing the Luhn check is still read as a licence.
        for (const char* word : {"DRIVING LICENCE", "DRIVING LICENSE", "DRIVER"})
            if (text.contains(QLatin1String(word)))
                return licence(clean);
        if (const std::optional<QString> number = cardNumber(clean))
            return paymentCard(clean, *number);
        return otherCard(clean, VaultCardKind::other);
    }
    if (*hint == VaultCardKind::drivingLicence)
        return licence(clean);
    // Without a readable number a bank hint falls through to otherCard(), which still collects
    // name and date and keeps the bank kind.
    if (*hint == VaultCardKind::bank)
        if (const std::optional<QString> number = cardNumber(clean))
            return paymentCard(clean, *number);
    return otherCard(clean, *hint);
}

// Reads the passport layout of two lines with 44 characters each by fixed positions. The check
// digits between the fields are stepped over, not verified.
std::optional<Found> mrz(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        const QString packed = QString(line).remove(u' ').toUpper();
        // Lines of 40 to 43 characters are kept although they are too short to read. They hold
        // their place, so the length test below rejects the pair instead of joining the first line
        // to some later one.
        if (packed.size() >= 40 && packed.contains(u'<'))
            kept << packed;
    }
    qsizetype first = -1;
    for (qsizetype i = 0; i < kept.size(); ++i)
        if (kept[i].startsWith(u'P')) {
            first = i;
            break;
        }
    if (first < 0 || first + 1 >= kept.size())
        return std::nullopt;
    const QString& one = kept[first];
    const QString& two = kept[first + 1];
    if (one.size() < 44 || two.size() < 44)
        return std::nullopt;
    const auto field
        = [](const QString& line, qsizetype from, qsizetype count) { return line.mid(from, count).remove(u'<'); };
    // A double filler parts the surname from the given names and a single one stands for a space:
    // DOE<<JANE<MARIE<<<< gives surname DOE and given JANE MARIE, then "Jane Marie Doe".
    const QStringList names = one.mid(5).split(QStringLiteral("<<"));
    const auto namePart = [&names](qsizetype i) {
        return i < names.size() ? QString(names[i]).replace(u'<', u' ').trimmed() : QString();
    };
    const QString surname = namePart(0);
    const QString given = namePart(1);
    QStringList full;
    for (const QString& part : {given, surname})
        if (!part.isEmpty())
            full << part;

    Found found {VaultCardKind::passport, {}};
    found.fields.insert(QStringLiteral("Full name"), titleCase(full.join(u' ')));
    found.fields.insert(QStringLiteral("Number"), field(two, 0, 9));
    found.fields.insert(QStringLiteral("Nationality"), field(two, 10, 3));
    found.fields.insert(QStringLiteral("Date of birth"), zoneDate(two.mid(13, 6), false));
    found.fields.insert(QStringLiteral("Expires"), zoneDate(two.mid(21, 6), true));
    if (const QString state = field(one, 2, 3); !state.isEmpty())
        found.fields.insert(QStringLiteral("Issued by"), state);
    return found;
}

// The numbered lines go into a map first and the fields are built afterwards, so the order in
// which they were recognised does not matter. A code met twice keeps its later line; lines without
// a code are ignored.
Found licence(const QStringList& lines)
{
    QMap<QString, QString> codes;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = licenceCode().match(line);
        if (!match.hasMatch())
            continue;
        codes.insert(
            match.captured(1).toLower(), trimSpacesAndTabs(QStringView(line).sliced(match.capturedEnd())).toString());
    }
    Found found {VaultCardKind::drivingLicence, {}};
    if (codes.contains(QStringLiteral("1")) || codes.contains(QStringLiteral("2"))) {
        QStringList name;
        // Field 2 goes before field 1, so "1. DOE" and "2. JANE" give "Jane Doe". Either one alone
        // is enough.
        for (const char* code : {"2", "1"})
            if (codes.contains(QLatin1String(code)))
                name << titleCase(codes.value(QLatin1String(code)));
        found.fields.insert(QStringLiteral("Full name"), name.join(u' '));
    }
    if (codes.contains(QStringLiteral("3"))) {
        // Only the first word is kept, which drops a birthplace on the same line: "3. 14.03.1985
        // LONDON" gives 14.03.1985.
        const QStringList words = codes.value(QStringLiteral("3")).split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty())
            found.fields.insert(QStringLiteral("Date of birth"), words.first());
    }
    const struct {
        const char* code;
        const char* label;
    } plain[] = {{"4b", "Expires"}, {"4c", "Issued by"}, {"9", "Categories"}};
    for (const auto& row : plain)
        if (codes.contains(QLatin1String(row.code)))
            found.fields.insert(QLatin1String(row.label), codes.value(QLatin1String(row.code)));
    if (codes.contains(QStringLiteral("5")))
        found.fields.insert(QStringLiteral("Number"), codes.value(QStringLiteral("5")).remove(u' '));
    return found;
}

// Every single line is tried before any pair, so a number complete on one line is never passed
// over for one pieced together from two.
std::optional<QString> cardNumber(const QStringList& lines)
{
    // One foreign character rejects the whole text instead of being skipped, so a date with
    // slashes is not boiled down to digits. The floor of 13 is set here because luhn() itself
    // accepts 12.
    const auto candidate = [](QStringView text, bool hyphens) -> std::optional<QString> {
        for (const QChar c : text)
            if (!(c.isNumber() || c == u' ' || (hyphens && c == u'-')))
                return std::nullopt;
        const QString number = numberCharacters(text);
        if (number.size() >= 13 && number.size() <= 19 && VaultCards::luhn(number))
            return number;
        return std::nullopt;
    };
    for (const QString& line : lines)
        if (const auto number = candidate(line, true))
            return number;
    // Joins neighbours with nothing between them, as "4111 1111" above "1111 1111". Hyphens are
    // not accepted in this pass.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (const auto number = candidate(QString(lines[i] + lines[i + 1]), false))
            return number;
    return std::nullopt;
}

namespace {

// A month and year as a photo gives them, a letter read where the digit's shape is: two marks, a
// slash, two or four marks, at least two of them real digits.
const QRegularExpression& misreadExpiry()
{
    static const QRegularExpression pattern(QStringLiteral(
        "(*LIMIT_MATCH=100000)(?<![0-9])([0-9OQDIlSB]{2})(\\s?/\\s?)([0-9OQDIlSB]{4}|[0-9OQDIlSB]{2})(?![0-9A-Za-z])"));
    return pattern;
}

// The line with the letters of expiry-shaped marks read as the digits they look like: O, Q and D
// as 0, I and l as 1, S as 5, B as 8. Other text stays as read.
QString expiryDigits(const QString& line)
{
    QString out = line;
    QRegularExpressionMatchIterator it = misreadExpiry().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString marks = match.captured(1) + match.captured(3);
        // With fewer than two real digits the marks stay as text, as in SO/IL, and marks that are
        // all digits need no change. O8/2S has two digits and becomes 08/25.
        if (countNumbers(marks) < 2 || countNumbers(marks) == marks.size())
            continue;
        // Each letter is replaced by exactly one digit, so positions matched in line stay valid in
        // out even after earlier replacements.
        for (const int group : {1, 3})
            for (qsizetype i = match.capturedStart(group); i < match.capturedEnd(group); ++i) {
                const QChar c = out.at(i);
                out[i] = c == u'O' || c == u'Q' || c == u'D' ? u'0'
                    : c == u'I' || c == u'l'                 ? u'1'
                    : c == u'S'                              ? u'5'
                    : c == u'B'                              ? u'8'
                                                             : c;
            }
    }
    return out;
}

} // namespace

// A card may show a start date beside its end date. Year times 100 plus month ranks them: 01/24
// scores 2401 and 12/27 scores 2712, so 12/27 is returned. Four-digit years are cut to two before
// scoring.
std::optional<QString> expiry(const QStringList& lines)
{
    std::optional<QString> best;
    int bestScore = -1;
    for (const QString& read : lines) {
        QRegularExpressionMatchIterator it = expiryPattern().globalMatch(expiryDigits(read));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString month = match.captured(1);
            const QString year = match.captured(2).right(2);
            const int score = year.toInt() * 100 + month.toInt();
            if (score > bestScore) {
                bestScore = score;
                best = month + u'/' + year;
            }
        }
    }
    return best;
}

// Returns the first line that could be an embossed name: after the cut, two to four words without
// lower-case letters, no stop word and no bank name. Line order therefore decides between several
// candidates.
std::optional<QString> holder(const QStringList& lines)
{
    static const QSet<QString> stop {"VALID", "THRU", "DEBIT", "CREDIT", "VISA", "MASTERCARD", "BANK", "MEMBER",
        "SINCE", "EXPIRES", "CARD", "PLATINUM", "GOLD", "CLASSIC", "CONTACTLESS", "SIGNATURE", "AUTHORISED",
        "AUTHORIZED", "CUSTOMER", "SERVICE"};
    // The network's logo and the card's tier often share the name's line, after the name: those
    // words are left off the end before the line is judged.
    static const QSet<QString> trailing {"VISA", "MASTERCARD", "DEBIT", "CREDIT", "PLATINUM", "GOLD", "CLASSIC",
        "CONTACTLESS", "SIGNATURE", "AMEX", "MAESTRO", "DISCOVER", "UNIONPAY", "JCB", "MADA"};
    for (const QString& read : lines) {
        QStringList words = read.split(u' ', Qt::SkipEmptyParts);
        // A logo's spaced letters come apart ("VI SA"): the last words joined may make the word.
        for (bool cut = true; cut;) {
            cut = false;
            // At least two words stay, so "VISA DEBIT" is not cut and is refused by the stop list
            // below. In "JANE DOE VI SA" the last word alone matches nothing, the last two joined
            // give VISA, and JANE DOE remains. The outer loop then looks again, which also clears
            // "GOLD VISA" one word at a time.
            for (qsizetype k = 1; k <= 3 && words.size() - k >= 2 && !cut; ++k)
                if (trailing.contains(words.mid(words.size() - k).join(QString()))) {
                    words.resize(words.size() - k);
                    cut = true;
                }
        }
        const QString line = words.join(u' ');
        if (words.size() < 2 || words.size() > 4 || line != line.toUpper())
            continue;
        const bool allowed = std::all_of(line.begin(), line.end(),
            [](QChar c) { return c.isLetter() || c == u' ' || c == u'-' || c == u'\'' || c == u'.'; });
        if (!allowed || std::any_of(words.begin(), words.end(), [](const QString& w) { return stop.contains(w); }))
            continue;
        if (VaultCardColours::bankName(line))
            continue;
        return titleCase(line);
    }
    return std::nullopt;
}

std::optional<QString> bank(const QStringList& lines)
{
    for (const QString& line : lines)
        if (const std::optional<QString> name = VaultCardColours::bankName(line))
            return name;
    return std::nullopt;
}

std::optional<QString> securityCode(const QStringList& lines, const QString& number)
{
    const std::optional<VaultCards::Network> network = VaultCards::network(number);
    // network() hands back a copy, so the names are compared, not addresses. An unknown network is
    // given three digits.
    const qsizetype length = network && network->name == VaultCards::amex().name ? 4 : 3;
    for (const QString& line : lines) {
        const QStringView code = trimSpacesAndTabs(line);
        // The code must stand alone on its line: "123" is taken, "CVV 123" is passed over.
        if (code.size() != length || countNumbers(code) != length)
            continue;
        if (number.endsWith(code))
            continue; // the last digits of the number, printed again elsewhere on the card
        return code.toString();
    }
    return std::nullopt;
}

} // namespace VaultCardScan
