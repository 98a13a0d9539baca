#include "import/VaultNotes.h"

#include "text/RawEnum.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/records/VaultText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <array>

namespace VaultNotes {

namespace {

// Every pattern is compiled once, with Unicode classes (so \d takes Arabic-Indic digits and \s
// any white space) and a match limit, so that no text can make a search run away.
QRegularExpression pattern(const QString& source, bool caseless = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(QStringLiteral("(*LIMIT_MATCH=200000)") + source, options);
    re.optimize();
    return re;
}

#define NOTES_PATTERN(name, ...)                                                                                       \
    const QRegularExpression& name()                                                                                   \
    {                                                                                                                  \
        static const QRegularExpression re = pattern(__VA_ARGS__);                                                     \
        return re;                                                                                                     \
    }

NOTES_PATTERN(lineEndTags, QStringLiteral("</div>|<br>|<br/>|<br />|</p>|</li>|</h1>|</h2>|</h3>|</tr>"), true)
NOTES_PATTERN(anyTag, QStringLiteral("<[^>]+>"))
NOTES_PATTERN(fillerWords, QStringLiteral("\\b(passwords?|logins?|pins?|codes?|keys?|details)\\b"), true)
NOTES_PATTERN(fourDigits, QStringLiteral("\\d{4,}"))
NOTES_PATTERN(pinValue, QStringLiteral("^[0-9A-Za-z#*]{3,12}$"))
NOTES_PATTERN(cardDigits, QStringLiteral("(?<!\\d)(\\d{4}[ -]?\\d{4}[ -]?\\d{4}[ -]?\\d{1,7})(?!\\d)"))
NOTES_PATTERN(expiryDate, QStringLiteral("(?<!\\d)(0[1-9]|1[0-2])\\s?/\\s?(\\d{2}|20\\d{2})(?!\\d)"))
NOTES_PATTERN(ibanForm, QStringLiteral("\\b[A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4}){3,7}(?: ?[A-Z0-9]{1,3})?\\b"))
NOTES_PATTERN(seedWord, QStringLiteral("^[a-z]{3,8}$"))
NOTES_PATTERN(webAddress, QStringLiteral("(https?://)?([a-z0-9-]+\\.)+[a-z]{2,}(/[^\\s]*)?"), true)
NOTES_PATTERN(upperSetting, QStringLiteral("^[A-Z][A-Z0-9_]*_[A-Z0-9_]+$"))
NOTES_PATTERN(plainWords, QStringLiteral("^[A-Za-z ]+$"))
NOTES_PATTERN(listMarker, QStringLiteral("^\\s*(\\d{1,2}[.)]|[-•*])\\s*"))
NOTES_PATTERN(codeLine, QStringLiteral("^[A-Za-z0-9]{4,5}[- ]?[A-Za-z0-9]{4,5}$"))
NOTES_PATTERN(otpLink, QStringLiteral("otpauth://\\S+"))
NOTES_PATTERN(whiteSpace, QStringLiteral("\\s"))

#undef NOTES_PATTERN

bool fullMatch(const QRegularExpression& re, const QString& text)
{
    return re.match(text).hasMatch();
}

QString trimmedOf(const QString& text, QStringView chars)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && chars.contains(text.at(from)))
        ++from;
    while (to > from && chars.contains(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString trimmedOfSpaceAnd(const QString& text, QStringView chars)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from).isSpace() || chars.contains(text.at(from))))
        ++from;
    while (to > from && (text.at(to - 1).isSpace() || chars.contains(text.at(to - 1))))
        --to;
    return text.mid(from, to - from);
}

bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// The labelled-line vocabulary: each key with its label words, longest first (equal lengths keep
// the order they are listed in).
struct LabelKey {
    QString key;
    QStringList words;
};

const QList<LabelKey>& vocabulary()
{
    static const QList<LabelKey> table = [] {
        // Each row: the key, then its words, separated by "|".
        static const char* const raw[] = {
            "password|password|passwort|passcode|pass word|pwd|pw|pass|mot de passe|contraseña|كلمة السر",
            "username|username|user name|user|login|login id|user id|customer number|member number|account id",
            "email|email|e-mail|mail",
            "pin|pin|pin code|pin number|alarm code|door code|gate code|safe code|entry code|access code|lock code",
            "code|code|combination|combo",
            "website|website|site|url|web|link|portal",
            "network|network|ssid|wifi name|wi-fi name|network name",
            "licence|licence key|license key|licence|license|serial|serial number|product key|activation key",
            "cvv|cvv|cvc|security code",
            "expires|expiry|expires|exp|valid thru|expiration",
            "account|account number|acct|account no|a/c",
            "sort|sort code|routing|routing number|swift|bic",
            "name|name on card|cardholder|account name|name",
            "address|address|wallet address",
        };
        QList<LabelKey> out;
        for (const char* row : raw) {
            QStringList words = QString::fromUtf8(row).split(QLatin1Char('|'));
            LabelKey entry {words.takeFirst(), words};
            std::stable_sort(entry.words.begin(), entry.words.end(),
                [](const QString& a, const QString& b) { return a.size() > b.size(); });
            out << entry;
        }
        return out;
    }();
    return table;
}

constexpr QStringView separators = u":-–= \t.";
constexpr QStringView quotes = u"\"'`“”‘’";
constexpr QStringView bullets = u"-•*–";

QString fromNotes()
{
    return QStringLiteral("From notes");
}

QString kindName(VaultRecord::Kind kind)
{
    return rawValue(kind);
}

QStringList secretValues(const VaultRecord& record)
{
    QStringList out;
    for (const VaultRecord::Field& field : record.fields)
        if (field.secret && !field.value.isEmpty())
            out << field.value;
    return out;
}

bool looksLikeTitle(const QString& line)
{
    return line.size() <= 40 && !line.contains(QLatin1Char('=')) && !fourDigits().match(line).hasMatch()
        && !labelled(line) && !userSlashPassword(line);
}

// The values a block's lines give, first one kept per key, and the hint parts they add.
struct Collected {
    QHash<QString, QString> values;
    QStringList hints;
    std::optional<QString> ownTitle; // from a user/password line, in a block without heading

    std::optional<QString> get(const QString& key) const
    {
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QString or_(const QString& key) const { return values.value(key); }
    bool has(const QString& key) const { return values.contains(key); }
    void put(const QString& key, const QString& value)
    {
        if (!values.contains(key))
            values.insert(key, value);
    }
};

using Field = VaultRecord::Field;

// Whether the line holds an ASCII character that neither a list marker, white space nor a code
// is made of; such a line, as most are, is no code line.
bool outsideCodes(const QString& line)
{
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        const bool alphanumeric = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        return u >= 0x20 && u < 0x80 && !alphanumeric && u != u' ' && u != u'-' && u != u'.' && u != u')'
            && u != u'*';
    });
}

QStringList codeLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        if (outsideCodes(line))
            continue;
        QString bare = line;
        bare.remove(listMarker());
        bare = bare.trimmed();
        if (fullMatch(codeLine(), bare))
            out << bare;
    }
    return out;
}

std::optional<Found> blockFind(const Block& block, const QString& title, const QString& cleaned,
    const QSet<QString>& taken)
{
    QString t = block.heading.value_or(cleaned);
    Collected c;
    bool titleFromUser = false;
    for (const QString& line : block.lines) {
        if (const auto found = labelled(line)) {
            if (taken.contains(found->value))
                continue;
            c.put(found->key, found->value);
            const bool secret = found->key == u"password" || found->key == u"pin" || found->key == u"code";
            c.hints << found->key + QStringLiteral(": ") + (secret ? mask(found->value) : found->value);
        } else if (const auto pair = userSlashPassword(line)) {
            if (!block.heading && !pair->name.isEmpty() && !titleFromUser) {
                t = pair->name;
                titleFromUser = true;
            }
            c.put(QStringLiteral("username"), pair->user);
            c.put(QStringLiteral("password"), pair->password);
            c.hints << pair->user + QStringLiteral(" / ") + mask(pair->password);
        } else if (!c.has(QStringLiteral("website")) && line.size() <= maxLine) {
            if (const auto address = website(line))
                c.put(QStringLiteral("website"), *address);
        }
    }

    const QString joined = block.lines.join(QLatin1Char('\n'));
    const QString shortContext = (t + QLatin1Char(' ') + cleaned).toLower();
    auto found = [&](VaultRecord::Kind kind, const QString& recordTitle, QList<Field> fields, const QString& hint) {
        return Found {VaultRecord(kind, recordTitle, std::move(fields)), title, hint};
    };
    auto titled = [&](const QString& en, const QString& ar) { return t.isEmpty() ? VaultL::t(en, ar) : t; };

    // Card
    if (const auto number = cardNumber(joined)) {
        // The whole block lower-cased is wanted only here; most blocks hold no card number.
        const QString longContext = (t + QLatin1Char(' ') + cleaned + QLatin1Char(' ') + joined).toLower();
        if (containsAny(longContext,
                {"card", "visa", "mastercard", "amex", "american express", "debit", "credit", "cvv", "cvc", "expir",
                    "exp ", "valid thru"})) {
            const QString expires = c.get(QStringLiteral("expires")).value_or(expiry(joined).value_or(QString()));
            const QString last4 = number->right(4);
            return found(VaultRecord::Kind::card, titled(QStringLiteral("Bank card"), QStringLiteral("بطاقة مصرفية")),
                {{QStringLiteral("Name on card"), c.or_(QStringLiteral("name"))},
                    {QStringLiteral("Card number"), *number, true}, {QStringLiteral("Expires"), expires},
                    {QStringLiteral("Security code"), c.or_(QStringLiteral("cvv")), true},
                    {QStringLiteral("PIN"), c.or_(QStringLiteral("pin")), true}},
                VaultL::t(QStringLiteral("Card ending ") + last4, QStringLiteral("بطاقة تنتهي بـ ") + last4));
        }
    }
    // Bank account
    if (const auto account = iban(joined)) {
        const QString last4 = account->right(4);
        return found(VaultRecord::Kind::bank, titled(QStringLiteral("Bank account"), QStringLiteral("حساب مصرفي")),
            {{QStringLiteral("Bank"), t}, {QStringLiteral("Account name"), c.or_(QStringLiteral("name"))},
                {QStringLiteral("Account number"), c.or_(QStringLiteral("account")), true},
                {QStringLiteral("Sort code or routing"), c.or_(QStringLiteral("sort"))},
                {QStringLiteral("IBAN"), *account, true},
                {QStringLiteral("Online banking PIN"), c.or_(QStringLiteral("pin")), true}},
            VaultL::t(QStringLiteral("IBAN ending ") + last4, QStringLiteral("IBAN ينتهي بـ ") + last4));
    }
    // Crypto wallet
    if (const auto phrase = seedPhrase(block.lines)) {
        const qsizetype words = phrase->count(QLatin1Char(' ')) + 1;
        return found(VaultRecord::Kind::crypto,
            titled(QStringLiteral("Crypto wallet"), QStringLiteral("محفظة عملات رقمية")),
            {{QStringLiteral("Wallet"), t}, {QStringLiteral("Address"), c.or_(QStringLiteral("address"))},
                {QStringLiteral("Recovery phrase"), *phrase, true},
                {QStringLiteral("PIN"), c.or_(QStringLiteral("pin")), true}},
            VaultL::t(QString::number(words) + QStringLiteral("-word recovery phrase"),
                QStringLiteral("عبارة استرداد من ") + VaultL::n(words) + QStringLiteral(" كلمة")));
    }
    // Recovery codes
    const QStringList codes = codeLines(block.lines);
    if (codes.size() >= 4
        || (codes.size() >= 2 && containsAny(shortContext, {"recovery", "backup", "2fa", "two-factor"}))) {
        return found(VaultRecord::Kind::recovery,
            titled(QStringLiteral("Recovery codes"), QStringLiteral("رموز الاسترداد")),
            {{QStringLiteral("For"), t}, {QStringLiteral("Codes"), codes.join(QLatin1Char('\n')), true}},
            VaultL::count(codes.size(), QStringLiteral("recovery code"), QStringLiteral("recovery codes"),
                {QStringLiteral("رمز استرداد واحد"), QStringLiteral("رمزا استرداد"), QStringLiteral("رموز استرداد"),
                    QStringLiteral("رمز استرداد")}));
    }
    const auto password = c.get(QStringLiteral("password"));
    // Wi-Fi network
    if (password
        && (c.has(QStringLiteral("network"))
            || containsAny(shortContext, {"wifi", "wi-fi", "wlan", "router", "network"}))) {
        const QString network = c.get(QStringLiteral("network")).value_or(t);
        return found(VaultRecord::Kind::wifi, t.isEmpty() ? QStringLiteral("Wi-Fi") : t,
            {{QStringLiteral("Network name"), network}, {QStringLiteral("Password"), *password, true},
                {QStringLiteral("Security"), QStringLiteral("WPA2/WPA3")}},
            QStringLiteral("Wi-Fi ") + network);
    }
    // Login
    if (password) {
        QString loginTitle = t;
        if (loginTitle.isEmpty())
            loginTitle = c.has(QStringLiteral("website")) ? siteName(c.or_(QStringLiteral("website")))
                                                          : VaultL::t(QStringLiteral("Password"), QStringLiteral("كلمة مرور"));
        QList<Field> fields {
            {QStringLiteral("Website"), c.get(QStringLiteral("website")).value_or(guessSite(t).value_or(QString()))},
            {QStringLiteral("Username"),
                c.get(QStringLiteral("username")).value_or(c.or_(QStringLiteral("email")))},
            {QStringLiteral("Password"), *password, true}};
        if (const auto pin = c.get(QStringLiteral("pin")))
            fields << Field(QStringLiteral("PIN"), *pin, true);
        for (const QString& line : block.lines) {
            if (!line.contains(QLatin1String("otpauth://")))
                continue;
            const QRegularExpressionMatch m = otpLink().match(line);
            if (m.hasMatch())
                fields << Field(VaultOTP::oneTimeCode, m.captured(0), true);
            break;
        }
        return found(VaultRecord::Kind::login, loginTitle, fields, c.hints.mid(0, 3).join(VaultL::dot()));
    }
    // PIN or code
    if (c.has(QStringLiteral("pin")) || c.has(QStringLiteral("code"))) {
        const QString code = c.get(QStringLiteral("pin")).value_or(c.or_(QStringLiteral("code")));
        Found out = found(VaultRecord::Kind::code, titled(QStringLiteral("PIN"), QStringLiteral("رقم سري")),
            {{QStringLiteral("For"), t}, {QStringLiteral("Code"), code, true}},
            t + QStringLiteral(": ") + mask(code));
        if (containsAny(shortContext, {"office", "work", "building", "cctv"}))
            out.record.place = VaultRecord::Place::office;
        else if (containsAny(shortContext, {"door", "gate", "alarm", "safe", "garage", "home", "house", "lock"}))
            out.record.place = VaultRecord::Place::home;
        return out;
    }
    // Software licence
    if (const auto licence = c.get(QStringLiteral("licence"))) {
        return found(VaultRecord::Kind::licence,
            titled(QStringLiteral("Software licence"), QStringLiteral("ترخيص برنامج")),
            {{QStringLiteral("App"), t},
                {QStringLiteral("Licensed to"),
                    c.get(QStringLiteral("email")).value_or(c.or_(QStringLiteral("name")))},
                {QStringLiteral("Licence key"), *licence, true}, {QStringLiteral("Bought from"), QString()}},
            VaultL::t(QStringLiteral("Licence ") + mask(*licence), QStringLiteral("ترخيص ") + mask(*licence)));
    }
    return std::nullopt;
}

// The first offset of each value in the text. A value holding a line break is never looked for:
// it can't stand within one line. Values are found by a rolling hash per value length, so many
// values cost one pass over the text per length rather than one search each.
QHash<QString, qsizetype> firstOffsets(const QString& text, const QSet<QString>& values)
{
    QHash<QString, qsizetype> out;
    QHash<qsizetype, QList<QString>> byLength;
    for (const QString& value : values)
        if (!value.isEmpty() && !value.contains(QLatin1Char('\n')) && value.size() <= text.size())
            byLength[value.size()] << value;
    constexpr quint64 base = 1000003;
    auto hashOf = [&](QStringView view) {
        quint64 h = 0;
        for (QChar c : view)
            h = h * base + c.unicode();
        return h;
    };
    for (auto it = byLength.cbegin(); it != byLength.cend(); ++it) {
        const qsizetype length = it.key();
        // A pass of the rolling hash looks the hash up at every offset: a few values are found
        // sooner by searching for each.
        if (it.value().size() < 4) {
            for (const QString& value : it.value())
                if (const qsizetype at = text.indexOf(value); at >= 0)
                    out.insert(value, at);
            continue;
        }
        QMultiHash<quint64, QString> pending;
        for (const QString& value : it.value())
            pending.insert(hashOf(value), value);
        quint64 top = 1; // base to the power length - 1
        for (qsizetype i = 1; i < length; ++i)
            top *= base;
        quint64 h = hashOf(QStringView(text).left(length));
        for (qsizetype at = 0;; ++at) {
            for (auto hit = pending.find(h); hit != pending.end() && hit.key() == h;) {
                if (QStringView(text).mid(at, length) == *hit) {
                    out.insert(*hit, at);
                    hit = pending.erase(hit);
                } else {
                    ++hit;
                }
            }
            if (pending.isEmpty() || at + length >= text.size())
                break;
            h = (h - text.at(at).unicode() * top) * base + text.at(at + length).unicode();
        }
    }
    return out;
}

const QRegularExpression& separatorChars()
{
    static const QRegularExpression re(QStringLiteral("[/|:]"));
    return re;
}

// Where the leftmost match of the user/password pattern starts
//   ([^\s/|:]+@[^\s/|:]+\.[A-Za-z]{2,}|(?<=^|\s)[A-Za-z0-9._-]{3,40})\s*[/|:]\s*(\S{6,64})\s*$
// found in time linear in the line: the password must end the line, so only the separators
// within 65 characters of its end can start it, and for each of those the user is the run of
// characters before it, checked whole.
std::optional<qsizetype> userPasswordStart(const QString& line)
{
    const QList<uint> u = line.toUcs4();
    const qsizetype n = u.size();
    auto space = [&](qsizetype i) { return QChar::isSpace(char32_t(u.at(i))); };
    auto separator = [&](qsizetype i) { return u.at(i) == '/' || u.at(i) == '|' || u.at(i) == ':'; };
    auto ascii = [&](qsizetype i) {
        const uint c = u.at(i);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    auto plainUser = [&](qsizetype i) {
        const uint c = u.at(i);
        return ascii(i) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    };
    qsizetype end = n;
    while (end > 0 && space(end - 1))
        --end;
    qsizetype runStart = end;
    while (runStart > 0 && !space(runStart - 1))
        --runStart;
    std::optional<qsizetype> best;
    for (qsizetype password = std::max(runStart, end - 64); password <= end - 6; ++password) {
        qsizetype k = password - 1;
        if (password == runStart)
            while (k >= 0 && space(k))
                --k;
        if (k < 0 || !separator(k))
            continue;
        qsizetype userEnd = k;
        while (userEnd > 0 && space(userEnd - 1))
            --userEnd;
        qsizetype from = userEnd;
        while (from > 0 && !space(from - 1) && !separator(from - 1))
            --from;
        std::optional<qsizetype> start;
        if (from < userEnd) {
            // An e-mail-like user: something, "@", something, ".", and two or more letters to the end.
            qsizetype dot = userEnd - 1;
            while (dot >= from && u.at(dot) != '.')
                --dot;
            bool letters = dot >= from && userEnd - dot - 1 >= 2;
            for (qsizetype i = dot + 1; letters && i < userEnd; ++i)
                letters = ascii(i);
            bool at = false;
            for (qsizetype i = from + 1; letters && !at && i <= dot - 2; ++i)
                at = u.at(i) == '@';
            if (letters && at)
                start = from;
        }
        if (!start) {
            qsizetype plainFrom = userEnd;
            while (plainFrom > 0 && plainUser(plainFrom - 1))
                --plainFrom;
            const qsizetype length = userEnd - plainFrom;
            if (length >= 3 && length <= 40 && (plainFrom == 0 || space(plainFrom - 1)))
                start = plainFrom;
        }
        if (start && (!best || *start < *best))
            best = start;
    }
    if (!best)
        return std::nullopt;
    // Back from characters to UTF-16 positions.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(u.constData()), *best).size();
}

QString repeatKey(const VaultRecord& record)
{
    QStringList parts {kindName(record.kind), record.title.toLower()};
    for (const Field& field : record.fields)
        if (field.secret)
            parts << field.value;
    return parts.join(QLatin1Char('|'));
}

} // namespace

QString plain(const QString& body)
{
    QString text = body;
    // Every tag starts with "<", which text from a file seldom holds.
    if (text.contains(QLatin1Char('<'))) {
        text.replace(lineEndTags(), QStringLiteral("\n"));
        text.remove(anyTag());
    }
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('\r')))
        return text;
    // One pass over the entities, so "&amp;lt;" becomes "&lt;" and is not decoded twice.
    static const std::array<std::pair<QStringView, QStringView>, 7> entities {{
        {u"&nbsp;", u" "},
        {u"&amp;", u"&"},
        {u"&lt;", u"<"},
        {u"&gt;", u">"},
        {u"&quot;", u"\""},
        {u"&#39;", u"'"},
        {u"&apos;", u"'"},
    }};
    QString out;
    out.reserve(text.size());
    // The text between two changes is copied whole.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text.at(i);
        if (ch == u'\r') {
            out += QStringView(text).sliced(kept, i - kept);
            kept = ++i;
            continue;
        }
        if (ch == u'&') {
            const auto entity = std::find_if(entities.begin(), entities.end(),
                [&](const auto& pair) { return QStringView(text).sliced(i).startsWith(pair.first); });
            if (entity != entities.end()) {
                out += QStringView(text).sliced(kept, i - kept);
                out += entity->second;
                kept = i += entity->first.size();
                continue;
            }
        }
        ++i;
    }
    out += QStringView(text).sliced(kept);
    return out;
}

QString cleanTitle(const QString& title)
{
    QString text = title.trimmed();
    text.remove(fillerWords());
    return trimmedOf(text, u" -–—:&,");
}

std::optional<QString> headingText(const QString& line)
{
    if (line.size() > maxLine)
        return std::nullopt;
    if (line.startsWith(QLatin1Char('#')))
        return trimmedOf(line, u"# ");
    if (line.endsWith(QLatin1Char(':')) && line.size() <= 40 && line.count(QLatin1Char(':')) == 1)
        return line.chopped(1).trimmed();
    return std::nullopt;
}

QList<Block> blocks(const QString& text)
{
    QList<Block> out;
    std::optional<QString> heading;
    QStringList lines;
    auto flush = [&] {
        if (!lines.isEmpty())
            out << Block {heading, lines};
        lines.clear();
    };
    for (QStringView raw : QStringView(text).split(u'\n')) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty()) {
            flush();
            heading.reset();
            continue;
        }
        if (const auto named = headingText(line)) {
            flush();
            // A bare "#" separates like a heading but names nothing.
            heading = named->isEmpty() ? std::nullopt : named;
            continue;
        }
        if (lines.isEmpty() && !heading && looksLikeTitle(line)) {
            heading = trimmedOf(line, u":-–— ");
            continue;
        }
        lines << line;
    }
    flush();
    return out;
}

std::optional<Labelled> labelled(const QString& raw)
{
    if (raw.size() > maxLine)
        return std::nullopt;
    const QString line = trimmedOfSpaceAnd(raw, bullets);
    if (line.isEmpty())
        return std::nullopt;
    // Most lines start with a letter that most words don't: between two ASCII characters the
    // case-blind comparison is plain, and spares the full one for the other words.
    auto asciiLower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    const char16_t first = line.front().unicode();
    for (const LabelKey& key : vocabulary()) {
        for (const QString& word : key.words) {
            const char16_t wordFirst = word.front().unicode();
            if (first < 0x80 && wordFirst < 0x80 && asciiLower(first) != asciiLower(wordFirst))
                continue;
            // A case-blind comparison keeps the line's length, so the rest starts where the word ends.
            if (!line.startsWith(word, Qt::CaseInsensitive))
                continue;
            QStringView rest = QStringView(line).mid(word.size());
            if (rest.isEmpty() || !separators.contains(rest.front()))
                continue;
            while (!rest.isEmpty() && separators.contains(rest.front()))
                rest = rest.mid(1);
            QString value = rest.trimmed().toString();
            if (value.startsWith(QLatin1String("is "), Qt::CaseInsensitive))
                value = value.mid(3);
            value = trimmedOf(value, quotes);
            if (value.isEmpty() || value.size() > 200)
                continue;
            if ((key.key == u"pin" || key.key == u"code") && !fullMatch(pinValue(), value))
                continue;
            return Labelled {key.key, value};
        }
    }
    return std::nullopt;
}

std::optional<UserPassword> userSlashPassword(const QString& line)
{
    if (line.size() > maxLine)
        return std::nullopt;
    const std::optional<qsizetype> start = userPasswordStart(line);
    if (!start)
        return std::nullopt;
    const QString matched = line.mid(*start);
    const QString name = trimmedOfSpaceAnd(line.left(*start), u"-–—:");
    if (name.size() > 40)
        return std::nullopt;
    QStringList pieces;
    for (const QString& piece : matched.split(separatorChars(), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    if (pieces.size() != 2)
        return std::nullopt;
    const QString& user = pieces.at(0);
    const QString& password = pieces.at(1);
    if (password.startsWith(QLatin1String("//")) || user.toLower().startsWith(QLatin1String("http")))
        return std::nullopt;
    const bool hasDigit = std::any_of(password.begin(), password.end(), [](QChar c) { return c.isDigit(); });
    if (!user.contains(QLatin1Char('@')) && !hasDigit)
        return std::nullopt;
    return UserPassword {user, password, name};
}

bool luhn(const QString& digits)
{
    int sum = 0;
    int position = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits.at(i);
        if (!c.isDigit())
            return false;
        int d = c.digitValue();
        if (++position % 2 == 0) {
            d *= 2;
            if (d >= 10)
                d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

std::optional<QString> cardNumber(const QString& text)
{
    QRegularExpressionMatchIterator it = cardDigits().globalMatch(text);
    while (it.hasNext()) {
        const QString number = VaultText::digits(it.next().captured(1));
        if (number.size() >= 13 && number.size() <= 19 && luhn(number))
            return number;
    }
    return std::nullopt;
}

std::optional<QString> expiry(const QString& text)
{
    const QRegularExpressionMatch m = expiryDate().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).remove(whiteSpace());
}

std::optional<QString> iban(const QString& text)
{
    const QRegularExpressionMatch m = ibanForm().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).remove(QLatin1Char(' '));
}

namespace {

// Gives `take` each piece of the lines between white space, commas, full stops and semicolons, in
// order, while it answers true; false when it stopped. Split by hand so that a long block stops
// costing as soon as it has too many words.
template <class Take> bool eachPiece(const QStringList& lines, Take&& take)
{
    for (const QString& line : lines) {
        qsizetype from = 0;
        for (qsizetype i = 0; i <= line.size(); ++i) {
            const bool cut = i == line.size() || line.at(i).isSpace() || line.at(i) == u',' || line.at(i) == u'.'
                || line.at(i) == u';';
            if (!cut)
                continue;
            if (i > from && !take(QStringView(line).sliced(from, i - from)))
                return false;
            from = i + 1;
        }
    }
    return true;
}

} // namespace

std::optional<QString> seedPhrase(const QStringList& lines)
{
    constexpr QStringView numbering = u"0123456789)-.";
    // The words are counted before any is made: most blocks hold no phrase, and their words would
    // cost a copy each.
    static const QList<qsizetype> counts {12, 15, 18, 21, 24};
    qsizetype count = 0;
    const bool few = eachPiece(lines, [&](QStringView piece) {
        if (std::any_of(piece.begin(), piece.end(), [&](QChar c) { return !numbering.contains(c); }))
            ++count;
        return count <= 24;
    });
    if (!few || !counts.contains(count))
        return std::nullopt;
    QStringList words;
    eachPiece(lines, [&](QStringView piece) {
        const QString word = trimmedOfSpaceAnd(piece.toString(), numbering).toLower();
        if (!word.isEmpty())
            words << word;
        return true;
    });
    for (const QString& word : words)
        if (!fullMatch(seedWord(), word))
            return std::nullopt;
    return words.join(QLatin1Char(' '));
}

std::optional<QString> website(const QString& text)
{
    // The same leftmost match as searching the pattern from every position, without the cost of
    // that on long dotted runs: a match never starts inside a label unless "http" starts there,
    // and when a run of dotted labels fails from its first label it fails from each later one
    // (the earlier labels only add to the front), so the rest of that run is passed over.
    auto label = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == 0x212A
            || u == 0x017F;
    };
    const qsizetype n = text.size();
    // Every address ends in a dot and two letters; most lines have none and cost nothing more.
    bool ending = false;
    for (qsizetype i = text.indexOf(u'.'); i >= 0 && i + 2 < n && !ending; i = text.indexOf(u'.', i + 1))
        ending = label(text.at(i + 1)) && label(text.at(i + 2));
    if (!ending)
        return std::nullopt;
    qsizetype passedUntil = 0;
    for (qsizetype at = 0; at < n; ++at) {
        const bool http = QStringView(text).mid(at).startsWith(u"http", Qt::CaseInsensitive);
        const bool runStart = label(text.at(at)) && (at == 0 || !label(text.at(at - 1)))
            && !(at >= 2 && text.at(at - 1) == u'.' && label(text.at(at - 2)));
        if (!http && (!runStart || at < passedUntil))
            continue;
        const QRegularExpressionMatch m
            = webAddress().match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            if (m.captured(0).contains(QLatin1Char('@')))
                return std::nullopt;
            return m.captured(0);
        }
        if (runStart && at >= passedUntil) {
            qsizetype end = at;
            while (end < n && (label(text.at(end)) || (text.at(end) == u'.' && end + 1 < n && label(text.at(end + 1)))))
                ++end;
            passedUntil = end;
        }
    }
    return std::nullopt;
}

QString siteName(const QString& address)
{
    const QString full = address.startsWith(QLatin1String("http")) ? address : QStringLiteral("https://") + address;
    const QUrl url(full);
    QString host = url.isValid() && !url.host().isEmpty() ? url.host() : address;
    host.remove(QStringLiteral("www."));
    const QStringList parts = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return host;
    QString name = parts.first();
    name[0] = name.at(0).toUpper();
    return name;
}

const QList<std::pair<QString, QString>>& knownSites()
{
    static const QList<std::pair<QString, QString>> table {
        {QStringLiteral("netflix"), QStringLiteral("netflix.com")},
        {QStringLiteral("amazon"), QStringLiteral("amazon.com")},
        {QStringLiteral("apple"), QStringLiteral("apple.com")},
        {QStringLiteral("icloud"), QStringLiteral("icloud.com")},
        {QStringLiteral("google"), QStringLiteral("google.com")},
        {QStringLiteral("gmail"), QStringLiteral("gmail.com")},
        {QStringLiteral("outlook"), QStringLiteral("outlook.com")},
        {QStringLiteral("microsoft"), QStringLiteral("microsoft.com")},
        {QStringLiteral("facebook"), QStringLiteral("facebook.com")},
        {QStringLiteral("instagram"), QStringLiteral("instagram.com")},
        {QStringLiteral("linkedin"), QStringLiteral("linkedin.com")},
        {QStringLiteral("twitter"), QStringLiteral("x.com")},
        {QStringLiteral("spotify"), QStringLiteral("spotify.com")},
        {QStringLiteral("paypal"), QStringLiteral("paypal.com")},
        {QStringLiteral("github"), QStringLiteral("github.com")},
        {QStringLiteral("dropbox"), QStringLiteral("dropbox.com")},
        {QStringLiteral("disney"), QStringLiteral("disneyplus.com")},
        {QStringLiteral("openai"), QStringLiteral("chatgpt.com")},
        {QStringLiteral("chatgpt"), QStringLiteral("chatgpt.com")},
        {QStringLiteral("claude"), QStringLiteral("claude.ai")},
        {QStringLiteral("anthropic"), QStringLiteral("console.anthropic.com")},
        {QStringLiteral("stripe"), QStringLiteral("dashboard.stripe.com")},
        {QStringLiteral("shopify"), QStringLiteral("shopify.com")},
        {QStringLiteral("uber"), QStringLiteral("uber.com")},
        {QStringLiteral("airbnb"), QStringLiteral("airbnb.com")},
        {QStringLiteral("booking"), QStringLiteral("booking.com")},
        {QStringLiteral("ebay"), QStringLiteral("ebay.com")},
        {QStringLiteral("whatsapp"), QStringLiteral("whatsapp.com")},
        {QStringLiteral("zoom"), QStringLiteral("zoom.us")},
        {QStringLiteral("slack"), QStringLiteral("slack.com")},
        {QStringLiteral("notion"), QStringLiteral("notion.so")},
        {QStringLiteral("canva"), QStringLiteral("canva.com")},
        {QStringLiteral("adobe"), QStringLiteral("adobe.com")},
        {QStringLiteral("hsbc"), QStringLiteral("hsbc.com")},
        {QStringLiteral("barclays"), QStringLiteral("barclays.co.uk")},
    };
    return table;
}

std::optional<QString> guessSite(const QString& title)
{
    const QString lower = title.toLower();
    for (const auto& [name, host] : knownSites())
        if (lower.contains(name))
            return host;
    return std::nullopt;
}

QString mask(const QString& value)
{
    // Counted in characters, not UTF-16 units, so a shown character is never half of a pair.
    const QChar bullet(0x2022);
    if (std::none_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSurrogate(); })) {
        if (value.size() <= 4)
            return QString(value.size(), bullet);
        return value.first(2) + QString(std::min<qsizetype>(value.size() - 2, 8), bullet);
    }
    const QList<uint> points = value.toUcs4();
    if (points.size() <= 4)
        return QString(points.size(), bullet);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 2)
        + QString(std::min<qsizetype>(points.size() - 2, 8), bullet);
}

bool isKeyLike(const VaultKeys::Found& found)
{
    if (VaultKeys::service(found.value))
        return true;
    const QString lower = found.name.toLower();
    static const QStringList passwordNames {QStringLiteral("password"), QStringLiteral("passwort"),
        QStringLiteral("pass"), QStringLiteral("pw"), QStringLiteral("pwd"), QStringLiteral("pin"),
        QStringLiteral("code")};
    if (passwordNames.contains(lower))
        return false;
    return fullMatch(upperSetting(), found.name) || containsAny(lower, {"api", "key", "token", "secret"});
}

bool isPlainWordish(const QString& value)
{
    return value.contains(QLatin1Char(' ')) && fullMatch(plainWords(), value);
}

namespace {

// The bare finds of a note whose plain text and blocks are already made.
QList<Found> bareFinds(const QString& title, const QString& text, const QList<Block>& all)
{
    const QString cleaned = cleanTitle(title);
    const QList<VaultKeys::Found> keys = VaultKeys::read(text, cleaned.isEmpty() ? fromNotes() : cleaned);
    QList<Found> out;
    // Records are large and a note may hold thousands: growing the list once moves none of them.
    out.reserve(keys.size() + all.size());
    QSet<QString> taken;
    for (const VaultKeys::Found& key : keys) {
        if (!key.secret || key.value.size() <= 15 || isPlainWordish(key.value) || !isKeyLike(key))
            continue;
        VaultRecord record = VaultKeys::record(key);
        if (key.project == VaultKeys::defaultProject)
            record.project = cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned);
        else
            record.project = key.project;
        taken.insert(record.value(QStringLiteral("Value")).value_or(key.value));
        out << Found {std::move(record), title, key.name + QStringLiteral(" = ") + mask(key.value)};
    }
    for (const Block& block : all)
        if (auto found = blockFind(block, title, cleaned, taken))
            out << std::move(*found);
    return out;
}

} // namespace

QList<Found> readBare(const QString& title, const QString& body)
{
    const QString text = plain(body.left(maxBody));
    return bareFinds(title, text, blocks(text));
}

QList<Found> read(const QString& title, const QString& body)
{
    const QString text = plain(body.left(maxBody));
    const QList<Block> all = blocks(text);
    QList<Found> finds = bareFinds(title, text, all);
    if (finds.isEmpty())
        return finds;
    const QString cleaned = cleanTitle(title);
    // The blocks' lines as one text, so that each secret is looked for once, not line by line.
    QString lines;
    QList<qsizetype> starts; // where each block's lines begin in `lines`
    for (const Block& block : all) {
        starts << lines.size();
        for (const QString& line : block.lines) {
            lines += line;
            lines += QLatin1Char('\n');
        }
    }
    QSet<QString> wanted;
    for (const Found& find : finds)
        for (const QString& secret : secretValues(find.record))
            wanted.insert(secret);
    const QHash<QString, qsizetype> offsets = firstOffsets(lines, wanted);
    QHash<qsizetype, std::optional<QString>> addresses; // the first web address of a block, by index
    for (Found& find : finds) {
        VaultRecord& record = find.record;
        const QStringList secrets = secretValues(record);
        qsizetype first = -1;
        for (const QString& secret : secrets) {
            const qsizetype at = offsets.value(secret, -1);
            if (at >= 0 && (first < 0 || at < first))
                first = at;
        }
        const Block* match = nullptr;
        if (first >= 0)
            match = &all.at(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin() - 1);
        const bool replaceable = !record.project || *record.project == fromNotes() || *record.project == cleaned;
        if (replaceable) {
            const QString lowerCleaned = cleaned.toLower();
            if (match && match->heading && match->heading->compare(record.title, Qt::CaseInsensitive) != 0)
                record.project = match->heading;
            else if (!cleaned.isEmpty() && lowerCleaned != u"from notes" && lowerCleaned != u"imported")
                record.project = cleaned;
            else
                record.project.reset();
        }
        if (record.kind == VaultRecord::Kind::secret && !record.value(QStringLiteral("Website")) && match) {
            // Many keys share a block: its address is looked for once.
            const qsizetype index = match - all.constData();
            if (!addresses.contains(index)) {
                std::optional<QString> address;
                for (const QString& line : match->lines)
                    if (line.size() <= maxLine && (address = website(line)))
                        break;
                addresses.insert(index, address);
            }
            if (const std::optional<QString>& address = addresses.value(index))
                record.fields << Field(QStringLiteral("Website"), *address);
        }
        QString origin = VaultL::t(QStringLiteral("From “") + find.note + QStringLiteral("”"),
            QStringLiteral("من “") + find.note + QStringLiteral("”"));
        if (match && match->heading)
            origin += VaultL::t(QStringLiteral(", under “") + *match->heading + QStringLiteral("”"),
                QStringLiteral("، تحت “") + *match->heading + QStringLiteral("”"));
        origin += QLatin1Char('.');
        if (match) {
            QStringList shown;
            for (QString line : match->lines.mid(0, 8)) {
                for (const QString& secret : secrets)
                    line.replace(secret, mask(secret));
                shown << line;
            }
            origin += QStringLiteral("\n\n") + shown.join(QLatin1Char('\n'));
        }
        record.notes = record.notes.isEmpty() ? origin : record.notes + QStringLiteral("\n\n") + origin;
    }
    return finds;
}

QList<Found> read(const QList<Note>& notes)
{
    QList<Found> out;
    QSet<QString> seen;
    for (const Note& note : notes) {
        for (Found& find : read(note.title, note.body)) {
            const QString key = repeatKey(find.record);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out << std::move(find);
        }
    }
    return out;
}

} // namespace VaultNotes
