#pragma once
// The agent family: the commands through which Quenor Ostrim, working in web pages for the person,
// has Rariv wait for one-time codes ("code-wait"), passes codes on ("code-arrived"), has Rariv
// type a waiting code or an authenticator code ("code-fill", "totp-fill"), asks the person's Yes
// before a step that moves money ("approve") and lists its waits ("code-waiting"). The route
// hands them here only for the maker's apps (or under allowAll) while the vault is open.
//
// No reply ever carries a code: Rariv types codes itself, and a code for a step that moves money
// only with a pass the person gave for that very step (Yes, then the password check). Waits,
// passes and the question limit belong to the caller's identifier, never its shown name, which
// two of the maker's tools share. Every lock drops every wait, code and pass and closes the
// panel. Replies are English (the codes-from-apps refusal follows the language); each request is
// answered exactly once. Main thread only.
#include "bridge/VaultRateLimit.h"
#include "bridge/commands/agent/CodeWaitPanel.h"
#include "bridge/commands/agent/VaultApprovals.h"
#include "bridge/commands/agent/VaultCodeInbox.h"
#include "bridge/server/LocalBridge.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QNAlertDialog;
class QWidget;
class VaultSession;

// What the family reaches outside itself. An empty hook behaves as a vault without that feature:
// no one answers Yes, nothing is typed ("Rariv stopped typing the code.").
struct AgentHooks {
    std::function<VaultSession*()> session; // the open vault; VaultSession::shared() in the application
    Clock clock;
    // The approval alert for an action asked by an app: true for Yes.
    std::function<QCoro::Task<bool>(VaultAction action, QString app)> ask;
    // Proves the person is here, showing the reason; PresenceCheck::shared() in the application.
    std::function<QCoro::Task<bool>(QString reason)> presence;
    // Types a code into the focused box of the page in front when that page is the site: none
    // when typed, else a sentence for the person.
    std::function<QCoro::Task<std::optional<QString>>(QString code, QString site)> typeCode;
    // A warning for the person; empty: the floating warning toast.
    std::function<void(QString text)> warn;
    RARIV_SLOTS(session, clock, ask, presence, typeCode, warn)
};

class AgentBridge : public QObject {
    Q_OBJECT
public:
    static inline const QSet<QString> commands {QStringLiteral("code-wait"), QStringLiteral("code-arrived"),
        QStringLiteral("code-fill"), QStringLiteral("totp-fill"), QStringLiteral("approve"),
        QStringLiteral("code-waiting")};
    static constexpr double typeAfterSeconds = 0.2; // a typed sign-in code, after the panel has gone

    // Who asks: the identifier that keys waits and passes, and the name texts and the log show.
    struct Caller {
        QString key;
        QString name;
    };

    explicit AgentBridge(AgentHooks hooks, QObject* parent = nullptr);
    ~AgentBridge() override;

    // The application's instance, with the application's hooks (made on first use).
    static AgentBridge& shared();
    // The hooks the shared instance is made with; main() plugs the typing in before it is made.
    static AgentHooks& appHooks();

    // Answers one request; `reply` is called exactly once, now or after the person answered.
    void handle(const QString& command, const QStringList& args, const Caller& caller, bool allowAll,
        LocalBridge::Reply reply);

    VaultCodeInbox& inbox() { return m_inbox; }
    VaultApprovals& approvals() { return m_approvals; }
    bool asking() const { return m_asking; }
    CodeWaitPanel* panel() const { return m_panel; }
    const AgentHooks& hooks() const { return m_hooks; }

    // The approval alert, built and not shown: the question, who asks, the details and the warning;
    // Yes has no key, Return answers No.
    static QNAlertDialog* makeAlert(const VaultAction& action, const QString& app, QWidget* parent = nullptr);
    static QString confirmReason(const VaultAction& action);

    // Puts an instance into the bridge's slot (none: the shared one, made at the first request, so
    // nothing is reached before the application exists); remove() empties it.
    static void install(AgentBridge* bridge = nullptr);
    static void remove();

private:
    void codeWait(const QStringList& args, const Caller& caller, bool allowAll, LocalBridge::Reply reply);
    void codeArrived(const QStringList& args, const Caller& caller, bool allowAll, LocalBridge::Reply reply);
    QCoro::Task<void> codeFill(QStringList args, Caller caller, bool allowAll, LocalBridge::Reply reply);
    QCoro::Task<void> totpFill(QStringList args, Caller caller, bool allowAll, LocalBridge::Reply reply);
    QCoro::Task<void> approve(QStringList args, Caller caller, bool allowAll, LocalBridge::Reply reply);
    void codeWaiting(const Caller& caller, bool allowAll, LocalBridge::Reply reply);

    // Whether args[pass] spends a pass for an action at args[pass + 1] of this site and purpose.
    bool passed(const QStringList& args, int pass, const QString& site, VaultAction::Purpose purpose,
        const Caller& caller);
    QCoro::Task<std::optional<QString>> type(QString code, QString site);
    void showPanel(const VaultCodeInbox::Waiting& wait);
    void typedIntoPanel(const VaultCodeInbox::Waiting& wait, const QString& text);
    void closePanel();
    void locked();
    void warn(const QString& text);
    double now() const;
    bool unlocked() const;

    AgentHooks m_hooks;
    VaultCodeInbox m_inbox;
    VaultApprovals m_approvals;
    VaultRateLimit m_questions {6, 60};
    bool m_asking = false;
    QPointer<CodeWaitPanel> m_panel;
    QMetaObject::Connection m_watcher;
};
