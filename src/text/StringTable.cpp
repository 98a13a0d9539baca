/*
 * Turns an English text into its translation from JSON resources, parsing a table when it is first
 * asked for and keeping it for the rest of the process. lookup() answers English at once; for
 * another language it takes the lock, lets table() find or fill the cache, and copies the entry
 * out.
 */
#include "text/StringTable.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QHash>
#include <mutex>

namespace StringTable {

namespace {

std::mutex s_lock;

// Tables are read once; a bad or missing file is an empty table, so texts fall back to English.
const QHash<QString, QString>& table(const QString& language, const QString& name)
{
    static QHash<QString, QHash<QString, QString>> tables;
    const QString path = QStringLiteral(":/strings/") + language + QLatin1Char('/') + name + QStringLiteral(".json");
    auto it = tables.find(path);
    if (it != tables.end())
        return *it;
    QHash<QString, QString> entries;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // The last argument turns exceptions off: bad JSON gives a discarded value, which is not
        // an object, so the table stays empty.
        const auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (json.is_object()) {
            for (const auto& [key, value] : json.items()) {
                if (value.is_string())
                    entries.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
            }
        }
    }
    return *tables.insert(path, std::move(entries));
}

} // namespace

QStringList localizations()
{
    QStringList out {QStringLiteral("en")};
    for (const QString& language : QDir(QStringLiteral(":/strings")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (language != QLatin1String("en"))
            out.append(language);
    }
    return out;
}

QString lookup(const QString& tableName, const QString& key, const QString& language)
{
    if (language == QLatin1String("en"))
        return key;
    // Held until the value is copied: table() returns a reference into the cache, and a later
    // insert may move what it points to.
    std::lock_guard lock(s_lock);
    return table(language, tableName).value(key, key);
}

} // namespace StringTable
