/*
 * Checks that locking a file and unlocking it again gives back the same bytes, and that altered or
 * cut input fails without leaving output behind. The fixture gives each test its own temporary
 * folder, id and key, so a locked file can be opened only with the pair its test holds. Tests
 * write plain bytes, lock them to a second path, then either unlock that or build damaged variants
 * from its bytes. Damage is expected as VaultError, while a source that is missing or changes
 * underfoot is expected as FileError.
 */
#include "Files.h"
#include "core/VaultError.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/FileError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

constexpr qint64 chunk = VaultCrypto::chunkSize;
constexpr qint64 piece = chunk + VaultCrypto::pieceOverhead;

class VaultFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // A file that can't be opened comes back as empty bytes, just like an empty file, so the tests
    // check for absence with QFile::exists instead.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The i / 4099 term shifts the sequence as it goes, so that pieces differ from one another.
    // Byte 0 is 0, while the first byte of the second piece, at i = 4194304, is 1023 & 0xff = 255.
    // Without that term the pattern would repeat every 256 bytes and swapped whole pieces would
    // look the same.
    static QByteArray pattern(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 4099) & 0xff);
        return bytes;
    }

    // Unlocks `locked` and expects damaged, with nothing left at the destination.
    void expectDamaged(const QByteArray& locked, const QUuid& id, const VaultCrypto::SymmetricKey& key)
    {
        test::writeFile(path("bad.locked"), locked);
        // EXPECT_THROW would check the type alone; catching the error lets its value be compared
        // too. An exception of another type, such as FileError, is not caught here and fails the
        // test.
        try {
            VaultCrypto::unlockFile(path("bad.locked"), path("bad.plain"), id, key);
            ADD_FAILURE() << "expected VaultError::damaged()";
        } catch (const VaultError& error) {
            EXPECT_EQ(error, VaultError::damaged());
        }
        EXPECT_FALSE(QFile::exists(path("bad.plain")));
    }

    QTemporaryDir m_dir;
    const QUuid m_id = QUuid::createUuid();
    const VaultCrypto::SymmetricKey m_key = VaultCrypto::newKey();
};

} // namespace

TEST_F(VaultFile, RoundTripsAtPieceBoundaries)
{
    struct Case {
        qint64 plain;
        qint64 locked;
        int pieces;
    };
    // Locked size is 4 bytes of magic plus 28 bytes for each piece plus the plain bytes. An empty
    // file still has one piece, giving 32. One byte over a chunk starts a second piece: 4 +
    // (4194304 + 28) + (1 + 28) = 4194365.
    const Case cases[] = {
        {0, 32, 1},
        {1, 33, 1},
        {chunk, 4194336, 1},
        {chunk + 1, 4194365, 2},
        {2 * chunk + 7, 2 * chunk + 7 + 4 + 3 * 28, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const QByteArray plain = pattern(c.plain);
        test::writeFile(path("plain"), plain);
        QList<double> lockProgress, unlockProgress;
        VaultCrypto::lockFile(path("plain"), path("locked"), m_id, m_key, [&](double f) { lockProgress << f; });
        const QByteArray locked = read(path("locked"));
        EXPECT_EQ(locked.size(), c.locked);
        EXPECT_EQ(VaultCrypto::lockedSize(c.plain), c.locked);
        EXPECT_TRUE(locked.startsWith("QVF1"));
        // Progress is reported once per piece, so even the empty file gives one report, and the
        // final one must be exactly 1.0.
        EXPECT_EQ(lockProgress.size(), c.pieces);
        EXPECT_EQ(lockProgress.last(), 1.0);

        VaultCrypto::unlockFile(path("locked"), path("back"), m_id, m_key, [&](double f) { unlockProgress << f; });
        EXPECT_EQ(read(path("back")), plain);
        EXPECT_EQ(unlockProgress.size(), c.pieces);
        EXPECT_EQ(unlockProgress.last(), 1.0);
        EXPECT_EQ(QFile::permissions(path("back")) & 0x0077, 0); // readable by its owner only
    }
    // The label holds the id in lower case without braces, then the piece's index, then 1 for the
    // last piece. Changing this text would change what a piece is tied to, so the exact bytes are
    // pinned.
    EXPECT_EQ(
        VaultCrypto::pieceLabel(QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")), 12, true),
        QByteArray("QV1 file:6f9619ff-8b86-d011-b42d-00c04fc964ff:12:1"));
}

TEST_F(VaultFile, ChangedFilesFailAndLeaveNoPlainFile)
{
    test::writeFile(path("plain"), pattern(2 * chunk + 100));
    VaultCrypto::lockFile(path("plain"), path("locked"), m_id, m_key);
    const QByteArray locked = read(path("locked"));
    // The last piece holds 100 plain bytes and so takes 128 locked. The offsets used below rely on
    // this layout: the first piece starts at 4 and the second at 4 + piece.
    ASSERT_EQ(locked.size(), 4 + 2 * piece + 128);

    QByteArray changed = locked;
    changed[4 + piece + 20] = char(changed[4 + piece + 20] ^ 1);
    QByteArray swapped = locked;
    swapped.replace(4, piece, locked.mid(4 + piece, piece));
    swapped.replace(4 + piece, piece, locked.mid(4, piece));
    QByteArray otherMagic = locked;
    otherMagic[3] = '2';

    // The first case ends on a piece boundary, so what is left is whole pieces and the failure has
    // to come from the missing end. The stub case leaves 27 bytes of the last piece, one fewer
    // than the overhead a piece needs.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut after the first piece", locked.left(4 + piece)},
        {"cut inside the last piece", locked.left(locked.size() - 1)},
        {"last piece dropped to a stub", locked.left(4 + 2 * piece + 27)},
        {"bytes appended", locked + "x"},
        {"pieces swapped", swapped},
        {"one byte changed", changed},
        {"other magic", otherMagic},
        {"magic only", QByteArray("QVF1")},
        {"short", QByteArray("QVF")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectDamaged(c.bytes, m_id, m_key);
    }
    SCOPED_TRACE("other id or key");
    expectDamaged(locked, QUuid::createUuid(), m_key);
    expectDamaged(locked, m_id, VaultCrypto::newKey());

    // A failed unlock keeps a file that was already at the destination.
    test::writeFile(path("kept"), "old");
    test::writeFile(path("bad.locked"), locked.left(4 + piece));
    EXPECT_THROW(VaultCrypto::unlockFile(path("bad.locked"), path("kept"), m_id, m_key), VaultError);
    EXPECT_EQ(read(path("kept")), QByteArray("old"));
    EXPECT_THROW(VaultCrypto::unlockFile(path("missing"), path("out"), m_id, m_key), FileError);
}

TEST_F(VaultFile, SourceThatChangesWhileLockingIsRefused)
{
    const QByteArray plain = pattern(2 * chunk + 10);
    // Shrinks after the first piece: the loop must stop with a failure, not spin on empty reads.
    test::writeFile(path("plain"), plain);
    auto shrink = [&](double) { QFile::resize(path("plain"), chunk + 5); };
    EXPECT_THROW(VaultCrypto::lockFile(path("plain"), path("locked"), m_id, m_key, shrink), FileError);
    EXPECT_FALSE(QFile::exists(path("locked")));

    // Grows during the last piece: the extra bytes would be left out, so it is refused too.
    test::writeFile(path("plain"), plain);
    int calls = 0;
    // The append happens on the first report only, so the file grows once. The QFile closes at the
    // end of the inner block, which flushes the extra bytes before locking goes on.
    auto grow = [&](double) {
        if (++calls == 1) {
            QFile f(path("plain"));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("more");
        }
    };
    EXPECT_THROW(VaultCrypto::lockFile(path("plain"), path("locked"), m_id, m_key, grow), FileError);
    EXPECT_FALSE(QFile::exists(path("locked")));
    EXPECT_THROW(VaultCrypto::lockFile(path("missing"), path("locked"), m_id, m_key), FileError);
}
