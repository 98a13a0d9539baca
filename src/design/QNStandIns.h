#pragma once
// The tones, the divider, the window style and the app header now exist in full (QNTone.h,
// QNNotice.h, QNWindowStyle.h); this header keeps the names the rest of the kit was first written
// against and maps them onto those pieces.
#include "design/QNKitView.h"
#include "design/QNNotice.h"
#include "design/QNTone.h"
#include "design/QNWindowStyle.h"

namespace QNTones {
inline const QNColor& color(QNTone tone)
{
    return tone.color();
}
inline const QNColor& ink(QNTone tone)
{
    return tone.ink();
}
inline QNColor wash(QNTone tone)
{
    return tone.wash();
}
inline QString symbol(QNTone tone)
{
    return tone.symbol();
}
} // namespace QNTones
