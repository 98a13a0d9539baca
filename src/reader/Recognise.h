#pragma once
// Text recognition with Tesseract: English and Arabic, the LSTM engine, dictionaries off (what is
// written on a card is seldom a word), one string per text line, sorted stably by the vertical
// centre of the line's box, top first. Nothing for a picture without text or a failure.
#include <QImage>
#include <QStringList>

namespace Recognise {

QStringList lines(const QImage& picture);

} // namespace Recognise
