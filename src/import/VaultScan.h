#pragma once
// Finding files on this computer that hold passwords, API keys and other secrets in plain text.
// The walk goes at most four folder levels deep and picks candidates by name, extension and size;
// the scan reads each as text the way the notes reader reads a note, or, for a password export in
// CSV, the way the password import reads it. Files with finds come back with them, most first.
//
// Pure functions over the file system: they only read, never change a file, keep no state and run
// on any thread (the callers run them on the thread pool). Nothing here throws: a folder that
// can't be listed, a file that can't be read or isn't UTF-8, and a file without finds are passed
// over. Symbolic links are never followed and only regular files are read (see SafeRead).
#include "import/VaultNotes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace VaultScan {

// One file that holds secrets.
struct Exposed {
    QString file; // absolute path
    QList<VaultNotes::Found> found; // in the order read, at least one

    bool operator==(const Exposed&) const = default;
};

// Folder names never entered (compared exactly) and the extensions read (lower-cased); besides
// these, any file whose name begins with ".env" is read.
const QSet<QString>& skipped();
const QSet<QString>& readable();

inline constexpr int defaultDepth = 4;
inline constexpr int defaultLimit = 3000;
// Files of this many bytes or more are not read.
inline constexpr qint64 maxFileBytes = 512000;

// Asked between files (and between folders while walking): true stops the work there, with what
// was found so far.
using Stop = std::function<bool()>;
// The 1-based position of the file about to be read, and its path; on the scanning thread.
using Progress = std::function<void(int position, const QString& file)>;

// The person's Desktop, Documents and Download folders (the XDG user folders), those that exist,
// resolved when they are links, without repeats.
QStringList defaultFolders();

// The candidate files under the folders, in walk order, at most `limit` of them. Level 1 is a
// given folder's own files.
QStringList candidates(const QStringList& folders, int depth = defaultDepth, int limit = defaultLimit,
    const Stop& stop = {});
// The exposed files among `files`, most finds first (equal counts keep the given order).
QList<Exposed> scan(const QStringList& files, const Progress& progress = {}, const Stop& stop = {});

// Whether a value only stands in for a secret ("changeme", "your-key", "<token>"…).
bool isPlaceholder(const QString& value);
// Rich text reduced crudely to its words: \par and \pard become line breaks, control words and
// braces go.
QString stripRtf(const QString& text);

} // namespace VaultScan
