#pragma once
// The sheet that shares one item with someone: who (an address typed or picked from the book of
// people), checked on the account server with the other person's four safety words before
// anything is sent, and how (see and fill, see once, or a one-time link made by the link sheet).
// After a share the person goes into the book of people with the name typed for them.
//
// "Share" is on only for the person found for exactly the address in the field: any change of the
// field, typed or set by a chip, clears the person and their card. Main thread only.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>

class QLineEdit;
class QNButton;
class QNSegmented;
class PeoplePicker;
class VaultSession;
class WrapLabel;

class ShareSheet : public Sheet {
    Q_OBJECT
public:
    // How long typing must rest before the address is looked up.
    static constexpr int lookupWaitMs = 600;
    enum How { seeAndFill = 0, seeOnce = 1, oneTimeLink = 2 };

    static ShareSheet* present(const VaultEntry& entry, QWidget* over, VaultSession& session);
    ShareSheet(const VaultEntry& entry, VaultSession& session);

    // Looks the field's address up; the answer counts only while the field still holds it.
    QCoro::Task<void> find();
    void paint();
    // The "Share" button: the link sheet, a look-up, or the share.
    QCoro::Task<void> go();

    // Whether an address, as typed, is worth looking up: an "@" and a dot after it.
    static bool looksLikeAddress(const QString& text);

    PeoplePicker* picker() const { return m_picker; }
    QLineEdit* nameField() const { return m_name; }
    QWidget* found() const { return m_found; }
    QNSegmented* how() const { return m_how; }
    WrapLabel* howNote() const { return m_howNote; }
    QNButton* mainButton() const { return m_mainButton; }
    const std::optional<VaultPerson>& person() const { return m_person; }
    // The pending look-up (tests fire it with fireLookup()).
    const QTimer& lookupTimer() const { return m_lookup; }
    void fireLookup();

private:
    void edited();
    void typed();
    QCoro::Task<void> share(VaultPerson person);
    QCoro::Task<void> finishShare(VaultPerson person);
    void failed(const std::exception& error);
    // Runs one step of sharing with the sheet busy. False when it failed (the sheet shows why) or
    // the sheet closed meanwhile.
    QCoro::Task<bool> busyWhile(std::function<QCoro::Task<void>()> step);
    QString fieldText() const;
    void showFound(const VaultPerson& person);
    void clearFound();
    void sayInfo(const QString& text);

    VaultEntry m_entry;
    VaultSession& m_session;
    PeoplePicker* m_picker;
    QLineEdit* m_name;
    QWidget* m_found;
    std::optional<VaultPerson> m_person;
    QString m_personFor; // the field's text the person was found for
    QNButton* m_mainButton = nullptr;
    QNSegmented* m_how;
    WrapLabel* m_howNote;
    QTimer m_lookup;
    QString m_looked;
    bool m_busy = false;
    // The share was made; a press after a failed refresh only refreshes again.
    std::optional<VaultPerson> m_sharedWith;
};
