// The secret-store grant store on a real, headless keyring (run under
// tests/platform/with-session-bus.sh as "siblings_session"): one item per app id, replaced in place,
// kept across store objects, gone after remove, and a write the keyring refuses is reported.
#include "platform/SessionBus.h"
#include "support/Keyring.h"
#include "support/RunTask.h"

#include "platform/secrets/SecretStore.h"
#include "siblings/connect/GrantStore.h"

#include <gtest/gtest.h>

using test::lockDefaultCollection;
using test::runTask;

TEST(SessionBus, SecretGrantStoreOnTheDesktopKeyring)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    ASSERT_TRUE(LibsecretStore::isAvailable()) << "the private session has no Secret Service";
    auto secrets = std::make_shared<LibsecretStore>();
    SecretGrantStore store(secrets);
    const QString pellan = QStringLiteral("pellan");
    EXPECT_TRUE(runTask(store.save(R"({"space":"pellan","n":1})", pellan)));
    EXPECT_TRUE(runTask(store.save(R"({"space":"pellan","n":2})", pellan)));
    EXPECT_TRUE(runTask(store.save(R"({"space":"kadle"})", QStringLiteral("kadle"))));
    // Another store object over the same keyring: what an app finds after a restart.
    SecretGrantStore later(std::make_shared<LibsecretStore>());
    EXPECT_EQ(runTask(later.load(pellan)), QByteArray(R"({"space":"pellan","n":2})"));
    EXPECT_EQ(runTask(secrets->find(QStringLiteral("com.quenor.vault.connection"), pellan)),
        QByteArray(R"({"space":"pellan","n":2})"));
    runTask(later.remove(pellan));
    EXPECT_FALSE(runTask(store.load(pellan)));
    EXPECT_TRUE(runTask(store.load(QStringLiteral("kadle"))));

    // A locked keyring with nobody to type its password refuses the write, and reading counts as
    // nothing stored. (It cannot be unlocked again without a prompt, so this comes last.)
    lockDefaultCollection();
    EXPECT_FALSE(runTask(store.save(R"({"space":"kadle","n":3})", QStringLiteral("kadle")), 30000));
    EXPECT_FALSE(runTask(store.load(QStringLiteral("kadle")), 30000));
}
