#pragma once
// The browsers filling knows, and the address of the web page in front. Programs are known by
// their resolved path, from the browser table of src/platform/apps. `browsers` are all of them:
// their pages are read for an address and a text box there may start a sign-in of two screens;
// `extensionBrowsers`, the Chromium family, are served by Rariv's browser extension, so filling
// offers no save card of its own there.
#include "fill/desktop/PageFields.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace FillBrowsers {

const QSet<QString>& browsers();
const QSet<QString>& extensionBrowsers();
bool isBrowser(const std::optional<QString>& appID);
bool isExtensionBrowser(const std::optional<QString>& appID);

// Whether a focused field is a program's own, to be offered logins by the program's name: read to
// the top of its chain, in no web area, and not in a browser. A browser's field whose page address
// cannot be read is never taken for a program's own: the browser's name says nothing of the site.
bool isProgramField(const PageFields::Focused& focused);

// The http or https page in front, or none. An address is believed only from a browser of the
// table installed by the system (`systemOwned` of its program): any program can put a web area on
// the bus and name any address in it, and web views inside other programs count as native fields.
// The address is that of the document holding the focused field (a frame's own, never the tab's
// around it), or, when the focus is in the browser's own bar, that of the tab in front. Not
// remembered: each call asks again.
QCoro::Task<std::optional<QUrl>> currentPage(
    PageFields& fields, std::function<bool(const QString& program)> systemOwned = {});

} // namespace FillBrowsers
