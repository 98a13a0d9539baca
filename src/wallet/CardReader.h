#pragma once
// Text recognition and statement text, read by the reader helper `rariv-reader` in a process of
// its own: pictures and PDFs come from outside and their decoders are large, so they are never
// decoded in the vault's process. One helper serves the session: it loads its recognition models
// once and runs each job in a child of its own. The bytes go in on its standard input (files over
// 50 MB are refused before they are read), JSON lines come back, and the helper is killed when a
// job outlasts the time limit. A crash, a refusal or a time-out gives nothing, as a picture
// without text does.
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

// Starts the helper ahead of a reading that is likely soon (a way to a picture opened), so its
// models are loaded by the time the picture comes. Nothing when it runs already.
void prepare();
// Ends the helper (at lock and quit); the next reading starts it again.
void stop();
// Whether the helper is running now.
bool running();

// The same, blocking the calling thread: for the thread pool and the benchmarks only.
Lines readNow(const Picture& picture);

// The helper's path: beside the application unless set (tests, benchmarks).
QString helper();
void setHelper(const QString& path);
// The time after which the helper is killed (60 s unless set).
int timeLimitMs();
void setTimeLimitMs(int ms);

} // namespace CardReader
