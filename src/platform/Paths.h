#pragma once
// Folders the application keeps its own files in. Private folders are made 0700 on first use.
#include <QString>

namespace Paths {

// The application's data folder (~/.local/share/Quenor Rariv), made 0700.
QString dataFolder();

// A private folder for temporary files that may hold secrets or bytes on their way somewhere
// (downloads before a restore, copies handed to other apps). Never a shared temporary folder.
// Each process has a folder of its own below "quenor-rariv-tmp" in the runtime folder
// ($XDG_RUNTIME_DIR, a memory file system the desktop clears at logout), or below the data
// folder's "tmp" where there is no runtime folder; it is held with a lock for as long as the
// process lives, so that what a killed process left is told apart from what a live one is using
// (clearLeftovers).
QString privateTempFolder();

// Removes what processes that ended without tidying up (a kill, a crash, a power cut) left: their
// temporary folders (in the runtime folder, and in the data folder's "tmp", where earlier runs
// kept them), and the work folders they had made in folders not ours (workFolderIn).
// Folders of running processes stay. Run at start; safe to run at any time.
void clearLeftovers();

// A new private folder (0700, hidden, named ".rariv-work-…") inside `folder`, an existing folder
// that is not ours (where a restored file or folder is being placed). It is noted in this
// process's temporary folder before it is made, so clearLeftovers finds it should the process end
// before removeWorkFolder. Throws FileError.
QString workFolderIn(const QString& folder);
// Removes a folder made by workFolderIn with everything in it, then its note.
void removeWorkFolder(const QString& path);

// Notes, in this process's temporary folder, a name about to be taken by an empty file or folder
// of ours that a whole item (`device`, `inode`: the item's, as lstat gives them) is then renamed
// over, so that clearLeftovers removes the placeholder should the process end between the two.
// What clearLeftovers removes is only an empty file or folder of this user's made after the note,
// never the item itself. Returns the note for dropPlaceholderNote. Throws FileError.
QString notePlaceholder(const QString& path, quint64 device, quint64 inode);
void dropPlaceholderNote(const QString& note);

// The person's configuration and data folders as the XDG base directories name them: the
// variable when it holds an absolute path, else ~/.config and ~/.local/share.
QString configHome();
QString dataHome();

// Makes `path` (and its parents) and sets it to 0700. False when it can't be made or secured.
bool makePrivateFolder(const QString& path);

} // namespace Paths
