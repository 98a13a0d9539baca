#pragma once
// Emergency access in one sheet: above, the people this account trusts with its vault, each with a
// waiting period, a "Say no" while they ask and a "Remove" with a one-step Undo; below, the owners
// who trust this account, where it asks for access and opens their vault once it is ready. Every
// card shows the other person's safety words, since the account key goes to the keys the server
// reports for them.
//
// The inherited vault: the owner's items as "Open their Rariv" received them, kept in this sheet
// alone; a value can be copied and a file saved into a folder.
#include "app/views/Sheet.h"
#include "core/account/VaultTrust.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class PeoplePicker;
class VaultAccount;
class QComboBox;
class QNButton;
class QVBoxLayout;

class EmergencySheet : public Sheet {
    Q_OBJECT
public:
    static inline const QList<int> choices {1, 2, 3, 7, 14, 30};

    EmergencySheet();
    static EmergencySheet* openOver(QWidget* over);

    // Rebuilds both lists from the session's snapshot.
    void fill();
    // The trust of the list whose person has the button's identifier.
    static std::optional<VaultTrust> person(const QObject* button, const QList<VaultTrust>& list);

    PeoplePicker* picker() const { return m_picker; }
    QComboBox* wait() const { return m_wait; }
    QWidget* mineList() const { return m_mine; }
    QWidget* theirsList() const { return m_theirs; }
    const std::optional<VaultTrust>& lastRemoved() const { return m_lastRemoved; }

public Q_SLOTS:
    void trustPressed();
    QCoro::Task<void> sayNo(QObject* button);
    QCoro::Task<void> remove(QObject* button);
    QCoro::Task<void> undoRemove();
    QCoro::Task<void> claim(QObject* button);
    QCoro::Task<void> open(QObject* button);

private:
    // The action with the open account, then a reload, a redraw and the toast. `button` stays
    // off while it runs.
    using Action = std::function<QCoro::Task<void>(std::shared_ptr<VaultAccount>)>;
    QCoro::Task<bool> run(Action action, std::optional<QString> done, QObject* button);
    QNButton* cardButton(const QString& title, bool main, const VaultTrust& trust,
        std::function<void(QObject*)> action);

    PeoplePicker* m_picker;
    QComboBox* m_wait;
    QWidget* m_mine;
    QWidget* m_theirs;
    std::optional<VaultTrust> m_lastRemoved;
};

class InheritedSheet : public Sheet {
    Q_OBJECT
public:
    InheritedSheet(QList<VaultEntry> entries, const VaultPerson& owner);
    ~InheritedSheet() override;
    static InheritedSheet* present(QList<VaultEntry> entries, const VaultPerson& owner, QWidget* over);

    // Asks for the folder a file goes into; none when the person cancels. Tests answer it.
    static std::function<QCoro::Task<std::optional<QString>>(QWidget* over)>& chooseFolder();
    // The field a row copies: the first secret one with a value, else the first with a value.
    static std::optional<VaultRecord::Field> copied(const VaultRecord& record);

    const QList<VaultEntry>& entries() const { return m_entries; }

public Q_SLOTS:
    // The row's button: copies a value, or saves a file into a chosen folder.
    QCoro::Task<void> use(int index);

private:
    QList<VaultEntry> m_entries;
};
