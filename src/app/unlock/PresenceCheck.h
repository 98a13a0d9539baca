#pragma once
// Proving that the owner sits at this computer before Rariv shows, changes or uses a secret for a
// program that asked. With fingerprint unlock on, the desktop's own check asks (polkit, as the door
// does); otherwise, or when that check did not pass, Rariv asks for its own password in a
// window-modal prompt that shows why (and what the desktop's check answered), and checks it here
// against the verifier the account kept from its sign-in (VaultAccount::checkPassword): no round
// trip to the server. Releasing the Rariv password itself
// is not asked here: that is fingerprint unlock's or the PIN's (PasswordRelease).
//
// "Don't allow", closing the prompt, three wrong passwords or a lock meanwhile answer false.
// Tests and the demonstration run put a scripted check in place of the shared one. Main thread.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNAlertDialog;
class QWidget;
class VaultAccount;

class PresenceCheck {
public:
    static constexpr int maxTries = 3;

    virtual ~PresenceCheck() = default;

    // Asks the person, with `reason` saying who wants what; true only when presence was proven.
    // Never throws.
    virtual QCoro::Task<bool> confirm(QString reason) = 0;
    // The same check, for releasing the Rariv password itself: the password as typed once it
    // proved right, none otherwise. `over` is the window to ask over (none: the check's own).
    virtual QCoro::Task<std::optional<QString>> password(QString reason, QWidget* over) = 0;
    // Whether the check can be asked at all (an open account that kept its password's verifier).
    virtual bool canAsk() const = 0;

    // A command's way to ask, as the bridge hands it to the command (it may have none).
    using Ask = std::function<QCoro::Task<bool>(QString reason)>;
    // Presence through `ask`, unless `skip` (the request proved it already, or every caller is
    // allowed): true when skipped, false when there is no way to ask.
    static QCoro::Task<bool> confirmUnless(bool skip, const Ask& ask, QString reason);

    // The process's check: the password prompt over the main window, unless one was set.
    static PresenceCheck& shared();
    static void setShared(std::shared_ptr<PresenceCheck> check);

    // The texts of the prompt (both languages through VaultL).
    static QString title();
    static QString placeholder();
    static QString allow();
    static QString dontAllow();
    static QString wrong();
};

// The password prompt. `account` gives the open account (none while locked); `window` the window
// the prompt sits on (none: on its own).
class PasswordPresenceCheck : public PresenceCheck {
public:
    using Account = std::function<std::shared_ptr<VaultAccount>()>;
    using Window = std::function<QWidget*()>;

    PasswordPresenceCheck(Account account, Window window);

    QCoro::Task<bool> confirm(QString reason) override;
    QCoro::Task<std::optional<QString>> password(QString reason, QWidget* over) override;
    bool canAsk() const override;

    // One prompt, built and not shown: the reason, and after a wrong try the line that says so,
    // else the line `said` when there is one.
    static QNAlertDialog* make(
        const QString& reason, bool wrongBefore, QWidget* parent = nullptr, const QString& said = {});

    // The prompt, its first showing saying `said` (what an earlier check answered).
    QCoro::Task<std::optional<QString>> ask(QString reason, QWidget* over, QString said = {});
    // The window the prompt sits on when none is given.
    QWidget* window() const { return m_window ? m_window() : nullptr; }

private:

    Account m_account;
    Window m_window;
};

// The desktop's check when fingerprint unlock is on for the remembered account, else the password
// prompt. A check that did not pass (refused, cancelled, no agent, not set up) leads to the password
// prompt, whose first showing says what happened; without a password to ask, a warning says it.
class FingerprintPresenceCheck : public PresenceCheck {
public:
    using On = std::function<QCoro::Task<bool>()>;
    // Throws BiometricError when the check did not pass.
    using Check = std::function<QCoro::Task<void>(QString reason)>;

    FingerprintPresenceCheck(On on, Check check, std::shared_ptr<PasswordPresenceCheck> password);

    QCoro::Task<bool> confirm(QString reason) override;
    QCoro::Task<std::optional<QString>> password(QString reason, QWidget* over) override;
    bool canAsk() const override { return m_password->canAsk(); }

private:
    On m_on;
    Check m_check;
    std::shared_ptr<PasswordPresenceCheck> m_password;
};

// Answers from a script: the next answer in turn, the last one repeating (false when empty).
// Remembers each reason it was asked with.
class ScriptedPresenceCheck : public PresenceCheck {
public:
    explicit ScriptedPresenceCheck(std::deque<bool> answers = {});

    QCoro::Task<bool> confirm(QString reason) override;
    // Answers as confirm() does, with `typed` as the password when the answer is yes.
    QCoro::Task<std::optional<QString>> password(QString reason, QWidget* over) override;
    bool canAsk() const override { return available; }

    std::deque<bool> answers;
    QString typed;
    bool available = true;
    QStringList reasons;
    // When set, each answer waits until the test calls release().
    bool hold = false;
    void release();
    int waiting() const { return int(m_waiting.size()); }

private:
    std::deque<std::function<void()>> m_waiting;
};
