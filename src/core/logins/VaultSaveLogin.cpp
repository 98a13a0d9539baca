/*
 * Matches a typed login against the vault's entries by site and user name, then works out what
 * saving it would write. existing() picks one entry from the ordered list logins() gives, and both
 * decide() and plan() start from it. decide() compares password digests, while plan() compares the
 * password itself and also builds the record through record() or updated(). Below them, a sorted
 * list of sites is kept in one normalised form, which adding, asking and removing all go through.
 */
#include "core/logins/VaultSaveLogin.h"

#include "core/records/FieldLabels.h"
#include "core/sites/VaultBrands.h"
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"
#include "platform/Codec.h"
#include "platform/crypto/Hash.h"

#include <algorithm>

namespace VaultSaveLogin {

QList<VaultEntry> logins(const QList<VaultEntry>& entries, const QString& host, bool includeShared)
{
    // A host that can't be cleaned matches no entry, so existing() then finds nothing and a save
    // becomes a new login.
    const std::optional<QString> target = VaultDomains::clean(host);
    if (!target)
        return {};
    const QString www = QStringLiteral("www.");
    // The pointers lead into the caller's list, which stays unchanged during the call; entries are
    // copied once sorting is done.
    struct Found {
        const VaultEntry* entry;
        bool exact;
    };
    std::vector<Found> found;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.record.kind != VaultRecord::Kind::login || (!includeShared && entry.sharedBy))
            continue;
        const std::optional<QString> website = entry.record.value(FieldLabels::website);
        const std::optional<QString> own = website ? VaultSites::host(*website) : std::nullopt;
        if (!own || !VaultDomains::sameSite(*own, *target))
            continue;
        found.push_back({&entry, *own == *target || www + *own == *target || *own == www + *target});
    }
    // Stable, so logins equal in both exactness and update time keep the vault's order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.exact != b.exact)
            return a.exact;
        return a.entry->updated > b.entry->updated;
    });
    QList<VaultEntry> out;
    for (const Found& f : found)
        out.append(*f.entry);
    return out;
}

bool sameUser(const std::optional<QString>& a, const QString& b)
{
    return a.value_or(QString()).trimmed().toLower() == b.trimmed().toLower();
}

std::optional<VaultEntry> existing(const QList<VaultEntry>& entries, const QString& host, const QString& username)
{
    const QList<VaultEntry> own = logins(entries, host, false);
    // A typed user name must match. With "ann" kept and "bob" typed the answer is none, so bob is
    // saved beside ann instead of replacing her password.
    if (!username.trimmed().isEmpty()) {
        for (const VaultEntry& entry : own)
            if (sameUser(entry.record.value(FieldLabels::username), username))
                return entry;
        return std::nullopt;
    }
    // Without a typed user name, the site's sole login is taken even if it has a user name. Among
    // several, the first with an empty user name is taken; otherwise none, as picking one could
    // overwrite another account's password.
    if (own.size() == 1)
        return own.first();
    for (const VaultEntry& entry : own)
        if (entry.record.value(FieldLabels::username).value_or(QString()).isEmpty())
            return entry;
    return std::nullopt;
}

std::pair<State, std::optional<VaultEntry>> decide(
    const QList<VaultEntry>& entries, const QString& host, const QString& username, const QString& passwordHash)
{
    std::optional<VaultEntry> found = existing(entries, host, username);
    if (!found)
        return {State::newLogin, std::nullopt};
    // Our digest is lower-case hex, hence the lowering of the given one. A missing password is
    // hashed as empty text. This must run before `found` is moved out below.
    const bool same = sha256(found->record.value(FieldLabels::password).value_or(QString())) == passwordHash.toLower();
    return {same ? State::same : State::update, std::move(found)};
}

QString sha256(const QString& text)
{
    return Codec::hex(Crypto::sha256(text.toUtf8()));
}

VaultRecord record(
    const QString& host, const QString& username, const QString& password, const QString& from, double at)
{
    const QString site = VaultDomains::clean(host).value_or(host.toLower());
    VaultRecord login(VaultRecord::Kind::login, QString(),
        QList<VaultRecord::Field> {{FieldLabels::website, QLatin1String("https://") + site, false}, {FieldLabels::username, username, false},
            {FieldLabels::password, password, true}});
    // The brand is looked up from the finished record, so the fields have to be in place first.
    // The site's name comes next, and the bare host is the last resort.
    login.title = VaultBrands::brand(login).value_or(VaultSites::site(site).value_or(site));
    login.savedFrom = VaultSavedFrom(from, site, at);
    return login;
}

VaultRecord updated(const VaultEntry& entry, const QString& password, const std::optional<QString>& username,
    const QString& from, const QString& host, double at)
{
    VaultRecord changed = VaultSites::withPassword(entry.record, password, at);
    // Looks at the first user name field and fills it if it is empty. A record without such a
    // field doesn't gain one.
    if (username && !username->isEmpty()) {
        const auto field = std::find_if(changed.fields.begin(), changed.fields.end(),
            [](const VaultRecord::Field& f) { return f.label == FieldLabels::username; });
        if (field != changed.fields.end() && field->value.isEmpty())
            field->value = *username;
    }
    changed.savedFrom = VaultSavedFrom(from, host.toLower(), at);
    return changed;
}

Plan plan(const QList<VaultEntry>& entries, const QString& host, const QString& username, const QString& password,
    const QString& from, double at)
{
    const QString lower = host.toLower();
    const std::optional<VaultEntry> found = existing(entries, lower, username);
    if (!found)
        return {State::newLogin, std::nullopt, record(lower, username, password, from, at)};
    // A login with no password field differs from whatever was typed, even from empty text, and so
    // becomes an update.
    if (found->record.value(FieldLabels::password) == password)
        return {State::same, found, std::nullopt};
    return {State::update, found, updated(*found, password, username, from, lower, at)};
}

} // namespace VaultSaveLogin

VaultNeverSave::VaultNeverSave(const QStringList& given)
{
    // Going through add() lets the given list be unsorted, hold repeats or contain text that names
    // no site.
    for (const QString& site : given)
        add(site);
}

std::optional<QString> VaultNeverSave::normalise(const QString& site)
{
    const QString trimmed = site.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A site is kept as the host it was said on: "never" on one shop of a domain leaves the
    // domain's other hosts offering to save, while a stored host still covers its subdomains.
    if (std::optional<QString> host = VaultSites::host(trimmed))
        return *host;
    // Text without a dot that gave no host, such as a machine name on a local network, is kept in
    // lower case.
    if (!trimmed.contains(u'.'))
        return trimmed.toLower();
    return std::nullopt;
}

void VaultNeverSave::add(const QString& site)
{
    const std::optional<QString> normal = normalise(site);
    if (!normal || sites.contains(*normal))
        return;
    sites.append(*normal);
    // Keeping the list sorted makes two lists with the same sites compare equal, whatever order
    // they were added in.
    std::sort(sites.begin(), sites.end());
}

bool VaultNeverSave::contains(const QString& site) const
{
    const std::optional<QString> normal = normalise(site);
    if (!normal)
        return false;
    // The added dot keeps the match on whole host labels: a stored "example.com" covers
    // "shop.example.com" but not "myexample.com". A stored subdomain doesn't cover its parent.
    return std::any_of(sites.begin(), sites.end(),
        [&normal](const QString& stored) { return *normal == stored || normal->endsWith(QLatin1Char('.') + stored); });
}

void VaultNeverSave::remove(const QString& site)
{
    // Takes out that exact host. If "example.com" is stored, removing "shop.example.com" changes
    // nothing and contains() still says yes for it.
    if (const std::optional<QString> normal = normalise(site))
        sites.removeAll(*normal);
}
