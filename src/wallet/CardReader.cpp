#include "wallet/CardReader.h"

#include "platform/BlockingPool.h"
#include "wallet/ReaderLines.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent>
#include <QCoroFuture>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace CardReader {

namespace {

QMutex helperLock;
QString& helperPath()
{
    static QString path;
    return path;
}
std::atomic<int> limitMs {60000};

using Answer = ReaderLines::Answer;

// An answer longer than this is none.
constexpr qsizetype maxAnswer = 16 << 20;

// The one reader helper of this session: started by the first reading, or ahead of it when a way
// to a picture opens, and kept, so its models are loaded once; ended at lock and quit, and killed
// when a job outlasts the time limit (the next reading starts another). Jobs go one at a time over
// a socket that is the helper's standard input and output. Blocking: jobs run on the pool for waiting work.
class Serving {
public:
    static Serving& shared()
    {
        static Serving serving;
        return serving;
    }

    ~Serving() { stop(); }

    Answer job(const QString& program, const QByteArray& kind, const QByteArray& input, int timeout)
    {
        const std::lock_guard one(m_job);
        const QDeadlineTimer deadline(timeout);
        int socket = -1;
        pid_t pid = -1;
        {
            const std::lock_guard state(m_state);
            if (!aliveLocked() || m_program != program) {
                endLocked();
                if (!spawnLocked(program))
                    return {};
            }
            socket = m_socket;
            pid = m_pid;
        }
        Answer answer;
        const QByteArray request = kind + ' ' + QByteArray::number(input.size()) + '\n';
        if (!send(socket, request, deadline) || !send(socket, input, deadline) || !receive(socket, answer, deadline)) {
            const std::lock_guard state(m_state);
            if (m_pid == pid)
                endLocked();
            return {};
        }
        return answer;
    }

    void start(const QString& program)
    {
        if (!m_job.try_lock())
            return; // a job is running: the helper is there
        {
            const std::lock_guard state(m_state);
            if (!aliveLocked() || m_program != program) {
                endLocked();
                spawnLocked(program);
            }
        }
        m_job.unlock();
    }

    void stop()
    {
        {
            const std::lock_guard state(m_state);
            if (m_pid > 0)
                ::kill(m_pid, SIGKILL);
        }
        // A job that is running finds its helper gone and ends it itself.
        if (!m_job.try_lock())
            return;
        {
            const std::lock_guard state(m_state);
            endLocked();
        }
        m_job.unlock();
    }

    bool running()
    {
        const std::lock_guard state(m_state);
        return aliveLocked();
    }

private:
    bool spawnLocked(const QString& program)
    {
        if (program.isEmpty())
            return false;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        posix_spawn_file_actions_t files;
        ::posix_spawn_file_actions_init(&files);
        ::posix_spawn_file_actions_adddup2(&files, pair[1], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&files, pair[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const QByteArray path = QFile::encodeName(program);
        std::vector<char*> argv {const_cast<char*>(path.constData()), const_cast<char*>("--serve"), nullptr};
        // Recognition's OpenMP threads spin while they wait; on a busy machine that made one
        // picture take forty times as long. One thread per helper, and pictures are read one at a
        // time.
        std::vector<QByteArray> kept;
        for (char** at = environ; *at; ++at)
            if (!QByteArray(*at).startsWith("OMP_THREAD_LIMIT="))
                kept.emplace_back(*at);
        kept.emplace_back("OMP_THREAD_LIMIT=1");
        std::vector<char*> env;
        for (QByteArray& entry : kept)
            env.push_back(entry.data());
        env.push_back(nullptr);
        pid_t pid = -1;
        const int failed = ::posix_spawn(&pid, path.constData(), &files, nullptr, argv.data(), env.data());
        ::posix_spawn_file_actions_destroy(&files);
        ::close(pair[1]);
        if (failed != 0) {
            ::close(pair[0]);
            return false;
        }
        m_pid = pid;
        m_socket = pair[0];
        m_program = program;
        return true;
    }

    // Whether the helper is there; one that ended by itself is reaped.
    bool aliveLocked()
    {
        if (m_pid <= 0)
            return false;
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0)
            return true;
        m_pid = -1;
        endLocked();
        return false;
    }

    void endLocked()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (m_socket >= 0)
            ::close(m_socket);
        m_pid = -1;
        m_socket = -1;
    }

    // Waits until the socket is ready for `events` or the deadline passes.
    static bool ready(int socket, short events, const QDeadlineTimer& deadline)
    {
        for (;;) {
            pollfd watched {socket, events, 0};
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return false;
            const int n = ::poll(&watched, 1, int(std::min<qint64>(left, 60'000)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n > 0)
                return true;
        }
    }

    static bool send(int socket, const QByteArray& bytes, const QDeadlineTimer& deadline)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            if (!ready(socket, POLLOUT, deadline))
                return false;
            const ssize_t n = ::send(socket, bytes.constData() + sent, std::size_t(bytes.size() - sent),
                MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    static bool receive(int socket, Answer& answer, const QDeadlineTimer& deadline)
    {
        QByteArray held;
        char chunk[1 << 16];
        for (;;) {
            if (!ready(socket, POLLIN, deadline))
                return false;
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            held.append(chunk, n);
            if (held.size() > maxAnswer)
                return false;
            if (!ReaderLines::take(answer, held))
                return false;
            if (answer.finished)
                return true;
        }
    }

    std::mutex m_job; // one job at a time
    std::mutex m_state; // the helper's process and socket
    pid_t m_pid = -1;
    int m_socket = -1;
    QString m_program;
};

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

// The helper's finished answer to `job` over a picture; none when there are no bytes to send, too
// many, or the helper did not finish.
std::optional<Answer> answerOf(const Picture& picture, const char* job, const QString& program, int timeout)
{
    const QByteArray bytes = bytesOf(picture);
    if (bytes.isEmpty() || bytes.size() > maxFileBytes)
        return std::nullopt;
    Answer answer = Serving::shared().job(program, job, bytes, timeout);
    if (!answer.finished)
        return std::nullopt;
    return answer;
}

Lines readWith(const Picture& picture, const QString& program, int timeout)
{
    const std::optional<Answer> answer = answerOf(picture, "lines", program, timeout);
    if (!answer)
        return {};
    if (answer->end == QLatin1String("notimage"))
        return {Lines::Outcome::notPicture, {}};
    if (answer->end != QLatin1String("ok"))
        return {};
    return {Lines::Outcome::read, answer->lines};
}

Statement statementNow(const QString& file, const QString& program, int timeout)
{
    const std::optional<Answer> answer = answerOf(Picture {file, {}}, "statement", program, timeout);
    if (!answer)
        return {};
    if (answer->end == QLatin1String("locked"))
        return {true, {}};
    if (answer->end != QLatin1String("ok"))
        return {};
    return {false, answer->lines};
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

void prepare()
{
    Serving::shared().start(helper());
}

void stop()
{
    Serving::shared().stop();
}

bool running()
{
    return Serving::shared().running();
}

Lines readNow(const Picture& picture)
{
    return readWith(picture, helper(), timeLimitMs());
}

// Runs one blocking reading on the pool for waiting work with the helper and time limit of now.
template <class Result, class Read> QCoro::Task<Result> offThread(Read reading)
{
    const QString program = helper();
    const int timeout = timeLimitMs();
    QFuture<Result> work = QtConcurrent::run(&BlockingPool::shared(),
        [reading = std::move(reading), program, timeout] { return reading(program, timeout); });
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
