// Restoring a file killed at many points (downloading, opening, placing): after the next start the
// file is in its folder whole or not at all, and no downloaded or opened copy is left anywhere;
// also when the folder lies on a file system without renames that refuse to replace or hard links.
#include "core/account/VaultAPI.h"
#include "core/files/VaultFiles.h"
#include "platform/Paths.h"
#include "support/KillPoints.h"
#include "support/LocalServer.h"
#include "support/PlainFileSystem.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QUuid itemId(QStringLiteral("{0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0}"));
constexpr qint64 plainSize = 48 << 20;

VaultCrypto::SymmetricKey fixedKey()
{
    return VaultCrypto::SymmetricKey(QByteArray(32, '\x3c'));
}

QByteArray plainBytes()
{
    QByteArray bytes(plainSize, Qt::Uninitialized);
    for (qint64 i = 0; i < plainSize; ++i)
        bytes[i] = char((i * 131 + i / 4099) & 0xff);
    return bytes;
}

// The storage side: "download" names an address on the same server, which sends the locked file
// from disk a piece at a time.
void serve(test::LocalServer& server, const QString& locked)
{
    const std::string address = server.url().toString().toStdString() + "/blob";
    server.http().Post("/api/vault/download", [address](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"url\":\"" + address + "\"}", "application/json");
    });
    const std::string path = QFile::encodeName(locked).toStdString();
    const auto size = size_t(QFileInfo(locked).size());
    server.http().Get("/blob", [path, size](const httplib::Request&, httplib::Response& res) {
        auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
        res.set_content_provider(size, "application/octet-stream", [in](size_t offset, size_t length, httplib::DataSink& sink) {
            std::vector<char> piece(std::min<size_t>(length, 1 << 20));
            in->seekg(std::streamoff(offset));
            in->read(piece.data(), std::streamsize(piece.size()));
            return sink.write(piece.data(), size_t(in->gcount()));
        });
    });
}

QByteArray restoredBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RestoreKilled, Child)
{
    const QByteArray role = test::childRole();
    if (role != "restore" && role != "start")
        GTEST_SKIP() << "runs only as a child of LeavesNothingAfterTheNextStart";
    const QString home = test::adoptChildHome();
    if (role == "start") {
        Paths::clearLeftovers();
        return;
    }
    test::LocalServer server;
    serve(server, qEnvironmentVariable("RESTORE_LOCKED"));
    VaultEntry entry;
    entry.id = itemId;
    entry.key = fixedKey();
    entry.record = VaultRecord(VaultRecord::Kind::file, QStringLiteral("Film"), QList<VaultRecord::Field>(), {},
        VaultRecord::FileInfo {QStringLiteral("film.mov"), plainSize});
    const QString folder = home + QStringLiteral("/Restored");
    QDir().mkpath(folder);
    auto api = std::make_shared<VaultAPI>(server.url(), QStringLiteral("vault"));
    test::childReady();
    test::runTask(VaultFiles::restore(entry, api, folder));
}

TEST(RestoreKilled, LeavesNothingAfterTheNextStart)
{
    if (!test::childRole().isEmpty())
        GTEST_SKIP();
    QTemporaryDir fixtures;
    const QByteArray plain = plainBytes();
    const QString plainPath = fixtures.filePath(QStringLiteral("film.mov"));
    {
        QFile f(plainPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(plain), plain.size());
    }
    const QString locked = fixtures.filePath(QStringLiteral("film.locked"));
    VaultCrypto::lockFile(plainPath, locked, itemId, fixedKey());
    bool plainFileSystem = false;
    const auto environment = [&](const QString& home, const QByteArray& role) {
        QProcessEnvironment env = test::childEnvironment(home, role);
        env.insert(QStringLiteral("RESTORE_LOCKED"), locked);
        if (plainFileSystem && role != "start")
            test::usePlainFileSystem(env, QDir(home).filePath(QStringLiteral("Restored")));
        return env;
    };

    // The file whole in its folder, or nothing; the private folder empty; nothing else.
    const auto look = [&](const QString& home, const QString& when) {
        QStringList expected = test::startFolders() << QStringLiteral("Restored");
        const QString restored = QDir(home).filePath(QStringLiteral("Restored/film.mov"));
        if (QFileInfo::exists(restored)) {
            EXPECT_EQ(restoredBytes(restored), plain) << when.toStdString();
            expected.append(QStringLiteral("Restored/film.mov"));
        }
        EXPECT_EQ(test::leftIn(home).join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << when.toStdString();
    };
    for (const bool plain : {false, true}) {
        plainFileSystem = plain;
        const int killedMidway = test::killAtPoints(QStringLiteral("RestoreKilled.Child"), environment, "restore", look);
        // The kills landed inside the work, not only after it.
        EXPECT_GE(killedMidway, 3) << (plain ? "plain file system" : "ordinary file system");
    }
}
