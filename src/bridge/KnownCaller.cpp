/*
 * Gives each caller its shown name, space and logo, and matches a running peer against the list of
 * callers. The raw identifier ties these together: the space is cut from it, candidates() carries
 * it, and identify() turns the checker's answer back into a caller through it. The two git tools
 * are set apart from this by a fixed space and a program name.
 */
#include "bridge/KnownCaller.h"

namespace KnownCallers {

QString name(KnownCaller caller)
{
    switch (caller) {
    case KnownCaller::ostrim:
        return QStringLiteral("Quenor Ostrim");
    case KnownCaller::pellan:
        return QStringLiteral("Quenor Pellan");
    case KnownCaller::kadle:
        return QStringLiteral("Quenor Morrel");
    case KnownCaller::drisk:
    case KnownCaller::git:
    case KnownCaller::gitRemote:
        return QStringLiteral("Quenor Drisk");
    case KnownCaller::wembry:
        return QStringLiteral("Quenor Wembry");
    case KnownCaller::tavio:
        return QStringLiteral("Quenor Tavio");
    }
    return {};
}

QString space(KnownCaller caller)
{
    switch (caller) {
    case KnownCaller::git:
    case KnownCaller::gitRemote:
        return QStringLiteral("git");
    default:
        // The third dotted part, counted from zero: com.quenor.pellan gives "pellan".
        return rawValue(caller).section(QLatin1Char('.'), 2, 2);
    }
}

QString logo(KnownCaller caller)
{
    return space(caller);
}

std::optional<KnownCaller> forSpace(const QString& wanted)
{
    for (KnownCaller caller : allCases<KnownCaller>()) {
        // Both git tools have the space "git"; the skip keeps the result from resting on their
        // order in the enum.
        if (caller != KnownCaller::gitRemote && space(caller) == wanted)
            return caller;
    }
    return std::nullopt;
}

QList<CallerChecking::Candidate> candidates()
{
    QList<CallerChecking::Candidate> out;
    for (KnownCaller caller : allCases<KnownCaller>()) {
        QString tool;
        if (caller == KnownCaller::git)
            tool = QStringLiteral("quenor-git");
        else if (caller == KnownCaller::gitRemote)
            tool = QStringLiteral("git-remote-quenor");
        out.append({rawValue(caller), tool});
    }
    return out;
}

std::optional<KnownCaller> identify(const PeerProcess& peer, const CallerChecking& check)
{
    const auto identifier = check.identify(peer, candidates());
    return identifier ? fromRaw<KnownCaller>(*identifier) : std::nullopt;
}

} // namespace KnownCallers
