#pragma once
// Files kept in spaces, on their way in and out. The file's bytes never travel through a record:
// they are locked with the item's own key into the "QVF1" format and go to and from a storage
// address the server hands out. Locking and opening are CPU work and run on Qt's thread pool;
// everything else here runs on the caller's thread.
//
// Plain copies are made only inside the application's private temporary folder and reach the
// chosen folder by a rename that never replaces a file already there.
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <exception>
#include <memory>

class VaultAPI;

namespace VaultFiles {

using Progress = VaultCrypto::Progress;

// The progress value of a pool job runs from 0 to this many steps.
inline constexpr int progressSteps = 1000;

// VaultCrypto::lockFile and unlockFile on the thread pool. The future reports progress in steps
// and holds one result: the failure, or null when the job succeeded. (A pool job's own exception
// would reach the awaiting side wrapped; a result keeps VaultError and FileError as they are.)
QFuture<std::exception_ptr> lockInPool(QString source, QString destination, QUuid id, VaultCrypto::SymmetricKey key);
QFuture<std::exception_ptr> unlockInPool(QString source, QString destination, QUuid id, VaultCrypto::SymmetricKey key);

// Waits for a pool job, passing each fraction f it reports on as base + span × f to `progress`
// on the waiting thread, and throws the job's failure.
QCoro::Task<void> finish(QFuture<std::exception_ptr> job, Progress progress, double base, double span);

// Writes a file item back into `folder` and returns the path written. Throws VaultError::damaged()
// for an entry without file information (before any request), a locked file that does not open
// and a plain file of the wrong size; the client's failures; FileError when the plain file can't
// be examined or moved. Neither the downloaded nor the plain copy is left behind.
QCoro::Task<QString> restore(VaultEntry entry, std::shared_ptr<VaultAPI> api, QString folder, Progress progress = {});

// A stored name made fit to be written as one file name: "/" and ":" (and NUL) become "-", white
// space at both ends goes, a name that is empty or starts with "." gets "Restored file" in front,
// and a name too long for the file system is cut (keeping a short extension) so that a free
// variant of it still fits.
QString safeName(const QString& name);

// The path in `folder` under the first variant of `name` ("name", "name 2", "name 3"…, before
// the extension) whose lower-cased form no entry of the folder has. A folder that can't be listed
// counts as empty.
QString freeName(const QString& name, const QString& folder);

// Moves `file` into `folder` under a free variant of `name`, never replacing anything: the
// rename fails rather than overwrite, and a name taken meanwhile is answered with the next free
// one. Across file systems the bytes are copied into a work folder beside the target first (see
// Paths::workFolderIn), so a copy cut short by a kill is cleared at the next start. On a file
// system that can neither rename without replacing nor link, the whole file (already on that file
// system under a name of ours) is renamed once its final name is seen free; nothing is ever
// copied onto the final name. Throws FileError.
QString moveInto(const QString& file, const QString& folder, const QString& name);
// Renames `from` (a file or a folder on the file system of `folder`, under a name of ours) to a
// free variant of `name` in `folder`, never onto anything there, in the same ways. Throws FileError.
QString renameInto(const QString& from, const QString& folder, const QString& name);

// A file in the private temporary folder named "quenor-vault-" + suffix.
QString temporaryPath(const QString& suffix);

// Removes a temporary file when dropped, unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(QString path)
        : m_path(std::move(path))
    { }
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const QString& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

} // namespace VaultFiles
