/*
 * Builds vault values in memory: plain text becomes a login record, and the record is wrapped in
 * an entry under a fresh random id. Two entries made from the same text therefore still differ by
 * id.
 */
#pragma once
// Small builders of logins and entries for the site, brand and save-login tables.
#include "core/records/VaultEntry.h"
#include "core/sites/VaultDomains.h"

#include <QUuid>

namespace test {

// A table's optional text: none for a null cell.
inline std::optional<QString> text(const char* value)
{
    // Only a null pointer means no text; "" gives a present but empty string.
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

inline VaultRecord loginRecord(
    const QString& website, const QString& title = {}, const QString& user = {}, const QString& password = {})
{
    return VaultRecord(VaultRecord::Kind::login, title,
        QList<VaultRecord::Field> {{"Website", website}, {"Username", user}, {"Password", password, true}});
}

inline VaultEntry entry(VaultRecord record, double updated = 0)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = "vault";
    e.record = std::move(record);
    // One number sets both times, so a built entry looks never edited since its creation.
    e.updated = updated;
    e.created = updated;
    return e;
}

inline VaultEntry login(const QString& website, const QString& title = {}, double updated = 0, const QString& user = {},
    const QString& password = {})
{
    return entry(loginRecord(website, title, user, password), updated);
}

inline VaultPerson someone()
{
    return VaultPerson {"p1", "sam@example.com", QByteArray(32, 'a'), QByteArray(32, 'b')};
}

inline void loadSuffixList()
{
    VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
}

} // namespace test
