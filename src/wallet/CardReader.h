#pragma once
// Text recognition and statement text, read by the reader helper `rariv-reader` in a process of
// its own: pictures and PDFs come from outside and their decoders are large, so they are never
// decoded in the vault's process. One job per start; the bytes go in on standard input (files
// over 50 MB are refused before they are read), JSON lines come back, and the helper is killed at
// its time limit. A crash, a refusal or a time-out gives nothing, as a picture without text does.
//
// Recognised lines come top first, each line of text its own string, unchanged. Callers await
// these from the main thread; the helper runs from the thread pool.
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

namespace CardReader {

// Files larger than this are not read at all.
constexpr qint64 maxFileBytes = 50'000'000;

// What to read: a file chosen or dropped, or a picture in memory (pasted or taken).
struct Picture {
    QString file;
    QImage image;
};

struct Lines {
    enum class Outcome { read, notPicture, failed };
    Outcome outcome = Outcome::failed;
    QStringList lines;
};

// The lines of text on a picture (a PDF is its first page at 200 dpi).
QCoro::Task<Lines> read(Picture picture);
// Only the lines: empty for whatever went wrong.
QCoro::Task<QStringList> lines(Picture picture);

struct Statement {
    bool locked = false;
    QStringList lines; // the text layer of the first six pages, page by page
};
// A statement PDF's text; nothing for a file that is no readable PDF.
QCoro::Task<Statement> statement(QString file);

// The same, blocking the calling thread: for the thread pool and the benchmarks only.
Lines readNow(const Picture& picture);

// The helper's path: beside the application unless set (tests, benchmarks).
QString helper();
void setHelper(const QString& path);
// The time after which the helper is killed (60 s unless set).
int timeLimitMs();
void setTimeLimitMs(int ms);

} // namespace CardReader
