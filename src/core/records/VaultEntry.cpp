/*
 * Turns parts of the account server's JSON into people and usage figures, and keeps entry lists in
 * order. The two readers differ in strictness: a person with any part missing or malformed gives
 * none, while usage falls back to a default figure by figure. Sorting works out an order over
 * indices and hands it to the in-place rearrangement, which uses that order up as its own
 * bookkeeping.
 */
#include "core/records/VaultEntry.h"

#include "core/account/AnswerJson.h"
#include "core/crypto/SafetyWords.h"
#include "platform/Codec.h"

#include <algorithm>
#include <numeric>
#include <vector>
#include <cmath>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

using AnswerJson::member;

std::optional<QByteArray> key32(const Json& object, const char* name)
{
    const auto text = AnswerJson::text(object, name);
    if (!text)
        return std::nullopt;
    auto bytes = Codec::fromBase64(*text);
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    return bytes;
}

// A JSON number as a signed 64-bit integer, cut toward zero; anything else gives nothing.
std::optional<qint64> wholeBytes(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 9.2e18 lies a little under 2^63, so the cast below cannot overflow. 2.5e3 gives 2500 and
        // -7.9 gives -7.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    return std::nullopt;
}

// A whole number that fits an int; 3.5 or a text gives nothing.
std::optional<int> wholeCount(const Json& value)
{
    double d;
    if (value.is_number_integer()) {
        const qint64 n = value.get<qint64>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    if (!value.is_number_float())
        return std::nullopt;
    d = value.get<double>();
    // NaN fails the first test, since it equals nothing, and infinity fails the range tests. 3.0
    // gives 3, while 1e10 is whole but too large for an int.
    if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

} // namespace

// A null pointer gives none, so the result of a lookup can be passed in unchecked. Both keys must
// decode to exactly 32 bytes.
std::optional<VaultPerson> VaultPerson::from(const Json* object)
{
    if (!object || !object->is_object())
        return std::nullopt;
    const auto id = AnswerJson::text(*object, "id");
    const auto email = AnswerJson::text(*object, "email");
    const Json* keys = member(*object, "publicKeys");
    if (!id || !email || !keys || !keys->is_object())
        return std::nullopt;
    auto agree = key32(*keys, "agree");
    if (!agree)
        return std::nullopt;
    auto sign = key32(*keys, "sign");
    if (!sign)
        return std::nullopt;
    return VaultPerson {*id, *email, *agree, *sign};
}

// Both keys go in, whereas operator== looks only at id and agree, so two equal persons need not
// have the same sign key behind their words.
QStringList VaultPerson::safetyWords() const
{
    return SafetyWords::words(agree, sign);
}

std::vector<qsizetype> VaultEntry::sortNewestFirst(QList<VaultEntry>& entries)
{
    // The server lists newest first already, so the common case is a check; otherwise the order
    // is found over indices and each large entry moves once.
    const QList<VaultEntry>& view = entries;
    // Reading through the const `view` keeps QList from checking for a detach at each access. The
    // comparison is strict, so neighbours with equal times count as sorted.
    const auto newer = [&](qsizetype a, qsizetype b) { return view[a].updated > view[b].updated; };
    bool sorted = true;
    for (qsizetype i = 1; sorted && i < entries.size(); ++i)
        sorted = !newer(i, i - 1);
    if (sorted)
        return {};
    std::vector<qsizetype> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), newer);
    // The inverse of `order`, built before arrange() takes `order` over. Times 5, 9, 7 give order
    // {1, 2, 0} and place {2, 0, 1}: the old first entry is now last.
    std::vector<qsizetype> place(order.size());
    for (std::size_t at = 0; at < order.size(); ++at)
        place[std::size_t(order[at])] = qsizetype(at);
    arrange(entries, std::move(order));
    return place;
}

// The inner loop ends only by coming back to `start`, so `order` must be as long as the list and
// name each index once. With order {1, 2, 0}, entry 0 waits aside, 1 moves to place 0, 2 to place
// 1, and the waiting one lands in place 2.
void VaultEntry::arrange(QList<VaultEntry>& entries, std::vector<qsizetype> order)
{
    // Cycle by cycle: the first entry of a cycle waits aside while each place takes the entry
    // meant for it, so that no second list of entries (fresh memory, a page fault every few
    // entries) is made. A place that is done marks itself in `order`.
    constexpr qsizetype done = -1;
    for (qsizetype start = 0; start < entries.size(); ++start) {
        if (order[std::size_t(start)] == start || order[std::size_t(start)] == done) {
            order[std::size_t(start)] = done;
            continue;
        }
        VaultEntry aside = std::move(entries[start]);
        qsizetype to = start;
        for (qsizetype from = order[std::size_t(to)]; from != start; from = order[std::size_t(to)]) {
            entries[to] = std::move(entries[from]);
            order[std::size_t(to)] = done;
            to = from;
        }
        entries[to] = std::move(aside);
        order[std::size_t(to)] = done;
    }
}

VaultUsage VaultUsage::from(const Json& usage)
{
    VaultUsage u;
    if (!usage.is_object())
        return u;
    if (const Json* v = member(usage, "used"))
        u.used = wholeBytes(*v).value_or(0);
    if (const Json* v = member(usage, "records"))
        u.records = wholeCount(*v).value_or(0);
    if (const Json* v = member(usage, "files"))
        u.files = wholeCount(*v).value_or(0);
    if (const Json* v = member(usage, "trashed"))
        u.trashed = wholeCount(*v).value_or(0);
    if (const Json* v = member(usage, "allowance"))
        u.allowance = wholeBytes(*v).value_or(0);
    if (const Json* apps = member(usage, "byApp"); apps && apps->is_object()) {
        QMap<QString, qint64> map;
        // The map is taken whole or not at all: one value that is not a number leaves byApp empty,
        // rather than a list that lacks an app without showing it.
        bool allNumbers = true;
        for (const auto& [name, value] : apps->items()) {
            const auto bytes = wholeBytes(value);
            if (!bytes) {
                allNumbers = false;
                break;
            }
            map.insert(QString::fromStdString(name), *bytes);
        }
        if (allNumbers)
            u.byApp = map;
    }
    if (const Json* trash = member(usage, "macTrash"); trash && trash->is_object()) {
        if (const Json* v = member(*trash, "bytes"))
            u.macTrash = wholeBytes(*v).value_or(0);
        if (const Json* v = member(*trash, "unlimited"); v && v->is_boolean())
            u.macTrashUnlimited = v->get<bool>();
        // An unreadable number of days falls back to 90, the field's own default, not to 0 as the
        // other figures do.
        if (const Json* v = member(*trash, "days"))
            u.macTrashDays = wholeCount(*v).value_or(90);
    }
    return u;
}

// Use above the allowance gives 0 rather than a negative number: allowance 100 and used 130 leave
// 0.
qint64 VaultUsage::free() const
{
    return std::max<qint64>(allowance - used, 0);
}

// Without a reported allowance this is 0, which also avoids dividing by zero. 50 of 200 gives
// 0.25, and 130 of 100 is capped at 1.
double VaultUsage::fraction() const
{
    if (allowance <= 0)
        return 0;
    return std::min(double(used) / double(allowance), 1.0);
}
