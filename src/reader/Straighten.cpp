#include "reader/Straighten.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <leptonica/allheaders.h>

namespace Straighten {

namespace {

// A Leptonica picture that frees itself.
struct Owned {
    PIX* pix = nullptr;
    explicit Owned(PIX* made)
        : pix(made)
    {
    }
    ~Owned()
    {
        if (pix)
            pixDestroy(&pix);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

PIX* toPix(const QImage& grey)
{
    PIX* pix = pixCreate(grey.width(), grey.height(), 8);
    if (!pix)
        return nullptr;
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        l_uint32* line = data + qsizetype(y) * wpl;
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, from[x]);
    }
    return pix;
}

// The grey picture smoothed by a 1-2-1 weighting across and down: grain is averaged away while
// print a few pixels wide keeps its shape.
QImage smoothed(const QImage& grey)
{
    const int w = grey.width();
    const int h = grey.height();
    QImage across(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* out = across.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((in[std::max(0, x - 1)] + 2 * in[x] + in[std::min(w - 1, x + 1)] + 2) / 4);
    }
    QImage down(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const uchar* above = across.constScanLine(std::max(0, y - 1));
        const uchar* row = across.constScanLine(y);
        const uchar* below = across.constScanLine(std::min(h - 1, y + 1));
        uchar* out = down.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((above[x] + 2 * row[x] + below[x] + 2) / 4);
    }
    return down;
}

// A photo taken in poor light uses a narrow band of grey levels, and the camera's grain is large
// beside it: recognition's own threshold then loses print in the grain. Such a picture is
// smoothed, and the band between its darkest and lightest half percent spread over the whole
// range.
QImage stretched(QImage grey)
{
    std::array<qint64, 256> counts {};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++counts[row[x]];
    }
    const qint64 all = qint64(grey.width()) * grey.height();
    const qint64 tail = all / 200;
    int low = 0;
    for (qint64 seen = 0; low < 255 && seen + counts[std::size_t(low)] <= tail; ++low)
        seen += counts[std::size_t(low)];
    int high = 255;
    for (qint64 seen = 0; high > 0 && seen + counts[std::size_t(high)] <= tail; --high)
        seen += counts[std::size_t(high)];
    // A picture that spans most of the range already, or shows one flat grey, stays as it is.
    if (high - low >= 160 || high - low < 8)
        return grey;
    grey = smoothed(grey);
    std::array<uchar, 256> level {};
    for (int i = 0; i < 256; ++i)
        level[std::size_t(i)] = uchar(std::clamp((i - low) * 255 / (high - low), 0, 255));
    for (int y = 0; y < grey.height(); ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            row[x] = level[row[x]];
    }
    return grey;
}

QImage greyOf(const QImage& picture)
{
    if (picture.format() == QImage::Format_Grayscale8)
        return picture;
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_Grayscale8);
    QImage paper(picture.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.drawImage(0, 0, picture);
    p.end();
    return paper.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

QImage grey(const QImage& picture)
{
    if (picture.isNull())
        return {};
    return stretched(greyOf(picture));
}

double skew(const QImage& grey)
{
    if (grey.isNull() || grey.width() < 64 || grey.height() < 64)
        return 0;
    // Lines are found as well on a copy of at most 1600 pixels across.
    const int longest = std::max(grey.width(), grey.height());
    const QImage small = longest > 1600 ? grey.scaled(grey.size() * 1600 / longest, Qt::KeepAspectRatio, Qt::FastTransformation)
                                        : grey;
    const Owned pix(toPix(small));
    if (!pix.pix)
        return 0;
    // Dark print on a light card and light print on a dark one both become lines of one colour:
    // the measure is how sharply rows of the black-and-white copy change, whichever colour is ink.
    PIX* binaryMade = nullptr;
    if (pixOtsuAdaptiveThreshold(pix.pix, 4000, 4000, 0, 0, 0.1f, nullptr, &binaryMade) != 0 || !binaryMade)
        return 0;
    const Owned binary(binaryMade);
    l_float32 angle = 0;
    l_float32 confidence = 0;
    // Swept on a copy reduced twice, searched at full size: with a copy reduced four times a card
    // with three lines of print at 10° gave no measure it trusted.
    if (pixFindSkewSweepAndSearch(binary.pix, &angle, &confidence, 2, 1, 12.0f, 0.5f, 0.01f) != 0)
        return 0;
    // Leptonica's own rule for a measure worth acting on.
    if (confidence < 3.0f || std::abs(angle) > 12.0f)
        return 0;
    // Leptonica gives the clockwise turn that levels the lines.
    return -angle;
}

QImage turned(const QImage& grey, double degrees)
{
    if (grey.isNull() || std::abs(degrees) < 0.1)
        return grey;
    // What turns in at the corners takes the grey of the picture's edges (the table the card lies
    // on), so that no wedge of another colour reads as a mark.
    qint64 sum = 0;
    for (int x = 0; x < grey.width(); ++x)
        sum += grey.constScanLine(0)[x] + grey.constScanLine(grey.height() - 1)[x];
    const int edge = int(sum / (2 * qint64(grey.width())));
    // The picture keeps its size: what turns out past its edges is the photo's own corners, where
    // a card held in frame has nothing.
    QImage out(grey.size(), QImage::Format_RGB32);
    out.fill(QColor(edge, edge, edge));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(grey.width() / 2.0, grey.height() / 2.0);
    p.rotate(-degrees);
    p.drawImage(QPointF(-grey.width() / 2.0, -grey.height() / 2.0), grey);
    p.end();
    return out.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace Straighten
