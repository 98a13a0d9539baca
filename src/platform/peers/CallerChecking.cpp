/*
 * Names a peer by comparing its executable's path with the resolved path of each candidate's
 * program. The desktop check first refuses a peer that is tampered with or runs untrusted code,
 * then resolves candidates in order until one matches. The in-memory check looks the executable up
 * in a table instead.
 */
#include "platform/peers/CallerChecking.h"

#include "platform/peers/InstalledFiles.h"

#include <QDir>
#include <QFileInfo>

// m_handlers copies `dirs` before the move empties it, which relies on its being declared before
// m_dirs.
DesktopCallerCheck::DesktopCallerCheck(XdgAppHandlers::Dirs dirs, bool admitUnowned)
    : m_handlers(dirs)
    , m_dirs(std::move(dirs))
    , m_admitUnowned(admitUnowned)
{ }

bool DesktopCallerCheck::trusted(const QString& path) const
{
    return m_admitUnowned || InstalledFiles::systemOwned(path);
}

QString DesktopCallerCheck::programOf(const Candidate& candidate) const
{
    if (!candidate.tool.isEmpty()) {
        // An untrusted match is passed over and the search goes on, whereas an untrusted desktop
        // file below ends it.
        for (const QString& folder : m_dirs.path) {
            const QFileInfo info(QDir(folder).filePath(candidate.tool));
            if (info.isFile() && info.isExecutable() && trusted(info.absoluteFilePath()))
                return info.canonicalFilePath();
        }
        return {};
    }
    // The first data folder that holds the desktop file decides, as the desktop itself does.
    for (const QString& folder : m_dirs.data) {
        const QString desktop = QDir(folder).filePath(
            QStringLiteral("applications/") + candidate.identifier + QStringLiteral(".desktop"));
        if (!QFileInfo::exists(desktop))
            continue;
        if (!trusted(desktop))
            return {};
        const QString program = m_handlers.programOf(desktop);
        if (program.isEmpty() || !trusted(program))
            return {};
        return QFileInfo(program).canonicalFilePath();
    }
    return {};
}

// runsOnly also fails on an empty code list, so the peer's code must have been read beforehand.
std::optional<QString> DesktopCallerCheck::identify(const PeerProcess& peer, const QList<Candidate>& candidates) const
{
    // A maker's app runs its own program and the system's libraries; code from anywhere else
    // could be anyone's.
    if (peer.tampered || peer.exe.isEmpty() || !trusted(peer.exe)
        || !PeerProcesses::runsOnly(peer, [this](const QString& file) { return trusted(file); }))
        return std::nullopt;
    for (const Candidate& candidate : candidates) {
        const QString program = programOf(candidate);
        if (!program.isEmpty() && program == peer.exe)
            return candidate.identifier;
    }
    return std::nullopt;
}

std::optional<QString> MemoryCallerCheck::identify(const PeerProcess& peer, const QList<Candidate>& candidates) const
{
    if (peer.tampered)
        return std::nullopt;
    const auto found = m_programs.constFind(peer.exe);
    if (found == m_programs.cend())
        return std::nullopt;
    // A program in the table still counts as unknown when the caller did not ask for its
    // identifier.
    for (const Candidate& candidate : candidates) {
        if (candidate.identifier == *found)
            return *found;
    }
    return std::nullopt;
}
