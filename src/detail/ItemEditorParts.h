#pragma once
// Pieces the item editor and the save-login sheet share: a captioned control, the password row
// with its make and check buttons, the toast after a save, and the look of the inputs the kit has
// no builder for (the notes, the project box, the statements switch).
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class Sheet;
class VaultSession;

namespace EditorParts {

// What an editor sheet calls after a successful save, with the entry as stored.
using Done = std::function<void(const VaultEntry&)>;

// One field's input in an editor sheet.
struct Input {
    QString label; // the stored English label
    bool secret = false;
    QLineEdit* input = nullptr;
};

// The caption of a control: upper case, 11 points, semibold, the third text colour.
QWidget* caption(const QString& text);
// The caption over the control, 5 points apart; the control takes the column's width.
QWidget* labelled(const QString& text, QWidget* view);

// The password input followed by "Make a strong password" and "Check this password: strength,
// reuse and known leaks", 8 points apart.
QWidget* passwordRow(QLineEdit* input, std::function<void()> make, std::function<void()> check);
// Fills a made password into the input and copies it, described as "New password", over `over`.
void makePassword(QLineEdit* input, QWidget* over);

// What a sheet's saving remembers between presses. A save whose reload failed has stored the
// item already: `stored` keeps it, so the next press replaces it and one item is made however
// often the person tries. `busy` ignores presses while a save is on its way.
struct SaveState {
    bool busy = false;
    std::optional<VaultEntry> stored;
};

// Stores the record in the named space (in place of the stored or the `existing` entry, else as
// a new item) and reloads the vault. A failure is shown in the sheet, if it is still open, and
// gives none.
QCoro::Task<std::optional<VaultEntry>> store(QPointer<Sheet> sheet, std::shared_ptr<SaveState> state,
    VaultSession& session, QString space, VaultRecord record, std::optional<VaultEntry> existing);

// store(), then, once stored: closes the sheet, hands the entry to `done` and shows the saved toast
// over the sheet's window. True once stored.
QCoro::Task<bool> saveAndClose(QPointer<Sheet> sheet, std::shared_ptr<SaveState> state, VaultSession& session,
    QString space, VaultRecord record, std::optional<VaultEntry> existing, std::function<void(const VaultEntry&)> done);

// "<title> is locked in your Rariv." with the lock symbol, over `parent`, else the main window.
void savedToast(const QString& title, QWidget* parent);
QString savedText(const QString& title);

// The kit's look for inputs without a builder; each follows the appearance by itself.
void style(QPlainTextEdit* notes);
void style(QComboBox* box);
void style(QCheckBox* box);

} // namespace EditorParts
