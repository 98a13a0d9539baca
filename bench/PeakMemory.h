#pragma once
// The most resident memory an operation adds at any moment, sampled every millisecond on a
// thread of its own, so that a figure can be seen to stay flat in the size of what is processed.
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Samples the resident size every millisecond on a thread of its own while it lives.
class PeakMemory {
public:
    PeakMemory()
        : m_base(residentBytes())
        , m_thread([this] {
            while (!m_stop) {
                m_peak = std::max<qint64>(m_peak, residentBytes() - m_base);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    { }
    ~PeakMemory() { stop(); }
    double stopMiB()
    {
        stop();
        return double(m_peak) / (1 << 20);
    }

private:
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 m_base;
    std::atomic<bool> m_stop {false};
    std::atomic<qint64> m_peak {0};
    std::thread m_thread;
};

} // namespace
