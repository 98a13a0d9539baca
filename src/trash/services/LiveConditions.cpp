/*
 * Turns the battery level and the network's metered state into one translated reason to pause, or
 * none when neither applies.
 */
#include "trash/services/LiveConditions.h"

#include "text/VaultL.h"
#include "platform/network/MeteredNetwork.h"
#include "platform/power/Battery.h"

LiveConditions::LiveConditions(std::shared_ptr<Battery> battery, std::shared_ptr<MeteredNetwork> network)
    : m_battery(std::move(battery))
    , m_network(std::move(network))
{ }

std::shared_ptr<LiveConditions> LiveConditions::shared()
{
    // Built once, by the first caller, and then shared by all later ones.
    static const std::shared_ptr<LiveConditions> live
        = std::make_shared<LiveConditions>(Battery::system(), MeteredNetwork::system());
    return live;
}

std::optional<QString> LiveConditions::pauseReason() const
{
    const bool metered = m_network && m_network->isMetered();
    // A missing battery or an unknown level does not pause the backup, nor does a level of exactly
    // 0.2; 0.19 does.
    if (const auto level = m_battery ? m_battery->level() : std::nullopt; level && *level < batteryThreshold)
        return batteryReason();
    if (metered)
        return meteredReason();
    return std::nullopt;
}

QString LiveConditions::batteryReason()
{
    // The 20% is written out in both texts, so a change to batteryThreshold must be made here too.
    return VaultL::t(QStringLiteral("Paused while your battery is under 20%. It carries on when you plug in."),
        QStringLiteral("متوقف مؤقتاً لأن البطارية أقل من 20%. يتابع عند توصيل الشاحن."));
}

QString LiveConditions::meteredReason()
{
    return VaultL::t(QStringLiteral("Paused on a low-data or metered network. It carries on on Wi-Fi."),
        QStringLiteral("متوقف مؤقتاً على شبكة محدودة البيانات. يتابع على Wi-Fi."));
}
