// Reading a caller from /proc, whose files it writes much of itself: its stat line, status, command
// line, environment and mappings, as parts (see FuzzParts.h). A caller read has the start time
// and parent its stat gives, is tampered with whenever its status doesn't show it untraced, has
// its arguments as its command line's words, and runs only installed code only when every file
// it maps passes.
#include "FuzzParts.h"
#include "platform/peers/PeerProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_peer_process {

class Files : public ProcFiles {
public:
    explicit Files(const QList<QByteArray>& parts)
        : m_parts(parts)
    {
    }
    QByteArray read(qint64 pid, const char* name) const override
    {
        if (pid != 4242)
            return {};
        const QByteArray file(name);
        if (file == "stat")
            return m_parts.at(0);
        if (file == "status")
            return m_parts.at(1);
        if (file == "cmdline")
            return m_parts.at(2);
        if (file == "environ")
            return m_parts.at(3);
        if (file == "maps")
            return m_parts.at(4);
        return {};
    }
    QString link(qint64, const char* name) const override
    {
        return QByteArray(name) == "exe" ? QString::fromLocal8Bit(m_parts.at(5)) : QString();
    }
    QStringList links(qint64, const char*) const override { return {}; }

private:
    QList<QByteArray> m_parts;
};

} // namespace fuzz_peer_process

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_peer_process;
    const QList<QByteArray> parts = fuzzParts(data, size, 6);
    const Files files(parts);
    const std::optional<PeerProcess> read = PeerProcesses::read(4242, files);
    const auto stat = PeerProcesses::parseStat(parts.at(0));
    if (bool(read) != bool(stat))
        std::abort();
    if (!read)
        return 0;
    if (read->pid != 4242 || read->parent != stat->parent || read->started != stat->started)
        std::abort();
    if (!read->tampered && (!parts.at(1).contains("TracerPid:") || PeerProcesses::loaderChanged(parts.at(3))))
        std::abort();
    if (read->arguments.size() > parts.at(2).count('\0') + 1)
        std::abort();
    if (read->code != PeerProcesses::codeFiles(parts.at(4)))
        std::abort();
    const bool only = PeerProcesses::runsOnly(*read, [](const QString& file) { return file.startsWith(QLatin1String("/usr/")); });
    for (const QString& file : read->code) {
        if (only && (!file.startsWith(QLatin1String("/usr/")) || file.endsWith(QLatin1String(" (deleted)"))))
            std::abort();
    }
    if (only && read->code.isEmpty())
        std::abort();
    PeerProcess later = *read;
    if (!PeerProcesses::readCode(later, files) || later.code != read->code)
        std::abort();
    return 0;
}
