#pragma once
// A listening socket only its owner can reach, in a private folder: the folder is made 0700, or
// must already be ours, 0700 and not a link; the socket is created 0600 from the first moment
// (under a tight umask) rather than loosened and then tightened; a socket file already at the
// path is removed only when it is ours and nothing answers on it, so a second copy of the program
// never takes the socket from the first. A path too long for a socket address is refused, never
// cut short.
#include <QString>

class QLocalServer;

namespace PrivateSocket {

enum class Result { listening, folderNotPrivate, pathTooLong, inUse, failed };

// The longest path a Unix socket address holds, without its closing zero.
qsizetype maxPath();

Result listen(QLocalServer& server, const QString& path);

// Whether a process answers on the socket at `path` right now (connect succeeds).
bool answers(const QString& path);

} // namespace PrivateSocket
