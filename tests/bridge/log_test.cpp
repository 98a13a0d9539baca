// The activity log: its lines, the sealed file, and where its key comes from.
#include "bridge/log/BridgeAccess.h"
#include "bridge/log/VaultActivityLog.h"
#include "text/VaultL.h"
#include "platform/crypto/Random.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

VaultActivity line(int n, std::optional<QString> title = std::nullopt)
{
    return {double(n), QStringLiteral("Quenor Ostrim"), QStringLiteral("Read a one-time code"), title,
        QStringLiteral("Allowed once")};
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ActivityLog, SealedFileNewestFirstAndBounded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/activity.locked"));
    const Crypto::SecretBytes key = Crypto::randomSecret(32);
    VaultActivityLog log(path, key, 3);
    log.add(line(1, QStringLiteral("Bank")));
    const QByteArray plain = VaultActivity::encode({line(1, QStringLiteral("Bank"))});
    EXPECT_EQ(bytesOf(path).size(), 12 + plain.size() + 16);
    EXPECT_FALSE(bytesOf(path).contains("Quenor Ostrim"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    for (int n = 2; n <= 4; ++n)
        log.add(line(n));
    const QList<VaultActivity> all = log.all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.first().when, 4);
    EXPECT_EQ(all.last().when, 2); // the first line fell off
    EXPECT_EQ(VaultActivityLog(path, Crypto::randomSecret(32)).all(), QList<VaultActivity>()); // another key

    // A changed last byte, or a file too short to hold a box, reads as empty; the next line starts afresh.
    QByteArray damaged = bytesOf(path);
    damaged[damaged.size() - 1] ^= 1;
    for (const QByteArray& bad : {damaged, QByteArray(27, 'x')}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bad);
        out.close();
        EXPECT_TRUE(log.all().isEmpty());
    }
    log.add(line(9));
    EXPECT_EQ(log.all().size(), 1);
}

TEST(ActivityLog, LineJsonAndDescriptions)
{
    EXPECT_FALSE(VaultActivity::encode({line(1)}).contains("title"));
    const auto read = VaultActivity::decode(
        R"([{"how":"h","what":"w","app":"a","when":2.5,"title":null},{"when":1,"app":"a","what":"w","how":"h"}])");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->at(0).title);
    EXPECT_EQ(read->at(0).when, 2.5);
    EXPECT_FALSE(VaultActivity::decode(R"([{"when":"x"}])"));

    struct Case {
        QString tool;
        QStringList args;
        QString what;
        std::optional<QString> title;
    };
    const QList<Case> cases {
        {QStringLiteral("get"), {QStringLiteral("Bank")}, QStringLiteral("Read a field"), QStringLiteral("Bank")},
        {QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("Username")}, QStringLiteral("Read Username"),
            QStringLiteral("Bank")},
        {QStringLiteral("get"), {}, QStringLiteral("Read a field"), std::nullopt},
        {QStringLiteral("unlock-pdf"), {QStringLiteral("/home/a/March.pdf")},
            QStringLiteral("Opened a locked statement: March.pdf"), std::nullopt},
        {QStringLiteral("unlock-pdf"), {}, QStringLiteral("Opened a locked statement: a PDF"), std::nullopt},
        {QStringLiteral("drive-token"), {QStringLiteral("dropbox")}, QStringLiteral("Read-only token for Dropbox"),
            std::nullopt},
        {QStringLiteral("drive-token"), {QStringLiteral("box")}, QStringLiteral("Read-only token for a drive"),
            std::nullopt},
        {QStringLiteral("code-wait"), {QStringLiteral("x")}, QStringLiteral("code-wait"), std::nullopt},
    };
    for (const Case& c : cases) {
        const VaultActivity::Described d = VaultActivity::describe(c.tool, c.args);
        EXPECT_EQ(d.what, c.what) << c.tool.toStdString();
        EXPECT_EQ(d.title, c.title) << c.tool.toStdString();
    }
    VaultL::setArabicForTesting(true);
    const VaultActivity::Described arabic
        = VaultActivity::describe(QStringLiteral("reveal"), {QStringLiteral("Bank"), QStringLiteral("Username")});
    VaultL::setArabicForTesting(std::nullopt);
    EXPECT_EQ(arabic.what, QStringLiteral("عرض Username في لوحة الخزنة نفسها، بعد التحقق بكلمة المرور"));
    EXPECT_EQ(arabic.title, QStringLiteral("Bank"));
}

TEST(ActivityLog, RecordingFromTwoThreadsKeepsBoth)
{
    QTemporaryDir dir;
    VaultActivityLog log(dir.filePath(QStringLiteral("activity.locked")), Crypto::randomSecret(32));
    std::thread a([&] {
        for (int i = 0; i < 20; ++i)
            log.add(line(i));
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i)
            log.add(line(100 + i));
    });
    a.join();
    b.join();
    EXPECT_EQ(log.all().size(), 40);
}

TEST(ActivityLog, KeyFromTheSecretStore)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("activity.locked"));

    // No key yet: one is made and kept; a second start reads what the first wrote.
    MemorySecretStore store;
    auto first = test::runTask(BridgeAccess::openLog(store, dir.path()));
    ASSERT_TRUE(first->keepsFile());
    first->add(line(1));
    auto again = test::runTask(BridgeAccess::openLog(store, dir.path()));
    EXPECT_EQ(again->all().size(), 1);

    // A key of the wrong length is replaced and the file it cannot open is set aside, not lost.
    test::runTask(store.store(BridgeAccess::logService, BridgeAccess::logAccount, "short", QStringLiteral("x")));
    const QByteArray sealed = bytesOf(file);
    auto replaced = test::runTask(BridgeAccess::openLog(store, dir.path()));
    EXPECT_TRUE(replaced->keepsFile());
    EXPECT_EQ(bytesOf(file + QStringLiteral(".unreadable")), sealed);
    EXPECT_EQ(test::runTask(store.find(BridgeAccess::logService, BridgeAccess::logAccount))->size(), 32);

    // A store that keeps nothing leaves the log in memory and the file as it was.
    replaced->add(line(2));
    const QByteArray kept = bytesOf(file);
    MemorySecretStore refusing;
    refusing.setFailWrites(true);
    auto memory = test::runTask(BridgeAccess::openLog(refusing, dir.path()));
    EXPECT_FALSE(memory->keepsFile());
    memory->add(line(3));
    EXPECT_EQ(memory->all().size(), 1);
    EXPECT_EQ(bytesOf(file), kept);
}

// Lines recorded before the sealed log is open (the bridge listens with a log in memory while the
// keyring answers) are in the sealed log once it takes over, newer than the file's own and each
// once; recording goes on into the sealed log, also from another thread meanwhile.
TEST(ActivityLog, TheFirstSecondsLinesSurviveTheTakeOver)
{
    QTemporaryDir dir;
    MemorySecretStore store;
    auto earlier = test::runTask(BridgeAccess::openLog(store, dir.path()));
    earlier->add(line(1)); // from the last run
    BridgeAccess::setLog(nullptr); // a fresh start: the log in memory
    BridgeAccess::record(QStringLiteral("list"), {}, QStringLiteral("qv"), QStringLiteral("Allowed once"));
    BridgeAccess::record(QStringLiteral("peek"), {QStringLiteral("Bank")}, QStringLiteral("qv"), QStringLiteral("Allowed once"));

    auto sealed = test::runTask(BridgeAccess::openLog(store, dir.path()));
    std::thread other([] {
        for (int i = 0; i < 10; ++i)
            BridgeAccess::record(QStringLiteral("list"), {}, QStringLiteral("qv"), QStringLiteral("Allowed once"));
    });
    BridgeAccess::takeOver(sealed);
    other.join();
    EXPECT_EQ(&BridgeAccess::log(), sealed.get());
    const QList<VaultActivity> lines = sealed->all();
    ASSERT_EQ(lines.size(), 13) << "two from the first seconds, ten while handing over, one from before";
    EXPECT_EQ(lines.last().when, 1);
    BridgeAccess::takeOver(sealed);
    EXPECT_EQ(sealed->all().size(), 13) << "taking over again writes nothing twice";
    // What the next start reads.
    EXPECT_EQ(test::runTask(BridgeAccess::openLog(store, dir.path()))->all().size(), 13);
    BridgeAccess::setLog(nullptr);
}
