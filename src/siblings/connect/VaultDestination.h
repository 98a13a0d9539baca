#pragma once
// The app's end of connecting to the Rariv: what one of the maker's apps uses to get a space of
// its own and keep files there. It makes the connect link with a one-time X25519 key and a nonce
// that it remembers, opens the sealed grant the Rariv sends back to its reply scheme with that
// key, checks the nonce, keeps the grant in a grant store and then works in the space, as the
// app, with the grant's token. A 401 from the server means the grant is gone: the destination
// forgets it. In this program the demonstration run plays the sibling apps with it.
//
// Made through make(), which loads the stored grant; the object must outlive its own awaits, so
// it is always held by a shared pointer. Main thread only.
#include "core/VaultError.h"
#include "core/account/VaultSpace.h"
#include "platform/crypto/SecretBytes.h"
#include "siblings/connect/GrantStore.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class VaultDestination : public std::enable_shared_from_this<VaultDestination> {
public:
    static inline const QString vaultScheme = QStringLiteral("quenor-vault");
    using Progress = VaultSpace::Progress;

    // Without a store: a SecretGrantStore with its default service.
    static QCoro::Task<std::shared_ptr<VaultDestination>> make(
        QString app, QString replyScheme, std::shared_ptr<GrantStore> store = nullptr);

    // The space a payload opens, working as `app` with the payload's token. Throws the JSON
    // reader's error for bytes that are not JSON, and VaultError::notConnected() when the payload
    // is not for `app`, names no http(s) server, or lacks the token or a 32-byte key.
    static VaultSpace space(const QByteArray& payload, const QString& app);

    const QString& app() const { return m_app; }
    const QString& replyScheme() const { return m_replyScheme; }
    const std::shared_ptr<GrantStore>& store() const { return m_store; }
    bool isConnected() const { return m_connected.has_value(); }
    const std::optional<VaultSpace>& connectedSpace() const { return m_connected; }
    // The "email" of the stored payload, read from the store each time.
    QCoro::Task<std::optional<QString>> email() const;

    // A new connect link; only the newest link's reply can be handled.
    QUrl connectLink();
    // True when `reply` answers the newest link and its grant is now kept. Anything else (another
    // scheme or host, nothing pending, a grant that does not open with the pending key and this
    // app's info, a missing or other nonce, an unusable payload) is false and changes nothing. A
    // store that refuses the grant is false too, and the reply can be handled again.
    QCoro::Task<bool> handle(QUrl reply);

    // The space's operations. Each throws VaultError::notConnected() when not connected and
    // forgets the grant when the server answers 401; other failures pass through unchanged.
    QCoro::Task<VaultEntry> save(
        QString file, std::optional<QString> title = std::nullopt, QString notes = {}, Progress progress = {});
    QCoro::Task<QList<VaultEntry>> list(); // without trashed entries
    QCoro::Task<QString> restore(VaultEntry entry, QString folder, Progress progress = {});
    QCoro::Task<void> trash(VaultEntry entry);
    QCoro::Task<void> untrash(VaultEntry entry);
    QCoro::Task<VaultUsage> usage();

    // Removes the stored grant and drops the space; a pending link stays answerable.
    QCoro::Task<void> forget();

private:
    VaultDestination(QString app, QString replyScheme, std::shared_ptr<GrantStore> store);

    struct Pending {
        Crypto::SecretBytes key;
        QString nonce;
    };

    VaultSpace connected() const;
    // Runs one of the space's operations on the connected space, with the not-connected and 401 rules.
    template <class T, class... Params, class... Args>
    QCoro::Task<T> guarded(QCoro::Task<T> (VaultSpace::*operation)(Params...) const, Args... args);
    // After a failed operation on `space`: a 401 forgets the grant, when it is still that one.
    QCoro::Task<void> afterFailure(VaultError error, VaultSpace space);

    QString m_app;
    QString m_replyScheme;
    std::shared_ptr<GrantStore> m_store;
    std::optional<Pending> m_pending;
    std::optional<VaultSpace> m_connected;
};
