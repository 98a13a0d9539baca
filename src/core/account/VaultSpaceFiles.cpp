// The space's file operations: storing a file as a file item ("put" announces it and hands out
// the upload address, the locked bytes go there, "commit" makes the item), fetching the locked
// bytes, and restoring through VaultFiles.
#include "core/VaultError.h"
#include "core/account/AnswerJson.h"
#include "core/account/VaultSpace.h"
#include "core/files/VaultFiles.h"
#include "platform/FileError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using Json = nlohmann::ordered_json;

namespace {

void report(const VaultSpace::Progress& progress, double fraction)
{
    if (progress)
        progress(fraction);
}

// The size of a regular file, read from the file system. Throws FileError with the system's reason.
qint64 regularFileSize(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        throw FileError(path, QStringLiteral("not a regular file"));
    return qint64(info.st_size);
}

Json idBody(const QUuid& id)
{
    Json body = Json::object();
    body["id"] = VaultCrypto::idText(id).toStdString();
    return body;
}

// "put", the upload, "commit"; returns the committed item object (empty when the answer has none).
// Progress: 0.35 after "put", 0.95 after the upload, 1.0 after "commit".
QCoro::Task<Json> putAndCommit(
    std::shared_ptr<VaultAPI> api, Json putBody, QString lockedFile, Json commitBody, VaultSpace::Progress progress)
{
    const Json announced = co_await api->call(QString::fromLatin1("put"), std::move(putBody));
    report(progress, 0.35);
    co_await api->upload(lockedFile, AnswerJson::objectOrEmpty(announced, "upload"));
    report(progress, 0.95);
    const Json committed = co_await api->call(QString::fromLatin1("commit"), std::move(commitBody));
    report(progress, 1.0);
    co_return AnswerJson::objectOrEmpty(committed, "item");
}

} // namespace

QCoro::Task<VaultEntry> VaultSpace::saveFile(
    QString file, std::optional<QString> title, QString notes, Progress progress) const
{
    const VaultSpace self = *this; // the caller's handle may be gone after the first wait
    const QUuid id = QUuid::createUuid();
    const VaultCrypto::SymmetricKey itemKey = VaultCrypto::newKey();
    const qint64 size = regularFileSize(file);
    const QString name = QFileInfo(file).fileName();
    VaultRecord record(VaultRecord::Kind::file, title.value_or(name), QList<VaultRecord::Field>(), notes,
        VaultRecord::FileInfo {name, size});

    const VaultFiles::TemporaryFile locked(
        VaultFiles::temporaryPath(id.toString(QUuid::WithoutBraces).toUpper() + QString::fromLatin1(".locked")));
    QFuture<std::exception_ptr> locking = VaultFiles::lockInPool(file, locked.path(), id, itemKey);
    co_await VaultFiles::finish(locking, progress, 0.0, 0.3);
    // The record promises this size; a file that changed between the look and the lock would
    // never restore, so it is refused here instead.
    if (regularFileSize(locked.path()) != VaultCrypto::lockedSize(size))
        throw FileError(file, QString::fromLatin1("the file changed while it was being read"));

    Json body = self.lockedBody(record, id, itemKey);
    body["type"] = "file";
    body["size"] = VaultCrypto::lockedSize(size);
    const Json item = co_await putAndCommit(self.m_api, std::move(body), locked.path(), idBody(id), progress);
    co_return unlock(item, &self.m_key, nullptr);
}

QCoro::Task<VaultEntry> VaultSpace::sendLocked(
    QString lockedFile, QUuid id, VaultCrypto::SymmetricKey itemKey, VaultRecord record, QString lockedSHA256) const
{
    const VaultSpace self = *this;
    const qint64 size = regularFileSize(lockedFile);
    Json body = self.lockedBody(record, id, itemKey);
    body["type"] = "file";
    body["size"] = size;
    body["sha256"] = lockedSHA256.toStdString();
    Json commit = idBody(id);
    commit["sha256"] = lockedSHA256.toStdString();
    const Json item = co_await putAndCommit(self.m_api, std::move(body), lockedFile, std::move(commit), {});
    co_return unlock(item, &self.m_key, nullptr);
}

QCoro::Task<QString> VaultSpace::fetchLocked(VaultEntry entry) const
{
    const std::shared_ptr<VaultAPI> api = m_api;
    const Json answer = co_await api->call(QString::fromLatin1("download"), idBody(entry.id));
    co_return co_await api->download(AnswerJson::text(answer, "url").value_or(QString()));
}

QCoro::Task<QString> VaultSpace::restore(VaultEntry entry, QString folder, Progress progress) const
{
    return VaultFiles::restore(std::move(entry), m_api, std::move(folder), std::move(progress));
}
