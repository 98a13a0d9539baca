#pragma once
// The short checklist of things to do once (save the Emergency Kit, bring in passwords, notes and
// API keys, scan this computer, allow filling; unlocking with the fingerprint where the computer
// has a reader), built afresh on each call from where the rest of the program keeps each state.
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QList>
#include <QString>
#include <functional>

class VaultSession;

namespace SetupGuide {

// What a step's button starts in the main view: a fixed set.
enum class Command { saveKit, showPlans, bringIn, bringInNotes, scanComputer, bringInKeys, allowFilling };

struct Step {
    QString title;
    QString line;
    QString symbol;
    QString button;
    Command command = Command::bringIn;
    bool done = false;
    bool operator==(const Step&) const = default;
};

// What the steps read.
struct State {
    QList<VaultEntry> entries;
    QString email;
    std::function<bool(const QString& key)> flag; // the settings flags "setup.kit", "setup.notes", "setup.scan"
    bool fingerprintAvailable = false;
    std::function<bool(const QString& email)> fingerprintOn;
    bool fillingAllowed = false; // the person allowed filling and the desktop's accessibility bus is on
    // The state of a session's vault: its items, the settings, the fingerprint unlock and filling.
    static State of(VaultSession& session);
    // The same over the shared session.
    static State live();
    RARIV_SLOTS(entries, email, flag, fingerprintAvailable, fingerprintOn, fillingAllowed)
};

QList<Step> steps(const State& state);
inline QList<Step> steps() { return steps(State::live()); }

// Two states are answered after a build: whether the desktop's accessibility bus is on, and
// whether a quick unlock is on. An answer that changes what the last build read calls this, so
// that the lists showing the steps build them again (a step done stays shown done after a
// relaunch, once its answer is in).
std::function<void()>& onLateAnswer();
// How the live state asks the desktop whether its accessibility bus is on.
std::function<void(std::function<void(bool on)>)>& askAssistive();
// Whether filling is allowed: the person turned it on (the step's Allow, or the switch in the
// settings), and the desktop's accessibility bus is on as it last answered; asks again, for the
// next build.
bool fillingAllowed();

} // namespace SetupGuide
