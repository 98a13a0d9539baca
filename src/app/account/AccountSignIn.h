#pragma once
// The application's sign-in to the maker's web account, independent of the vault: the session
// token the site handed out, the account's e-mail and, when the token came from the side-column
// app Tavio, its expiry and that source. Kept in the desktop's secret store (in memory under
// --demo), one item per key under the service "com.quenor.account", account "vault.<key>".
// Every change is announced with `changed` ("QuenorAccountChanged").
//
// The stored values are read once by load() and kept in memory, so that menus and the door can
// ask synchronously; every change is written through to the store in order.
#include "app/account/QuenorAccountService.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "platform/secrets/SecretStore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AccountSignIn : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("com.quenor.account");
    // The notice's name, for logs and other programs; in the process it is the `changed` signal.
    static inline const QString changedName = QStringLiteral("QuenorAccountChanged");

    // A token handed out by the side-column app.
    struct Grant {
        QString token;
        QDateTime expires;
        QString email;
        std::optional<QString> name;
    };

    // What this sign-in needs of the link with the side-column app. Until that link is installed
    // the stand-ins keep sign-in states here (issued once, accepted once, for 600 seconds), tell
    // nobody, and treat every refused token as a browser token.
    struct Sibling {
        std::function<QString()> newSignInState;
        std::function<bool(const QUrl&)> accepts;
        std::function<void(const QString& email)> signedIn;
        std::function<void()> signedOut;
        // The site refused the stored token: true when the single sign-on client took care of it
        // (the token came from the side-column app).
        std::function<bool()> refused;
        std::function<void()> signedOutOfThisApp;
        RARIV_SLOTS(newSignInState, accepts, signedIn, signedOut, refused, signedOutOfThisApp)
    };

    // The callbacks the single sign-on client is given. They hold the object weakly.
    struct Hooks {
        std::function<std::optional<QString>()> token;
        std::function<bool()> fromTavio;
        std::function<std::optional<QDateTime>()> expires;
        std::function<void(const Grant&)> keep;
        std::function<void()> forget;
        RARIV_SLOTS(token, fromTavio, expires, keep, forget)
    };

    // `clock` is the wall clock the stand-in sign-in states age by.
    AccountSignIn(std::shared_ptr<SecretStore> store, bool demo, QObject* parent = nullptr, Clock clock = {});
    ~AccountSignIn() override;

    // In memory under --demo, otherwise the desktop's secret store. Made on first use.
    static AccountSignIn& shared();

    // Reads the stored values once. Until it ends the sign-in looks signed out; changes made
    // meanwhile win over what it reads.
    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }
    // At launch: load, then tell the side-column app which account is signed in.
    QCoro::Task<void> startAtLaunch();

    std::optional<QString> email() const { return read(QStringLiteral("email")); }
    bool isSignedIn() const { return read(QStringLiteral("token")).has_value(); }
    bool isFromTavio() const { return read(QStringLiteral("source")) == QStringLiteral("tavio"); }
    // The stored expiry (seconds since 1970); nullopt when absent or not a number.
    std::optional<QDateTime> expires() const;
    const std::optional<QuenorAccountService::Details>& info() const { return m_info; }
    const std::optional<QString>& problem() const { return m_problem; }
    // Under --demo, the lower-cased e-mail that would have been told to the side-column app.
    const std::optional<QString>& demoTavioAccount() const { return m_demoTavioAccount; }

    void forget();
    Hooks tavioHooks();
    void keepFromTavio(const Grant& grant);
    void tellTavio();
    // Checks the stored token with the site.
    QCoro::Task<void> refresh();
    // Opens the site's sign-in page in the default browser.
    void signIn();
    // Takes the site's return link: true when it was accepted and stored.
    bool handle(const QUrl& url, bool quiet);
    QCoro::Task<void> signOut();

    void setSibling(Sibling sibling);
    const Sibling& sibling() const { return m_sibling; }
    // The pieces the shared sign-in is made with; the sibling link's install step fills it.
    static std::function<Sibling()>& applicationSibling();
    // How links are opened in the browser (tests record them).
    void setOpenLink(std::function<void(const QUrl&)> open) { m_openLink = std::move(open); }
    // How the signed-in toast is shown (tests record it); by default a floating toast.
    void setToast(std::function<void(const QString& text, const QString& symbol)> toast) { m_toast = std::move(toast); }
    // Ends when every change so far has reached the store.
    QCoro::Task<void> settled();

    // The stand-in sign-in states, exposed for the side-column link to take over.
    QString newSignInState();
    bool acceptsState(const QUrl& url);

signals:
    void changed();
    void writesSettled();

private:
    std::optional<QString> read(const QString& key) const;
    void write(const QString& key, const QString& value);
    void remove(const QString& key);
    void queueWrite(const QString& key, std::optional<QString> value);
    QCoro::Task<void> drain();
    static QString accountFor(const QString& key) { return QStringLiteral("vault.") + key; }

    std::shared_ptr<SecretStore> m_store;
    bool m_demo;
    Clock m_clock;
    bool m_loaded = false;
    QHash<QString, QString> m_values;
    QSet<QString> m_touched; // keys changed before load() ended
    std::deque<std::pair<QString, std::optional<QString>>> m_writes;
    bool m_draining = false;
    std::optional<QuenorAccountService::Details> m_info;
    std::optional<QString> m_problem;
    std::optional<QString> m_demoTavioAccount;
    Sibling m_sibling;
    QHash<QString, double> m_states; // stand-in sign-in states and when they were issued
    std::function<void(const QUrl&)> m_openLink;
    std::function<void(const QString&, const QString&)> m_toast;
};
