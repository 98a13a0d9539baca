// Pictures of the five sections and of the sign-in sheet, in English and Arabic, light and dark,
// written to the build folder's pictures/settings for reading by eye. Every folder's install step
// runs first, as in main(), so each page holds what the application's neighbours add to it (the
// Trash backup's status and button, the browsers' saving, the Emergency Kit).
#include "assembly/Assembled.h"
#include "settings/SettingsFixture.h"
#include "settings/QuenorSignInSheet.h"

#include "app/session/SecretKeyStore.h"
#include "core/account/VaultDevices.h"
#include "settings/SettingsPages.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/control/TrashBackupControl.h"

// A namespace of this file's own: the suite's files may be compiled as one unit.
namespace settingspictures {

using namespace settingstest;
using Section = SettingsWindow::Section;

namespace {

const char* sectionName(Section section)
{
    switch (section) {
    case Section::account:
        return "account";
    case Section::security:
        return "security";
    case Section::passwords:
        return "passwords";
    case Section::codes:
        return "codes";
    case Section::apps:
        return "apps";
    }
    return "";
}

// Whether a widget named `name` is shown under `root` with `text` (a label's or a button's).
bool shows(QWidget* root, const QString& name, const QString& text)
{
    for (QWidget* w : root->findChildren<QWidget*>(name)) {
        if (!w->isVisibleTo(root))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && label->text() == text)
            return true;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->text() == text)
            return true;
    }
    return false;
}

} // namespace

TEST(SettingsPictures, EverySectionInBothLanguagesAndLooks)
{
    test::assembled();
    Language language;
    Fixture f(QStringLiteral("pictures@example.org"));
    const VaultSpace space = test::runTask(f.session->space());
    VaultDevices::Device phone {QStringLiteral("phone-1"), QStringLiteral("Ana's phone"), QStringLiteral("Pixel 8"),
        VaultDevices::Kind::iphone, 700000000, 799990000, std::nullopt};
    test::runTask(space.save(VaultDevices::record(phone)));
    test::runTask(f.session->refresh());
    // The pages as installed, with a never-save site, a drive sign-in and the Trash backup on; the
    // drive sign-ins and the programs' places are the test's, so the pictures hold still.
    const SettingsPages::Seams savedPages = SettingsPages::seams();
    AppConfig::defaults().setValue(QStringLiteral("neverSave"),
        QStringList {QStringLiteral("bank.example.com"), QStringLiteral("news.example.org")});
    AppConfig::defaults().setValue(QStringLiteral("macTrashBackup"), true);
    SettingsPages::Seams& pages = SettingsPages::seams();
    pages.signIns = [](const QString& provider) {
        return provider == QLatin1String("google")
            ? QList<SettingsPages::DriveSignIn> {{QStringLiteral("google.ana@example.org"),
                QStringLiteral("ana@example.org"), QDateTime::currentDateTime()}}
            : QList<SettingsPages::DriveSignIn>();
    };
    pages.canSignIn = [](const QString& provider) { return provider != QLatin1String("dropbox"); };
    pages.signIn = [](const QString&, QWidget*) {};
    pages.qvPath = [] { return QStringLiteral("/opt/quenor-rariv/qv"); };
    pages.reveal = [](const QString&) {};
    // No extension id, so "Add to Chrome…" writes into no browser of this machine.
    qputenv("QUENOR_RARIV_CHROMIUM_EXTENSIONS", "");
    qputenv("QUENOR_RARIV_FIREFOX_EXTENSIONS", "");
    pages.signOut = [](const QString&) { return std::optional<SettingsPages::DriveSignIn>(); };

    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        // As the application does at launch, before any view is made.
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        for (const QNLook look : {QNLook::light, QNLook::dark}) {
            const QString suffix
                = QLatin1String(arabic ? "-ar" : "-en") + QLatin1String(look == QNLook::dark ? "-dark" : "-light");
            for (const Section section : SettingsWindow::allSections()) {
                SettingsWindow::setLastSection(section);
                SettingsWindow* sheet = f.open();
                sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                QN::setLook(sheet, look);
                sheet->present(nullptr); // off screen: paints the ground again, under the look just set
                // The whole page, not the part a small test screen would leave before scrolling.
                sheet->setFixedHeight(std::min(1400, sheet->column()->sizeHint().height() + 80));
                picture(sheet, QStringLiteral("settings-") + QLatin1String(sectionName(section)) + suffix);
                if (section == Section::apps) {
                    // The Trash backup's card speaks for the backup itself: its status line and
                    // the button that starts a run now.
                    const QString status = TrashBackupControl::shared().line();
                    EXPECT_FALSE(status.isEmpty());
                    EXPECT_TRUE(shows(sheet, QStringLiteral("trashStatus"), status)) << status.toStdString();
                    EXPECT_TRUE(shows(sheet, QStringLiteral("trashNow"),
                        VaultL::t(QStringLiteral("Back up Trash now"), QStringLiteral("انسخ سلة المهملات الآن"))));
                }
            }
            // The window as it opens: inside the main window's height, whatever the language, with
            // Done inside its frame and a page taller than that scrolling in the window's look.
            SettingsWindow::setLastSection(Section::security);
            SettingsWindow* shown = f.open();
            shown->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(shown, look);
            shown->present(nullptr);
            shown->show();
            settle();
            EXPECT_LE(shown->tallest(), SettingsWindow::tallestHeight);
            EXPECT_LE(shown->height(), SettingsWindow::tallestHeight);
            QAbstractButton* done = nullptr;
            for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
                if (button->text() == VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")))
                    done = button;
            ASSERT_TRUE(done);
            const QRect doneFrame(done->mapTo(shown, QPoint(0, 0)), done->size());
            EXPECT_TRUE(shown->rect().contains(doneFrame)) << "Done inside the window";
            picture(shown, QStringLiteral("settings-window") + suffix);
            shown->close();
            // The two alerts of the tools row, over the Apps and tools page.
            SettingsWindow::setLastSection(Section::apps);
            SettingsWindow* apps = f.open();
            for (const char* tool : {"commandLine", "addToBrowser"}) {
                apps->findChild<QAbstractButton*>(QString::fromLatin1(tool))->click();
                QNAlertDialog* alert
                    = f.alert(QLatin1String(tool) == QLatin1String("commandLine") ? QStringLiteral("commandLineAlert")
                                                                                  : QStringLiteral("browserAlert"));
                ASSERT_TRUE(alert);
                alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                QN::setLook(alert, look);
                alert->show();
                alert->adjustSize();
                picture(alert, QStringLiteral("settings-") + QLatin1String(tool) + suffix);
                alert->answer(
                    QNAlertDialog::firstButton + (QLatin1String(tool) == QLatin1String("commandLine") ? 1 : 0));
                settle();
            }
            auto* signIn = new QuenorSignInSheet(f.signIn);
            signIn->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(signIn, look);
            signIn->show();
            picture(signIn, QStringLiteral("settings-signin") + suffix, test::ViewCheck {});
            signIn->close();
        }
    }
    SettingsWindow::setLastSection(Section::account);
    SettingsPages::seams() = savedPages;
    AppConfig::defaults().remove(QStringLiteral("neverSave"));
    AppConfig::defaults().remove(QStringLiteral("macTrashBackup"));
    qunsetenv("QUENOR_RARIV_CHROMIUM_EXTENSIONS");
    qunsetenv("QUENOR_RARIV_FIREFOX_EXTENSIONS");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace settingspictures
