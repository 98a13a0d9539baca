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

struct Grouping::Groups {
    QList<QList<VaultRecord>> records; // per group, in order of its first record
    QList<QString> accounts; // per group: the account of its first record
    QHash<Key, qsizetype> groupAt;
    QSet<Key> seen;
    int repeats = 0;
};

Grouping::Grouping()
    : m_groups(std::make_unique<Groups>())
{ }

Grouping::~Grouping() = default;

void Grouping::add(QList<VaultRecord> records)
{
    Groups& g = *m_groups;
    std::vector<Keys> allKeys = keysOfAll(std::as_const(records));
    for (qsizetype i = 0; i < records.size(); ++i) {
        Keys& keys = allKeys[size_t(i)];
        // One look-up a table: an insertion that leaves the size as it was met the key before.
        const qsizetype seenBefore = g.seen.size();
        g.seen.insert(std::move(keys.exact));
        if (g.seen.size() == seenBefore) {
            ++g.repeats;
            continue;
        }
        const qsizetype groupsBefore = g.groupAt.size();
        qsizetype& at = g.groupAt[keys.group];
        if (g.groupAt.size() != groupsBefore) {
            at = g.records.size();
            g.records.append(QList<VaultRecord> {std::move(records[i])});
            g.accounts.append(std::move(keys.account));
        } else {
            g.records[at].append(std::move(records[i]));
        }
    }
}

void Grouping::reserve(qsizetype records)
{
    m_groups->seen.reserve(records);
    m_groups->groupAt.reserve(records);
    m_groups->records.reserve(records);
}

Items Grouping::finish(const QList<VaultEntry>& entries)
{
    Groups g = std::move(*m_groups);
    *m_groups = Groups();
    // The keys are of no more use: let them go before the items are made.
    g.groupAt = {};
    g.seen = {};
    Items out;
    out.repeats = g.repeats;

    // The stored logins by account, the first of each account being the one compared, and the
    // stored notes; neither counts what sits in the Trash.
    QHash<QString, const VaultEntry*> logins;
    QSet<std::pair<QString, QString>> notes;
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

    out.items.reserve(g.records.size());
    for (qsizetype i = 0; i < g.records.size(); ++i) {
        QList<VaultRecord>& copies = g.records[i];
        if (copies.size() > 1) {
            if (storedAlready(copies, logins)) {
                copies.resize(1);
                out.items.emplaceBack(std::move(copies), VaultImportItem::Status::same());
            } else {
                const int count = int(copies.size());
                out.items.emplaceBack(std::move(copies), VaultImportItem::Status::copies(count));
            }
            continue;
        }
        const VaultRecord& record = copies.front();
        VaultImportItem::Status status = VaultImportItem::Status::new_();
        if (record.kind == VaultRecord::Kind::note) {
            if (notes.contains({record.title, record.notes}))
                status = VaultImportItem::Status::same();
        } else if (const VaultEntry* stored = logins.value(g.accounts[i])) {
            status = stored->record.value(password) == record.value(password)
                ? VaultImportItem::Status::same()
                : VaultImportItem::Status::changed(*stored);
        }
        out.items.emplaceBack(std::move(copies), std::move(status));
    }
    return out;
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

Brings brings(const VaultImportItem& item)
{
    using Choice = VaultImportItem::Choice;
    using Case = VaultImportItem::Status::Case;
    if (item.records.isEmpty())
        return Brings::nothing;
    const bool changed = item.status.is == Case::changed && item.status.stored;
    const bool copies = item.status.is == Case::copies;
    switch (item.choice) {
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

} // namespace VaultImportReview
