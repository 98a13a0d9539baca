#pragma once
// Folders the application keeps its own files in. Private folders are made 0700 on first use.
#include <QString>

namespace Paths {

// The application's data folder (~/.local/share/Quenor Rariv), made 0700.
QString dataFolder();

// A private folder for temporary files that may hold secrets or bytes on their way somewhere
// (downloads before a restore, copies handed to other apps). Never a shared temporary folder.
QString privateTempFolder();

// Makes `path` (and its parents) and sets it to 0700. False when it can't be made or secured.
bool makePrivateFolder(const QString& path);

} // namespace Paths
