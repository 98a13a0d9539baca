// Pictures of the share sheet with a found person's safety words and chips from the book of
// people, and of the pane's "Shared with" row after the share, in English and Arabic, light and
// dark, written to the build folder's pictures.
#include "DetailFixture.h"
#include "EditorFixture.h"

#include "detail/PeopleBook.h"
#include "detail/PeoplePicker.h"
#include "detail/ShareSheet.h"
#include "platform/Appearance.h"
#include "support/Accounts.h"

#include <QLineEdit>
#include <QScrollArea>

using namespace detailtest;
using editortest::Opened;
using editortest::picture;

// Makes one shared login and two remembered people, then draws the share sheet in three states and
// the detail pane once for each pairing of language and scheme. The data is set up before the
// loops, so the four rounds differ only in words, direction and colours. Language and scheme are
// forced for the whole process, not for a widget, so they are set before the widgets are built and
// released after the last round.
TEST(SharingPictures, SheetAndSharedWithRow)
{
    Opened vault(QStringLiteral("ada@example.org"));
    // Bob needs an account in the same store, or findPerson below would have nobody to return.
    sessiontest::signUp(vault.store, QStringLiteral("bob.stone@example.org"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Family mail")));
    PeopleBook::remember(*vault.session, QStringLiteral("mum@example.org"), QStringLiteral("Mum"));
    PeopleBook::remember(*vault.session, QStringLiteral("sam@example.org"), QStringLiteral("Sam & Kim"));
    test::runTask(vault.session->account()->share(
        mail, test::runTask(vault.session->account()->findPerson(QStringLiteral("bob.stone@example.org")))));
    // The share went through the account, so the session is refreshed before the pane asks it who
    // has the item.
    test::runTask(vault.session->refresh());

    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        for (const auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            // Keeps the rounds from overwriting each other: Arabic in dark gives
            // "share-found-ar-dark".
            const QString suffix = QString::fromLatin1(arabic ? "-ar" : "-en")
                + QString::fromLatin1(scheme == Appearance::Scheme::dark ? "-dark" : "-light");

            auto* sheet = new ShareSheet(mail, *vault.session);
            sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            OffScreen::setOn(true);
            // ShareSheet has its own present, taking an entry and a session, which hides the base
            // class's; the qualified name reaches the one that takes only a parent.
            sheet->Sheet::present(nullptr);
            OffScreen::setOn(false);
            sheet->picker()->field()->setText(QStringLiteral("bob.stone@example.org"));
            test::runTask(sheet->find());
            sheet->show();
            sheet->fit();
            // Only ever grows the sheet: a column hint of 600 asks for at least 770, and a taller
            // sheet keeps its height.
            sheet->resize(sheet->width(), std::max(sheet->height(), sheet->column()->sizeHint().height() + 170));
            // The people's names and safety words stay as written.
            test::ViewCheck check = Pane::check();
            // The pattern stands for four lower-case words with middle dots between them: one
            // word, then three more from the {3}.
            check.latin << QStringLiteral("Mum") << QStringLiteral("Sam & Kim") << QStringLiteral("re:[a-z]+( \\x{00b7} [a-z]+){3}");
            test::checkedPicture(sheet, QStringLiteral("share-found") + suffix, check);
            sheet->picker()->field()->clear();
            sheet->picker()->refresh();
            sheet->fit();
            test::checkedPicture(sheet, QStringLiteral("share-chips") + suffix, check);
            // See once: the note says what the viewer does on this desktop.
            sheet->picker()->field()->setText(QStringLiteral("bob.stone@example.org"));
            test::runTask(sheet->find());
            sheet->how()->select(ShareSheet::seeOnce, false);
            sheet->paint();
            sheet->fit();
            sheet->resize(sheet->width(), std::max(sheet->height(), sheet->column()->sizeHint().height() + 170));
            test::checkedPicture(sheet, QStringLiteral("share-once") + suffix, check);
            // Presented without a parent, so the round deletes its own sheet.
            delete sheet;

            Table none;
            Pane p(*vault.session, none, detailSeams());
            p.overTheWindowsGround();
            p.view->setVault(DetailView::Vault::of(*vault.session));
            p.host.resize(int(DetailView::panelWidth), 1000);
            p.view->resize(int(DetailView::panelWidth), 1000);
            p.host.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(&p.host, scheme == Appearance::Scheme::dark ? QNLook::dark : QNLook::light);
            p.show(mail);
            // Scrolls to the row only if it exists; without it the picture is still taken, from
            // the top.
            if (QWidget* row = p.find(QStringLiteral("sharedWith")))
                p.view->scroll()->ensureWidgetVisible(row);
            test::checkedPicture(&p.host, QStringLiteral("detail-shared-with") + suffix, check);
        }
    }
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
}
