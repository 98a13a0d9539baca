#pragma once
// The manifests through which browsers find qv as their native-messaging host: one file
// "com.quenor.rariv.json" in each installed browser's folder for hosts, naming the absolute qv
// beside the application and the extension ids that may start it. Written at launch, and only
// when the text differs from what is there, so an unchanged manifest keeps its file untouched.
// Without a known extension id no manifest is written at all.
#include <QList>
#include <QString>
#include <QStringList>

namespace BrowserManifests {

inline const QString hostName = QStringLiteral("com.quenor.rariv");

struct Ids {
    QStringList chromium; // 32 letters a–p each
    QStringList firefox; // "name@example.org" or "{uuid}"
    bool operator==(const Ids&) const = default;
};

// The build's ids, each family replaced by its environment variable when that is set
// (QUENOR_RARIV_CHROMIUM_EXTENSIONS, QUENOR_RARIV_FIREFOX_EXTENSIONS: ids apart by commas or
// blanks). Ids of the wrong shape are left out.
Ids configured();
Ids parse(const QString& chromium, const QString& firefox);

// The manifest's text for one family; empty when there is no id for it.
QByteArray manifest(bool firefox, const QString& qvPath, const Ids& ids);

// Writes the manifests for the browsers whose settings folder exists under `configHome` (the
// Chromium family) or `home` (~/.mozilla); the paths of the manifests that now hold the text.
QStringList write(const QString& configHome, const QString& home, const QString& qvPath, const Ids& ids);

// The application's start: the real folders, the qv beside the application, the configured ids.
QStringList writeAtLaunch();

} // namespace BrowserManifests
