#include "core/import/VaultImportReview.h"

#include "core/sites/VaultSites.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <vector>

namespace VaultImportReview {

// Outside the unnamed namespace, as the grouping keeps them between its parts.
namespace grouping {

// Keys hold their parts apart rather than joined by "|": a user name or title holding "|" must
// never make two different records look like repeats and drop one.
struct Key {
    bool login = false;
    QString a, b, c;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.login, key.a, key.b, key.c);
}

} // namespace grouping

namespace {

using grouping::Key;

const QString website = QStringLiteral("Website");
const QString username = QStringLiteral("Username");
const QString password = QStringLiteral("Password");

QString valueOf(const VaultRecord& record, const QString& label)
{
    return record.value(label).value_or(QString());
}

bool isLogin(const VaultRecord& record)
{
    return record.kind == VaultRecord::Kind::login;
}

// What one record of the file is keyed by: exactly (repeats are dropped), as one account on one
// site (copies under several hosts are grouped), and as the account the vault compares.
struct Keys {
    Key exact;
    Key group;
    QString account; // VaultSites::loginKey; none for notes
};

Keys keysOf(const VaultRecord& record)
{
    if (!isLogin(record)) {
        Key key {false, record.title, record.notes, {}};
        return {key, key, record.kind == VaultRecord::Kind::note ? QString() : VaultSites::loginKey(record)};
    }
    const QString pass = valueOf(record, password);
    const QString account = VaultSites::loginKey(record);
    const std::optional<QString> host = VaultSites::host(valueOf(record, website));
    const QString where = host ? VaultSites::siteOfHost(*host) : record.title.toLower();
    return {{true, account, pass, {}}, {true, where, valueOf(record, username).toLower(), pass}, account};
}

// The keys of every record, worked out on the thread pool a run of records at a time: each is a
// pure function of its record, and for a file of hundreds of thousands of rows they are the
// greater part of the review's work.
std::vector<Keys> keysOfAll(const QList<VaultRecord>& records)
{
    constexpr qsizetype run = 8192;
    std::vector<Keys> keys(size_t(records.size()));
    const auto fill = [&records, &keys](qsizetype start) {
        for (qsizetype i = start; i < std::min(start + run, records.size()); ++i)
            keys[size_t(i)] = keysOf(records[i]);
    };
    if (records.size() <= run) {
        fill(0);
        return keys;
    }
    QList<qsizetype> starts;
    for (qsizetype start = 0; start < records.size(); start += run)
        starts.append(start);
    QtConcurrent::blockingMap(starts, fill);
    return keys;
}

// The first record of a group of copies, standing for them all: its website becomes the site,
// and the notes say where else the login was used.
VaultRecord merged(const QList<VaultRecord>& records)
{
    VaultRecord out = records.front();
    QStringList hosts;
    for (const VaultRecord& r : records) {
        if (const std::optional<QString> host = VaultSites::host(valueOf(r, website)))
            hosts.append(*host);
    }
    const std::optional<QString> site = VaultSites::site(valueOf(out, website));
    const auto field = std::find_if(
        out.fields.begin(), out.fields.end(), [](const VaultRecord::Field& f) { return f.label == website; });
    if (site && field != out.fields.end()) {
        field->value = QStringLiteral("https://") + *site;
        if (!hosts.isEmpty() && out.title == hosts.front())
            out.title = *site;
    }
    const QString line = QStringLiteral("Also used on: ") + hosts.join(QStringLiteral(", "));
    out.notes = out.notes.isEmpty() ? line : out.notes + QLatin1Char('\n') + line;
    return out;
}

// Whether the vault holds a group of copies already: a stored login of the one account "One login"
// makes of them, or of any single copy ("Keep all"), with the group's password. Compared so, a
// second import of the same file adds nothing, as it does for single rows.
bool storedAlready(const QList<VaultRecord>& copies, const QHash<QString, const VaultEntry*>& logins)
{
    const VaultRecord& first = copies.front();
    const QString pass = valueOf(first, password);
    const auto holds = [&](const QString& account) {
        const VaultEntry* stored = logins.value(account);
        return stored && valueOf(stored->record, password) == pass;
    };
    if (holds(VaultSites::loginKey(merged({first}))))
        return true;
    return std::any_of(copies.cbegin(), copies.cend(), [&](const VaultRecord& r) { return holds(VaultSites::loginKey(r)); });
}

} // namespace

namespace {

// The vault as the file is compared with it: the stored logins by account, the first of each
// account being the one compared, and the stored notes; neither counts what sits in the Trash.
struct Stored {
    QHash<QString, const VaultEntry*> logins;
    QSet<std::pair<QString, QString>> notes;

    explicit Stored(const QList<VaultEntry>& entries)
    {
        for (const VaultEntry& entry : entries) {
            if (entry.trashed)
                continue;
            if (isLogin(entry.record)) {
                const QString key = VaultSites::loginKey(entry.record);
                if (!logins.contains(key))
                    logins.insert(key, &entry);
            } else if (entry.record.kind == VaultRecord::Kind::note) {
                notes.insert({entry.record.title, entry.record.notes});
            }
        }
    }

    // A record other than a note, compared by its account and password.
    VaultImportItem::Status ofAccount(const QString& account, const std::optional<QString>& pass) const
    {
        const VaultEntry* stored = logins.value(account);
        if (!stored)
            return VaultImportItem::Status::new_();
        return stored->record.value(password) == pass ? VaultImportItem::Status::same()
                                                      : VaultImportItem::Status::changed(*stored);
    }

    // A record that stands alone in the file (`account` as its keys gave it).
    VaultImportItem::Status of(const VaultRecord& record, const QString& account) const
    {
        if (record.kind != VaultRecord::Kind::note)
            return ofAccount(account, record.value(password));
        return notes.contains({record.title, record.notes}) ? VaultImportItem::Status::same()
                                                            : VaultImportItem::Status::new_();
    }

    // A group of copies: already in the vault, or copies to decide about.
    VaultImportItem::Status ofCopies(const QList<VaultRecord>& copies) const
    {
        return storedAlready(copies, logins) ? VaultImportItem::Status::same()
                                             : VaultImportItem::Status::copies(int(copies.size()));
    }
};

} // namespace

struct Grouping::Groups {
    QList<QList<VaultRecord>> records; // per group, in order of its first record
    QList<QList<qsizetype>> places; // the same when places are kept
    QList<QString> accounts; // per group: the account of its first record
    // Per group when places are kept: its first record's kind and password.
    QList<VaultRecord::Kind> kinds;
    QList<std::optional<QString>> passwords;
    QHash<Key, qsizetype> groupAt;
    QSet<Key> seen;
    int repeats = 0;

    // The group a record of these keys goes to, and whether it is a new one; none for a repeat.
    std::optional<std::pair<qsizetype, bool>> join(Keys& keys)
    {
        // One look-up a table: an insertion that leaves the size as it was met the key before.
        const qsizetype seenBefore = seen.size();
        seen.insert(std::move(keys.exact));
        if (seen.size() == seenBefore) {
            ++repeats;
            return std::nullopt;
        }
        const qsizetype groupsBefore = groupAt.size();
        qsizetype& at = groupAt[keys.group];
        const bool fresh = groupAt.size() != groupsBefore;
        if (fresh) {
            at = accounts.size();
            accounts.append(std::move(keys.account));
        }
        return std::pair {at, fresh};
    }

    // The keys are of no more use once everything is added.
    void forgetKeys()
    {
        groupAt = {};
        seen = {};
    }
};

Grouping::Grouping()
    : m_groups(std::make_unique<Groups>())
{ }

Grouping::~Grouping() = default;

namespace {

// Sends each record that is not a repeat to its group: keep(i, group, whether it starts it).
template <class Groups, class Keep> void groupEach(Groups& g, const QList<VaultRecord>& records, Keep keep)
{
    std::vector<Keys> allKeys = keysOfAll(records);
    for (qsizetype i = 0; i < records.size(); ++i)
        if (const std::optional<std::pair<qsizetype, bool>> to = g.join(allKeys[size_t(i)]))
            keep(i, to->first, to->second);
}

} // namespace

void Grouping::add(QList<VaultRecord> records)
{
    Groups& g = *m_groups;
    groupEach(g, std::as_const(records), [&](qsizetype i, qsizetype at, bool fresh) {
        if (fresh)
            g.records.append(QList<VaultRecord> {std::move(records[i])});
        else
            g.records[at].append(std::move(records[i]));
    });
}

void Grouping::add(QList<VaultRecord> records, const QList<qsizetype>& places)
{
    Groups& g = *m_groups;
    groupEach(g, records, [&](qsizetype i, qsizetype at, bool fresh) {
        if (!fresh) {
            g.places[at].append(places[i]);
            return;
        }
        g.places.append(QList<qsizetype> {places[i]});
        g.kinds.append(records[i].kind);
        g.passwords.append(records[i].value(password));
    });
}

void Grouping::reserve(qsizetype records)
{
    m_groups->seen.reserve(records);
    m_groups->groupAt.reserve(records);
    m_groups->accounts.reserve(records);
}

Items Grouping::finish(const QList<VaultEntry>& entries)
{
    Groups g = std::exchange(*m_groups, Groups());
    g.forgetKeys();
    Items out;
    out.repeats = g.repeats;
    const Stored stored(entries);

    out.items.reserve(g.records.size());
    for (qsizetype i = 0; i < g.records.size(); ++i) {
        QList<VaultRecord>& copies = g.records[i];
        if (copies.size() > 1) {
            VaultImportItem::Status status = stored.ofCopies(copies);
            if (status.is == VaultImportItem::Status::Case::same)
                copies.resize(1);
            out.items.emplaceBack(std::move(copies), std::move(status));
            continue;
        }
        VaultImportItem::Status status = stored.of(copies.front(), g.accounts[i]);
        out.items.emplaceBack(std::move(copies), std::move(status));
    }
    return out;
}

PlacedItems Grouping::finish(const QList<VaultEntry>& entries, const std::function<VaultRecord(qsizetype)>& remake)
{
    Groups g = std::exchange(*m_groups, Groups());
    g.forgetKeys();
    PlacedItems out;
    out.repeats = g.repeats;
    const Stored stored(entries);

    out.items.reserve(g.places.size());
    for (qsizetype i = 0; i < g.places.size(); ++i) {
        QList<qsizetype>& places = g.places[i];
        VaultImportItem::Status status;
        if (places.size() > 1) {
            QList<VaultRecord> copies;
            copies.reserve(places.size());
            for (const qsizetype place : std::as_const(places))
                copies.append(remake(place));
            status = stored.ofCopies(copies);
            if (status.is == VaultImportItem::Status::Case::same)
                places.resize(1);
        } else if (g.kinds[i] == VaultRecord::Kind::note) {
            status = stored.of(remake(places.front()), g.accounts[i]);
        } else {
            status = stored.ofAccount(g.accounts[i], g.passwords[i]);
        }
        const VaultImportItem::Choice choice = VaultImportItem::choices(status.is).front();
        out.items.append(Placed {std::move(places), std::move(status), choice});
    }
    return out;
}

bool Placed::needsYou() const
{
    return status.is == VaultImportItem::Status::Case::changed || status.is == VaultImportItem::Status::Case::copies;
}

Items items(QList<VaultRecord> records, const QList<VaultEntry>& entries)
{
    Grouping grouping;
    grouping.reserve(records.size());
    grouping.add(std::move(records));
    return grouping.finish(entries);
}

namespace {

// What one item's choice brings in.
enum class Brings { nothing, first, merged, all, update };

Brings brings(const VaultImportItem::Status& status, VaultImportItem::Choice choice)
{
    using Choice = VaultImportItem::Choice;
    using Case = VaultImportItem::Status::Case;
    const bool changed = status.is == Case::changed && status.stored;
    const bool copies = status.is == Case::copies;
    switch (choice) {
    case Choice::skip:
        return Brings::nothing;
    case Choice::add:
    case Choice::keepBoth:
        return Brings::first;
    case Choice::useFile:
        return changed ? Brings::update : Brings::first;
    case Choice::keepMine:
        return changed ? Brings::nothing : Brings::first;
    case Choice::oneLogin:
        return copies ? Brings::merged : Brings::first;
    case Choice::keepAll:
        return copies ? Brings::all : Brings::first;
    }
    return Brings::nothing;
}

Brings brings(const VaultImportItem& item)
{
    return item.records.isEmpty() ? Brings::nothing : brings(item.status, item.choice);
}

} // namespace

Applied apply(const QList<VaultImportItem>& items, double at)
{
    Applied out;
    for (const VaultImportItem& item : items) {
        switch (brings(item)) {
        case Brings::nothing:
            break;
        case Brings::first:
            out.add.append(item.record());
            break;
        case Brings::merged:
            out.add.append(merged(item.records));
            break;
        case Brings::all:
            out.add.append(item.records);
            break;
        case Brings::update: {
            const VaultEntry& stored = *item.status.stored;
            out.update.append({stored, VaultSites::withPassword(stored.record, valueOf(item.record(), password), at)});
            break;
        }
        }
    }
    return out;
}

qsizetype comingIn(const QList<VaultImportItem>& items)
{
    qsizetype count = 0;
    for (const VaultImportItem& item : items) {
        const Brings what = brings(item);
        count += what == Brings::nothing ? 0 : what == Brings::all ? item.records.size() : 1;
    }
    return count;
}

qsizetype comingIn(const QList<Placed>& items)
{
    qsizetype count = 0;
    for (const Placed& item : items) {
        const Brings what = brings(item.status, item.choice);
        count += what == Brings::nothing ? 0 : what == Brings::all ? item.places.size() : 1;
    }
    return count;
}

} // namespace VaultImportReview
