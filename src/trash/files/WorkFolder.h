#pragma once
// A private folder (0700) for the plain and locked copies of one item while it is backed up or put
// back. It is removed with everything in it when the object goes, on every way out. Folders left
// by a crash are removed at the next start: below a base of ours by clearStale, beside a
// destination through the note Paths::workFolderIn keeps.
#include <QString>

class WorkFolder {
public:
    // Makes a new folder below `base`. With `ownBase` the base is ours and is made (or set) 0700;
    // otherwise it must exist, keeps its permissions and the folder is noted for the next start's
    // Paths::clearLeftovers. Throws FileError.
    explicit WorkFolder(const QString& base, bool ownBase = true);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const QString& path() const { return m_path; }
    QString file(const QString& name) const;

    // Removes every folder this class made below `base`; other entries stay.
    static void clearStale(const QString& base);

private:
    QString m_path;
    bool m_noted = false;
};
