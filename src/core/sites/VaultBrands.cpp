/*
 * Names the company behind a login by trying one source after another: needles in the host, the
 * host's site key, needles in the title, and last a name formed from the host itself. brand() runs
 * these steps and stops at the first result. The needles of known() are turned once into two hash
 * tables of positions, so a label or word costs a lookup instead of a scan. When several needles
 * match, the lowest position decides.
 */
#include "core/sites/VaultBrands.h"

#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"

namespace VaultBrands {

namespace {

// Needle to the index of its brand in `known`, the earliest brand kept; match words and full
// domains apart, since title words look only at match words.
struct Index {
    // The values are positions in known(), so a smaller number means a higher priority.
    QHash<QString, int> words;
    QHash<QString, int> domains;
};

const Index& index()
{
    // Built from known() on first use. Storing bare positions works because that table is const
    // and keeps its order.
    static const Index built = [] {
        Index out;
        for (int i = 0; i < known().size(); ++i)
            for (const QString& needle : known()[i].needles) {
                // The dot alone sorts a needle: "outlook" goes to words, "live.com" to domains.
                QHash<QString, int>& into = needle.contains(u'.') ? out.domains : out.words;
                if (!into.contains(needle))
                    into.insert(needle, i);
            }
        return out;
    }();
    return built;
}

// Wraps the view as a QString without copying its characters, which is enough because the wrapper
// lives only for this lookup. A missing key gives -1, since 0 is a real position.
int lookUp(const QHash<QString, int>& table, QStringView key)
{
    return table.value(QString::fromRawData(key.data(), key.size()), -1);
}

// Changes the first character only, so "my-site" becomes "My-site".
QString capitalised(QStringView label)
{
    QString out = label.toString();
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

// Tries the labels as match words and the endings of the host as full domains, then keeps the
// lowest position. In "console.aws.amazon.com", "aws" gives 3 and "amazon" gives 4, so the answer
// is AWS. Needles are lower-case and compared exactly, so the host has to be lower-case too.
std::optional<QString> fromHost(const QString& host)
{
    int best = -1;
    auto consider = [&best](int found) {
        if (found >= 0 && (best < 0 || found < best))
            best = found;
    };
    qsizetype start = 0;
    // Runs one step past the end so that the last label, which has no dot after it, is handled as
    // well.
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != u'.')
            continue;
        // Skips the empty label left by a leading dot or by two dots in a row.
        if (i > start)
            consider(lookUp(index().words, QStringView(host).sliced(start, i - start)));
        // The host from this label on: a full domain matches itself and every host under it.
        if (start < host.size())
            consider(lookUp(index().domains, QStringView(host).sliced(start)));
        start = i + 1;
    }
    if (best >= 0)
        return known()[best].name;
    // Asked only when no needle matched: the host may still have a site key listed in groups().
    if (const std::optional<QString> key = VaultDomains::siteKey(host))
        if (const auto group = groups().constFind(*key); group != groups().constEnd())
            return *group;
    return std::nullopt;
}

// Looks up whole words only: "Lloyds Bank" is found through "lloyds", but "Hugging Face" is not,
// as its needle "huggingface" is a single word.
std::optional<QString> fromTitle(const QString& title)
{
    int best = -1;
    // Positions below refer to this copy, not to the title, because lower-casing can change a
    // text's length.
    const QString lower = title.toLower();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        // A hyphen belongs to the word, so "deutsche-bank" can match in one piece. A dot ends it,
        // so "live.com" is read as "live" and "com".
        if (i < lower.size() && (lower[i].isLetterOrNumber() || lower[i] == u'-'))
            continue;
        if (i > start) {
            const int found = lookUp(index().words, QStringView(lower).sliced(start, i - start));
            if (found >= 0 && (best < 0 || found < best))
                best = found;
        }
        start = i + 1;
    }
    return best >= 0 ? std::optional<QString>(known()[best].name) : std::nullopt;
}

// Forms a name when no brand is known. With the domain data loaded it takes the first label of the
// registrable domain, so "example.co.uk" gives "Example"; otherwise it picks a label by
// elimination.
std::optional<QString> madeFromHost(const QString& host)
{
    if (VaultDomains::isLoaded()) {
        const std::optional<QString> domain = VaultDomains::registrable(host);
        if (domain && domain->contains(u'.')) {
            const QStringView first = QStringView(*domain).first(domain->indexOf(u'.'));
            // A first label made of digits alone is not taken here and is left to the walk below.
            if (std::any_of(first.begin(), first.end(), [](QChar c) { return !c.isDigit(); }))
                return capitalised(first);
        }
    }
    QString bare = host;
    bare.remove(QLatin1String("www."));
    const QStringList labels = bare.split(u'.', Qt::SkipEmptyParts);
    // Goes from right to left past the common endings: "shop.example.co.uk" skips "uk" and "co"
    // and gives "Example". A host of common labels only, such as "dev.io", gives nothing.
    for (auto label = labels.crbegin(); label != labels.crend(); ++label)
        if (!commonLabels().contains(*label))
            return capitalised(*label);
    return std::nullopt;
}

} // namespace

const QList<Brand>& known()
{
    // Position is priority: AWS stands before Amazon, and swapping them would name AWS consoles
    // Amazon. Write needles in lower case. A needle with a dot is not compared with title words,
    // so "chase.com" leaves a title containing "chase" alone.
    static const QList<Brand> table {
        {"Google", {"google", "gmail", "youtube", "gstatic"}},
        {"Apple", {"apple", "icloud", "appleid"}},
        {"Microsoft",
            {"microsoft", "outlook", "xbox", "azure", "hotmail", "microsoftonline", "live.com", "office.com"}},
        {"AWS", {"aws", "amazonaws"}},
        {"Amazon", {"amazon"}},
        {"GitHub", {"github"}},
        {"GitLab", {"gitlab"}},
        {"Stripe", {"stripe"}},
        {"Slack", {"slack"}},
        {"Shopify", {"shopify"}},
        {"Netflix", {"netflix"}},
        {"Facebook", {"facebook", "fb.com"}},
        {"Instagram", {"instagram"}},
        {"WhatsApp", {"whatsapp"}},
        {"LinkedIn", {"linkedin"}},
        {"X", {"twitter", "x.com"}},
        {"Spotify", {"spotify"}},
        {"PayPal", {"paypal"}},
        {"Dropbox", {"dropbox"}},
        {"Zoom", {"zoom", "zoom.us"}},
        {"Airbnb", {"airbnb"}},
        {"Twitch", {"twitch"}},
        {"Discord", {"discord"}},
        {"Reddit", {"reddit"}},
        {"Telegram", {"telegram"}},
        {"Adobe", {"adobe"}},
        {"Atlassian", {"atlassian", "bitbucket", "jira", "trello"}},
        {"TikTok", {"tiktok"}},
        {"Notion", {"notion"}},
        {"Figma", {"figma"}},
        {"Linear", {"linear.app"}},
        {"Vercel", {"vercel"}},
        {"Supabase", {"supabase"}},
        {"Cloudflare", {"cloudflare"}},
        {"OpenAI", {"openai", "chatgpt"}},
        {"Anthropic", {"anthropic", "claude.ai"}},
        {"Firebase", {"firebase"}},
        {"Sentry", {"sentry"}},
        {"DigitalOcean", {"digitalocean"}},
        {"npm", {"npmjs"}},
        {"Hugging Face", {"huggingface"}},
        {"Lemon Squeezy", {"lemonsqueezy"}},
        {"Mapbox", {"mapbox"}},
        {"Twilio", {"twilio"}},
        {"Resend", {"resend.com"}},
        {"Uber", {"uber"}},
        {"eBay", {"ebay"}},
        {"HSBC", {"hsbc"}},
        {"Barclays", {"barclays", "barclaycard"}},
        {"Lloyds Bank", {"lloydsbank", "lloyds"}},
        {"NatWest", {"natwest"}},
        {"Santander", {"santander"}},
        {"Halifax", {"halifax"}},
        {"Nationwide", {"nationwide"}},
        {"TSB", {"tsb"}},
        {"Monzo", {"monzo"}},
        {"Revolut", {"revolut"}},
        {"Wise", {"transferwise", "wise.com"}},
        {"Starling Bank", {"starlingbank"}},
        {"Emirates NBD", {"emiratesnbd"}},
        {"ADCB", {"adcb"}},
        {"FAB", {"bankfab"}},
        {"Mashreq", {"mashreq", "mashreqbank"}},
        {"Al Rajhi Bank", {"alrajhibank", "alrajhi"}},
        {"SNB", {"alahli", "snbonline", "snb.com"}},
        {"Riyad Bank", {"riyadbank"}},
        {"Emirates", {"emirates.com"}},
        {"American Express", {"americanexpress", "amex"}},
        {"Chase", {"chase.com"}},
        {"Klarna", {"klarna"}},
        {"N26", {"n26.com"}},
        {"bunq", {"bunq"}},
        {"Deutsche Bank", {"deutsche-bank", "db.com"}},
        {"Bank of America", {"bankofamerica"}},
        {"Wells Fargo", {"wellsfargo"}},
    };
    return table;
}

const QHash<QString, QString>& groups()
{
    static const QHash<QString, QString> table {
        {"=google", "Google"}, {"=apple", "Apple"}, {"=microsoft", "Microsoft"}, {"=amazon", "Amazon"}};
    return table;
}

const QSet<QString>& commonLabels()
{
    // Compared exactly and in lower case, and consulted only by the label walk in madeFromHost().
    static const QSet<QString> labels {
        "com", "co", "org", "net", "io", "ai", "app", "dev", "uk", "ae", "us", "de", "fr", "gov", "edu", "me", "info"};
    return labels;
}

// Host matches come before title matches, so a login titled "Google" on a github.com site is named
// GitHub.
std::optional<QString> brand(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::login)
        return std::nullopt;
    const QString website = record.value(QStringLiteral("Website")).value_or(QString());
    // When VaultSites finds no host in the field, the text cleaned by VaultDomains stands in for
    // matching needles.
    std::optional<QString> hostText = VaultSites::host(website);
    if (!hostText)
        hostText = VaultDomains::clean(website);
    // A text without a dot is not tried against the needles as a host; the title gets its turn
    // instead.
    if (hostText && hostText->contains(u'.'))
        if (std::optional<QString> found = fromHost(*hostText))
            return found;
    if (std::optional<QString> found = fromTitle(record.title))
        return found;
    const std::optional<QString> host = VaultSites::host(website);
    if (!host)
        return std::nullopt;
    return madeFromHost(*host);
}

} // namespace VaultBrands
