#pragma once
// The browsers whose extension may speak to the Rariv through qv, its native-messaging host, and
// where a system installation keeps each one's program. Packages of a browser in a sandbox (Snap,
// Flatpak) start native hosts from inside it and are not supported.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct Browser {
    enum class Family { chromium, firefox };
    QString name; // as people know it, "Chromium"
    Family family = Family::chromium;
    QStringList programs; // the real paths of its main program in system installations
    bool operator==(const Browser&) const = default;
};

namespace Browsers {

const QList<Browser>& all();

// The browser whose program is at `realPath` (links already resolved), or none.
std::optional<Browser> byProgram(const QString& realPath);

} // namespace Browsers
