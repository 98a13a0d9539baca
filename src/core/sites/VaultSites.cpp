#include "core/sites/VaultSites.h"

#include "core/records/SpaceTrim.h"
#include "core/sites/VaultDomains.h"
#include "text/VaultTime.h"

#include <algorithm>

namespace VaultSites {

std::optional<QUrl> url(QStringView website)
{
    const QStringView text = trimSpacesAndTabs(website);
    if (text.isEmpty() || text.contains(u' '))
        return std::nullopt;
    QString full = text.contains(QLatin1String("://")) ? text.toString() : QLatin1String("https://") + text.toString();
    QUrl address(full, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    const QString hostName = address.host();
    if (hostName.isEmpty() || !hostName.contains(u'.'))
        return std::nullopt;
    return address;
}

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters a strict parse accepts as they are after the host: unreserved, sub-delimiters and
// the separators ":", "@", "/" and "?".
bool isPlainUrlChar(char16_t c)
{
    if (isAsciiLetter(c) || isAsciiDigit(c))
        return true;
    switch (c) {
    case u'-': case u'.': case u'_': case u'~': case u'!': case u'$': case u'&': case u'\'':
    case u'(': case u')': case u'*': case u'+': case u',': case u';': case u'=': case u':':
    case u'@': case u'/': case u'?':
        return true;
    default:
        return false;
    }
}

// The host of a common, plain web address ("example.com/login", "https://a.b.org:x" aside),
// read without building a QUrl, which costs several microseconds a call. It answers only when the
// address holds nothing a full parse would treat specially: a scheme of letters, a host of ASCII
// letters, digits, hyphens and dots in whole labels (no IP address, no encoded international
// label, no user or port), and a rest of plain characters and well-formed escapes. Anything else
// gives no answer (the outer nullopt), and the caller parses in full. The inner value is the host
// as the full parse gives it, or none where the full parse finds no host.
std::optional<std::optional<QString>> plainHost(QStringView text)
{
    // A scheme is letters and "://" at the very start. Without one, a "://" further on (it can
    // only stand after the host) is left to the full parse.
    qsizetype at = 0;
    while (at < text.size() && isAsciiLetter(text[at].unicode()))
        ++at;
    const bool scheme
        = at > 0 && at + 2 < text.size() && text[at] == u':' && text[at + 1] == u'/' && text[at + 2] == u'/';
    at = scheme ? at + 3 : 0;
    qsizetype end = at;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const QStringView authority = text.sliced(at, end - at);
    if (authority.isEmpty() || authority.size() > 253)
        return std::nullopt;
    // Labels: non-empty, at most 63 characters, no hyphen at either end or in the places an
    // encoded international label keeps them; the last one starts with a letter.
    qsizetype start = 0;
    qsizetype lastStart = 0;
    for (qsizetype i = 0; i <= authority.size(); ++i) {
        if (i < authority.size() && authority[i] != u'.') {
            const char16_t c = authority[i].unicode();
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-')
                return std::nullopt;
            continue;
        }
        const QStringView label = authority.sliced(start, i - start);
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-'
            || (label.size() >= 4 && label[2] == u'-' && label[3] == u'-'))
            return std::nullopt;
        lastStart = start;
        start = i + 1;
    }
    if (!isAsciiLetter(authority[lastStart].unicode()))
        return std::nullopt;
    bool fragment = false;
    for (qsizetype i = end; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':' && !scheme && i + 2 < text.size() && text[i + 1] == u'/' && text[i + 2] == u'/')
            return std::nullopt;
        if (c == u'#' && !fragment) {
            fragment = true;
        } else if (c == u'%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1].unicode()) || !isHexDigit(text[i + 2].unicode()))
                return std::nullopt;
            i += 2;
        } else if (!isPlainUrlChar(c)) {
            return std::nullopt;
        }
    }
    if (lastStart == 0) // no "." in the host
        return std::optional<QString>();
    // The host is ASCII here: it is lowered and stripped of "www." in one copy.
    const auto lowered = [](QChar c) {
        const char16_t u = c.unicode();
        return QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    };
    qsizetype from = 0;
    if (authority.size() >= 4 && authority[3] == u'.' && lowered(authority[0]) == u'w' && lowered(authority[1]) == u'w'
        && lowered(authority[2]) == u'w')
        from = 4;
    if (from == authority.size())
        return std::optional<QString>();
    QString name(authority.size() - from, Qt::Uninitialized);
    std::transform(authority.begin() + from, authority.end(), name.begin(), lowered);
    return std::optional<QString>(std::move(name));
}

} // namespace

std::optional<QString> host(QStringView website)
{
    const QStringView text = trimSpacesAndTabs(website);
    if (text.isEmpty())
        return std::nullopt;
    // A plain read never answers for a text with a space in it.
    if (std::optional<std::optional<QString>> plain = plainHost(text))
        return std::move(*plain);
    if (text.contains(u' '))
        return std::nullopt;
    const std::optional<QUrl> address = url(website);
    if (!address)
        return std::nullopt;
    QString name = address->host().toLower();
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    // "www." alone names no host: every caller takes a host for one.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> site(QStringView website)
{
    const std::optional<QString> name = host(website);
    if (!name)
        return std::nullopt;
    return siteOfHost(*name);
}

QString siteOfHost(const QString& host)
{
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    if (labels.size() <= 2)
        return host;
    const qsizetype n = labels.size();
    if (labels[n - 1].size() == 2 && VaultDomains::commonSecondLevels().contains(labels[n - 2]))
        return labels.sliced(n - 3).join(u'.');
    return labels.sliced(n - 2).join(u'.');
}

std::optional<Page> Page::of(const QUrl& address)
{
    std::optional<QString> pageHost = VaultSites::host(address.toString());
    if (!pageHost)
        return std::nullopt;
    std::optional<QString> domain = VaultDomains::registrable(*pageHost);
    std::optional<QString> key = VaultDomains::siteKey(*pageHost);
    if (!domain || !key)
        return std::nullopt;
    return Page {std::move(*pageHost), std::move(*domain), std::move(*key)};
}

std::optional<int> closeness(QStringView website, const Page& page)
{
    const std::optional<QString> login = host(website);
    if (!login)
        return std::nullopt;
    if (*login == page.host)
        return 0;
    if (VaultDomains::registrable(*login) == page.domain)
        return 1;
    if (VaultDomains::siteKey(*login) == page.key)
        return 2;
    return std::nullopt;
}

namespace {

// Every login that matches a page has the page's site key, so its website text names the page's
// registrable domain, or one of the family's domains or its country label. Checking for those
// texts first spares parsing the address of nearly every other login. Texts the address reader
// may rewrite (percent escapes, international names) always go the full way.
struct Prefilter {
    QStringList needles; // empty: no filter

    explicit Prefilter(const QString& pageKey)
    {
        const std::optional<QString> key = pageKey;
        if (!isPlain(*key))
            return;
        if (!key->startsWith(u'=')) {
            needles.append(*key);
            return;
        }
        const QString group = key->mid(1);
        for (const VaultDomains::Group& g : VaultDomains::equivalents())
            if (g.name == group)
                needles.append(g.domains);
        if (VaultDomains::byCountry().contains(group))
            needles.append(group);
        if (needles.isEmpty())
            needles.append(group);
    }

    // ASCII only and no "%": text the address reader keeps as it is, apart from letter case.
    static bool isPlain(QStringView text)
    {
        for (QChar c : text)
            if (c.unicode() >= 0x80 || c == u'%')
                return false;
        return !containsFolded(text, u"xn--");
    }

    // Whether ASCII text holds a lower-case ASCII needle, ignoring letter case. Qt's own
    // case-insensitive search folds full Unicode and costs most of a match run.
    static bool containsFolded(QStringView text, QStringView needle)
    {
        const qsizetype n = needle.size();
        for (qsizetype i = 0; i + n <= text.size(); ++i) {
            qsizetype j = 0;
            while (j < n) {
                char16_t c = text[i + j].unicode();
                if (c >= u'A' && c <= u'Z')
                    c = char16_t(c + 32);
                if (c != needle[j].unicode())
                    break;
                ++j;
            }
            if (j == n)
                return true;
        }
        return false;
    }

    bool mayMatch(const QString& website) const
    {
        if (needles.isEmpty() || !isPlain(website))
            return true;
        return std::any_of(needles.begin(), needles.end(),
            [&website](const QString& needle) { return containsFolded(website, needle); });
    }
};

} // namespace

QList<VaultEntry> matches(const QList<VaultEntry>& entries, const QUrl& page)
{
    const std::optional<Page> target = Page::of(page);
    if (!target)
        return {};
    const Prefilter prefilter(target->key);

    struct Match {
        const VaultEntry* entry;
        int closeness;
        bool favourite;
    };
    std::vector<Match> found;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.record.kind != VaultRecord::Kind::login)
            continue;
        const std::optional<QString> website = entry.record.value(QStringLiteral("Website"));
        if (!website || !prefilter.mayMatch(*website))
            continue;
        if (const std::optional<int> near = closeness(*website, *target))
            found.push_back({&entry, *near, entry.record.favourite.value_or(false)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        if (a.closeness != b.closeness)
            return a.closeness < b.closeness;
        if (a.favourite != b.favourite)
            return a.favourite;
        return a.entry->updated > b.entry->updated;
    });
    QList<VaultEntry> result;
    result.reserve(qsizetype(found.size()));
    for (const Match& match : found)
        result.append(*match.entry);
    return result;
}

QString loginKey(const VaultRecord& record)
{
    const std::optional<QString> name = host(record.value(QStringLiteral("Website")).value_or(QString()));
    return name.value_or(record.title.toLower()) + QLatin1Char('|')
        + record.value(QStringLiteral("Username")).value_or(QString()).toLower();
}

std::optional<QUrl> changePasswordPage(const VaultRecord& record)
{
    const std::optional<QUrl> address = url(record.value(QStringLiteral("Website")).value_or(QString()));
    if (!address || address->host().isEmpty())
        return std::nullopt;
    return QUrl(
        QLatin1String("https://") + address->host(QUrl::FullyEncoded) + QLatin1String("/.well-known/change-password"));
}

VaultRecord withPassword(const VaultRecord& record, const QString& password, double at)
{
    VaultRecord copy = record;
    const auto field = std::find_if(copy.fields.begin(), copy.fields.end(),
        [](const VaultRecord::Field& f) { return f.label == QLatin1String("Password"); });
    if (field == copy.fields.end())
        return copy;
    if (!field->value.isEmpty() && field->value != password)
        copy.addPast(field->value, at);
    field->value = password;
    return copy;
}

VaultRecord withPassword(const VaultRecord& record, const QString& password)
{
    return withPassword(record, password, VaultTime::now());
}

} // namespace VaultSites
