// rariv-reader: the one helper that reads files from outside the vault (pictures, statements,
// locked PDFs), in a process of its own, so their large decoders never run where vault secrets
// live. It runs with caps on address space and CPU time, writes no core file and cannot be traced
// by other programs of the user.
//
//   rariv-reader --serve        reads pictures and statements, one job after another (below)
//   rariv-reader --unlock COPY  opens a locked PDF (see Unlock.cpp); a single argument that is not
//                               a job is taken as COPY, the form callers have always used
//
// --serve loads the recognition models once and then waits on standard input for jobs, each a
// line "lines SIZE" (the text lines of a picture; a PDF is its first page at 200 dpi) or
// "statement SIZE" (the text layer of a statement's first six pages) followed by SIZE bytes. Each
// job runs in a child forked for it alone: the child decodes and recognises under a CPU cap of its
// own and ends, so what a hostile file does to it is gone with it, and the serving process itself
// never decodes anything. A job's answer is JSON lines: {"line": "…"} for each line, in order,
// then one {"end": "ok" | "notimage" | "refused" | "locked" | "notpdf" | "failed"}; "failed" when
// the child crashed or met a cap. The helper ends at the end of its input; its caller kills it when
// a job outlasts the time limit.
#include "reader/ReaderInput.h"
#include "reader/Recognise.h"
#include "reader/Unlock.h"

#include <QCoreApplication>
#include <QImageReader>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// Runs one job in a child and passes its answer on only when the child ended well.
void runJob(bool lines, const QByteArray& bytes, Recognise::Models& models)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        end("failed");
        return;
    }
    std::fflush(stdout);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The child dies with the serving process, reads nothing more and answers into the pipe.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(pipe[1], STDOUT_FILENO) < 0)
            ::_exit(1);
        const rlimit cpu {jobSeconds, jobSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        lines ? linesJob(bytes, models) : statementJob(bytes);
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        end("failed");
        return;
    }
    std::string answer;
    bool tooLong = false;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(chunk, std::size_t(n));
        if (answer.size() > maxAnswer) {
            tooLong = true;
            ::kill(child, SIGKILL);
            break;
        }
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooLong || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !saidItsEnd(answer)) {
        end("failed");
        return;
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
}

int serve()
{
    // Loading the models is the slow part of a first reading: it is done once, here.
    Recognise::Models models;
    models.load();
    // Qt's picture decoders are found once too; none decodes anything in this process.
    (void)QImageReader::supportedImageFormats();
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
            return 0;
        runJob(kind == "lines", bytes, models);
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
    if (argc == 2 && std::strncmp(argv[1], "--", 2) != 0) {
        limit(rlim_t(4) << 30, 120);
        return Unlock::run(argv[1]);
    }
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0)
        return 2;
    // A decoded picture of 40 megapixels takes 160 MB; recognition's two language models and its
    // working copies stay well inside the rest. The serving process's own CPU time is only the
    // models' loading; each job's child has its own cap.
    limit(rlim_t(2) << 30, jobSeconds);
    // Qt finds its picture decoders through the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    return serve();
}
