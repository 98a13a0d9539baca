#pragma once
// Whether the current network is one the person pays for by the byte (a phone's hotspot, a
// low-data plan). Work that can wait holds back on such a network. Where the system does not say,
// the network counts as not metered.
#include <memory>

class MeteredNetwork {
public:
    virtual ~MeteredNetwork() = default;
    virtual bool isMetered() const = 0;

    // Qt's network information (NetworkManager's metered flag on Linux), loaded on first use.
    static std::shared_ptr<MeteredNetwork> system();
};

// A settable answer for tests and the demo.
class MemoryMeteredNetwork : public MeteredNetwork {
public:
    bool isMetered() const override { return m_metered; }
    void set(bool metered) { m_metered = metered; }

private:
    bool m_metered = false;
};
