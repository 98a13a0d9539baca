// The host manifests: written only into the folders of browsers that are there, with the ids
// that are known, and left untouched when they already say the same.
#include "bridge/commands/BrowserManifests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

// The letters a to p twice over, 32 in all: the shape of a Chromium extension id.
const QString chromiumId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

// A file that can't be opened gives null, and the last argument makes broken JSON give a discarded
// value instead of a parse exception.
nlohmann::json read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// A file put in another's place has a different inode number, which is how the test tells a
// replaced manifest from an untouched one. 0 means the file couldn't be examined.
ino_t inode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(Manifests, IdsOfTheWrongShapeAreLeftOut)
{
    // Commas and blanks both separate ids, and a repeated id is kept once. The one in capitals is
    // dropped rather than turned into small letters. For Firefox both the name@domain form and a
    // UUID in braces pass.
    const BrowserManifests::Ids ids = BrowserManifests::parse(chromiumId + QStringLiteral(", short ,") + chromiumId
            + QStringLiteral(" ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"),
        QStringLiteral("rariv@quenor.example {12345678-1234-1234-1234-123456789abc} ../x \"quote\"@x"));
    EXPECT_EQ(ids.chromium, QStringList {chromiumId});
    EXPECT_EQ(ids.firefox,
        (QStringList {QStringLiteral("rariv@quenor.example"), QStringLiteral("{12345678-1234-1234-1234-123456789abc}")}));
}

TEST(Manifests, WrittenForTheBrowsersThatAreThereOnlyWhenDifferent)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    // Only these three folders mark a browser as present; Chrome's is left out on purpose, to
    // check below that it isn't created.
    QDir().mkpath(config + QStringLiteral("/chromium"));
    QDir().mkpath(config + QStringLiteral("/BraveSoftware/Brave-Browser"));
    QDir().mkpath(home.filePath(QStringLiteral(".mozilla")));
    const QString qv = QStringLiteral("/opt/quenor/bin/qv");

    // No id known: nothing at all.
    EXPECT_TRUE(BrowserManifests::write(config, home.path(), qv, {}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/chromium/NativeMessagingHosts")));

    BrowserManifests::Ids ids;
    ids.chromium = {chromiumId};
    const QStringList written = BrowserManifests::write(config, home.path(), qv, ids);
    const QString chromium = config + QStringLiteral("/chromium/NativeMessagingHosts/com.quenor.rariv.json");
    const QString brave
        = config + QStringLiteral("/BraveSoftware/Brave-Browser/NativeMessagingHosts/com.quenor.rariv.json");
    // The .mozilla folder is there too, but without a Firefox id it gets no manifest, so two paths
    // come back.
    EXPECT_EQ(written, (QStringList {chromium, brave}));
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/google-chrome")));
    const nlohmann::json manifest = read(chromium);
    EXPECT_EQ(manifest["name"], "com.quenor.rariv");
    EXPECT_EQ(manifest["path"], qv.toStdString());
    EXPECT_EQ(manifest["type"], "stdio");
    // The origin must end in a slash.
    EXPECT_EQ(manifest["allowed_origins"], nlohmann::json::array({"chrome-extension://" + chromiumId.toStdString() + "/"}));

    // The same text again leaves the file as it is (same inode, no new copy).
    const ino_t before = inode(chromium);
    BrowserManifests::write(config, home.path(), qv, ids);
    EXPECT_EQ(inode(chromium), before);

    // A changed text replaces it; a Firefox id adds the Mozilla manifest.
    ids.firefox = {QStringLiteral("rariv@quenor.example")};
    const QStringList again = BrowserManifests::write(config, home.path(), QStringLiteral("/usr/bin/qv"), ids);
    // The changed path rewrites the Chromium and Brave manifests, and the new id adds Mozilla's:
    // three in all.
    EXPECT_EQ(again.size(), 3);
    EXPECT_EQ(read(chromium)["path"], "/usr/bin/qv");
    const nlohmann::json firefox
        = read(home.filePath(QStringLiteral(".mozilla/native-messaging-hosts/com.quenor.rariv.json")));
    EXPECT_EQ(firefox["allowed_extensions"], nlohmann::json::array({"rariv@quenor.example"}));
    // Firefox lists bare ids under its own key, so the two forms must not be mixed in one
    // manifest.
    EXPECT_FALSE(firefox.contains("allowed_origins"));
}
