/*
 * Turns the browser table into sets of program paths and uses them to tell browsers from other
 * programs. currentPage() works through a chain of checks, each able to end in no page: the window
 * in front, its program, who installed it, the accessibility trust and the focused element. The
 * sets are built on first use and kept for the life of the process.
 */
#include "fill/desktop/FillBrowsers.h"

#include "platform/apps/AppHandlers.h"
#include "platform/apps/Browsers.h"

namespace FillBrowsers {

namespace {

QSet<QString> programsOf(std::optional<Browser::Family> family)
{
    QSet<QString> out;
    for (const Browser& browser : Browsers::all()) {
        if (!family || browser.family == *family) {
            for (const QString& program : browser.programs)
                out.insert(program);
        }
    }
    return out;
}

} // namespace

const QSet<QString>& browsers()
{
    static const QSet<QString> all = programsOf(std::nullopt);
    return all;
}

const QSet<QString>& extensionBrowsers()
{
    static const QSet<QString> chromium = programsOf(Browser::Family::chromium);
    return chromium;
}

bool isBrowser(const std::optional<QString>& appID)
{
    // A program whose path could not be found has no id and so counts as no browser.
    return appID && browsers().contains(*appID);
}

bool isExtensionBrowser(const std::optional<QString>& appID)
{
    return appID && extensionBrowsers().contains(*appID);
}

bool isProgramField(const PageFields::Focused& focused)
{
    return focused.outsidePages() && !isBrowser(focused.app.appID);
}

QCoro::Task<std::optional<QUrl>> currentPage(PageFields& fields, std::function<bool(const QString&)> systemOwned)
{
    const PageFields::Services& services = fields.services();
    const auto front = co_await services.windows->front();
    if (!front || front->pid <= 0)
        co_return std::nullopt;
    const QString program = co_await services.windows->program(front->pid);
    if (!isBrowser(program))
        co_return std::nullopt;
    if (!systemOwned)
        systemOwned = XdgAppHandlers::systemOwned;
    if (!systemOwned(program))
        co_return std::nullopt;
    const bool trusted = co_await fields.trusted();
    if (!trusted)
        co_return std::nullopt;
    const auto focused = co_await fields.focused();
    // Focus and front window are asked for separately and may disagree, for instance while the
    // user switches programs. Differing pids mean the address could belong to another program.
    if (!focused || focused->pid != front->pid)
        co_return std::nullopt;

    std::optional<QUrl> page = focused->page;
    // A focus inside a web area keeps that area's address even when it is none, so an unreadable
    // frame is not passed off as the tab around it.
    if (!focused->webArea) {
        const auto window = co_await services.access->windowOf(focused->element);
        // Each co_await alone in its statement: GCC 12 mishandles temporaries around one in a
        // larger expression.
        std::optional<AxElement> document;
        if (window)
            document = co_await fields.activeDocument(*window);
        if (document)
            page = co_await fields.address(*document);
    }
    if (!page || !page->scheme().startsWith(QLatin1String("http")))
        co_return std::nullopt;
    co_return page;
}

} // namespace FillBrowsers
