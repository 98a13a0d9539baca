/*
 * Builds a menu bar whose commands find their target when they fire: the focused widget, the
 * active window or the open windows are looked up at that moment, so one bar serves windows made
 * later. Small helpers share the work: menuText() prepares translated titles, item() makes a named
 * action, and edit() and window() add the lookup to it. File-scope QPointers keep what is needed
 * after building, namely two menus and the windows that Hide took off the screen.
 */
#include "design/windows/QNMainMenu.h"

#include "text/QNLanguage.h"
#include "text/QNWords.h"
#include "design/messages/QNAlert.h"
#include "design/tokens/QNLook.h"
#include "design/display/QNNotice.h"
#include "design/tokens/QNTone.h"
#include "design/windows/QNWindowStyle.h"

#include <QApplication>
#include <QWindow>

namespace QNMainMenu {

namespace {

QPointer<QMenu> s_services;
QPointer<QMenu> s_windows;
// Filled by Hide and emptied by Show All. An entry turns null when its window is deleted while
// hidden.
QList<QPointer<QWidget>> s_hidden;

// Looks the text up first and puts the name in afterwards, so a translation may place "%@"
// anywhere. An ampersand in the name is doubled, since a menu takes a single one as a shortcut
// mark: "Quit %@" with "R&D" becomes "Quit R&&D" and reads "Quit R&D".
QString menuText(const QString& english, const QString& appName = {})
{
    QString text = QNLanguage::lookup(english, QStringLiteral("Localizable"));
    QString name = appName;
    text.replace(QStringLiteral("%@"), name.replace(u'&', QStringLiteral("&&")));
    return text;
}

QAction* item(QMenu* menu, const QString& title, const char* command, QKeySequence key = {})
{
    QAction* action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(command));
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

// Sends a command to the focused widget, or the nearest widget around it that answers it.
void toFocus(const char* slot)
{
    // Walks from the focused widget up through its parents and stops at the first whose
    // meta-object lists the method without arguments, so "undo" is looked up as "undo()". A method
    // Qt's meta-object doesn't know, such as a plain C++ function, is passed over. With no focus
    // or no match the command does nothing.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->metaObject()->indexOfMethod(QMetaObject::normalizedSignature((QByteArray(slot) + "()").constData()))
            >= 0) {
            QMetaObject::invokeMethod(w, slot);
            return;
        }
    }
}

void edit(QMenu* menu, const QString& title, const char* command, const char* slot, QKeySequence key)
{
    QAction* action = item(menu, title, command, key);
    // The lambda keeps the bare pointer, not a copy of the text, so slot must outlive the action;
    // the callers pass string literals.
    QObject::connect(action, &QAction::triggered, [slot] { toFocus(slot); });
}

void window(
    QMenu* menu, const QString& title, const char* command, QKeySequence key, std::function<void(QWidget*)> body)
{
    QAction* action = item(menu, title, command, key);
    // The active window is null while none of the application's windows is active, and the command
    // is then dropped.
    QObject::connect(action, &QAction::triggered, [body] {
        if (QWidget* active = QApplication::activeWindow())
            body(active);
    });
}

} // namespace

QMenuBar* make(const QString& appName, std::function<void()> settings, std::function<void()> signOut, QObject* target,
    const QList<QMenu*>& own)
{
    // The bar has no parent, so the caller owns it. The menus made here are its children, directly
    // or through the application menu, and go with it.
    auto* bar = new QMenuBar;
    auto* app = new QMenu(menuText(QStringLiteral("%@"), appName), bar);
    QAction* about = item(app, menuText(QStringLiteral("About %@"), appName), "orderFrontStandardAboutPanel:");
    // The alert is built anew at each click and takes the plain name, because doubled ampersands
    // belong in menu texts only.
    QObject::connect(about, &QAction::triggered, [appName] {
        QNAlert::make(appName, QN::appVersionLine(),
            QNLanguage::lookup(QStringLiteral("OK"), QStringLiteral("Localizable")), std::nullopt, false, QNTone::info)
            ->begin(QApplication::activeWindow(), {});
    });
    if (settings) {
        app->addSeparator();
        QAction* a
            = item(app, menuText(QStringLiteral("Settings\u2026")), "settings", QKeySequence(Qt::CTRL | Qt::Key_Comma));
        // The context object decides how long the connection lasts: with a target it ends when
        // either the target or the action is deleted, without one it lives as long as the action.
        QObject::connect(a, &QAction::triggered, target ? target : a, settings);
    }
    if (signOut) {
        app->addSeparator();
        QAction* a = item(app, QNWords::signOutMenu(), "signOut");
        QObject::connect(a, &QAction::triggered, target ? target : a, signOut);
    }
    app->addSeparator();
    auto* services = new QMenu(menuText(QStringLiteral("Services")), app);
    QAction* servicesItem = app->addMenu(services);
    servicesItem->setObjectName(QStringLiteral("services"));
    // The desktop offers no services to other apps' menus: the menu stays empty and off.
    servicesItem->setEnabled(false);
    app->addSeparator();
    QAction* hide
        = item(app, menuText(QStringLiteral("Hide %@"), appName), "hide:", QKeySequence(Qt::CTRL | Qt::Key_H));
    QObject::connect(hide, &QAction::triggered, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Menus are left out so that Show All doesn't reopen one as a stray popup. Windows
            // already hidden are skipped too, so a second Hide adds no duplicates and Show All
            // won't reveal a window that was hidden for another reason.
            if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) {
                s_hidden << w;
                w->hide();
            }
        }
    });
    // Hiding other applications is the window manager's business here: the item is shown, off.
    item(app, menuText(QStringLiteral("Hide Others")),
        "hideOtherApplications:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H))
        ->setEnabled(false);
    QAction* showAll = item(app, menuText(QStringLiteral("Show All")), "unhideAllApplications:");
    QObject::connect(showAll, &QAction::triggered, [] {
        // The list is swapped for an empty one before any window is shown, so the loop runs over
        // its own copy even if showing a window leads to another Hide. A second Show All finds
        // nothing to do.
        for (const auto& w : std::exchange(s_hidden, {}))
            if (w)
                w->show();
    });
    app->addSeparator();
    QAction* quit
        = item(app, menuText(QStringLiteral("Quit %@"), appName), "terminate:", QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, [] { QApplication::quit(); });

    auto* editMenu = new QMenu(menuText(QStringLiteral("Edit")), bar);
    edit(editMenu, menuText(QStringLiteral("Undo")), "undo:", "undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit(editMenu, menuText(QStringLiteral("Redo")), "redo:", "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    editMenu->addSeparator();
    edit(editMenu, menuText(QStringLiteral("Cut")), "cut:", "cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    edit(editMenu, menuText(QStringLiteral("Copy")), "copy:", "copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    edit(editMenu, menuText(QStringLiteral("Paste")), "paste:", "paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    edit(editMenu, menuText(QStringLiteral("Select All")), "selectAll:", "selectAll",
        QKeySequence(Qt::CTRL | Qt::Key_A));
    editMenu->addSeparator();
    QAction* find = item(editMenu, menuText(QStringLiteral("Find\u2026")),
        "performTextFinderAction:", QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setData(1); // the text finder's "show find interface"
    // This needs a find() that takes no arguments; a widget that only has a find(text) doesn't
    // answer.
    QObject::connect(find, &QAction::triggered, [] { toFocus("find"); });

    auto* windows = new QMenu(menuText(QStringLiteral("Window")), bar);
    window(windows, menuText(QStringLiteral("Minimise")), "performMiniaturize:", QKeySequence(Qt::CTRL | Qt::Key_M),
        [](QWidget* w) { w->showMinimized(); });
    window(windows, menuText(QStringLiteral("Zoom")), "performZoom:", {},
        [](QWidget* w) { w->isMaximized() ? w->showNormal() : w->showMaximized(); });
    // close() sends a close event, which the window may refuse, so it can stay open.
    window(windows, menuText(QStringLiteral("Close")), "performClose:", QKeySequence(Qt::CTRL | Qt::Key_W),
        [](QWidget* w) { w->close(); });
    windows->addSeparator();
    QAction* front = item(windows, menuText(QStringLiteral("Bring All to Front")), "arrangeInFront:");
    QObject::connect(front, &QAction::triggered, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow())
                w->raise();
    });

    bar->addMenu(app);
    bar->addMenu(editMenu);
    // Adding a menu to the bar doesn't pass ownership, so the caller's menus must be kept alive by
    // the caller or by a parent of their own.
    for (QMenu* menu : own)
        bar->addMenu(menu);
    bar->addMenu(windows);
    // A later make() replaces both pointers, and they turn null once the bar holding these menus
    // is deleted.
    s_services = services;
    s_windows = windows;
    return bar;
}

QMenu* servicesMenu()
{
    return s_services.data();
}

QMenu* windowsMenu()
{
    return s_windows.data();
}

} // namespace QNMainMenu
