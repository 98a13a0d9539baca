/*
 * Finds out which passwords occur in known leaks by hashing each one, asking for the range of its
 * first five hex digits and matching the other 35 locally. The two leak look-ups share the same
 * grouping by prefix and the same final judgement, and differ only in how many fetches run at
 * once. A failed fetch travels as an empty optional and an unreadable answer is refused whole, so
 * both end as unknown rather than as not leaked. The report on a single password follows the same
 * path and adds strength and reuse.
 */
#include "health/VaultLeaks.h"

#include "core/records/SpaceTrim.h"
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"
#include "health/HaveIBeenPwned.h"
#include "health/VaultHealth.h"
#include "platform/crypto/Hash.h"

#include <QHash>
#include <algorithm>

namespace VaultHealth {

namespace {

// A CR LF pair counts as two breaks; readRange skips the empty line this leaves between them.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// 35 is what remains of the 40 hex digits of a SHA-1 once the five of the prefix are cut off.
bool isSuffix(QStringView text)
{
    if (text.size() != 35)
        return false;
    return std::all_of(text.begin(), text.end(),
        [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); });
}

// An empty result means that no site key could be worked out; checkOne then leaves no login out on
// account of its site.
QString siteKeyOfText(const QString& site)
{
    std::optional<QString> host = VaultSites::host(site);
    if (!host)
        host = VaultDomains::clean(site);
    if (!host)
        return {};
    return VaultDomains::siteKey(*host).value_or(QString());
}

} // namespace

QString sha1(const QString& text)
{
    return QString::fromLatin1(Crypto::sha1(text.toUtf8()).toHex().toUpper());
}

// One malformed line rejects the whole text, since a partly read answer could make a leaked
// password look absent from it.
std::optional<QSet<QString>> readRange(const QString& text)
{
    QSet<QString> leaked;
    bool anyLine = false;
    qsizetype start = 0;
    // The index runs one past the end so that a last line without a break is still closed and
    // read.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        const QStringView line = QStringView(text).sliced(start, i - start);
        start = i + 1;
        if (trimSpacesAndTabs(line).isEmpty())
            continue;
        anyLine = true;
        // The suffix is taken untrimmed, so a space before it makes 36 characters and fails the
        // answer, while spaces around the count are allowed.
        const QList<QStringView> pieces = line.split(u':', Qt::SkipEmptyParts);
        if (pieces.size() != 2 || !isSuffix(pieces[0]))
            return std::nullopt;
        bool ok = false;
        const qlonglong count = trimSpacesAndTabs(pieces[1]).toLongLong(&ok);
        if (!ok || count < 0)
            return std::nullopt;
        if (count >= 1)
            leaked.insert(pieces[0].toString().toUpper());
    }
    // The service pads every answer, so an empty one is no answer either.
    if (!anyLine)
        return std::nullopt;
    return leaked;
}

namespace {

using Groups = QHash<QString, QList<std::pair<QString, QString>>>; // prefix → (password, suffix)

// Passwords whose hashes share a prefix land in one group and so cost one look-up together.
Groups byPrefix(const QSet<QString>& passwords)
{
    Groups groups;
    for (const QString& password : passwords) {
        const QString hash = sha1(password);
        groups[hash.left(5)].append({password, hash.mid(5)});
    }
    return groups;
}

// A missing answer and one that readRange refuses both leave the whole group unknown. A password
// that ends up in neither set was looked up and not found.
LeakAnswer judge(const Groups& groups, const QHash<QString, QString>& answers)
{
    LeakAnswer answer;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const auto text = answers.constFind(group.key());
        const std::optional<QSet<QString>> suffixes = text == answers.constEnd() ? std::nullopt : readRange(*text);
        for (const auto& [password, suffix] : *group) {
            if (!suffixes)
                answer.unknown.insert(password);
            else if (suffixes->contains(suffix))
                answer.leaked.insert(password);
        }
    }
    return answer;
}

// The parameters are taken by value because the coroutine frame must own them while it is
// suspended. The try covers the call of fetch as well as the wait, so an exception from either
// becomes an empty result.
QCoro::Task<std::optional<QString>> fetchOne(RangeFetch fetch, QString prefix)
{
    try {
        co_return co_await fetch(std::move(prefix));
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<LeakAnswer> leaks(QSet<QString> passwords, RangeFetch fetch)
{
    if (!fetch)
        co_return co_await leaksInBatches(
            std::move(passwords), [](QString prefix) { return HaveIBeenPwned::range(std::move(prefix)); });
    const Groups groups = byPrefix(passwords);
    QHash<QString, QString> answers;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        if (std::optional<QString> text = co_await fetchOne(fetch, group.key()))
            answers.insert(group.key(), *std::move(text));
    }
    co_return judge(groups, answers);
}

QCoro::Task<LeakAnswer> leaksInBatches(QSet<QString> passwords, RangeFetch fetch)
{
    const Groups groups = byPrefix(passwords);
    const QStringList prefixes = groups.keys();
    QHash<QString, QString> answers;
    // With 20 prefixes the batches cover 0 to 7, 8 to 15 and 16 to 19.
    for (qsizetype from = 0; from < prefixes.size(); from += leakBatch) {
        const qsizetype to = std::min<qsizetype>(from + leakBatch, prefixes.size());
        // Every look-up of the batch starts before the first is awaited.
        std::vector<QCoro::Task<std::optional<QString>>> batch;
        for (qsizetype i = from; i < to; ++i)
            batch.push_back(fetchOne(fetch, prefixes[i]));
        for (qsizetype i = from; i < to; ++i) {
            if (std::optional<QString> text = co_await std::move(batch[size_t(i - from)]))
                answers.insert(prefixes[i], *std::move(text));
        }
    }
    co_return judge(groups, answers);
}

// An empty password gets only its strength and weakness; the reuse list stays empty and leaked
// stays unset.
QCoro::Task<PasswordReport> checkOne(QString password, QList<VaultEntry> entries, std::optional<QUuid> excluding,
    std::optional<QString> site, bool leakCheck, RangeFetch fetch)
{
    PasswordReport report;
    report.strength = strength(password);
    report.weak = isWeak(password);
    if (!password.isEmpty()) {
        const QString edited = site ? siteKeyOfText(*site) : QString();
        QStringList titles;
        for (const VaultEntry& entry : std::as_const(entries)) {
            // Only the Trash, the kind, the excluded id and the password are tested, so logins
            // shared by someone else count as reuse too.
            if (entry.trashed || entry.record.kind != VaultRecord::Kind::login || (excluding && entry.id == *excluding)
                || entry.record.value(QStringLiteral("Password")) != password)
                continue;
            if (!edited.isEmpty()) {
                const std::optional<QString> host
                    = VaultSites::host(entry.record.value(QStringLiteral("Website")).value_or(QString()));
                const std::optional<QString> key = host ? VaultDomains::siteKey(*host) : std::nullopt;
                if (key && *key == edited)
                    continue;
            }
            if (!titles.contains(entry.record.title))
                titles.append(entry.record.title);
        }
        // Unicode scalar order, case-sensitive: capitals first.
        std::sort(
            titles.begin(), titles.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
        report.reusedOn = titles;

        if (leakCheck) {
            const QString hash = sha1(password);
            // A separate awaiting step: g++ 12 miscompiles co_await inside a conditional expression.
            const RangeFetch ask
                = fetch ? fetch : RangeFetch([](QString p) { return HaveIBeenPwned::range(std::move(p)); });
            const std::optional<QString> text = co_await fetchOne(ask, hash.left(5));
            // leaked is set only after a readable answer, so false means looked up and not found,
            // and unset means not known.
            if (text) {
                if (const std::optional<QSet<QString>> suffixes = readRange(*text))
                    report.leaked = suffixes->contains(hash.mid(5));
            }
        }
    }
    co_return report;
}

} // namespace VaultHealth
