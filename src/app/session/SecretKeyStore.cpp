/*
 * Reads and writes Secret Keys through the secret store given at construction, under a fixed
 * service name and the account's e-mail. The two directions treat a SecretStoreError differently:
 * load() prints it and answers as if nothing were stored, while save() turns it into NotSaved for
 * its caller. Other exceptions pass through both.
 */
#include "app/session/SecretKeyStore.h"

#include "app/launch/AppConfig.h"
#include "text/VaultL.h"

#include <cstdio>

QString SecretKeyStore::NotSaved::shown()
{
    return VaultL::t(QStringLiteral("Your Secret Key couldn't be saved in this computer's keyring. Keep your "
                                    "Emergency Kit: you will need the key to sign in here."),
        QStringLiteral("تعذّر حفظ مفتاحك السري في سلسلة مفاتيح هذا الحاسوب. احتفظ بمجموعة الطوارئ: "
                       "ستحتاج إلى المفتاح لتسجيل الدخول هنا."));
}

SecretKeyStore::SecretKeyStore(std::shared_ptr<SecretStore> store)
    : m_store(std::move(store))
{ }

QCoro::Task<std::optional<QByteArray>> SecretKeyStore::load(QString email)
{
    try {
        // Awaited inside the try, so that an error the lookup ends with is caught here and not by
        // the caller.
        co_return co_await m_store->find(service, accountFor(email));
    } catch (const SecretStoreError& error) {
        // Background failure with no one to show it to: one line, never the key or the e-mail.
        std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<void> SecretKeyStore::save(QByteArray key, QString email)
{
    try {
        co_await m_store->store(service, accountFor(email), std::move(key), label);
    } catch (const SecretStoreError& error) {
        // The store's message travels on as what(); the text for the person comes from shown().
        throw NotSaved(error.what());
    }
}

SecretKeyStore& SecretKeyStore::shared()
{
    // Both branches are spelled as the base pointer because the conditional needs one common type.
    static SecretKeyStore store(AppConfig::isDemo() ? std::shared_ptr<SecretStore>(new MemorySecretStore)
                                                    : std::shared_ptr<SecretStore>(new LibsecretStore));
    return store;
}
