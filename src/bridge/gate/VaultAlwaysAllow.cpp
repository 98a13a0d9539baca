/*
 * Answers from one JSON text in the settings store whether an app may use the covered tools, and
 * changes the record behind that answer. Readers go through readAll and recordOf, so a missing
 * record leads to the default answer. Writers change one app's entry and hand the whole object to
 * writeAll. remove returns what restore needs to put the entry back.
 */
#include "bridge/gate/VaultAlwaysAllow.h"

#include "app/launch/AppConfig.h"

#include "platform/Clock.h"
#include "platform/SharedSettings.h"
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The whole stored object: empty when missing, unreadable, or any value is not an object.
Json readAll(const SettingsStore& settings)
{
    const QByteArray text = settings.value(VaultAlwaysAllow::key).toString().toUtf8();
    // The last argument turns exceptions off, so bad text comes back as a discarded value. Empty
    // text fails to parse as well and so counts as no records.
    Json all = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (all.is_discarded() || !all.is_object())
        return Json::object();
    for (const auto& [name, record] : all.items()) {
        if (!record.is_object())
            return Json::object();
    }
    return all;
}

void writeAll(SettingsStore& settings, const Json& all)
{
    settings.setValue(VaultAlwaysAllow::key, QString::fromStdString(all.dump()));
}

// Gives a null Json when the app has no record. Null is not an object, so callers test is_object()
// before they look for a field.
Json recordOf(const Json& all, KnownCaller app)
{
    const auto found = all.find(rawValue(app).toStdString());
    return found == all.end() ? Json() : *found;
}

} // namespace

const QSet<QString>& VaultAlwaysAllow::covered()
{
    static const QSet<QString> tools {QStringLiteral("connect"), QStringLiteral("list"), QStringLiteral("fields"),
        QStringLiteral("file"), QStringLiteral("drive-token"), QStringLiteral("unlock-pdf"), QStringLiteral("items"),
        QStringLiteral("item"), QStringLiteral("changes")};
    return tools;
}

VaultAlwaysAllow::VaultAlwaysAllow(SettingsStore& settings)
    : m_settings(settings)
{ }

bool VaultAlwaysAllow::isOn(KnownCaller app) const
{
    const Json record = recordOf(readAll(m_settings), app);
    if (!record.is_object())
        return true;
    // Only a boolean true under "removed" switches the app off; a record without that field, or
    // with another type in it, counts as on.
    const auto removed = record.find("removed");
    if (removed != record.end() && removed->is_boolean())
        return !removed->get<bool>();
    return true;
}

std::optional<double> VaultAlwaysAllow::since(KnownCaller app) const
{
    if (!isOn(app))
        return std::nullopt;
    const Json record = recordOf(readAll(m_settings), app);
    if (!record.is_object())
        return std::nullopt;
    const auto since = record.find("since");
    if (since == record.end() || !since->is_number())
        return std::nullopt;
    // Undoes the offset that turnOn added when it stored the time.
    return since->get<double>() - Clock::unixOffset; // stored since 1970
}

void VaultAlwaysAllow::turnOn(KnownCaller app, double now, bool statements)
{
    Json all = readAll(m_settings);
    // Starts from an empty record rather than the stored one, so an earlier "removed" mark
    // disappears and isOn gives true again.
    Json record = Json::object();
    record["since"] = now + Clock::unixOffset;
    record["statements"] = statements;
    record["team"] = AppConfig::teamID().toStdString();
    all[rawValue(app).toStdString()] = record;
    writeAll(m_settings, all);
}

bool VaultAlwaysAllow::statementsOn(KnownCaller app) const
{
    if (!isOn(app))
        return false;
    const Json record = recordOf(readAll(m_settings), app);
    if (!record.is_object())
        return true;
    const auto statements = record.find("statements");
    // Only a boolean false turns statements off; a missing field or a value of another type leaves
    // them on.
    return statements == record.end() || !statements->is_boolean() || statements->get<bool>();
}

void VaultAlwaysAllow::setStatements(KnownCaller app, bool on)
{
    // A removed app keeps its mark untouched; it has to be turned on before its statements can be
    // set.
    if (!isOn(app))
        return;
    Json all = readAll(m_settings);
    Json record = recordOf(all, app);
    // An app without a record gets one holding just "statements". It still counts as on, but
    // since() gives none for it because no time was stored.
    if (!record.is_object())
        record = Json::object();
    record["statements"] = on;
    all[rawValue(app).toStdString()] = record;
    writeAll(m_settings, all);
}

VaultAlwaysAllow::Saved VaultAlwaysAllow::remove(KnownCaller app)
{
    Json all = readAll(m_settings);
    const Json record = recordOf(all, app);
    Saved saved;
    if (record.is_object())
        saved.entry = QByteArray::fromStdString(record.dump());
    // A mark is written instead of erasing the entry, because isOn takes a missing record as
    // allowed.
    all[rawValue(app).toStdString()] = Json {{"removed", true}};
    writeAll(m_settings, all);
    return saved;
}

void VaultAlwaysAllow::restore(KnownCaller app, const Saved& saved)
{
    Json all = readAll(m_settings);
    // The text must be JSON as remove() wrote it, since this parse throws on anything else. With
    // nothing saved, the entry is erased and the app is back to its unset state, not to a removed
    // one.
    if (saved.entry)
        all[rawValue(app).toStdString()] = Json::parse(saved.entry->toStdString());
    else
        all.erase(rawValue(app).toStdString());
    writeAll(m_settings, all);
}

bool VaultAlwaysAllow::covers(const QString& tool, std::optional<KnownCaller> caller) const
{
    if (!caller || !covered().contains(tool) || !isOn(*caller))
        return false;
    if (tool == QLatin1String("unlock-pdf"))
        return statementsOn(*caller);
    return true;
}
