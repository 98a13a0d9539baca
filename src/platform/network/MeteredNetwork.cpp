/*
 * Answers from Qt's network information if a backend that reports metering could be loaded, and
 * false otherwise; the one shared instance is built on the first call to system(), which C++ makes
 * thread-safe for a local static.
 */
#include "platform/network/MeteredNetwork.h"

#include <QNetworkInformation>

namespace {

class SystemMeteredNetwork : public MeteredNetwork {
public:
    SystemMeteredNetwork()
        : m_loaded(QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered))
    { }
    bool isMetered() const override
    {
        const QNetworkInformation* info = m_loaded ? QNetworkInformation::instance() : nullptr;
        return info && info->supports(QNetworkInformation::Feature::Metered) && info->isMetered();
    }

private:
    bool m_loaded;
};

} // namespace

std::shared_ptr<MeteredNetwork> MeteredNetwork::system()
{
    static const std::shared_ptr<MeteredNetwork> network = std::make_shared<SystemMeteredNetwork>();
    return network;
}
