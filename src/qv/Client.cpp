#include "qv/Client.h"

#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace QvClient {

QString socketPath()
{
    const QString given = qEnvironmentVariable("QUENOR_RARIV_SOCKET");
    if (!given.isEmpty())
        return given;
    return QDir(SingleInstance::defaultFolder()).filePath(QStringLiteral("qv.sock"));
}

Result send(const QString& path, const QString& command, const QStringList& args, std::optional<int> waitSeconds)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return {Result::Case::noSocket, {}};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {Result::Case::failed, {}};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {Result::Case::noSocket, {}};
    }
    nlohmann::json request = {{"command", command.toStdString()}, {"args", nlohmann::json::array()}};
    for (const QString& arg : args)
        request["args"].push_back(arg.toStdString());
    const std::string text = request.dump();
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return {Result::Case::failed, {}};
        }
        sent += size_t(n);
    }
    // The reply comes once the request is answered, possibly after a panel; then the Rariv closes.
    QByteArray reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds.value_or(0));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (waitSeconds && left.count() <= 0)
            break;
        pollfd wait {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, waitSeconds ? int(left.count()) : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            break;
        if (n == 0) {
            ::close(fd);
            return {Result::Case::reply, reply};
        }
        reply.append(buffer, n);
        if (reply.size() > (64 << 20))
            break;
    }
    ::close(fd);
    return {Result::Case::failed, {}};
}

std::optional<QList<std::pair<QString, QString>>> parseDotenv(const QString& text)
{
    QList<std::pair<QString, QString>> out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq);
        const QString quoted = line.mid(eq + 1);
        // A value with nothing special in it comes as it is, without quotes.
        if (quoted.isEmpty() || (quoted.front() != QLatin1Char('"') && quoted.front() != QLatin1Char('\''))) {
            out.append({key, quoted});
            continue;
        }
        if (quoted.size() < 2 || quoted.back() != quoted.front())
            return std::nullopt;
        const QString inner = quoted.mid(1, quoted.size() - 2);
        if (quoted.front() == QLatin1Char('\'')) {
            out.append({key, inner});
            continue;
        }
        if (quoted.front() != QLatin1Char('"'))
            return std::nullopt;
        QString value;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            QChar c = inner.at(i);
            if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
                c = inner.at(++i);
                value += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c == QLatin1Char('r') ? QChar(QLatin1Char('\r')) : c;
            } else {
                value += c;
            }
        }
        out.append({key, value});
    }
    return out;
}

namespace {

enum class Why { loads, runs, interprets, setUp, shell };

struct Refused {
    const char* name;
    bool prefix; // every name that begins so
    Why why;
};

// Names a program, the interpreter it is written for, or a shell it starts reads before doing
// what it was asked, and with which a project key (an imported .env file, an item shared by
// someone else) would make it run code of the key's writer or read its set-up from a folder of
// theirs. Names only alike ("PATH_PREFIX", "MY_LD_PRELOAD", lower-case "path") pass.
const Refused refusedNames[] = {
    // The dynamic loader and the C library: libraries put first or searched first, auditing
    // libraries, character-set and locale modules, tunables that pick library variants.
    {"LD_", true, Why::loads},
    {"GCONV_PATH", false, Why::loads},
    {"GLIBC_TUNABLES", false, Why::loads},
    {"LOCPATH", false, Why::loads},
    {"NLSPATH", false, Why::loads},
    // Which program a bare name runs, and the helpers programs start on their own: editors,
    // pagers, password prompts, ssh in place of git's, git's own programs and hooks.
    {"PATH", false, Why::runs},
    {"EDITOR", false, Why::runs},
    {"VISUAL", false, Why::runs},
    {"PAGER", false, Why::runs},
    {"MANPAGER", false, Why::runs},
    {"BROWSER", false, Why::runs},
    {"SSH_ASKPASS", false, Why::runs},
    {"SUDO_ASKPASS", false, Why::runs},
    {"GIT_ASKPASS", false, Why::runs},
    {"GIT_SSH", false, Why::runs},
    {"GIT_SSH_COMMAND", false, Why::runs},
    {"GIT_EXEC_PATH", false, Why::runs},
    {"GIT_EDITOR", false, Why::runs},
    {"GIT_PAGER", false, Why::runs},
    {"GIT_SEQUENCE_EDITOR", false, Why::runs},
    {"GIT_EXTERNAL_DIFF", false, Why::runs},
    {"GIT_PROXY_COMMAND", false, Why::runs},
    {"GIT_TEMPLATE_DIR", false, Why::runs},
    {"GIT_MAN_VIEWER", false, Why::runs},
    // Lets git's "ext::" remotes run commands, and a shared repository folder brings its hooks.
    {"GIT_ALLOW_PROTOCOL", false, Why::runs},
    {"GIT_PROTOCOL_FROM_USER", false, Why::runs},
    {"GIT_COMMON_DIR", false, Why::setUp},
    // Build and package tools: the compilers, linkers and archivers make and its kin run, their
    // flags (a plug-in, another folder of the compiler's own programs), make's own options and
    // makefiles, and the package managers' settings (npm's and pnpm's script shell, cargo's
    // runners, linkers, wrappers and credential helpers, pip's and bundler's sources, go's
    // tool wrappers and toolchains).
    {"CC", false, Why::runs},
    {"CXX", false, Why::runs},
    {"CPP", false, Why::runs},
    {"LD", false, Why::runs},
    {"AR", false, Why::runs},
    {"AS", false, Why::runs},
    {"NM", false, Why::runs},
    {"RANLIB", false, Why::runs},
    {"STRIP", false, Why::runs},
    {"OBJCOPY", false, Why::runs},
    {"OBJDUMP", false, Why::runs},
    {"FC", false, Why::runs},
    {"F77", false, Why::runs},
    {"YACC", false, Why::runs},
    {"LEX", false, Why::runs},
    {"M4", false, Why::runs},
    {"CFLAGS", false, Why::runs},
    {"CXXFLAGS", false, Why::runs},
    {"CPPFLAGS", false, Why::runs},
    {"LDFLAGS", false, Why::runs},
    {"LDLIBS", false, Why::runs},
    {"COMPILER_PATH", false, Why::runs},
    {"GCC_EXEC_PREFIX", false, Why::runs},
    {"CCACHE_", true, Why::runs},
    {"PKG_CONFIG", true, Why::setUp},
    {"CMAKE_", true, Why::runs},
    {"MAKE", false, Why::runs},
    {"MAKEFLAGS", false, Why::runs},
    {"MFLAGS", false, Why::runs},
    {"GNUMAKEFLAGS", false, Why::runs},
    {"MAKEFILES", false, Why::runs},
    {"MAKEOVERRIDES", false, Why::runs},
    {"npm_config_", true, Why::runs},
    {"NPM_CONFIG_", true, Why::runs},
    {"YARN_", true, Why::runs},
    {"CARGO_HOME", false, Why::setUp},
    {"CARGO_BUILD_", true, Why::runs},
    {"CARGO_TARGET_", true, Why::runs},
    {"CARGO_HOST_", true, Why::runs},
    {"CARGO_ALIAS_", true, Why::runs},
    {"CARGO_ENCODED_RUSTFLAGS", false, Why::runs},
    {"CARGO_UNSTABLE_", true, Why::runs},
    {"RUSTC", true, Why::runs},
    {"RUSTDOC", true, Why::runs},
    {"RUSTFLAGS", false, Why::runs},
    {"RUSTUP_", true, Why::runs},
    {"PIP_", true, Why::runs},
    {"BUNDLE_", true, Why::setUp},
    {"GOFLAGS", false, Why::runs},
    {"GOTOOLCHAIN", false, Why::runs},
    {"GOROOT", false, Why::runs},
    {"GOENV", false, Why::setUp},
    {"GOCACHEPROG", false, Why::runs},
    {"CGO_", true, Why::runs},
    // less runs these around every file it shows.
    {"LESSOPEN", false, Why::runs},
    {"LESSCLOSE", false, Why::runs},
    {"LESSEDIT", false, Why::runs},
    // Interpreters: modules searched first, start-up files, options that load code
    // (PYTHONPATH finds a planted sitecustomize.py, NODE_OPTIONS takes --require, PERL5OPT -M).
    {"PYTHONPATH", false, Why::interprets},
    {"PYTHONSTARTUP", false, Why::interprets},
    {"PYTHONHOME", false, Why::interprets},
    {"PYTHONUSERBASE", false, Why::interprets},
    {"PYTHONPLATLIBDIR", false, Why::interprets},
    {"PYTHONBREAKPOINT", false, Why::interprets},
    {"NODE_OPTIONS", false, Why::interprets},
    {"NODE_PATH", false, Why::interprets},
    {"NODE_REPL_EXTERNAL_MODULE", false, Why::interprets},
    {"PERL5OPT", false, Why::interprets},
    {"PERL5LIB", false, Why::interprets},
    {"PERLLIB", false, Why::interprets},
    {"PERL5DB", false, Why::interprets},
    {"RUBYOPT", false, Why::interprets},
    {"RUBYLIB", false, Why::interprets},
    {"GEM_HOME", false, Why::interprets},
    {"GEM_PATH", false, Why::interprets},
    {"JAVA_TOOL_OPTIONS", false, Why::interprets},
    {"_JAVA_OPTIONS", false, Why::interprets},
    {"JDK_JAVA_OPTIONS", false, Why::interprets},
    {"CLASSPATH", false, Why::interprets},
    {"JAVA_HOME", false, Why::interprets},
    {"LUA_INIT", true, Why::interprets},
    {"LUA_PATH", true, Why::interprets},
    {"LUA_CPATH", true, Why::interprets},
    {"TCLLIBPATH", false, Why::interprets},
    {"PHPRC", false, Why::interprets},
    {"PHP_INI_SCAN_DIR", false, Why::interprets},
    {"R_PROFILE", true, Why::interprets},
    {"R_ENVIRON", true, Why::interprets},
    // Where programs read their set-up (and so the commands it names): the home and XDG folders,
    // git's configuration and repository, the temporary folder scripts run files from, readline's
    // and zsh's start files, the key ring gpg trusts.
    {"HOME", false, Why::setUp},
    {"XDG_CONFIG_HOME", false, Why::setUp},
    {"XDG_CONFIG_DIRS", false, Why::setUp},
    {"XDG_DATA_HOME", false, Why::setUp},
    {"XDG_DATA_DIRS", false, Why::setUp},
    {"TMPDIR", false, Why::setUp},
    {"GIT_CONFIG", true, Why::setUp},
    {"GIT_DIR", false, Why::setUp},
    {"GIT_WORK_TREE", false, Why::setUp},
    {"INPUTRC", false, Why::setUp},
    {"ZDOTDIR", false, Why::setUp},
    {"GNUPGHOME", false, Why::setUp},
    // What sh, bash and their kin read as they start, expand in prompts and traces, or use as
    // they split words: each can hold a command.
    {"BASH_ENV", false, Why::shell},
    {"ENV", false, Why::shell},
    {"IFS", false, Why::shell},
    {"SHELLOPTS", false, Why::shell},
    {"BASHOPTS", false, Why::shell},
    {"PS0", false, Why::shell},
    {"PS1", false, Why::shell},
    {"PS2", false, Why::shell},
    {"PS4", false, Why::shell},
    {"PROMPT_COMMAND", false, Why::shell},
    {"CDPATH", false, Why::shell},
    {"GLOBIGNORE", false, Why::shell},
    {"BASH_XTRACEFD", false, Why::shell},
    {"SHELL", false, Why::shell},
    {"FPATH", false, Why::shell},
    {"BASH_FUNC_", true, Why::shell},
};

QString because(Why why)
{
    switch (why) {
    case Why::loads:
        return QStringLiteral("it changes what is loaded into the program");
    case Why::runs:
        return QStringLiteral("it changes which program runs");
    case Why::interprets:
        return QStringLiteral("it makes the program's interpreter run other code");
    case Why::setUp:
        return QStringLiteral("it changes where the program reads its set-up");
    case Why::shell:
        return QStringLiteral("it changes how shells start");
    }
    return {};
}

} // namespace

std::optional<QString> refusedName(const QString& name)
{
    for (const Refused& refused : refusedNames) {
        const QLatin1String listed(refused.name);
        if (refused.prefix ? name.startsWith(listed) : name == listed)
            return because(refused.why);
    }
    // Cargo runs the credential helper a registry's setting names (its token beside it is a key
    // like any other).
    if (name.startsWith(QLatin1String("CARGO_"))
        && (name.endsWith(QLatin1String("_CREDENTIAL_PROVIDER")) || name.endsWith(QLatin1String("_CREDENTIAL_PROVIDERS"))))
        return because(Why::runs);
    return std::nullopt;
}

} // namespace QvClient
