/*
 * Moves files into a Trash folder, reads back where they came from, and deletes them. An item and
 * its record are tied by name alone, so put() picks a name that is free in both folders. It writes
 * the record before moving the item, while removeForGood() deletes the item before the record;
 * stopping between the two steps can leave a record without an item, but not an item without its
 * record.
 */
#include "platform/trash/TrashFolder.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace TrashFolder {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns "a%20b" into "a b". A '+' stays a plus, since this is path encoding and not form encoding.
std::optional<QByteArray> percentDecoded(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.append(text[i]);
            continue;
        }
        // An escape cut off by the end of the text gives -1 here and fails like a bad digit: "%4"
        // has no low digit, so the whole value is refused.
        const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    // Checked after decoding because "%00" only becomes a NUL here, and a NUL would end the path
    // early in system calls.
    if (out.contains('\0'))
        return std::nullopt;
    return out;
}

bool exists(const QString& path)
{
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // there.
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString home()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Trash"));
}

QString files(const QString& trash)
{
    return QDir(trash).filePath(QStringLiteral("files"));
}

QString infoFile(const QString& trash, const QString& name)
{
    return QDir(trash).filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"));
}

Info parseInfo(QByteArrayView text)
{
    Info info;
    bool inGroup = false;
    bool sawPath = false;
    bool sawDate = false;
    for (QByteArrayView line : QByteArrayView(text).toByteArray().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other group header turns reading off again, so a Path in a later group is
            // ignored.
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArrayView key = line.first(equals).trimmed();
        const QByteArrayView value = line.sliced(equals + 1).trimmed();
        if (key == "Path" && !sawPath) {
            // Set before the value is checked: a broken first Path leaves the path empty, and a
            // later one does not stand in for it.
            sawPath = true;
            if (const auto bytes = percentDecoded(value); bytes && bytes->startsWith('/'))
                info.path = QFile::decodeName(*bytes);
        } else if (key == "DeletionDate" && !sawDate) {
            sawDate = true;
            // A date without an offset is read as local time, which is how put() writes it.
            QDateTime when = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
            if (when.isValid())
                info.deleted = when;
        }
    }
    return info;
}

std::optional<Info> readInfo(const QString& trash, const QString& name)
{
    QFile file(infoFile(trash, name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An info file is a few hundred bytes; anything far larger is not one.
    return parseInfo(file.read(64 * 1024));
}

void removeForGood(const QString& trash, const QString& name)
{
    const QString path = QDir(files(trash)).filePath(name);
    std::error_code error;
    // With an error code, remove_all reports instead of throwing, and an item already gone is no
    // error, so a leftover info file can still be cleared.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileError(path, QString::fromLocal8Bit(error.message().c_str()));
    if (exists(path))
        throw FileError(path, QStringLiteral("still there after deleting"));
    QFile::remove(infoFile(trash, name));
}

QString put(const QString& trash, const QString& path, const QDateTime& when)
{
    Paths::makePrivateFolder(files(trash));
    Paths::makePrivateFolder(QDir(trash).filePath(QStringLiteral("info")));
    const QFileInfo source(path);
    const QString base = source.completeBaseName();
    // Only the last suffix stays behind the number: a second "notes.tar.gz" becomes
    // "notes.tar.2.gz", a third "notes.tar.3.gz".
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QString name = source.fileName();
    for (int n = 2; exists(QDir(files(trash)).filePath(name)) || QFile::exists(infoFile(trash, name)); ++n)
        name = base + QLatin1Char('.') + QString::number(n) + suffix;
    // Slashes stay readable, while '%' and line breaks are escaped, so any file name fits on the
    // one Path line.
    const QByteArray encoded = QFile::encodeName(source.absoluteFilePath()).toPercentEncoding("/");
    const QByteArray info = "[Trash Info]\nPath=" + encoded
        + "\nDeletionDate=" + when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    if (const auto error = SafeWrite::write(infoFile(trash, name), info, SafeWrite::Access::usual))
        throw FileError(infoFile(trash, name), error->text);
    const QString target = QDir(files(trash)).filePath(name);
    // rename does not copy between file systems; a source on another one fails here and stays
    // where it was.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        // The reason is taken before the info file is removed, since that call can overwrite
        // errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(infoFile(trash, name));
        throw FileError(path, reason);
    }
    return name;
}

} // namespace TrashFolder
