/*
 * Keeps each pass in a hash under its token, with the action's fingerprint, the app and the end
 * time. Granting, redeeming and counting sweep ended passes first, so the lookups need not check
 * the time.
 */
#include "bridge/commands/agent/VaultApprovals.h"

#include "platform/Codec.h"
#include "platform/crypto/Random.h"

VaultApprovals::VaultApprovals(double lifetime, Clock clock)
    : m_clock(std::move(clock))
    , m_lifetime(lifetime)
{
}

double VaultApprovals::now() const
{
    return m_clock.since2001();
}

void VaultApprovals::sweep()
{
    const double moment = now();
    // A pass is gone at its very end moment: granted at 1000 for 120 seconds, it no longer counts
    // at 1120.
    m_passes.removeIf([moment](const QHash<QString, Pass>::iterator& it) { return it.value().until <= moment; });
}

QString VaultApprovals::grant(const VaultAction& action, const QString& app)
{
    sweep();
    const QString token = Codec::hex(Crypto::randomBytes(24));
    m_passes.insert(token, Pass {action.fingerprint(), app, now() + m_lifetime});
    return token;
}

bool VaultApprovals::redeem(const QString& pass, const VaultAction& action, const QString& app)
{
    sweep();
    const auto found = m_passes.constFind(pass);
    // A mismatch leaves the pass in place, so the right app can still spend it.
    if (found == m_passes.cend() || found->app != app || found->fingerprint != action.fingerprint())
        return false;
    m_passes.erase(found);
    return true;
}

int VaultApprovals::outstanding()
{
    sweep();
    return int(m_passes.size());
}

void VaultApprovals::forgetAll()
{
    m_passes.clear();
}
