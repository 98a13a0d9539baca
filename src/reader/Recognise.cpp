#include "reader/Recognise.h"

#include "reader/Straighten.h"
#include "reader/Zone.h"

#include <QRect>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace Recognise {

namespace {

constexpr char zoneLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<";
constexpr char numberLetters[] = "0123456789 ";

// Recognition reads print best when its capitals stand some 20 to 60 pixels high; a photo's text
// outside that is read again at a scale that brings it there.
constexpr int lowestLine = 18;
constexpr int highestLine = 90;
constexpr int wantedLine = 40;
// The picture read again is never larger than this.
constexpr qint64 maxScaledPixels = 24'000'000;

struct Line {
    QRect box;
    QString text;
    double centre() const { return box.top() + box.height() / 2.0; }
};

bool init(tesseract::TessBaseAPI& api, const char* languages)
{
    // The word lists are read at start-up only; off, recognised text is never "corrected".
    std::vector<std::string> names {"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values {"0", "0"};
    return api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0;
}

// Recognises a grey picture and gives its text lines with their boxes, in the engine's order.
std::vector<Line> recognise(tesseract::TessBaseAPI& api, const QImage& grey)
{
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Pictures seldom say their resolution; recognition wants one.
    api.SetSourceResolution(300);
    std::vector<Line> found;
    if (api.Recognize(nullptr) != 0)
        return found;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_TEXTLINE))
        return found;
    do {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        QString line = QString::fromUtf8(text.get());
        // Tesseract ends each line with its own line break; that is not part of the text.
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        found.push_back({QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), line});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return found;
}

// The median height of the lines found; 0 for none.
int typicalHeight(const std::vector<Line>& found)
{
    std::vector<int> heights;
    for (const Line& line : found)
        heights.push_back(line.box.height());
    if (heights.empty())
        return 0;
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits.append(c);
    return digits;
}

bool luhn(const QString& digits)
{
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].digitValue();
        if (d < 0)
            return false;
        if (twice)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    return !digits.isEmpty() && sum % 10 == 0;
}

// Whether a text reads as a whole card number: one run of digits, or groups of digits the first
// of four (as every network prints them) and none shorter than three (a lone digit or two beside
// a number is a mark on the card), 13 to 19 digits in all, passing the check digit.
bool wholeNumber(const QString& text)
{
    const QStringList groups = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (groups.size() > 1 && groups.front().size() != 4)
        return false;
    QString digits;
    for (const QString& group : groups) {
        if (group.size() < 3 || digitsOf(group).size() != group.size())
            return false;
        digits += group;
    }
    return digits.size() >= 13 && digits.size() <= 19 && luhn(digits);
}

// A line that is meant as a card number but does not read as one: mostly digits, at least eight
// of them (a number recognition cut short counts), and not a whole number.
bool doubtfulNumber(const QString& text)
{
    const QString packed = QString(text).remove(QLatin1Char(' '));
    const QString digits = digitsOf(packed);
    if (digits.size() < 8 || digits.size() > 21 || digits.size() * 5 < packed.size() * 4)
        return false;
    return !wholeNumber(text.simplified());
}

// The whole number in a reading of a number's line: the reading itself, or the reading without a
// stray group read at either end.
std::optional<QString> numberIn(const QString& text)
{
    const QStringList groups = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype from = 0; from <= std::min<qsizetype>(1, groups.size()); ++from)
        for (qsizetype to = groups.size(); to >= std::max<qsizetype>(from + 1, groups.size() - 1); --to) {
            const QString tried = groups.mid(from, to - from).join(QLatin1Char(' '));
            if (wholeNumber(tried))
                return tried;
        }
    return std::nullopt;
}

} // namespace

bool zoneLike(const QString& line)
{
    const QString packed = QString(line).remove(QLatin1Char(' '));
    // Read as right-to-left text (a zone alone on the picture, with the Arabic model beside the
    // English one), the fillers come out mirrored.
    return packed.size() >= 28 && (packed.contains(QStringLiteral("<<")) || packed.contains(QStringLiteral(">>")));
}

Models::Models() = default;

Models::~Models()
{
    if (m_all)
        m_all->End();
    if (m_zone)
        m_zone->End();
}

bool Models::load()
{
    m_all = std::make_unique<tesseract::TessBaseAPI>();
    m_zone = std::make_unique<tesseract::TessBaseAPI>();
    m_loaded = init(*m_all, "eng+ara") && init(*m_zone, "eng");
    if (!m_loaded)
        return false;
    m_all->SetPageSegMode(tesseract::PSM_AUTO);
    // The zone is one block of fixed-pitch lines, in capitals, digits and fillers only.
    m_zone->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    m_zone->SetVariable("tessedit_char_whitelist", zoneLetters);
    return true;
}

namespace {

// The lines of a grey picture, read again at another scale when their print is too small or too
// large for recognition.
std::vector<Line> readAll(tesseract::TessBaseAPI& all, const QImage& grey)
{
    std::vector<Line> found = recognise(all, grey);
    const int height = typicalHeight(found);
    if (height == 0 || (height >= lowestLine && height <= highestLine))
        return found;
    double scale = double(wantedLine) / height;
    const double pixels = double(grey.width()) * grey.height() * scale * scale;
    if (pixels > double(maxScaledPixels))
        scale *= std::sqrt(double(maxScaledPixels) / pixels);
    if (std::abs(scale - 1) < 0.2)
        return found;
    const QImage scaled = grey.scaled(grey.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<Line> again = recognise(all, scaled);
    if (again.empty())
        return found;
    for (Line& line : again)
        line.box = QRect(QPoint(int(line.box.left() / scale), int(line.box.top() / scale)),
            QSize(std::max(1, int(line.box.width() / scale)), std::max(1, int(line.box.height() / scale))));
    return again;
}

// Card numbers that fail their check digit, read again on their own, larger and as digits alone.
void rereadNumbers(tesseract::TessBaseAPI& zone, const QImage& grey, std::vector<Line>& found)
{
    zone.SetVariable("tessedit_char_whitelist", numberLetters);
    zone.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    for (Line& line : found) {
        if (!doubtfulNumber(line.text))
            continue;
        // First the line's own box with a little room, then its band across the whole picture: a
        // number cut short lost its end outside the box the first pass drew.
        const int margin = std::max(4, line.box.height() / 2);
        const QRect boxed = line.box.adjusted(-line.box.height(), -margin, line.box.height(), margin) & grey.rect();
        const QRect band = QRect(0, line.box.top() - margin, grey.width(), line.box.height() + 2 * margin) & grey.rect();
        const double scale = std::clamp(double(wantedLine) / std::max(1, line.box.height()), 1.0, 3.0);
        // The first pass's own reading may hold the number beside a stray mark.
        if (const std::optional<QString> number = numberIn(line.text)) {
            line.text = *number;
            continue;
        }
        // Each part as it is and smoothed: the grain of a photo taken in poor light breaks thin
        // strokes into specks that read as other digits.
        const auto reread = [&](const QRect& part, bool smooth) -> std::optional<QString> {
            QImage piece = grey.copy(part);
            if (smooth)
                piece = piece.scaled(piece.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QSize size = part.size() * scale;
            if (piece.size() != size)
                piece = piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (const Line& read : recognise(zone, piece))
                if (std::optional<QString> number = numberIn(read.text))
                    return number;
            return std::nullopt;
        };
        for (const auto& [part, smooth] : {std::pair {boxed, false}, std::pair {boxed, true}, std::pair {band, false}})
            if (const std::optional<QString> number = reread(part, smooth)) {
                line.text = *number;
                break;
            }
    }
    zone.SetVariable("tessedit_char_whitelist", zoneLetters);
    zone.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
}

} // namespace

QStringList Models::lines(const QImage& picture)
{
    if (!m_loaded || picture.isNull())
        return {};
    QImage grey = Straighten::grey(picture);
    // A hand-held photo leans: turned level first, its lines read whole.
    const double tilt = Straighten::skew(grey);
    grey = Straighten::turned(grey, tilt);
    std::vector<Line> found = readAll(*m_all, grey);
    rereadNumbers(*m_zone, grey, found);

    // The band of the machine-readable zone: the lines that look like it, and room above and
    // below for a zone line the first pass broke up.
    QRect zone;
    int lineHeight = 0;
    for (const Line& line : found)
        if (zoneLike(line.text)) {
            zone |= line.box;
            lineHeight = lineHeight == 0 ? line.box.height() : std::min(lineHeight, line.box.height());
        }
    if (!zone.isNull() && lineHeight > 0) {
        zone = zone.adjusted(-lineHeight, -4 * lineHeight, lineHeight, 4 * lineHeight) & grey.rect();
        QImage band = grey.copy(zone);
        // Small print is read better drawn larger; the band stays a small picture.
        const int scale = lineHeight < 24 && qint64(band.width()) * band.height() * 4 <= 16'000'000 ? 2 : 1;
        if (scale > 1)
            band = band.scaled(band.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::vector<Line> again = recognise(*m_zone, band);
        std::erase_if(again, [](const Line& line) { return !zoneLike(line.text); });
        if (!again.empty()) {
            qsizetype longest = 0;
            for (Line& line : again) {
                line.text.remove(QLatin1Char(' '));
                longest = std::max(longest, line.text.size());
                line.box = QRect(zone.topLeft() + line.box.topLeft() / scale, line.box.size() / scale);
            }
            // Trailing fillers are the ones recognition drops; every line of a zone is as long.
            for (Line& line : again)
                if (line.text.endsWith(QLatin1Char('<')) && line.text.size() < longest)
                    line.text.append(QString(longest - line.text.size(), QLatin1Char('<')));
            // The first pass's lines that the zone lines cover give way to them.
            std::erase_if(found, [&again](const Line& line) {
                return std::any_of(again.begin(), again.end(), [&line](const Line& zoneLine) {
                    return line.centre() >= zoneLine.box.top() && line.centre() <= zoneLine.box.bottom();
                });
            });
            found.insert(found.end(), again.begin(), again.end());
        }
    }

    std::stable_sort(found.begin(), found.end(), [](const Line& a, const Line& b) { return a.centre() < b.centre(); });
    QStringList out;
    for (const Line& line : found)
        out.append(line.text);
    return Zone::mended(out);
}

} // namespace Recognise
