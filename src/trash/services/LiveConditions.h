#pragma once
// The live reasons to hold the Trash backup back: running on a battery below 20%, and a metered
// network. The battery comes first, even on a metered network. Asking may wait on the system bus
// (the battery), so the engine asks from the thread pool.
#include "trash/services/TrashCloud.h"

#include <memory>

class Battery;
class MeteredNetwork;

class LiveConditions : public TrashConditions {
public:
    static inline constexpr double batteryThreshold = 0.2;

    LiveConditions(std::shared_ptr<Battery> battery, std::shared_ptr<MeteredNetwork> network);

    // Over the system's battery and network information; made on first use, which must be on the
    // main thread (the network information lives there).
    static std::shared_ptr<LiveConditions> shared();

    std::optional<QString> pauseReason() const override;

    static QString batteryReason();
    static QString meteredReason();

private:
    std::shared_ptr<Battery> m_battery;
    std::shared_ptr<MeteredNetwork> m_network;
};
