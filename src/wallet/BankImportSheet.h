#pragma once
// "Add bank accounts": the person drops or chooses screenshots of a banking app, statements,
// photos or text files, or pastes account details; the sheet reads them on this computer, lists
// the accounts found that the vault does not hold yet, each ticked, and saves the ticked ones as
// bank-account records into the vault space. Only what identifies an account for receiving money
// is kept; balances and payments are never read into records.
//
// A save that fails part-way keeps what it stored; the next press saves only the accounts not
// stored yet, so no account is ever saved twice.
#include "app/views/Sheet.h"
#include "core/banks/VaultBankScan.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QNButton;
class VaultSession;

// The drop target: a dashed outline that takes dropped local files, with a "Choose…" button.
class DropZone : public QWidget {
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);

    std::function<void(const QStringList& files)> onFiles;
    std::function<void()> onChoose;

    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    QLabel* words() const { return m_words; }
    QNButton* chooseButton() const { return m_choose; }

    // The local files of a drag, in order; links to anything but a local file are left out.
    static QStringList localFiles(const QMimeData* mime);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    bool m_hovered = false;
    QLabel* m_words = nullptr;
    QNButton* m_choose = nullptr;
};

class BankImportSheet : public Sheet {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QUuid> id)>;

    static BankImportSheet* present(QWidget* over, Done done);

    BankImportSheet(VaultSession& session, Done done);

    DropZone* drop() const { return m_drop; }
    QLineEdit* pasteBox() const { return m_pasteBox; }
    QWidget* list() const { return m_list; }
    QLabel* heading() const { return m_heading; }
    const QList<VaultBankScan::Account>& found() const { return m_found; }
    const QList<QCheckBox*>& ticks() const { return m_ticks; }
    QNButton* addButton() const { return m_addButton; }

    // Reads files in order: statements by their text layer, pictures by recognition, anything
    // else as UTF-8 text; then lists what was found.
    QCoro::Task<void> read(QStringList files);
    // The paste box's Return.
    void pasted();
    void ticked();
    void typeIn();
    // Saves the ticked accounts as the main button does; true once saved, reloaded and closed.
    QCoro::Task<bool> saveNow();

    // The detail line of an account's row.
    static QString detail(const VaultBankScan::Account& account);

public Q_SLOTS:
    void save();

private:
    void show(const QList<VaultBankScan::Account>& accounts);
    void choose();

    VaultSession& m_session;
    Done m_done;
    DropZone* m_drop = nullptr;
    QLineEdit* m_pasteBox = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_heading = nullptr;
    QList<VaultBankScan::Account> m_read; // every account read since the sheet opened, each once
    QList<VaultBankScan::Account> m_found;
    QList<QCheckBox*> m_ticks;
    QNButton* m_addButton = nullptr;
    // The accounts this sheet has stored (by key) and the entry it stored last.
    QSet<QString> m_saved;
    std::optional<QUuid> m_lastSaved;
    bool m_saving = false;
};
