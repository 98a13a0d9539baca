#pragma once
// Family sharing: a list of family members kept on this computer per account, and items marked
// "Share with family", each shared with every member through the account's ordinary sharing.
// FamilySheet adds and removes members, shows what each sees and undoes the last removal.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

class PeoplePicker;

namespace Family {

// The members of the open account ("family." and its e-mail; "family." alone with no vault open).
QString key();
QStringList emails();
// Stores the list without repeats, sorted.
void setEmails(const QStringList& emails);
// The open vault's untrashed items marked for the family, in the vault's order.
QList<VaultEntry> shared();

// Shares every family item with the person, then stores the address the server gives for them.
QCoro::Task<void> add(QString email);
// Stops sharing the family items that are shared with the person, then drops the address.
QCoro::Task<void> remove(QString email);
// Marks or unmarks the item, saves it, shares or unshares it with every member and reloads the
// session; gives the saved entry.
QCoro::Task<VaultEntry> set(VaultEntry entry, bool on);

} // namespace Family

class FamilySheet : public Sheet {
    Q_OBJECT
public:
    FamilySheet();
    static FamilySheet* openOver(QWidget* over);

    void fill();

    PeoplePicker* picker() const { return m_picker; }
    QWidget* list() const { return m_list; }
    const std::optional<QString>& lastRemoved() const { return m_lastRemoved; }

public Q_SLOTS:
    QCoro::Task<void> addPressed();
    QCoro::Task<void> removePressed(QObject* button);
    QCoro::Task<void> undoPressed();

private:
    // The change, then a reload, then a redraw; a failure goes to the message line.
    QCoro::Task<void> run(QCoro::Task<void> change, QObject* button);

    PeoplePicker* m_picker;
    QWidget* m_list;
    std::optional<QString> m_lastRemoved;
};
