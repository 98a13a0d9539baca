#pragma once
// The whole menu bar the kit gives the maker's apps. Main thread only.
#include <QList>
#include <QMenuBar>
#include <QString>
#include <functional>

class QMenu;
class QObject;

namespace QNMainMenu {

// The application, Edit and Window menus with the desktop's standard commands, and the app's own
// menus between Edit and Window. `settings` and `signOut` add their items when given; `target`
// keeps their connections (they end with it). Edit commands go to the focused widget and the
// widgets around it, Window commands to the active window. Each action's object name is the
// command it sends ("undo:", "performClose:", "settings", …).
QMenuBar* make(const QString& appName, std::function<void()> settings = {}, std::function<void()> signOut = {},
    QObject* target = nullptr, const QList<QMenu*>& own = {});

// The menus the last make() named the application's services and windows menus.
QMenu* servicesMenu();
QMenu* windowsMenu();

} // namespace QNMainMenu
