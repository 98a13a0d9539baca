#pragma once
// What the four health sheets share: the main view that receives their Undo offers (held weakly),
// the browser they open sites in, and the small texts of a login they all show. Main thread only.
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

class MainViewHost;
class QNColor;
class QScrollArea;
class QWidget;
class Sheet;
class UsageBar;
class VaultSession;
class WrapLabel;

namespace HealthSheets {

// The main view a sheet offers its Undo on, or none once that view is gone.
class Owner {
public:
    Owner() = default;
    explicit Owner(MainViewHost* host);
    MainViewHost* get() const;

private:
    MainViewHost* m_host = nullptr;
    QPointer<QObject> m_alive;
};

// The main view of the application's main window, or none while the door shows.
MainViewHost* mainView();

// Where sites are opened; by default the person's browser through the desktop. Tests replace it.
std::function<void(const QUrl&)>& browser();
// Opens only https and http addresses: a scheme read from item data (file:, javascript:, a custom
// handler) is never handed to the desktop. Returns whether the address was opened.
bool open(const QUrl& address);

// The login's host from its "Website" field, or empty.
QString host(const VaultRecord& record);
// The user name and host, each left out when empty, joined by " · ".
QString who(const VaultRecord& record);
// A failure's text for the person.
QString failure(const std::exception& error);
// Seconds since 2001-01-01 UTC now.
double now();

// The views of a sheet that walks logins one at a time: a progress line over a progress bar, and
// a card of the login's name, who it is, and a third line (why, or when).
struct Steps {
    WrapLabel* progress;
    UsageBar* bar;
    WrapLabel* name;
    WrapLabel* who;
    WrapLabel* third;
};
Steps addSteps(Sheet* sheet, const QNColor& thirdColor, int thirdLines);

// Makes a sheet's changes and reloads the vault; the work runs to its end even when the sheet is
// closed meanwhile. While the sheet is open, `idle` ends its busy state either way; then a failure
// shows on it and `redraw` brings its controls up to date, or a success closes it. True when the
// changes and the reload went through.
QCoro::Task<bool> change(Sheet* sheet, VaultSession& session, std::function<QCoro::Task<void>()> work,
    std::function<void()> idle, std::function<void()> redraw);

} // namespace HealthSheets
