/*
 * Supplies the default locations the backup works in and compares two phases by the payload that
 * their shared kind carries.
 */
#include "trash/engine/TrashModel.h"

#include "platform/Paths.h"
#include "platform/trash/TrashFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace TrashModel {

Config Config::live()
{
    return {TrashFolder::home(), Paths::dataFolder(), defaultWork()};
}

QString Config::defaultWork()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("Quenor Rariv/mac-trash"));
}

bool Phase::operator==(const Phase& other) const
{
    if (kind != other.kind)
        return false;
    // Without a default label, compilers that warn about unhandled enumerators point here when a
    // kind is added; until handled, it would compare equal by kind alone.
    switch (kind) {
    case Kind::paused:
        return reason == other.reason;
    case Kind::working:
        return items == other.items && bytes == other.bytes && done == other.done;
    case Kind::finished:
        return report == other.report;
    case Kind::idle:
    case Kind::needsAccess:
        return true;
    }
    return true;
}

} // namespace TrashModel
