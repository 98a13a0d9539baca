/*
 * Decides whether a caller is one of the maker's apps and keeps the lists of apps turned off and
 * connected. A Caller goes through the replaceable checker(), by default realSignature, and the
 * signature it returns is tested by quenorApp against the team and the table in apps().
 * verifiedApp then also refuses what the person turned off. The lists live in defaults() and are
 * read from there on every question; setTurnedOff and setConnected change them, and a new
 * connection is passed to announce().
 */
#include "siblings/QNTrust.h"

#include "app/launch/AppConfig.h"
#include "bridge/log/BridgeAccess.h"
#include "platform/Notices.h"
#include "platform/SeamSlots.h"
#include "platform/SharedSettings.h"
#include "platform/peers/CallerChecking.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace QNTrust {

namespace {

// Null means the application's own store. The pointer is kept without ownership, so a store given
// to setDefaults must stay alive while it is set.
SettingsStore*& storeOverride()
{
    static SettingsStore* store = nullptr;
    return store;
}

// What the desktop check looks for: every app of the table by its desktop file, the two git
// programs by their names on the PATH.
QList<CallerChecking::Candidate> candidates()
{
    QList<CallerChecking::Candidate> out;
    for (const auto& [appID, name] : apps()) {
        // Stays empty for the apps found by their desktop file.
        QString tool;
        if (appID == QStringLiteral("com.quenor.git.quenor-git"))
            tool = QStringLiteral("quenor-git");
        else if (appID == QStringLiteral("com.quenor.git.git-remote-quenor"))
            tool = QStringLiteral("git-remote-quenor");
        out.append({appID, tool});
    }
    return out;
}

// The bridge's own check, so that the bridge and the kit never disagree on who a peer is.
const CallerChecking& desktopCheck()
{
    return BridgeAccess::checker();
}

// Carries the team and the developerID flag that quenorApp demands, so a program matched by the
// desktop check passes both tests there.
Signature makersSignature(const QString& identifier)
{
    return {identifier, teamID(), true};
}

// Lists are kept as a JSON array text: an INI file cannot tell a one-item list from a text.
QStringList readList(const QString& key)
{
    const QVariant stored = defaults().value(key);
    QJsonArray array;
    if (stored.typeId() == QMetaType::QString) {
        // Text that is not valid JSON gives a document that is no array, and so an empty list.
        const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (!document.isArray())
            return {};
        array = document.array();
    } else if (stored.typeId() == QMetaType::QStringList) {
        return stored.toStringList();
    } else {
        return {};
    }
    QStringList out;
    // One entry that is not a string voids the whole list: ["com.quenor.drisk", 3] reads as empty.
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return {};
        out.append(value.toString());
    }
    return out;
}

void writeList(const QString& key, const QSet<QString>& items)
{
    // A QSet has no fixed order; sorting makes the same set give the same text. Vault and drisk
    // are stored as ["com.quenor.drisk","com.quenor.vault"].
    QStringList sorted(items.cbegin(), items.cend());
    std::sort(sorted.begin(), sorted.end());
    defaults().setValue(key,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact)));
}

QSet<QString> readSet(const QString& key)
{
    const QStringList list = readList(key);
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

QString teamID()
{
    return AppConfig::teamID();
}

const QList<std::pair<QString, QString>>& apps()
{
    // This table is also the gate: quenorApp refuses an identifier without a row here. Both git
    // programs carry the display name of com.quenor.drisk.
    static const QList<std::pair<QString, QString>> table {
        {QStringLiteral("com.quenor.tavio"), QStringLiteral("Quenor Tavio")},
        {QStringLiteral("com.quenor.pellan"), QStringLiteral("Quenor Pellan")},
        {QStringLiteral("com.quenor.drisk"), QStringLiteral("Quenor Drisk")},
        {QStringLiteral("com.quenor.ostrim"), QStringLiteral("Quenor Ostrim")},
        {QStringLiteral("com.quenor.wembry"), QStringLiteral("Quenor Wembry")},
        {QStringLiteral("com.quenor.kadle"), QStringLiteral("Quenor Morrel")},
        {QStringLiteral("com.quenor.vault"), QStringLiteral("Quenor Rariv")},
        {QStringLiteral("com.quenor.git.quenor-git"), QStringLiteral("Quenor Drisk")},
        {QStringLiteral("com.quenor.git.git-remote-quenor"), QStringLiteral("Quenor Drisk")},
    };
    return table;
}

const QList<std::pair<QString, QString>>& ids()
{
    // Each identifier on the right needs a row in apps(), or nameOfID finds no name for it.
    static const QList<std::pair<QString, QString>> table {
        {QStringLiteral("tavio"), QStringLiteral("com.quenor.tavio")},
        {QStringLiteral("pellan"), QStringLiteral("com.quenor.pellan")},
        {QStringLiteral("drisk"), QStringLiteral("com.quenor.drisk")},
        {QStringLiteral("ostrim"), QStringLiteral("com.quenor.ostrim")},
        {QStringLiteral("wembry"), QStringLiteral("com.quenor.wembry")},
        {QStringLiteral("kadle"), QStringLiteral("com.quenor.kadle")},
        {QStringLiteral("vault"), QStringLiteral("com.quenor.vault")},
        {QStringLiteral("git"), QStringLiteral("com.quenor.git.quenor-git")},
    };
    return table;
}

const QStringList& appIDs()
{
    static const QStringList list {QStringLiteral("com.quenor.pellan"), QStringLiteral("com.quenor.wembry"),
        QStringLiteral("com.quenor.kadle"), QStringLiteral("com.quenor.vault"), QStringLiteral("com.quenor.drisk"),
        QStringLiteral("com.quenor.ostrim"), QStringLiteral("com.quenor.tavio")};
    return list;
}

Checker& checker()
{
    // Returned by reference, so assigning to checker() replaces the check for later calls. With an
    // empty function quenorApp recognises nobody.
    static Checker check = &realSignature;
    return check;
}

void setDefaults(SettingsStore* store)
{
    storeOverride() = store;
}

SettingsStore& defaults()
{
    if (SettingsStore* store = storeOverride())
        return *store;
    return AppConfig::defaults();
}

std::function<void(const QString&)>& announce()
{
    static std::function<void(const QString&)> post
        = [](const QString& appID) { NoticeCenter::shared().post(appsChanged, appID); };
    return post;
}

std::optional<Signature> realSignature(const Caller& caller)
{
    if (caller.kind == Caller::Kind::program) {
        // Links are resolved before comparing, so a link to an installed program matches as the
        // program itself. A path that does not exist gives an empty text and is refused.
        const QString wanted = QFileInfo(caller.path).canonicalFilePath();
        if (wanted.isEmpty())
            return std::nullopt;
        // With a checker of another type the cast gives null, and no program file matches.
        const auto* check = dynamic_cast<const DesktopCallerCheck*>(&desktopCheck());
        for (const CallerChecking::Candidate& candidate : candidates()) {
            if (check && check->programOf(candidate) == wanted)
                return makersSignature(candidate.identifier);
        }
        return std::nullopt;
    }
    // Callers of kind peer and pid both arrive here; the process is read by its pid, and one that
    // cannot be read gets no signature.
    const std::optional<PeerProcess> process = PeerProcesses::read(caller.credentials.pid);
    if (!process)
        return std::nullopt;
    const std::optional<QString> identifier = desktopCheck().identify(*process, candidates());
    if (!identifier)
        return std::nullopt;
    return makersSignature(*identifier);
}

std::optional<App> quenorApp(const std::optional<Caller>& caller)
{
    if (!caller)
        return std::nullopt;
    // A copy, so the function stays alive if checker() is replaced while it runs.
    const Checker check = checker();
    const std::optional<Signature> signature = check ? check(*caller) : std::nullopt;
    // A signature without a team compares unequal to teamID() and is refused too.
    if (!signature || !signature->developerID || signature->teamID != teamID())
        return std::nullopt;
    if (const auto shown = name(signature->identifier))
        return App {signature->identifier, *shown};
    return std::nullopt;
}

// Turning an app off does not change who it is: quenorApp still names it, and only this step
// refuses it.
std::optional<App> verifiedApp(const std::optional<Caller>& caller)
{
    const std::optional<App> app = quenorApp(caller);
    if (app && isTurnedOff(app->appID))
        return std::nullopt;
    return app;
}

// Like the two questions after it, this tells who the caller is, not whether the person lets it
// in: an app turned off still gives true.
bool isQuenorApp(qint64 pid)
{
    return quenorApp(Caller::pid(pid)).has_value();
}

bool isQuenorApp(const PeerCredentials& peer)
{
    return quenorApp(Caller::peer(peer)).has_value();
}

bool isQuenorProgram(const QString& path)
{
    return quenorApp(Caller::program(path)).has_value();
}

QStringList turnedOff()
{
    return readList(offKey);
}

QStringList connected()
{
    return readList(connectedKey);
}

bool isTurnedOff(const QString& appID)
{
    return readList(offKey).contains(appID);
}

bool hasConnected(const QString& appID)
{
    return readList(connectedKey).contains(appID);
}

void setConnected(const QString& appID, bool on)
{
    QSet<QString> list = readSet(connectedKey);
    if (on)
        list.insert(appID);
    else
        list.remove(appID);
    // Stored before the announcement, so a listener that reads the list finds the app in it.
    // Connecting an app already listed announces it again; removing one is silent.
    writeList(connectedKey, list);
    if (on) {
        if (const auto& post = announce())
            post(appID);
    }
}

void setTurnedOff(const QString& appID, bool off)
{
    QSet<QString> list = readSet(offKey);
    if (off)
        list.insert(appID);
    else
        list.remove(appID);
    writeList(offKey, list);
    // An app turned off also loses its place among the connected ones. Turning it on again does
    // not restore that: it counts as connected only after the next setConnected(appID, true).
    if (off)
        setConnected(appID, false);
}

std::optional<QString> name(const QString& appID)
{
    for (const auto& [id, shown] : apps()) {
        if (id == appID)
            return shown;
    }
    return std::nullopt;
}

std::optional<QString> nameOfID(const QString& id)
{
    // Goes through two tables: "git" leads to "com.quenor.git.quenor-git", and that to "Quenor
    // Drisk". An id missing from either gives none.
    for (const auto& [shortID, appID] : ids()) {
        if (shortID == id)
            return name(appID);
    }
    return std::nullopt;
}

} // namespace QNTrust

RARIV_LONE_SLOT(QNTrust::announce)
