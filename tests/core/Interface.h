#pragma once
// Switches the interface language for one test and puts everything back afterwards.
#include "text/QNLanguage.h"
#include "text/VaultL.h"

#include <QStringList>
#include <string>

struct Interface {
    explicit Interface(bool arabic, bool shaped = true)
    {
        VaultL::setArabicForTesting(arabic);
        if (shaped)
            VaultL::setShape(&QNLanguage::digits);
    }
    ~Interface()
    {
        VaultL::setArabicForTesting(std::nullopt);
        VaultL::setShape({});
    }
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;
};

inline QString arabicDigits(const QString& western)
{
    QString out = western;
    for (QChar& c : out) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
    }
    return out;
}

// Rows as one readable line: cells in [ ], rows one after another.
inline std::string shownRows(const QList<QStringList>& rows)
{
    QString out;
    for (const QStringList& row : rows) {
        out += u'(';
        for (const QString& cell : row)
            out += u'[' + cell + u']';
        out += u')';
    }
    return out.toStdString();
}
