// The Trash backup from the Settings page, wired as the application wires it: the switch turns the
// backup on and off at once, the status line is the controller's and follows it, "Back up Trash
// now" runs, and a second writer of the setting is obeyed. The shared controller, the real engine
// and the test store, with the Trash and the settings in a private home.
#include "TrashHome.h"
#include "settings/SettingsFixture.h"

#include "app/launch/AppDelegate.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNSettingRow.h"
#include "platform/trash/TrashFolder.h"
#include "settings/SettingsLaunch.h"
#include "settings/SettingsPages.h"
#include "trash/TrashLaunch.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/engine/Ledger.h"
#include "trash/services/TrashWatcher.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

using Phase = TrashBackup::Phase;
using Section = SettingsWindow::Section;

namespace {

// What main.cpp installs, once for the process.
void installAsTheApplicationDoes()
{
    static const bool installed = [] {
        TrashLaunch::install();
        SettingsLaunch::install();
        return true;
    }();
    (void)installed;
}

class TrashSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAsTheApplicationDoes();
        settings.emplace(QStringLiteral("switch@example.org"));
        // Drawing off screen stops all backup work; this page is drawn for a person.
        OffScreen::setOn(false);
        VaultSession::shared().open(settings->signup.account);
        test::runTask(VaultSession::shared().refresh());
        // The launch's Trash step, as the delegate runs it.
        AppDelegate::launchSteps().startTrashBackup();
        QDir().mkpath(TrashFolder::files(TrashFolder::home()));
    }

    void TearDown() override
    {
        TrashBackupControl::shared().set(false);
        settingstest::waitFor([] { return !TrashBackupControl::shared().isRunning(); });
        AppConfig::defaults().remove(TrashBackupControl::settingKey);
        delete sheetShown.data();
        VaultSession::shared().lock();
        settings.reset();
    }

    // Writes a file below the home and moves it into the Trash; returns its name there.
    QString trash(const QString& name, const QByteArray& content, int minutesAgo)
    {
        const QString path = home.write("Documents/" + name, content);
        return TrashFolder::put(TrashFolder::home(), path, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
    }
    static bool inTrash(const QString& name)
    {
        return QFileInfo::exists(TrashFolder::files(TrashFolder::home()) + "/" + name);
    }
    static QStringList backups()
    {
        test::runTask(VaultSession::shared().refresh());
        QStringList titles;
        for (const VaultEntry& e : VaultSession::shared().snapshot().macTrash)
            titles << e.record.title;
        titles.sort();
        return titles;
    }
    static bool finished()
    {
        return !TrashBackupControl::shared().isRunning() && TrashBackupControl::shared().phase().kind == Phase::Kind::finished;
    }

    // The Settings window over a main window, as a person opens it.
    SettingsWindow* page()
    {
        delete sheetShown.data();
        mainWindow.resize(900, 700);
        mainWindow.show();
        SettingsWindow* sheet = SettingsWindow::openOver(&mainWindow, Section::apps);
        sheetShown = sheet;
        onOff = sheet->findChild<QNSwitch*>(QStringLiteral("trashBackup"));
        status = sheet->findChild<QLabel*>(QStringLiteral("trashStatus"));
        now = sheet->findChild<QNButton*>(QStringLiteral("trashNow"));
        return sheet;
    }

    test::TrashHome home; // first: the settings and the Trash live in it
    std::optional<settingstest::Fixture> settings;
    QWidget mainWindow;
    QPointer<SettingsWindow> sheetShown;
    QNSwitch* onOff = nullptr;
    QLabel* status = nullptr;
    QNButton* now = nullptr;
};

} // namespace

TEST_F(TrashSwitch, OffDuringARunKeepsTheRestAndOnStartsAgainWithoutRelocking)
{
    const QStringList names {trash("one.txt", QByteArray(40000, 'a'), 40), trash("two.txt", "two", 30),
        trash("three.txt", "three", 20), trash("four.txt", "four", 10)};
    SettingsWindow* sheet = page();
    ASSERT_TRUE(onOff && status && now);
    EXPECT_FALSE(onOff->isChecked());
    EXPECT_EQ(status->text(), TrashBackupControl::offLine());

    // Off the moment the first item is done and the second is taken.
    TrashBackupControl& controller = TrashBackupControl::shared();
    const QMetaObject::Connection offAtTheSecond = QObject::connect(&controller, &TrashBackupControl::changed, sheet, [&] {
        if (controller.phase() == Phase::working(4, 40000 + 3 + 5 + 4, 1) && onOff->isChecked())
            onOff->click();
    });
    onOff->click();
    ASSERT_TRUE(settingstest::waitFor([&] { return !onOff->isChecked() && !controller.isRunning(); }));
    QObject::disconnect(offAtTheSecond);
    EXPECT_FALSE(controller.engine());
    EXPECT_FALSE(controller.watcher());
    EXPECT_EQ(status->text(), TrashBackupControl::offLine());
    int left = 0;
    for (const QString& name : names)
        left += inTrash(name) ? 1 : 0;
    EXPECT_EQ(left, 3) << "nothing is taken from the Trash after the switch shows off";
    EXPECT_FALSE(inTrash(names[0]));
    EXPECT_EQ(backups().join(", "), "one.txt") << "the emptied item is kept in the vault";
    EXPECT_TRUE(Ledger(Ledger::fileIn(TrashBackup::Config::live().support)).entries.isEmpty());
    settingstest::settle(300);
    EXPECT_EQ(left, int(std::count_if(names.begin(), names.end(), inTrash))) << "and nothing more later";

    // On again, the vault still open: a run starts at once and takes the rest.
    onOff->click();
    EXPECT_EQ(AppConfig::defaults().value(TrashBackupControl::settingKey).toString(), "true");
    ASSERT_TRUE(settingstest::waitFor([] { return finished(); }));
    for (const QString& name : names)
        EXPECT_FALSE(inTrash(name)) << name.toStdString();
    EXPECT_EQ(backups().join(", "), "four.txt, one.txt, three.txt, two.txt") << "each once";
    ASSERT_TRUE(controller.watcher());
    EXPECT_TRUE(controller.watcher()->isRunning());
}

TEST_F(TrashSwitch, BackUpNowRunsAndASecondWriterIsObeyed)
{
    page();
    ASSERT_TRUE(onOff && status && now);
    // Another window of the application writes the same settings file.
    auto* ini = dynamic_cast<IniSettingsStore*>(&AppConfig::defaults());
    ASSERT_TRUE(ini);
    IniSettingsStore other(ini->path());
    TrashBackupControl& controller = TrashBackupControl::shared();

    other.setValue(TrashBackupControl::settingKey, true);
    ASSERT_TRUE(settingstest::waitFor([&] { return onOff->isChecked() && controller.engine() && !controller.isRunning(); }));
    EXPECT_TRUE(controller.watcher()->isRunning());
    EXPECT_EQ(status->text(), controller.line());
    EXPECT_NE(status->text(), TrashBackupControl::offLine());

    // The watcher waits for quiet in the Trash; the button does not.
    const QString report = trash("report.pdf", QByteArray(5000, 'r'), 5);
    now->click();
    ASSERT_TRUE(settingstest::waitFor([&] { return !inTrash(report) && finished(); }));
    EXPECT_EQ(backups().join(", "), "report.pdf");

    other.setValue(TrashBackupControl::settingKey, false);
    ASSERT_TRUE(settingstest::waitFor([&] { return !onOff->isChecked() && !controller.engine(); }));
    EXPECT_FALSE(controller.watcher());
    EXPECT_EQ(status->text(), TrashBackupControl::offLine());
    const QString kept = trash("kept.txt", "kept", 1);
    now->click();
    settingstest::settle(500);
    EXPECT_FALSE(controller.isRunning());
    EXPECT_TRUE(inTrash(kept)) << "switched off, nothing runs";
}

class TrashSwitchLine : public TrashSwitch, public ::testing::WithParamInterface<bool> { };

TEST_P(TrashSwitchLine, StatusLineFollowsEveryState)
{
    const bool arabic = GetParam();
    const settingstest::Language language(arabic);
    // As the application does at launch, before any view is made.
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const QString name = trash("photo.jpg", QByteArray(20000, 'p'), 5);
    SettingsWindow* sheet = page();
    ASSERT_TRUE(status);
    TrashBackupControl& controller = TrashBackupControl::shared();
    QStringList shown {status->text()};
    QSet<Phase::Kind> phases;
    const QMetaObject::Connection watching = QObject::connect(&controller, &TrashBackupControl::changed, sheet, [&] {
        EXPECT_EQ(status->text(), controller.line());
        phases.insert(controller.isOn() == true ? controller.phase().kind : Phase::Kind::idle);
        if (shown.last() != status->text())
            shown << status->text();
    });
    onOff->click();
    ASSERT_TRUE(settingstest::waitFor([&] { return !inTrash(name) && finished(); }));
    // The card as a person sees it now, in both looks.
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    for (const QNLook look : {QNLook::light, QNLook::dark}) {
        QN::setLook(sheet, look);
        settingstest::picture(onOff->parentWidget()->parentWidget(),
            QStringLiteral("settings-trash-card-finished-") + (arabic ? "ar-" : "en-") + (look == QNLook::dark ? "dark" : "light"));
    }
    onOff->click();
    QObject::disconnect(watching);
    QApplication::setLayoutDirection(Qt::LeftToRight);

    EXPECT_TRUE(phases.contains(Phase::Kind::working));
    EXPECT_TRUE(phases.contains(Phase::Kind::finished));
    const QString all = shown.join(" | ");
    EXPECT_EQ(shown.first(), TrashBackupControl::offLine());
    EXPECT_TRUE(shown.contains(TrashBackup::line(Phase::working(1, 20000, 0)))) << all.toStdString();
    TrashModel::Report emptied;
    emptied.removed = {name};
    emptied.freed = 20000;
    EXPECT_TRUE(shown.contains(TrashBackup::line(Phase::finished(emptied)))) << all.toStdString();
    EXPECT_EQ(shown.last(), TrashBackupControl::offLine());
    if (arabic) {
        for (const QString& line : shown) {
            EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]")))) << line.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TrashSwitchLine, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Arabic" : "English"; });
