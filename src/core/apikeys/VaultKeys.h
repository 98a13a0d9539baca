#pragma once
// API keys and other secret settings: finding them in free text (notes, .env files, shell scripts,
// JSON or YAML lines), in rows of a table and in files; telling which provider a key belongs to by
// its form; planning which found keys are new, already stored or changed; making their records;
// and writing the vault's keys back out as .env text. Pure functions; only readFile touches the
// disk. A key is stored as a record of kind secret with the fields "Service", "Name", "Value" and
// "Environment" and its project in the record's project.
#include "core/records/VaultEntry.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace VaultKeys {

inline const QString defaultProject = QStringLiteral("Imported");
// readFile takes regular files of at most this many bytes.
inline constexpr qint64 maxFileBytes = qint64(16) << 20;

// One key or setting found, in the words of its source.
struct Found {
    QString project;
    QString name; // as written in the source
    QString value; // unquoted
    std::optional<QString> service;
    std::optional<QString> environment; // the heading it stood under ("Production")
    bool secret = false; // looksSecret: the record's "Value" field is kept masked

    bool operator==(const Found&) const = default;
};

// A provider and the whole-value form of its keys (case-sensitive).
struct Service {
    QString name;
    QRegularExpression pattern;
};
// The 25 providers in the order they are tried: the first whose form fits wins, which gives
// Anthropic's and OpenRouter's keys (that also fit OpenAI's form) to them.
const QList<Service>& services();

// The provider whose form the whole value has.
std::optional<QString> service(const QString& value);
// The provider a word inside the setting's name points to ("MY_OPENAI_TOKEN" is OpenAI).
std::optional<QString> serviceFromName(const QString& name);
// A provider's form, a secret word in the name (KEY, TOKEN, PASSWORD…), or an address that
// carries a user and a password.
bool looksSecret(const QString& name, const QString& value);
// The text itself when it names an environment (production, dev, preview…).
std::optional<QString> environmentName(const QString& text);
// The heading a trimmed line names: "# Billing", "[billing]", "project: Billing", "Billing:".
std::optional<QString> heading(const QString& line);
// A raw value without its quotes, or without a trailing comment and commas when unquoted.
QString unquote(const QString& raw);
// A line's (name, raw value) when it is an assignment ("NAME=value") or a setting
// ("Name: value"); the value still in its quotes.
std::optional<std::pair<QString, QString>> pair(const QString& line);

// The keys of a text, in its order. Headings set the project, or the environment when they name
// one; a lone key of a known form is found on its own and named after its provider.
QList<Found> read(const QString& text, const QString& project = defaultProject);
// The keys of a table's rows. The first row is a header when it names both a name and a value
// column; otherwise the name is the first cell and the value the second.
QList<Found> read(const QList<QStringList>& rows, const QString& project = defaultProject);
// The keys of a file: CSV, tab-separated, Excel (.xlsx) or anything else as text. The project of
// rows is the file's name; of a .env file its folder's name. Throws FileError when the file is no
// regular file, is larger than maxFileBytes, can't be read or isn't UTF-8, and VaultError for a
// spreadsheet that can't be read.
QList<Found> readFile(const QString& path);

// The new record of a found key.
VaultRecord record(const Found& found);

// What bringing found keys in would do to the vault.
struct Plan {
    QList<Found> fresh; // to add, in input order ("new" is a C++ keyword)
    int same = 0; // stored already with the same value
    QList<std::pair<VaultEntry, QString>> changed; // stored entry and its new value, in input order

    bool operator==(const Plan&) const = default;
};
Plan plan(const QList<Found>& found, const QList<VaultEntry>& entries);
// The key by which found keys meet stored ones: "project|name|environment", lower-cased.
QString key(const std::optional<QString>& project, const QString& name, const std::optional<QString>& environment);

// One line per API key not in the Trash, sorted by title: its name as a variable name (other
// characters become "_"), "=", and its value. A value holding anything a shell or loader would
// read (blanks, quotes, "#", "$", backslashes, backticks, line breaks…) is quoted: in single
// quotes when it holds none, else in double quotes with \ " $ and ` escaped and line breaks
// written \n. Ends in a line feed, so no keys give "\n".
QString dotenv(const QList<VaultEntry>& entries);

// Plain text order, code point by code point (not the locale's): "B" before "a", and characters
// beyond U+FFFF after every other.
bool plainBefore(QStringView a, QStringView b);

// The same as record.provider(), for callers that reach keys through this namespace.
std::optional<QString> provider(const VaultRecord& record);

} // namespace VaultKeys
