#pragma once
// The sheet "Fix them one by one": walks the person through their logins whose password was found
// in a leak, is used on more than one site or is easy to guess, one site at a time. For each it
// opens the site's own change-password page; when the session later shows a new password for the
// login, the sheet moves on by itself. "Change it here instead" saves a strong password at once
// (the old one goes to the history) and copies it to paste on the site. Main thread only.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <optional>

class QLabel;
class QNButton;
class UsageBar;
class VaultSession;
class WrapLabel;

class FixRunSheet : public Sheet {
    Q_OBJECT
public:
    FixRunSheet(VaultSession& session, QList<VaultEntry> queue);
    ~FixRunSheet() override;

    // Own or shared-with-nobody logins with a host, a password, and a leaked, reused or weak
    // problem: leaked first, then reused, then weak, each by title without regard to case.
    static QList<VaultEntry> fixable(const VaultSession& session);
    // The fix run over the window, or only a notice when nothing is fixable.
    static FixRunSheet* openOver(QWidget* over);
    static FixRunSheet* openOver(QWidget* over, VaultSession& session);

    // The login being fixed (its latest version in the session), or none at the end.
    std::optional<VaultEntry> current() const;
    // Fills the sheet for the login being shown, or for the end of the run.
    void showCurrent();
    void checkChanged();
    void openPage();
    void skip();
    QCoro::Task<void> changeHere();
    void dismiss() override;

    int index() const { return m_index; }
    int fixed() const { return m_fixed; }
    const QList<VaultEntry>& queue() const { return m_queue; }
    QLabel* progress() const;
    UsageBar* bar() const { return m_bar; }
    QLabel* name() const;
    QLabel* who() const;
    QLabel* why() const;
    QLabel* steps() const;
    QNButton* openButton() const { return m_openButton; }
    QNButton* skipButton() const { return m_skipButton; }
    QNButton* hereButton() const { return m_hereButton; }

private:
    void markFixed();

    VaultSession& m_session;
    QList<VaultEntry> m_queue;
    int m_index = 0;
    int m_fixed = 0;
    std::optional<QString> m_before;
    QMetaObject::Connection m_watch;
    bool m_ended = false;
    bool m_moving = false; // between a fix and the move to the next login
    WrapLabel* m_progress;
    UsageBar* m_bar;
    WrapLabel* m_name;
    WrapLabel* m_who;
    WrapLabel* m_why;
    WrapLabel* m_steps;
    QNButton* m_openButton;
    QNButton* m_skipButton;
    QNButton* m_hereButton;
};
