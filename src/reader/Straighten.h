#pragma once
// Getting a photo ready for recognition: grey levels with any transparency laid on white, and the
// tilt of a hand-held photo taken out. Recognition reads lines that lean by more than a degree or
// two badly (a digit is misread at 2°, nothing at 8°), so the picture is turned level first.
#include <QImage>

namespace Straighten {

// The picture in 8-bit grey, whatever it was (16 bits a channel, a palette, grey with alpha);
// transparent parts count as white paper, not as the black their colour values often hold. A
// photo taken in poor light has its few grey levels spread over the whole range.
QImage grey(const QImage& picture);

// The tilt of the text lines: the degrees the picture must be turned counter-clockwise to lie
// level, found within ±12°; 0 when the picture shows no lines to go by. Measured on a reduced black-and-white copy: a few tens of milliseconds.
double skew(const QImage& grey);

// The grey picture turned `degrees` counter-clockwise about its centre, keeping its size; the
// corners turned in take the grey of its edges.
QImage turned(const QImage& grey, double degrees);

} // namespace Straighten
