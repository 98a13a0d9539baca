#pragma once
// Trimming of spaces and tabs only: several site and code rules keep line breaks and other
// white space as part of the text, so QString::trimmed() would trim too much.
#include <QStringView>

inline QStringView trimSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}
