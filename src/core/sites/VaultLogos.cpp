/*
 * Finds the mark for a record by reducing the record to a brand name and looking that name up in
 * two constant tables, logo files before drawn badges. For a bank record the account numbers are
 * tried first, then the bank named in a card's or bank's text fields, and last the record's
 * general name. Free text passes through brandName, which returns table keys, so its result can go
 * straight to named.
 */
#include "core/sites/VaultLogos.h"

#include "core/cards/VaultCards.h"
#include "core/sites/VaultBrands.h"

#include <QRegularExpression>

namespace VaultLogos {

namespace {

// Brands after "Amazon" come from the one-colour icon set, filed under "si-" and the brand in
// lower case without spaces.
QString simpleIcon(const QString& brand)
{
    // "Starling Bank" becomes "si-starlingbank".
    return QStringLiteral("si-") + brand.toLower().remove(u' ');
}

} // namespace

const Files& files()
{
    // A function-local static is built once even when two threads reach it first together.
    static const Files table = [] {
        Files made = {
            { "Apple", "apple" }, { "Google", "google-icon" }, { "Firefox", "firefox" }, { "Edge", "microsoft-edge" },
            { "1Password", "1password" }, { "Bitwarden", "bitwarden" }, { "LastPass", "lastpass" },
            { "OpenAI", "openai-icon" }, { "Stripe", "stripe" }, { "AWS", "aws" }, { "GitHub", "github-icon" },
            { "GitLab", "gitlab-icon" }, { "Slack", "slack-icon" }, { "SendGrid", "sendgrid-icon" },
            { "Resend", "resend-icon" }, { "Hugging Face", "hugging-face-icon" }, { "npm", "npm-icon" },
            { "Shopify", "shopify" }, { "DigitalOcean", "digital-ocean-icon" }, { "Twilio", "twilio-icon" },
            { "Supabase", "supabase-icon" }, { "Vercel", "vercel-icon" }, { "Cloudflare", "cloudflare-icon" },
            { "Lemon Squeezy", "lemonsqueezy" }, { "Firebase", "firebase-icon" }, { "Mapbox", "mapbox-icon" },
            { "Sentry", "sentry-icon" }, { "Postgres", "postgresql" }, { "Redis", "redis" }, { "Chrome", "chrome" },
            { "Safari", "safari" }, { "Anthropic", "anthropic-icon" }, { "Gemini", "google-gemini" },
            { "Groq", "groq" }, { "Mistral", "mistral-ai-icon" }, { "Perplexity", "perplexity-icon" },
            { "Replicate", "replicate" }, { "Notion", "notion-icon" }, { "Linear", "linear-icon" },
            { "Figma", "figma" }, { "Netflix", "netflix-icon" }, { "Microsoft", "microsoft-icon" },
            { "Facebook", "facebook" }, { "Instagram", "instagram-icon" }, { "LinkedIn", "linkedin-icon" },
            { "X", "x" }, { "Spotify", "spotify-icon" }, { "PayPal", "paypal" }, { "Dropbox", "dropbox" },
            { "Zoom", "zoom-icon" }, { "WhatsApp", "whatsapp-icon" }, { "Airbnb", "airbnb-icon" },
            { "YouTube", "youtube-icon" }, { "Twitch", "twitch" }, { "Discord", "discord-icon" },
            { "Reddit", "reddit-icon" }, { "Telegram", "telegram" }, { "Adobe", "adobe-icon" },
            { "Trello", "trello" }, { "Atlassian", "atlassian" }, { "Jira", "jira" }, { "Visa", "visa" },
            { "Mastercard", "mastercard" }, { "TikTok", "tiktok-icon" },
        };
        // A brand whose file follows the "si-" pattern needs only its name here; one with any
        // other file name belongs in the pairs above. The name is the key that file() compares in
        // exact case, so changing its spelling breaks lookups.
        for (const char* brand : { "Amazon", "HSBC", "Barclays", "Monzo", "Revolut", "Wise", "Starling Bank",
                 "American Express", "Chase", "eBay", "Uber", "Klarna", "JCB", "Discover", "Diners Club", "N26",
                 "bunq", "Deutsche Bank", "iCloud", "Bank of America", "Wells Fargo", "Apple Pay", "Emirates" })
            made.append({ QString::fromUtf8(brand), simpleIcon(QString::fromUtf8(brand)) });
        return made;
    }();
    return table;
}

// The key and the name inside the badge can differ: "FAB" holds "First Abu Dhabi Bank". Lookups go
// by the key alone.
const Badges& badges()
{
    static const Badges table = {
        { "Lloyds Bank", { "Lloyds Bank", 0x006A4D, "L" } },
        { "NatWest", { "NatWest", 0x42145F, "NW" } },
        { "Santander", { "Santander", 0xEC0000, "S" } },
        { "Halifax", { "Halifax", 0x005EB8, "H" } },
        { "Nationwide", { "Nationwide", 0x1D2A5B, "N" } },
        { "TSB", { "TSB", 0x00539F, "TSB" } },
        { "Emirates NBD", { "Emirates NBD", 0x072B61, "ENBD" } },
        { "ADCB", { "ADCB", 0xE21F26, "ADCB" } },
        { "FAB", { "First Abu Dhabi Bank", 0x0E2F5A, "FAB" } },
        { "Mashreq", { "Mashreq", 0xF26722, "M" } },
        { "Al Rajhi Bank", { "Al Rajhi Bank", 0x1B3F93, "AR" } },
        { "SNB", { "Saudi National Bank", 0x00843D, "SNB" } },
        { "Riyad Bank", { "Riyad Bank", 0x0B5DA7, "RB" } },
        { "mada", { "mada", 0x259BD6, "mada" } },
        { "UnionPay", { "UnionPay", 0xD7171F, "UP" } },
        { "Maestro", { "Maestro", 0x0099DF, "M" } },
    };
    return table;
}

// A linear search in exact case; if a name were listed twice, the first entry would win.
std::optional<QString> file(const QString& name)
{
    for (const auto& [brand, file] : files())
        if (brand == name)
            return file;
    return std::nullopt;
}

std::optional<VaultBanks::Bank> badge(const QString& name)
{
    for (const auto& [key, bank] : badges())
        if (key == name)
            return bank;
    return std::nullopt;
}

bool hasLogo(const QString& name)
{
    return file(name) || badge(name);
}

std::optional<Mark> named(const QString& name)
{
    // A name present in both tables gets its logo file, and the badge is not looked at.
    if (std::optional<QString> found = file(name))
        return Mark::logo(*found);
    if (std::optional<VaultBanks::Bank> found = badge(name))
        return Mark::badge(*found);
    return std::nullopt;
}

// Returns the name in the table's own spelling, whatever the case in bankName, so that named can
// find it.
std::optional<QString> brandName(const QString& bankName)
{
    // The patterns are made once: this runs for every card and bank tile drawn.
    struct Candidate {
        QString name;
        // Both this and the searched text are lower-cased, which makes the comparison ignore case.
        QString lower;
        // Confirms that the name stands as a whole word, which the plain search on `lower` cannot
        // tell.
        QRegularExpression word;
    };
    static const QList<Candidate> patterns = [] {
        QList<Candidate> made;
        // The name is escaped so that its characters are taken literally, and Unicode properties
        // make "\b" treat accented and non-Latin letters as part of a word.
        auto add = [&](const QString& candidate) {
            // Leaves out "X", which would match any lone letter x, while three-character names
            // such as "TSB" and "N26" stay.
            if (candidate.size() > 2)
                made.append({ candidate, candidate.toLower(),
                    QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(candidate.toLower())
                            + QStringLiteral("\\b"),
                        QRegularExpression::UseUnicodePropertiesOption) });
        };
        // Files go in before badges, so when two matching names have the same length the one with
        // a logo file is kept.
        for (const auto& entry : files())
            add(entry.first);
        for (const auto& entry : badges())
            add(entry.first);
        return made;
    }();
    const QString lower = bankName.toLower();
    // The longest match wins: "Emirates NBD Dubai" first matches "Emirates" with 8 characters,
    // then "Emirates NBD" with 12 replaces it. Only a strictly longer name replaces an earlier
    // one, and names that are not longer skip both searches.
    std::optional<QString> best;
    // A name matches as a whole word only where it stands at all: the plain search rules out
    // nearly every name before its expression is run.
    for (const Candidate& candidate : patterns)
        if ((!best || candidate.name.size() > best->size()) && lower.contains(candidate.lower)
            && candidate.word.match(lower).hasMatch())
            best = candidate.name;
    return best;
}

std::optional<QString> network(const VaultRecord& record)
{
    // A record without a card number is looked up as empty text.
    if (std::optional<VaultCards::Network> found = VaultCards::network(record.value("Card number").value_or(QString())))
        return found->name;
    return std::nullopt;
}

std::optional<QString> issuer(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::card && record.kind != VaultRecord::Kind::bank)
        return std::nullopt;
    // Found once before the loop, since each candidate is compared with it. For a record without a
    // recognised network it is empty, and then the first brand found is accepted.
    const std::optional<QString> cardNetwork = network(record);
    // The explicit fields come before the title. On a card whose network is "Visa", with "Visa" as
    // Bank and "Monzo" as title, the first brand is passed over and the title gives "Monzo".
    for (const std::optional<QString>& candidate : { record.value("Bank"), record.value("Issuer"),
             std::optional<QString>(record.title) }) {
        if (!candidate || candidate->isEmpty())
            continue;
        // An unrecognised bank name does not end the search; the next field still gets its turn.
        const std::optional<QString> brand = brandName(*candidate);
        if (!brand)
            continue;
        // A bank name that only names the card's own network says nothing about who issued it.
        if (!cardNetwork || *brand != *cardNetwork)
            return brand;
    }
    return std::nullopt;
}

namespace {

// Identifies a bank from its account numbers rather than from text, and only for bank records; for
// the other kinds it gives none, so callers need not check the kind first.
std::optional<VaultBanks::Bank> bankOf(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::bank)
        return std::nullopt;
    return VaultBanks::bank(record.value("IBAN"), record.value("Sort code or routing"));
}

// Drops a name that neither table holds, so whatever passes can be drawn through named.
std::optional<QString> ifKnown(const std::optional<QString>& name)
{
    return name && hasLogo(*name) ? name : std::nullopt;
}

} // namespace

std::optional<QString> name(const VaultRecord& record)
{
    // This name is returned without a check against the tables, so named may find nothing for it.
    // markOf copes by treating the bank separately and drawing its own badge.
    if (std::optional<VaultBanks::Bank> bank = bankOf(record))
        return bank->name;
    switch (record.kind) {
    case VaultRecord::Kind::secret: {
        const std::optional<QString> provider = record.provider();
        // A provider counts only if it has a logo file; a name found just among the badges is
        // refused.
        return provider && file(*provider) ? provider : std::nullopt;
    }
    case VaultRecord::Kind::card:
        // A card is named after its network, not its bank; the bank's mark comes from issuer,
        // which markOf asks first.
        return ifKnown(network(record));
    default:
        // Also reached by a bank record whose numbers identified no bank.
        return ifKnown(VaultBrands::brand(record));
    }
}

namespace {

// A record's mark; its name, the last thing looked at, is asked for only when needed.
template <typename Name>
std::optional<Mark> markOf(const VaultRecord& record, const Name& nameOf)
{
    // A bank known by its numbers ends the search here: a brand found inside its name supplies the
    // mark, and otherwise the bank is its own badge.
    if (std::optional<VaultBanks::Bank> bank = bankOf(record)) {
        if (std::optional<QString> brand = brandName(bank->name))
            return named(*brand);
        return Mark::badge(*bank);
    }
    // Asked before the name so that a card shows the bank that issued it, and its network only
    // when no issuer is recognised.
    if (std::optional<QString> brand = issuer(record))
        return named(*brand);
    if (const std::optional<QString> found = nameOf())
        return named(*found);
    return std::nullopt;
}

} // namespace

std::optional<Mark> mark(const VaultRecord& record)
{
    return markOf(record, [&record] { return name(record); });
}

// Saves working out the name again. An empty knownName means the record has no name and is not
// looked up afresh; the bank and issuer steps still run first, so a mark can result even then.
std::optional<Mark> mark(const VaultRecord& record, const std::optional<QString>& knownName)
{
    return markOf(record, [&knownName] { return knownName; });
}

// Anything other than a letter or number separates words, so "e-mail box" gives "EM". One word
// gives one character, and text without letters or numbers gives an empty result.
QString letters(const QString& text)
{
    static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // Skipping empty parts guarantees that each word has a first character for the loop to read.
    const QStringList words = text.split(split, Qt::SkipEmptyParts);
    QString made;
    // A character outside the basic plane takes two code units; taking both keeps the surrogate
    // pair whole.
    for (qsizetype i = 0; i < qMin<qsizetype>(2, words.size()); ++i)
        made += words[i].left(words[i].at(0).isHighSurrogate() ? 2 : 1).toUpper();
    return made;
}

} // namespace VaultLogos
