#pragma once
// Builders of entries for the health and tidy-up tables, over the core tests' login builders.
#include "core/Logins.h"
#include "text/VaultTime.h"

#include <QDateTime>

namespace test {

inline VaultEntry loginEntry(const QString& website, const QString& password, const QString& user = {},
    const QString& title = {}, double updated = 0)
{
    return entry(loginRecord(website, title.isEmpty() ? website : title, user, password), updated);
}

inline double at(int year, int month, int day, int h = 0, int m = 0, int s = 0)
{
    return VaultTime::fromDateTime(QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC));
}

} // namespace test
