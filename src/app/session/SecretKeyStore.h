#pragma once
// Each account's Secret Key, kept on this computer in the desktop's secret store so that the vault
// opens again with the password alone. One item per account, keyed by the lower-cased e-mail.
// Under --demo the keys live only in memory and vanish with the process.
#include "platform/secrets/SecretStore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class SecretKeyStore {
public:
    static inline const QString service = QStringLiteral("com.quenor.vault.secret-key");
    static inline const QString label = QStringLiteral("Quenor Rariv Secret Key");

    // A Secret Key that could not be written; `shown()` is the text for the person.
    class NotSaved : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
        static QString shown();
    };

    explicit SecretKeyStore(std::shared_ptr<SecretStore> store);

    // The key's raw bytes as stored (whatever their length), or nullopt when none is stored or the
    // secret store cannot be read: the same as an account whose key was never saved here.
    QCoro::Task<std::optional<QByteArray>> load(QString email);

    // Replaces whatever was stored for the e-mail. Throws NotSaved when the secret store refuses,
    // so that the caller can tell the person the key still has to be kept from the Emergency Kit.
    QCoro::Task<void> save(QByteArray key, QString email);

    // The process's store: in memory under --demo, otherwise the desktop's secret store. Decided
    // at the first call.
    static SecretKeyStore& shared();

private:
    static QString accountFor(const QString& email) { return email.toLower(); }

    std::shared_ptr<SecretStore> m_store;
};
