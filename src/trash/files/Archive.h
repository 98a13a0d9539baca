#pragma once
// Folders to and from standard zip files (libarchive). Zipping stores the folder itself as the top
// entry, keeps symbolic links as links (never following them) and leaves out what a zip can't
// hold (pipes, sockets, devices), naming each. Unzipping refuses absolute paths, ".." and writing
// through a symbolic link, so an archive can't place anything outside the folder it is opened in;
// it makes no link that points outside the top folder it unpacks, and stops at a size limit.
#include <QString>
#include <QStringList>

struct archive;
struct archive_entry;

namespace Archive {

// Zips `source` (a folder, or a single file) into `zip`. Returns the paths, relative to the
// folder's parent, that were left out. Throws VaultError::damaged() when the archive can't be
// written, FileError when a file inside can't be read.
QStringList zip(const QString& source, const QString& zip);

// The fewest bytes zip() writes for one entry (its local header and its central directory record,
// each with the name and the times and owner zip() keeps): an archive of zip()'s holds at most its
// size over this many entries.
inline constexpr qint64 leastEntryBytes = 100;
inline qint64 mostEntries(qint64 zipBytes)
{
    return zipBytes / leastEntryBytes + 1;
}

// Unpacks `zip` into the existing folder `folder`, writing at most `maxBytes` bytes of file
// content and at most `maxEntries` entries (counted before anything is written). Throws
// VaultError::damaged() for an archive that doesn't read, tries to escape the folder or holds
// more than either. A symbolic link whose target lies outside the top folder
// of its own path (absolute, or climbing above it) is left out, so the unpacked folder never
// points elsewhere on this computer; the rest is written.
void unzip(const QString& zip, const QString& folder, qint64 maxBytes, qint64 maxEntries);

// Whether a link stored at `path` with the target `target` points at something inside the top
// folder of `path` (its first part), read from where the link lies.
bool linkStaysInside(QStringView path, QStringView target);

// The two steps of unzipping that read the archive, for a reader opened some other way.
// Makes a new libarchive reader take what unzip takes: zip alone, as zip writes it.
void readForms(archive* reader);
// Whether unzip writes an entry: a file, folder or link whose stored path (and hard link target)
// stays inside the folder.
bool acceptable(archive_entry* entry);

} // namespace Archive
