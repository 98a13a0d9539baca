#pragma once
// Small pieces the import sheets share: a row of views pinned in a glass card, values of a file as
// a sheet shows them, and the error a sheet shows for its own failures.
#include "core/VaultError.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class MainViewHost;
class QLayout;
class QNCard;
class QWidget;
class Sheet;
class VaultSession;

namespace ImportViews {

// The views in a row (items centred vertically), pinned with `inset` inside a glass card.
QNCard* glassRow(const QList<QWidget*>& views, qreal radius, qreal inset, qreal spacing);

// A value of a file as a sheet shows it: on one line, at most `most` characters, cut with an
// ellipsis. Only the shown text is cut (the value comes in whole), and it costs the same for a
// cell of a megabyte as for a short one, so no label lays out unbounded text.
inline constexpr qsizetype shownMost = 160;
QString shown(const QString& value, qsizetype most = shownMost);

// Empties a layout. Its views leave the tree at once and are deleted later, since a control
// among them may be the one calling.
void clear(QLayout* layout);

// The leak check after passwords came in. Its failure leaves nothing to undo (the passwords are in)
// and is not the sheet's: it is let go.
QCoro::Task<void> checkLeaks(VaultSession& session);

// Saves what a sheet brings in, reloads the vault, then runs the leak check. When the saves or the
// reload fail and the sheet is still open, `undoBusy` gives its controls back before the sheet shows
// the failure and fits it; nothing more happens then. True when the saves and the reload went through.
QCoro::Task<bool> save(Sheet* sheet, VaultSession& session, std::function<QCoro::Task<void>()> saves,
    std::function<void()> undoBusy);

// The sheet's own failure: the server case with status 0 and the text in the interface language.
VaultError failure(const QString& en, const QString& ar);

// The main view of the application's main window when `window` is that window and shows it.
MainViewHost* mainViewOf(QWidget* window);

} // namespace ImportViews
