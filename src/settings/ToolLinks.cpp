/*
 * Puts the qv command within reach of a shell and sets up browsers to work with it. For the shell,
 * linkInto() makes the symbolic link itself, while linkCommand() only writes out the equivalent
 * command as text. For browsers, connectBrowsers() writes the manifests that name qv, then copies
 * the extension's folder into the data folder. The version without arguments fills in this
 * computer's paths, taking qv from qvPath() and the extension from extensionSource(). State lives
 * on disk, not in this code.
 */
#include "settings/SettingsPages.h"

#include "bridge/commands/BrowserManifests.h"
#include "text/VaultL.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ToolLinks {

namespace {

// Copies a folder's files and subfolders; links inside it are not followed.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    // One failed entry does not end the copy: the rest is still tried, and the result is true only
    // if everything succeeded.
    bool whole = true;
    QDirIterator it(
        from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        // The call stands left of && so that it runs even after an earlier failure. QFile::copy
        // does not overwrite, so a file already at the target counts as a failure.
        if (it.fileInfo().isDir())
            whole = QDir().mkpath(target) && whole;
        else
            whole = QFile::copy(path, target) && whole;
    }
    return whole;
}

} // namespace

// Makes one literal word for a POSIX shell. A single quote can't appear inside single quotes, so
// each one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString linkCommand(const QString& qv, const QString& folder, bool sudo)
{
    const QString link = QDir(folder).filePath(QStringLiteral("qv"));
    const QString prefix = sudo ? QStringLiteral("sudo ") : QString();
    // With /opt/qv, /usr/local/bin and sudo this gives: sudo mkdir -p '/usr/local/bin' && sudo ln
    // -sf '/opt/qv' '/usr/local/bin/qv'. All values go into one arg() call, so a %1 inside a path
    // is not taken for a placeholder.
    return QStringLiteral("%1mkdir -p %2 && %1ln -sf %3 %4")
        .arg(prefix, shellQuote(folder), shellQuote(qv), shellQuote(link));
}

// Gives nullopt once the link is made, otherwise a message for the person saying which step
// failed.
std::optional<QString> linkInto(const QString& qv, const QString& folder)
{
    if (!QDir().mkpath(folder))
        return VaultL::t(QStringLiteral("The folder %1 can't be made.").arg(folder),
            QStringLiteral("تعذّر إنشاء المجلد %1.").arg(folder));
    const QString link = QDir(folder).filePath(QStringLiteral("qv"));
    const QFileInfo existing(link);
    // Asked before exists(), which follows links: a link whose target is gone would count as
    // absent, and QFile::link would then fail on the taken name. Removing a link leaves its target
    // alone.
    if (existing.isSymLink()) {
        if (!QFile::remove(link))
            return VaultL::t(QStringLiteral("The old link %1 can't be replaced.").arg(link),
                QStringLiteral("تعذّر استبدال الرابط القديم %1.").arg(link));
    } else if (existing.exists()) {
        // Someone else's program by that name stays.
        return VaultL::t(QStringLiteral("%1 is already there and isn't a link.").arg(link),
            QStringLiteral("يوجد %1 من قبل وليس رابطاً.").arg(link));
    }
    if (!QFile::link(qv, link))
        return VaultL::t(
            QStringLiteral("The link %1 can't be made.").arg(link), QStringLiteral("تعذّر إنشاء الرابط %1.").arg(link));
    return std::nullopt;
}

QString userBin()
{
    return QDir::home().filePath(QStringLiteral(".local/bin"));
}

QString installedQv()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qv"));
    const QString canonical = QFileInfo(beside).canonicalFilePath();
    // canonicalFilePath() resolves links and is empty when the file does not exist; the plain path
    // is given then, so the result is never empty.
    return canonical.isEmpty() ? beside : canonical;
}

QString qvPath()
{
    return SettingsPages::seams().qvPath ? SettingsPages::seams().qvPath() : installedQv();
}

// Takes the first candidate that is a folder: beside the program, then in the shared data. From
// /usr/bin the second is /usr/share/quenor-rariv/Chrome Extension. Empty when neither exists.
QString extensionSource()
{
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& relative :
        {QStringLiteral("Chrome Extension"), QStringLiteral("../share/quenor-rariv/Chrome Extension")}) {
        const QString path = QDir::cleanPath(program.filePath(relative));
        if (QFileInfo(path).isDir())
            return path;
    }
    return {};
}

BrowserSetup connectBrowsers(
    const QString& configHome, const QString& home, const QString& dataHome, const QString& qv, const QString& source)
{
    BrowserSetup setup;
    const BrowserManifests::Ids ids = BrowserManifests::configured();
    setup.noIds = ids.chromium.isEmpty() && ids.firefox.isEmpty();
    setup.manifests = BrowserManifests::write(configHome, home, qv, ids);
    for (const QString& path : setup.manifests)
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Without a source folder the manifests are still written, and an extension copied earlier
    // stays untouched.
    if (!source.isEmpty() && QFileInfo(source).isDir()) {
        const QString target = QDir(dataHome).filePath(QStringLiteral("Quenor Rariv/Chrome Extension"));
        // The old copy goes first, because copyFolder() can't overwrite files and would leave
        // behind those the new source no longer has. The source must therefore never lie inside
        // the target.
        QDir(target).removeRecursively();
        copyFolder(source, target);
        setup.extension = target;
    }
    return setup;
}

BrowserSetup connectBrowsers()
{
    return connectBrowsers(Paths::configHome(), QDir::homePath(), Paths::dataHome(), qvPath(), extensionSource());
}

} // namespace ToolLinks
