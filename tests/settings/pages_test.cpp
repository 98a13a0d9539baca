// The Passwords, Codes and approvals and Apps and tools pages, and the browser and command-line
// connection behind two of its buttons.
#include "SettingsFixture.h"

#include "bridge/commands/AgentSettings.h"
#include "bridge/commands/BrowserFamilies.h"
#include "bridge/commands/BrowserManifests.h"
#include "design/controls/QNChip.h"
#include "design/controls/QNSettingRow.h"
#include "detail/Logo.h"
#include "settings/SettingsPages.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace settingstest;
using Section = SettingsWindow::Section;

namespace {

// A made-up id in the form Chromium gives its extensions: 32 letters, all from a to p, here the
// same sixteen twice. BrowserLink feeds it in through the environment and looks for it again in
// the written manifest.
const QString chromeId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

// An environment variable set for one scope.
struct Env {
    QByteArray name;
    // Empty when the variable was not set at all, which is different from set to an empty string.
    // The destructor needs the difference to choose between putting a value back and unsetting the
    // name.
    std::optional<QByteArray> before;
    Env(const char* key, const QString& value)
        : name(key)
    {
        // The old value has to be read before qputenv overwrites it. Several Env objects in one
        // test unwind in reverse order, so even two for the same variable would end at the first
        // value.
        if (qEnvironmentVariableIsSet(key))
            before = qgetenv(key);
        qputenv(key, value.toUtf8());
    }
    ~Env()
    {
        if (before)
            qputenv(name, *before);
        else
            qunsetenv(name);
    }
};

// Runs the script through a real shell and gives back its standard output only. Exit code and
// error output are dropped, so callers judge by the printed text or by what the script left on
// disk. The wait ends after 10 seconds.
QString runSh(const QString& script)
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    shell.waitForFinished(10000);
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// A file that is absent or does not hold a JSON object gives an empty object, so a caller's
// comparison fails on the missing value instead of crashing.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The pages' neighbours, as the application installs them, with the browser family over the
// test's settings store; put back afterwards.
struct Pages {
    // Both copies are taken by the member initialisers, which run before the constructor body, so
    // they hold the seams as they were before install() and before a test changes any of them.
    SettingsPages::Seams saved = SettingsPages::seams();
    SettingsWindow::Seams savedSheet = SettingsWindow::seams();
    QStringList revealed;
    Pages()
    {
        BrowserHooks hooks;
        // The return type has to be written out: without it the lambda would deduce a plain
        // SettingsStore and return a copy, not the store the tests read and write.
        hooks.settings = []() -> SettingsStore& { return AppConfig::defaults(); };
        BrowserFamilies::install(hooks);
        SettingsPages::install();
        // The lambda keeps a pointer to this object, so a Pages must stay where it was made. The
        // destructor replaces the seams, and with them this lambda, before the object is gone.
        SettingsPages::seams().reveal = [this](const QString& path) { revealed << path; };
    }
    ~Pages()
    {
        BrowserFamilies::remove();
        SettingsPages::seams() = saved;
        SettingsWindow::seams() = savedSheet;
    }
};

// Searches all descendants, not just direct children, and gives null when no object has both this
// name and this type.
template <typename T> T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Hidden labels are included, since findChildren looks at the object tree and not at what is on
// screen. Tests join the result when the words they want may stand in any label.
QStringList texts(QWidget* root)
{
    QStringList all;
    for (QLabel* label : root->findChildren<QLabel*>())
        all << label->text();
    return all;
}

} // namespace

TEST(CommandLine, QuotedPathsSurviveTheShell)
{
    // printf %s prints its argument unchanged and adds no newline, so the output equals the path
    // only if the shell passed it on as one word. With the second path, a quoting that let $HOME
    // or the backquotes through would print a folder or a command's output instead.
    for (const QString& path : {QStringLiteral("/opt/Quenor Rariv/bin/qv"),
             QStringLiteral("/home/o'neil/$HOME/`id`/qv"), QStringLiteral("/tmp/a \"b\" \\c; rm -rf x/qv")}) {
        EXPECT_EQ(runSh(QStringLiteral("printf %s ") + ToolLinks::shellQuote(path)), path);
    }

    // The command itself makes the link, whatever the paths hold.
    QTemporaryDir dir;
    // Space, dollar sign, apostrophe and double quote are all in the paths themselves. The bin
    // folder is not made here, so the command has to create it as well as the link.
    const QString qv = dir.filePath(QStringLiteral("app $x 'q\"/qv"));
    const QString bin = dir.filePath(QStringLiteral("my bin $PATH"));
    QDir().mkpath(QFileInfo(qv).path());
    // Opening the temporary QFile for writing creates an empty file, and it closes again at the
    // end of the statement. An existing file is all the link needs to point at.
    QFile(qv).open(QIODevice::WriteOnly);
    runSh(ToolLinks::linkCommand(qv, bin, false));
    EXPECT_EQ(QFileInfo(bin + QStringLiteral("/qv")).symLinkTarget(), qv);
    // The form with sudo is compared as text and never run, because it would ask for a password
    // and write to the real system folder.
    EXPECT_TRUE(ToolLinks::linkCommand(qv, QStringLiteral("/usr/local/bin"), true).startsWith("sudo mkdir -p "));
}

TEST(CommandLine, LinkIntoReplacesLinksOnly)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("local/bin"));
    // No value means success. This first call also has to make local/bin, which does not exist
    // yet; the second finds the link to /old/qv in its place and must point it at /new/qv. Neither
    // target is created here, so a link may be made to a path that does not exist.
    EXPECT_EQ(ToolLinks::linkInto(QStringLiteral("/old/qv"), bin), std::nullopt);
    EXPECT_EQ(ToolLinks::linkInto(QStringLiteral("/new/qv"), bin), std::nullopt);
    EXPECT_EQ(QFileInfo(bin + QStringLiteral("/qv")).symLinkTarget(), QStringLiteral("/new/qv"));

    // Someone's own program named qv is never replaced.
    const QString other = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    QFile mine(other + QStringLiteral("/qv"));
    mine.open(QIODevice::WriteOnly);
    mine.write("mine");
    mine.close();
    // Here a value comes back, which is the refusal. The next check makes sure the refusal came
    // before anything was touched: the regular file is still there and not a link.
    EXPECT_NE(ToolLinks::linkInto(QStringLiteral("/new/qv"), other), std::nullopt);
    EXPECT_FALSE(QFileInfo(other + QStringLiteral("/qv")).isSymLink());
}

TEST(BrowserLink, ManifestsInAPrivateHomeAndTheExtensionCopied)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    const QString data = home.filePath(QStringLiteral(".local/share"));
    // A browser counts as present when its configuration folder exists. Only these two and
    // .mozilla are made, so three manifests are expected, and no chromium folder may appear as a
    // side effect.
    for (const char* folder : {"google-chrome", "BraveSoftware/Brave-Browser"})
        QDir().mkpath(config + QLatin1Char('/') + QLatin1String(folder));
    QDir().mkpath(home.filePath(QStringLiteral(".mozilla")));
    const QString source = home.filePath(QStringLiteral("shipped/Chrome Extension"));
    QDir().mkpath(source + QStringLiteral("/icons"));
    // The shipped extension is two empty files, one of them in a subfolder, so the later look at
    // icons/16.png shows that the copy goes below the top level.
    QFile(source + QStringLiteral("/manifest.json")).open(QIODevice::WriteOnly);
    QFile(source + QStringLiteral("/icons/16.png")).open(QIODevice::WriteOnly);
    const QString qv = QStringLiteral("/opt/Quenor Rariv/qv");

    Env chromium("QUENOR_RARIV_CHROMIUM_EXTENSIONS", chromeId);
    Env firefox("QUENOR_RARIV_FIREFOX_EXTENSIONS", QStringLiteral("rariv@quenor.example"));
    const ToolLinks::BrowserSetup setup = ToolLinks::connectBrowsers(config, home.path(), data, qv, source);
    const QString name = BrowserManifests::hostName + QStringLiteral(".json");
    // The order matters to the checks further down: first() is taken as a Chromium-family manifest
    // and last() as the Firefox one, and the two families name their allowed extensions
    // differently.
    EXPECT_EQ(setup.manifests,
        (QStringList {config + "/google-chrome/NativeMessagingHosts/" + name,
            config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/" + name,
            home.path() + "/.mozilla/native-messaging-hosts/" + name}));
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/chromium")));
    EXPECT_FALSE(setup.noIds);
    for (const QString& path : setup.manifests) {
        const QJsonObject manifest = readJson(path);
        EXPECT_EQ(manifest.value("name").toString(), BrowserManifests::hostName);
        EXPECT_EQ(manifest.value("path").toString(), qv);
        EXPECT_EQ(manifest.value("type").toString(), "stdio");
        // Qt's permission flags are hexadecimal digits, one each for owner, user, group and
        // others. The mask 0x0777 drops the owner digit, and 0x0644 is the usual 644: the user
        // reads and writes, the rest only read.
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, 0x0644);
    }
    // Chromium wants a whole origin with the scheme and a closing slash, while Firefox takes the
    // bare id under allowed_extensions. Mixing up the two forms would leave the browser refusing
    // the connection.
    EXPECT_EQ(readJson(setup.manifests.first()).value("allowed_origins").toArray(),
        QJsonArray {QStringLiteral("chrome-extension://") + chromeId + QLatin1Char('/')});
    EXPECT_EQ(readJson(setup.manifests.last()).value("allowed_extensions").toArray(),
        QJsonArray {QStringLiteral("rariv@quenor.example")});
    EXPECT_EQ(setup.extension, data + QStringLiteral("/Quenor Rariv/Chrome Extension"));
    EXPECT_TRUE(QFileInfo::exists(setup.extension + QStringLiteral("/icons/16.png")));

    // A second run replaces the copy, so a file gone from the shipped folder goes from the copy.
    QFile::remove(source + QStringLiteral("/icons/16.png"));
    // The same folders with another program path: the manifests must be rewritten too, not kept
    // because they exist, or a moved program would leave the browsers starting the old path.
    ToolLinks::connectBrowsers(config, home.path(), data, QStringLiteral("/moved/qv"), source);
    EXPECT_FALSE(QFileInfo::exists(setup.extension + QStringLiteral("/icons/16.png")));
    EXPECT_EQ(readJson(setup.manifests.first()).value("path").toString(), QStringLiteral("/moved/qv"));
}

TEST(BrowserLink, WithoutAnExtensionIdNothingIsWrittenAndTheAlertSaysWhy)
{
    Language language;
    Fixture f(QStringLiteral("browser@example.org"));
    Pages pages;
    QTemporaryDir home;
    // Chrome's folder is there, so a browser is found and the missing id is the only reason for
    // writing nothing. Without the folder the last check would pass for the wrong reason.
    QDir().mkpath(home.filePath(QStringLiteral("config/google-chrome")));
    Env config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    Env data("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
    // Set to empty, not left alone, so that ids in the tester's own environment cannot reach this
    // test.
    Env chromium("QUENOR_RARIV_CHROMIUM_EXTENSIONS", QString());
    Env firefox("QUENOR_RARIV_FIREFOX_EXTENSIONS", QString());

    SettingsWindow* sheet = f.open(Section::apps);
    named<QAbstractButton>(sheet, QStringLiteral("addToBrowser"))->click();
    QNAlertDialog* alert = f.alert(QStringLiteral("browserAlert"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(texts(alert).join(' ').contains("knows no extension id"));
    alert->answer(QNAlertDialog::firstButton);
    settle();
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("config/google-chrome/NativeMessagingHosts"))));
}

TEST(CommandLinePage, CopyPutsTheQuotedCommandOnTheClipboardAndCloseDoesNot)
{
    Language language;
    Fixture f(QStringLiteral("cli@example.org"));
    Pages pages;
    SettingsPages::seams().qvPath = [] { return QStringLiteral("/opt/it's here/qv"); };
    SettingsWindow* sheet = f.open(Section::apps);
    // A known text to start from: after Close it must still be there, which shows that the button
    // left the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    named<QAbstractButton>(sheet, QStringLiteral("commandLine"))->click();
    QNAlertDialog* alert = f.alert(QStringLiteral("commandLineAlert"));
    ASSERT_TRUE(alert);
    alert->answer(QNAlertDialog::firstButton + 1); // Close
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    named<QAbstractButton>(sheet, QStringLiteral("commandLine"))->click();
    alert = f.alert(QStringLiteral("commandLineAlert"));
    ASSERT_TRUE(alert);
    alert->answer(QNAlertDialog::firstButton + 2); // Copy the command
    settle();
    const QString command = QGuiApplication::clipboard()->text();
    // The first check ties the page to the same linkCommand tested above, with sudo. The second
    // spells out the quoting by hand: the quote is closed, an escaped apostrophe added and the
    // quote opened again, so it's becomes it'\''s.
    EXPECT_EQ(command, ToolLinks::linkCommand(QStringLiteral("/opt/it's here/qv"), "/usr/local/bin", true));
    EXPECT_TRUE(command.contains(QStringLiteral("'/opt/it'\\''s here/qv'")));
}

TEST(PasswordsPage, SwitchesAndTheNeverList)
{
    Language language;
    Fixture f(QStringLiteral("passwords@example.org"));
    Pages pages;
    // Stored before the window is opened, so the page is built with the two sites. The first is a
    // full address in mixed case, and the list must show only its host in small letters,
    // login.example.com.
    AppConfig::defaults().setValue(QStringLiteral("neverSave"),
        QStringList {QStringLiteral("https://Login.EXAMPLE.com/path"), QStringLiteral("github.com")});
    SettingsWindow* sheet = f.open(Section::passwords);

    auto* offer = named<QNSwitch>(sheet, QStringLiteral("offerToSave"));
    auto* daily = named<QNSwitch>(sheet, QStringLiteral("dailyScan"));
    EXPECT_TRUE(offer->isChecked());
    EXPECT_TRUE(daily->isChecked());
    EXPECT_TRUE(texts(named<QWidget>(sheet, QStringLiteral("dailyCard"))).join(' ').contains("Not looked yet."));
    // The daily scan reads files, never notes.
    EXPECT_FALSE(texts(named<QWidget>(sheet, QStringLiteral("dailyCard"))).join(' ').contains("notes"));
    offer->click();
    daily->click();
    // The clicks are checked in the settings behind the switches, since a switch can change its
    // look without anything being stored.
    EXPECT_FALSE(BrowserFamilies::installed()->isOn());
    EXPECT_FALSE(SettingsPages::dailyScanOn());

    QWidget* list = named<QWidget>(sheet, QStringLiteral("neverList"));
    EXPECT_TRUE(texts(list).contains(QStringLiteral("login.example.com")));
    // Each site shows its logo where the logo set has one, else its letters: a picture either way.
    QStringList pictured;
    // Only labels that hold a picture are counted, and their accessible names say which site each
    // is for. The sites were stored with login.example.com first but are expected with github.com
    // first, so the rows do not follow the stored order.
    for (QLabel* label : list->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            pictured << label->accessibleName();
    EXPECT_EQ(pictured, (QStringList {QStringLiteral("github.com"), QStringLiteral("login.example.com")}));
    EXPECT_EQ(Logo::forSite(QStringLiteral("github.com"), 22).toImage(), Logo::brand(QStringLiteral("GitHub"), 22).toImage());
    // Each removal makes the rows anew, and old rows waiting for deleteLater can still be found by
    // name. Delivering the deferred deletes makes the next lookup reach a live button, and at the
    // end neverNone, not a leftover.
    for (int i = 0; i < 2; ++i) {
        named<QAbstractButton>(list, QStringLiteral("neverRemove"))->click();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows before
    }
    EXPECT_TRUE(BrowserFamilies::installed()->never().sites.isEmpty());
    EXPECT_TRUE(named<QWidget>(list, QStringLiteral("neverNone")));
    // The settings store is shared by the tests in this process, so the switched-off values would
    // otherwise be what a later test starts from.
    for (const char* key : {"offerToSave", "scan.daily"})
        AppConfig::defaults().remove(QString::fromLatin1(key));
}

TEST(CodesPage, WaitingTimeAndCodesSwitch)
{
    Language language;
    Fixture f(QStringLiteral("codes@example.org"));
    Pages pages;
    AppConfig::defaults().setValue(QStringLiteral("agent.codeMinutes"), 3);
    int heard = 0;
    // The callback holds a reference to a local variable. It is cleared near the end of the test,
    // so that no later change of the setting can write to a variable that is gone.
    AgentSettings::onCodeWaiting() = [&heard](int seconds) { heard = seconds; };
    SettingsWindow* sheet = f.open(Section::codes);

    auto* minutes = named<QNSegmented>(sheet, QStringLiteral("codeMinutes"));
    // The stored 3 minutes is the second choice, index 1. Clicking index 0 stores 2 minutes, and
    // the callback hears it in seconds: 2 × 60 = 120.
    EXPECT_EQ(minutes->selected(), 1);
    minutes->segment(0)->click();
    EXPECT_EQ(AgentSettings::codeMinutes(), 2);
    EXPECT_EQ(heard, 120);
    auto* codes = named<QNSwitch>(sheet, QStringLiteral("ostrimCodes"));
    EXPECT_TRUE(codes->isChecked());
    codes->click();
    EXPECT_FALSE(AgentSettings::codesFromApps());
    codes->click();
    EXPECT_TRUE(AgentSettings::codesFromApps());
    AgentSettings::onCodeWaiting() = nullptr;
    for (const char* key : {"agent.codeMinutes", "agent.codesFromApps"})
        AppConfig::defaults().remove(QString::fromLatin1(key));
}

TEST(AppsPage, AlwaysAllowedAndDrives)
{
    Language language;
    Fixture f(QStringLiteral("apps@example.org"));
    Pages pages;
    QList<SettingsPages::DriveSignIn> google {
        {QStringLiteral("google.a@example.org"), QStringLiteral("a@example.org"), QDateTime::currentDateTime()},
        {QStringLiteral("google.b@example.org"), QStringLiteral("b@example.org"), QDateTime::currentDateTime()}};
    std::optional<SettingsPages::DriveSignIn> putBack;
    SettingsPages::Seams& seams = SettingsPages::seams();
    // The lambda returns the list by value, so the page gets the accounts as they are at that
    // moment. Providers other than google get an empty list.
    seams.signIns = [&](const QString& provider) {
        return provider == QLatin1String("google") ? google : QList<SettingsPages::DriveSignIn>();
    };
    seams.canSignIn = [](const QString& provider) { return provider == QLatin1String("google"); };
    seams.signIn = [](const QString&, QWidget*) {};
    // Takes the account out of the list and hands it back, as the page needs the whole sign-in for
    // its undo. An unknown key gives no value.
    seams.signOut = [&](const QString& key) -> std::optional<SettingsPages::DriveSignIn> {
        for (qsizetype i = 0; i < google.size(); ++i)
            if (google[i].key == key)
                return google.takeAt(i);
        return std::nullopt;
    };
    // Only notes what came back and does not return it to the list. After the undo, google
    // therefore still holds one account, which the Arabic check at the end counts on.
    seams.putBack = [&](const SettingsPages::DriveSignIn& back) { putBack = back; };

    AppConfig::defaults().remove(QStringLiteral("macTrashBackup"));
    SettingsWindow* sheet = f.open(Section::apps);
    EXPECT_EQ(named<QLabel>(sheet, QStringLiteral("alwaysSummary"))->text(),
        QStringLiteral("All 7 always allowed, statements included"));
    EXPECT_FALSE(named<QNSwitch>(sheet, QStringLiteral("trashBackup"))->isChecked());
    QStringList statuses;
    QList<bool> enabled;
    for (QLabel* label : sheet->findChildren<QLabel*>(QStringLiteral("driveStatus")))
        statuses << label->text();
    for (QAbstractButton* add : sheet->findChildren<QAbstractButton*>(QStringLiteral("addDrive")))
        enabled << add->isEnabled();
    // One status per provider in the order shown: google has two sign-ins, and the others have no
    // sign-in because canSignIn refuses them. For the same reason only the first add button is
    // enabled.
    EXPECT_EQ(statuses, (QStringList {"2 accounts", "Not in this build", "Not in this build"}));
    // Each provider shows its brand's logo, named by the provider.
    const QStringList providers {"Google Drive", "OneDrive", "Dropbox"};
    QStringList logos;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (!label->pixmap().isNull() && providers.contains(label->accessibleName()))
            logos << label->accessibleName();
    EXPECT_EQ(logos, providers);
    EXPECT_EQ(enabled, (QList<bool> {true, false, false}));

    sheet->findChildren<QAbstractButton*>(QStringLiteral("signOutDrive")).first()->click();
    settle();
    EXPECT_EQ(google.size(), 1);
    EXPECT_TRUE(f.undoBar.message.startsWith("Signed out of Google Drive as a@example.org"));
    test::runTask(f.undoBar.undo());
    ASSERT_TRUE(putBack);
    EXPECT_EQ(putBack->key, QStringLiteral("google.a@example.org"));

    VaultL::setArabicForTesting(true);
    // A new window is opened after the language change so that its texts are made in Arabic. The
    // status says one account: two at the start, one signed out, and the undo only recorded.
    SettingsWindow* arabic = f.open(Section::apps);
    EXPECT_EQ(
        arabic->findChildren<QLabel*>(QStringLiteral("driveStatus")).first()->text(), QStringLiteral("حساب واحد"));
}
