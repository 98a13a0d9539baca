// Drive sign-ins in a real Secret Service (run under tests/platform/with-session-bus.sh, as the
// test "core_session"): kept across stores, replaced in place, and a refused write reported.
#include "platform/SessionBus.h"
#include "support/Keyring.h"
#include "support/RunTask.h"

#include "core/drives/SecretDriveStore.h"
#include "platform/secrets/SecretStore.h"

#include <gtest/gtest.h>

using test::lockDefaultCollection;
using test::runTask;

TEST(SessionBus, DriveSignInsInTheKeyring)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    ASSERT_TRUE(LibsecretStore::isAvailable()) << "the private session has no Secret Service";
    auto secrets = std::make_shared<LibsecretStore>();
    const DriveSignIn ada = DriveSignIn::make(DriveProvider::google, "ada@example.org", "perm-ada", "r1", 10);
    const DriveSignIn bare = DriveSignIn::make(DriveProvider::dropbox, "old@example.org", std::nullopt, "r0", 5);
    runTask(secrets->store(SecretDriveStore::service, "dropbox", bare.json(), "an earlier layout"));

    {
        SecretDriveStore store(secrets);
        runTask(store.ready());
        EXPECT_EQ(store.loadAll(), QList<DriveSignIn>({bare}));
        runTask(store.save(ada));
        DriveSignIn rotated = ada;
        rotated.refresh = "r2";
        runTask(store.save(rotated));
        store.remove(bare);
        runTask(store.settled());
    }
    SecretDriveStore again(secrets);
    runTask(again.ready());
    DriveSignIn rotated = ada;
    rotated.refresh = "r2";
    EXPECT_EQ(again.loadAll(), QList<DriveSignIn>({rotated}));
    const SecretStore::Items items = runTask(secrets->findAll(SecretDriveStore::service));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().first, ada.key());

    // A keyring that will not take the write: the save says so, and the kept sign-in is unchanged.
    ASSERT_TRUE(lockDefaultCollection());
    DriveSignIn third = rotated;
    third.refresh = "r3";
    EXPECT_THROW(runTask(again.save(third), 20000), SecretStoreError);
    EXPECT_EQ(again.loadAll(), QList<DriveSignIn>({rotated}));
}
