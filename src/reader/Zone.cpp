#include "reader/Zone.h"

#include <QString>
#include <vector>

namespace Zone {

namespace {

// What each place of a zone line holds: 'a' letters (or "<"), 'n' digits (or "<"), 'x' either,
// 'd' the document number (either, checked by the digit right after it).
struct Layout {
    int width;
    std::vector<QString> lines;
};

QString repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

const std::vector<Layout>& layouts()
{
    static const std::vector<Layout> all {
        // Passports and large visas: two lines of 44.
        {44, {repeat('a', 44),
                 repeat('d', 9) + "n" + "aaa" + repeat('n', 6) + "n" + "a" + repeat('n', 6) + "n" + repeat('x', 14) + "nn"}},
        // Smaller documents and visas: two lines of 36.
        {36, {repeat('a', 36),
                 repeat('d', 9) + "n" + "aaa" + repeat('n', 6) + "n" + "a" + repeat('n', 6) + "n" + repeat('x', 7) + "n"}},
        // Identity cards: three lines of 30.
        {30, {"aaaaa" + repeat('d', 9) + "n" + repeat('x', 15),
                 repeat('n', 6) + "n" + "a" + repeat('n', 6) + "n" + "aaa" + repeat('x', 11) + "n", repeat('a', 30)}},
    };
    return all;
}

QChar asLetter(QChar c)
{
    switch (c.unicode()) {
    case '0': return QLatin1Char('O');
    case '1': return QLatin1Char('I');
    case '2': return QLatin1Char('Z');
    case '5': return QLatin1Char('S');
    case '6': return QLatin1Char('G');
    case '8': return QLatin1Char('B');
    default: return c;
    }
}

QChar asDigit(QChar c)
{
    switch (c.unicode()) {
    case 'O':
    case 'D':
    case 'Q': return QLatin1Char('0');
    case 'I':
    case 'L': return QLatin1Char('1');
    case 'Z': return QLatin1Char('2');
    case 'S': return QLatin1Char('5');
    case 'G': return QLatin1Char('6');
    case 'B': return QLatin1Char('8');
    default: return c;
    }
}

// The other reading of a character that recognition confuses with it; itself when none.
QChar other(QChar c)
{
    const QChar letter = asLetter(c);
    return letter != c ? letter : asDigit(c);
}

// The document number with the fewest look-alikes swapped that its check digit accepts; as read
// when it is accepted already, or when nothing swapped is.
QString checkedNumber(const QString& number, QChar check)
{
    if (!check.isDigit() || checkDigit(number) == check.digitValue())
        return number;
    std::vector<int> doubtful;
    for (int i = 0; i < number.size(); ++i)
        if (other(number[i]) != number[i])
            doubtful.push_back(i);
    if (doubtful.empty() || doubtful.size() > 12)
        return number;
    QString best;
    int fewest = 99;
    for (unsigned mask = 1; mask < (1u << doubtful.size()); ++mask) {
        const int swaps = __builtin_popcount(mask);
        if (swaps >= fewest)
            continue;
        QString tried = number;
        for (std::size_t bit = 0; bit < doubtful.size(); ++bit)
            if (mask & (1u << bit))
                tried[doubtful[bit]] = other(tried[doubtful[bit]]);
        if (checkDigit(tried) == check.digitValue()) {
            best = tried;
            fewest = swaps;
        }
    }
    return best.isEmpty() ? number : best;
}

QString mendLine(const QString& line, const QString& places)
{
    QString out = line;
    for (int i = 0; i < out.size() && i < places.size(); ++i) {
        const char place = places[i].toLatin1();
        if (place == 'a')
            out[i] = asLetter(out[i]);
        else if (place == 'n')
            out[i] = asDigit(out[i]);
    }
    // The document number after the digits around it are sure.
    const qsizetype start = places.indexOf(QLatin1Char('d'));
    if (start >= 0) {
        const qsizetype end = places.lastIndexOf(QLatin1Char('d')) + 1;
        if (end < out.size())
            out.replace(start, end - start, checkedNumber(out.mid(start, end - start), out[end]));
    }
    return out;
}

QString packed(const QString& line)
{
    return QString(line).remove(QLatin1Char(' ')).toUpper();
}

bool zoneLine(const QString& line, int width)
{
    return line.size() == width && line.contains(QLatin1Char('<'));
}

} // namespace

int checkDigit(const QString& field)
{
    static constexpr int weights[] = {7, 3, 1};
    int sum = 0;
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        int value = 0;
        if (c.isDigit() && c.unicode() < 128)
            value = c.digitValue();
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            value = c.unicode() - 'A' + 10;
        else if (c != QLatin1Char('<'))
            return -1;
        sum += value * weights[i % 3];
    }
    return sum % 10;
}

QStringList mended(const QStringList& lines)
{
    QStringList out = lines;
    for (qsizetype at = 0; at < out.size(); ++at)
        for (const Layout& layout : layouts()) {
            const qsizetype count = qsizetype(layout.lines.size());
            if (at + count > out.size())
                continue;
            QStringList zone;
            for (qsizetype i = 0; i < count; ++i)
                zone.append(packed(out[at + i]));
            bool fits = true;
            for (const QString& line : zone)
                fits = fits && zoneLine(line, layout.width);
            // A two-line zone of 44 is a passport's or a visa's.
            if (!fits || (layout.width == 44 && !zone[0].startsWith(QLatin1Char('P')) && !zone[0].startsWith(QLatin1Char('V'))))
                continue;
            for (qsizetype i = 0; i < count; ++i)
                out[at + i] = mendLine(zone[i], layout.lines[std::size_t(i)]);
            at += count - 1;
            break;
        }
    return out;
}

} // namespace Zone
