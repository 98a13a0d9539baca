/*
 * Builds the record of a cloud sign-in and turns it into JSON and back. Reading ends in make, just
 * as building a fresh record does, so the rule that a missing account takes the label sits in one
 * place. A record read without an account is therefore written back with one, and its key is the
 * same before and after.
 */
#include "core/drives/DriveSignIn.h"

#include "core/records/VaultJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

DriveSignIn DriveSignIn::make(DriveProvider provider, const QString& label, const std::optional<QString>& account,
    const QString& refresh, double since)
{
    return {provider, label, account.value_or(label), refresh, since};
}

QString DriveSignIn::key() const
{
    return rawValue(provider) + QLatin1Char('.') + account;
}

QByteArray DriveSignIn::json() const
{
    // ordered_json writes the keys in the order listed here, where plain json would sort them by
    // name.
    nlohmann::ordered_json object {{"provider", rawValue(provider).toStdString()}, {"label", label.toStdString()},
        {"account", account.toStdString()}, {"refresh", refresh.toStdString()}, {"since", since}};
    return QByteArray::fromStdString(object.dump());
}

std::optional<DriveSignIn> DriveSignIn::read(const QByteArray& bytes)
{
    // The last argument turns parse exceptions off: broken bytes give a discarded value, which is
    // no object and so reads as none.
    const auto object = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    const auto text = [&](const char* name) { return VaultJson::textAt(object, name); };
    const std::optional<QString> provider = text("provider");
    const std::optional<DriveProvider> known = provider ? fromRaw<DriveProvider>(*provider) : std::nullopt;
    const std::optional<QString> label = text("label");
    const std::optional<QString> refresh = text("refresh");
    const auto since = object.find("since");
    if (!known || !label || !refresh || since == object.end() || !since->is_number())
        return std::nullopt;
    const double at = since->get<double>();
    if (!std::isfinite(at))
        return std::nullopt;
    // An "account" of another type is as unreadable as a missing required key.
    if (object.contains("account") && !object["account"].is_string())
        return std::nullopt;
    return make(*known, *label, text("account"), *refresh, at);
}
