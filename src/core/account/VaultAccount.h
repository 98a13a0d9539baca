#pragma once
// The signed-in account: who it is, the keys that open everything it owns, and the client it talks
// through. It comes into being only by signing up (registerAccount, then Pending::finish with the
// e-mailed code) or by signing in; it lives while the vault is unlocked and its keys go with it.
#include "core/account/OnceShare.h"
#include "core/account/SentLink.h"
#include "core/crypto/SecretKey.h"
#include "core/account/VaultAPI.h"
#include "core/account/VaultConnectRequest.h"
#include "core/account/VaultConnectedApp.h"
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultEntry.h"
#include "core/account/VaultRequest.h"
#include "core/account/VaultSpace.h"
#include "core/account/VaultTrust.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VaultAccount : public std::enable_shared_from_this<VaultAccount> {
public:
    using Json = nlohmann::ordered_json;

    // The rounds a server may ask for at sign-in. Outside this range the sign-in fails with
    // VaultError::unsupported() before any key is derived, so a server can neither weaken nor
    // stall the key derivation; registerAccount refuses the same range before anything is sent.
    static constexpr qint64 minRounds = 10000;
    static constexpr qint64 maxRounds = 10000000;

    // A sign-up waiting for the code the server e-mails.
    struct Pending {
        QString email; // normalised
        SecretKey secretKey;
        VaultCrypto::SymmetricKey unlock;
        std::shared_ptr<VaultAPI> api;
        QByteArray salt;
        qint64 rounds = VaultCrypto::defaultRounds;

        QCoro::Task<std::shared_ptr<VaultAccount>> finish(QString code) const;
    };

    static QCoro::Task<Pending> registerAccount(
        QString email, QString password, std::shared_ptr<VaultAPI> api, qint64 rounds = VaultCrypto::defaultRounds);
    static QCoro::Task<std::shared_ptr<VaultAccount>> signIn(
        QString email, QString password, SecretKey secretKey, std::shared_ptr<VaultAPI> api);

    // Trims spaces and tabs (not line breaks) at both ends and lower-cases (VaultText::lowerCase).
    static QString normaliseEmail(const QString& email);

    const QString& id() const { return m_id; }
    const QString& email() const { return m_email; }
    VaultAPI& api() const { return *m_api; }
    const std::shared_ptr<VaultAPI>& client() const { return m_api; }
    const VaultCrypto::SymmetricKey& accountKey() const { return m_accountKey; }
    const VaultCrypto::SymmetricKey& agreeKey() const { return m_agreeKey; }
    const VaultCrypto::SymmetricKey& signKey() const { return m_signKey; }

    // The handle of one named space; creates the space's key on first use.
    QCoro::Task<VaultSpace> space(QString name);
    // Every item of every space the account holds a key for, newest first. Items that have not
    // changed since the last call are taken from a cache instead of being opened again.
    QCoro::Task<QList<VaultEntry>> everything();
    QCoro::Task<VaultUsage> usage();

    // Writes a file item back into a folder; returns the path written (VaultFiles::restore).
    QCoro::Task<QString> restore(VaultEntry entry, QString folder, VaultCrypto::Progress progress = {});

    // --- Changes ---
    struct Changes {
        int count = 0; // how many items changed since the cursor
        std::optional<QString> now; // the next cursor, when the server gave one
        bool operator==(const Changes&) const = default;
    };
    // The sync loop's cheap question: has anything changed since `since` (none: ever)?
    QCoro::Task<Changes> changes(std::optional<QString> since);

    // --- People and sharing ---
    // An item this account shares with someone.
    struct Outgoing {
        QUuid item;
        VaultPerson person;
        bool once = false;
        std::optional<double> opened; // when the person opened it
        bool operator==(const Outgoing&) const = default;
    };
    struct Shares {
        QList<VaultEntry> incoming; // opened, each with sharedBy set
        QList<OnceShare> once;
        QList<Outgoing> outgoing;
        bool operator==(const Shares&) const = default;
    };

    // The account holder with this e-mail address (sent as typed). Throws VaultError::damaged()
    // when the answer holds no readable person.
    QCoro::Task<VaultPerson> findPerson(QString email);
    // Gives the person the item's key, sealed to the key-agreement key the server lists for them
    // and signed with this account's signing key.
    QCoro::Task<void> share(VaultEntry entry, VaultPerson person);
    QCoro::Task<void> unshare(VaultEntry entry, VaultPerson person);
    // Shares in both directions. An incoming share whose signature does not check out under the
    // sender's signing key, or whose key or item does not open, is dropped without a word.
    QCoro::Task<Shares> shares();
    // The pure part of shares(), for an answer and this account's id and key-agreement key.
    static Shares readShares(const Json& answer, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey);
    // This account's own four safety words; the other person sees the same for this account.
    QStringList safetyWords() const;

    // --- One-time shares and requests ---
    // Seals the whole record to the person (info "once:" + lower-case item id) and signs the share
    // statement; the person can reveal it once.
    QCoro::Task<void> shareOnce(VaultEntry entry, VaultPerson person);
    // Fetches a one-time share, checks the sender's signature, then opens it.
    QCoro::Task<VaultRecord> reveal(OnceShare share);
    // Asks the person for an item of a kind; the note (when not empty) is sealed to them. Returns
    // the request's id, or an empty text when the answer names none.
    QCoro::Task<QString> ask(VaultPerson person, VaultRecord::Kind kind, QString note, std::optional<OnceShare> again);
    QCoro::Task<VaultRequests> requests();
    QCoro::Task<void> answer(VaultRequest request, bool declined);
    // The pure halves of reveal() and requests(). openRevealed throws VaultError::damaged() for a
    // missing or unreadable part and a signature that does not check out, before opening anything;
    // a body that is not a record throws VaultJsonError.
    static VaultRecord openRevealed(
        const Json& answer, const OnceShare& share, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey);
    static VaultRequests readRequests(const Json& answer, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey);

    // --- One-time links ---
    // Seals the record under a key that exists only in the returned link ("<server>/v/<id>#k=…",
    // "&p=<PIN length>" with a PIN). No key, and not the PIN, outlives the call.
    QCoro::Task<QUrl> makeLink(VaultRecord record, QString pin, QString label);
    QCoro::Task<QList<SentLink>> sentLinks();
    QCoro::Task<void> cancel(SentLink link);
    static QList<SentLink> readLinks(const Json& answer, const VaultCrypto::SymmetricKey& accountKey);
    // The link's address: the server's address with "v/<id>" appended and the key in the fragment.
    static QUrl linkAddress(const QUrl& server, const QString& id, QByteArrayView linkKey, qsizetype pinLength);

    // --- Emergency access ---
    // Hands the person this account's key, sealed to them and signed; they can open the vault
    // once they asked and `days` have passed without a refusal.
    QCoro::Task<void> trust(VaultPerson person, int days);
    QCoro::Task<void> untrust(VaultPerson person);
    QCoro::Task<VaultTrusts> trusts();
    QCoro::Task<void> claim(VaultPerson owner);
    QCoro::Task<void> refuse(VaultPerson person);
    // The owner's items, each with the owner as sharedBy, by title. Nothing is opened before the
    // owner's signature over the sealed account key checks out; the opening runs on the thread pool.
    QCoro::Task<QList<VaultEntry>> inherit(VaultPerson owner);
    static VaultTrusts readTrusts(const Json& answer);
    // The pure part of inherit(). Throws VaultError::damaged() for a missing "sealed", a missing or
    // non-Base64 "signature", a signature that does not check out and an account key that does
    // not open; spaces and items that do not open are left out.
    static QList<VaultEntry> openInherited(
        const Json& answer, const VaultPerson& owner, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey);

    // --- Spaces of the maker's apps ---
    using ConnectedApp = VaultConnectedApp;
    // Everything a client needs to work in one space and nothing more: a compact JSON object with
    // "email", "server", "space", "grant", "token" (both from a new grant the server issues for
    // the space) and "key" (the space key in Base64), and "nonce" when `nonce` is not empty. The
    // space is made when it does not exist yet. Every call asks the server for a new grant.
    QCoro::Task<QByteArray> grantPayload(QString space, QString nonce);
    // The reply link for a connect request: "<reply scheme>://vault?grant=<sealed>", the payload
    // sealed to the request's key with the info "grant:" + app. A key that no grant can be sealed
    // to throws Crypto::CryptoError before the server is asked, so no grant is left unused.
    QCoro::Task<QUrl> grant(VaultConnectRequest request);
    // The grants that stand, in the server's order.
    QCoro::Task<QList<ConnectedApp>> connectedApps();
    static QList<ConnectedApp> readConnectedApps(const Json& answer);
    // Stops a grant's token at once; with `undo`, takes back the revocation just made.
    QCoro::Task<void> disconnect(QString grant, bool undo = false);

    // --- Travel Mode ---
    // While it is on, the server lists only items marked safe for travel.
    QCoro::Task<bool> travelMode();
    QCoro::Task<void> startTravelling();
    // Turning it off takes the password and Secret Key again, proven as at sign-in. A wrong one
    // fails with the server's refusal (VaultError::server).
    QCoro::Task<void> stopTravelling(QString password, SecretKey secretKey);

    // --- A second password check ---
    // Whether `password` is the one this account was signed in with, derived again off the main
    // thread and compared in constant time with a verifier kept from the sign-in. The account
    // keeps the salt, the rounds, the Secret Key and that verifier, never the password; no
    // request goes to the server. False for an account opened without a password (tests).
    QCoro::Task<bool> checkPassword(QString password) const;
    bool canCheckPassword() const { return bool(m_presence); }

    // The sealed space keys the account knows (for tests and the session's reports).
    QMap<QString, QString> spaceKeys() const { return m_spaceKeys; }

    // Opens the account object of a "verify" or "login" answer. Throws VaultError::damaged().
    VaultAccount(const Json& account, const VaultCrypto::SymmetricKey& unlock, std::shared_ptr<VaultAPI> api);

    // What a sealed text looked like: its length, its first 16 characters (the nonce) and its last
    // 24 (the tag). A new seal always has a fresh random nonce, so these name the seal itself and
    // checking an unchanged item compares a few bytes, with no copy of the sealed texts kept.
    struct SealMark {
        std::size_t size = 0;
        char ends[40] = {};
        static SealMark of(std::string_view sealed);
        bool operator==(const SealMark&) const = default;
        // Whether `sealed` carries this mark, read in place.
        bool marks(std::string_view sealed) const;
    };
    // How one listed item looked when a listing opened it: its id as listed, marks of the seals it
    // was opened from, a fingerprint of what the server keeps beside them (space, size, app,
    // times, version) and where its entry stands in that listing. An item whose seals still carry
    // the same marks is the same item: a server that kept them while changing bytes in between
    // could at most keep showing the record that opened before, as it could by never changing the
    // item at all.
    struct OpenedItem {
        char id[36];
        SealMark wrapped;
        SealMark data;
        quint64 kept = 0; // 0: read again (a time was missing or unreadable and stood as "now")
        qsizetype at = 0;
    };
    // What one listing opened: its entries as it gave them, and its items in the answer's order.
    // Shared and never changed once made, so the next listing takes unchanged entries from it
    // (the whole list by reference when nothing changed) and it passes between threads as is.
    struct Opened {
        QList<VaultEntry> entries;
        std::vector<OpenedItem> items;
    };
    using OpenedCache = std::shared_ptr<const Opened>;

    // The pure part of everything(): opens an "items" answer against the cache. Runs on the
    // thread pool. Public so benchmarks can time it without the network.
    struct Listing {
        QList<VaultEntry> entries;
        OpenedCache cache;
        int opened = 0; // how many items had to be decrypted
    };
    static Listing open(const Json& answer, const QMap<QString, QString>& spaceKeys,
        const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache);

    // The salt and rounds of a "salt" answer. Throws VaultError::damaged() for a malformed one and
    // VaultError::unsupported() for rounds out of range.
    static std::pair<QByteArray, qint64> readSalt(const Json& answer);

    int lastOpenedCount() const { return m_lastOpened; }

private:
    // Unpacks, parses and opens an "items" answer, on the pool for waiting work; the answer's pieces
    // go there, as they arrive when its body is still coming. Never on Qt's global pool: the reading
    // waits for pieces that the main thread receives, and the main thread's painting waits for the
    // global pool.
    // The listing comes back behind a pointer: a future keeps its own copy of a plain result, and
    // entries shared with that copy would be copied whole by the first change to them. None when
    // the answer stopped short or is not JSON.
    static QFuture<std::shared_ptr<Listing>> openOffThread(VaultAPI::Body answer, const QMap<QString, QString>& spaceKeys,
        const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache);
    static QCoro::Task<std::shared_ptr<VaultAccount>> openAnswer(
        Json answer, VaultCrypto::SymmetricKey unlock, std::shared_ptr<VaultAPI> api);

    // What checkPassword needs: the verifier is an HMAC keyed by the derived unlock key, so it
    // tells nothing about the key and cannot be replayed as one.
    struct Presence {
        QString email; // as the derivation took it
        QByteArray salt;
        qint64 rounds = 0;
        SecretKey secretKey;
        QByteArray verifier;
    };
    static QByteArray verifier(const VaultCrypto::SymmetricKey& unlock);
    void keepPresence(QString email, QByteArray salt, qint64 rounds, SecretKey secretKey, const VaultCrypto::SymmetricKey& unlock);

    QString m_id;
    QString m_email;
    std::shared_ptr<VaultAPI> m_api;
    VaultCrypto::SymmetricKey m_accountKey;
    VaultCrypto::SymmetricKey m_agreeKey;
    VaultCrypto::SymmetricKey m_signKey;
    QMap<QString, QString> m_spaceKeys;
    mutable std::mutex m_openedLock; // held only to copy or replace the cache
    OpenedCache m_opened;
    int m_lastOpened = 0;
    std::optional<Presence> m_presence;
};
