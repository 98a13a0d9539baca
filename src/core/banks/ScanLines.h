#pragma once
// Bounds on text that comes from outside (recognised lines, pasted text, statements): a reader
// looks at no more than maxLines lines and no more than maxLineLength characters of each, so a
// hostile or broken input costs bounded time and memory.
#include <QStringList>
#include <algorithm>

namespace ScanLines {

inline constexpr qsizetype maxLines = 10'000;
inline constexpr qsizetype maxLineLength = 4'096;

inline QStringList bounded(const QStringList& lines)
{
    QStringList out;
    out.reserve(std::min(lines.size(), maxLines));
    for (qsizetype i = 0; i < lines.size() && i < maxLines; ++i) {
        const QString& line = lines.at(i);
        out.append(line.size() > maxLineLength ? line.left(maxLineLength) : line);
    }
    return out;
}

} // namespace ScanLines
