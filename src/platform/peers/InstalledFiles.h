#pragma once
// Whether a file is one the system installed (under /usr or /opt, owned by root, writable by no
// one else, in folders that are the same all the way up; XdgAppHandlers::systemOwned asks here),
// and which file a path names. Judging one caller looks at the same files and folders
// many times over (each library's folders, in each of the checks a request goes through): while a
// Memo lives on a thread, what was read of each path there is read once. Nothing outlives it, so
// every request sees the files as they are.
#include "platform/peers/PeerProcess.h"

#include <QString>
#include <optional>

namespace InstalledFiles {

bool systemOwned(const QString& path, const QString& root = QStringLiteral("/"));

// The file at a path, links followed; an unknown identity when there is none.
FileIdentity identityAt(const QString& path);

class Memo {
public:
    Memo();
    ~Memo();
    Memo(const Memo&) = delete;
    Memo& operator=(const Memo&) = delete;

    struct Seen;

private:
    Seen* m_seen;
    Seen* m_outer;
};

} // namespace InstalledFiles
