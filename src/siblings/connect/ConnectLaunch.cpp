/*
 * Fills the slots of AppShell::features() and the settings' disconnect seam with the functions
 * that handle connect links. A link is parsed once to recognise it, then travels on inside
 * AppLinks::Connect and is parsed again wherever the whole request is needed, by the sheets and by
 * the grant. install() only stores functions: the session, the main window and the standing
 * permissions are looked up when one of them runs.
 */
#include "siblings/connect/ConnectLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/session/VaultSession.h"
#include "bridge/KnownCaller.h"
#include "bridge/log/BridgeAccess.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "settings/SettingsPages.h"
#include "siblings/connect/ConnectAllSheet.h"
#include "siblings/connect/ConnectSheet.h"

#include <QFileInfo>

namespace ConnectLaunch {

namespace {

QWidget* mainWindow()
{
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? delegate->mainWindow() : nullptr;
}

// AppLinks::Connect holds just the app, the reply scheme and the link, so the request's public key
// and nonce have to be read from the link again.
std::optional<VaultConnectRequest> requestOf(const AppLinks::Connect& connect)
{
    return VaultConnectRequest::fromLink(connect.link);
}

// Callers keep the returned pointer in a local, so the account outlives their wait even if the
// session lets go of it meanwhile.
std::shared_ptr<VaultAccount> openAccount()
{
    std::shared_ptr<VaultAccount> account = VaultSession::shared().account();
    if (!account)
        throw VaultError::locked();
    return account;
}

// Takes the link by value, since the coroutine can outlive the caller's own copy. The account is
// checked first: a locked vault is reported as locked even when the link is unreadable too.
QCoro::Task<QUrl> grant(AppLinks::Connect connect)
{
    const std::shared_ptr<VaultAccount> account = openAccount();
    const std::optional<VaultConnectRequest> request = requestOf(connect);
    if (!request)
        throw VaultError::damaged();
    const QUrl reply = co_await account->grant(*request);
    co_return reply;
}

QCoro::Task<void> disconnect(QString grant, bool undo)
{
    const std::shared_ptr<VaultAccount> account = openAccount();
    co_await account->disconnect(grant, undo);
}

} // namespace

void install()
{
    AppShell::Features& features = AppShell::features();
    features.connectRequest = [](const QUrl& link) -> std::optional<AppLinks::Connect> {
        const std::optional<VaultConnectRequest> request = VaultConnectRequest::fromLink(link);
        if (!request)
            return std::nullopt;
        return AppLinks::Connect {request->app, request->replyScheme, link};
    };
    features.presentConnect = [](const AppLinks::Connect& connect, const AppSigner::Check& check) {
        if (const auto request = requestOf(connect))
            ConnectSheet::present(*request, check, mainWindow());
    };
    features.presentConnectAll = [](const QList<std::pair<AppLinks::Connect, AppSigner::Check>>& waiting) {
        ConnectAllSheet::Asking asking;
        for (const auto& [connect, check] : waiting) {
            // An entry whose link does not parse is dropped and the others are still asked about.
            // If none is left, no sheet appears.
            if (const auto request = requestOf(connect))
                asking.append({*request, check});
        }
        if (!asking.isEmpty())
            ConnectAllSheet::present(asking, mainWindow());
    };
    features.knownAppName = [](const AppLinks::Connect& connect) -> std::optional<QString> {
        const auto caller = KnownCallers::forSpace(connect.app);
        return caller ? std::optional<QString>(KnownCallers::name(*caller)) : std::nullopt;
    };
    features.alwaysAllowed = [](const AppLinks::Connect& connect) {
        const auto caller = KnownCallers::forSpace(connect.app);
        // An app id that belongs to no known caller stops at the first test, so it is never always
        // allowed.
        return caller && BridgeAccess::always().isOn(*caller);
    };
    // The installed application must be the caller's own (its desktop id) and installed by the
    // system; a test build admitted on the test store is always asked about.
    features.signedAs = [](const AppLinks::Connect& connect, const QUrl& app) {
        // The tests run from left to right: the caller must exist before its id is read, and the
        // URL must be a local file before its path is taken. Only the file name is compared here,
        // not the folder, and the signature is asked for last.
        const auto caller = KnownCallers::forSpace(connect.app);
        return caller && app.isLocalFile()
            && QFileInfo(app.toLocalFile()).fileName() == rawValue(*caller) + QStringLiteral(".desktop")
            && AppSigner::signedByQuenor(app);
    };
    features.grant = grant;
    features.recordAlwaysAllowed = [](const QString& appName) {
        BridgeAccess::record(QStringLiteral("save"), {}, appName, QStringLiteral("Always allowed"));
    };
    SettingsPages::seams().disconnect = disconnect;
}

} // namespace ConnectLaunch
