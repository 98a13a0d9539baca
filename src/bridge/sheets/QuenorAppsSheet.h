#pragma once
// The person's view of the always-allow store: for each of the maker's apps, whether it is always
// allowed through the bridge, the switch that turns that off or on again, and whether it may also
// open locked bank statements without asking. The git tool and its remote helper are one row, and
// every action writes both. The sheet keeps no state: each row is read from the store when the
// sheet is made. Main thread only.
#include "app/main/MainViewHost.h"
#include "app/views/Sheet.h"
#include "bridge/KnownCaller.h"

#include <QPointer>

class VaultAlwaysAllow;

class QuenorAppsSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr qreal width = 600;

    // `main` is the main view when the sheet sits on the main window: a removal then offers undo.
    QuenorAppsSheet(VaultAlwaysAllow& store, QWidget* over, MainViewHost* main);

    // Makes the sheet over the window, with the process's store and, on the main window, its view.
    static QuenorAppsSheet* openOver(QWidget* over);
    static QuenorAppsSheet* openOver(QWidget* over, VaultAlwaysAllow& store, MainViewHost* main);

    // One row per app: every app but the git remote helper, in declaration order.
    static QList<KnownCaller> rowApps();
    // The apps one row's actions write: both git tools for the git row.
    static QList<KnownCaller> appsOf(KnownCaller row);

    // The row's actions, by the app's identifier (an unknown one does nothing).
    void allowAlways(const QString& id);
    void removeAlways(const QString& id);
    void toggleStatements(const QString& id, bool checked);

private:
    QWidget* row(KnownCaller app);

    VaultAlwaysAllow& m_store;
    QPointer<QWidget> m_over;
    MainViewHost* m_main;
};
