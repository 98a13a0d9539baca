#include "reader/Recognise.h"

#include <QRect>
#include <algorithm>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace Recognise {

namespace {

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

Models::Models() = default;

Models::~Models()
{
    if (m_all)
        m_all->End();
}

bool Models::load()
{
    m_all = std::make_unique<tesseract::TessBaseAPI>();
    m_loaded = init(*m_all, "eng+ara");
    if (!m_loaded)
        return false;
    m_all->SetPageSegMode(tesseract::PSM_AUTO);
    return true;
}

QStringList Models::lines(const QImage& picture)
{
    if (!m_loaded || picture.isNull())
        return {};
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<Line> found = recognise(*m_all, grey);

    std::stable_sort(found.begin(), found.end(), [](const Line& a, const Line& b) { return a.centre() < b.centre(); });
    QStringList out;
    for (const Line& line : found)
        out.append(line.text);
    return out;
}

} // namespace Recognise
