#include "wallet/CardReader.h"

#include "platform/HelperProcess.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent>
#include <QCoroFuture>
#include <atomic>
#include <nlohmann/json.hpp>

namespace CardReader {

namespace {

QMutex helperLock;
QString& helperPath()
{
    static QString path;
    return path;
}
std::atomic<int> limitMs {60000};

struct Answer {
    bool finished = false; // the helper ended normally and said its last line
    QString end; // "ok", "notimage", "refused", "locked", …
    QStringList lines;
};

// Runs one job of the helper and reads its JSON lines. Blocking: only ever on the thread pool.
Answer run(const QString& program, const QStringList& arguments, const QByteArray& input, int timeout)
{
    Answer answer;
    if (program.isEmpty())
        return answer;
    // Recognition's OpenMP threads spin while they wait; on a busy machine that made one picture
    // take forty times as long. One thread per helper, and pictures are read one at a time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const HelperProcess::Result ran = HelperProcess::run(program, arguments, {input}, timeout, environment);
    if (!ran.output)
        return answer;
    const QList<QByteArray> said = ran.output->split('\n');
    for (const QByteArray& raw : said) {
        if (raw.trimmed().isEmpty())
            continue;
        const nlohmann::json line = nlohmann::json::parse(raw.toStdString(), nullptr, false);
        if (!line.is_object())
            return {};
        if (const auto it = line.find("line"); it != line.end() && it->is_string())
            answer.lines.append(QString::fromStdString(it->get<std::string>()));
        else if (const auto end = line.find("end"); end != line.end() && end->is_string()) {
            answer.end = QString::fromStdString(end->get<std::string>());
            answer.finished = true;
        }
    }
    return answer;
}

// The bytes of a picture: a file's, read here only when small enough, or a picture in memory
// written as a grey PGM. Empty when there is nothing to send.
QByteArray bytesOf(const CardReader::Picture& picture)
{
    if (!picture.file.isEmpty()) {
        QFile file(picture.file);
        // Regular files only: a pipe or a device would never end.
        const QFileInfo info(picture.file);
        if (!info.isFile() || info.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
            return {};
        return file.read(maxFileBytes + 1);
    }
    if (picture.image.isNull())
        return {};
    // Recognition reads grey levels only: a grey PGM is what the helper decodes fastest (a PNG of
    // the same pixels took a third of a second longer to go through).
    QByteArray pgm;
    QBuffer buffer(&pgm);
    buffer.open(QIODevice::WriteOnly);
    picture.image.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "PGM");
    return pgm;
}

Lines readWith(const Picture& picture, const QString& program, int timeout)
{
    const QByteArray bytes = bytesOf(picture);
    if (bytes.isEmpty() || bytes.size() > maxFileBytes)
        return {};
    Answer answer = run(program, {QStringLiteral("--lines")}, bytes, timeout);
    if (!answer.finished)
        return {};
    if (answer.end == QLatin1String("notimage"))
        return {Lines::Outcome::notPicture, {}};
    if (answer.end != QLatin1String("ok"))
        return {};
    return {Lines::Outcome::read, answer.lines};
}

Statement statementNow(const QString& file, const QString& program, int timeout)
{
    const QByteArray bytes = bytesOf(Picture {file, {}});
    if (bytes.isEmpty() || bytes.size() > maxFileBytes)
        return {};
    const Answer answer = run(program, {QStringLiteral("--statement")}, bytes, timeout);
    if (!answer.finished)
        return {};
    if (answer.end == QLatin1String("locked"))
        return {true, {}};
    if (answer.end != QLatin1String("ok"))
        return {};
    return {false, answer.lines};
}

} // namespace

QString helper()
{
    QMutexLocker lock(&helperLock);
    if (!helperPath().isEmpty())
        return helperPath();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QStringLiteral("/rariv-reader")
                                        : QString();
}

void setHelper(const QString& path)
{
    QMutexLocker lock(&helperLock);
    helperPath() = path;
}

int timeLimitMs()
{
    return limitMs.load();
}

void setTimeLimitMs(int ms)
{
    limitMs.store(ms);
}

Lines readNow(const Picture& picture)
{
    return readWith(picture, helper(), timeLimitMs());
}

// Runs one blocking reading on the thread pool with the helper and time limit of now.
template <class Result, class Read> QCoro::Task<Result> offThread(Read reading)
{
    const QString program = helper();
    const int timeout = timeLimitMs();
    QFuture<Result> work = QtConcurrent::run([reading = std::move(reading), program, timeout] {
        return reading(program, timeout);
    });
    Result result = co_await work;
    co_return result;
}

QCoro::Task<Lines> read(Picture picture)
{
    return offThread<Lines>([picture = std::move(picture)](const QString& program, int timeout) {
        return readWith(picture, program, timeout);
    });
}

QCoro::Task<QStringList> lines(Picture picture)
{
    QCoro::Task<Lines> reading = read(std::move(picture));
    const Lines result = co_await std::move(reading);
    co_return result.lines;
}

QCoro::Task<Statement> statement(QString file)
{
    return offThread<Statement>([file = std::move(file)](const QString& program, int timeout) {
        return statementNow(file, program, timeout);
    });
}

} // namespace CardReader
