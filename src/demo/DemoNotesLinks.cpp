// The tour's stretch from the notes to the sent links: three notes brought in, the keys by
// provider, the banking login's one-time code, quick find, the command-line helper and the browser
// helper against a private bridge socket, the overview, and one-time links (one through the link
// sheet, two made here, the first opened by the recipient's script and asked for again).
#include "app/launch/AppConfig.h"
#include "app/session/LinkRecords.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "bridge/server/LocalBridge.h"
#include "core/VaultError.h"
#include "core/account/VaultAPI.h"
#include "demo/DemoData.h"
#include "demo/DemoHelperRuns.h"
#include "demo/DemoRun.h"
#include "design/messages/Tooltips.h"
#include "fill/reach/QuickFind.h"
#include "import/sheets/NotesImportSheet.h"
#include "platform/BlockingPool.h"
#include "settings/SettingsPages.h"
#include "sharing/LinkSheet.h"
#include "window/MainView.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QtConcurrent>
#include <memory>
#include <nlohmann/json.hpp>

namespace VaultDemo {

namespace {

// A helper that has not answered by then is stopped, and the tour prints what it had said.
constexpr int helperBoundMs = 30000;
// The recipient's script opens one link against the local store.
constexpr int scriptBoundMs = 60000;

const QString alarmPin = QStringLiteral("4729");

QList<VaultNotes::Note> notes()
{
    const QString mailDomain = DemoData::email.section(QLatin1Char('@'), 1);
    const QStringList passwords {
        QStringLiteral("Netflix"),
        QStringLiteral("email: ") + DemoData::email,
        QStringLiteral("pw: Autumn-Lakes-87"),
        QString(),
        QStringLiteral("Gmail - %1@mail.%2 / Violet1984!").arg(DemoData::userName, mailDomain),
        QString(),
        QStringLiteral("Front door"),
        QStringLiteral("code 5190"),
        QString(),
        QStringLiteral("Home wifi:"),
        QStringLiteral("network: %1House").arg(DemoData::familyName),
        QStringLiteral("password: pink-ladles-35"),
    };
    // Placeholders in the providers' key forms, of the providers' lengths (45, 32 and 46).
    const QStringList keys {
        QStringLiteral("my ai key sk-ant-api03-DEMOxKEYx0000x1111x2222x3333xAAA"),
        QStringLiteral("OPENAI_API_KEY=sk-proj-DEMOxKEYx4444x5555x66667"),
        QStringLiteral("GROQ_API_KEY=gsk_DEMOxKEYx7777x8888x9999x0000x1111x2222x333"),
    };
    const QStringList codes {
        QStringLiteral("1. 4821 0937"),
        QStringLiteral("2. 6610 2458"),
        QStringLiteral("3. 7395 1184"),
        QStringLiteral("4. 3052 8876"),
    };
    const QString feed(QLatin1Char('\n'));
    return {{QStringLiteral("Passwords"), passwords.join(feed)}, {QStringLiteral("Dev keys"), keys.join(feed)},
        {QStringLiteral("Google backup codes"), codes.join(feed)}};
}

const QStringList lockingTitles {QStringLiteral("Netflix"), QStringLiteral("Gmail"), QStringLiteral("Front door"),
    QStringLiteral("Home wifi"), QStringLiteral("AI_API_KEY"), QStringLiteral("OPENAI_API_KEY")};

const QList<QStringList> helperCommands {
    {QStringLiteral("list"), QStringLiteral("stripe")},
    {QStringLiteral("get"), QStringLiteral("Online banking"), QStringLiteral("Username")},
    {QStringLiteral("env"), QStringLiteral("Shop")},
    {QStringLiteral("run"), QStringLiteral("Shop"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
        QStringLiteral("echo STRIPE_SECRET_KEY=$STRIPE_SECRET_KEY")},
};

// The sheet attached to the main window, when there is one and it is a Sheet.
Sheet* attachedSheet(const Run& run)
{
    const QList<QWidget*> sheets = Tooltips::sheets(run.window());
    return sheets.isEmpty() ? nullptr : qobject_cast<Sheet*>(sheets.first());
}

template <class Kind> Kind* attached(const Run& run)
{
    return qobject_cast<Kind*>(attachedSheet(run));
}

void dismissAttached(const Run& run)
{
    if (Sheet* sheet = attachedSheet(run))
        sheet->dismiss();
}

MainView& mainView(const Run& run)
{
    MainView* view = run.main();
    if (!view)
        throw DemoError(QStringLiteral("The main view is not shown."));
    return *view;
}

// The recipient's script: a setting of the demo (RARIV_LINK_SCRIPT), else scripts/open-link.mjs
// from the working folder, else from the checkout the application was built in.
QString linkScript()
{
    const QString given = qEnvironmentVariable("RARIV_LINK_SCRIPT");
    if (!given.isEmpty())
        return given;
    const QString relative = QStringLiteral("scripts/open-link.mjs");
    if (QFileInfo::exists(relative))
        return relative;
    const QString besideBuild = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + relative);
    return QFileInfo::exists(besideBuild) ? QDir::cleanPath(besideBuild) : relative;
}

QString linkId(const QUrl& link)
{
    return link.path().section(QLatin1Char('/'), -1);
}

QCoro::Task<void> notes(Run& run)
{
    NotesImportSheet::openOver(run.window(), false);
    co_await pause(0.4);
    if (auto* sheet = attached<NotesImportSheet>(run))
        sheet->readNotes(notes());
    co_await shot(QStringLiteral("33-bring-in-from-notes"), run.controller);

    for (int i = 1; i <= int(lockingTitles.size()); ++i) {
        if (auto* sheet = attached<NotesImportSheet>(run))
            sheet->demoLocking(i, 8, lockingTitles[i - 1] + QStringLiteral(" · Passwords"));
        co_await pause(0.35);
    }
    co_await shot(QStringLiteral("33b-locking"), run.controller);

    if (auto* sheet = attached<NotesImportSheet>(run))
        sheet->bringIn();
    co_await waitUntil(
        [&run] {
            auto* sheet = attached<NotesImportSheet>(run);
            return sheet && sheet->demoDone();
        },
        QStringLiteral("The notes sheet's end"), 90);
    // What comes next sits below the count; the sheet scrolls it into view as a person would.
    if (auto* sheet = attached<NotesImportSheet>(run)) {
        for (QWidget* up = sheet->nextSlot()->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(sheet->nextSlot(), 0, 0);
                break;
            }
    }
    co_await shot(QStringLiteral("33c-locked-whats-next"), run.controller);
}

QCoro::Task<void> codesAndQuickFind(Run& run)
{
    dismissAttached(run);
    mainView(run).choose(Shelf::ofKind(VaultRecord::Kind::secret));
    co_await shot(QStringLiteral("34-keys-by-provider"), run.controller);

    mainView(run).choose(Shelf::fixed(Shelf::Case::favourites));
    if (const auto banking = run.entryTitled(QStringLiteral("Online banking")))
        mainView(run).select(banking->id);
    co_await shot(QStringLiteral("35-one-time-code"), run.controller);

    // Opening may first ask the desktop which box has the focus; the panel is waited for, bounded.
    QuickFind& find = QuickFind::shared();
    find.toggle();
    co_await waitUntil([&find] { return find.isOpen(); }, QStringLiteral("The quick-find panel"), 20);
    find.demoSearch(QStringLiteral("bank"));
    co_await pause(0.6);
    const QList<QWidget*> panel {&find};
    co_await picture(panel, QStringLiteral("36-quick-access"));
    find.hidePanel();
}

QCoro::Task<void> bridgeSelfTest()
{
    // The bridge listens only in a folder no one else can open; the capture folder is the driver's
    // and may be readable by others, so the socket goes into a private folder inside it.
    const QString socket = shots() + QStringLiteral("/bridge/qv.sock");
    LocalBridge::shared().start(socket, true);
    const QString qv = ToolLinks::qvPath();

    const QProcessEnvironment commandEnv = HelperRuns::environment(
        {{QStringLiteral("QUENOR_RARIV_SOCKET"), socket}, {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}});
    for (const QStringList& args : helperCommands) {
        // Built in one statement and awaited in the next: GCC 12 mishandles temporaries in the awaited expression.
        QFuture<QString> run
            = QtConcurrent::run(&BlockingPool::shared(), HelperRuns::command, qv, args, commandEnv, helperBoundMs);
        const QString output = co_await run;
        say(QStringLiteral("DEMO qv %1 → %2").arg(args.join(QLatin1Char(' ')), oneLine(output)));
        flush();
    }

    // qv answers only the extensions it is built for: the demonstration's is named as one.
    const QProcessEnvironment browserEnv = HelperRuns::environment({{QStringLiteral("QUENOR_RARIV_SOCKET"), socket},
        {QStringLiteral("QUENOR_RARIV_CHROMIUM_EXTENSIONS"), DemoData::extensionId}});
    const QStringList origin {QStringLiteral("chrome-extension://%1/").arg(DemoData::extensionId)};
    const QByteArray request = QByteArrayLiteral("{\"command\":\"logins\",\"args\":[\"www.")
        + DemoData::bankHost.toUtf8() + QByteArrayLiteral("\"]}");
    QFuture<QString> asked = QtConcurrent::run(
        &BlockingPool::shared(), HelperRuns::browser, qv, origin, browserEnv, request, helperBoundMs);
    const QString reply = co_await asked;
    say(QStringLiteral("DEMO browser helper → ") + HelperRuns::maskPasswords(reply));
    flush();
}

// The recipient opens the link with its PIN, as the link's web page would.
QCoro::Task<void> openAsRecipient(QUrl link)
{
    QProcess script;
    script.setStandardOutputFile(QProcess::nullDevice());
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral("/usr/bin/env"),
        {QStringLiteral("node"), linkScript(), link.toString(QUrl::FullyEncoded), alarmPin});
    auto waited = qCoro(script);
    const bool started = co_await waited.waitForStarted(scriptBoundMs);
    if (!started)
        throw DemoError(QStringLiteral("The link-opening script could not start: %1").arg(script.errorString()));
    const bool ended = co_await waited.waitForFinished(scriptBoundMs);
    if (!ended) {
        script.kill();
        script.waitForFinished(1000);
        throw DemoError(QStringLiteral("The link-opening script did not finish."));
    }
    // A script that was not found or could not open the link fails the run here, rather than
    // leaving the sent link "not opened yet" for nobody to notice.
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        throw DemoError(QStringLiteral("The link-opening script %1 failed (exit %2).").arg(linkScript()).arg(script.exitCode()));
}

// The recipient asks for the item again, as the link's web page does: no sign-in, only the link's id.
QCoro::Task<void> askAgain(QString id)
{
    VaultAPI recipient(AppConfig::server(), QStringLiteral("web"));
    const VaultAPI::Json body {{"id", id.toStdString()}, {"note", "Back on Saturday, could you send it again?"}};
    try {
        auto asked = recipient.call(QStringLiteral("again"), body);
        co_await std::move(asked);
    } catch (const VaultError& error) {
        // Only a failure to reach the store counts; what it answers is the recipient's business.
        if (error.kind() == VaultError::Case::unreachable)
            throw;
    }
}

QCoro::Task<void> links(Run& run)
{
    mainView(run).choose(Shelf::ofKind(VaultRecord::Kind::card));
    const auto card = run.firstCard();
    if (!card)
        co_return;
    LinkSheet::present(*card, run.window());
    co_await pause(0.4);
    if (auto* sheet = attached<LinkSheet>(run))
        sheet->make();
    co_await shot(QStringLiteral("25-one-time-link"), run.controller);

    dismissAttached(run);
    const auto alarm = run.entryTitled(QStringLiteral("House alarm panel"));
    if (!alarm)
        co_return;
    const std::shared_ptr<VaultAccount> account = run.account ? run.account : run.session->account();
    if (!account)
        throw DemoError(QStringLiteral("No account is open."));
    // Each call is built in one statement and awaited in the next (GCC 12 and awaited temporaries).
    auto making = account->makeLink(alarm->record, alarmPin, DemoData::neighbour + QStringLiteral(", the dog sitter"));
    const QUrl first = co_await std::move(making);
    const QString firstId = linkId(first);
    LinkRecords::remember(firstId, alarm->id);
    co_await openAsRecipient(first);
    co_await askAgain(firstId);
    auto remaking = account->makeLink(alarm->record, alarmPin, QStringLiteral("Alarm engineer"));
    const QUrl second = co_await std::move(remaking);
    say(QStringLiteral("LINK ") + second.toString(QUrl::FullyEncoded));
    flush();
    co_await run.session->refresh();
    bool opened = false;
    for (const SentLink& sent : run.session->snapshot().links)
        opened = opened || (sent.id == firstId && sent.opened);
    if (!opened)
        throw DemoError(QStringLiteral("The first alarm link was not opened."));

    MainView& view = mainView(run);
    view.choose(Shelf::fixed(Shelf::Case::links));
    const QString key = QStringLiteral("link:") + firstId;
    view.selectKey(key);
    co_await shot(QStringLiteral("26-sent-links"), run.controller);
}

} // namespace

QCoro::Task<void> notesAndLinks(Run& run)
{
    co_await notes(run);
    co_await codesAndQuickFind(run);
    co_await bridgeSelfTest();
    mainView(run).choose(Shelf::fixed(Shelf::Case::overview));
    co_await shot(QStringLiteral("24-overview"), run.controller);
    co_await links(run);
}

} // namespace VaultDemo
