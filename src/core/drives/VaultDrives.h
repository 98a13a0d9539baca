#pragma once
// The one object through which Rariv signs in to cloud drives, keeps the sign-ins and hands out
// short-lived access tokens to the maker's sibling apps. OAuth 2.0: the authorization code with
// PKCE (S256) to sign in, the refresh-token grant for every later token. Only read-only grants are
// ever kept. Main thread only: the token cache needs no lock, and two requests for one sign-in at
// once may both renew (the later answer stays cached).
#include "core/drives/DriveConfig.h"
#include "core/drives/DriveError.h"
#include "core/drives/DriveSignIn.h"
#include "core/drives/DriveSignInStore.h"
#include "core/drives/DriveWeb.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>

class VaultDrives {
public:
    // A sign-in under way, from begin to finish; kept by the caller alone.
    struct Pending {
        DriveProvider provider = DriveProvider::google;
        QUrl url; // the authorize address to open in the browser
        QString state; // 16 characters
        QString verifier; // 48 characters
        bool operator==(const Pending&) const = default;
    };

    // No transport given: the network one.
    VaultDrives(DriveConfig config, std::shared_ptr<DriveSignInStore> store, std::shared_ptr<DriveWeb> web = {});
    virtual ~VaultDrives() = default;

    const DriveConfig& config() const { return m_config; }
    DriveSignInStore& store() { return *m_store; }
    // Ends once the stored sign-ins have been read; the synchronous readers answer from them.
    QCoro::Task<void> ready();

    // Reading (no network).
    bool canSignIn(DriveProvider provider) const;
    std::optional<DriveSignIn> signIn(DriveProvider provider) const;
    QList<DriveSignIn> signIns(DriveProvider provider) const;
    QList<DriveSignIn> allSignIns() const;
    // By label or account, spaces and tabs around it and letter case aside; no text: the oldest.
    std::optional<DriveSignIn> signIn(DriveProvider provider, const std::optional<QString>& account) const;
    bool hasSignIn(DriveProvider provider, const std::optional<QString>& account) const
    {
        return signIn(provider, account).has_value();
    }

    // Signing in and out. begin throws DriveError (notSetUp). finish exchanges the code, checks the
    // grant, identifies the account, stores the sign-in and caches the first token; it throws
    // DriveError, or SecretStoreError when the sign-in could not be kept, and then keeps nothing.
    // It does not compare the state: the caller matched the redirect's state already.
    Pending begin(DriveProvider provider) const;
    QCoro::Task<DriveSignIn> finish(Pending pending, QString code, double now);
    // The sign-in as stored, for undo, or none.
    std::optional<DriveSignIn> signOut(const DriveSignIn& signIn);
    std::optional<DriveSignIn> signOut(DriveProvider provider);
    // Saves it again (the undo of signOut); the next token request renews.
    void putBack(const DriveSignIn& signIn);

    // Tokens: cached until 120 seconds before they end, renewed after. Throws DriveError.
    QCoro::Task<DriveToken> token(DriveProvider provider, std::optional<QString> account, double now);
    QCoro::Task<DriveToken> token(DriveSignIn signIn, double now);

    // `count` characters of the PKCE alphabet, each drawn without bias.
    static QString randomWord(int count);
    // The S256 challenge of a verifier: SHA-256, base64url without padding.
    static QString challenge(const QString& verifier);
    // A form post's body: pairs sorted by name, names and values percent-encoded, "&" between.
    static QByteArray form(QList<std::pair<QString, QString>> fields);
    // The lifetime an answer's "expires_in" gives: a number as it is, anything else 3,600.
    static double seconds(const QJsonValue& expiresIn);

private:
    QCoro::Task<QJsonObject> post(DriveProvider provider, QUrl to, QList<std::pair<QString, QString>> fields);
    QCoro::Task<QJsonObject> renew(DriveSignIn signIn, DriveApp app);
    QCoro::Task<std::pair<QString, QString>> identify(DriveProvider provider, DriveApp app, QString access);

    DriveConfig m_config;
    std::shared_ptr<DriveSignInStore> m_store;
    std::shared_ptr<DriveWeb> m_web;
    QHash<QString, DriveToken> m_tokens;
};

// Signs in to nothing: every provider is not set up.
class NoDrives : public VaultDrives {
public:
    NoDrives();
};
