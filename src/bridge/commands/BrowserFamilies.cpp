/*
 * Answers browser requests against the vault through the hooks it is given. The BrowserUnlock
 * functions keep nothing between calls: they list a host's logins, or start an unlock and poll on
 * a timer until it ends. PasswordSaving keeps dismissed sites and recent check times in memory,
 * and the on/off switch, never list and last-used times in the settings. Its save command goes
 * through BrowserUnlock::unlock first; a coroutine then plans the change, writes it and replies.
 * install() connects both groups to the bridge.
 */
#include "bridge/commands/BrowserFamilies.h"

#include "app/session/PasswordMaker.h"
#include "bridge/answers/BridgeReply.h"
#include "bridge/commands/FamilyHooks.h"
#include "core/VaultError.h"
#include "core/account/VaultSpace.h"
#include "core/sites/VaultDomains.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "platform/crypto/SecretBytes.h"

#include <QCoreApplication>
#include <QPointer>
#include "platform/SharedSettings.h"
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

const QString offerKey = QStringLiteral("offerToSave");
const QString neverKey = QStringLiteral("neverSave");
const QString lastUsedKey = QStringLiteral("loginLastUsed");
const QString tooManyTries = QStringLiteral("Too many tries. Try again in a minute.");

using BridgeReply::out;

using BridgeReply::error;

Json titled(const QString& state, const QString& title)
{
    Json answer = out(state);
    answer["title"] = title.toStdString();
    return answer;
}

bool isOpen(const BrowserHooks& hooks)
{
    return hooks.unlocked && hooks.unlocked();
}

double clock(const BrowserHooks& hooks)
{
    return hooks.clock.since2001();
}

QList<VaultEntry> entriesOf(const BrowserHooks& hooks)
{
    return hooks.entries ? hooks.entries() : QList<VaultEntry>();
}

bool in(const QString& command, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return command == QLatin1String(name); });
}

QString hostOf(const QStringList& args)
{
    if (args.isEmpty())
        return {};
    return VaultDomains::clean(args.first()).value_or(QString());
}

// The one spelling of an id in the last-used map: no braces, upper case. Lookups compare text, so
// a key written any other way is not found.
QString idKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString idKey(const VaultEntry& entry)
{
    return idKey(entry.id);
}

// The stored last-used map, or an empty one when any value is not a number.
QVariantMap lastUsedMap(SettingsStore& settings)
{
    const QVariant stored = settings.value(lastUsedKey);
    if (!stored.canConvert<QVariantMap>())
        return {};
    QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        const int type = it.value().metaType().id();
        const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
            || type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float;
        // Settings files give numbers back as text; text that reads as a number is one.
        const double value = it.value().toString().toDouble(&ok);
        if (!number && !ok)
            return {};
        it.value() = number ? it.value().toDouble() : value;
    }
    return map;
}

// Takes one look, then another after pollMs, until something settles it. Being open is tested
// first, so an unlock that lands on the last look still counts. Started at 1000 with a wait of
// 120, a look at 1119.9 schedules another and one at 1120 gives up.
void poll(BrowserHooks hooks, double deadline, std::function<void(bool)> done)
{
    if (isOpen(hooks))
        return done(true);
    // An unlock in place by the fingerprint check that ended without opening (refused, cancelled)
    // ends the wait at once; one in the main window is waited for.
    const bool touch = hooks.unlocksWithFingerprint && hooks.unlocksWithFingerprint();
    if (touch && !(hooks.unlocking && hooks.unlocking()))
        return done(false);
    if (clock(hooks) >= deadline)
        return done(false);
    QTimer::singleShot(BrowserUnlock::pollMs, QCoreApplication::instance(),
        [hooks = std::move(hooks), deadline, done = std::move(done)]() mutable {
            poll(std::move(hooks), deadline, std::move(done));
        });
}

} // namespace

namespace BrowserUnlock {

bool serves(const QString& command)
{
    return in(command, {"peek", "unlock"});
}

// While locked it answers without reading any entry. When open it filters, matches, ranks and then
// cuts the list, in that order, so the cut removes the logins used longest ago.
QString peek(const BrowserHooks& hooks, const QString& host)
{
    Json document;
    if (!isOpen(hooks)) {
        document["locked"] = true;
        return QString::fromStdString(document.dump());
    }
    QList<VaultEntry> kept;
    for (const VaultEntry& entry : entriesOf(hooks)) {
        if (!entry.trashed && !entry.isFile())
            kept.append(entry);
    }
    const QString lower = host.toLower();
    const QList<VaultEntry> logins = lower.isEmpty() ? QList<VaultEntry>() : VaultSaveLogin::logins(kept, lower, true);

    // Logins without a recorded use get minus infinity, below any real time. Last uses of 50, none
    // and 90 come out as 90, 50, none; the stable sort keeps equal ones in the order they were
    // matched.
    std::vector<std::pair<double, VaultEntry>> ordered;
    if (hooks.settings) {
        SettingsStore& settings = hooks.settings();
        for (const VaultEntry& entry : logins)
            ordered.emplace_back(
                PasswordSaving::lastUsed(settings, entry).value_or(-std::numeric_limits<double>::infinity()), entry);
    } else {
        for (const VaultEntry& entry : logins)
            ordered.emplace_back(-std::numeric_limits<double>::infinity(), entry);
    }
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    // Set before the loop so that a host without logins still answers with an empty array.
    document["logins"] = Json::array();
    for (size_t i = 0; i < ordered.size() && i < size_t(maxLogins); ++i) {
        const VaultRecord& record = ordered[i].second.record;
        Json login = {{"title", record.title.toStdString()},
            {"username", record.value(QStringLiteral("Username")).value_or(QString()).toStdString()}};
        if (const auto provider = VaultSignInWith::provider(record))
            login["with"] = rawValue(*provider).toStdString();
        document["logins"].push_back(std::move(login));
    }
    // Titles and user names are free text; with the replace handler, invalid UTF-8 becomes a
    // replacement character where dump() would otherwise throw.
    return QString::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void unlock(const BrowserHooks& hooks, std::function<void(bool)> done)
{
    if (isOpen(hooks))
        return done(true);
    if (!(hooks.unlocking && hooks.unlocking()) && hooks.unlockHere)
        hooks.unlockHere();
    // poll looks at once, so an unlock that finished inside unlockHere is answered without a
    // timer, and done may run before this function returns.
    poll(hooks, clock(hooks) + waitSeconds, std::move(done));
}

// Whatever is not "peek" is treated as an unlock, so serves() has to be asked first. The lambda
// copies reply because the answer may come long after this call's reference has ended.
void handle(const BrowserHooks& hooks, const LocalBridge::Routed& routed, const LocalBridge::Reply& reply)
{
    if (routed.request.command == QLatin1String("peek"))
        return reply(out(peek(hooks, routed.request.args.value(0))));
    unlock(hooks, [reply](bool open) {
        reply(open ? out(QStringLiteral("unlocked")) : error(QStringLiteral("Your Rariv is still locked.")));
    });
}

} // namespace BrowserUnlock

PasswordSaving::PasswordSaving(BrowserHooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{ }

bool PasswordSaving::serves(const QString& command)
{
    return in(command, {"check", "save", "never", "dismiss", "generate", "signedInWith"});
}

bool PasswordSaving::isOn() const
{
    const QVariant stored = m_hooks.settings().value(offerKey);
    if (!stored.isValid())
        return true;
    // A settings file may give a boolean back as text. Only "false", in any letter case, turns
    // offers off; the text "0" still reads as on.
    const QString text = stored.toString().toLower();
    if (stored.metaType().id() == QMetaType::Bool)
        return stored.toBool();
    if (text == QLatin1String("false"))
        return false;
    return true;
}

void PasswordSaving::setOn(bool on)
{
    m_hooks.settings().setValue(offerKey, on);
    Q_EMIT changed();
}

VaultNeverSave PasswordSaving::never() const
{
    return VaultNeverSave(m_hooks.settings().value(neverKey).toStringList());
}

void PasswordSaving::setNever(const VaultNeverSave& never)
{
    m_hooks.settings().setValue(neverKey, never.sites);
    Q_EMIT changed();
}

// Reads, changes and writes back the whole map, since the settings hold it as one value. If
// lastUsedMap rejected the stored map, the new one holds this entry alone.
void PasswordSaving::noteUsed(const VaultEntry& entry)
{
    SettingsStore& settings = m_hooks.settings();
    QVariantMap map = lastUsedMap(settings);
    map.insert(idKey(entry), now() + Clock::unixOffset); // kept since 1970
    settings.setValue(lastUsedKey, map);
}

std::optional<double> PasswordSaving::lastUsed(SettingsStore& settings, const VaultEntry& entry)
{
    return lastUsed(settings, entry.id);
}

std::optional<double> PasswordSaving::lastUsed(SettingsStore& settings, const QUuid& id)
{
    const QVariantMap map = lastUsedMap(settings);
    const auto found = map.constFind(idKey(id));
    if (found == map.constEnd())
        return std::nullopt;
    return found->toDouble();
}

QHash<QUuid, double> PasswordSaving::lastUses(SettingsStore& settings)
{
    const QVariantMap map = lastUsedMap(settings);
    QHash<QUuid, double> out;
    out.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Only a key written as lastUsed looks it up answers for that login.
        const QUuid id = QUuid::fromString(it.key());
        if (!id.isNull() && idKey(id) == it.key())
            out.insert(id, it.value().toDouble());
    }
    return out;
}

// The time is added before the count is tested, so a refused try also fills the window. With 30
// tries at 0, one at 10 makes 31 and is refused; at 60 the first 30 have expired, leaving the one
// at 10 and the new one, which passes.
bool PasswordSaving::takeGuess()
{
    const double at = now();
    m_checks.removeIf([at](double t) { return at - t >= checkWindow; });
    m_checks.append(at);
    return m_checks.size() <= maxChecks;
}

double PasswordSaving::now() const
{
    return clock(m_hooks);
}

// Identifies a site and user for dismissals. The user is trimmed and lower-cased, so " Sales " and
// "sales" match; a host without a site key stands for itself in lower case.
QString PasswordSaving::key(const QString& host, const QString& user) const
{
    const QString site = VaultDomains::siteKey(host).value_or(host.toLower());
    return site + QLatin1Char('|') + user.trimmed().toLower();
}

// The entries that saving may compare with or change: those in the "vault" space, not trashed and
// not shared by someone else. check, save and signedInWith all go through it, so they agree on
// what is already known.
QList<VaultEntry> PasswordSaving::mine() const
{
    QList<VaultEntry> kept;
    for (const VaultEntry& entry : entriesOf(m_hooks)) {
        if (entry.space == QLatin1String("vault") && !entry.trashed && !entry.sharedBy)
            kept.append(entry);
    }
    return kept;
}

// The first argument is the host; user and password follow for check and save, provider and
// account for signedInWith. Each known command replies or hands its reply on and then returns, so
// the last line sees only unknown ones.
void PasswordSaving::handle(
    const QString& command, const QStringList& args, const QString& browser, LocalBridge::Reply reply)
{
    const QString host = hostOf(args);
    const QString saySite = QStringLiteral("Say which site.");

    if (command == QLatin1String("generate")) {
        if (!isOn())
            return reply(error(QStringLiteral("off")));
        return reply(out(PasswordMaker::make()));
    }
    if (command == QLatin1String("never")) {
        if (host.isEmpty())
            return reply(error(saySite));
        VaultNeverSave list = never();
        list.add(host);
        setNever(list);
        return reply(out(QStringLiteral("never")));
    }
    if (command == QLatin1String("dismiss")) {
        if (host.isEmpty())
            return reply(error(saySite));
        // Held in memory only, so a dismissal ends with this object, while "never" goes to the
        // settings. A missing user counts as an empty one.
        m_notNow.insert(key(host, args.value(1)));
        return reply(out(QStringLiteral("dismissed")));
    }
    if (command == QLatin1String("check")) {
        if (args.size() < 3 || host.isEmpty())
            return reply(error(saySite));
        // Counted before the tests below, so a check uses up a try even when the answer is "off",
        // "never" or "locked".
        if (!takeGuess())
            return reply(error(QStringLiteral("Too many checks. Try again in a minute.")));
        if (!isOn())
            return reply(out(QStringLiteral("off")));
        if (never().contains(host))
            return reply(out(QStringLiteral("never")));
        if (m_notNow.contains(key(host, args.at(1))))
            return reply(out(QStringLiteral("dismissed")));
        if (!isOpen(m_hooks))
            return reply(out(QStringLiteral("locked")));
        const auto [state, login] = VaultSaveLogin::decide(mine(), host, args.at(1), args.at(2));
        // A password equal to the stored one counts as a use of that login, which moves it up in
        // peek's list.
        if (state == VaultSaveLogin::State::same && login)
            noteUsed(*login);
        if (login)
            return reply(titled(rawValue(state), login->record.title));
        return reply(out(rawValue(state)));
    }
    if (command == QLatin1String("signedInWith")) {
        const auto provider = args.size() >= 2 ? fromRaw<VaultSignInWith::Provider>(args.at(1)) : std::nullopt;
        if (args.size() < 2 || host.isEmpty() || !provider)
            return reply(error(QStringLiteral("Say which site and account.")));
        if (!isOn() || never().contains(host))
            return reply(out(QStringLiteral("off")));
        if (!isOpen(m_hooks))
            return reply(out(QStringLiteral("locked")));
        // "same" tells whether an account was already known for the site.
        if (!takeGuess())
            return reply(error(tooManyTries));
        // Dropping the task does not stop the coroutine: it runs on to its end and answers through
        // reply. The save command relies on the same.
        auto task = signedInWith(host, *provider, args.value(2), browser, std::move(reply));
        Q_UNUSED(task);
        return;
    }
    if (command == QLatin1String("save")) {
        if (args.size() < 3 || host.isEmpty() || args.at(2).isEmpty())
            return reply(error(QStringLiteral("Nothing to save.")));
        // "same" and "update" tell whether a password was the stored one, as "check" does.
        if (!takeGuess())
            return reply(error(tooManyTries));
        // The password waits for the unlock in bytes that are wiped whichever way the wait ends.
        auto box = std::make_shared<Crypto::SecretBytes>(args.at(2).toUtf8());
        const QString user = args.at(1).trimmed();
        // The unlock can take minutes, and install() may delete this object meanwhile; the guarded
        // pointer then reads as null and nothing is saved.
        QPointer<PasswordSaving> self(this);
        // A std::function must be copyable, so the bytes sit behind a shared pointer: every copy
        // of this completion refers to the same box, and emptying it once is enough.
        BrowserUnlock::unlock(m_hooks, [self, box, host, user, browser, reply](bool open) mutable {
            if (!self || !open || box->isEmpty()) {
                *box = Crypto::SecretBytes();
                return reply(error(QStringLiteral("Your Rariv stayed locked, so nothing was saved.")));
            }
            QString password = QString::fromUtf8(box->view());
            *box = Crypto::SecretBytes();
            auto task = self->save(host, user, std::move(password), browser, std::move(reply));
            Q_UNUSED(task);
        });
        return;
    }
    reply(error(QStringLiteral("Unknown command.")));
}

// The parameters are values because the coroutine suspends and outlives its caller's variables.
QCoro::Task<void> PasswordSaving::save(
    QString host, QString user, QString password, QString browser, LocalBridge::Reply reply)
{
    try {
        if (!m_hooks.vaultSpace)
            throw VaultError::locked();
        const VaultSpace space = co_await m_hooks.vaultSpace();
        // Planned after the wait for the space, so the comparison uses the entries as they are
        // now. The coroutine then overwrites its password string; both catch blocks do so too, for
        // a throw before that point.
        VaultSaveLogin::Plan plan = VaultSaveLogin::plan(mine(), host, user, password, browser, now());
        password.fill(QChar(0));
        // Starts as the plan's entry, so a plan with nothing to write can still name its login. A
        // write replaces it with the saved one.
        std::optional<VaultEntry> login = plan.entry;
        if (plan.write) {
            // Only an update hands over an existing entry to be replaced.
            const std::optional<VaultEntry> replacing
                = plan.state == VaultSaveLogin::State::update ? plan.entry : std::nullopt;
            login = co_await space.save(std::move(*plan.write), replacing);
        }
        if (plan.state == VaultSaveLogin::State::same && login)
            noteUsed(*login);
        if (m_hooks.refresh)
            co_await m_hooks.refresh();
        reply(titled(rawValue(plan.state), login ? login->record.title : host));
    } catch (const VaultError& e) {
        password.fill(QChar(0));
        reply(error(e.description()));
    } catch (const std::exception& e) {
        password.fill(QChar(0));
        reply(error(QStringLiteral("Couldn't save it: ") + QString::fromUtf8(e.what())));
    }
}

// Records a sign-in through a provider. When change() finds nothing to do, login stays empty, and
// that alone separates "same" from "saved" afterwards; a "same" answer leaves the last-used time
// untouched.
QCoro::Task<void> PasswordSaving::signedInWith(
    QString host, VaultSignInWith::Provider provider, QString account, QString browser, LocalBridge::Reply reply)
{
    std::optional<VaultEntry> login;
    try {
        if (!m_hooks.vaultSpace)
            throw VaultError::locked();
        const VaultSpace space = co_await m_hooks.vaultSpace();
        const VaultSignInWith::Change change = VaultSignInWith::change(mine(), host, provider, account, browser, now());
        if (change.kind != VaultSignInWith::Change::Kind::none)
            login = co_await space.save(*change.record, change.entry);
    } catch (const VaultError& e) {
        co_return reply(error(e.description()));
    } catch (const std::exception& e) {
        co_return reply(error(QString::fromUtf8(e.what())));
    }
    if (!login)
        co_return reply(titled(QStringLiteral("same"), host));
    noteUsed(*login);
    if (m_hooks.refresh) {
        try {
            co_await m_hooks.refresh();
        } catch (...) {
            // The login is written; a failed refresh only delays seeing it.
        }
    }
    reply(titled(QStringLiteral("saved"), login->record.title.isEmpty() ? host : login->record.title));
}

namespace BrowserFamilies {

namespace {
PasswordSaving*& current()
{
    static PasswordSaving* saving = nullptr;
    return saving;
}
} // namespace

PasswordSaving* installed()
{
    return current();
}

const BrowserHooks& installedHooks()
{
    return FamilyHooks<BrowserHooks>::installed();
}

// PasswordSaving copies the hooks before they are moved into FamilyHooks; the other way round it
// would get emptied ones. Installing again deletes the earlier instance, so a pointer from
// installed() must not be kept across it.
PasswordSaving& install(BrowserHooks hooks)
{
    PasswordSaving*& saving = current();
    delete saving;
    saving = new PasswordSaving(hooks);
    LocalBridge::Families& families = LocalBridge::families();
    families.browserUnlock
        = [hooks = FamilyHooks<BrowserHooks>::put(std::move(hooks))](const LocalBridge::Routed& routed,
              LocalBridge::Reply reply) { BrowserUnlock::handle(*hooks, routed, reply); };
    PasswordSaving* made = saving;
    // Holds a plain pointer, valid until the next install() deletes the object and refills this
    // slot. The browser's name is the request's via, or the routed name without one.
    families.passwordSaving = [made](const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
        made->handle(routed.request.command, routed.request.args,
            routed.request.via.value_or(routed.name), std::move(reply));
    };
    return *saving;
}

// Leaves the PasswordSaving instance alive, so installed() still returns it; requests just no
// longer reach it.
void remove()
{
    LocalBridge::Families& families = LocalBridge::families();
    families.browserUnlock = nullptr;
    families.passwordSaving = nullptr;
    FamilyHooks<BrowserHooks>::clear();
}

} // namespace BrowserFamilies

RARIV_INSTALLED(BrowserFamilies::installedHooks())
