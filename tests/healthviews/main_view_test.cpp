// From the main view, as a person would: its merge command opens the tidy-up sheet, the merge is
// undone from the main view's undo bar back to the items' exact JSON, and its fix button opens the
// fix run, which changes a weak password.
#include "Vault.h"

#include "core/records/VaultJson.h"
#include "design/controls/QNButton.h"
#include "design/windows/OffScreen.h"
#include "healthviews/FixRunSheet.h"
#include "healthviews/TidySheet.h"
#include "window/MainView.h"
#include "window/UndoBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

namespace {

using healthtest::Vault;

// Runs the event loop until the condition holds or the time is up. The condition is tested first,
// so one that already holds returns at once, and the limit is checked only between passes.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Keyed by id, so two results compare equal whatever order the entries come in.
QMap<QUuid, QByteArray> records(const Vault& vault)
{
    QMap<QUuid, QByteArray> out;
    for (const VaultEntry& e : vault.live())
        out.insert(e.id, VaultJson::encode(e.record));
    return out;
}

} // namespace

TEST(MainViewHealth, MergesFromTheMainViewUndoesAndFixesAWeakPassword)
{
    Vault vault(QStringLiteral("main-health@example.org"));
    vault.login(QStringLiteral("https://mail.example.com"), QStringLiteral("Mail"), QStringLiteral("ada"),
        QStringLiteral("first-Secret-11"));
    vault.login(QStringLiteral("https://mail.example.com"), QStringLiteral("Mail"), QStringLiteral("ada"),
        QStringLiteral("second-Secret-22"));
    const VaultEntry weak = vault.login(
        QStringLiteral("https://forum.example.org"), QStringLiteral("Forum"), QStringLiteral("ada"), QStringLiteral("password"));
    const QMap<QUuid, QByteArray> before = records(vault);

    // Declared before the seams because the tidy-up lambda needs the view, while the view is built
    // from the seams. The lambda captures the variable by reference and reads it when called,
    // after it has been set.
    MainView* view = nullptr;
    MainSeams seams;
    seams.tidyUp = [&](QWidget* over) { TidySheet::openOver(over, *vault.session, view); };
    seams.fixOneByOne = [&](QWidget* over) { FixRunSheet::openOver(over, *vault.session); };
    seams.duplicates = [](const QList<VaultEntry>& entries) { return VaultTidy::duplicates(entries); };
    seams.fixable = [&](const QList<VaultEntry>&) { return int(FixRunSheet::fixable(*vault.session).size()); };
    view = new MainView(*vault.session, seams);
    OffScreen::setOn(true);

    view->tidyUp();
    // Off screen nothing owns the sheets the view opens: the test deletes them.
    QPointer<TidySheet> tidy = qobject_cast<TidySheet*>(OffScreen::lastSheet());
    ASSERT_NE(tidy, nullptr);
    ASSERT_EQ(tidy->plan().merges.size(), 1);
    test::runTask(tidy->tidy());
    EXPECT_EQ(vault.live().size(), 2);
    // The view itself is never shown, so isVisible() would be false; this asks whether the bar
    // would show if the view did.
    EXPECT_TRUE(view->undoBar()->isVisibleTo(view));
    EXPECT_TRUE(view->undoBar()->message()->text().startsWith(QStringLiteral("Tidied: 1 account merged")));
    view->demoUndo();
    // demoUndo() gives nothing to wait on, so the test watches for the trashed copy to come back,
    // then compares the records.
    ASSERT_TRUE(waitFor([&] { return vault.live().size() == 3; }));
    EXPECT_EQ(records(vault), before);

    view->reload();
    view->fixButton()->click();
    QPointer<FixRunSheet> fix = qobject_cast<FixRunSheet*>(OffScreen::lastSheet());
    ASSERT_NE(fix, nullptr);
    // After the undo the two Mail logins have different passwords again, so Forum is the login on
    // offer.
    ASSERT_EQ(fix->current()->id, weak.id);
    test::runTask(fix->changeHere());
    EXPECT_NE(vault.find(weak.id)->record.value(QStringLiteral("Password")), QStringLiteral("password"));
    OffScreen::setOn(false);
    // The sheets go before the view that the tidy-up sheet was given. A QPointer is null if its
    // sheet is already gone, and deleting null does nothing.
    delete fix;
    delete tidy;
    delete view;
}
