// qv: the command-line helper of Quenor Rariv. It asks the running Rariv over its local socket;
// the Rariv may ask the person first.
#include "qv/Client.h"
#include "qv/NativeHost.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <vector>

namespace {

const char* const usageText
    = "usage: qv <command> [arguments]\n"
      "\n"
      "  qv list [words]                   what's in your Rariv, one item a line\n"
      "  qv get <name> [field]             one field of an item (its secret without a field)\n"
      "  qv otp <name>                     an item's one-time code as it is now\n"
      "  qv env <project>                  a project's API keys as a .env text\n"
      "  qv run <project> -- <cmd> [args]  runs cmd with the project's keys in its environment\n"
      "\n"
      "qv talks to Quenor Rariv on this computer. Quenor Rariv must be running.\n";

constexpr int failed = 1;
constexpr int usage = 2;
constexpr int noRariv = 3;

struct Answer {
    int code = failed;
    std::string out;
};

Answer ask(const QString& command, const QStringList& args)
{
    const QvClient::Result result = QvClient::send(QvClient::socketPath(), command, args);
    if (result.kind == QvClient::Result::Case::noSocket) {
        std::fputs("qv: Quenor Rariv isn't running.\n", stderr);
        return {noRariv, {}};
    }
    if (result.kind == QvClient::Result::Case::failed) {
        std::fputs("qv: Quenor Rariv didn't answer.\n", stderr);
        return {failed, {}};
    }
    const auto reply = nlohmann::json::parse(result.reply.toStdString(), nullptr, false);
    if (reply.is_object()) {
        if (const auto error = reply.find("error"); error != reply.end() && error->is_string()) {
            std::fprintf(stderr, "qv: %s\n", error->get<std::string>().c_str());
            return {failed, {}};
        }
        if (const auto out = reply.find("out"); out != reply.end())
            return {0, out->is_string() ? out->get<std::string>() : out->dump()};
    }
    std::fputs("qv: Quenor Rariv's answer wasn't understood.\n", stderr);
    return {failed, {}};
}

int print(const Answer& answer)
{
    if (answer.code != 0)
        return answer.code;
    std::fputs(answer.out.c_str(), stdout);
    if (!answer.out.empty() && answer.out.back() != '\n')
        std::fputc('\n', stdout);
    return 0;
}

int run(const QStringList& args)
{
    const qsizetype dashes = args.indexOf(QStringLiteral("--"));
    if (dashes != 1 || dashes + 1 >= args.size()) {
        std::fputs(usageText, stderr);
        return usage;
    }
    const Answer answer = ask(QStringLiteral("env"), {args.first()});
    if (answer.code != 0)
        return answer.code;
    const auto keys = QvClient::parseDotenv(QString::fromStdString(answer.out));
    if (!keys) {
        std::fputs("qv: the project's keys weren't understood.\n", stderr);
        return failed;
    }
    // Nothing runs when one name would decide which program runs or what it loads.
    for (const auto& [name, value] : *keys) {
        if (const std::optional<QString> why = QvClient::refusedName(name)) {
            std::fprintf(stderr, "qv: the project's key %s wasn't handed to the program: %s. Rename it in Quenor Rariv.\n",
                name.toLocal8Bit().constData(), why->toLocal8Bit().constData());
            return failed;
        }
    }
    // The keys go into the environment this process hands on, never onto a command line; the
    // program runs in this process's place, with no shell in between.
    for (const auto& [name, value] : *keys)
        ::setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1);
    std::vector<QByteArray> words;
    for (qsizetype i = dashes + 1; i < args.size(); ++i)
        words.push_back(args.at(i).toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv.front(), argv.data());
    std::fprintf(stderr, "qv: %s can't be run.\n", argv.front());
    return 127;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (NativeHost::startedByBrowser(arguments))
        return NativeHost::run(QvClient::socketPath(), NativeHost::extensionAllowed(arguments));
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (command == QLatin1String("list"))
        return print(ask(command, rest));
    if ((command == QLatin1String("get") && !rest.isEmpty() && rest.size() <= 2)
        || ((command == QLatin1String("env") || command == QLatin1String("otp")) && rest.size() == 1))
        return print(ask(command, rest));
    if (command == QLatin1String("run"))
        return run(rest);
    std::fputs(usageText, stderr);
    return usage;
}
