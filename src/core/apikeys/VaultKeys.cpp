#include "core/apikeys/VaultKeys.h"

#include "core/apikeys/Spreadsheet.h"
#include "core/import/VaultImport.h"
#include "core/records/SpaceTrim.h"
#include "platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <memory>

namespace VaultKeys {

namespace {

// The leading parts are the ones each provider publishes for its keys; the rest of each form is
// the alphabet and length its keys have. \A and \z anchor the whole value, line breaks included.
constexpr std::pair<const char*, const char*> serviceForms[] = {
    {"Anthropic", R"(sk-ant-[A-Za-z0-9_-]{20,})"},
    {"OpenRouter", R"(sk-or-v1-[0-9a-f]{40,})"},
    {"OpenAI", R"(sk-(?:proj-|svcacct-|admin-)?[A-Za-z0-9_-]{20,})"},
    {"xAI", R"(xai-[A-Za-z0-9]{40,})"},
    {"Groq", R"(gsk_[A-Za-z0-9]{40,})"},
    {"Perplexity", R"(pplx-[A-Za-z0-9]{40,})"},
    {"Replicate", R"(r8_[A-Za-z0-9]{30,})"},
    {"Notion", R"((?:secret_|ntn_)[A-Za-z0-9]{40,})"},
    {"Linear", R"(lin_(?:api|oauth)_[A-Za-z0-9]{30,})"},
    {"Figma", R"(figd_[A-Za-z0-9_-]{30,})"},
    {"Supabase", R"(sbp_[0-9a-f]{40})"},
    {"Vercel", R"(vcp_[A-Za-z0-9]{40,})"},
    {"Stripe", R"((?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{16,})"},
    {"AWS", R"((?:AKIA|ASIA)[A-Z0-9]{16})"},
    {"GitHub", R"((?:ghp_|gho_|ghs_|github_pat_)[A-Za-z0-9_]{20,})"},
    {"GitLab", R"(glpat-[A-Za-z0-9_-]{20,})"},
    {"Slack", R"(xox[baprs]-[A-Za-z0-9-]{10,})"},
    {"Google", R"(AIza[A-Za-z0-9_-]{35})"},
    {"SendGrid", R"(SG\.[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{16,})"},
    {"Resend", R"(re_[A-Za-z0-9_]{16,})"},
    {"Hugging Face", R"(hf_[A-Za-z0-9]{30,})"},
    {"npm", R"(npm_[A-Za-z0-9]{30,})"},
    {"Shopify", R"((?:shpat_|shpca_|shppa_|shpss_)[0-9a-f]{32})"},
    {"DigitalOcean", R"(dop_v1_[0-9a-f]{64})"},
    {"Twilio", R"((?:SK|AC)[0-9a-f]{32})"},
};

QList<Service> makeServices()
{
    QList<Service> out;
    for (const auto& [name, form] : serviceForms) {
        QRegularExpression pattern(QStringLiteral("\\A") + QString::fromLatin1(form) + QStringLiteral("\\z"));
        pattern.optimize();
        out.append({QString::fromLatin1(name), pattern});
    }
    return out;
}

// The words are UTF-16, as the names they are looked for in: a Latin-1 word would be converted at
// every search.
struct NameWord {
    QStringView word;
    const char* service;
};

// Tried in this order, so a name holding two providers' words gets the earlier one
// ("GOOGLE_GEMINI_KEY" is Gemini, "POSTGRES_DATABASE_URL" Postgres).
constexpr NameWord nameWords[] = {
    {u"ANTHROPIC", "Anthropic"},
    {u"CLAUDE", "Anthropic"},
    {u"GEMINI", "Gemini"},
    {u"XAI", "xAI"},
    {u"GROK", "xAI"},
    {u"GROQ", "Groq"},
    {u"MISTRAL", "Mistral"},
    {u"PERPLEXITY", "Perplexity"},
    {u"OPENROUTER", "OpenRouter"},
    {u"REPLICATE", "Replicate"},
    {u"HUGGING", "Hugging Face"},
    {u"HF_", "Hugging Face"},
    {u"NOTION", "Notion"},
    {u"LINEAR", "Linear"},
    {u"FIGMA", "Figma"},
    {u"OPENAI", "OpenAI"},
    {u"STRIPE", "Stripe"},
    {u"AWS", "AWS"},
    {u"GITHUB", "GitHub"},
    {u"GOOGLE", "Google"},
    {u"SUPABASE", "Supabase"},
    {u"VERCEL", "Vercel"},
    {u"RESEND", "Resend"},
    {u"SENDGRID", "SendGrid"},
    {u"TWILIO", "Twilio"},
    {u"SLACK", "Slack"},
    {u"CLOUDFLARE", "Cloudflare"},
    {u"R2_", "Cloudflare"},
    {u"LEMON", "Lemon Squeezy"},
    {u"FIREBASE", "Firebase"},
    {u"MAPBOX", "Mapbox"},
    {u"SENTRY", "Sentry"},
    {u"POSTGRES", "Postgres"},
    {u"DATABASE", "Database"},
    {u"REDIS", "Redis"},
};

constexpr QStringView secretWords[] = {
    u"KEY", u"SECRET", u"TOKEN", u"PASSWORD", u"PASSWD", u"PASS", u"PRIVATE", u"CREDENTIAL", u"AUTH", u"SIGNING", u"SALT"};

constexpr const char* environmentWords[] = {
    "production", "prod", "live", "staging", "stage", "development", "dev", "test", "testing", "local", "preview"};

const QRegularExpression& regex(const char* pattern, bool caseless = false)
{
    // Every pattern here is a literal, compiled once and kept for the process.
    // Owned by the table, which lives to the end of the program: callers keep references.
    static QHash<const char*, std::shared_ptr<QRegularExpression>> compiled;
    static QMutex lock;
    QMutexLocker locked(&lock);
    std::shared_ptr<QRegularExpression>& slot = compiled[pattern];
    if (!slot) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (caseless)
            options |= QRegularExpression::CaseInsensitiveOption;
        slot = std::make_shared<QRegularExpression>(QString::fromLatin1(pattern), options);
        slot->optimize();
    }
    return *slot;
}

QString trimmed(QStringView text)
{
    return trimSpacesAndTabs(text).toString();
}

QString trimmedOf(QStringView text, QStringView characters)
{
    while (!text.isEmpty() && characters.contains(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && characters.contains(text.back()))
        text.chop(1);
    return text.toString();
}

bool hasWhiteSpace(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// The line breaks that end a line of notes: LF, VT, FF, CR, NEL and the two Unicode separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString field(const VaultRecord& record, const QString& label)
{
    return record.value(label).value_or(QString());
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A name as a shell variable's: letters, digits and "_", not starting with a digit.
QString variableName(const QString& name)
{
    QString out;
    out.reserve(name.size() + 1);
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
        out += plain ? c : QChar(u'_');
    }
    if (out.isEmpty() || out.front().isDigit())
        out.prepend(QChar(u'_'));
    return out;
}

// Characters a shell or a .env loader reads as something other than themselves.
bool needsQuotes(const QString& value)
{
    static const QString special = QStringLiteral(" \t#\"'$\\`;&|<>()*?[]{}~!");
    return std::any_of(value.cbegin(), value.cend(),
        [](QChar c) { return special.contains(c) || c.isSpace() || c.category() == QChar::Other_Control; });
}

QString quoted(const QString& value)
{
    if (!needsQuotes(value))
        return value;
    // Nothing is special inside single quotes, and no line break can end the line early.
    if (!value.contains(QLatin1Char('\'')) && !std::any_of(value.cbegin(), value.cend(), isLineBreak))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            out += QLatin1Char('\\') + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (isLineBreak(c))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The file's name split as a path's extension is: the last dot that does not start the name.
std::pair<QString, QString> baseAndExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

QString readText(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw FileError(path, QStringLiteral("not a regular file"));
    if (info.size() > maxFileBytes)
        throw FileError(path, QStringLiteral("larger than 16 MB"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(path, file.errorString());
    if (bytes.size() > maxFileBytes)
        throw FileError(path, QStringLiteral("larger than 16 MB"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw FileError(path, QStringLiteral("not UTF-8 text"));
    // A byte-order mark is no part of the first name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

const QList<Service>& services()
{
    static const QList<Service> table = makeServices();
    return table;
}

namespace {

// Every form in the table is made of letters, digits, "_", "-" and "." alone and is at least 15
// characters long (Slack's). A value that is not such a token fits none of them, which is most
// values: the check spares a dozen regular-expression runs for each.
bool couldBeKey(const QString& value)
{
    if (value.size() < 15)
        return false;
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-' || u == u'.';
    });
}

// Every form in one expression, each in a group of its own, tried in the table's order: one run of
// the matcher for a value instead of one per provider. The forms group only with (?:...), so group
// n is the n-th provider.
const QRegularExpression& anyService()
{
    static const QRegularExpression combined = [] {
        QString alternatives;
        for (const auto& [name, form] : serviceForms) {
            if (!alternatives.isEmpty())
                alternatives += QLatin1Char('|');
            alternatives += QLatin1Char('(') + QString::fromLatin1(form) + QLatin1Char(')');
        }
        QRegularExpression pattern(QStringLiteral("\\A(?:") + alternatives + QStringLiteral(")\\z"));
        pattern.optimize();
        return pattern;
    }();
    return combined;
}

} // namespace

std::optional<QString> service(const QString& value)
{
    if (!couldBeKey(value))
        return std::nullopt;
    const QRegularExpressionMatch match = anyService().match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const QList<Service>& table = services();
    for (int group = 1; group <= int(table.size()); ++group) {
        if (match.capturedStart(group) >= 0)
            return table[group - 1].name;
    }
    return std::nullopt;
}

namespace {

// The name as QString::toUpper gives it, for looking for upper-case ASCII words in it. A name of
// ASCII alone, nearly every one, is upper-cased without the Unicode tables, which cost more than
// the rest of reading a line.
QString upperName(const QString& name)
{
    if (!std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return name.toUpper();
    QString out(name.size(), Qt::Uninitialized);
    std::transform(name.cbegin(), name.cend(), out.begin(), [](QChar c) {
        const char16_t u = c.unicode();
        return QChar(u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u);
    });
    return out;
}

// Whether the word stands in the name. A plain search: names are short, and the general one costs
// more to set up than to run on them.
bool holds(QStringView name, QStringView word)
{
    return std::search(name.begin(), name.end(), word.begin(), word.end()) != name.end();
}

} // namespace

std::optional<QString> serviceFromName(const QString& name)
{
    const QString upper = upperName(name);
    for (const NameWord& word : nameWords) {
        if (holds(upper, word.word))
            return QString::fromLatin1(word.service);
    }
    return std::nullopt;
}

bool looksSecret(const QString& name, const QString& value)
{
    if (service(value))
        return true;
    const QString upper = upperName(name);
    for (QStringView word : secretWords) {
        if (holds(upper, word))
            return true;
    }
    // A link with a user and password in it; the pattern needs "://", which most values lack.
    return value.contains(QLatin1String("://"))
        && regex(R"(^[a-z][a-z0-9+.-]*://[^/\s:@]+:[^/\s@]+@)").match(value).hasMatch();
}

std::optional<QString> environmentName(const QString& text)
{
    const QString lower = text.toLower();
    for (const char* word : environmentWords) {
        if (lower == QLatin1String(word))
            return text;
    }
    return std::nullopt;
}

namespace {

// The Markdown or comment form "^#{1,3}\s*(.+?)\s*#*$" read in one pass: the pattern's lazy
// group tried against a long run of blanks costs time by the square of the run. None when the
// line isn't of the form; the group otherwise.
std::optional<QString> hashHeading(const QString& line)
{
    qsizetype lead = 0;
    while (lead < line.size() && lead < 3 && line.at(lead) == u'#')
        ++lead;
    if (lead == 0)
        return std::nullopt;
    while (lead < line.size() && line.at(lead).isSpace())
        ++lead;
    // The longest tail of blanks then hash signs, which the group leaves to the pattern's end.
    qsizetype tail = line.size();
    while (tail > lead && line.at(tail - 1) == u'#')
        --tail;
    while (tail > lead && line.at(tail - 1).isSpace())
        --tail;
    if (tail > lead)
        return line.mid(lead, tail - lead);
    // Only hash signs and blanks: the pattern backtracks into them. Such a line is short in any
    // real page; a long one names nothing.
    if (line.size() > 256)
        return QString();
    const QRegularExpressionMatch match = regex(R"(^#{1,3}\s*(.+?)\s*#*$)", true).match(line);
    return match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
}

} // namespace

std::optional<QString> heading(const QString& line)
{
    if (const std::optional<QString> hashed = hashHeading(line)) {
        const QString found = trimmed(*hashed);
        // A commented-out setting or a sentence after a hash sign is no heading.
        if (found.contains(QLatin1Char('=')) || found.size() > 40)
            return std::nullopt;
        return nonEmpty(found);
    }
    // Each pattern is tried only on a line of its shape: a regular-expression run costs more than
    // the rest of a line's reading.
    const struct {
        const char* pattern;
        bool shaped;
    } forms[] = {
        {R"(^\[([^\]]+)\]$)", line.startsWith(u'[') && line.endsWith(u']')},
        {R"(^(?:project|app|application)\s*[:=-]\s*(.+)$)",
            line.startsWith(QLatin1String("project"), Qt::CaseInsensitive)
                || line.startsWith(QLatin1String("app"), Qt::CaseInsensitive)},
        {R"(^([A-Za-z][\w .&-]{0,40}):$)", line.endsWith(u':')},
    };
    for (const auto& form : forms) {
        if (!form.shaped)
            continue;
        const QRegularExpressionMatch match = regex(form.pattern, true).match(line);
        if (match.hasMatch())
            return nonEmpty(trimmed(match.capturedView(1)));
    }
    return std::nullopt;
}

QString unquote(const QString& raw)
{
    const QString text = trimmed(raw);
    if (!text.isEmpty()) {
        const QChar quote = text.front();
        if (quote == u'"' || quote == u'\'' || quote == u'`') {
            qsizetype close = 1;
            for (; close < text.size(); ++close) {
                if (text.at(close) == quote && !(quote == u'"' && text.at(close - 1) == u'\\'))
                    break;
            }
            if (close < text.size())
                return text.mid(1, close - 1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        }
    }
    // The first hash sign after white space starts a comment, from the start of that white space
    // (the pattern "\s+#.*$", found without its cost by the square of a long blank run).
    QStringView out = text;
    for (qsizetype i = 1; i < out.size(); ++i) {
        if (out.at(i) == u'#' && out.at(i - 1).isSpace()) {
            qsizetype start = i - 1;
            while (start > 0 && out.at(start - 1).isSpace())
                --start;
            out = out.first(start);
            break;
        }
    }
    return trimmedOf(out, u" \t,");
}

namespace {

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
}

bool isNameCharacter(QChar c, bool spaces)
{
    const char16_t u = c.unicode();
    return isNameStart(c) || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || (spaces && u == u' ');
}

// The colon form "^"?([A-Za-z_][A-Za-z0-9_. -]*?)"?\s*:\s*(.+)$" read in one pass (its lazy name
// against a long blank run costs time by the square of the run). None colon, quote or white space
// can stand in a name, so the colon is the line's first; the name is what stands before it
// without a leading quote, the trailing white space and one closing quote.
std::optional<std::pair<QStringView, QStringView>> colonForm(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    qsizetype start = line.startsWith(u'"') ? 1 : 0;
    qsizetype end = colon;
    while (end > start && line.at(end - 1).isSpace())
        --end;
    if (end > start && line.at(end - 1) == u'"')
        --end;
    const QStringView name = line.sliced(start, end - start);
    if (name.isEmpty() || !isNameStart(name.front())
        || !std::all_of(name.begin(), name.end(), [](QChar c) { return isNameCharacter(c, true); }))
        return std::nullopt;
    QStringView rest = line.sliced(colon + 1);
    if (rest.isEmpty())
        return std::nullopt;
    qsizetype value = 0;
    while (value < rest.size() && rest.at(value).isSpace())
        ++value;
    // The value takes at least one character, a blank if nothing else is left.
    return std::pair {name, value < rest.size() ? rest.sliced(value) : rest.last(1)};
}

} // namespace

std::optional<std::pair<QString, QString>> pair(const QString& line)
{
    for (int form = 0; form < 2; ++form) {
        QString name;
        QString raw;
        if (form == 0) {
            if (!line.contains(QLatin1Char('=')))
                continue;
            const QRegularExpressionMatch match = regex(R"re(^"?([A-Za-z_][A-Za-z0-9_.-]*)"?\s*=\s*(.+)$)re").match(line);
            if (!match.hasMatch())
                continue;
            name = trimmed(match.capturedView(1));
            raw = trimmed(match.capturedView(2));
        } else {
            const auto found = colonForm(line);
            if (!found)
                continue;
            name = trimmed(found->first);
            raw = trimmed(found->second);
        }
        if (name.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            continue;
        if (name.contains(QLatin1Char(' ')) && !service(unquote(raw)) && !looksSecret(name, raw))
            continue;
        if (form == 1) {
            const QString value = unquote(raw);
            if (hasWhiteSpace(value) && !looksSecret(name, value))
                continue;
        }
        return std::pair {name, raw};
    }
    return std::nullopt;
}

QList<Found> read(const QString& text, const QString& project)
{
    QList<Found> out;
    QString currentProject = project;
    std::optional<QString> environment;
    static const QRegularExpression& command = regex(R"(^(export|set|setx)\s+)");
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text.at(end)))
            ++end;
        const QString line = trimmed(QStringView(text).sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (const std::optional<QString> named = heading(line)) {
            if (environmentName(*named)) {
                environment = named;
            } else {
                currentProject = *named;
                environment.reset();
            }
            continue;
        }
        if (line.startsWith(QLatin1String("//")) || line.startsWith(QLatin1Char(';')))
            continue;
        QString cleaned = line;
        if (cleaned.startsWith(QLatin1String("export")) || cleaned.startsWith(QLatin1String("set"))) {
            const QRegularExpressionMatch lead = command.match(cleaned);
            if (lead.hasMatch())
                cleaned.remove(0, lead.capturedLength());
        }
        cleaned = trimmedOf(cleaned, u",{}");

        if (const auto found = pair(cleaned)) {
            const QString& name = found->first;
            const QString value = unquote(found->second);
            if (value.isEmpty() || name.size() > 80)
                continue;
            std::optional<QString> provider = service(value);
            if (!provider)
                provider = serviceFromName(name);
            out.append({currentProject, name, value, provider, environment, looksSecret(name, value)});
            continue;
        }
        qsizetype wordEnd = cleaned.size();
        while (wordEnd > 0 && cleaned.at(wordEnd - 1).isSpace())
            --wordEnd;
        qsizetype wordStart = wordEnd;
        while (wordStart > 0 && !cleaned.at(wordStart - 1).isSpace())
            --wordStart;
        const QString last = cleaned.mid(wordStart, wordEnd - wordStart);
        if (last.isEmpty())
            continue;
        if (const std::optional<QString> provider = service(last)) {
            QString name = provider->toUpper().replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral("_KEY");
            out.append({currentProject, name, last, provider, environment, true});
        }
    }
    return out;
}

QList<Found> read(const QList<QStringList>& rows, const QString& project)
{
    QList<Found> out;
    if (rows.isEmpty())
        return out;
    QStringList header;
    for (const QString& cell : rows.first())
        header.append(trimmed(cell).toLower());
    const auto column = [&](std::initializer_list<const char*> names) -> std::optional<qsizetype> {
        for (const char* name : names) {
            const qsizetype at = header.indexOf(QLatin1String(name));
            if (at >= 0)
                return at;
        }
        return std::nullopt;
    };
    std::optional<qsizetype> nameColumn = column({"name", "key", "variable", "env", "env var", "key name"});
    std::optional<qsizetype> valueColumn = column({"value", "secret", "key value", "token", "password"});
    const std::optional<qsizetype> projectColumn = column({"project", "app", "application", "repo", "site"});
    const std::optional<qsizetype> environmentColumn = column({"environment", "env name", "stage"});
    const std::optional<qsizetype> serviceColumn = column({"service", "provider", "vendor"});
    qsizetype first = 1;
    if (!nameColumn || !valueColumn) {
        first = 0;
        nameColumn = 0;
        valueColumn = 1;
    }
    const auto cell = [](const QStringList& row, std::optional<qsizetype> at) {
        return at && *at < row.size() ? trimmed(row.at(*at)) : QString();
    };
    for (qsizetype i = first; i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        const QString name = cell(row, nameColumn);
        const QString value = cell(row, valueColumn);
        if (name.isEmpty() || value.isEmpty())
            continue;
        const QString rowProject = cell(row, projectColumn);
        std::optional<QString> provider = nonEmpty(cell(row, serviceColumn));
        if (!provider)
            provider = service(value);
        if (!provider)
            provider = serviceFromName(name);
        out.append({rowProject.isEmpty() ? project : rowProject, name, value, provider,
            nonEmpty(cell(row, environmentColumn)), looksSecret(name, value)});
    }
    return out;
}

QList<Found> readFile(const QString& path)
{
    const QFileInfo info(path);
    const auto [base, extension] = baseAndExtension(info.fileName());
    QString baseName = base;
    baseName.remove(QStringLiteral(".env")).replace(QLatin1Char('_'), QLatin1Char(' '));
    const QString rowsProject = baseName.isEmpty() ? defaultProject : baseName;
    const QString kind = extension.toLower();
    if (kind == u"xlsx")
        return read(Spreadsheet::rows(path), rowsProject);
    QString text = readText(path);
    if (kind == u"csv" || kind == u"tsv") {
        if (kind == u"tsv")
            text.replace(QLatin1Char('\t'), QLatin1Char(','));
        return read(VaultImport::rows(text), rowsProject);
    }
    const QString textProject
        = info.fileName().startsWith(QLatin1String(".env")) ? info.absoluteDir().dirName() : baseName;
    return read(text, textProject);
}

VaultRecord record(const Found& found)
{
    VaultRecord r(VaultRecord::Kind::secret, found.name,
        QList<VaultRecord::Field> {{QStringLiteral("Service"), found.service.value_or(QString())},
            {QStringLiteral("Name"), found.name}, {QStringLiteral("Value"), found.value, found.secret},
            {QStringLiteral("Environment"), found.environment.value_or(QString())}});
    if (!found.project.isEmpty())
        r.project = found.project;
    return r;
}

QString key(const std::optional<QString>& project, const QString& name, const std::optional<QString>& environment)
{
    return project.value_or(QString()).toLower() + QLatin1Char('|') + name.toLower() + QLatin1Char('|')
        + environment.value_or(QString()).toLower();
}

Plan plan(const QList<Found>& found, const QList<VaultEntry>& entries)
{
    QHash<QString, qsizetype> stored;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const VaultEntry& e = entries.at(i);
        if (e.trashed || e.record.kind != VaultRecord::Kind::secret)
            continue;
        const QString k = key(e.record.project, field(e.record, QStringLiteral("Name")),
            field(e.record, QStringLiteral("Environment")));
        if (!stored.contains(k))
            stored.insert(k, i);
    }
    Plan out;
    QSet<QString> seen;
    for (const Found& f : found) {
        const QString k = key(f.project, f.name, f.environment);
        if (seen.contains(k))
            continue;
        seen.insert(k);
        const auto hit = stored.constFind(k);
        if (hit == stored.cend()) {
            out.fresh.append(f);
            continue;
        }
        const VaultEntry& entry = entries.at(*hit);
        const std::optional<QString> value = entry.record.value(QStringLiteral("Value"));
        if (value && *value == f.value)
            ++out.same;
        else
            out.changed.append({entry, f.value});
    }
    return out;
}

QString dotenv(const QList<VaultEntry>& entries)
{
    // Code point order of the composed titles: upper case before lower case, as the bridge and
    // the detail pane both show it. Each title is composed once, not at every comparison.
    QList<std::pair<QString, const VaultEntry*>> keys;
    for (const VaultEntry& entry : entries) {
        if (!entry.trashed && entry.record.kind == VaultRecord::Kind::secret)
            keys.append({entry.record.title.normalized(QString::NormalizationForm_C), &entry});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return plainBefore(a.first, b.first); });
    QString out;
    for (const auto& [title, entry] : keys) {
        const QString name = entry->record.value(QStringLiteral("Name")).value_or(entry->record.title);
        out += variableName(name) + QLatin1Char('=') + quoted(field(entry->record, QStringLiteral("Value")))
            + QLatin1Char('\n');
    }
    return out.isEmpty() ? QStringLiteral("\n") : out;
}

bool plainBefore(QStringView a, QStringView b)
{
    // UTF-16 units compare as code points once the surrogates move above the rest of the plane.
    const auto point = [](char16_t unit) {
        return unit >= 0xE000 ? int(unit) - 0x800 : unit >= 0xD800 ? int(unit) + 0x2000 : int(unit);
    };
    const qsizetype shared = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (a[i] != b[i])
            return point(a[i].unicode()) < point(b[i].unicode());
    }
    return a.size() < b.size();
}

std::optional<QString> provider(const VaultRecord& record)
{
    return record.provider();
}

} // namespace VaultKeys

std::optional<QString> VaultRecord::provider() const
{
    if (kind != Kind::secret)
        return std::nullopt;
    const std::optional<QString> named = value(QStringLiteral("Service"));
    if (named && !named->isEmpty())
        return named;
    if (const std::optional<QString> shaped = VaultKeys::service(value(QStringLiteral("Value")).value_or(QString())))
        return shaped;
    return VaultKeys::serviceFromName(value(QStringLiteral("Name")).value_or(title));
}
