// One-time shares seen, and requests for items between account holders.
//
//   reveal    {"share"} → {"item", "sealed", "signature"}: the recipient's one copy of a one-time
//             share (made by "share" with "once": true). The copy is handed out once and then
//             dropped: 410 after that. 404 for anyone but the recipient.
//   ask       {"to": person id, "kind": a kind's name, optional "note" (sealed to the person),
//             optional "again": a one-time share id} → {"request": id}
//   requests  {} → {"incoming": [request…], "outgoing": [request…]}, newest first;
//             request = {"id", "kind", "person": the other person, optional "note" (incoming
//             only), optional "again", "asked", optional "answered", optional "declined"}.
//   answer    {"request", "declined": true | false} → {}: only the asked person; 409 once answered.
#include "Store.h"

#include <array>

namespace teststore {

namespace {

const std::string noRequest = "No such request.";

Answer reveal(Request& r)
{
    const std::string share = needText(r.body, "share", 64);
    const auto rows = r.db.query(
        "SELECT item, sealed, signature, opened FROM shares WHERE id = ? AND recipient = ? AND once = 1",
        {share, *r.account});
    if (rows.empty())
        throw Refusal {404, "No such share."};
    const auto& row = rows[0];
    if (!Database::isNull(row[3]))
        throw Refusal {410, "This was already seen. It can be seen only once."};
    const Json answer {{"item", Database::text(row[0])}, {"sealed", Database::text(row[1])},
        {"signature", Database::text(row[2])}};
    // The store keeps no copy once the one look has been handed out.
    r.db.query("UPDATE shares SET opened = ?, sealed = '' WHERE id = ?", {r.store.now(), share});
    return Answer::ok(answer);
}

Answer ask(Request& r)
{
    const auto to = confirmedAccount(r.db, needText(r.body, "to", 64));
    if (!to)
        throw Refusal {404, "No such person."};
    if (*to == *r.account)
        throw Refusal {400, "You can't ask yourself for an item."};
    const std::string kind = needText(r.body, "kind", 32);
    if (!isKindName(kind))
        throw Refusal {400, "\"kind\" must name a kind of item."};
    const auto note = optionalText(r.body, "note", 16384);
    const auto again = optionalText(r.body, "again", 64);
    const std::string id = newUuid();
    r.db.query("INSERT INTO requests(id, asker, asked_of, kind, note, again, asked) VALUES(?, ?, ?, ?, ?, ?, ?)",
        {id, *r.account, *to, kind, note ? Database::Value(*note) : Database::Value(nullptr),
            again ? Database::Value(*again) : Database::Value(nullptr), r.store.now()});
    return Answer::ok({{"request", id}});
}

Json listed(Request& r, bool incoming)
{
    Json list = Json::array();
    const std::string sql = std::string("SELECT id, kind, ") + (incoming ? "asker" : "asked_of")
        + ", note, again, asked, answered, declined FROM requests WHERE " + (incoming ? "asked_of" : "asker")
        + " = ? ORDER BY asked DESC, rowid DESC"; // asked in the same instant: the later one first
    for (const auto& row : r.db.query(sql, {*r.account})) {
        const auto person = personObject(r.db, Database::integer(row[2]));
        if (!person)
            continue;
        Json request {{"id", Database::text(row[0])}, {"kind", Database::text(row[1])}, {"person", *person}};
        // The note was sealed to the asked person: only their list carries it.
        if (incoming && !Database::isNull(row[3]))
            request["note"] = Database::text(row[3]);
        if (!Database::isNull(row[4]))
            request["again"] = Database::text(row[4]);
        request["asked"] = isoTime(Database::real(row[5]));
        if (!Database::isNull(row[6]))
            request["answered"] = isoTime(Database::real(row[6]));
        if (!Database::isNull(row[7]))
            request["declined"] = isoTime(Database::real(row[7]));
        list.push_back(std::move(request));
    }
    return list;
}

Answer requests(Request& r)
{
    return Answer::ok({{"incoming", listed(r, true)}, {"outgoing", listed(r, false)}});
}

Answer answer(Request& r)
{
    const std::string id = needText(r.body, "request", 64);
    const auto declined = r.body.find("declined");
    if (declined == r.body.end() || !declined->is_boolean())
        throw Refusal {400, "The request needs \"declined\" as true or false."};
    const auto rows
        = r.db.query("SELECT answered, declined FROM requests WHERE id = ? AND asked_of = ?", {id, *r.account});
    if (rows.empty())
        throw Refusal {404, noRequest};
    if (!Database::isNull(rows[0][0]) || !Database::isNull(rows[0][1]))
        throw Refusal {409, "This request was already answered."};
    r.db.query(declined->get<bool>() ? "UPDATE requests SET declined = ? WHERE id = ?"
                                     : "UPDATE requests SET answered = ? WHERE id = ?",
        {r.store.now(), id});
    return Answer::ok();
}

} // namespace

bool isKindName(const std::string& kind)
{
    static const std::array<const char*, 15> names {"login", "card", "bank", "code", "secret", "identity", "wifi",
        "ssh", "crypto", "licence", "recovery", "note", "file", "membership", "appData"};
    for (const char* name : names)
        if (kind == name)
            return true;
    return false;
}

void addRequestOperations(OperationTable& table)
{
    table["reveal"] = {false, reveal};
    table["ask"] = {false, ask};
    table["requests"] = {false, requests};
    table["answer"] = {false, answer};
}

} // namespace teststore
