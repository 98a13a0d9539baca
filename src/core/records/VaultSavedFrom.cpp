/*
 * Holds the origin of a saved login, turns it into a line for display and carries it to and from
 * JSON. Only the displayed line uses the short app name; json writes the name as it was given.
 */
#include "core/records/VaultSavedFrom.h"

#include "core/records/VaultJson.h"
#include "core/records/VaultText.h"

VaultSavedFrom::VaultSavedFrom(QString app, QString site, double at)
    : app(std::move(app))
    , site(std::move(site))
    , at(at)
{ }

QString VaultSavedFrom::appName() const
{
    // Built on the first call and then shared. The look-up is exact: "Google Chrome Beta" gives
    // "Chrome", while a name not listed, or in other letter case, comes back unchanged.
    static const QHash<QString, QString> shortNames {
        {QStringLiteral("Google Chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("Google Chrome Beta"), QStringLiteral("Chrome")},
        {QStringLiteral("Google Chrome Canary"), QStringLiteral("Chrome")},
        {QStringLiteral("Chromium"), QStringLiteral("Chrome")},
        {QStringLiteral("Brave Browser"), QStringLiteral("Brave")},
        {QStringLiteral("Microsoft Edge"), QStringLiteral("Edge")},
    };
    return shortNames.value(app, app);
}

QString VaultSavedFrom::line(VaultTime::DateStyle dateStyle) const
{
    // "Saved from " stays English in every language.
    const QString separator = QStringLiteral(" \u00B7 ");
    return QStringLiteral("Saved from ") + appName() + separator + site + separator
        + VaultTime::dateText(at, dateStyle);
}

bool VaultSavedFrom::operator==(const VaultSavedFrom& other) const
{
    // The time must match exactly, while the texts may differ in how their accents are composed.
    return VaultText::same(app, other.app) && VaultText::same(site, other.site) && at == other.at;
}

VaultJson::Json VaultSavedFrom::json() const
{
    VaultJson::Json out = VaultJson::Json::object();
    VaultJson::put(out, "app", app);
    VaultJson::put(out, "site", site);
    VaultJson::putTime(out, "at", at);
    return out;
}

VaultSavedFrom VaultSavedFrom::read(const VaultJson::Object& object)
{
    return {object.text("app"), object.text("site"), object.time("at")};
}
