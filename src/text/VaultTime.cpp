/*
 * Converts between the records' seconds since 2001 and QDateTime, and words dates and distances in
 * time for a locale. Clock::unixOffset is the distance between the 2001 and 1970 epochs; the
 * conversions add or subtract it once. ICU does the wording and counts in milliseconds since 1970,
 * hence the factor of 1000 before its calls.
 */
#include "text/VaultTime.h"

#include "platform/Clock.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace VaultTime {

namespace {

icu::Locale icuLocale(const QString& name)
{
    const QString chosen = name.isEmpty() ? QLocale().name() : name;
    return icu::Locale::createCanonical(chosen.toUtf8().constData());
}

QString fromIcu(const icu::UnicodeString& text)
{
    // Both sides hold UTF-16, so the units are copied as they are; the length is passed because
    // ICU's buffer need not end with a zero.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

double now()
{
    return Clock().since2001();
}

double fromDateTime(const QDateTime& when)
{
    return double(when.toMSecsSinceEpoch()) / 1000.0 - Clock::unixOffset;
}

QDateTime toDateTime(double seconds)
{
    // Rounded to the nearest millisecond rather than cut, as a double may hold slightly less than
    // the value meant.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + Clock::unixOffset) * 1000.0)), Qt::UTC);
}

QString dateText(double seconds, DateStyle style, const QString& localeName)
{
    icu::DateFormat::EStyle icuStyle = icu::DateFormat::kMedium;
    switch (style) {
    case DateStyle::shortStyle:
        icuStyle = icu::DateFormat::kShort;
        break;
    case DateStyle::mediumStyle:
        icuStyle = icu::DateFormat::kMedium;
        break;
    case DateStyle::longStyle:
        icuStyle = icu::DateFormat::kLong;
        break;
    case DateStyle::fullStyle:
        icuStyle = icu::DateFormat::kFull;
        break;
    }
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icuStyle, icuLocale(localeName)));
    if (!format)
        return QLocale().toString(toDateTime(seconds).toLocalTime().date(), QLocale::ShortFormat);
    icu::UnicodeString out;
    format->format((seconds + Clock::unixOffset) * 1000.0, out);
    return fromIcu(out);
}

QString relative(double when, double reference, const QString& localeName)
{
    // Calendar units between the two local times; the largest non-zero one is named.
    const QDateTime from = toDateTime(reference).toLocalTime();
    const QDateTime to = toDateTime(when).toLocalTime();
    const bool future = to >= from;
    const QDateTime a = future ? from : to;
    const QDateTime b = future ? to : from;

    // Counts month numbers, then takes one back when the last month is not complete: 20 January to
    // 10 March counts 2, but 20 March lies after 10 March, so 1 remains.
    int months = (b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    if (months > 0 && a.addMonths(months) > b)
        --months;
    // What is left after the whole months; it decides the unit only when there are none.
    const qint64 secs = a.addMonths(months).secsTo(b);

    double amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Whole units only, the rest is dropped: 18 months become 1 year, 10 days become 1 week.
    if (months >= 12) {
        amount = months / 12;
        unit = UDAT_REL_UNIT_YEAR;
    } else if (months > 0) {
        amount = months;
        unit = UDAT_REL_UNIT_MONTH;
    } else if (secs >= 7 * 86400) {
        amount = double(secs / (7 * 86400));
        unit = UDAT_REL_UNIT_WEEK;
    } else if (secs >= 86400) {
        amount = double(secs / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else if (secs >= 3600) {
        amount = double(secs / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (secs >= 60) {
        amount = double(secs / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else {
        amount = double(secs);
    }

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icuLocale(localeName), status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    // The sign carries the direction: a negative amount reads as past. Equal times count as
    // future, with 0 seconds.
    format.formatNumeric(future ? amount : -amount, unit, out, status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

} // namespace VaultTime
