/*
 * Tests how the app behind a reply scheme is found and whether it may connect. The first test
 * fills an in-memory table through Signer and compares the verdict, wording and app that
 * AppSigner::check returns. The second writes a small tree of desktop files and mimeapps lists
 * into a temporary folder and lets XdgAppHandlers search it. Signer sets the process-wide handler
 * table and language, and its destructor puts them back.
 */
#include "app/launch/AppConfig.h"
#include "app/launch/AppSigner.h"
#include "text/VaultL.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Signer {
    std::shared_ptr<MemoryAppHandlers> handlers = std::make_shared<MemoryAppHandlers>();
    Signer()
    {
        VaultL::setArabicForTesting(false);
        AppSigner::setHandlers(handlers);
    }
    ~Signer()
    {
        AppSigner::setHandlers(nullptr);
        // The constructor doesn't set the arguments, but the test using this object does, so they
        // are given back here too.
        AppConfig::setArgumentsForTesting(std::nullopt);
        VaultL::setArabicForTesting(std::nullopt);
    }
    void install(const QString& scheme, const QString& id, bool system)
    {
        // The path lies under /usr/share whatever system says, so a refusal in these tests comes
        // from the flag and not from the path.
        handlers->setHandler(scheme, {id, QStringLiteral("/usr/share/applications/") + id}, system);
    }
};

// A failed ASSERT returns from this helper only, and the calling test goes on. The file is closed
// on return, so its text can be read at once.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(AppSigner, Checks)
{
    Signer s;
    // System-installed, but with a foreign desktop ID: being installed by the system is not enough
    // to pass.
    s.install(QStringLiteral("other-pellan"), QStringLiteral("org.other.pellan.desktop"), true);
    s.install(QStringLiteral("quenor-pellan"), QStringLiteral("com.quenor.pellan.desktop"), false);
    s.install(QStringLiteral("quenor-drisk"), QStringLiteral("com.quenor.drisk.desktop"), true);
    const QUrl pellan = QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/com.quenor.pellan.desktop"));

    using Check = AppSigner::Check;
    EXPECT_EQ(AppSigner::check(QStringLiteral("nobody-home"), QStringLiteral("pellan")),
        (Check {false, QStringLiteral("No app on this computer answers for Quenor Pellan, so it can't connect."),
            std::nullopt}));
    // A space can't occur in a URL scheme, so no app is looked up for it.
    EXPECT_EQ(AppSigner::check(QStringLiteral("bad scheme"), QStringLiteral("pellan")).app, std::nullopt);
    EXPECT_EQ(AppSigner::check(QStringLiteral("other-pellan"), QStringLiteral("pellan")).detail,
        QStringLiteral("The app that would receive this, org.other.pellan.desktop, isn't a Quenor app."));
    // A refusal still reports the app when one was found; it is empty only when nothing answers.
    EXPECT_EQ(AppSigner::check(QStringLiteral("quenor-pellan"), QStringLiteral("pellan")),
        (Check {
            false, QStringLiteral("com.quenor.pellan.desktop isn't installed by the system, so it can't connect."), pellan}));
    EXPECT_EQ(AppSigner::check(QStringLiteral("quenor-drisk"), QStringLiteral("drisk")).detail,
        QStringLiteral("Checked: com.quenor.drisk.desktop is installed by the system."));

    // Test builds: only with --allow-test-apps and a local vault server.
    const std::vector<std::pair<QStringList, bool>> lines = {
        {{"--allow-test-apps", "--server", "http://127.0.0.1:8080"}, true},
        {{"--allow-test-apps", "--server", "https://vault.example.org"}, false},
        {{"--server", "http://localhost:8080"}, false},
    };
    // quenor-pellan was refused above, so its verdict shows what the command line changes. The
    // first line has both the switch and a local server and admits it; the second has a remote
    // server and the third lacks the switch.
    for (const auto& [arguments, admitted] : lines) {
        AppConfig::setArgumentsForTesting(arguments);
        const Check check = AppSigner::check(QStringLiteral("quenor-pellan"), QStringLiteral("pellan"));
        EXPECT_EQ(check.ok, admitted) << arguments.join(' ').toStdString();
        if (admitted) {
            EXPECT_EQ(check.detail,
                QStringLiteral("Test build of com.quenor.pellan.desktop, allowed on the local test store only."));
        }
        // A signed app passes whatever the command line says.
        EXPECT_TRUE(AppSigner::check(QStringLiteral("quenor-drisk"), QStringLiteral("drisk")).ok);
    }
}

TEST(AppHandlers, FindsTheDesktopsChoice)
{
    QTemporaryDir root;
    XdgAppHandlers::Dirs dirs;
    // The order matters: the home folder comes before the system one in both lists.
    dirs.config = {root.filePath("config-home"), root.filePath("config-sys")};
    dirs.data = {root.filePath("data-home"), root.filePath("data-sys")};
    // Selects the file name prefix, here xfce-mimeapps.list.
    dirs.desktops = {QStringLiteral("xfce")};
    // Where a bare program name is looked up: "env" in the Exec line is found as /usr/bin/env.
    dirs.path = {QStringLiteral("/usr/bin")};
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=env %u\nMimeType=x-scheme-handler/qn-declared;\n";
    write(root.filePath("data-sys/applications/com.quenor.pellan.desktop"), entry);
    write(root.filePath("data-sys/applications/org.other.app.desktop"), entry);
    // A desktop file in a subfolder gets an ID with the slash turned into a hyphen, so
    // vendor/tool.desktop is listed as vendor-tool.desktop below.
    write(root.filePath("data-home/applications/vendor/tool.desktop"), "[Desktop Entry]\nExec=\"/usr/bin/env\" x\n");
    write(root.filePath("config-sys/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/qn-test=org.other.app.desktop\n"
        "x-scheme-handler/qn-sub=vendor-tool.desktop\n");
    // The desktop's own list wins over the general one; a missing file falls through to the next.
    write(root.filePath("config-home/xfce-mimeapps.list"),
        "# mine\n[Added Associations]\nx-scheme-handler/qn-test=org.other.app.desktop\n"
        "[Default Applications]\nx-scheme-handler/qn-test=gone.desktop;com.quenor.pellan.desktop;\n");

    XdgAppHandlers handlers(dirs);
    // The xfce list is read first. Its Added Associations entry is not a default, and gone.desktop
    // has no file, so the next ID, com.quenor.pellan.desktop, is chosen over the
    // org.other.app.desktop of the system list.
    const auto chosen = handlers.handlerFor(QStringLiteral("qn-test"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->desktopId, QStringLiteral("com.quenor.pellan.desktop"));
    EXPECT_EQ(chosen->desktopFile, root.filePath("data-sys/applications/com.quenor.pellan.desktop"));
    EXPECT_EQ(handlers.handlerFor(QStringLiteral("qn-sub"))->desktopFile,
        root.filePath("data-home/applications/vendor/tool.desktop"));
    // No list names this scheme, so the MimeType line of the desktop files decides. Both files in
    // data-sys declare it, and the pellan one is expected.
    EXPECT_EQ(
        handlers.handlerFor(QStringLiteral("qn-declared"))->desktopId, QStringLiteral("com.quenor.pellan.desktop"));
    EXPECT_FALSE(handlers.handlerFor(QStringLiteral("qn-none")));
    EXPECT_FALSE(handlers.handlerFor(QStringLiteral("qn test")));

    // The program behind it is found, but a desktop file a user could write is never the system's.
    EXPECT_EQ(handlers.programOf(chosen->desktopFile), QFileInfo(QStringLiteral("/usr/bin/env")).canonicalFilePath());
    EXPECT_FALSE(handlers.isSystemInstalled(chosen->desktopFile));
    EXPECT_FALSE(XdgAppHandlers::systemOwned(chosen->desktopFile));
    // Some environments map file owners so that /usr/bin/env doesn't belong to root; the positive
    // case is checked only where it does.
    if (QFileInfo(QStringLiteral("/usr/bin/env")).ownerId() == 0) {
        EXPECT_TRUE(XdgAppHandlers::systemOwned(QStringLiteral("/usr/bin/env")));
    }
    EXPECT_FALSE(XdgAppHandlers::systemOwned(QStringLiteral("/usr/bin/no-such-program")));
}
