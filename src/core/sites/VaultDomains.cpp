/*
 * Cuts a host into labels and matches its tails against the installed suffix rules to find its
 * public suffix, its registrable domain and the key of its site. Rule text goes through parse into
 * sets that loadText publishes as a whole, and a lookup keeps one reference to them for its entire
 * run. While nothing is installed, suffixOf falls back on a short list of second-level labels.
 * siteKey starts from the registrable domain and then folds families and country sites into keys
 * beginning with "=".
 */
#include "core/sites/VaultDomains.h"

#include "core/records/SpaceTrim.h"
#include "core/sites/VaultSites.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <mutex>

namespace VaultDomains {

namespace {

// Guards the pointer in installed(), not the sets behind it: those are const once published and
// are read without the lock.
std::mutex& rulesLock()
{
    static std::mutex lock;
    return lock;
}

// Null until the first load and again after unloadForTesting, which is what sends suffixOf to its
// fallback. The result is a reference to the shared slot, so hold rulesLock() while reading or
// assigning it.
std::shared_ptr<const Rules>& installed()
{
    static std::shared_ptr<const Rules> rules;
    return rules;
}

// "\r\n" counts as two breaks; the empty line between them is skipped by parse.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A cleaned host split into its labels. Empty labels ("a..b") are dropped, which rejoins the
// remaining labels with single dots, so every suffix of the labels is a tail of `host`.
struct Labels {
    QString host;
    // Offset in `host` of each label's first character: "a.b.co" gives 0, 2, 4.
    QVarLengthArray<qsizetype, 12> starts;

    explicit Labels(const QString& cleaned)
    {
        bool hasEmpty = false;
        qsizetype start = 0;
        // Runs one step past the last character so that the end of the text closes the final label
        // as a dot would.
        for (qsizetype i = 0; i <= cleaned.size(); ++i) {
            if (i == cleaned.size() || cleaned[i] == u'.') {
                if (i == start)
                    hasEmpty = true;
                else
                    starts.append(start);
                start = i + 1;
            }
        }
        if (!hasEmpty) {
            host = cleaned;
            return;
        }
        // The offsets gathered so far refer to the text with its empty labels, so they are rebuilt
        // for the joined host: "a..b" becomes "a.b" with starts 0 and 2.
        QStringList parts = cleaned.split(u'.', Qt::SkipEmptyParts);
        host = parts.join(u'.');
        starts.clear();
        qsizetype at = 0;
        for (const QString& part : parts) {
            starts.append(at);
            at += part.size() + 1;
        }
    }

    qsizetype count() const { return starts.size(); }
    // The tail beginning at a label, or an empty view when index equals count(). It points into
    // `host`, so it must not outlive this object.
    QStringView from(qsizetype index) const
    {
        return QStringView(host).sliced(index < count() ? starts[index] : host.size());
    }
};

// Where the public suffix of a host begins (an index into its labels; count() for the empty
// suffix an exception rule on the last label leaves), and whether the rule that decided it comes
// from the list's private section.
struct Suffix {
    // -1 means the host had no labels at all; 0 means the whole host is a suffix.
    qsizetype label = -1;
    bool isPrivate = false;
};

bool holds(const QSet<QString>& set, QStringView text)
{
    // fromRawData wraps the characters without copying them.
    return set.contains(QString::fromRawData(text.data(), text.size()));
}

const QStringList kCommonSecondLevels {"co", "com", "org", "net", "gov", "ac", "edu", "ltd", "plc", "sch", "nhs"};

Suffix suffixOf(const Labels& labels, const Rules* rules)
{
    const qsizetype n = labels.count();
    if (n == 0)
        return {};
    if (!rules) {
        // Without the list: a two-letter country code after one of the common second levels
        // ("co.uk") is a two-label suffix, anything else a one-label one.
        if (n >= 3) {
            const QStringView last = labels.from(n - 1);
            // For "shop.co.uk" the tail "co.uk" loses three characters, the last label and its
            // dot, leaving "co".
            const QStringView before = labels.from(n - 2).chopped(last.size() + 1);
            if (last.size() == 2 && kCommonSecondLevels.contains(before))
                return {n - 2, false};
        }
        return {n - 1, false};
    }
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView candidate = labels.from(i);
        // Exceptions are tested before the wildcard they override, and the suffix starts one label
        // later than the rule's own name.
        if (holds(rules->exception, candidate))
            return {i + 1, rules->privateRules.contains(QLatin1String("!") + candidate.toString())};
        if (holds(rules->exact, candidate))
            return {i, holds(rules->privateRules, candidate)};
        // A wildcard needs a label in front of its name, so the last label alone is never tested
        // here.
        if (i + 1 < n && holds(rules->wildcard, labels.from(i + 1)))
            return {i, rules->privateRules.contains(QLatin1String("*.") + labels.from(i + 1).toString())};
    }
    return {n - 1, false}; // the default rule: the last label alone
}

bool allNumeric(const Labels& labels)
{
    for (QChar c : labels.host)
        if (c != u'.' && !c.isDigit())
            return false;
    return true;
}

// The registrable domain of a host under the given rules (null: the fallback without a list).
std::optional<QString> registrableOf(QStringView text, const Rules* rules)
{
    std::optional<QString> host = clean(text);
    if (!host)
        return std::nullopt;
    // IPv6 addresses and single names such as "localhost" have no domain to cut out and stand for
    // themselves.
    if (host->contains(u':') || !host->contains(u'.'))
        return host;
    const Labels labels(*host);
    if (allNumeric(labels))
        return host;
    const Suffix suffix = suffixOf(labels, rules);
    // A host that is itself a public suffix has no label left to put in front, so it is returned
    // as it is.
    if (suffix.label <= 0 || labels.from(suffix.label) == *host)
        return host;
    // The suffix plus one label: in "login.shop.co.uk" the suffix "co.uk" starts at label 2, so
    // the result starts at label 1, "shop.co.uk".
    return labels.from(suffix.label - 1).toString();
}

// equivalents() turned round for lookup by domain; a domain listed under two groups would take the
// later one.
const QHash<QString, QString>& groupOfDomain()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> byDomain;
        for (const Group& group : equivalents())
            for (const QString& domain : group.domains)
                byDomain.insert(domain, group.name);
        return byDomain;
    }();
    return table;
}

} // namespace

Rules parse(QStringView text)
{
    Rules rules;
    bool inPrivate = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QStringView line = text.sliced(start, i - start);
        start = i + 1;
        if (line.isEmpty())
            continue;
        // The list marks its sections with comment lines.
        if (line.contains(QLatin1String("===BEGIN PRIVATE DOMAINS===")))
            inPrivate = true;
        else if (line.contains(QLatin1String("===END PRIVATE DOMAINS===")))
            inPrivate = false;
        // Only the text up to the first space is the rule. It is lower-cased because clean gives
        // the lookups lower-case hosts.
        qsizetype from = 0;
        while (from < line.size() && line[from] == u' ')
            ++from;
        qsizetype to = from;
        while (to < line.size() && line[to] != u' ')
            ++to;
        const QString token = trimSpacesAndTabs(line.sliced(from, to - from)).toString().toLower();
        // Comments are dropped only after the section markers have been looked for, since those
        // markers are comments too.
        if (token.isEmpty() || token.startsWith(QLatin1String("//")))
            continue;
        if (token.startsWith(u'!'))
            rules.exception.insert(token.mid(1));
        else if (token.startsWith(QLatin1String("*.")))
            rules.wildcard.insert(token.mid(2));
        else
            rules.exact.insert(token);
        // Kept with its "!" or "*." prefix, which suffixOf puts back when it asks whether the
        // matching rule was private.
        if (inPrivate)
            rules.privateRules.insert(token);
    }
    return rules;
}

void loadText(QStringView text)
{
    // Parsing happens before the lock is taken, so lookups wait only for the pointer to change.
    auto parsed = std::make_shared<const Rules>(parse(text));
    const std::lock_guard guard(rulesLock());
    installed() = std::move(parsed);
}

void load(const std::optional<QString>& path)
{
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // One malformed sequence rejects the whole file, so rules holding replacement characters are
    // never installed.
    if (decoder.hasError())
        return;
    loadText(text);
}

bool isLoaded()
{
    return rules() != nullptr;
}

void unloadForTesting()
{
    const std::lock_guard guard(rulesLock());
    installed().reset();
}

std::shared_ptr<const Rules> rules()
{
    const std::lock_guard guard(rulesLock());
    return installed();
}

std::optional<QString> clean(QStringView text)
{
    QString host = text.trimmed().toString().toLower();
    if (host.contains(QLatin1String("://")) || host.contains(u'/')) {
        const std::optional<QUrl> url = VaultSites::url(host);
        host = url ? url->host().toLower() : QString();
    }
    // "example.com." and "example.com" name the same host, so the root dot is dropped before
    // matching.
    while (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host.contains(u' '))
        return std::nullopt;
    return host;
}

std::optional<QString> publicSuffix(QStringView host)
{
    const std::optional<QString> cleaned = clean(host);
    if (!cleaned)
        return std::nullopt;
    const Labels labels(*cleaned);
    const std::shared_ptr<const Rules> current = rules();
    const Suffix suffix = suffixOf(labels, current.get());
    if (suffix.label < 0)
        return std::nullopt;
    return labels.from(suffix.label).toString();
}

std::optional<QString> registrable(QStringView host)
{
    const std::shared_ptr<const Rules> current = rules();
    return registrableOf(host, current.get());
}

std::optional<QString> siteKey(QStringView host)
{
    // One snapshot serves both the registrable domain and the suffix check below, so a load in
    // between cannot make them disagree.
    const std::shared_ptr<const Rules> current = rules();
    std::optional<QString> domain = registrableOf(host, current.get());
    if (!domain)
        return std::nullopt;
    // Listed families come first: "youtube.com" gives "=google".
    if (const auto group = groupOfDomain().constFind(*domain); group != groupOfDomain().constEnd())
        return QLatin1Char('=') + *group;
    const qsizetype dot = domain->indexOf(u'.');
    const QStringView first = QStringView(*domain).first(dot < 0 ? domain->size() : dot);
    if (!holds(byCountry(), first))
        return domain;
    // A company's country sites ("google.de", "amazon.co.uk") join its group, but only under a
    // public (ICANN) suffix: "google.github.io" is someone's own site, not the company's.
    const Labels labels(*domain);
    // The suffix must be exactly what follows the first label: "google.co.uk" leaves "co.uk" and
    // joins the group. A domain that is wholly a suffix starts at label 0 and fails the
    // comparison.
    const Suffix suffix = suffixOf(labels, current.get());
    if (dot >= 0 && suffix.label >= 0 && !suffix.isPrivate
        && labels.from(suffix.label) == QStringView(*domain).sliced(dot + 1))
        return QLatin1Char('=') + first.toString();
    return domain;
}

// A text without a site key matches nothing, not even itself.
bool sameSite(QStringView a, QStringView b)
{
    const std::optional<QString> first = siteKey(a);
    if (!first)
        return false;
    const std::optional<QString> second = siteKey(b);
    return second && *first == *second;
}

const QList<Group>& equivalents()
{
    static const QList<Group> groups {
        {"google", {"google.com", "youtube.com", "gmail.com", "googlemail.com"}},
        {"apple", {"apple.com", "icloud.com", "me.com", "mac.com"}},
        {"microsoft",
            {"microsoft.com", "live.com", "outlook.com", "hotmail.com", "office.com", "microsoftonline.com", "msn.com",
                "xbox.com", "skype.com", "windows.com"}},
        {"amazon", {"amazon.com"}},
    };
    return groups;
}

// Each label must equal the name of a group in equivalents(), because siteKey builds "=" + label
// and "amazon.de" has to meet "amazon.com" under "=amazon".
const QSet<QString>& byCountry()
{
    static const QSet<QString> labels {"google", "amazon"};
    return labels;
}

const QStringList& commonSecondLevels()
{
    return kCommonSecondLevels;
}

} // namespace VaultDomains
