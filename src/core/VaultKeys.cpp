#include "core/VaultKeys.h"

#include <algorithm>

namespace VaultKeys {

namespace {

struct Shape {
    const char* prefix;
    const char* service;
};

// Longer prefixes first where one begins another ("sk-ant-" before "sk-").
constexpr Shape shapes[] = {
    {"sk-ant-", "Anthropic"},
    {"sk-proj-", "OpenAI"},
    {"sk-", "OpenAI"},
    {"ghp_", "GitHub"},
    {"github_pat_", "GitHub"},
    {"gho_", "GitHub"},
    {"glpat-", "GitLab"},
    {"AKIA", "AWS"},
    {"AIza", "Google"},
    {"xoxb-", "Slack"},
    {"xoxp-", "Slack"},
    {"sk_live_", "Stripe"},
    {"sk_test_", "Stripe"},
    {"rk_live_", "Stripe"},
    {"SG.", "SendGrid"},
    {"hf_", "Hugging Face"},
    {"npm_", "npm"},
};

struct Named {
    const char* word;
    const char* service;
};

constexpr Named names[] = {
    {"anthropic", "Anthropic"},
    {"openai", "OpenAI"},
    {"github", "GitHub"},
    {"gitlab", "GitLab"},
    {"aws", "AWS"},
    {"google", "Google"},
    {"gemini", "Google"},
    {"slack", "Slack"},
    {"stripe", "Stripe"},
    {"sendgrid", "SendGrid"},
    {"huggingface", "Hugging Face"},
    {"mistral", "Mistral"},
    {"twilio", "Twilio"},
};

QString quoted(const QString& value)
{
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

std::optional<QString> provider(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::secret)
        return std::nullopt;
    const QString service = record.value(QStringLiteral("Service")).value_or(QString()).trimmed();
    if (!service.isEmpty())
        return service;
    const QString value = record.value(QStringLiteral("Value")).value_or(QString()).trimmed();
    for (const Shape& shape : shapes) {
        if (value.startsWith(QLatin1String(shape.prefix)))
            return QString::fromLatin1(shape.service);
    }
    QString name = record.value(QStringLiteral("Name")).value_or(record.title).toLower();
    name.remove(QLatin1Char(' ')).remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    for (const Named& named : names) {
        if (name.contains(QLatin1String(named.word)))
            return QString::fromLatin1(named.service);
    }
    return std::nullopt;
}

QString dotenv(const QList<VaultEntry>& entries)
{
    QStringList lines;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.record.kind != VaultRecord::Kind::secret)
            continue;
        const QString name = entry.record.value(QStringLiteral("Name")).value_or(entry.record.title);
        lines.append(name + QLatin1Char('=') + quoted(entry.record.value(QStringLiteral("Value")).value_or(QString())));
    }
    std::sort(lines.begin(), lines.end());
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace VaultKeys
