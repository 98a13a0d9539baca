/*
 * Holds a fixed table of known browsers and finds one by the path of its program. The comparison
 * is by exact text, so callers resolve links first: a launcher link in /usr/bin matches nothing
 * here.
 */
#include "platform/apps/Browsers.h"

namespace Browsers {

const QList<Browser>& all()
{
    using F = Browser::Family;
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. A browser installed in a further place needs its resolved path added here.
    static const QList<Browser> browsers {
        {QStringLiteral("Chromium"), F::chromium,
            {QStringLiteral("/usr/lib/chromium/chromium"), QStringLiteral("/usr/lib/chromium-browser/chromium-browser"),
                QStringLiteral("/usr/lib64/chromium-browser/chromium-browser")}},
        {QStringLiteral("Google Chrome"), F::chromium,
            {QStringLiteral("/opt/google/chrome/chrome"), QStringLiteral("/opt/google/chrome-beta/chrome")}},
        {QStringLiteral("Microsoft Edge"), F::chromium, {QStringLiteral("/opt/microsoft/msedge/msedge")}},
        {QStringLiteral("Brave"), F::chromium, {QStringLiteral("/opt/brave.com/brave/brave")}},
        {QStringLiteral("Vivaldi"), F::chromium, {QStringLiteral("/opt/vivaldi/vivaldi-bin")}},
        {QStringLiteral("Firefox"), F::firefox,
            {QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("/usr/lib/firefox/firefox"),
                QStringLiteral("/usr/lib64/firefox/firefox"), QStringLiteral("/opt/firefox/firefox")}},
    };
    return browsers;
}

std::optional<Browser> byProgram(const QString& realPath)
{
    // An empty path is what a failed program lookup gives, so it means no browser.
    if (realPath.isEmpty())
        return std::nullopt;
    for (const Browser& browser : all()) {
        if (browser.programs.contains(realPath))
            return browser;
    }
    return std::nullopt;
}

} // namespace Browsers
