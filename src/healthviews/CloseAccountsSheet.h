#pragma once
// The sheet "Close accounts you don't use": one at a time, the person's own logins not used or
// changed for more than a year. For each, open the site to close the account there, search the
// web for how to (only the site's name is searched), keep it (a use, so it leaves the list for a
// year), or confirm it is closed, which moves the login to the Trash. Main thread only.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QNButton;
class UsageBar;
class VaultSession;
class WrapLabel;

class CloseAccountsSheet : public Sheet {
    Q_OBJECT
public:
    // Where uses of logins are kept. Empty: no login was ever used, and Keep records nothing.
    struct Seams {
        // When the login was last used, in seconds since 2001-01-01 UTC.
        std::function<std::optional<double>(const VaultEntry&)> lastUsed;
        std::function<void(const VaultEntry&)> noteUsed;
        // The web search the "How to close it" question goes to: an https address whose query
        // item "q" carries the question.
        QString searchHost = QStringLiteral("duckduckgo.com");
        RARIV_SLOTS(lastUsed, noteUsed, searchHost)
    };
    static Seams& seams();

    CloseAccountsSheet(VaultSession& session, QList<VaultEntry> queue);

    // The own logins of the "vault" space not used or changed for a year, oldest first.
    static QList<VaultEntry> unused(const VaultSession& session, double now);
    // The sheet over the window, or only a notice when every login was used in the last year.
    static CloseAccountsSheet* openOver(QWidget* over);
    static CloseAccountsSheet* openOver(QWidget* over, VaultSession& session);
    // The search address for a login's title (or its site).
    static QUrl searchFor(const QString& name);

    // Fills the sheet for the login being shown, or for the end of the run.
    void showCurrent();
    void openSite();
    void howTo();
    void keep();
    QCoro::Task<void> closedIt();
    void dismiss() override;

    std::optional<VaultEntry> current() const;
    QString site() const;
    int index() const { return m_index; }
    int closed() const { return m_closed; }
    QLabel* progress() const;
    UsageBar* bar() const { return m_bar; }
    QLabel* name() const;
    QLabel* who() const;
    QLabel* when() const;
    QNButton* closedButton() const { return m_closedButton; }
    QNButton* keepButton() const { return m_keepButton; }
    QNButton* openButton() const { return m_openButton; }
    QNButton* howButton() const { return m_howButton; }
    // How many refreshes the sheet started (at the end, and when closing after moving any).
    int refreshes() const { return m_refreshes; }

private:
    void finish();
    void refreshLater();

    VaultSession& m_session;
    QList<VaultEntry> m_queue;
    int m_index = 0;
    int m_closed = 0;
    QList<VaultEntry> m_trashed;
    bool m_ended = false;
    int m_refreshes = 0;
    WrapLabel* m_progress;
    UsageBar* m_bar;
    WrapLabel* m_name;
    WrapLabel* m_who;
    WrapLabel* m_when;
    QNButton* m_closedButton;
    QNButton* m_keepButton;
    QNButton* m_openButton;
    QNButton* m_howButton;
};
