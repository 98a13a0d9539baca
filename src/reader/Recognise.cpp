#include "reader/Recognise.h"

#include <algorithm>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace Recognise {

QStringList lines(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI api;
    // The word lists are read at start-up only; off, recognised text is never "corrected".
    std::vector<std::string> names {"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values {"0", "0"};
    if (api.Init(nullptr, "eng+ara", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return {};
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Pictures seldom say their resolution; recognition wants one.
    api.SetSourceResolution(300);
    if (api.Recognize(nullptr) != 0)
        return {};
    struct Line {
        double centre;
        QString text;
    };
    std::vector<Line> found;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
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
            found.push_back({(top + bottom) / 2.0, line});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    std::stable_sort(found.begin(), found.end(), [](const Line& a, const Line& b) { return a.centre < b.centre; });
    QStringList out;
    for (const Line& line : found)
        out.append(line.text);
    api.End();
    return out;
}

} // namespace Recognise
