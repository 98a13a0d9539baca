#pragma once
// The running application's side of links and the main menu: the hosts that AppLinks and MainMenu
// act through, made of the delegate, the session, the account sign-in, the clipboard and toasts.
// Features that arrive later (the main view, import sheets, sharing, connect sheets, the bridge's
// known callers) plug their pieces into `features()`; a piece nobody supplied does nothing, and a
// connect request is refused until a parser is supplied.
//
// installShell() plugs the menu, the links and the account sign-in into the delegate's launch.
#include "app/launch/AppLinks.h"
#include "app/launch/MainMenu.h"
#include "platform/SeamSlots.h"

#include <functional>

class QWidget;

namespace AppShell {

struct Features {
    // The main view.
    std::function<bool()> hasMainView;
    std::function<void()> focusSearch;
    std::function<void()> focusSearchField;
    std::function<void()> showNew;
    std::function<void()> reloadMain;
    // Sheets over the main window.
    std::function<void()> openImport;
    std::function<void()> openKeysImport;
    std::function<void(bool scan)> openNotesImport;
    std::function<void()> openSettings;
    std::function<void()> ask;
    std::function<void()> addPhone;
    std::function<void(MainMenu::ExportStyle)> exportFor;
    std::function<void(const QUrl&)> openRequest;
    // Connect requests from the maker's apps.
    std::function<std::optional<AppLinks::Connect>(const QUrl&)> connectRequest;
    std::function<void(const AppLinks::Connect&, const AppSigner::Check&)> presentConnect;
    std::function<void(const QList<std::pair<AppLinks::Connect, AppSigner::Check>>&)> presentConnectAll;
    std::function<std::optional<QString>(const AppLinks::Connect&)> knownAppName;
    std::function<bool(const AppLinks::Connect&)> alwaysAllowed;
    std::function<bool(const AppLinks::Connect&, const QUrl&)> signedAs;
    std::function<QCoro::Task<QUrl>(AppLinks::Connect)> grant;
    std::function<void(const QString& appName)> recordAlwaysAllowed;
    // A newly opened vault has loaded for the first time, over the main window.
    std::function<void(QWidget* window)> vaultLoaded;
    // The updater's menu item.
    std::function<QAction*()> updateItem;
    RARIV_SLOTS(hasMainView, focusSearch, focusSearchField, showNew, reloadMain, openImport, openKeysImport,
        openNotesImport, openSettings, ask, addPhone, exportFor, openRequest, connectRequest, presentConnect,
        presentConnectAll, knownAppName, alwaysAllowed, signedAs, grant, recordAlwaysAllowed, vaultLoaded, updateItem)
};
Features& features();

// The process's links and menu, made on first use.
AppLinks& links();
MainMenu& menu();

// Fills the delegate's launch steps for the menu, links and the account sign-in: buildMainMenu
// (the bar goes onto the main window once it exists), handleLink, tellTavio (after reading the
// stored sign-in) and refreshAccountSignIn.
void installShell();

} // namespace AppShell
