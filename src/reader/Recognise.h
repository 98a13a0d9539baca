#pragma once
// Text recognition with Tesseract: English and Arabic, the LSTM engine, dictionaries off (what is
// written on a card is seldom a word), one string per text line, sorted stably by the vertical
// centre of the line's box, top first. Nothing for a picture without text or a failure.
//
// A passport's machine-readable zone is printed in a typeface made for English recognition, and
// the Arabic model, asked beside it, turns its runs of fillers into stray letters. Where the first
// pass finds lines that look like the zone, the band around them is read again with the English
// model alone and only the zone's letters, and those lines take the place of the first pass's.
#include <QImage>
#include <QStringList>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace Recognise {

// Both models, loaded once and kept: loading them takes longer than reading a card.
class Models {
public:
    Models();
    ~Models();
    Models(const Models&) = delete;
    Models& operator=(const Models&) = delete;

    // False when a model could not be read; lines() then finds nothing.
    bool load();
    QStringList lines(const QImage& picture);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_all; // English and Arabic
    std::unique_ptr<tesseract::TessBaseAPI> m_zone; // English alone, for the machine-readable zone
    bool m_loaded = false;
};

// Whether a recognised line looks like a line of a machine-readable zone: long, and holding the
// zone's double filler (or its mirror image).
bool zoneLike(const QString& line);

} // namespace Recognise
