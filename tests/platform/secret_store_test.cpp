/*
 * Runs one shared set of checks against two secret stores, one in memory and one backed by the
 * desktop's Secret Service, so both must answer alike. Each store call is a coroutine task that
 * runTask drives to its end, so the steps run strictly in order and an error comes out as an
 * exception. The in-memory store is also tested for its item count and refused writes. For the
 * service-backed one, the service is asked directly over D-Bus, past the store.
 */
#include "SessionBus.h"
#include "platform/secrets/SecretStore.h"
#include "support/RunTask.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace {

using Attributes = QMap<QString, QString>;

// The Secret Service's own object paths of the items matching service and account, asked of the
// service directly so that the test sees what is really stored.
QStringList itemPaths(const QString& service, const QString& account)
{
    // QtDBus can only marshal a string map as an argument once its type is registered, so this
    // comes before the message is built.
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("SearchItems"));
    call << QVariant::fromValue(
        Attributes {{QStringLiteral("service"), service}, {QStringLiteral("account"), account}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QStringList paths;
    // The service answers with unlocked and locked items as two separate lists, so walking all
    // arguments counts a locked item too.
    for (const QVariant& list : reply.arguments()) {
        for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(list))
            paths << path.path();
    }
    return paths;
}

// One contract for both stores: what the Secret Key store and the other keepers of secrets rely on.
void checkContract(SecretStore& store)
{
    const QString service = QStringLiteral("com.quenor.test.secret");
    // The length is given because the value starts with a zero byte: measured as a C string it
    // would be empty, not 8 bytes.
    const QByteArray first("\x00\x01\xfe\xff key", 8);
    const QByteArray second(16, '\x7f');

    // Clears what an earlier run may have left in a store that outlives the process.
    test::runTask(store.remove(service, QStringLiteral("a@example.org")));
    test::runTask(store.remove(service, QStringLiteral("b@example.org")));
    EXPECT_EQ(test::runTask(store.find(service, QStringLiteral("a@example.org"))), std::nullopt);

    test::runTask(store.store(service, QStringLiteral("a@example.org"), first, QStringLiteral("Test item")));
    EXPECT_EQ(test::runTask(store.find(service, QStringLiteral("a@example.org"))), first);
    // Service and account both take part in the key.
    EXPECT_EQ(test::runTask(store.find(service, QStringLiteral("b@example.org"))), std::nullopt);
    EXPECT_EQ(
        test::runTask(store.find(QStringLiteral("com.quenor.other"), QStringLiteral("a@example.org"))), std::nullopt);

    // The second value is longer, 16 bytes after 8, so a leftover of the first would show.
    test::runTask(store.store(service, QStringLiteral("a@example.org"), second, QStringLiteral("Test item")));
    EXPECT_EQ(test::runTask(store.find(service, QStringLiteral("a@example.org"))), second);

    test::runTask(store.remove(service, QStringLiteral("a@example.org")));
    EXPECT_EQ(test::runTask(store.find(service, QStringLiteral("a@example.org"))), std::nullopt);
    test::runTask(store.remove(service, QStringLiteral("a@example.org"))); // nothing there: no failure
}

} // namespace

TEST(MemorySecretStore, KeepsReplacesAndRemovesItems)
{
    MemorySecretStore store;
    checkContract(store);

    // The contract has removed its own item by now, so the count of 1 comes from this pair alone.
    test::runTask(store.store(QStringLiteral("s"), QStringLiteral("a"), "1", {}));
    test::runTask(store.store(QStringLiteral("s"), QStringLiteral("a"), "2", {}));
    EXPECT_EQ(store.count(), 1);
}

TEST(MemorySecretStore, RefusedWriteIsReportedAndKeepsTheOldItem)
{
    MemorySecretStore store;
    test::runTask(store.store(QStringLiteral("s"), QStringLiteral("a"), "old", {}));
    store.setFailWrites(true);
    // The exception reaches the test through the task, and the lookup after it still works while
    // writes are refused.
    EXPECT_THROW(test::runTask(store.store(QStringLiteral("s"), QStringLiteral("a"), "new", {})), SecretStoreError);
    EXPECT_EQ(test::runTask(store.find(QStringLiteral("s"), QStringLiteral("a"))), QByteArray("old"));
}

TEST(SessionBus, LibsecretStoreKeepsReplacesAndRemovesItems)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    ASSERT_TRUE(LibsecretStore::isAvailable()) << "the private session has no Secret Service";
    LibsecretStore store;
    checkContract(store);
}

TEST(SessionBus, LibsecretStoreReplacesTheItemInPlace)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    LibsecretStore store;
    const QString service = QStringLiteral("com.quenor.test.replace");
    const QString account = QStringLiteral("a@example.org");
    test::runTask(store.store(service, account, "first", QStringLiteral("Test item")));
    const QStringList before = itemPaths(service, account);
    // Without exactly one path here, the later comparison could hold between two empty lists.
    ASSERT_EQ(before.size(), 1);

    test::runTask(store.store(service, account, "second", QStringLiteral("Test item")));
    // The same item, updated: never a delete followed by an add, so no moment without a secret.
    EXPECT_EQ(itemPaths(service, account), before);
    EXPECT_EQ(test::runTask(store.find(service, account)), QByteArray("second"));
}
