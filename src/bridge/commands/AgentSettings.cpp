/*
 * Reads and writes the two one-time-code settings in the app's defaults, and passes each newly set
 * waiting time to a hook.
 */
#include "bridge/commands/AgentSettings.h"

#include "app/launch/AppConfig.h"
#include "platform/SeamSlots.h"
#include "platform/SharedSettings.h"

namespace AgentSettings {

namespace {
const QString codesKey = QStringLiteral("agent.codesFromApps");
const QString minutesKey = QStringLiteral("agent.codeMinutes");
} // namespace

bool codesFromApps()
{
    const QVariant stored = AppConfig::defaults().value(codesKey);
    if (stored.metaType().id() == QMetaType::Bool)
        return stored.toBool();
    // A value kept as text is compared without regard to case; a missing one isn't "false", so it
    // reads as on.
    return stored.toString().toLower() != QLatin1String("false");
}

void setCodesFromApps(bool on)
{
    AppConfig::defaults().setValue(codesKey, on);
}

int codeMinutes()
{
    return AppConfig::defaults().value(minutesKey).toInt() == 2 ? 2 : 5;
}

void setCodeMinutes(int minutes)
{
    const int stored = minutes == 2 ? 2 : 5;
    AppConfig::defaults().setValue(minutesKey, stored);
    // Called after the value is stored, with seconds: 2 gives 120, 5 gives 300.
    if (onCodeWaiting())
        onCodeWaiting()(stored * 60);
}

std::function<void(int)>& onCodeWaiting()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace AgentSettings

RARIV_LONE_SLOT(AgentSettings::onCodeWaiting)
