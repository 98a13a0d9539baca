#pragma once
// Points in time as records keep them: seconds since 2001-01-01 00:00:00 UTC in a double, so a
// value survives JSON exactly (725760000.25 stays a quarter second past midnight). Convert to
// QDateTime only to show a time.
#include <QDateTime>
#include <QString>

namespace VaultTime {

double now();
double fromDateTime(const QDateTime& when);
QDateTime toDateTime(double seconds);

// Date styles of the locale's date formats: 1/1/24, 1 Jan 2024, 1 January 2024, Monday, 1 January 2024.
enum class DateStyle { shortStyle, mediumStyle, longStyle, fullStyle };

// The date (no time) in the local time zone, written in the locale's style. The locale name is
// an ICU name ("en_GB", "ar@numbers=arab"); empty means the default locale (QLocale()).
QString dateText(double seconds, DateStyle style = DateStyle::mediumStyle, const QString& localeName = {});

// How far `when` lies before or after `reference` in words of the locale: "2 hours ago",
// "in 3 days", "قبل ٣ ساعات". The largest whole unit is used (years down to seconds).
QString relative(double when, double reference, const QString& localeName);

} // namespace VaultTime
