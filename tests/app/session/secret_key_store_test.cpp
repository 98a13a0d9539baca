/*
 * Checks a key store that files keys by email in a secret store held in memory. The tests also
 * look into that backing store directly, to see how many items there are and under which name they
 * were filed, which load() alone would not show.
 */
#include "app/session/SecretKeyStore.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

TEST(SecretKeyStore, OneItemPerLowerCasedEmail)
{
    auto memory = std::make_shared<MemorySecretStore>();
    SecretKeyStore store(memory);
    const QByteArray key(16, '\x11');
    const QByteArray newer(16, '\x22');

    EXPECT_EQ(test::runTask(store.load(QStringLiteral("ana@example.org"))), std::nullopt);
    test::runTask(store.save(key, QStringLiteral("Ana@Example.ORG")));
    EXPECT_EQ(test::runTask(store.load(QStringLiteral("ana@example.org"))), key);
    test::runTask(store.save(newer, QStringLiteral("ana@example.org")));
    EXPECT_EQ(test::runTask(store.load(QStringLiteral("ANA@EXAMPLE.ORG"))), newer);
    // Two saves under two spellings leave one item, so the second replaced the first instead of
    // landing beside it.
    EXPECT_EQ(memory->count(), 1);
    // Full Unicode lower-casing, not only ASCII.
    test::runTask(store.save(key, QStringLiteral("ÉLODIE@EXAMPLE.ORG")));
    EXPECT_EQ(test::runTask(store.load(QStringLiteral("élodie@example.org"))), key);
    EXPECT_EQ(test::runTask(memory->find(SecretKeyStore::service, QStringLiteral("élodie@example.org"))), key);
}

TEST(SecretKeyStore, OddLengthsComeBackAsStored)
{
    auto memory = std::make_shared<MemorySecretStore>();
    SecretKeyStore store(memory);
    // Written past the wrapper to plant a five-byte value; load() hands it back and does not
    // insist on 16 bytes.
    test::runTask(memory->store(SecretKeyStore::service, QStringLiteral("a@b.c"), "short", {}));
    EXPECT_EQ(test::runTask(store.load(QStringLiteral("a@b.c"))), QByteArray("short"));
}

TEST(SecretKeyStore, RefusedSaveIsReportedAndTheOldKeyStays)
{
    auto memory = std::make_shared<MemorySecretStore>();
    SecretKeyStore store(memory);
    test::runTask(store.save(QByteArray(16, '\x01'), QStringLiteral("a@b.c")));
    // Switched on only after the first save, so there is an old key to survive.
    memory->setFailWrites(true);
    EXPECT_THROW(test::runTask(store.save(QByteArray(16, '\x02'), QStringLiteral("a@b.c"))), SecretKeyStore::NotSaved);
    EXPECT_EQ(test::runTask(store.load(QStringLiteral("a@b.c"))), QByteArray(16, '\x01'));
    EXPECT_FALSE(SecretKeyStore::NotSaved::shown().isEmpty());
}
