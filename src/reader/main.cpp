// rariv-reader: the one helper that reads files from outside the vault (pictures, statements,
// locked PDFs), in a process of its own, so their large decoders never run where vault secrets
// live. One job per start; the bytes come on standard input. It runs with caps on address space
// and CPU time, writes no core file, cannot be traced by other programs of the user, and is killed
// by its caller after a minute.
//
//   rariv-reader --lines        recognises the text of a picture (a PDF: its first page at 200 dpi)
//   rariv-reader --statement    reads the text layer of a statement's first six pages
//   rariv-reader --unlock COPY  opens a locked PDF (see Unlock.cpp); a single argument that is not
//                               a job is taken as COPY, the form callers have always used
//
// --lines and --statement answer in JSON lines: {"line": "…"} for each line, in order, then one
// {"end": "ok" | "notimage" | "refused" | "locked" | "notpdf"}.
#include "reader/ReaderInput.h"
#include "reader/Recognise.h"
#include "reader/Stdin.h"
#include "reader/Unlock.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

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

bool readAll(QByteArray& out, qint64 cap)
{
    return Stdin::readRest(out, std::size_t(cap)) == Stdin::Rest::read;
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

int linesJob()
{
    QByteArray bytes;
    if (!readAll(bytes, ReaderInput::maxBytes))
        return end("refused");
    const ReaderInput::Picture picture = ReaderInput::picture(bytes);
    bytes.clear();
    switch (picture.outcome) {
    case ReaderInput::Picture::Outcome::tooLarge:
        return end("refused");
    case ReaderInput::Picture::Outcome::notPicture:
        return end("notimage");
    case ReaderInput::Picture::Outcome::decoded:
        break;
    }
    sayLines(Recognise::lines(picture.image));
    return end("ok");
}

int statementJob()
{
    QByteArray bytes;
    if (!readAll(bytes, ReaderInput::maxBytes))
        return end("refused");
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
    if (argc != 2)
        return 2;
    // A decoded picture of 40 megapixels takes 160 MB; recognition's two language models and
    // its working copies stay well inside the rest.
    limit(rlim_t(2) << 30, 60);
    // Qt finds its picture decoders through the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    if (std::strcmp(argv[1], "--lines") == 0)
        return linesJob();
    if (std::strcmp(argv[1], "--statement") == 0)
        return statementJob();
    return 2;
}
