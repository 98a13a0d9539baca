#include "core/import/VaultImportReview.h"

#include "core/sites/VaultSites.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace VaultImportReview {

namespace {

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

} // namespace

Items items(const QList<VaultRecord>& records, const QList<VaultEntry>& entries)
{
    Items out;
    // Groups of record positions, in order of their first record.
    QList<QList<qsizetype>> groups;
    QList<QString> accounts; // per group: the account of its first record
    QHash<Key, qsizetype> groupAt;
    QSet<Key> seen;
    seen.reserve(records.size());
    groupAt.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        Keys keys = keysOf(records[i]);
        if (seen.contains(keys.exact)) {
            ++out.repeats;
            continue;
        }
        seen.insert(std::move(keys.exact));
        const auto found = groupAt.constFind(keys.group);
        if (found != groupAt.constEnd()) {
            groups[*found].append(i);
        } else {
            groupAt.insert(std::move(keys.group), groups.size());
            groups.append(QList<qsizetype> {i});
            accounts.append(std::move(keys.account));
        }
    }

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

    out.items.reserve(groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QList<qsizetype>& members = groups[g];
        if (members.size() > 1) {
            QList<VaultRecord> copies;
            copies.reserve(members.size());
            for (qsizetype i : members)
                copies.append(records[i]);
            out.items.emplaceBack(std::move(copies), VaultImportItem::Status::copies(int(members.size())));
            continue;
        }
        const VaultRecord& record = records[members.front()];
        VaultImportItem::Status status = VaultImportItem::Status::new_();
        if (record.kind == VaultRecord::Kind::note) {
            if (notes.contains({record.title, record.notes}))
                status = VaultImportItem::Status::same();
        } else if (const VaultEntry* stored = logins.value(accounts[g])) {
            status = stored->record.value(password) == record.value(password)
                ? VaultImportItem::Status::same()
                : VaultImportItem::Status::changed(*stored);
        }
        out.items.emplaceBack(QList<VaultRecord> {record}, std::move(status));
    }
    return out;
}

Applied apply(const QList<VaultImportItem>& items, double at)
{
    using Choice = VaultImportItem::Choice;
    using Case = VaultImportItem::Status::Case;
    Applied out;
    for (const VaultImportItem& item : items) {
        if (item.records.isEmpty())
            continue;
        const VaultRecord& first = item.record();
        const bool changed = item.status.is == Case::changed && item.status.stored;
        const bool copies = item.status.is == Case::copies;
        switch (item.choice) {
        case Choice::skip:
            break;
        case Choice::add:
        case Choice::keepBoth:
            out.add.append(first);
            break;
        case Choice::useFile:
            if (changed) {
                const VaultEntry& stored = *item.status.stored;
                out.update.append({stored, VaultSites::withPassword(stored.record, valueOf(first, password), at)});
            } else {
                out.add.append(first);
            }
            break;
        case Choice::keepMine:
            if (!changed)
                out.add.append(first);
            break;
        case Choice::oneLogin:
            out.add.append(copies ? merged(item.records) : first);
            break;
        case Choice::keepAll:
            if (copies)
                out.add.append(item.records);
            else
                out.add.append(first);
            break;
        }
    }
    return out;
}

} // namespace VaultImportReview
