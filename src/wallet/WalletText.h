#pragma once
// Small text rules the wallet's views share.
#include <QString>

namespace WalletText {

// Without spaces and tabs at both ends; line breaks are the person's own and stay.
inline QString blanksTrimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

// The characters Unicode counts as numbers, of any script (Arabic-Indic digits stay as typed).
inline QString numberCharacters(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isNumber())
            out.append(c);
    return out;
}

} // namespace WalletText
