/*
 * Keeps one-time flags in the settings; shouldShow raises its flag before returning true, so
 * asking already uses up the one showing.
 */
#include "trash/services/FlagStore.h"

#include "platform/SharedSettings.h"

bool DefaultsFlags::flag(const QString& key) const
{
    return m_defaults.value(key, false).toBool();
}

void DefaultsFlags::raise(const QString& key)
{
    m_defaults.setValue(key, true);
}

bool ExplainOnce::shouldShow()
{
    if (store.flag(key))
        return false;
    store.raise(key);
    return true;
}
