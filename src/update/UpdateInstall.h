#pragma once
// Putting a checked update archive in place on disk. A copy that updates itself lives in an
// install folder of its own:
//
//   <root>/quenor-rariv-<version>/bin/quenor-rariv     one folder per installed version
//   <root>/current -> quenor-rariv-<version>             the version that starts
//
// An update unpacks beside the running version and then turns `current` to it in one rename, so
// a failure at any step leaves the running copy as it was. Blocking file work: call it off the
// main thread.
#include <QString>
#include <optional>

struct archive;
struct archive_entry;

namespace QuenorUpdate {

// The program inside a version folder, and the link that names the version that starts.
inline const QString programPath = QStringLiteral("bin/quenor-rariv");
inline const QString currentLink = QStringLiteral("current");

struct Place {
    QString root;

    // The program as started through `current`, so that a relaunch starts the newest version.
    QString program() const;
    // The version folder `current` names now (its name only), or none.
    std::optional<QString> currentFolder() const;

    // The install folder of a running program: its path must be <root>/<folder>/bin/quenor-rariv
    // with <root>/current a link to <folder>. None for any other layout (a build folder, a
    // system install).
    static std::optional<Place> of(const QString& programFile);

    bool operator==(const Place&) const = default;
};

// Whether the system's package manager owns the file (dpkg knows it): such a copy is updated by
// the package manager, never by itself. Runs dpkg; false when dpkg is missing.
bool ownedByPackage(const QString& file);

// Limits on what one archive may unpack to.
struct UnpackLimits {
    qint64 bytes = qint64(2) << 30;
    int entries = 100000;
};

// Unpacks `archive` (zip or tar, any compression libarchive reads) into the folder `into`, which
// must not exist yet. Entries with absolute paths, "..", links leading out of the folder, device
// files or more than the limits refuse the whole archive; set-user-id and group or other write
// bits are dropped. Returns none on success, else what went wrong (for a log, not for people).
std::optional<QString> unpack(const QString& archive, const QString& into, const UnpackLimits& limits = {});

// The two steps of unpacking that read the archive, for a reader opened some other way.
// Makes a new libarchive reader take what unpack takes: zip or tar, under any compression.
void readForms(archive* reader);
// What unpacking makes of one entry's header, with `room` bytes left under the size limit: skipped
// (the folder itself), refused (with why), or taken under its name inside the folder, its
// permission bits made safe on the entry.
struct EntryCheck {
    enum class Verdict { skip, take, refuse };
    Verdict verdict = Verdict::refuse;
    QString name; // the name inside the folder when taken; why when refused
};
EntryCheck checkEntry(archive_entry* entry, qint64 room);

struct Installed {
    enum class Failure { none, unpack, replace };
    Failure failure = Failure::none;
    QString detail; // what went wrong
    QString folder; // the new version folder's name on success
};

// Unpacks the archive into a new version folder `folderName` under the place's root, checks that
// it holds the program, and turns `current` to it. On failure nothing of the attempt stays behind
// and `current` is unchanged.
Installed putInPlace(
    const Place& place, const QString& archive, const QString& folderName, const UnpackLimits& limits = {});

// The folder name of a version: "quenor-rariv-<version>" and "-<build>" when there is one, with
// anything but letters, digits, ".", "-" and "_" made "_".
QString folderName(const QString& version, const std::optional<QString>& build);

// What the system refused (by `errno`), in the interface's language: the Arabic names the error by
// its code, set apart, since the system's own words are English.
QString systemRefusal();

} // namespace QuenorUpdate
