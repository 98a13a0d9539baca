#include "health/VaultHealth.h"

#include "core/records/FieldLabels.h"
#include "core/records/SpaceTrim.h"
#include "core/cards/VaultCards.h"
#include "core/sites/VaultDomains.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/sites/VaultSites.h"
#include "core/records/VaultText.h"
#include "text/VaultTime.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <cmath>
#include <vector>

namespace VaultHealth {

namespace {

const QString expiresLabel = QStringLiteral("Expires");

constexpr double yearSeconds = 31'536'000;
constexpr double expiringSeconds = 5'184'000;

// Characters as a person counts them: a base letter with its marks, or an emoji sequence, is one.
qsizetype perceivedLength(const QString& text)
{
    bool simple = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x300) {
            simple = false;
            break;
        }
    }
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// QString::toLower maps every character through the full Unicode tables, which made it the
// largest cost of the check; passwords, user names and titles are mostly ASCII. ASCII text comes
// back as it is or lowered into `buffer`, without an allocation; other text is lowered in full
// into `unicode`. The view is valid while all three are.
QStringView lowerView(const QString& text, QVarLengthArray<char16_t, 64>& buffer, QString& unicode)
{
    bool upper = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            unicode = text.toLower();
            return unicode;
        }
        upper = upper || (u >= u'A' && u <= u'Z');
    }
    if (!upper)
        return text;
    buffer.resize(text.size());
    std::transform(text.cbegin(), text.cend(), buffer.begin(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    });
    return QStringView(buffer.constData(), buffer.size());
}

QString lower(const QString& text)
{
    QVarLengthArray<char16_t, 64> buffer;
    QString unicode;
    const QStringView lowered = lowerView(text, buffer, unicode);
    if (lowered.data() == text.constData())
        return text;
    return unicode.isNull() ? lowered.toString() : unicode;
}

// Starts with "http://" in any case. Compared in ASCII: a case-insensitive QString comparison
// folds through the Unicode tables, which cost the check more than any other rule, and no other
// character folds to one of these.
bool plainHttp(const QString& website)
{
    static constexpr char16_t prefix[] = u"http://";
    constexpr qsizetype length = std::size(prefix) - 1;
    if (website.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = website[i].unicode();
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != prefix[i])
            return false;
    }
    return true;
}

bool numberPunctOrSymbol(QChar c)
{
    return c.isNumber() || c.isPunct() || c.isSymbol();
}

QString passwordOf(const VaultRecord& record)
{
    return record.value(FieldLabels::password).value_or(QString());
}

bool serious(Problem problem)
{
    switch (problem) {
    case Problem::leaked:
    case Problem::reused:
    case Problem::weak:
    case Problem::duplicate:
    case Problem::notSecure:
        return true;
    case Problem::expiring:
    case Problem::noTwoStep:
    case Problem::old:
        break;
    }
    return false;
}

void addFinding(QList<Finding>& findings, Problem problem, QList<VaultEntry> entries)
{
    if (!entries.isEmpty())
        findings.append(Finding {problem, std::move(entries)});
}

} // namespace

const QSet<QString>& common()
{
    static const QSet<QString> set = [] {
        QSet<QString> out;
        QFile file(commonResource);
        if (file.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                const QString word = line.trimmed().toLower();
                if (!word.isEmpty() && !word.startsWith(QLatin1Char('#')))
                    out.insert(word);
            }
        }
        return out;
    }();
    return set;
}

bool isOwnLogin(const VaultEntry& entry)
{
    return !entry.trashed && entry.record.kind == VaultRecord::Kind::login && !entry.sharedBy;
}

namespace {

// The site key of a host, or none.
QString siteKeyOfHost(const std::optional<QString>& host)
{
    if (!host)
        return {};
    return VaultDomains::siteKey(*host).value_or(QString());
}

QString keyFrom(const QString& hostKey, const VaultRecord& record, const QString& password)
{
    const QString site
        = hostKey.isEmpty() ? QStringLiteral("name:") + trimSpacesAndTabs(lower(record.title)).toString() : hostKey;
    const QString trimmedUser = record.value(FieldLabels::username).value_or(QString()).trimmed();
    const QString user = lower(trimmedUser);
    if (!user.isEmpty())
        return site + QLatin1Char('|') + user;
    return site + QStringLiteral("|pw:") + VaultSaveLogin::sha256(password);
}

} // namespace

namespace {

// The first index of each key met so far, for indices added in rising order. The keys' hashes and
// first indices stand in one flat table, probed in a row: a table of nodes compared the key of every
// node it passed on the way, reading texts all over the heap, where a hash compared here rarely
// leads to a text. Holds up to `count` keys.
class FirstTable {
public:
    explicit FirstTable(qsizetype count)
        : m_mask(std::bit_ceil(size_t(count) * 2 + 1) - 1)
        , m_table(m_mask + 1)
    {
    }

    // The first index with the key of index i (i itself when it is the first); `hash` is the key's
    // qHash under the global seed, `keyOf(j)` the key of an earlier index.
    template <typename Key, typename KeyOf> qsizetype add(qsizetype i, const Key& key, size_t hash, const KeyOf& keyOf)
    {
        for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_table[at];
            if (slot.first < 0) {
                slot = Slot {quint32(hash), qint32(i)};
                return i;
            }
            if (slot.hash == quint32(hash) && keyOf(slot.first) == key)
                return slot.first;
        }
    }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 first = -1;
    };
    size_t m_mask;
    std::vector<Slot> m_table;
};

// For each of the indices 0 to count - 1, the first index whose key is the same: the index itself
// for the first of its key, -1 for an empty key when those are skipped. `hashOf(i, key)` gives the
// key's qHash under the global seed, which a caller may have at hand.
template <typename KeyOf, typename HashOf>
std::vector<qsizetype> firstsOf(qsizetype count, bool skipEmpty, const KeyOf& keyOf, const HashOf& hashOf)
{
    FirstTable table(count);
    std::vector<qsizetype> firsts(size_t(count), -1);
    for (qsizetype i = 0; i < count; ++i) {
        const auto key = keyOf(i);
        if (skipEmpty && key.isEmpty())
            continue;
        firsts[size_t(i)] = table.add(i, key, hashOf(i, key), keyOf);
    }
    return firsts;
}

// The indices that share their first with another, as groups in input order, the groups ordered by
// their first member. A chain through the indices keeps it to no list per key.
QList<QList<qsizetype>> groupsOf(const std::vector<qsizetype>& firsts)
{
    const size_t count = firsts.size();
    std::vector<qsizetype> next(count, -1);
    std::vector<qsizetype> last(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const qsizetype first = firsts[i];
        if (first < 0)
            continue;
        if (size_t(first) != i)
            next[size_t(last[size_t(first)])] = qsizetype(i);
        last[size_t(first)] = qsizetype(i);
    }
    QList<QList<qsizetype>> groups;
    for (size_t i = 0; i < count; ++i) {
        if (size_t(firsts[i]) != i || next[i] < 0)
            continue;
        QList<qsizetype> group;
        for (qsizetype at = qsizetype(i); at >= 0; at = next[size_t(at)])
            group.append(at);
        groups.append(std::move(group));
    }
    return groups;
}

template <typename KeyOf> QList<QList<qsizetype>> groupsOf(qsizetype count, bool skipEmpty, const KeyOf& keyOf)
{
    const size_t seed = QHashSeed::globalSeed();
    return groupsOf(firstsOf(count, skipEmpty, keyOf, [seed](qsizetype, const auto& key) { return qHash(key, seed); }));
}

} // namespace

QString siteKey(const VaultRecord& record)
{
    const QString key = siteKeyOfHost(VaultSites::host(record.value(FieldLabels::website).value_or(QString())));
    return key.isEmpty() ? lower(record.title) : key;
}

QString duplicateKey(const VaultRecord& record)
{
    return keyFrom(
        siteKeyOfHost(VaultSites::host(record.value(FieldLabels::website).value_or(QString()))), record, passwordOf(record));
}

QList<Finding> check(const QList<VaultEntry>& entries, const QSet<QString>& leaked, const TwoStep::Directory& twoStep,
    double now, SiteMemo* memo)
{
    // Each login's website is parsed once a run, and with a memo once while it stays the same;
    // every rule below works from these.
    // The texts are the entry's own, pointed at: copies would write a reference count into every
    // entry's texts, on each run and again as the copies go.
    // What the later rules ask of a login is taken down here, while its texts are at hand: a
    // second walk over the entries' texts found most of them gone from the cache.
    struct Login {
        const VaultEntry* entry;
        const QString* password;
        const QString* website;
        const QString* user;
        SiteMemo::Site* site;
        double changed = 0; // the password's last change
        bool hasPassword = false;
        bool http = false; // the website begins with http://
    };
    static const QString none;
    // The first field of each label, as VaultRecord::value finds it, in one walk over the fields.
    const auto loginOf = [](const VaultEntry& entry) {
        Login login {&entry, &none, &none, &none, nullptr};
        bool password = false, website = false, user = false;
        for (const VaultRecord::Field& field : entry.record.fields) {
            // The three labels are ASCII, and a label in ASCII is the same as one of them only
            // when equal to it: one scan of the label spares VaultText::same's scans for each.
            const bool ascii = std::all_of(
                field.label.cbegin(), field.label.cend(), [](QChar c) { return c.unicode() < 0x80; });
            const auto is = [&field, ascii](const QString& label) {
                return ascii ? field.label == label : VaultText::same(field.label, label);
            };
            if (!password && is(FieldLabels::password)) {
                login.password = &field.value;
                password = true;
            } else if (!website && is(FieldLabels::website)) {
                login.website = &field.value;
                website = true;
            } else if (!user && is(FieldLabels::username)) {
                login.user = &field.value;
                user = true;
            }
            if (password && website && user)
                break;
        }
        const VaultRecord& record = entry.record;
        login.changed = record.history && !record.history->isEmpty() ? record.history->front().changed : entry.created;
        login.hasPassword = !login.password->isEmpty();
        login.http = plainHttp(*login.website);
        return login;
    };
    const auto read = [&twoStep](const QString& website) {
        SiteMemo::Site site;
        site.host = VaultSites::host(website);
        if (site.host)
            site.hostHash = qHash(QStringView(*site.host), QHashSeed::globalSeed());
        if (site.host && !twoStep.isEmpty()) {
            const std::optional<TwoStep> entry = TwoStep::find(*site.host, twoStep);
            site.codes = entry && entry->codes();
        }
        return site;
    };
    std::unique_lock<std::mutex> held;
    QList<SiteMemo::Seen> last;
    if (memo) {
        held = std::unique_lock(memo->m_lock);
        if (memo->m_directory == &twoStep)
            last = std::move(memo->m_sites);
        memo->m_sites.clear();
        memo->m_directory = &twoStep;
    }
    // This run's sites, at the logins' places; reserved whole, so a site stays put while the
    // logins point at it.
    QList<SiteMemo::Seen> sites;
    sites.reserve(entries.size());
    // Where the last run's websites stood, made on the first website not found in its place.
    QHash<QString, qsizetype> lastAt;
    const auto siteFor = [&](const QString& website) {
        const qsizetype at = sites.size();
        if (at < last.size() && last[at].website == website) {
            // In its place: the usual case on a refresh, where the order of the entries holds.
            last[at].taken = true;
            return SiteMemo::Seen {website, std::move(last[at].site)};
        }
        if (!last.empty()) {
            if (lastAt.isEmpty()) {
                lastAt.reserve(last.size());
                // From the back, so a website that stood twice answers with its first place.
                for (qsizetype i = last.size() - 1; i >= 0; --i)
                    lastAt.insert(last[i].website, i);
            }
            const auto found = lastAt.constFind(website);
            if (found != lastAt.cend()) {
                // One already handed on in its place lives on in this run's list.
                const qsizetype i = *found;
                return SiteMemo::Seen {website, last[i].taken ? sites[i].site : last[i].site};
            }
        }
        return SiteMemo::Seen {memo ? website : QString(), read(website)};
    };
    // Each distinct password is grouped and judged once, as soon as it is met, while its text is in
    // the cache; the logins that share it take its answers. A fifth of a vault's logins commonly
    // repeat a password of another.
    const size_t seed = QHashSeed::globalSeed();
    // The leaked set is asked only about a password whose hash, made for the grouping anyway,
    // falls on one of the leaked passwords' bits.
    const size_t leakMask = std::bit_ceil(size_t(leaked.size()) * 64 + 64) - 1;
    std::vector<quint64> leakBits(leaked.isEmpty() ? 0 : leakMask / 64 + 1);
    for (const QString& password : leaked) {
        const size_t bit = qHash(QStringView(password), seed) & leakMask;
        leakBits[bit / 64] |= quint64(1) << (bit % 64);
    }
    enum : unsigned char { leakedOne = 1, weakOne = 2 };
    // For each login, the first login with its password (-1 without one), and that password's
    // verdicts.
    std::vector<qsizetype> samePassword;
    std::vector<unsigned char> verdicts;
    samePassword.reserve(size_t(entries.size()));
    verdicts.reserve(size_t(entries.size()));
    FirstTable passwords(entries.size());
    // The cards and documents that may run out, taken on the same walk.
    std::vector<const VaultEntry*> documents;
    QList<Login> logins;
    logins.reserve(entries.size());
    for (const VaultEntry& entry : entries) {
        if (!isOwnLogin(entry)) {
            const VaultRecord::Kind kind = entry.record.kind;
            if (!entry.trashed && !entry.sharedBy
                && (kind == VaultRecord::Kind::card || kind == VaultRecord::Kind::identity))
                documents.push_back(&entry);
            continue;
        }
        Login login = loginOf(entry);
        login.site = &sites.emplaceBack(siteFor(*login.website)).site;
        const qsizetype i = logins.size();
        logins.append(login);
        qsizetype first = -1;
        unsigned char verdict = 0;
        if (login.hasPassword) {
            const QString& password = *login.password;
            const size_t hash = qHash(QStringView(password), seed);
            first = passwords.add(i, QStringView(password), hash,
                [&logins](qsizetype j) { return QStringView(*logins.at(j).password); });
            if (first == i) {
                const size_t bit = hash & leakMask;
                const bool leak
                    = !leakBits.empty() && (leakBits[bit / 64] >> (bit % 64) & 1) && leaked.contains(password);
                verdict = (leak ? leakedOne : 0) | (isWeak(password) ? weakOne : 0);
            } else {
                verdict = verdicts[size_t(first)];
            }
        }
        samePassword.push_back(first);
        verdicts.push_back(verdict);
    }
    // Read only from here on: indexing a list that may be written checks for sharing on every read.
    const QList<Login>& own = logins;

    QList<Finding> findings;

    // Each finding's entries are gathered first and copied once into a list made at its size:
    // growing the list one entry at a time copied every entry again on each growth.
    std::vector<const VaultEntry*> found;
    const auto gathered = [&found] {
        QList<VaultEntry> out;
        out.reserve(qsizetype(found.size()));
        for (const VaultEntry* entry : found)
            out.append(*entry);
        found.clear();
        return out;
    };
    const auto withVerdict = [&](unsigned char verdict) {
        for (size_t i = 0; i < verdicts.size(); ++i)
            if (verdicts[i] & verdict)
                found.push_back(own[qsizetype(i)].entry);
        return gathered();
    };
    addFinding(findings, Problem::leaked, withVerdict(leakedOne));

    // Reuse: site keys are worked out only for shared passwords, and kept in the memo for the
    // next run.
    const auto siteKeyOf = [&own](qsizetype i) {
        const Login& login = own[i];
        if (!login.site->hostKey)
            login.site->hostKey = siteKeyOfHost(login.site->host);
        return login.site->hostKey->isEmpty() ? lower(login.entry->record.title) : *login.site->hostKey;
    };
    for (const QList<qsizetype>& group : groupsOf(samePassword)) {
        const QString first = siteKeyOf(group.front());
        bool several = false;
        for (qsizetype i = 1; i < group.size() && !several; ++i)
            several = siteKeyOf(group[i]) != first;
        if (!several)
            continue;
        QList<VaultEntry> members;
        members.reserve(group.size());
        for (const qsizetype i : group)
            members.append(*own[i].entry);
        addFinding(findings, Problem::reused, std::move(members));
    }

    addFinding(findings, Problem::weak, withVerdict(weakOne));

    {
        // Saved twice means the same host and user name (VaultSites::loginKey), password or not;
        // one password on several sites is the reuse finding's, not this one's.
        // Most hosts stand once in a vault: grouping by the host alone first leaves the user names
        // to compare only within the few groups that share one.
        // Hosts are grouped in place; a login without one goes by its title in lower case.
        std::vector<QString> titles;
        for (qsizetype i = 0; i < own.size(); ++i) {
            if (own[i].site->host)
                continue;
            if (titles.empty())
                titles.resize(size_t(own.size()));
            titles[size_t(i)] = lower(own[i].entry->record.title);
        }
        QList<QList<qsizetype>> sameAccount;
        // A host's hash comes with its site, made once while the host was fresh from parsing.
        const QList<QList<qsizetype>> sameHost = groupsOf(firstsOf(
            own.size(), false,
            [&own, &titles](qsizetype i) {
                const std::optional<QString>& host = own[i].site->host;
                return host ? QStringView(*host) : QStringView(titles[size_t(i)]);
            },
            [&own, seed](qsizetype i, QStringView key) {
                return own[i].site->host ? own[i].site->hostHash : qHash(key, seed);
            }));
        for (const QList<qsizetype>& hostGroup : sameHost)
            for (QList<qsizetype> group : groupsOf(hostGroup.size(), false,
                     [&](qsizetype j) { return lower(*own[hostGroup[j]].user); })) {
                for (qsizetype& i : group)
                    i = hostGroup[i];
                sameAccount.append(std::move(group));
            }
        // In the order each group became a pair.
        std::stable_sort(sameAccount.begin(), sameAccount.end(),
            [](const QList<qsizetype>& a, const QList<qsizetype>& b) { return a[1] < b[1]; });
        for (const QList<qsizetype>& group : std::as_const(sameAccount)) {
            QList<VaultEntry> members;
            members.reserve(group.size());
            for (const qsizetype i : group)
                members.append(*own[i].entry);
            VaultEntry::sortNewestFirst(members);
            addFinding(findings, Problem::duplicate, std::move(members));
        }
    }

    for (const Login& login : std::as_const(own))
        if (login.http)
            found.push_back(login.entry);
    addFinding(findings, Problem::notSecure, gathered());

    for (const VaultEntry* entry : documents) {
        const std::optional<double> ends = expiry(entry->record.value(expiresLabel).value_or(QString()));
        if (ends && *ends - now < expiringSeconds)
            found.push_back(entry);
    }
    addFinding(findings, Problem::expiring, gathered());

    for (const Login& login : std::as_const(own))
        if (login.hasPassword && login.site->codes && !VaultOTP::of(login.entry->record))
            found.push_back(login.entry);
    addFinding(findings, Problem::noTwoStep, gathered());

    for (const Login& login : std::as_const(own))
        if (login.hasPassword && now - login.changed > yearSeconds)
            found.push_back(login.entry);
    addFinding(findings, Problem::old, gathered());

    if (memo) {
        // Reserved for every entry, kept for the logins: a vault of mostly other items gives the
        // room back.
        if (sites.capacity() > 2 * sites.size() + 64)
            sites.squeeze();
        memo->m_sites = std::move(sites);
    }
    return findings;
}

int score(const QList<VaultEntry>& entries, const QList<Finding>& findings)
{
    QSet<QUuid> counted;
    for (const VaultEntry& entry : entries)
        if (isOwnLogin(entry))
            counted.insert(entry.id);
    if (counted.isEmpty())
        return 100;
    QSet<QUuid> problems;
    for (const Finding& finding : findings) {
        if (!serious(finding.problem))
            continue;
        for (const VaultEntry& entry : finding.entries)
            problems.insert(entry.id);
    }
    const double total = double(counted.size());
    return int(std::round((total - double(problems.size())) / total * 100.0));
}

QList<Fix> fixes(const QList<VaultEntry>& entries, const QList<Finding>& findings)
{
    const int base = score(entries, findings);
    QList<Fix> out;
    for (const Problem problem : {Problem::leaked, Problem::reused, Problem::weak, Problem::old}) {
        QSet<QUuid> ids;
        QList<Finding> rest;
        for (const Finding& finding : findings) {
            if (finding.problem != problem) {
                rest.append(finding);
                continue;
            }
            for (const VaultEntry& entry : finding.entries)
                ids.insert(entry.id);
        }
        if (ids.isEmpty())
            continue;
        out.append(Fix {problem, int(ids.size()), std::max(0, score(entries, rest) - base)});
    }
    return out;
}

int toLookAt(const QList<Finding>& findings)
{
    QSet<QUuid> ids;
    for (const Finding& finding : findings)
        for (const VaultEntry& entry : finding.entries)
            ids.insert(entry.id);
    return int(ids.size());
}

bool isWeak(const QString& password)
{
    if (perceivedLength(password) < 10)
        return true;
    const QSet<QString>& list = common();
    static const qsizetype longest = [&list] {
        qsizetype most = 0;
        for (const QString& word : list)
            most = std::max(most, word.size());
        return most;
    }();
    // The check runs this for every login; the parts are looked up in place, without copies, and
    // parts longer than every listed password are not looked up at all.
    const auto listed = [&list](QStringView part) {
        return part.size() <= longest && list.contains(QString::fromRawData(part.data(), part.size()));
    };
    // A password whose whole and chopped forms are too long for the list, and which sheds no
    // trailing digits or signs, has no part to look up.
    if (password.size() - 1 <= longest || numberPunctOrSymbol(password.back())) {
        QVarLengthArray<char16_t, 64> buffer;
        QString unicode;
        const QStringView lowered = lowerView(password, buffer, unicode);
        if (listed(lowered) || listed(lowered.chopped(1)))
            return true;
        qsizetype end = lowered.size();
        while (end > 0 && numberPunctOrSymbol(lowered.at(end - 1)))
            --end;
        if (end < lowered.size()) {
            const QStringView rest = lowered.first(end);
            if (listed(rest))
                return true;
            qsizetype start = 0;
            while (start < rest.size() && rest.at(start).isNumber())
                ++start;
            if (listed(rest.sliced(start)))
                return true;
        }
    }
    bool allNumbers = true;
    for (QChar c : password)
        allNumbers = allNumbers && c.isNumber();
    if (allNumbers)
        return true;
    // Five distinct characters are enough to stop counting. Characters are whole code points; a
    // lone surrogate counts as the replacement character, as a conversion to UCS-4 makes it.
    std::array<char32_t, 5> distinct {};
    qsizetype seen = 0;
    for (qsizetype i = 0; i < password.size(); ++i) {
        char32_t c = password[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < password.size() && password[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), password[i + 1].unicode());
            ++i;
        }
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        if (std::find(distinct.begin(), distinct.begin() + seen, c) != distinct.begin() + seen)
            continue;
        distinct[size_t(seen++)] = c;
        if (seen == 5)
            return false;
    }
    return true;
}

int strength(const QString& password)
{
    if (password.isEmpty())
        return 0;
    const qsizetype length = perceivedLength(password);
    if (length < 12 || isWeak(password))
        return 1;
    bool lower = false, upper = false, digit = false, other = false;
    for (const uint c : password.toUcs4()) {
        if (QChar::isLower(c))
            lower = true;
        else if (QChar::isUpper(c))
            upper = true;
        if (QChar::category(c) == QChar::Number_DecimalDigit)
            digit = true;
        if (!QChar::isLetter(c) && !QChar::isMark(c) && !QChar::isNumber(c))
            other = true;
    }
    const int kinds = int(lower) + int(upper) + int(digit) + int(other);
    return 2 + (length >= 16 ? 1 : 0) + (length >= 20 ? 1 : 0) - (kinds < 3 ? 1 : 0);
}

QString strengthWord(int strength)
{
    switch (std::clamp(strength, 0, 4)) {
    case 0:
        return VaultL::t(QStringLiteral("Empty"), QString::fromUtf8("فارغة"));
    case 1:
        return VaultL::t(QStringLiteral("Weak"), QString::fromUtf8("ضعيفة"));
    case 2:
        return VaultL::t(QStringLiteral("Fair"), QString::fromUtf8("مقبولة"));
    case 3:
        return VaultL::t(QStringLiteral("Good"), QString::fromUtf8("جيدة"));
    default:
        return VaultL::t(QStringLiteral("Strong"), QString::fromUtf8("قوية"));
    }
}

std::optional<double> expiry(const QString& text)
{
    // Digits of any script read as the card rules read them, so "٠٣/٢٧" is March 2027, not month 0.
    const QString trimmed = VaultText::westernDigits(trimSpacesAndTabs(text).toString());
    static const QRegularExpression cardForm(QStringLiteral("^(0?[1-9]|1[0-2])\\s?/\\s?(\\d{2}|\\d{4})$"));
    if (cardForm.match(trimmed).hasMatch()) {
        const std::optional<QDateTime> end = VaultCards::expiry(trimmed);
        if (!end)
            return std::nullopt;
        return VaultTime::fromDateTime(*end);
    }
    static const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    for (const char* format : {"yyyy-MM-dd", "dd/MM/yyyy", "d MMM yyyy", "d MMMM yyyy", "MMM yyyy", "MMMM yyyy"}) {
        const QDate date = british.toDate(trimmed, QString::fromLatin1(format));
        if (date.isValid())
            return VaultTime::fromDateTime(QDateTime(date, QTime(0, 0), Qt::UTC));
    }
    return std::nullopt;
}

} // namespace VaultHealth
