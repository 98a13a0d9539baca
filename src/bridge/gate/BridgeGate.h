#pragma once
// The access gate's decisions as pure functions: whether a gated request is refused, answered at
// once, or needs the person's answer; how a choice changes always-allow; the key of a ten-minute
// allowance.
#include "bridge/KnownCaller.h"

#include <QString>
#include <QStringList>
#include <optional>

class VaultAlwaysAllow;

namespace BridgeGate {

struct Step {
    enum class Case { refuse, ask, locked, allow, connected };
    Case kind = Case::ask;
    QString message; // refuse
    bool offerAlways = false; // ask
    bool operator==(const Step&) const = default;

    static Step refuse(QString message) { return {Case::refuse, std::move(message), false}; }
    static Step ask(bool offerAlways) { return {Case::ask, {}, offerAlways}; }
    static Step locked() { return {Case::locked, {}, false}; }
    static Step allow() { return {Case::allow, {}, false}; }
    static Step connected() { return {Case::connected, {}, false}; }
};

enum class Choice { always, once, tenMinutes, no };

// Seconds a ten-minute allowance lasts.
inline constexpr double tenMinutes = 600;

Step decide(const QString& command, std::optional<KnownCaller> caller, bool unlocked, const VaultAlwaysAllow& always,
    bool givesSecret);

// `always` from one of the maker's apps turns always-allow on, statements included.
void apply(Choice choice, std::optional<KnownCaller> caller, VaultAlwaysAllow& always, double now);

// The "out" of a "connect" reply.
QString connectAnswer(Choice choice);

// Whether a command can be allowed for ten minutes at all.
bool takesAllowance(const QString& command);

// The key a ten-minute allowance is kept under: the app's identifier, or the route's tool text
// for other programs; then the command, and for the commands that name one thing (a file, a
// document, a drive) their arguments, so that an allowance covers exactly what the person saw
// in the panel and nothing more.
QString allowanceKey(
    std::optional<KnownCaller> caller, const QString& tool, const QString& command, const QStringList& args);

} // namespace BridgeGate
