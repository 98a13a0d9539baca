/*
 * Turns the recorded outcomes into JSON and back. The constructor fills the entries from the file
 * through decode; later changes to them stay in memory until save encodes the whole map again.
 * Decoding is strict, so what encode writes is the shape that decode accepts.
 */
#include "trash/engine/Ledger.h"

#include "platform/Paths.h"
#include "platform/files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

// One state: an object with exactly one of "verified" (an object) or "skipped" (an object whose
// "_0" is a string); other members are passed over.
std::optional<Ledger::State> state(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto verified = value.find("verified");
    const auto skipped = value.find("skipped");
    // The two sides are equal when both keys are present or both are missing, so {} and an entry
    // with both are refused.
    if ((verified != value.end()) == (skipped != value.end()))
        return std::nullopt;
    if (verified != value.end())
        return verified->is_object() ? std::optional(Ledger::State::verifiedState()) : std::nullopt;
    if (!skipped->is_object())
        return std::nullopt;
    const auto reason = skipped->find("_0");
    if (reason == skipped->end() || !reason->is_string())
        return std::nullopt;
    return Ledger::State::skipped(QString::fromStdString(reason->get<std::string>()));
}

} // namespace

Ledger::Ledger(QString path)
    : file(std::move(path))
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return;
    // When decode gives nothing, the entries stay the empty map they began as.
    if (auto read = decode(source.readAll()))
        entries = std::move(*read);
}

QString Ledger::fileIn(const QString& support)
{
    return QDir(support).filePath(QStringLiteral("mac-trash-ledger.json"));
}

std::optional<QMap<QString, Ledger::State>> Ledger::decode(const QByteArray& json)
{
    // The false turns exceptions off: broken JSON comes back as a discarded value, which the next
    // check catches.
    const Json top = Json::parse(json.begin(), json.end(), nullptr, false);
    if (top.is_discarded() || !top.is_object())
        return std::nullopt;
    QMap<QString, State> out;
    for (const auto& [key, value] : top.items()) {
        const auto s = state(value);
        // One bad entry rejects the whole ledger, including the good entries already read.
        if (!s)
            return std::nullopt;
        out.insert(QString::fromStdString(key), *s);
    }
    return out;
}

QByteArray Ledger::encode(const QMap<QString, State>& entries)
{
    Json top = Json::object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        Json value = Json::object();
        // Only a skipped entry keeps its reason; a verified one reads back with an empty reason.
        if (it->verified)
            value["verified"] = Json::object();
        else
            value["skipped"] = Json {{"_0", it->reason.toStdString()}};
        top[it.key().toStdString()] = std::move(value);
    }
    return QByteArray::fromStdString(top.dump());
}

void Ledger::save() const
{
    Paths::makePrivateFolder(QFileInfo(file).absolutePath());
    SafeWrite::write(file, encode(entries));
}
