#pragma once
// The Rariv's line in the maker's side-column app: what the vault asks the person to look at, and
// how it reaches that app. The app reads the key "status.vault" of the settings domain shared by
// the maker's apps and listens for "com.quenor.status.changed"; when neither the shared domain nor
// the app is there, the report simply goes nowhere.
#include "app/session/SessionTypes.h"
#include "text/RawEnum.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace TavioStatus {

enum class State { idle, working, syncing, watching, recording, attention };

struct Report {
    State state = State::idle;
    std::optional<QString> text;
    std::optional<double> progress; // 0 to 1

    bool operator==(const Report&) const = default;
};

// The one thing to show, by priority: the first trusted person who asked to open the vault, then
// requests to answer, then one-time items not yet seen, else idle without text.
Report decide(const QList<VaultTrust>& trustsMine, const QList<VaultRequest>& asked,
    const QList<OnceShare>& once);

// The JSON text stored under "status.vault": state, pid, at (seconds since 1970), text and
// progress (clamped to 0…1, a value that is not a number as 0) when given.
QString encode(const Report& report, qint64 pid, double at);

// Hands the report to the side-column link, which writes it into the shared domain and tells the
// side-column app. `now` is the session's clock (seconds since 2001). Never fails; until the link
// is plugged in (writer()), reports go nowhere.
void report(const Report& report, double now);
std::function<void(const Report&, double now)>& writer();

inline const QString key = QStringLiteral("status.vault");
inline const QString changed = QStringLiteral("com.quenor.status.changed");

} // namespace TavioStatus

template <> struct RawCases<TavioStatus::State> {
    using S = TavioStatus::State;
    static constexpr std::array cases {RawCase<S> {S::idle, u"idle"}, RawCase<S> {S::working, u"working"},
        RawCase<S> {S::syncing, u"syncing"}, RawCase<S> {S::watching, u"watching"},
        RawCase<S> {S::recording, u"recording"}, RawCase<S> {S::attention, u"attention"}};
};
