#pragma once
// The log of a payment card's uses: adding a use (newest first, at most 500 kept), reading the
// order total of a checkout page, totals by month and currency, charges that repeat month after
// month, the sites the card was filled on, and the log as CSV. Pure: callers save the changed
// record and write the file themselves (write() does it safely).
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <compare>
#include <optional>

namespace VaultCardUses {

inline constexpr int maxUses = 500;

// An exact decimal amount in millionths, so that sums never drift as binary fractions do.
// Readable amounts lie below a billion in size with at most six decimals (trailing zeros
// beyond are fine); anything else reads as no amount.
struct Decimal {
    qint64 micros = 0;

    static std::optional<Decimal> read(const QString& text);
    // Plain decimal text with "." and no trailing zeros: "10.99", "-3", "0.5".
    QString text() const;
    // Saturates instead of overflowing.
    Decimal& operator+=(Decimal other);
    auto operator<=>(const Decimal&) const = default;
};

// The use's amount as an exact decimal, or none when it is missing or unreadable.
std::optional<Decimal> value(const VaultCardUse& use);

VaultRecord adding(const VaultCardUse& use, const VaultRecord& record);

struct PageTotal {
    QString amount; // "1234.50": "." as decimal point, no grouping
    QString currency; // "GBP"
    bool operator==(const PageTotal&) const = default;
};
std::optional<PageTotal> amount(const QString& page);

struct Month {
    QString month; // "2026-03"
    QString currency; // empty when the uses gave none
    Decimal total;
    int count = 0;
    bool operator==(const Month&) const = default;
};
// Refused uses left out; latest month first, then currency in descending text order.
QList<Month> months(const QList<VaultCardUse>& uses, const QTimeZone& zone = QTimeZone::systemTimeZone());

struct Subscription {
    QString site;
    Decimal amount;
    QString currency;
    bool operator==(const Subscription&) const = default;
};
QList<Subscription> subscriptions(const QList<VaultCardUse>& uses, const QTimeZone& zone = QTimeZone::systemTimeZone());

// Sites where the card was filled (not by hand, not refused), most recent first, each once.
QStringList sites(const QList<VaultCardUse>& uses);

// "Date,Site,Amount,Currency,What for,For,How" and one line per use, newest first.
QString csv(const QList<VaultCardUse>& uses);
// The CSV written atomically, readable by the owner only; the error's text on failure.
std::optional<QString> write(const QList<VaultCardUse>& uses, const QString& path);

} // namespace VaultCardUses
