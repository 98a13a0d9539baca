/*
 * Turns an update archive into a version folder and makes that folder the one that starts.
 * putInPlace drives the work: unpack makes a private folder, and extract streams the archive into
 * it, asking checkEntry about each header before anything of that entry is written. Two renames
 * then publish the result, first the folder and then the link, and that order matters. Place finds
 * the install root from a running program's path and reads the link back. Failures travel as
 * return values: an optional text where none means success, or an Installed that names the stage.
 */
#include "update/UpdateInstall.h"

#include "platform/files/ArchiveName.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace QuenorUpdate {

namespace {

// Without braces the id is hex digits and hyphens, so it fits into a file name as it is. A fresh
// one keeps the temporary names of two attempts apart.
QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}


// libarchive has one type for readers and writers but a separate call to free each, so the two
// handles in extract need different deleters.
struct ArchiveFree {
    void operator()(archive* a) const
    {
        archive_read_free(a);
    }
};
// Freeing a disk writer also closes it, so an early return in extract needs no cleanup of its own.
struct DiskFree {
    void operator()(archive* a) const
    {
        archive_write_free(a);
    }
};

// The text belongs to the handle; the copy made here outlives it. libarchive gives null when it
// recorded no message.
QString errorOf(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("archive error");
}

// Copies entry by entry from a reader to a disk writer and stops at the first problem. What was
// written by then stays on disk: clearing the folder is unpack's part.
std::optional<QString> extract(const QString& archivePath, const QString& into, const UnpackLimits& limits)
{
    std::unique_ptr<archive, ArchiveFree> in(archive_read_new());
    readForms(in.get());
    // libarchive's own guards stay on beside ours: no "..", and nothing written through a link.
    std::unique_ptr<archive, DiskFree> out(archive_write_disk_new());
    // PERM applies an entry's bits without the umask, which is why checkEntry trims them first.
    // libarchive's refusal of absolute paths cannot be added here: putInPlace unpacks into an
    // absolute folder, so it would refuse each entry.
    archive_write_disk_set_options(out.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_NO_OVERWRITE);

    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return errorOf(in.get());
    qint64 written = 0;
    int entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(in.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // A warning from libarchive is not ARCHIVE_OK either, so it ends the unpacking like an
        // error.
        if (next != ARCHIVE_OK)
            return errorOf(in.get());
        // Counted before the check, so skipped entries use up the limit too. With a limit of
        // 100000, header 100001 ends the work.
        if (++entries > limits.entries)
            return QStringLiteral("too many entries");
        // The room left is never negative here, since the loop below returns as soon as written
        // passes the limit.
        const EntryCheck check = checkEntry(entry, limits.bytes - written);
        if (check.verdict == EntryCheck::Verdict::skip)
            continue;
        if (check.verdict == EntryCheck::Verdict::refuse)
            return check.name;
        // The entry goes to disk under its checked name, not under the path the archive gave it.
        archive_entry_set_pathname(entry, QFile::encodeName(into + u'/' + check.name).constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return errorOf(out.get());
        // Folders and links are complete with their header; a regular file has data to copy.
        if (archive_entry_filetype(entry) == AE_IFREG) {
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(in.get(), &block, &length, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return errorOf(in.get());
                // The size in the header is only a claim, so the real bytes are counted as well,
                // before the block is written.
                written += qint64(length);
                if (written > limits.bytes)
                    return QStringLiteral("the archive unpacks too large");
                if (archive_write_data_block(out.get(), block, length, offset) != ARCHIVE_OK)
                    return errorOf(out.get());
            }
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return errorOf(out.get());
    }
    // libarchive leaves some folder attributes until close, after the contents are written, so an
    // error can first show here.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return errorOf(out.get());
    return std::nullopt;
}

} // namespace

// Call it before the reader is opened: opening looks for a match among the forms registered by
// then.
void readForms(archive* reader)
{
    archive_read_support_format_zip(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_filter_all(reader);
}

// Reads the header and writes nothing to disk. Name, type and size are tested in turn and the
// first failure decides. The entry itself changes only when it is taken.
EntryCheck checkEntry(archive_entry* entry, qint64 room)
{
    using Verdict = EntryCheck::Verdict;
    const char* rawName = archive_entry_pathname(entry);
    QString name = rawName ? QFile::decodeName(rawName) : QString();
    // Repeated prefixes go as well: "././bin/x" becomes "bin/x". A bare "./" becomes empty and is
    // skipped below, as is an entry without a name.
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    if (name.isEmpty() || name == u'.')
        return {Verdict::skip, {}};
    if (!ArchiveName::staysInside(name))
        return {Verdict::refuse, QStringLiteral("an entry leaves the folder: ") + name};
    // Tested apart from the type, because a hard link can carry the type of a regular file and
    // would pass the test below.
    if (archive_entry_hardlink(entry))
        return {Verdict::refuse, QStringLiteral("hard link: ") + name};
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (!target || !ArchiveName::staysInside(QFile::decodeName(target)))
            return {Verdict::refuse, QStringLiteral("a link leads out of the folder: ") + name};
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        return {Verdict::refuse, QStringLiteral("not a file, folder or link: ") + name};
    }
    // A size that was not declared reads as 0 and passes; extract's own count covers that case. A
    // size equal to the room still fits.
    const qint64 size = archive_entry_size(entry);
    if (size < 0 || size > room)
        return {Verdict::refuse, QStringLiteral("the archive unpacks too large")};
    // Owner keeps read and write (and entry for folders); nobody else may write; no
    // set-user-id, set-group-id or sticky bit survives.
    mode_t perm = archive_entry_perm(entry) & 0755;
    // A file with 0444 ends as 0644, one with 04777 as 0755, and a folder with 0 as 0700.
    perm |= type == AE_IFDIR ? 0700 : 0600;
    archive_entry_set_perm(entry, perm);
    return {Verdict::take, name};
}

// Joined as text and not resolved: resolving would put today's version folder in place of the
// link.
QString Place::program() const
{
    return root + u'/' + currentLink + u'/' + programPath;
}

// The link's target must sit directly in the root; both sides are compared in canonical form, so
// links on the way to the root do not matter.
std::optional<QString> Place::currentFolder() const
{
    const QFileInfo link(root + u'/' + currentLink);
    if (!link.isSymLink())
        return std::nullopt;
    const QFileInfo target(link.symLinkTarget());
    if (QFileInfo(target.absolutePath()).canonicalFilePath() != QFileInfo(root).canonicalFilePath())
        return std::nullopt;
    return target.fileName();
}

// For /opt/q/v1/bin/quenor-rariv the tail is cut off, leaving the version /opt/q/v1 and the root
// /opt/q.
std::optional<Place> Place::of(const QString& programFile)
{
    // Resolving first gives the same answer whether the program was started through the link or
    // directly. A missing file gives an empty path.
    const QString program = QFileInfo(programFile).canonicalFilePath();
    const QString tail = u'/' + programPath;
    if (program.isEmpty() || !program.endsWith(tail))
        return std::nullopt;
    const QString version = program.chopped(tail.size());
    const QFileInfo versionInfo(version);
    Place place {versionInfo.absolutePath()};
    const QFileInfo link(place.root + u'/' + currentLink);
    // The link must lead to this very version. A program still running after the link was turned
    // to a newer one gets none.
    if (!link.isSymLink() || link.canonicalFilePath() != version)
        return std::nullopt;
    return place;
}

// dpkg knows a file by its packaged path, which may be the given one or the resolved one, so both
// are asked and one match is enough. Blocks for up to about 21 seconds a path.
bool ownedByPackage(const QString& file)
{
    QStringList paths {file};
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != file)
        paths.append(canonical);
    for (const QString& path : paths) {
        QProcess dpkg;
        dpkg.setStandardOutputFile(QProcess::nullDevice());
        dpkg.setStandardErrorFile(QProcess::nullDevice());
        dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-S"), path});
        // This is also false when dpkg could not be started, so a system without it falls through
        // to the next path and then to false.
        if (!dpkg.waitForFinished(20000)) {
            dpkg.kill();
            dpkg.waitForFinished(1000);
            continue;
        }
        if (dpkg.exitStatus() == QProcess::NormalExit && dpkg.exitCode() == 0)
            return true;
    }
    return false;
}

// Removes the folder on failure only if this call made it: the two early returns leave an existing
// one alone. The parent must exist, since mkdir makes one level.
std::optional<QString> unpack(const QString& archive, const QString& into, const UnpackLimits& limits)
{
    if (QFileInfo::exists(into))
        return QStringLiteral("the folder exists already");
    if (!QDir().mkdir(into))
        return QStringLiteral("the folder cannot be made");
    // Closed to others while half unpacked; putInPlace opens it once the folder has its final
    // name.
    QFile::setPermissions(into, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::optional<QString> failed = extract(archive, into, limits);
    if (failed)
        QDir(into).removeRecursively();
    return failed;
}

// What the system refused, in the interface's language: the error's own words are English, so
// the Arabic names the error by its code, kept apart from the sentence around it.
QString systemRefusal()
{
    // Taken before anything else, since later calls may change errno. Call this function straight
    // after the call that failed.
    const int code = errno;
    const char* name = ::strerrorname_np(code);
    return VaultL::t(QString::fromLocal8Bit(std::strerror(code)),
        QStringLiteral("رفض النظام ذلك (") + VaultL::isolated(QString::fromLatin1(name ? name : "?")) + QStringLiteral(")"));
}

// Until the last rename `current` still names the old version, so each earlier failure only has to
// remove what this attempt made.
Installed putInPlace(const Place& place, const QString& archive, const QString& folder, const UnpackLimits& limits)
{
    // A path without links: libarchive refuses to write through any link on the way.
    const QString root = QFileInfo(place.root).canonicalFilePath();
    if (root.isEmpty())
        return {Installed::Failure::replace, VaultL::t(QStringLiteral("the install folder is gone"), QStringLiteral("مجلد التثبيت لم يعد موجوداً")), {}};
    // Made inside the root itself, so that the later rename stays within one folder and needs no
    // copying.
    const QString incoming = root + QStringLiteral("/.incoming-") + uuid();
    if (const std::optional<QString> failed = unpack(archive, incoming, limits))
        return {Installed::Failure::unpack, *failed, {}};
    const QFileInfo program(incoming + u'/' + programPath);
    // isFile follows links, so a link to a file would pass without the second test.
    if (!program.isFile() || program.isSymLink() || !program.isExecutable()) {
        QDir(incoming).removeRecursively();
        return {Installed::Failure::unpack, QStringLiteral("the archive holds no program"), {}};
    }

    // The folder to remove changes along the way: incoming before the first rename, target after
    // it.
    auto fail = [&](const QString& why, const QString& remove) {
        QDir(remove).removeRecursively();
        return Installed {Installed::Failure::replace, why, {}};
    };
    const QString target = root + u'/' + folder;
    // exists follows links and reports a dangling one as absent, hence the second test.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        // Without this test the cleanup below would delete the folder `current` points to.
        if (place.currentFolder() == folder)
            return fail(VaultL::t(QStringLiteral("that version is the one running"), QStringLiteral("هذه النسخة هي التي تعمل الآن")), incoming);
        // Left from an attempt that broke off before `current` was turned.
        if (!QDir(target).removeRecursively() && !QFile::remove(target))
            return fail(VaultL::t(QStringLiteral("an old folder of that version cannot be removed"),
                QStringLiteral("تعذّرت إزالة مجلد قديم لهذه النسخة")), incoming);
    }
    if (::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(systemRefusal(), incoming);
    // Done before the link turns, so other users can enter the folder by the time it is the one
    // that starts.
    QFile::setPermissions(target,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);

    // A new link beside the old one, renamed over it: whoever starts the program finds either
    // version whole, never a missing link.
    const QString link = root + QStringLiteral("/.current-") + uuid();
    // The link holds the bare folder name, not a full path, so it stays valid if the root is
    // moved.
    if (::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()) != 0)
        return fail(systemRefusal(), target);
    if (::rename(QFile::encodeName(link).constData(), QFile::encodeName(root + u'/' + currentLink).constData()) != 0) {
        // The reason is read before unlink, which may set errno itself.
        const QString why = systemRefusal();
        ::unlink(QFile::encodeName(link).constData());
        return fail(why, target);
    }
    // The previous version's folder is left in place, so a program still running from it keeps its
    // files.
    return {Installed::Failure::none, {}, folder};
}

// Version "1/2" with build "7 b" gives "quenor-rariv-1_2-7_b". Replacing the slash keeps the name
// a single folder under the root. Different versions can end up with the same name, as "1+2" and
// "1_2" do.
QString folderName(const QString& version, const std::optional<QString>& build)
{
    QString name = QStringLiteral("quenor-rariv-") + version;
    if (build && !build->isEmpty())
        name += u'-' + *build;
    for (qsizetype i = QStringLiteral("quenor-rariv-").size(); i < name.size(); ++i) {
        const QChar c = name[i];
        // The ranges are spelled out because QChar's own letter test also accepts letters of other
        // scripts.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'-' || c == u'_';
        if (!plain)
            name[i] = u'_';
    }
    return name;
}

} // namespace QuenorUpdate
