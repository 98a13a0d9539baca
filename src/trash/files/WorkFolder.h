#pragma once
// A private folder (0700, made with mkdtemp) for the plain and locked copies of one item while it
// is backed up or put back. It is removed with everything in it when the object goes, on every
// way out; folders left by a crash are removed by clearStale at the next start.
#include <QString>

class WorkFolder {
public:
    // Makes a new folder below `base`. With `ownBase` the base is ours and is made (or set) 0700;
    // otherwise it must exist and keeps its permissions. Throws FileError.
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
};
