/*
 * Maps a message tone to its colour, text ink, symbol and background wash by switching on the
 * stored value. In each switch neutral breaks out to the return below it, which also catches a
 * value outside the enum. wash() builds on color(), so a changed tone colour changes its wash too.
 */
#include "design/tokens/QNTone.h"

const QNColor& QNTone::color() const
{
    switch (m_value) {
    case info:
        return QN::accent();
    case ok:
        return QN::ok();
    case warn:
        return QN::warn();
    case danger:
        return QN::danger();
    case neutral:
        break;
    }
    return QN::text3();
}

const QNColor& QNTone::ink() const
{
    switch (m_value) {
    case info:
        return QN::accentText();
    case ok:
        return QN::okText();
    case warn:
        return QN::warnText();
    case danger:
        return QN::dangerText();
    case neutral:
        break;
    }
    return QN::text2();
}

QString QNTone::symbol() const
{
    switch (m_value) {
    case info:
        return QStringLiteral("info.circle.fill");
    case ok:
        return QStringLiteral("checkmark.circle.fill");
    case warn:
        return QStringLiteral("exclamationmark.triangle.fill");
    case danger:
        return QStringLiteral("xmark.octagon.fill");
    case neutral:
        break;
    }
    return QStringLiteral("circle");
}

QNColor QNTone::wash() const
{
    // Neutral must be caught first: color() would answer with text3 and the wash would become a
    // tint of that ink.
    if (m_value == neutral)
        return QN::fill();
    return QN::either(color().withAlpha(0.10), color().withAlpha(0.14));
}
