// Emergency access. The owner hands the trusted person the account key, sealed to them and signed;
// the store keeps both untouched and hands them out only once the waiting period has passed.
//
//   trust     {"to": person id, "sealed", "signature": base64 of 64 bytes, "days": 1…3650} → {}
//             Trusting the same person again starts over (state "trusted"). Owner only.
//   untrust   {"to"} → {}: withdraws the trust in any state. Owner only.
//   trusts    {} → {"mine": [trust…], "theirs": [trust…]}, oldest first;
//             trust = {"person", "days", "state", optional "opens"}.
//   claim     {"owner"} → {}: the trusted person asks; "opens" = now + days. 409 while asked or
//             ready.
//   refuse    {"to"} → {}: the owner says no while the period runs; 409 in any other state.
//   inherit   {"owner"} → {"sealed", "signature", "spaces": {name: sealed key}, "items": [item…]}:
//             only once ready; items in the owner's trash are left out.
// "ready" is no stored state: an "asked" trust whose "opens" has passed reads as ready. Anyone
// else than the two people of a trust gets 404, as for a trust that does not exist.
#include "Store.h"

namespace teststore {

namespace {

constexpr double day = 24 * 60 * 60;
const std::string noTrust = "No such emergency access.";

long long personNamed(Request& r, const char* key)
{
    const auto account = confirmedAccount(r.db, needText(r.body, key, 64));
    if (!account)
        throw Refusal {404, "No such person."};
    return *account;
}

struct TrustRow {
    long long days;
    std::string state; // as read: "ready" when an asked trust's time has come
    std::optional<double> opens;
    std::string sealed;
    std::string signature;
};

std::optional<TrustRow> findTrust(Request& r, long long owner, long long trusted)
{
    const auto rows = r.db.query(
        "SELECT days, state, opens, sealed, signature FROM trusts WHERE owner = ? AND trusted = ?", {owner, trusted});
    if (rows.empty())
        return std::nullopt;
    const auto& row = rows[0];
    TrustRow trust {Database::integer(row[0]), Database::text(row[1]), std::nullopt, Database::text(row[3]),
        Database::text(row[4])};
    if (!Database::isNull(row[2]))
        trust.opens = Database::real(row[2]);
    if (trust.state == "asked" && trust.opens && *trust.opens <= r.store.now())
        trust.state = "ready";
    return trust;
}

Answer trust(Request& r)
{
    const long long to = personNamed(r, "to");
    if (to == *r.account)
        throw Refusal {400, "You can't trust yourself with your own vault."};
    const std::string sealed = needText(r.body, "sealed", 4096);
    const std::string signature = needText(r.body, "signature", 256);
    if (!isBase64(signature, 64))
        throw Refusal {400, "\"signature\" must be base64 of 64 bytes."};
    const auto days = r.body.find("days");
    if (days == r.body.end() || !days->is_number_integer() || days->get<long long>() < 1
        || days->get<long long>() > 3650)
        throw Refusal {400, "\"days\" must be a whole number of days from 1 to 3650."};
    r.db.query("INSERT OR REPLACE INTO trusts(owner, trusted, days, sealed, signature, state, opens, made) "
               "VALUES(?, ?, ?, ?, ?, 'trusted', NULL, ?)",
        {*r.account, to, days->get<long long>(), sealed, signature, r.store.now()});
    return Answer::ok();
}

Answer untrust(Request& r)
{
    const long long to = personNamed(r, "to");
    r.db.query("DELETE FROM trusts WHERE owner = ? AND trusted = ?", {*r.account, to});
    if (r.db.changes() == 0)
        throw Refusal {404, noTrust};
    return Answer::ok();
}

Json listed(Request& r, const char* sql, long long account)
{
    Json list = Json::array();
    for (const auto& row : r.db.query(sql, {account})) {
        const long long owner = Database::integer(row[0]);
        const long long trusted = Database::integer(row[1]);
        const auto person = personObject(r.db, owner == account ? trusted : owner);
        const auto found = findTrust(r, owner, trusted);
        if (!person || !found)
            continue;
        Json trust {{"person", *person}, {"days", found->days}, {"state", found->state}};
        if (found->opens)
            trust["opens"] = isoTime(*found->opens);
        list.push_back(std::move(trust));
    }
    return list;
}

Answer trusts(Request& r)
{
    return Answer::ok(
        {{"mine", listed(r, "SELECT owner, trusted FROM trusts WHERE owner = ? ORDER BY made, trusted", *r.account)},
            {"theirs",
                listed(r, "SELECT owner, trusted FROM trusts WHERE trusted = ? ORDER BY made, owner", *r.account)}});
}

Answer claim(Request& r)
{
    const long long owner = personNamed(r, "owner");
    const auto found = findTrust(r, owner, *r.account);
    if (!found)
        throw Refusal {404, noTrust};
    if (found->state == "asked" || found->state == "ready")
        throw Refusal {409, "You've already asked for access."};
    r.db.query("UPDATE trusts SET state = 'asked', opens = ? WHERE owner = ? AND trusted = ?",
        {r.store.now() + double(found->days) * day, owner, *r.account});
    return Answer::ok();
}

Answer refuse(Request& r)
{
    const long long to = personNamed(r, "to");
    const auto found = findTrust(r, *r.account, to);
    if (!found)
        throw Refusal {404, noTrust};
    if (found->state != "asked")
        throw Refusal {409, "There is no request for access to say no to."};
    r.db.query(
        "UPDATE trusts SET state = 'refused', opens = NULL WHERE owner = ? AND trusted = ?", {*r.account, to});
    return Answer::ok();
}

Answer inherit(Request& r)
{
    const long long owner = personNamed(r, "owner");
    const auto found = findTrust(r, owner, *r.account);
    if (!found)
        throw Refusal {404, noTrust};
    if (found->state != "ready")
        throw Refusal {409, "The waiting period hasn't passed yet."};
    Json spaces = Json::object();
    for (const auto& row : r.db.query("SELECT name, key FROM spaces WHERE account = ? ORDER BY name", {owner}))
        spaces[Database::text(row[0])] = Database::text(row[1]);
    Json items = Json::array();
    for (const auto& row : r.db.query("SELECT " + itemColumns()
                 + " FROM items WHERE account = ? AND trashed IS NULL ORDER BY updated DESC, id",
             {owner}))
        items.push_back(itemObject(row));
    return Answer::ok({{"sealed", found->sealed}, {"signature", found->signature}, {"spaces", std::move(spaces)},
        {"items", std::move(items)}});
}

} // namespace

std::optional<long long> confirmedAccount(Database& db, const std::string& uid)
{
    const auto rows = db.query("SELECT id FROM accounts WHERE uid = ? AND confirmed = 1", {uid});
    if (rows.empty())
        return std::nullopt;
    return Database::integer(rows[0][0]);
}

std::optional<long long> inheritedOwner(Store& store, long long account, const std::string& item)
{
    const auto rows = store.db.query("SELECT t.owner FROM trusts t JOIN items i ON i.account = t.owner "
                                     "WHERE t.trusted = ? AND i.id = ? AND i.trashed IS NULL "
                                     "AND t.state = 'asked' AND t.opens <= ?",
        {account, item, store.now()});
    if (rows.empty())
        return std::nullopt;
    return Database::integer(rows[0][0]);
}

void addTrustOperations(OperationTable& table)
{
    table["trust"] = {false, trust};
    table["untrust"] = {false, untrust};
    table["trusts"] = {false, trusts};
    table["claim"] = {false, claim};
    table["refuse"] = {false, refuse};
    table["inherit"] = {false, inherit};
}

} // namespace teststore
