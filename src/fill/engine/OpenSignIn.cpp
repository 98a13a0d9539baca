// Opening a login's page in a browser and signing in there, for the maker's other apps.
#include "fill/engine/FillHelper.h"

#include "core/records/VaultEntry.h"
#include "fill/desktop/FillBrowsers.h"
#include "platform/apps/AppHandlers.h"
#include "platform/apps/Browsers.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace {

QString realPath(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

// The browser of the table a name means: its full name ("Google Chrome") or its last word
// ("Chrome"), in any case.
std::optional<Browser> tableBrowser(const QString& name)
{
    for (const Browser& browser : Browsers::all()) {
        const QString last = browser.name.section(u' ', -1);
        if (browser.name.compare(name, Qt::CaseInsensitive) == 0 || last.compare(name, Qt::CaseInsensitive) == 0)
            return browser;
    }
    return std::nullopt;
}

} // namespace

FillHelper::Services::Open FillHelper::liveOpen()
{
    FillHelper::Services::Open open;
    open.installed = [](const QString& name) -> std::optional<QString> {
        const std::optional<Browser> browser = tableBrowser(name);
        for (const QString& program : browser ? browser->programs : QStringList {})
            if (QFileInfo(program).isExecutable())
                return realPath(program);
        return std::nullopt;
    };
    open.defaultProgram = []() -> std::optional<QString> {
        const XdgAppHandlers handlers;
        const std::optional<SchemeHandler> handler = handlers.handlerFor(QStringLiteral("https"));
        if (!handler)
            return std::nullopt;
        const QString program = handlers.programOf(handler->desktopFile);
        return program.isEmpty() ? std::nullopt : std::optional<QString>(program);
    };
    open.launch = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return open;
}

QCoro::Task<std::optional<QString>> FillHelper::openAndSignIn(VaultEntry entry, QUrl page, std::optional<QString> browser)
{
    const QString unsupported = QStringLiteral(
        "Rariv signs in with Firefox, Chromium, Chrome, Edge or Brave. Open the page in one of them.");
    const Services::Open open = m_services.open.launch ? m_services.open : liveOpen();
    const std::optional<QString> site = siteOf(page);

    // 1. The browser: the preferred one when it is installed, else the default; a preferred
    // browser outside the table is refused, not replaced.
    std::optional<QString> program;
    if (browser && !browser->isEmpty()) {
        if (!tableBrowser(*browser))
            co_return unsupported;
        program = open.installed(*browser);
    }
    if (!program)
        program = open.defaultProgram();
    const std::optional<Browser> chosen = program ? Browsers::byProgram(*program) : std::nullopt;
    if (!chosen)
        co_return unsupported;

    // 2. The page, in an argument list; the Chromium family shows its pages' trees only when asked
    // (which counts when this starts the browser).
    QStringList arguments;
    if (chosen->family == Browser::Family::chromium)
        arguments.append(QStringLiteral("--force-renderer-accessibility"));
    arguments.append(page.toString(QUrl::FullyEncoded));
    if (!open.launch(*program, arguments))
        co_return QStringLiteral("The browser didn't open the page.");

    // 3. Wait for that browser in front on a page of the site with a sign-in box.
    QPointer<FillHelper> self(this);
    for (int check = 0; check < openChecks; ++check) {
        co_await pause(openCheckMs);
        if (!self)
            co_return QStringLiteral("The browser didn't open the page.");
        const auto front = co_await fields().services().windows->front();
        if (!front || front->pid <= 0)
            continue;
        const QString frontProgram = co_await fields().services().windows->program(front->pid);
        if (frontProgram != *program)
            continue;
        const std::optional<QUrl> now = co_await currentPage();
        if (!now || siteOf(now) != site)
            continue;
        const PageFields::Found found = co_await fields().find(front->pid, std::nullopt);
        if (!found.user && !found.password)
            continue;
        if (!isSecure(*now))
            co_return QStringLiteral("This page isn't secure (http), so the Rariv won't fill it.");
        if (m_services.touched)
            m_services.touched();
        const FillGuard::App facts = co_await fields().owner(front->pid, front->windowClass);
        auto signing = signIn(entry, RunningApp {front->pid, facts}, site);
        const std::optional<QString> answer = co_await std::move(signing);
        co_return answer;
    }
    co_return QStringLiteral("The page opened, but no sign-in box showed up. On the sign-in page, press Ctrl+Alt+V and "
                             "Rariv fills it.");
}
