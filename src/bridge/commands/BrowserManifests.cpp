/*
 * Registers the qv program with installed browsers by writing native messaging manifests that name
 * the extensions allowed to start it. At launch the ids are read and filtered, one JSON text is
 * built per browser family, and each goes only where that browser's folder already exists. An
 * empty text stands for "no ids" and stops the writing for that family.
 */
#include "bridge/commands/BrowserManifests.h"

#include "platform/Paths.h"
#include "platform/files/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#ifndef RARIV_CHROMIUM_EXTENSION_IDS
// The build may define this list; configured() turns to it only when the environment variable is
// not set.
#define RARIV_CHROMIUM_EXTENSION_IDS ""
#endif
#ifndef RARIV_FIREFOX_EXTENSION_IDS
#define RARIV_FIREFOX_EXTENSION_IDS ""
#endif

namespace BrowserManifests {

namespace {

// The Chromium family's folders for settings, under the configuration home.
const char* const chromiumFolders[] = {"chromium", "google-chrome", "BraveSoftware/Brave-Browser", "microsoft-edge"};

// Splits on commas and white space, then silently drops ids of the wrong shape and repeats,
// keeping the first order.
QStringList split(const QString& text, const QRegularExpression& shape)
{
    QStringList ids;
    for (const QString& id : text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        if (shape.match(id).hasMatch() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// True means the file now holds the text, whether it was written or already matched. The result of
// SafeWrite::write is negated because a value that tests true counts as failure.
bool writeIfDifferent(const QString& path, const QByteArray& text)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return true;
    current.close();
    return !SafeWrite::write(path, text, SafeWrite::Access::usual);
}

} // namespace

Ids parse(const QString& chromium, const QString& firefox)
{
    static const QRegularExpression chromiumShape(QStringLiteral("^[a-p]{32}$"));
    static const QRegularExpression firefoxShape(
        QStringLiteral("^(\\{[0-9a-fA-F-]{36}\\}|[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+)$"));
    return {split(chromium, chromiumShape), split(firefox, firefoxShape)};
}

// Tests whether a variable is set, not whether it has text, so one set to nothing still overrides
// the built-in list.
Ids configured()
{
    const QByteArray chromium = qgetenv("QUENOR_RARIV_CHROMIUM_EXTENSIONS");
    const QByteArray firefox = qgetenv("QUENOR_RARIV_FIREFOX_EXTENSIONS");
    return parse(qEnvironmentVariableIsSet("QUENOR_RARIV_CHROMIUM_EXTENSIONS") ? QString::fromUtf8(chromium)
                                                                               : QStringLiteral(RARIV_CHROMIUM_EXTENSION_IDS),
        qEnvironmentVariableIsSet("QUENOR_RARIV_FIREFOX_EXTENSIONS") ? QString::fromUtf8(firefox)
                                                                     : QStringLiteral(RARIV_FIREFOX_EXTENSION_IDS));
}

QByteArray manifest(bool firefox, const QString& qvPath, const Ids& ids)
{
    const QStringList& list = firefox ? ids.firefox : ids.chromium;
    if (list.isEmpty())
        return {};
    nlohmann::ordered_json text = {{"name", hostName.toStdString()}, {"description", "Quenor Rariv"},
        {"path", qvPath.toStdString()}, {"type", "stdio"}};
    // Chromium browsers expect full origins ending in a slash, Firefox the bare ids, so both the
    // key and the form differ.
    auto& allowed = text[firefox ? "allowed_extensions" : "allowed_origins"] = nlohmann::ordered_json::array();
    for (const QString& id : list)
        allowed.push_back(firefox ? id.toStdString() : ("chrome-extension://" + id + "/").toStdString());
    return QByteArray::fromStdString(text.dump(2)) + '\n';
}

// Returns the paths that are up to date, including files left unchanged. Only the hosts folder is
// created, for example google-chrome/NativeMessagingHosts inside an existing google-chrome; a
// folder that cannot be made is skipped and the rest go on.
QStringList write(const QString& configHome, const QString& home, const QString& qvPath, const Ids& ids)
{
    QStringList written;
    const QString file = hostName + QStringLiteral(".json");
    auto place = [&](const QString& browserFolder, const QString& hosts, const QByteArray& text) {
        if (text.isEmpty() || !QFileInfo(browserFolder).isDir())
            return;
        if (!QDir().mkpath(hosts))
            return;
        const QString path = QDir(hosts).filePath(file);
        if (writeIfDifferent(path, text))
            written.append(path);
    };
    const QByteArray chromium = manifest(false, qvPath, ids);
    for (const char* folder : chromiumFolders) {
        const QString browserFolder = QDir(configHome).filePath(QString::fromLatin1(folder));
        place(browserFolder, QDir(browserFolder).filePath(QStringLiteral("NativeMessagingHosts")), chromium);
    }
    const QString mozilla = QDir(home).filePath(QStringLiteral(".mozilla"));
    place(mozilla, QDir(mozilla).filePath(QStringLiteral("native-messaging-hosts")), manifest(true, qvPath, ids));
    return written;
}

QStringList writeAtLaunch()
{
    // The canonical path is absolute with symbolic links resolved, and empty when qv does not
    // exist beside the application; then no manifest is written.
    const QString qv = QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qv")))
                           .canonicalFilePath();
    if (qv.isEmpty())
        return {};
    return write(Paths::configHome(), QDir::homePath(), qv, configured());
}

} // namespace BrowserManifests
