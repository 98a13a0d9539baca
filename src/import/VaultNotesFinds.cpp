// The record a block of a note gives, and the value recognisers it is made of: card numbers,
// expiry dates, IBANs, recovery phrases and codes, web addresses and known sites, masks.
#include "import/VaultNotes.h"
#include "import/VaultNotesParts.h"

#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/records/VaultText.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace VaultNotes {

using namespace parts;

namespace {

// Turns one block of a note into at most one record and holds the recognisers that judge its
// values. blockFind() first passes each line through labelled(), userSlashPassword() and
// website(), gathering what they give in a Collected, and then tries the record kinds in a fixed
// order: card, bank account, wallet, recovery codes, Wi-Fi, login, PIN, licence. The first kind
// that fits is returned, so moving a branch changes what mixed blocks become: a block with both a
// card and a password is a card. Card numbers, IBANs, phrases and codes are searched for in the
// lines themselves, the other kinds rest on the gathered values. The recognisers keep no state
// between calls.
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

// The values a block's lines give, first one kept per key, and the hint parts they add.
struct Collected {
    // Keyed by the labelled-line keys; user/password pairs and bare web addresses are filed under
    // the same "username", "password" and "website", so the record branches need not know which
    // kind of line a value came from.
    QHash<QString, QString> values;
    // One part per labelled line or pair, in line order, added even when put() kept an earlier
    // value. A bare web address adds none, and only the login branch reads them.
    QStringList hints;
    std::optional<QString> ownTitle; // from a user/password line, in a block without heading

    // Tells a missing key from a present one, which the value_or() chains in blockFind() need in
    // order to fall back to another key.
    std::optional<QString> get(const QString& key) const
    {
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // A missing key reads as an empty string, so a record field can be filled without a check and
    // simply stays blank.
    QString or_(const QString& key) const { return values.value(key); }
    bool has(const QString& key) const { return values.contains(key); }
    void put(const QString& key, const QString& value)
    {
        // QHash::insert() would replace an earlier value; with this test "Password: a1" followed
        // by "Password: b2" keeps a1.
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
        // Control characters and all from U+0080 up are let through, because a tab may be white
        // space and "•" is a list marker; codeLine() still has to accept what remains. A colon,
        // slash or underscore rules the line out at once.
        return u >= 0x20 && u < 0x80 && !alphanumeric && u != u' ' && u != u'-' && u != u'.' && u != u')'
            && u != u'*';
    });
}

// A code is two groups of four or five letters or digits, joined directly or by one hyphen or
// space: "1. abcd-1234" gives "abcd-1234". A plain word of eight to ten letters has that form too,
// so one match proves little and the caller asks for several.
QStringList codeLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        if (outsideCodes(line))
            continue;
        QString bare = line;
        // The marker pattern is tied to the start of the line, so one marker goes and no more: "-
        // 1. abcd-1234" keeps its "1." and is then no code.
        bare.remove(listMarker());
        bare = bare.trimmed();
        if (fullMatch(codeLine(), bare))
            out << bare;
    }
    return out;
}

} // namespace

namespace parts {

// `title` goes unchanged into the find as its origin, while `cleaned` stands in for a missing
// heading and adds context words. A labelled line whose whole value is in `taken` is passed over;
// pairs and bare addresses aren't compared with it.
std::optional<Found> blockFind(const Block& block, const QString& title, const QString& cleaned,
    const QSet<QString>& taken)
{
    // May still be replaced by the name in front of a user/password pair, and may be empty;
    // titled() and the login and Wi-Fi branches then supply a title.
    QString t = block.heading.value_or(cleaned);
    Collected c;
    // Only the first named pair may rename the record: without a heading, "Netflix ana / s3cret9"
    // sets the title to "Netflix", and a later pair leaves it alone.
    bool titleFromUser = false;
    for (const QString& line : block.lines) {
        // Labels must be tried before pairs. A colon also separates a pair, so "Password: s3cret9"
        // would otherwise be read as the user "Password" with the password s3cret9.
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
            // The two are put separately: a username from an earlier line stays, and the pair's
            // password still fills the gap if none was known.
            c.put(QStringLiteral("username"), pair->user);
            c.put(QStringLiteral("password"), pair->password);
            c.hints << pair->user + QStringLiteral(" / ") + mask(pair->password);
        } else if (!c.has(QStringLiteral("website")) && line.size() <= maxLine) {
            // Reached only by lines that are neither labelled nor a pair, and only until a website
            // is known. Since the first value stays, a bare address also wins over a "Website:"
            // line further down.
            if (const auto address = website(line))
                c.put(QStringLiteral("website"), *address);
        }
    }

    // Joined by line breaks, which neither the card nor the IBAN pattern accepts between groups,
    // so digits on neighbouring lines are never run together into one number.
    const QString joined = block.lines.join(QLatin1Char('\n'));
    // Heading and note title only. The words that decide on recovery codes, Wi-Fi and a PIN's
    // place are looked for here, so the same words inside the block's lines don't count.
    const QString shortContext = (t + QLatin1Char(' ') + cleaned).toLower();
    auto found = [&](VaultRecord::Kind kind, const QString& recordTitle, QList<Field> fields, const QString& hint) {
        return Found {VaultRecord(kind, recordTitle, std::move(fields)), title, hint};
    };
    auto titled = [&](const QString& en, const QString& ar) { return t.isEmpty() ? VaultL::t(en, ar) : t; };

    // Card
    if (const auto number = cardNumber(joined)) {
        // The whole block lower-cased is wanted only here; most blocks hold no card number.
        const QString longContext = (t + QLatin1Char(' ') + cleaned + QLatin1Char(' ') + joined).toLower();
        // About one in ten digit runs passes the Luhn check by chance, so a number counts as a
        // card only with one of these words in the title, heading or lines. Without one the block
        // goes on to the other kinds.
        if (containsAny(longContext,
                {"card", "visa", "mastercard", "amex", "american express", "debit", "credit", "cvv", "cvc", "expir",
                    "exp ", "valid thru"})) {
            // A labelled date wins over one found in the text. With neither the field is left
            // empty and the card is still made.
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
        // Unlike a card number, an IBAN needs no telling word beside it. Only its last four
        // characters reach the hint.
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
        // seedPhrase() joins the words with single spaces, so 11 spaces mean 12 words.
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
    // Four code-like lines are enough by themselves; two or three could be ordinary words and need
    // support from the heading or title. Lines that aren't codes are left out of the record.
    if (codes.size() >= 4
        || (codes.size() >= 2 && containsAny(shortContext, {"recovery", "backup", "2fa", "two-factor"}))) {
        return found(VaultRecord::Kind::recovery,
            titled(QStringLiteral("Recovery codes"), QStringLiteral("رموز الاسترداد")),
            {{QStringLiteral("For"), t}, {QStringLiteral("Codes"), codes.join(QLatin1Char('\n')), true}},
            VaultL::count(codes.size(), QStringLiteral("recovery code"), QStringLiteral("recovery codes"),
                {QStringLiteral("رمز استرداد واحد"), QStringLiteral("رمزا استرداد"), QStringLiteral("رموز استرداد"),
                    QStringLiteral("رمز استرداد")}));
    }
    // Wi-Fi and login both need a password. A block with a network name or username but none falls
    // through to the PIN and licence branches.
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
        // An address in the block wins over one guessed from the title, so "Netflix" without an
        // address gives netflix.com. The e-mail serves as username only when no username was
        // found.
        QList<Field> fields {
            {QStringLiteral("Website"), c.get(QStringLiteral("website")).value_or(guessSite(t).value_or(QString()))},
            {QStringLiteral("Username"),
                c.get(QStringLiteral("username")).value_or(c.or_(QStringLiteral("email")))},
            {QStringLiteral("Password"), *password, true}};
        // Appended only when there is one, so a login without a PIN has no empty PIN field.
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
        // At most three parts, in line order; mid() copes with fewer.
        return found(VaultRecord::Kind::login, loginTitle, fields, c.hints.mid(0, 3).join(VaultL::dot()));
    }
    // PIN or code
    if (c.has(QStringLiteral("pin")) || c.has(QStringLiteral("code"))) {
        // When a block has both, the value labelled as a PIN wins and the other code isn't stored.
        const QString code = c.get(QStringLiteral("pin")).value_or(c.or_(QStringLiteral("code")));
        Found out = found(VaultRecord::Kind::code, titled(QStringLiteral("PIN"), QStringLiteral("رقم سري")),
            {{QStringLiteral("For"), t}, {QStringLiteral("Code"), code, true}},
            t + QStringLiteral(": ") + mask(code));
        // Office words are tried first, so "Office door" is placed at the office although "door"
        // is a home word. With no match the place keeps its default.
        if (containsAny(shortContext, {"office", "work", "building", "cctv"}))
            out.record.place = VaultRecord::Place::office;
        else if (containsAny(shortContext, {"door", "gate", "alarm", "safe", "garage", "home", "house", "lock"}))
            out.record.place = VaultRecord::Place::home;
        return out;
    }
    // Software licence
    if (const auto licence = c.get(QStringLiteral("licence"))) {
        // The last kind tried, so a block that also has a password or PIN never gets here. "Bought
        // from" starts empty because no label supplies it.
        return found(VaultRecord::Kind::licence,
            titled(QStringLiteral("Software licence"), QStringLiteral("ترخيص برنامج")),
            {{QStringLiteral("App"), t},
                {QStringLiteral("Licensed to"),
                    c.get(QStringLiteral("email")).value_or(c.or_(QStringLiteral("name")))},
                {QStringLiteral("Licence key"), *licence, true}, {QStringLiteral("Bought from"), QString()}},
            VaultL::t(QStringLiteral("Licence ") + mask(*licence), QStringLiteral("ترخيص ") + mask(*licence)));
    }
    // Reached by blocks that gave only supporting values, such as a name, an e-mail or a website
    // without any secret.
    return std::nullopt;
}

} // namespace parts

// Works from the last digit to the first, doubling each second one. For "59": 9 stays, 5 doubles
// to 10 and becomes 1, the sum is 10 and the text passes.
bool luhn(const QString& digits)
{
    int sum = 0;
    int position = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits.at(i);
        // isDigit() accepts the decimal digits of other scripts as well, and digitValue() reads
        // them, so passing doesn't prove the digits are Western.
        if (!c.isDigit())
            return false;
        int d = c.digitValue();
        if (++position % 2 == 0) {
            d *= 2;
            // Subtracting 9 equals adding the two digits of the doubled value: 7 doubles to 14,
            // and 1 + 4 = 14 - 9 = 5.
            if (d >= 10)
                d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

// Tries the candidates in text order, so a number that fails the check doesn't hide a card after
// it. "4111 1111 1111 1111" sums to 8 + 14 + 8 = 30 and passes. A run of 20 digits is no
// candidate, as the pattern may neither start nor stop inside a longer run.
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

// Takes the first month and year, with the month from 01 to 12 and the year as two digits or 20xx:
// "04 / 2027" gives "04/2027". Whether the date has passed isn't looked at.
std::optional<QString> expiry(const QString& text)
{
    const QRegularExpressionMatch m = expiryDate().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).remove(whiteSpace());
}

// Judged by form alone: two capitals, two digits, three to seven groups of four and a tail of up
// to three, 16 to 35 characters in all. The result has no spaces.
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
        // Runs one step past the last character so that a piece ending with the line is handed
        // over too.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            const bool cut = i == line.size() || line.at(i).isSpace() || line.at(i) == u',' || line.at(i) == u'.'
                || line.at(i) == u';';
            if (!cut)
                continue;
            // The size test drops the empty pieces between neighbouring separators, as in "one,
            // two". The view points into the line, so `take` must copy what it wants to keep.
            if (i > from && !take(QStringView(line).sliced(from, i - from)))
                return false;
            from = i + 1;
        }
    }
    return true;
}

} // namespace

// The block must hold nothing but the phrase and its numbering: a line such as "Seed phrase:" adds
// words and its colon fails the word test. "1. Apple 2. River" is read as "apple river", and the
// result is lower-case with single spaces.
std::optional<QString> seedPhrase(const QStringList& lines)
{
    constexpr QStringView numbering = u"0123456789)-.";
    // The words are counted before any is made: most blocks hold no phrase, and their words would
    // cost a copy each.
    static const QList<qsizetype> counts {12, 15, 18, 21, 24};
    qsizetype count = 0;
    const bool few = eachPiece(lines, [&](QStringView piece) {
        // Counts just the pieces that still have something left once numbering is trimmed in the
        // second pass, so both passes agree; a bare "12" or "-" is no word in either.
        if (std::any_of(piece.begin(), piece.end(), [&](QChar c) { return !numbering.contains(c); }))
            ++count;
        // The 25th word stops the scan, which leaves `few` false.
        return count <= 24;
    });
    if (!few || !counts.contains(count))
        return std::nullopt;
    QStringList words;
    eachPiece(lines, [&](QStringView piece) {
        // Lower-cased before the word test, which takes only a to z, so a capital at the start of
        // a line doesn't spoil the phrase.
        const QString word = trimmedOfSpaceAnd(piece.toString(), numbering).toLower();
        if (!word.isEmpty())
            words << word;
        return true;
    });
    // One word of the wrong shape rejects the whole phrase; a recovery phrase with a word missing
    // would be of no use.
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
        // Has to accept whatever the pattern's letters match when case is ignored, which includes
        // U+212A (folds to k) and U+017F (folds to s). If it took fewer, runs would be cut in the
        // wrong places and addresses missed.
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == 0x212A
            || u == 0x017F;
    };
    const qsizetype n = text.size();
    // Every address ends in a dot and two letters; most lines have none and cost nothing more.
    bool ending = false;
    // Looser than the pattern, since digits and hyphens count as well: "3.14" still goes on to the
    // full search, while "v1.2" is turned away here.
    for (qsizetype i = text.indexOf(u'.'); i >= 0 && i + 2 < n && !ending; i = text.indexOf(u'.', i + 1))
        ending = label(text.at(i + 1)) && label(text.at(i + 2));
    if (!ending)
        return std::nullopt;
    // Positions before this belong to a dotted run that has already failed; only an "http" inside
    // it is still tried.
    qsizetype passedUntil = 0;
    for (qsizetype at = 0; at < n; ++at) {
        const bool http = QStringView(text).mid(at).startsWith(u"http", Qt::CaseInsensitive);
        const bool runStart = label(text.at(at)) && (at == 0 || !label(text.at(at - 1)))
            && !(at >= 2 && text.at(at - 1) == u'.' && label(text.at(at - 2)));
        if (!http && (!runStart || at < passedUntil))
            continue;
        // Anchored, so the match must begin exactly at `at`. Unanchored, each failed try would
        // scan the rest of the line again.
        const QRegularExpressionMatch m
            = webAddress().match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            if (m.captured(0).contains(QLatin1Char('@')))
                return std::nullopt;
            return m.captured(0);
        }
        if (runStart && at >= passedUntil) {
            qsizetype end = at;
            // A dot belongs to the run only when a label follows it, so a full stop that ends a
            // sentence ends the run too.
            while (end < n && (label(text.at(end)) || (text.at(end) == u'.' && end + 1 < n && label(text.at(end + 1)))))
                ++end;
            passedUntil = end;
        }
    }
    return std::nullopt;
}

QString siteName(const QString& address)
{
    // Without a scheme QUrl takes "shop.example" for a path and reports no host.
    const QString full = address.startsWith(QLatin1String("http")) ? address : QStringLiteral("https://") + address;
    const QUrl url(full);
    // Falls back to the text itself when no host comes out: "httpbin.org" begins with "http", gets
    // no scheme added, and still ends up as "Httpbin".
    QString host = url.isValid() && !url.host().isEmpty() ? url.host() : address;
    host.remove(QStringLiteral("www."));
    const QStringList parts = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so this catches a host that is blank or all dots. Past it the first
    // part has at least one character, which the capitalising below relies on.
    if (parts.isEmpty())
        return host;
    QString name = parts.first();
    name[0] = name.at(0).toUpper();
    return name;
}

const QList<std::pair<QString, QString>>& knownSites()
{
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid. The names must stay lower-case, because guessSite() compares them with a lower-cased
    // title.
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

// The name may stand anywhere in the title, and the earlier row wins: "Google Gmail" gives
// google.com.
std::optional<QString> guessSite(const QString& title)
{
    const QString lower = title.toLower();
    for (const auto& [name, host] : knownSites())
        if (lower.contains(name))
            return host;
    return std::nullopt;
}

// "s3cret9" becomes "s3" and five bullets. From ten characters on the result has the same length,
// so it no longer tells how long the value is.
QString mask(const QString& value)
{
    // Counted in characters, not UTF-16 units, so a shown character is never half of a pair.
    const QChar bullet(0x2022);
    // Without surrogates each UTF-16 unit is one character, so the common case needs no
    // conversion.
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
    // The value outranks the name: one that VaultKeys::service() recognises is a key even on a
    // line called "password".
    if (VaultKeys::service(found.value))
        return true;
    const QString lower = found.name.toLower();
    static const QStringList passwordNames {QStringLiteral("password"), QStringLiteral("passwort"),
        QStringLiteral("pass"), QStringLiteral("pw"), QStringLiteral("pwd"), QStringLiteral("pin"),
        QStringLiteral("code")};
    // Compares whole names only, so "PASSWORD" is refused here while "DB_PASSWORD" goes on and is
    // accepted as a capital setting name. "db_password" meets neither test below and is no key.
    if (passwordNames.contains(lower))
        return false;
    return fullMatch(upperSetting(), found.name) || containsAny(lower, {"api", "key", "token", "secret"});
}

bool isPlainWordish(const QString& value)
{
    // One digit, hyphen or accented letter is enough to fail: "correct horse" passes, "correct
    // horse 7" doesn't.
    return value.contains(QLatin1Char(' ')) && fullMatch(plainWords(), value);
}

} // namespace VaultNotes
