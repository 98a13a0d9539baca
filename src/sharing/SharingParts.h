#pragma once
// Small pieces the sharing sheets and panels have in common: where their sheets and toasts go, the
// text of a failure, and the card of one person (emergency access and the family).
#include "design/tokens/QNColor.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <exception>
#include <functional>

class MainViewHost;
class QAbstractButton;
class QLabel;
class QObject;
class QScrollArea;
class QNButton;
class Sheet;
class QWidget;
class VaultError;
struct VaultPerson;

namespace SharingParts {

// The application's main window, none before it exists (and in tests without one).
QWidget* mainWindow();
// The open vault's main view while it is shown.
MainViewHost* mainView();
// The window of a view, or the main window when there is no view.
QWidget* windowOf(QWidget* view);

// The vault's own text for a VaultError, the message of any other failure.
QString failure(const std::exception& error);

// Labels draw their text with a fixed alignment, so the leading edge is the language's own.
Qt::Alignment leading();
// A label that shows another person's words as they are, never as markup.
QLabel* plain(QLabel* label);

// "Their safety words: " and the person's four words.
QString safetyLine(const VaultPerson& person);
// "day" for one, "days" otherwise, after the number (Arabic count forms in Arabic).
QString days(int count);

// A column of rows, each as wide as the column, and emptying it for a redraw.
QWidget* rows(qreal spacing);
// A people picker's row: the picker (first) takes the room the views beside it leave.
QWidget* pickerRow(const QList<QWidget*>& views);
// What a sheet says when its picker holds no address.
VaultError missingEmail();
void empty(QWidget* rows);
// A view that takes the free width of a row.
QWidget* spacer();
// The text of what was just undone-able, and a small "Undo" on the trailing edge.
QWidget* undoStrip(const QString& text, std::function<void()> undo);
// The sheet's default "Done" that closes it, also on Escape.
QNButton* doneButton(Sheet* sheet);

// Makes a change a sheet asked for, then reloads the vault. The pressed button (none when no button
// started it) is off meanwhile, so a second press cannot start the same change twice. A failure
// shows on the sheet while it is open and gives the button back. True when both went through.
QCoro::Task<bool> change(Sheet* sheet, std::function<QCoro::Task<void>()> work, QObject* button = nullptr);

// A person's card: the person symbol, the e-mail over up to two lines, then the buttons.
// A highlighted card is tinted in the warning colour.
QWidget* personCard(const QString& email, const QStringList& lines, const QList<QWidget*>& buttons, bool highlighted);

} // namespace SharingParts
