/*
 * Builds a fixed row of tiles once, in the constructor, and offers suits() to judge beforehand
 * whether a text is fit for it. The constructor does not consult suits(), so that choice rests
 * with the caller.
 */
#include "design/display/DigitTiles.h"

#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

DigitTiles::DigitTiles(const QString& code, qreal size, QWidget* parent)
    : QWidget(parent)
{
    // A code reads left to right in every language; only the row's place follows the language.
    setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QChar c : code) {
        if (c.isSpace())
            continue;
        m_shown += c;
        auto* tile = QNCard::glass(QNRadius::tiny);
        tile->setTone(QNCard::Tone::sunken);
        // At the default size of 22 a tile is 35 by 44: 35.2 is rounded to 35.
        tile->setFixedSize(qRound(1.6 * size), qRound(2 * size));
        auto* digit = new QNLabel(QString(c), QNType::number(size, QFont::DemiBold), QN::text());
        digit->setAlignment(Qt::AlignCenter);
        digit->setTextInteractionFlags(Qt::NoTextInteraction);
        auto* inside = new QVBoxLayout(tile);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(digit);
        row->addWidget(tile);
    }
    // Takes up the spare width, so the tiles stay packed at the left.
    row->addStretch();
    setAccessibleName(m_shown);
}

bool DigitTiles::suits(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (!c.isDigit() && c != QLatin1Char('#') && c != QLatin1Char('*'))
            return false;
        ++count;
    }
    // "12 34" counts 4 and passes; "12" and an empty text are too short.
    return count >= 3 && count <= 12;
}
