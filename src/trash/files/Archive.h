#pragma once
// Folders to and from standard zip files (libarchive). Zipping stores the folder itself as the top
// entry, keeps symbolic links as links (never following them) and leaves out what a zip can't
// hold (pipes, sockets, devices), naming each. Unzipping refuses absolute paths, ".." and writing
// through a symbolic link, so an archive can't place anything outside the folder it is opened in.
#include <QString>
#include <QStringList>

struct archive;
struct archive_entry;

namespace Archive {

// Zips `source` (a folder, or a single file) into `zip`. Returns the paths, relative to the
// folder's parent, that were left out. Throws VaultError::damaged() when the archive can't be
// written, FileError when a file inside can't be read.
QStringList zip(const QString& source, const QString& zip);

// Unpacks `zip` into the existing folder `folder`. Throws VaultError::damaged() for an archive
// that doesn't read or tries to escape the folder.
void unzip(const QString& zip, const QString& folder);

// The two steps of unzipping that read the archive, for a reader opened some other way.
// Makes a new libarchive reader take what unzip takes: zip alone, as zip writes it.
void readForms(archive* reader);
// Whether unzip writes an entry: a file, folder or link whose stored path (and hard link target)
// stays inside the folder.
bool acceptable(archive_entry* entry);

} // namespace Archive
