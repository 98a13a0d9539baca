// Restoring a file killed at many points (downloading, opening, placing): after the next start the
// file is in its folder whole or not at all, and no downloaded or opened copy is left anywhere.
#include "core/VaultAPI.h"
#include "core/VaultFiles.h"
#include "platform/Paths.h"
#include "support/KillPoints.h"
#include "support/LocalServer.h"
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
    const auto environment = [&](const QString& home, const QByteArray& role) {
        QProcessEnvironment env = test::childEnvironment(home, role);
        env.insert(QStringLiteral("RESTORE_LOCKED"), locked);
        return env;
    };

    QTemporaryDir whole;
    const test::ChildRun full = test::runChild(QStringLiteral("RestoreKilled.Child"), environment(whole.path(), "restore"));
    ASSERT_TRUE(full.started && full.finished);
    ASSERT_EQ(restoredBytes(whole.filePath(QStringLiteral("Restored/film.mov"))), plain);

    const int points = 10;
    int killedMidway = 0;
    for (int point = 0; point < points; ++point) {
        QTemporaryDir home;
        const int delay = int(full.workMs * point / (points - 1));
        const test::ChildRun killed
            = test::runChild(QStringLiteral("RestoreKilled.Child"), environment(home.path(), "restore"), delay);
        ASSERT_TRUE(killed.started);
        killedMidway += killed.finished ? 0 : 1;
        ASSERT_TRUE(test::runChild(QStringLiteral("RestoreKilled.Child"), environment(home.path(), "start")).finished);

        QStringList left = test::everythingBelow(home.path());
        left.removeIf([](const QString& path) { return path.startsWith(QLatin1String(".test-tmp")); });
        QStringList expected = {QStringLiteral(".local"), QStringLiteral(".local/share"),
            QStringLiteral(".local/share/Quenor Rariv"), QStringLiteral(".local/share/Quenor Rariv/tmp"),
            QStringLiteral("Restored")};
        if (QFileInfo::exists(home.filePath(QStringLiteral("Restored/film.mov")))) {
            EXPECT_EQ(restoredBytes(home.filePath(QStringLiteral("Restored/film.mov"))), plain) << "killed at " << delay << " ms";
            expected.append(QStringLiteral("Restored/film.mov"));
        }
        EXPECT_EQ(left.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << "killed at " << delay << " ms of " << full.workMs;
    }
    // The kills landed inside the work, not only after it.
    EXPECT_GE(killedMidway, 3);
}
