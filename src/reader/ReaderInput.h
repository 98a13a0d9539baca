#pragma once
// What the reader helper makes of the bytes it is given, before any recognition: a picture
// decoded within limits, a PDF's first page drawn as a picture, a statement's text layer. Pure
// functions over bytes, so the fuzz targets run them in process exactly as the helper does.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace ReaderInput {

// Nothing larger is read at all, and no picture with more pixels is decoded.
constexpr qint64 maxBytes = 50'000'000;
constexpr qint64 maxPixels = 40'000'000;
// The text layer of this many pages is read from a statement.
constexpr int statementPages = 6;
// A PDF picked as a photo is its first page at this resolution.
constexpr int pageDpi = 200;

struct Picture {
    enum class Outcome { decoded, notPicture, tooLarge };
    Outcome outcome = Outcome::notPicture;
    QImage image;
};

// Whether the bytes start as a PDF does.
bool isPdf(const QByteArray& bytes);
// A picture file (PNG, JPEG, …) or, for a PDF, its first page. Sizes are read from the header and
// refused before anything is decoded.
Picture picture(const QByteArray& bytes);

struct Statement {
    enum class Outcome { read, locked, notPdf };
    Outcome outcome = Outcome::notPdf;
    QStringList lines; // the first pages' text layers, line by line, page after page
};
Statement statement(const QByteArray& bytes);

} // namespace ReaderInput
