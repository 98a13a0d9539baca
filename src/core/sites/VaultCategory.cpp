/*
 * Sorts a record into one category and supplies the name and symbol each category is shown with.
 * of() tries the record's own "Category" field first, then the site's host in the table of known
 * names, then bank names, and last the keywords in words(), ending at other. Each step returns as
 * soon as it has an answer, so the order of the steps settles conflicts. The order inside lists()
 * and words() matters as well, because the first entry wins in both.
 */
#include "core/sites/VaultCategory.h"

#include "core/cards/VaultCardColours.h"
#include "core/sites/VaultDomains.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"

namespace {

// What a category is shown with, as pointers to string literals, so returning it by value copies
// no text.
struct Names {
    const char* en;
    const char* ar;
    const char* symbol;
};

// The single source for shown() and symbol(). The switch has no default label, so a compiler that
// warns about unhandled enum values can point out a new category without a case here.
Names names(VaultCategory category)
{
    switch (category) {
    case VaultCategory::banking:
        return {"Banking", "البنوك", "building.columns"};
    case VaultCategory::shopping:
        return {"Shopping", "التسوق", "bag"};
    case VaultCategory::social:
        return {"Social", "التواصل الاجتماعي", "bubble.left.and.bubble.right"};
    case VaultCategory::work:
        return {"Work", "العمل", "briefcase"};
    case VaultCategory::email:
        return {"Email", "البريد", "envelope"};
    case VaultCategory::government:
        return {"Government", "الحكومة", "building.2"};
    case VaultCategory::travel:
        return {"Travel", "السفر", "airplane"};
    case VaultCategory::entertainment:
        return {"Entertainment", "الترفيه", "play.tv"};
    case VaultCategory::health:
        return {"Health", "الصحة", "cross.case"};
    case VaultCategory::education:
        return {"Education", "التعليم", "graduationcap"};
    case VaultCategory::utilities:
        return {"Bills and utilities", "الفواتير والخدمات", "bolt"};
    case VaultCategory::developer:
        return {"Developer", "المطورون", "chevron.left.forwardslash.chevron.right"};
    // Leaves the switch for the return below it, which also serves a value outside the enum and
    // gives the function a result on every path.
    case VaultCategory::other:
        break;
    }
    return {"Other", "أخرى", "square.grid.2x2"};
}

// Tokens are the runs of letters and numeric characters.
bool isTokenCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// Applies one of three rules, depending on the keyword: with a dot or space it may stand anywhere
// in the text, a short one must equal a whole token, and one of five or more characters may also
// sit inside a token. Nothing is folded here, so text and keyword must already be lower-case.
bool keywordMatches(const QString& text, const QStringList& tokens, const QString& keyword)
{
    // Tokens never contain a dot or a space, so ".gov" or "car hire" could not be found among them
    // and is searched for in the full text.
    if (keyword.contains(u'.') || keyword.contains(u' '))
        return text.contains(keyword);
    if (tokens.contains(keyword))
        return true;
    // Keeps short keywords from matching inside unrelated words: "air" must not claim "repair",
    // nor "tax" claim "taxi". At five characters "store" is long enough to be found in
    // "bookstore".
    if (keyword.size() < 5)
        return false;
    return std::any_of(
        tokens.begin(), tokens.end(), [&keyword](const QString& token) { return token.contains(keyword); });
}

} // namespace

// Asks VaultL::t at every call instead of keeping the result. of() also compares a record's own
// category with this text.
QString shown(VaultCategory category)
{
    const Names n = names(category);
    return VaultL::t(QString::fromUtf8(n.en), QString::fromUtf8(n.ar));
}

// The symbol name does not depend on the language.
QString symbol(VaultCategory category)
{
    return QString::fromUtf8(names(category).symbol);
}

namespace VaultCategories {

// Site names by category, in lower case and with at least two labels, since of() does not look up
// a single label. A name covers the hosts under it unless a longer one is listed: "gov.uk" makes a
// council's site government, while "tfl.gov.uk" is travel and "birmingham.gov.uk" is utilities.
const QList<std::pair<VaultCategory, QStringList>>& lists()
{
    // For a name listed twice the earlier category counts: "sky.com" stands under entertainment
    // and utilities and ends up as entertainment. Moving a category up or down can therefore
    // change results.
    static const QList<std::pair<VaultCategory, QStringList>> table {
        {VaultCategory::banking,
            {"hsbc.co.uk", "barclays.co.uk", "lloydsbank.com", "natwest.com", "santander.co.uk", "halifax.co.uk",
                "nationwide.co.uk", "tsb.co.uk", "monzo.com", "starlingbank.com", "revolut.com", "wise.com",
                "chase.com", "bankofamerica.com", "wellsfargo.com", "citi.com", "capitalone.com", "americanexpress.com",
                "discover.com", "usbank.com", "emiratesnbd.com", "adcb.com", "bankfab.com", "mashreq.com", "rakbank.ae",
                "alrajhibank.com.sa", "alahli.com", "riyadbank.com", "n26.com", "bunq.com", "deutsche-bank.de",
                "ing.com", "paypal.com", "venmo.com", "westernunion.com", "remitly.com", "vanguard.com", "fidelity.com",
                "schwab.com", "robinhood.com", "trading212.com", "hl.co.uk", "coinbase.com", "binance.com",
                "kraken.com", "klarna.com", "clearpay.co.uk", "tabby.ai", "tamara.co"}},
        {VaultCategory::shopping,
            {"amazon.com", "amazon.co.uk", "amazon.sa", "amazon.ae", "ebay.com", "ebay.co.uk", "etsy.com",
                "walmart.com", "target.com", "bestbuy.com", "costco.com", "argos.co.uk", "johnlewis.com",
                "currys.co.uk", "tesco.com", "sainsburys.co.uk", "asda.com", "ocado.com", "waitrose.com", "aldi.co.uk",
                "ikea.com", "noon.com", "namshi.com", "carrefouruae.com", "aliexpress.com", "temu.com", "shein.com",
                "zara.com", "asos.com", "next.co.uk", "marksandspencer.com", "deliveroo.co.uk", "ubereats.com",
                "just-eat.co.uk", "doordash.com", "talabat.com", "instacart.com", "vinted.co.uk", "depop.com",
                "gumtree.com", "dubizzle.com"}},
        {VaultCategory::social,
            {"facebook.com", "instagram.com", "x.com", "twitter.com", "tiktok.com", "snapchat.com", "linkedin.com",
                "reddit.com", "pinterest.com", "tumblr.com", "threads.net", "mastodon.social", "bsky.app",
                "discord.com", "whatsapp.com", "telegram.org", "signal.org", "messenger.com", "quora.com",
                "nextdoor.com"}},
        {VaultCategory::work,
            {"slack.com", "notion.so", "trello.com", "asana.com", "monday.com", "clickup.com", "basecamp.com",
                "airtable.com", "miro.com", "zoom.us", "office.com", "microsoft365.com", "dropbox.com", "box.com",
                "wetransfer.com", "canva.com", "docusign.com", "docusign.net", "salesforce.com", "hubspot.com",
                "zendesk.com", "intercom.com", "freshdesk.com", "pipedrive.com", "xero.com", "quickbooks.intuit.com",
                "sage.com", "freeagent.com", "gusto.com", "deel.com", "rippling.com", "upwork.com", "fiverr.com",
                "freelancer.com", "1password.com", "bitwarden.com", "lastpass.com", "dashlane.com",
                "keepersecurity.com", "calendly.com", "loom.com", "atlassian.com"}},
        {VaultCategory::email,
            {"gmail.com", "outlook.com", "hotmail.com", "live.com", "yahoo.com", "aol.com", "icloud.com", "proton.me",
                "protonmail.com", "zoho.com", "fastmail.com", "gmx.com", "mail.com", "yandex.com", "tuta.com",
                "hey.com", "google.com"}},
        {VaultCategory::government,
            {"gov.uk", "hmrc.gov.uk", "dvla.gov.uk", "absher.sa", "my.gov.sa", "zatca.gov.sa", "moi.gov.sa", "u.ae",
                "uaepass.ae", "icp.gov.ae", "dubai.ae", "irs.gov", "usa.gov", "ssa.gov", "login.gov", "uscis.gov",
                "canada.ca", "cra-arc.gc.ca", "my.gov.au", "ato.gov.au", "servicesaustralia.gov.au"}},
        {VaultCategory::travel,
            {"booking.com", "expedia.com", "airbnb.com", "tripadvisor.com", "hotels.com", "skyscanner.net", "kayak.com",
                "trivago.com", "agoda.com", "trainline.com", "nationalrail.co.uk", "tfl.gov.uk", "amtrak.com",
                "eurostar.com", "uber.com", "lyft.com", "careem.com", "bolt.eu", "britishairways.com", "emirates.com",
                "etihad.com", "qatarairways.com", "saudia.com", "flydubai.com", "easyjet.com", "ryanair.com",
                "lufthansa.com", "airfrance.com", "klm.com", "united.com", "delta.com", "aa.com", "virginatlantic.com",
                "marriott.com", "hilton.com", "ihg.com", "hyatt.com", "accor.com", "hertz.com", "avis.com",
                "enterprise.com", "europcar.com", "sixt.com"}},
        {VaultCategory::entertainment,
            {"netflix.com", "disneyplus.com", "primevideo.com", "hulu.com", "max.com", "youtube.com", "spotify.com",
                "tidal.com", "deezer.com", "soundcloud.com", "twitch.tv", "steampowered.com", "epicgames.com",
                "playstation.com", "xbox.com", "nintendo.com", "ea.com", "ubisoft.com", "roblox.com", "bbc.co.uk",
                "itv.com", "channel4.com", "sky.com", "nowtv.com", "mbc.net", "osn.com", "audible.com", "audible.co.uk",
                "goodreads.com", "wattpad.com", "patreon.com", "substack.com", "crunchyroll.com", "paramountplus.com",
                "peacocktv.com", "dazn.com", "vimeo.com", "pandora.com", "anghami.com", "kobo.com"}},
        {VaultCategory::health,
            {"myfitnesspal.com", "strava.com", "fitbit.com", "peloton.com", "headspace.com", "calm.com", "zocdoc.com",
                "nhs.uk", "bupa.co.uk", "axahealth.co.uk", "vitality.co.uk", "cigna.com", "aetna.com", "uhc.com",
                "boots.com", "cvs.com", "walgreens.com", "patientaccess.com", "mychart.com", "seha.ae"}},
        {VaultCategory::education,
            {"coursera.org", "udemy.com", "edx.org", "khanacademy.org", "duolingo.com", "babbel.com", "busuu.com",
                "memrise.com", "codecademy.com", "skillshare.com", "pluralsight.com", "blackboard.com",
                "instructure.com", "moodle.org", "classroom.google.com", "open.ac.uk", "brilliant.org", "quizlet.com"}},
        {VaultCategory::utilities,
            {"britishgas.co.uk", "octopus.energy", "edfenergy.com", "eonenergy.com", "ovoenergy.com",
                "scottishpower.co.uk", "thameswater.co.uk", "bt.com", "virginmedia.com", "sky.com", "ee.co.uk",
                "vodafone.co.uk", "o2.co.uk", "three.co.uk", "talktalk.co.uk", "tvlicensing.co.uk", "birmingham.gov.uk",
                "att.com", "verizon.com", "t-mobile.com", "xfinity.com", "pge.com", "coned.com", "dewa.gov.ae",
                "etisalat.ae", "du.ae", "stc.com.sa", "se.com.sa", "sewa.gov.ae"}},
        {VaultCategory::developer,
            {"github.com", "gitlab.com", "bitbucket.org", "developer.apple.com", "aws.amazon.com",
                "console.cloud.google.com", "portal.azure.com", "vercel.com", "netlify.com", "heroku.com",
                "digitalocean.com", "cloudflare.com", "linode.com", "fly.io", "render.com", "supabase.com", "npmjs.com",
                "pypi.org", "crates.io", "rubygems.org", "docker.com", "nuget.org", "sentry.io", "datadoghq.com",
                "newrelic.com", "twilio.com", "sendgrid.com", "mailgun.com", "resend.com", "postmarkapp.com",
                "namecheap.com", "godaddy.com", "porkbun.com", "jetbrains.com", "stackoverflow.com"}},
    };
    return table;
}

// lists() turned round into name to category, built once on first use, so that of() needs one
// lookup for each name it tries.
const QHash<QString, VaultCategory>& known()
{
    static const QHash<QString, VaultCategory> table = [] {
        QHash<QString, VaultCategory> out;
        // The existing entry is kept when a name comes up again; a plain insert would replace it
        // and let the last category win.
        for (const auto& [category, names] : lists())
            for (const QString& name : names)
                if (!out.contains(name))
                    out.insert(name, category);
        return out;
    }();
    return table;
}

// Keywords for records whose site is not listed, tried from top to bottom. "Travel insurance"
// contains a keyword of travel and one of health, and becomes travel because that row comes first.
const QList<std::pair<VaultCategory, QStringList>>& words()
{
    // Length changes how a keyword behaves, see keywordMatches(): "bank" needs a word of its own,
    // while "broker" is also found in "brokerage". Write keywords in lower case, as the title is
    // lower-cased before the comparison.
    static const QList<std::pair<VaultCategory, QStringList>> table {
        {VaultCategory::government,
            {".gov", "gov.", "council", "ministry", "tax", "passport", "visa", "embassy", "absher"}},
        {VaultCategory::banking,
            {"bank", "credit", "card", "loan", "invest", "pension", "mortgage", "finance", "pay", "wallet", "crypto",
                "broker", "savings", "bourse", "exchange"}},
        {VaultCategory::travel,
            {"air", "airline", "airways", "flight", "hotel", "travel", "trip", "rail", "train", "booking", "rent",
                "car hire"}},
        {VaultCategory::health,
            {"health", "clinic", "hospital", "pharmacy", "medical", "dental", "doctor", "gym", "fitness", "insurance"}},
        {VaultCategory::education,
            {"school", "university", ".edu", "ac.uk", "college", "academy", "learn", "course", "student"}},
        {VaultCategory::utilities,
            {"energy", "electric", "water", "gas", "broadband", "mobile", "telecom", "internet", "fibre", "phone"}},
        {VaultCategory::shopping, {"shop", "store", "market", "buy", "mall", "boutique", "deals"}},
        {VaultCategory::entertainment,
            {"tv", "music", "game", "games", "play", "stream", "movie", "cinema", "radio", "podcast"}},
        {VaultCategory::email, {"mail"}},
        {VaultCategory::developer, {"dev", "api", "cloud", "git", "console", "admin", "server", "hosting", "domain"}},
    };
    return table;
}

// Works for records of any kind, not only logins; a record without a website skips the host lookup
// and is judged by its title.
VaultCategory of(const VaultRecord& record)
{
    // The record's own choice beats every guess. Text that names no category is not an error: the
    // steps below then decide as if the field were absent.
    if (const std::optional<QString> own = record.value(QStringLiteral("Category"))) {
        const QString lower = own->toLower();
        // Accepts the raw value in any case, or the shown name exactly as shown() returns it at
        // this moment.
        for (VaultCategory category : allCases<VaultCategory>())
            if (rawValue(category).toLower() == lower || shown(category) == *own)
                return category;
    }

    // A missing field and a text without a usable host both end up as an empty string, which the
    // later steps can join to the title without a check.
    const QString host
        = VaultSites::host(record.value(QStringLiteral("Website")).value_or(QString())).value_or(QString());
    if (!host.isEmpty()) {
        // The most specific listed name wins: the full host, then each parent down to two labels.
        QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
        // For "eu.console.aws.amazon.com" the lookups go on until "aws.amazon.com" gives
        // developer, before "amazon.com" could give shopping. The walk stops at two labels, so a
        // bare "com" is never looked up.
        while (labels.size() > 1) {
            if (const auto found = known().constFind(labels.join(u'.')); found != known().constEnd())
                return *found;
            labels.removeFirst();
        }
        // Reached when no ending of the host is listed; the registrable domain, as VaultDomains
        // works it out, gets one more lookup.
        if (const std::optional<QString> domain = VaultDomains::registrable(host))
            if (const auto found = known().constFind(*domain); found != known().constEnd())
                return *found;
    }

    // Title and host are checked together, so a bank can be recognised by either. This comes
    // before the keywords because government stands above banking in words() and could otherwise
    // claim a bank whose title mentions tax.
    if (VaultCardColours::bankName(record.title + QLatin1Char(' ') + host))
        return VaultCategory::banking;

    // The space in the middle keeps the end of the host and the start of the title from running
    // together into one token. With an empty host only extra spaces remain, and they produce no
    // tokens.
    const QString text = QLatin1Char(' ') + host + QLatin1Char(' ') + record.title.toLower() + QLatin1Char(' ');
    // Dots and hyphens split as spaces do: the host "my-shop.example.com" with the title "Corner"
    // gives "my", "shop", "example", "com" and "corner".
    QStringList tokens;
    // Start of the token being read, or -1 between tokens.
    qsizetype start = -1;
    // The index may reach text.size(), where inside is false without reading a character, so an
    // open token would be closed there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool inside = i < text.size() && isTokenCharacter(text[i]);
        if (inside && start < 0)
            start = i;
        else if (!inside && start >= 0) {
            tokens.append(text.mid(start, i - start));
            start = -1;
        }
    }
    // Category order comes before keyword order: all keywords of one row are tried before the next
    // row. "City water" passes the first five rows without a match and stops at "water" in
    // utilities.
    for (const auto& [category, keywords] : words())
        for (const QString& keyword : keywords)
            if (keywordMatches(text, tokens, keyword))
                return category;
    // Also the result for a record with neither a website nor a telling title.
    return VaultCategory::other;
}

} // namespace VaultCategories
