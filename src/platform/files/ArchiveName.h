#pragma once
// Names stored in an archive, judged before anything is unpacked under them.
#include <QStringTokenizer>
#include <QStringView>

namespace ArchiveName {

// A name that stays inside the folder it unpacks to: not empty, relative, and no ".." among its
// parts.
inline bool staysInside(QStringView name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    for (QStringView part : name.tokenize(u'/')) {
        if (part == u"..")
            return false;
    }
    return true;
}

} // namespace ArchiveName
