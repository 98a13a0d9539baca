#include "text/ShownText.h"

#include <QTextBoundaryFinder>

namespace ShownText {

QString bounded(const QString& value, qsizetype cap)
{
    if (value.size() <= cap)
        return value;
    if (cap <= 1)
        return QString(ellipsis);
    // The last whole character that leaves room for the ellipsis; only the bounded part is read,
    // so the cost does not follow the value's length.
    const QString head = value.left(cap);
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, head);
    letters.setPosition(cap - 1);
    qsizetype end = letters.isAtBoundary() ? cap - 1 : letters.toPreviousBoundary();
    if (end <= 0)
        end = cap - 1; // one letter longer than the cap (marks piled on it): cut it anyway
    return head.left(end) + ellipsis;
}

namespace {

// Calls `each(position, breakable)` for every boundary between whole characters of `text` after
// its first, saying whether a line may break there, until `each` answers false.
template <typename Each> void boundaries(const QString& text, Each each)
{
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = letters.toNextBoundary(); at > 0 && at < text.size(); at = letters.toNextBoundary()) {
        breaks.setPosition(at);
        if (!each(at, breaks.isAtBoundary()))
            return;
    }
}

} // namespace

bool hasLongRun(const QString& text, qsizetype longest)
{
    if (text.size() <= longest)
        return false;
    qsizetype start = 0;
    bool found = false;
    boundaries(text, [&](qsizetype at, bool breakable) {
        if (breakable)
            start = at;
        else if (at - start > longest)
            found = true;
        return !found;
    });
    return found || text.size() - start > longest;
}

QString wrapping(const QString& value, qsizetype cap)
{
    const QString shown = bounded(value, cap);
    if (!hasLongRun(shown, run))
        return shown;
    QString out;
    out.reserve(shown.size() + shown.size() / run + 1);
    qsizetype from = 0;
    qsizetype start = 0;
    boundaries(shown, [&](qsizetype at, bool breakable) {
        if (breakable) {
            start = at;
        } else if (at - start >= run) {
            out += QStringView(shown).mid(from, at - from);
            out += QChar(0x200B);
            from = at;
            start = at;
        }
        return true;
    });
    out += QStringView(shown).mid(from);
    return out;
}

} // namespace ShownText
