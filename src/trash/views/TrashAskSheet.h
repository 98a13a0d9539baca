#pragma once
// Asks once whether this computer's Trash is to be backed up at all. The answer is stored by the
// controller; the sheet ends only through its two buttons.
#include "app/views/Sheet.h"

#include <optional>

class TrashBackupControl;
class QNButton;
class QNWrapLabel;

class TrashAskSheet : public Sheet {
    Q_OBJECT
public:
    // `free` is the plan's free room when the storage use is known.
    TrashAskSheet(TrashBackupControl& controller, std::optional<qint64> free);

    static void presentOver(QWidget* over);

    QNWrapLabel* planLine() const { return m_plan; }
    QNButton* acceptButton() const { return m_accept; }
    QNButton* declineButton() const { return m_decline; }

public Q_SLOTS:
    void accept() override;
    void decline();
    void escape() override { }

private:
    TrashBackupControl& m_controller;
    QNWrapLabel* m_plan;
    QNButton* m_accept;
    QNButton* m_decline;
};
