// rariv-reader: the one helper that reads files from outside the vault (pictures, statements,
// locked PDFs), in a process of its own, so their large decoders never run where vault secrets
// live. It runs with caps on address space and CPU time, writes no core file and cannot be traced
// by other programs of the user.
//
//   rariv-reader --serve        reads pictures and statements, one job after another (below)
//   rariv-reader --unlock COPY  opens a locked PDF (see Unlock.cpp); a single argument that is not
//                               a job is taken as COPY, the form callers have always used
//   rariv-reader --codes        reads the QR codes of one screen picture (see ScreenCodes.h)
//
// --serve loads the recognition models once and then waits on standard input for jobs, each a
// line "lines SIZE" (the text lines of a picture; a PDF is its first page at 200 dpi) or
// "statement SIZE" (the text layer of a statement's first six pages) followed by SIZE bytes. Each
// job runs in a child forked for it alone, ahead of it (see Spare): the child decodes and
// recognises under a CPU cap of its own and ends, so what a hostile file does to it is gone with
// it, and the serving process itself never decodes anything. A job's answer is JSON lines: {"line": "…"} for each line, in order,
// then one {"end": "ok" | "notimage" | "refused" | "locked" | "notpdf" | "failed"}; "failed" when
// the child crashed or met a cap. The helper ends at the end of its input; its caller kills it when
// a job outlasts the time limit.
#include "platform/files/Descriptors.h"
#include "reader/ReaderInput.h"
#include "reader/Recognise.h"
#include "reader/ScreenCodes.h"
#include "reader/Stdin.h"
#include "reader/Unlock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string.h>
#include <fcntl.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A job's child has this much CPU time, counted from its own start.
constexpr rlim_t jobSeconds = 60;
// A child's answer longer than this is no answer (six pages of text are far less).
constexpr std::size_t maxAnswer = 16 << 20;

void limit(rlim_t memory, rlim_t seconds)
{
    const rlimit noCore {0, 0};
    const rlimit space {memory, memory};
    const rlimit cpu {seconds, seconds};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // AddressSanitizer reserves terabytes of address space for its shadow memory before main, so
    // under it a cap on address space would fail every later allocation; it keeps the other caps.
#if !defined(__SANITIZE_ADDRESS__)
    ::setrlimit(RLIMIT_AS, &space);
#else
    (void)space;
#endif
    ::setrlimit(RLIMIT_CPU, &cpu);
}

void say(const nlohmann::json& line)
{
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int end(const char* word)
{
    say({{"end", word}});
    std::fflush(stdout);
    return 0;
}

void sayLines(const QStringList& lines)
{
    for (const QString& line : lines)
        say({{"line", line.toStdString()}});
}

int linesJob(const QByteArray& bytes, Recognise::Models& models)
{
    const ReaderInput::Picture picture = ReaderInput::picture(bytes);
    switch (picture.outcome) {
    case ReaderInput::Picture::Outcome::tooLarge:
        return end("refused");
    case ReaderInput::Picture::Outcome::notPicture:
        return end("notimage");
    case ReaderInput::Picture::Outcome::decoded:
        break;
    }
    sayLines(models.lines(picture.image));
    return end("ok");
}

int statementJob(const QByteArray& bytes)
{
    const ReaderInput::Statement statement = ReaderInput::statement(bytes);
    switch (statement.outcome) {
    case ReaderInput::Statement::Outcome::locked:
        return end("locked");
    case ReaderInput::Statement::Outcome::notPdf:
        return end("notpdf");
    case ReaderInput::Statement::Outcome::read:
        break;
    }
    sayLines(statement.lines);
    return end("ok");
}

// Standard input, read in blocks: a job's line, then its bytes.
class Input {
public:
    // The next line without its line break; false at the end of input or on a line too long.
    bool line(std::string& out)
    {
        out.clear();
        for (;;) {
            if (m_at == m_held.size() && !fill())
                return false;
            const char c = m_held[m_at++];
            if (c == '\n')
                return true;
            if (out.size() >= 64)
                return false;
            out.push_back(c);
        }
    }

    // Wipes what was read already (a job's bytes pass through here).
    void forgetRead()
    {
        ::explicit_bzero(m_held.data(), m_at);
    }

    bool bytes(QByteArray& out, std::size_t size)
    {
        out.clear();
        out.reserve(qsizetype(size));
        while (std::size_t(out.size()) < size) {
            if (m_at == m_held.size() && !fill())
                return false;
            const std::size_t take = std::min(size - std::size_t(out.size()), m_held.size() - m_at);
            out.append(m_held.data() + m_at, qsizetype(take));
            m_at += take;
        }
        return true;
    }

private:
    bool fill()
    {
        m_held.resize(1 << 16);
        m_at = 0;
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, m_held.data(), m_held.size());
            if (n < 0 && errno == EINTR)
                continue;
            m_held.resize(n > 0 ? std::size_t(n) : 0);
            return n > 0;
        }
    }

    std::string m_held;
    std::size_t m_at = 0;
};

// Whether an answer's last line is its end line, as a child that finished its job leaves it.
bool saidItsEnd(const std::string& answer)
{
    if (!answer.ends_with('\n'))
        return false;
    const std::size_t before = answer.size() < 2 ? std::string::npos : answer.rfind('\n', answer.size() - 2);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    return answer.compare(start, 7, "{\"end\":") == 0;
}

// A child forked ahead of its job: it warms itself while the helper waits for the next request,
// so the job's recognition finds its working memory already mapped and its decoders looked up
// (first touches of memory are a large part of a cold recognition). It reads one job on its
// standard input (a "l" or "s", then the bytes), answers on its standard output and ends; it never
// sees another job's bytes.
struct Spare {
    pid_t pid = -1;
    int job = -1; // the child's standard input
    int answer = -1; // its standard output
};

// A picture the helper draws itself, recognised once by each spare: strokes like letters in rows
// across a card-sized picture, nothing from outside.
QByteArray warmingPicture()
{
    QImage picture(1600, 1000, QImage::Format_Grayscale8);
    picture.fill(255);
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int row = 0; row < 4; ++row)
        for (int letter = 0; letter < 10; ++letter) {
            const int x = 100 + letter * 120;
            const int y = 150 + row * 200;
            p.drawRect(x, y, 10, 70);
            p.drawRect(x, y, 50, 10);
            p.drawRect(x, y + 30, 40, 10);
        }
    p.end();
    QByteArray pgm;
    QBuffer buffer(&pgm);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PGM");
    return pgm;
}

[[noreturn]] void spareLife(pid_t parent, Recognise::Models& models, const QByteArray& warming)
{
    // The child dies with the serving process.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    std::signal(SIGPIPE, SIG_DFL);
    // Memory freed by the warming stays with the process for the job.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    (void)models.lines(ReaderInput::picture(warming).image);
    // The job's CPU cap counts from here.
    rusage used {};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t cap = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1 + jobSeconds;
    const rlimit cpu {cap, cap};
    ::setrlimit(RLIMIT_CPU, &cpu);
    QByteArray bytes;
    if (Stdin::readRest(bytes, std::size_t(ReaderInput::maxBytes) + 1) != Stdin::Rest::read || bytes.isEmpty())
        ::_exit(1);
    const char kind = bytes.front();
    bytes.remove(0, 1);
    kind == 'l' ? linesJob(bytes, models) : statementJob(bytes);
    std::fflush(stdout);
    ::_exit(0);
}

// `foreign` is a descriptor of the job before, closed in the child.
Spare fork(Recognise::Models& models, const QByteArray& warming, int foreign = -1)
{
    int job[2];
    int answer[2];
    if (::pipe2(job, O_CLOEXEC) != 0)
        return {};
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(job[0]);
        ::close(job[1]);
        return {};
    }
    std::fflush(stdout);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The serving process's socket is not the child's: it reads its job and answers in pipes.
        if (::dup2(job[0], STDIN_FILENO) < 0 || ::dup2(answer[1], STDOUT_FILENO) < 0)
            ::_exit(1);
        // Its job ends where the serving process closes the other end: no copy of that end here.
        for (const int fd : {job[0], job[1], answer[0], answer[1], foreign})
            if (fd >= 0)
                ::close(fd);
        spareLife(parent, models, warming);
    }
    ::close(job[0]);
    ::close(answer[1]);
    if (child < 0) {
        ::close(job[1]);
        ::close(answer[0]);
        return {};
    }
    return {child, job[1], answer[0]};
}

// Hands a job to the spare.
void handOver(Spare& spare, bool lines, const QByteArray& bytes)
{
    if (spare.pid <= 0)
        return;
    const char kind = lines ? 'l' : 's';
    // A spare that died leaves a pipe that cannot be written; its answer then says so.
    if (Descriptors::writeAll(spare.job, &kind, 1))
        Descriptors::writeAll(spare.job, bytes.constData(), std::size_t(bytes.size()));
    ::close(spare.job);
    spare.job = -1;
}

// Passes the spare's answer on only when the child ended well.
void passAnswer(const Spare& spare)
{
    if (spare.pid <= 0) {
        end("failed");
        return;
    }
    std::string answer;
    // Room enough that an answer is seldom moved, leaving a copy behind in freed memory.
    answer.reserve(1 << 16);
    bool tooLong = false;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(spare.answer, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(chunk, std::size_t(n));
        if (answer.size() > maxAnswer) {
            tooLong = true;
            ::kill(spare.pid, SIGKILL);
            break;
        }
    }
    ::close(spare.answer);
    ::explicit_bzero(chunk, sizeof chunk);
    int status = 0;
    while (::waitpid(spare.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooLong || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !saidItsEnd(answer)) {
        ::explicit_bzero(answer.data(), answer.size());
        end("failed");
        return;
    }
    // Straight to the socket: no copy of the answer stays in a buffer the next child inherits.
    std::fflush(stdout);
    Descriptors::writeAll(STDOUT_FILENO, answer.data(), answer.size());
    ::explicit_bzero(answer.data(), answer.size());
}

int serve()
{
    // Loading the models is the slow part of a first reading: it is done once, here.
    Recognise::Models models;
    models.load();
    // Qt's picture decoders are found once too; none decodes anything in this process.
    (void)QImageReader::supportedImageFormats();
    // Writing to a spare that died must not end the helper.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray warming = warmingPicture();
    Spare spare = fork(models, warming);
    Input input;
    std::string job;
    QByteArray bytes;
    while (input.line(job)) {
        const std::size_t space = job.find(' ');
        if (space == std::string::npos)
            return 2;
        const std::string kind = job.substr(0, space);
        std::size_t size = 0;
        const char* from = job.data() + space + 1;
        const char* to = job.data() + job.size();
        const auto [stop, error] = std::from_chars(from, to, size);
        if (error != std::errc() || stop != to || (kind != "lines" && kind != "statement"))
            return 2;
        // The caller never sends more; after a larger size its input cannot be followed.
        if (size > std::size_t(ReaderInput::maxBytes)) {
            end("refused");
            return 2;
        }
        if (!input.bytes(bytes, size))
            break;
        handOver(spare, kind == "lines", bytes);
        // The next child warms while this one reads, so a second picture right after the first
        // finds it ready. It must not inherit this job's bytes: they are wiped before it is made.
        ::explicit_bzero(bytes.data(), std::size_t(bytes.size()));
        bytes.clear();
        input.forgetRead();
        const Spare next = fork(models, warming, spare.answer);
        passAnswer(spare);
        spare = next;
    }
    if (spare.pid > 0) {
        ::kill(spare.pid, SIGKILL);
        ::waitpid(spare.pid, nullptr, 0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::prctl(PR_SET_DUMPABLE, 0);
    if (argc == 3 && std::strcmp(argv[1], "--unlock") == 0) {
        limit(rlim_t(4) << 30, 120);
        return Unlock::run(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--codes") == 0) {
        // A frame at the pixel cap is 40 MB; the QR reader's working copies of it stay well inside.
        limit(rlim_t(1) << 30, 30);
        return ScreenCodes::run();
    }
    if (argc == 2 && std::strncmp(argv[1], "--", 2) != 0) {
        limit(rlim_t(4) << 30, 120);
        return Unlock::run(argv[1]);
    }
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0)
        return 2;
    // A decoded picture of 40 megapixels takes 160 MB; recognition's two language models and its
    // working copies stay well inside the rest. The serving process's own CPU time is the models'
    // loading and passing bytes on; each job's child sets its own, lower cap.
    limit(rlim_t(2) << 30, 2 * jobSeconds);
    // Qt finds its picture decoders through the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    return serve();
}
