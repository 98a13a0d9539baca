#pragma once
// The look, every 1.5 seconds, for a password export that has just been saved into Downloads or
// the Desktop. A file counts when its name ends in .csv (any case), it is a regular file (no link,
// pipe or device) of at most 32 MiB modified after the start mark, its bytes are UTF-8 and they
// hold at least one record. Folders are read at their top level only. A file that did not count is
// not read again until its size or modification time changes, so a folder full of other CSV files
// costs a directory listing per tick. Main thread or any one thread; no state is shared.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class ExportWatch {
public:
    static constexpr qint64 largest = qint64(32) << 20;

    struct Found {
        QString path;
        QString text;
    };

    // `since`: the start mark, in milliseconds since 1970; files modified at it or before are old.
    // `done`: files already brought in, never offered again (an export kept from the last source).
    ExportWatch(QStringList folders, qint64 since, QSet<QString> done = {});

    // The first file that counts, in folder order then listing order; none yet.
    std::optional<Found> tick();

    // Downloads, then the Desktop: the XDG user folders that exist.
    static QStringList exportFolders();

private:
    struct Stamp {
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    std::optional<QString> readIfExport(int folder, const char* name, const Stamp& stamp);

    QStringList m_folders;
    qint64 m_since;
    QSet<QString> m_done;
    QHash<QString, Stamp> m_passed;
};
