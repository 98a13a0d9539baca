// The line recognisers: labelled lines ("Password: …") and user/password pairs ("ana / s3cret").
#include "import/VaultNotes.h"
#include "import/VaultNotesParts.h"

#include <QRegularExpression>
#include <algorithm>

namespace VaultNotes {

using namespace parts;

namespace {

NOTES_PATTERN(pinValue, QStringLiteral("^[0-9A-Za-z#*]{3,12}$"))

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

} // namespace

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

} // namespace VaultNotes
