/*
 * Gives the reason to pause: a closed gate answers without asking the inner conditions, and an
 * open gate with none gives no reason.
 */
#include "trash/control/VaultLockGate.h"

#include "text/VaultL.h"

std::optional<QString> VaultLockGate::pauseReason() const
{
    if (m_locked)
        return lockedReason();
    return m_inner ? m_inner->pauseReason() : std::nullopt;
}

QString VaultLockGate::lockedReason()
{
    return VaultL::t(QStringLiteral("Paused while your Rariv is locked. It carries on when you open it."),
        QStringLiteral("متوقف مؤقتاً لأن الخزنة مقفلة. يتابع عند فتحها."));
}
