#pragma once
// Links of the program's scheme, quenor-vault:, routed by their host: the account site's return
// after a sign-in (signed-in), the quick actions (search, generate, lock, scan, notes, import), a
// person's request for an item (request) and the maker's apps asking for a space of their own
// (connect). What needs an unlocked vault waits until the vault is open.
//
// Links reach us from any local program (the desktop starts "quenor-rariv %u", and a second start
// hands its arguments to the running one), so nothing a link does starts work on the person's
// files or sends anything before the person has seen it in a window; the only exception is a
// connect request from an app the person always allows and whose installed program checks out.
//
// The application delegate owns one AppLinks and plays its Host: every effect outside this class
// (windows, toasts, the session, sheets of other features) goes through the Host, so the routing
// here is plain and testable.
#include "app/launch/AppSigner.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

class AppLinks {
public:
    // A connect request as far as routing needs it. Whoever grants rebuilds the whole request
    // (public key, nonce) from `link`.
    struct Connect {
        QString app; // the app tag
        QString replyScheme;
        QUrl link;
        bool operator==(const Connect&) const = default;
    };

    class Host {
    public:
        virtual ~Host() = default;

        // Shows the main window and brings the application forward.
        virtual void showMain() = 0;
        virtual bool isUnlocked() const = 0;
        // Whether the unlocked main view is shown (not the door).
        virtual bool hasMainView() const = 0;
        // Toasts over the main window.
        virtual void toast(const QString& text, const QString& symbol) = 0;
        virtual void warn(const QString& text) = 0;

        // AccountSignIn::shared().handle(url, quiet).
        virtual bool signedIn(const QUrl& url, bool quiet) = 0;

        // Quick actions.
        virtual void focusSearch() = 0; // MainView::focusSearch()
        virtual void copyNewPassword() = 0; // SafeClipboard: PasswordMaker::make(), "A strong new password"
        virtual void lock() = 0; // VaultSession::shared().lock()
        virtual void openImport() = 0; // MainView::bringIn()
        virtual void openNotesImport(bool scan) = 0; // NotesImportSheet::openOver(main window, scan)

        // Requests and connects.
        virtual void openRequest(const QUrl& link) = 0; // RequestLink::handle(link, over: main window)
        virtual std::optional<Connect> connectRequest(const QUrl& link) = 0; // VaultConnectRequest(link:)
        virtual void presentConnect(const Connect& request, const AppSigner::Check& check) = 0;
        virtual void presentConnectAll(const QList<std::pair<Connect, AppSigner::Check>>& requests) = 0;

        // The silent grant's conditions and steps.
        virtual std::optional<QString> knownAppName(const Connect& request) = 0; // KnownCaller::forSpace → name
        virtual bool alwaysAllowed(const Connect& request) = 0; // VaultAlwaysAllow::isOn
        virtual bool signedAs(const Connect& request, const QUrl& app) = 0; // KnownCaller::signedAs with its team
        virtual bool hasOpenAccount() const = 0;
        virtual QCoro::Task<QUrl> grant(Connect request) = 0; // VaultAccount::grant → reply link
        virtual QCoro::Task<void> refreshSession() = 0;
        virtual void recordAlwaysAllowed(const QString& appName) = 0; // activity line "save", "Always allowed"
        virtual void openReply(const QUrl& reply) = 0; // hands the grant to the app
    };

    explicit AppLinks(Host& host);

    // Routes one link.
    void handle(const QUrl& url);
    // Whether the host is one of the six quick actions; when it is, performs it.
    bool quickAction(const QUrl& url);
    // Opens a kept request link and answers the waiting connect requests if the vault is open.
    void answerWaitingConnect();

    const std::optional<QUrl>& waitingLink() const { return m_waitingLink; }
    const QList<Connect>& waitingConnects() const { return m_waitingConnects; }

    static bool isQuiet(const QUrl& url);

private:
    QCoro::Task<void> grantSilently(Connect request, QString appName);

    Host& m_host;
    std::optional<QUrl> m_waitingLink;
    QList<Connect> m_waitingConnects;
};
