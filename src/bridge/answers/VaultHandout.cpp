/*
 * Keeps each decrypted file that is handed out in a short-lived folder only this user can open.
 * newFolder checks the base, clears out old hand-outs and returns a fresh folder; once the file is
 * written there, seal narrows and checks it, and removeLater sets the timer that deletes the
 * folder. What lies in the base is the only record of past hand-outs, so sweep and clear work from
 * its listing.
 */
#include "bridge/answers/VaultHandout.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool othersHaveAccess(QFileDevice::Permissions permissions)
{
    return permissions
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

VaultHandout::Problem::Problem(const QString& text)
    : std::runtime_error(text.toStdString())
{ }

QString VaultHandout::defaultBase()
{
    return QDir(Paths::privateTempFolder()).filePath(QStringLiteral("handout"));
}

VaultHandout::VaultHandout(QString base, double lifetime)
    : m_base(std::move(base))
    , m_lifetime(lifetime)
{ }

void VaultHandout::makePrivate(const QString& folder)
{
    const QFileInfo before(folder);
    // exists() follows links and is false for a dangling one, so isSymLink is asked too and such a
    // link goes on to the refusal below.
    if (!before.exists() && !before.isSymLink() && !QDir().mkdir(folder, ownerOnly))
        throw Problem(noFolder());
    const QFileInfo info(folder);
    // A link, even to a folder of ours, could be turned to point elsewhere after this check.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        throw Problem(noFolder());
    if (!QFile::setPermissions(folder, ownerOnly))
        throw Problem(noFolder());
}

QString VaultHandout::newFolder()
{
    // The base must pass its check before sweep deletes what it finds there.
    makePrivate(m_base);
    sweep(QDateTime::currentDateTimeUtc());
    const QString folder = QDir(m_base).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    makePrivate(folder);
    return folder;
}

void VaultHandout::seal(const QString& file)
{
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Problem(notProtected());
    const QFileInfo info(file);
    if (info.exists() && !info.isSymLink() && info.isFile() && info.ownerId() == ::getuid()
        && !othersHaveAccess(info.permissions()))
        return;
    QFile::remove(file);
    throw Problem(notProtected());
}

void VaultHandout::removeLater(const QString& folder, QObject* context, double after)
{
    const double delay = after < 0 ? m_lifetime : after;
    const QString base = QDir::cleanPath(m_base);
    // The timer takes milliseconds, so 120 seconds become 120000. The lambda copies both paths and
    // doesn't touch this object, so it can run after the VaultHandout is gone.
    QTimer::singleShot(qint64(delay * 1000), context, [folder, base] {
        if (QDir::cleanPath(QFileInfo(folder).absolutePath()) == base)
            QDir(folder).removeRecursively();
    });
}

namespace {

QFileInfoList handouts(const QString& base)
{
    return QDir(base).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void removeHandout(const QFileInfo& item)
{
    // A link to a folder goes as a link; removeRecursively would delete what the target holds.
    if (item.isDir() && !item.isSymLink())
        QDir(item.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(item.absoluteFilePath());
}

} // namespace

void VaultHandout::clear()
{
    // A base that is not a folder of ours was never made by newFolder: nothing of ours is in it.
    const QFileInfo info(m_base);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        return;
    for (const QFileInfo& item : handouts(m_base))
        removeHandout(item);
}

void VaultHandout::sweep(const QDateTime& now)
{
    for (const QFileInfo& item : handouts(m_base)) {
        // Without a birth time the folder's last change stands in: a hand-out's folder changes
        // only when its file is written, right after it is made.
        QDateTime made = item.birthTime();
        if (!made.isValid())
            made = item.lastModified();
        // An item with no date counts as 1e12 seconds old and goes. With a lifetime of 120, age
        // 121 is removed and exactly 120 stays.
        const double age = made.isValid() ? made.msecsTo(now) / 1000.0 : 1e12;
        if (age > m_lifetime)
            removeHandout(item);
    }
}
