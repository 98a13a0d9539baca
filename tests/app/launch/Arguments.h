#pragma once
// A command line written as one string, split into its arguments at the spaces.
#include <QString>
#include <QStringList>

namespace apptest {

inline QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace apptest
