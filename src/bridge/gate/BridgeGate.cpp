/*
 * Turns a request and the always-allow records into one Step, and turns the person's Choice into a
 * stored record or a reply word. decide reads the store and leaves it unchanged; apply is what
 * writes to it. The checks in decide run in a fixed order and the first that matches wins.
 */
#include "bridge/gate/BridgeGate.h"

#include "bridge/gate/VaultAlwaysAllow.h"

namespace BridgeGate {

Step decide(const QString& command, std::optional<KnownCaller> caller, bool unlocked, const VaultAlwaysAllow& always,
    bool givesSecret)
{
    if (!unlocked)
        return Step::locked();
    if (!caller)
        return Step::ask(false);
    // Stands before the always-allow lookup, so an app that is switched on is refused here too.
    if (command == QLatin1String("get") && givesSecret)
        return Step::refuse(
            KnownCallers::name(*caller) + QStringLiteral(" never gets passwords, numbers or codes from your Rariv."));
    const bool on = always.isOn(*caller);
    if (command == QLatin1String("connect") && on)
        return Step::connected();
    const bool covered = VaultAlwaysAllow::covered().contains(command);
    // With always-allow on but statements off, "unlock-pdf" falls through to ask(true), and
    // choosing always then turns both on.
    if (covered && on) {
        if (command != QLatin1String("unlock-pdf") || always.statementsOn(*caller))
            return Step::allow();
    }
    return Step::ask(covered);
}

void apply(Choice choice, std::optional<KnownCaller> caller, VaultAlwaysAllow& always, double now)
{
    if (choice == Choice::always && caller)
        always.turnOn(*caller, now, true);
}

QString connectAnswer(Choice choice)
{
    switch (choice) {
    case Choice::always:
        return QStringLiteral("connected");
    case Choice::once:
    case Choice::tenMinutes:
        return QStringLiteral("once");
    case Choice::no:
        return QStringLiteral("denied");
    }
    return QStringLiteral("denied");
}

bool takesAllowance(const QString& command)
{
    return command != QLatin1String("connect") && command != QLatin1String("unlock-pdf");
}

QString allowanceKey(
    std::optional<KnownCaller> caller, const QString& tool, const QString& command, const QStringList& args)
{
    QString key = caller ? rawValue(*caller) : tool;
    key += QLatin1Char('\n') + command;
    // Arguments {"ab", "c"} end the key in "\n2:ab\n1:c", while the single argument "ab\n1:c"
    // gives "\n6:ab\n1:c".
    if (command == QLatin1String("file") || command == QLatin1String("fields")
        || command == QLatin1String("drive-token")) {
        // Each argument with its length, so that no argument can pass for two.
        for (const QString& arg : args)
            key += QLatin1Char('\n') + QString::number(arg.size()) + QLatin1Char(':') + arg;
    }
    return key;
}

} // namespace BridgeGate
