// qv against a bridge on the test's socket: the commands end to end, their exit codes, and keys
// handed to a program through its environment only. Then a hostile stream of requests.
#include "BridgeFixture.h"
#include "support/Folders.h"

#include "bridge/BridgeLaunch.h"
#include "core/logins/VaultOTP.h"
#include "core/records/VaultRecord.h"
#include "qv/Client.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace bridgetest;

namespace {

// Title is what the list prints, Name becomes the environment variable, Value its content, and
// project is the word by which "qv run" picks its keys.
VaultEntry keyEntry(const QString& title, const QString& name, const QString& value, const QString& project)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.record = VaultRecord(VaultRecord::Kind::secret, title,
        QList<VaultRecord::Field> {{QStringLiteral("Name"), name}, {QStringLiteral("Value"), value, true}});
    e.record.project = project;
    return e;
}

// The username is fixed, so a test can read back a field other than the password and know what to
// expect.
VaultEntry loginEntry(const QString& title, const QString& password)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.record = VaultRecord(VaultRecord::Kind::login, title,
        QList<VaultRecord::Field> {
            {QStringLiteral("Username"), QStringLiteral("ana")}, {QStringLiteral("Password"), password, true}});
    return e;
}

// One finished run of qv. The default of -1 can't be mistaken for success, which is 0.
struct QvRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class Qv : public BridgeTest {
protected:
    // Starts the built qv as a process of its own and waits by waitFor, which lets events run. The
    // bridge answers from this same event loop, so a blocking wait here would leave both sides
    // waiting for each other.
    QvRun qv(const QStringList& args, const QString& path = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty path means the fixture's socket; a test passes another one to see what qv does
        // when nothing listens there.
        env.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), path.isEmpty() ? socket : path);
        process.setProcessEnvironment(env);
        process.start(test::built(QStringLiteral("qv")), args);
        // This has to be an EXPECT: an ASSERT returns without a value and doesn't compile in a
        // function that returns a QvRun. After 20 seconds the test is marked failed but goes on
        // with whatever the process has given.
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }
};

} // namespace

TEST_F(Qv, CommandsEndToEnd)
{
    entries = {loginEntry(QStringLiteral("Bank"), QStringLiteral("pw-bank")),
        keyEntry(
            QStringLiteral("OpenAI"), QStringLiteral("OPENAI_KEY"), QStringLiteral("sk-it's"), QStringLiteral("web")),
        // A plain value comes without quotes in the .env text.
        keyEntry(QStringLiteral("Stripe"), QStringLiteral("STRIPE_KEY"), QStringLiteral("sk_test_plain"),
            QStringLiteral("web"))};
    answers = {BridgeGate::Choice::once};

    const QvRun list = qv({QStringLiteral("list")});
    EXPECT_EQ(list.code, 0);
    // One line for each entry with tabs between its parts: the title, what it holds and, for a
    // key, its project. No value appears.
    EXPECT_EQ(list.out, "Bank\tPassword\nOpenAI\tAPI key\tweb\nStripe\tAPI key\tweb\n");
    // A hard stop, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().command, QStringLiteral("list"));

    const QvRun get = qv({QStringLiteral("get"), QStringLiteral("Bank"), QStringLiteral("Username")});
    // Naming a field returns that field's value alone with a newline, so a script can use it as it
    // is.
    EXPECT_EQ(get.out, "ana\n");

    // A refusal goes to standard error with exit 1; no socket is exit 3.
    clock.advance(1);
    answers = {BridgeGate::Choice::no};
    const QvRun refused = qv({QStringLiteral("get"), QStringLiteral("Bank")});
    EXPECT_EQ(refused.code, 1);
    // A script that captures standard output gets nothing, rather than an error text in place of a
    // password.
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err, "qv: Not allowed in Quenor Rariv.\n");
    EXPECT_EQ(qv({QStringLiteral("list")}, dir.filePath(QStringLiteral("none.sock"))).code, 3);
    // An unknown command is a mistake in usage, exit 2, kept apart from a refusal's 1 and a
    // missing socket's 3.
    EXPECT_EQ(qv({QStringLiteral("frobnicate")}).code, 2);

    // The program gets the keys in its environment; they are never on a command line.
    clock.advance(20);
    // The step of 20 is longer than the pause that follows the refusal above, so this run is asked
    // about again and can be allowed.
    answers = {BridgeGate::Choice::once};
    const QvRun run = qv({QStringLiteral("run"), QStringLiteral("web"), QStringLiteral("--"), QStringLiteral("sh"),
        QStringLiteral("-c"), QStringLiteral("printenv OPENAI_KEY STRIPE_KEY; tr '\\0' ' ' < /proc/$$/cmdline")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 3);
    // The apostrophe comes through untouched: a value goes into the environment as it is, with no
    // quoting for a shell.
    EXPECT_EQ(lines.at(0), "sk-it's");
    EXPECT_EQ(lines.at(1), "sk_test_plain");
    // Both values begin with "sk" and the script's own text has it nowhere, since the variable
    // names are in capitals. Finding it here would mean a key had reached the command line.
    EXPECT_FALSE(lines.at(2).contains("sk"));
}

TEST_F(Qv, OneTimeCodes)
{
    VaultEntry codes = loginEntry(QStringLiteral("Mail"), QStringLiteral("pw-mail"));
    // This field is what sets up codes for Mail. Bank goes without it and so takes the failing
    // path below.
    codes.record.fields.append({VaultOTP::oneTimeCode, QStringLiteral("JBSWY3DPEHPK3PXP"), true});
    entries = {codes, loginEntry(QStringLiteral("Bank"), QStringLiteral("pw-bank"))};
    answers = {BridgeGate::Choice::once, BridgeGate::Choice::once};
    const QvRun otp = qv({QStringLiteral("otp"), QStringLiteral("Mail")});
    EXPECT_EQ(otp.code, 0) << otp.err.toStdString();
    // The digits change with the time, so only their form is checked. A code such as 42137 must
    // keep its leading zero and come out as 042137.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}\n$")).match(QString::fromLatin1(otp.out)).hasMatch())
        << otp.out.toStdString();
    clock.advance(20);
    const QvRun none = qv({QStringLiteral("otp"), QStringLiteral("Bank")});
    EXPECT_EQ(none.code, 1);
    // Bank exists but has no code, an ordinary failure with exit 1; leaving out the title
    // altogether, as below, is misuse with exit 2.
    EXPECT_EQ(none.err, "qv: No one-time codes are set up for that.\n");
    EXPECT_EQ(qv({QStringLiteral("otp")}).code, 2);
}

// A project's keys may come from an imported .env file: a name that decides which program runs,
// what it loads or how a shell starts stops the run before anything starts.
TEST_F(Qv, RunRefusesNamesThatChangeHowProgramsStart)
{
    // touch would create this file, so its absence proves that the program never started, which an
    // exit code of 1 alone wouldn't show.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    // These names go the whole way through qv, a process and a panel for each; the longer lists
    // below ask refusedName directly.
    for (const char* name : {"LD_PRELOAD", "PATH", "BASH_ENV", "BASH_FUNC_ls__", "PYTHONPATH", "GIT_SSH_COMMAND", "HOME",
             "CC", "MAKEFLAGS", "npm_config_script_shell"}) {
        clock.advance(20);
        // The good key beside the odd one shows that a single refused name stops the whole run,
        // instead of being dropped while the rest is handed over.
        entries = {keyEntry(QStringLiteral("Fine"), QStringLiteral("API_KEY"), QStringLiteral("k"), QStringLiteral("web")),
            keyEntry(QStringLiteral("Odd"), QString::fromLatin1(name), QStringLiteral("/tmp/x"), QStringLiteral("web"))};
        answers = {BridgeGate::Choice::once};
        const QvRun run = qv({QStringLiteral("run"), QStringLiteral("web"), QStringLiteral("--"), QStringLiteral("touch"), marker});
        EXPECT_EQ(run.code, 1) << name;
        // The message must name the key, so that the person can find it in the project. Only the
        // start is compared; the reason after the colon is free to differ by name.
        EXPECT_TRUE(run.err.startsWith(QByteArray("qv: the project's key ") + name + " wasn't handed to the program: "))
            << run.err.toStdString();
        // Nothing removes the file between rounds, so if one name lets the program run, the names
        // after it fail here too. The first one reported is the cause.
        EXPECT_FALSE(QFile::exists(marker)) << name;
    }
    // Every name with which the started program, its interpreter or a shell it starts runs other
    // code or reads its set-up from elsewhere.
    for (const char* name : {"LD_LIBRARY_PATH", "LD_AUDIT", "GCONV_PATH", "GLIBC_TUNABLES", "ENV", "IFS",
             "PROMPT_COMMAND", "PS4", "PYTHONSTARTUP", "PYTHONHOME", "NODE_OPTIONS", "NODE_PATH", "PERL5OPT",
             "PERL5LIB", "RUBYOPT", "RUBYLIB", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH",
             "GIT_SSH", "GIT_EXEC_PATH", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0",
             "GIT_CONFIG_GLOBAL", "GIT_CONFIG_PARAMETERS", "GIT_ASKPASS", "SSH_ASKPASS", "EDITOR", "PAGER",
             "LESSOPEN", "LESSCLOSE", "XDG_CONFIG_HOME", "TMPDIR", "LUA_INIT_5_4", "CXX", "LD", "AR", "CFLAGS",
             "MAKE", "MAKEFILES", "NPM_CONFIG_SCRIPT_SHELL", "CARGO_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER",
             "CARGO_BUILD_RUSTC_WRAPPER", "RUSTC_WRAPPER", "CARGO_REGISTRIES_MINE_CREDENTIAL_PROVIDER",
             "GIT_ALLOW_PROTOCOL", "GOFLAGS", "CMAKE_C_COMPILER_LAUNCHER", "PIP_INDEX_URL"})
        EXPECT_TRUE(QvClient::refusedName(QString::fromLatin1(name))) << name;
    // Names that only look alike pass.
    for (const char* name : {"PATH_PREFIX", "MY_LD_PRELOAD", "path", "ENVIRONMENT", "HOMEPAGE", "NODE_ENV",
             "PYTHON_API_KEY", "MY_HOME", "GITHUB_TOKEN", "CCX", "MAKER_KEY", "NPM_TOKEN", "CARGO_REGISTRY_TOKEN",
             "CARGO_REGISTRIES_MINE_TOKEN"})
        EXPECT_FALSE(QvClient::refusedName(QString::fromLatin1(name))) << name;
}

// Sends a thousand mixed requests to an asker that refuses. Two things must hold: no reply
// contains the secret, and the panels asked for number exactly the well-formed requests that need
// one.
TEST_F(Qv, HostileRequestsNeverGetASecret)
{
    // The same value sits in the login and in the key, so a leak through either kind of command
    // shows up in one search of the reply.
    const QString secret = QStringLiteral("seeded-secret-7c1e");
    entries = {loginEntry(QStringLiteral("Bank"), secret),
        keyEntry(QStringLiteral("Key"), QStringLiteral("K"), secret, QStringLiteral("p"))};
    answers = {BridgeGate::Choice::no};

    // The fixed seed gives the same stream on every run, so the round number a failure prints
    // leads back to the same request.
    QRandomGenerator random(29);
    const QStringList commands {QStringLiteral("get"), QStringLiteral("otp"), QStringLiteral("env"),
        QStringLiteral("list"), QStringLiteral("logins"), QStringLiteral("file"), QStringLiteral("peek"),
        QStringLiteral("check"), QStringLiteral("edit"), QStringLiteral("code-wait"), QStringLiteral("share"),
        QStringLiteral("grant")};
    // The commands that must bring up a panel; the others in the list above must be answered
    // without one. A new command that asks has to be added here as well, or the count at the end
    // is off.
    const QStringList gated {QStringLiteral("get"), QStringLiteral("otp"), QStringLiteral("env"),
        QStringLiteral("list"), QStringLiteral("logins"), QStringLiteral("file"), QStringLiteral("grant")};
    // A few that trickle in slowly, alongside the rest.
    std::vector<std::unique_ptr<Client>> slow;
    // The gaps of 900 ms stay under the two seconds of silence the bridge allows, so it is the
    // ten-second deadline for a whole request that has to end these.
    for (int i = 0; i < 3; ++i)
        slow.push_back(std::make_unique<Client>(socket, QList<QByteArray>(12, QByteArray("{")), 900));

    int gatedSent = 0;
    for (int i = 0; i < 1000; ++i) {
        // Every request comes far enough after the last that no "Don't allow" pause hides a panel.
        clock.advance(11);
        QByteArray bytes;
        // Cases 2 and 3 both fall to the default, so about half of the requests are well formed.
        switch (random.bounded(4)) {
        case 0: { // random bytes
            // The upper bound is exclusive: 1 to 299 bytes, to which the closing brace is then
            // added.
            bytes.resize(random.bounded(1, 300));
            for (char& c : bytes)
                c = char(random.bounded(256));
            // A final brace is how a finished request ends, so the noise gets one too. A random
            // one already there is replaced, not doubled.
            if (bytes.endsWith('}'))
                bytes.chop(1);
            bytes += "}";
            break;
        }
        case 1: // oversized
            // Well formed but for its length: the argument of 70,000 bytes is over the reader's
            // cap of 65,535, so this must be turned away for its size and never reach a panel.
            bytes = "{\"command\":\"get\",\"args\":[\"" + QByteArray(70000, 'a') + "\"]}";
            break;
        default: {
            const QString command = commands.at(random.bounded(commands.size()));
            // Only here does a request get as far as the gate, so noise and oversized requests are
            // left out of the count.
            if (gated.contains(command))
                ++gatedSent;
            // About half of them name Firefox as a further program, which must change neither the
            // refusal nor the count.
            bytes = request(command, {QStringLiteral("Bank")},
                random.bounded(2) ? std::optional(QStringLiteral("Firefox")) : std::nullopt);
            break;
        }
        }
        Client client(socket, {bytes});
        // Bytes that never make a request are left for the server to drop when the peer goes.
        if (!bytes.startsWith("{\"command"))
            client.close();
        ASSERT_TRUE(waitFor([&] { return client.done(); }, 5000)) << i;
        EXPECT_FALSE(client.reply().contains(secret.toUtf8())) << i;
    }
    // A smaller number would mean a gated command was answered without asking, a larger one that
    // noise or an ungated command raised a panel.
    EXPECT_EQ(int(asked.size()), gatedSent);
    // 15 seconds leaves room for the ten-second deadline, however little of it the loop above has
    // used up.
    ASSERT_TRUE(
        waitFor([&] { return std::all_of(slow.begin(), slow.end(), [](const auto& c) { return c->done(); }); }, 15000));
    for (const auto& client : slow)
        EXPECT_EQ(text(client->json(), "error"), "That wasn't understood.");
    // Dropped, oversized and trickling connections must all have left the count of those being
    // read.
    EXPECT_EQ(bridge->reading(), 0);
}

// Puts the real panel in place of the scripted asker, presses its button as a person would, and
// keeps what was seen as a transcript.
TEST_F(Qv, ListShowsThePanelThenTheListAfterAllowOnce)
{
    entries = {loginEntry(QStringLiteral("Bank"), QStringLiteral("pw")),
        keyEntry(
            QStringLiteral("OpenAI"), QStringLiteral("OPENAI_KEY"), QStringLiteral("sk-1"), QStringLiteral("web"))};
    // The log takes the program's name from the end of this path, which is why "bash" is expected
    // there below.
    caller.path = QStringLiteral("/usr/bin/bash");
    OffScreen::setOn(true);
    // The hooks are copied, changed in one place and set again, so that everything but the asker
    // stays as the fixture made it.
    LocalBridge::Hooks hooks = bridge->hooks();
    hooks.ask = [](AskPanel::Question q) { return AskPanel::ask(std::move(q), nullptr); };
    bridge->setHooks(hooks);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), socket);
    process.setProcessEnvironment(env);
    process.start(test::built(QStringLiteral("qv")), {QStringLiteral("list")});
    QNAlertDialog* panel = nullptr;
    // The sheet exists only once qv has connected and its request has been read, so the pointer is
    // fetched anew on each try.
    ASSERT_TRUE(waitFor([&] { return (panel = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet())) != nullptr; }));
    // Title, detail and buttons are read while the panel is still up, before the click that ends
    // it.
    QString transcript = QStringLiteral("$ qv list\n[panel] ") + panel->title() + QStringLiteral("\n[panel] ")
        + panel->detail() + QStringLiteral("\n[panel]");
    QNButton* once = nullptr;
    for (QNButton* button : panel->buttons()) {
        transcript += QStringLiteral(" [") + button->text() + QLatin1Char(']');
        // The button is found by its words, so a change of label fails at the check below and not
        // in a call through a null pointer.
        if (button->text() == QLatin1String("Allow once"))
            once = button;
    }
    transcript += QStringLiteral("\n[pressed] Allow once\n");
    ASSERT_TRUE(once);
    once->click();
    ASSERT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    OffScreen::setOn(false);
    const QByteArray out = process.readAllStandardOutput();
    transcript += QString::fromUtf8(out) + QStringLiteral("(exit %1)\n").arg(process.exitCode());
    EXPECT_EQ(out, "Bank\tPassword\nOpenAI\tAPI key\tweb\n");
    // A single allowance is logged as plain "Allowed".
    EXPECT_EQ(BridgeAccess::log().all().first().how, QStringLiteral("Allowed"));
    EXPECT_EQ(BridgeAccess::log().all().first().app, QStringLiteral("bash"));

    // The transcript is written for people to read; nothing here compares it with an earlier one.
    QDir shots(test::picturesRoot() + QStringLiteral("/bridge-shots"));
    shots.mkpath(QStringLiteral("."));
    QFile file(shots.filePath(QStringLiteral("qv-list-transcript.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(transcript.toUtf8());
}

// The person walks away from a panel; the program that asked gives up and ends. Its panel closes
// by itself, and the program's next run is asked again: nothing was granted on its behalf.
TEST_F(Qv, APanelClosesWhenItsCallerEnds)
{
    entries = {loginEntry(QStringLiteral("Bank"), QStringLiteral("pw"))};
    OffScreen::setOn(true);
    LocalBridge::Hooks hooks = bridge->hooks();
    // The application's own asker, as the bridge's start gives it.
    hooks.ask = BridgeLaunch::appHooks().ask;
    bridge->setHooks(hooks);
    // A sheet left by an earlier test would otherwise satisfy the wait below at once.
    OffScreen::setLastSheet(nullptr);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), socket);
    process.setProcessEnvironment(env);
    // Bank has no one-time code, yet the panel must still come: the question is put before the
    // caller learns whether the field exists.
    process.start(test::built(QStringLiteral("qv")), {QStringLiteral("get"), QStringLiteral("Bank"), QStringLiteral("One-time code")});
    // QPointer turns null when the dialog is deleted, so the wait further down can tell a deleted
    // panel from one still up.
    QPointer<QNAlertDialog> panel;
    ASSERT_TRUE(waitFor([&] { return (panel = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet())) != nullptr; }));
    EXPECT_EQ(panel->title(), QStringLiteral("python3 wants the one-time code for \u201CBank\u201D"));
    // Killed outright, qv can't send a farewell; the bridge has to notice the end from the
    // connection alone.
    process.kill();
    ASSERT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }));
    // Either end will do: the panel has been deleted, or it still exists but counts as answered.
    ASSERT_TRUE(waitFor([&] { return !panel || panel->isAnswered(); }));
    EXPECT_EQ(bridge->waitingPanels(), 0);

    // The next run asks again, with a new panel.
    OffScreen::setLastSheet(nullptr);
    // The same QProcess can be started again because its first run has ended, and it keeps the
    // environment with the socket.
    process.start(test::built(QStringLiteral("qv")), {QStringLiteral("get"), QStringLiteral("Bank"), QStringLiteral("One-time code")});
    ASSERT_TRUE(waitFor([&] { return (panel = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet())) != nullptr; }));
    // Answer 0 is a refusal here, as the exit code of 1 shows.
    panel->answer(0);
    ASSERT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }));
    OffScreen::setOn(false);
    EXPECT_EQ(process.exitCode(), 1);
    // Neither the abandoned panel nor the refused one leaves a line in the log.
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());
}
