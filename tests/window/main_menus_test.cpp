// Every menu the main view pops up, opened and closed again and again: the New menu (its button and
// the command behind File ▸ New… and Ctrl+N), the shelf bar's menu chips, Sharing, the Trash,
// Settings and the More segment. A menu built once stays the view's; a menu built for one press
// goes when it closes; and each one still works on its fourth opening.
#include "MainFixture.h"
#include "ShownView.h"

#include "app/session/VaultSession.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "window/MainView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

namespace menustest {

using namespace maintest;

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Deletions asked for by a closing menu, as the event loop would run them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

MainData vaultWithMenus()
{
    MainData d;
    for (const char* project : {"Shop", "Garden", "Club"}) {
        VaultEntry key = item(Kind::secret, QStringLiteral("Key for %1").arg(QLatin1String(project)));
        key.record.project = QLatin1String(project);
        d.entries.append(key);
    }
    d.entries.append(login(QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("https://bank.example")));
    VaultEntry binned = login(QStringLiteral("Old forum"), QStringLiteral("ann"));
    binned.trashed = now - 1000;
    d.entries.append(binned);
    return d;
}

using Window = ShownView;

QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Closes the open menu the way a person does, with Escape.
void escape(QMenu* menu)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    settle();
}

struct Opener {
    QString name;
    std::function<void()> open;
};

} // namespace menustest

using MainMenusTest = maintest::English;

TEST_F(MainMenusTest, EveryMenuOpensAgainAfterItClosed)
{
    using namespace menustest;
    using C = Shelf::Case;
    QList<Kind> added;
    MainSeams seams;
    seams.editRecord = [&added](const VaultRecord& record, QWidget*, std::function<void(const VaultEntry&)>) {
        added.append(record.kind);
    };
    Window w(vaultWithMenus(), seams);
    settle();
    MainView* view = w.view;

    // The shelf bar is made again at every reload: each opener finds its button afresh.
    const auto trailing = [view](int index) {
        return [view, index] {
            auto* button = qobject_cast<QAbstractButton*>(view->trailingButtons().value(index));
            ASSERT_TRUE(button);
            button->click();
        };
    };
    QList<Opener> openers {
        {QStringLiteral("New button"), [view] { view->newButton()->click(); }},
        {QStringLiteral("New command"), [view] { view->showNew(); }},
        {QStringLiteral("Sharing"), trailing(2)},
        {QStringLiteral("Trash"), trailing(3)},
        {QStringLiteral("Settings"), trailing(4)},
        {QStringLiteral("More kinds"), [view] { view->pickKind(MainList::moreSegment); }},
    };
    for (int i = 0; i < view->chips().size(); ++i)
        if (view->chips()[i]->text().startsWith(QStringLiteral("Projects")))
            openers.append({QStringLiteral("Projects chip"), [view, i] { view->chips()[i]->click(); }});
    ASSERT_EQ(openers.size(), 7) << "the vault has a menu chip";

    const QPointer<QMenu> newMenu = view->newMenu();
    for (const Opener& opener : openers) {
        const int menusBefore = int(view->findChildren<QMenu*>().size());
        for (int round = 0; round < 4; ++round) {
            opener.open();
            QMenu* menu = openMenu();
            ASSERT_TRUE(menu) << opener.name.toStdString() << ", opening " << round + 1;
            EXPECT_FALSE(menu->actions().isEmpty()) << opener.name.toStdString();
            escape(menu);
            EXPECT_FALSE(openMenu()) << opener.name.toStdString();
        }
        EXPECT_TRUE(newMenu) << "the New menu outlives its closing, after " << opener.name.toStdString();
        EXPECT_EQ(view->findChildren<QMenu*>().size(), menusBefore)
            << "a menu made for one press goes once closed: " << opener.name.toStdString();
    }

    // Still in working order: the New menu adds a password, the Trash menu opens the Trash.
    view->showNew();
    ASSERT_EQ(openMenu(), newMenu.data());
    newMenu->actions().first()->trigger();
    settle();
    EXPECT_EQ(added, QList<Kind> {Kind::login});
    trailing(3)();
    QMenu* trash = openMenu();
    ASSERT_TRUE(trash);
    const QList<QAction*> items = trash->actions();
    const auto binAction = std::find_if(items.begin(), items.end(),
        [](QAction* a) { return a->data().toString() == Shelf::fixed(C::trash).title(); });
    ASSERT_NE(binAction, items.end());
    (*binAction)->trigger();
    settle();
    EXPECT_TRUE(view->shelf() == Shelf::fixed(C::trash));
    EXPECT_EQ(view->titles(), QStringList {QStringLiteral("Old forum")});
}
