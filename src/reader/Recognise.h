#pragma once
// Text recognition with Tesseract: English and Arabic, the LSTM engine, dictionaries off (what is
// written on a card is seldom a word), one string per text line, sorted stably by the vertical
// centre of the line's box, top first. Nothing for a picture without text or a failure.
#include <QImage>
#include <QStringList>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace Recognise {

// The models, loaded once and kept: loading them takes longer than reading a card.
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
    bool m_loaded = false;
};

} // namespace Recognise
