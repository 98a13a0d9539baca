#include "reader/Recognise.h"

#include <QRect>
#include <algorithm>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace Recognise {

namespace {

constexpr char zoneLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<";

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

} // namespace

bool zoneLike(const QString& line)
{
    const QString packed = QString(line).remove(QLatin1Char(' '));
    return packed.size() >= 28 && packed.contains(QStringLiteral("<<"));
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

QStringList Models::lines(const QImage& picture)
{
    if (!m_loaded || picture.isNull())
        return {};
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<Line> found = recognise(*m_all, grey);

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
    return out;
}

} // namespace Recognise
