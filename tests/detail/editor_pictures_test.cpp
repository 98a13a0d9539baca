// Pictures of the editor sheets in English and Arabic, light and dark, written to the build
// folder's pictures for a person to look at: the editor on a login and on a bank account with a
// checked IBAN, the password check with its answers, and the save-login sheet.
#include "EditorFixture.h"

#include "detail/ItemEditor.h"
#include "detail/PasswordCheckSheet.h"
#include "detail/SaveLoginSheet.h"
#include "platform/Appearance.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace editortest;
using Kind = VaultRecord::Kind;

namespace {

// Paints the sheet in its direction, as presenting it does, and shows it alone, tall enough for
// all of its column (a screen would scroll what is past its height).
void showUnder(Sheet* sheet, bool arabic, bool tall = false)
{
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    OffScreen::setOn(true);
    sheet->Sheet::present(nullptr);
    OffScreen::setOn(false);
    sheet->show();
    sheet->fit();
    if (tall)
        sheet->resize(sheet->width(), std::max(sheet->height(), sheet->column()->sizeHint().height() + 170));
}

} // namespace

TEST(EditorPictures, EveryLanguageAndLook)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        for (const auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            // The whole application's appearance, as a person switches it on the desktop.
            Appearance::shared().setForced(scheme);
            const QString suffix = QString::fromLatin1(arabic ? "-ar" : "-en")
                + QString::fromLatin1(scheme == Appearance::Scheme::dark ? "-dark" : "-light");

            VaultRecord mail(Kind::login, QStringLiteral("Mail"));
            mail.fields = {{"Website", "https://mail.example.com", false}, {"Username", "sam@example.com", false},
                {"Password", "hunter2", true}};
            mail.project = QStringLiteral("Home");
            mail.notes = QStringLiteral("Recovery phone ends in 42.");
            auto* login = new EditorSheet(mail, std::nullopt, {}, closedSession());
            showUnder(login, arabic, true);
            picture(login, QStringLiteral("editor-login") + suffix);
            delete login;

            auto* bank = new EditorSheet(VaultRecord(Kind::bank, QString()), std::nullopt, {}, closedSession());
            bank->titleField()->setText(QStringLiteral("Joint account"));
            bank->input(QStringLiteral("IBAN"))->setText(QStringLiteral("GB29NWBK60161331926819"));
            bank->checkTypedForPictures();
            showUnder(bank, arabic, true);
            picture(bank, QStringLiteral("editor-bank") + suffix);
            delete bank;

            auto* check = new PasswordCheckSheet(closedSession());
            OffScreen::setOn(true);
            test::runTask(check->run(QStringLiteral("hunter2"), std::nullopt, std::nullopt));
            OffScreen::setOn(false);
            showUnder(check, arabic);
            picture(check, QStringLiteral("password-check") + suffix);
            delete check;

            auto* save = new SaveLoginSheet(QStringLiteral("github.com"), false, QStringLiteral("sam@example.com"),
                QStringLiteral("Firefox"), closedSession());
            save->passwordField()->setText(QStringLiteral("correct horse"));
            showUnder(save, arabic);
            picture(save, QStringLiteral("save-login") + suffix);
            delete save;
        }
    }
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
}
