#pragma once
// The passes that stand for the person's Yes to one action. An app that asked ("approve") gets a
// random token; it may spend it once, within its lifetime (120 seconds by default), for an action
// with the same fingerprint, and only itself: passes are keyed by the app's identifier, never by
// its shown name, since two of the maker's tools share one name. Memory only; the owner forgets
// them all when the vault locks. Main thread.
#include "bridge/commands/agent/VaultAction.h"
#include "platform/Clock.h"

#include <QHash>
#include <QString>

class VaultApprovals {
public:
    explicit VaultApprovals(double lifetime = 120, Clock clock = {});

    // A new pass for the action, which only `app` may spend: 48 lower-case hex digits.
    QString grant(const VaultAction& action, const QString& app);
    // True, and the pass is used up, when it is valid for this action and app; false leaves it.
    bool redeem(const QString& pass, const VaultAction& action, const QString& app);
    // The passes still valid.
    int outstanding();
    void forgetAll();

    double lifetime() const { return m_lifetime; }

private:
    struct Pass {
        QString fingerprint;
        QString app;
        double until = 0;
    };
    double now() const;
    void sweep();

    QHash<QString, Pass> m_passes;
    Clock m_clock;
    double m_lifetime;
};
