// The listing is read while it still arrives, off the main thread, and never on Qt's global pool:
// the main thread's painting waits for that pool, and the listing waits for bytes the main thread
// receives. With the global pool's one thread held, as on a one-processor machine while a paint
// waits, the whole listing still comes.
#include "support/Accounts.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using test::runTask;

TEST(ListingPool, ComesWhileTheGlobalPoolIsHeld)
{
    test::TestStore store;
    const test::Signup me = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse"));
    VaultSpace vault = runTask(me.account->space(QStringLiteral("vault")));
    for (const char* title : {"one", "two", "three"})
        runTask(vault.save(test::titledLogin(QString::fromLatin1(title))));

    QThreadPool& global = *QThreadPool::globalInstance();
    const int threads = global.maxThreadCount();
    global.setMaxThreadCount(1);
    std::atomic<bool> release {false};
    global.start([&release] {
        while (!release)
            QThread::msleep(5);
    });
    QList<VaultEntry> all;
    try {
        all = runTask(me.account->everything(), 20000);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    release = true;
    global.waitForDone();
    global.setMaxThreadCount(threads);
    EXPECT_EQ(all.size(), 3);
}
