#pragma once
// The item editor: the general form in which a person adds or edits an item of any kind the card
// editor does not draw as a card. It is data-driven: one input per field of the record in the
// record's own order (secret fields masked), the project, for logins and ID documents whether the
// item may open locked bank statements, and the notes; under them a line of live checks of IBANs,
// card numbers and expiry dates (EditorChecks). Saving stores the record in its own space and
// reloads the vault.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"
#include "detail/ItemEditorParts.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class VaultSession;
class WrapLabel;

class EditorSheet : public Sheet {
    Q_OBJECT
public:
    using Done = EditorParts::Done;
    using Input = EditorParts::Input;

    // Makes the sheet over `over`'s window and returns at once; `done` runs after a successful
    // save, with the entry as stored.
    static EditorSheet* present(
        const VaultRecord& record, std::optional<VaultEntry> existing, QWidget* over, Done done = {});

    EditorSheet(VaultRecord record, std::optional<VaultEntry> existing, Done done, VaultSession& session);

    // The input of the first field with exactly this label.
    QLineEdit* input(const QString& label) const;

    // The live checks: `final` once editing of a field has ended.
    void checkTyped(bool final);
    // Shows the finished check line at once, as after editing ends.
    void checkTypedForPictures() { checkTyped(true); }

    // Reads the form back, refuses what cannot be right, and stores the item; true once it is
    // stored, the vault reloaded and the sheet closed.
    QCoro::Task<bool> saveNow();

    const VaultRecord& record() const { return m_record; }
    const QList<Input>& fields() const { return m_fields; }
    QLineEdit* titleField() const { return m_titleField; }
    QPlainTextEdit* notes() const { return m_notes; }
    WrapLabel* checkLine() const { return m_checkLine; }
    QComboBox* project() const { return m_project; }
    QCheckBox* statementsBox() const { return m_statementsBox; }
    QLineEdit* statementsBank() const { return m_statementsBank; }
    QString heading() const { return m_heading; }

    // The name placeholder of a kind ("For example, Online banking").
    static QString namePlaceholder(VaultRecord::Kind kind);
    // The projects the box offers: each project of the entries once, in ascending order.
    static QStringList projects(const QList<VaultEntry>& entries);

public Q_SLOTS:
    void makePassword();
    void checkPassword();
    void save();

private:
    void addRow(QWidget* row);

    VaultSession& m_session;
    VaultRecord m_record;
    std::optional<VaultEntry> m_existing;
    Done m_done;
    QString m_heading;
    QLineEdit* m_titleField = nullptr;
    QList<Input> m_fields;
    QPlainTextEdit* m_notes = nullptr;
    WrapLabel* m_checkLine = nullptr;
    QComboBox* m_project = nullptr;
    QCheckBox* m_statementsBox = nullptr;
    QLineEdit* m_statementsBank = nullptr;
    // Between presses: the item a save stored before its reload failed, and whether one is running.
    std::shared_ptr<EditorParts::SaveState> m_saving = std::make_shared<EditorParts::SaveState>();
};
