#pragma once
// The maker's own apps, which the bridge treats apart from every other program: they may use the
// item, code and share commands, can be always allowed, and are named in panels and the activity
// log. A peer counts as one of them only when it runs the program that the system installed for
// that app (CallerChecking); the raw value is the app's identifier and desktop id.
#include "text/RawEnum.h"
#include "platform/peers/CallerChecking.h"

#include <QList>
#include <QString>
#include <optional>

enum class KnownCaller { ostrim, pellan, kadle, drisk, wembry, git, gitRemote, tavio };

template <> struct RawCases<KnownCaller> {
    using K = KnownCaller;
    static constexpr std::array cases {
        RawCase<K> {K::ostrim, u"com.quenor.ostrim"},
        RawCase<K> {K::pellan, u"com.quenor.pellan"},
        RawCase<K> {K::kadle, u"com.quenor.kadle"},
        RawCase<K> {K::drisk, u"com.quenor.drisk"},
        RawCase<K> {K::wembry, u"com.quenor.wembry"},
        RawCase<K> {K::git, u"com.quenor.git.quenor-git"},
        RawCase<K> {K::gitRemote, u"com.quenor.git.git-remote-quenor"},
        RawCase<K> {K::tavio, u"com.quenor.tavio"},
    };
};

namespace KnownCallers {

// Shown in panels, replies and the log; the two git tools show the code app's name.
QString name(KnownCaller caller);
// The app's own space; the git tools share "git".
QString space(KnownCaller caller);
QString logo(KnownCaller caller);
// The first app whose space this is, the remote helper skipped ("git" gives the git tool).
std::optional<KnownCaller> forSpace(const QString& space);

// What CallerChecking looks for, in declaration order: the apps by desktop file, the git tools by
// their program names.
QList<CallerChecking::Candidate> candidates();

// Who the peer is, by the given check; none for a tampered or unknown peer.
std::optional<KnownCaller> identify(const PeerProcess& peer, const CallerChecking& check);

} // namespace KnownCallers
