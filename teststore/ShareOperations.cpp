// People and sharing. The store keeps each share per recipient: the item key sealed to that person
// and the sender's signature, which it hands on untouched (it can't open or judge either).
//
//   person    {"email"} → {"person": person object}; 404 when no confirmed account has the address.
//   share     {"id", "to": person id, "sealed", "signature": base64, optional "once": true}
//             → {"share": share id}. An ordinary share to the same person replaces the earlier
//             one; every one-time share is a share of its own. 404 for an item or person that
//             doesn't exist, 400 for sharing with oneself.
//   unshare   {"id", "to"} → {}: stops the ordinary share of the item with that person.
//   shares    {} → {"incoming": [{"item": item object, "from": person, "sealed", "signature"}],
//                   "outgoing": [{"id", "to": person, "once", optional "opened"}],
//                   "once": [{"share", "from": person, "shared", optional "opened"}]}
//             Incoming leaves out items in the owner's trash and, while the recipient's Travel
//             Mode is on, items not marked safe for travel. Newest share first in each list.
//
// The person object: {"id", "email", "publicKeys": {"agree", "sign"}}.
#include "Store.h"

namespace teststore {

namespace {

const std::string noPerson = "No one has a Rariv account with that e-mail address.";

Answer person(Request& r)
{
    const std::string e = normalisedEmail(needText(r.body, "email", 320));
    const auto rows = r.db.query("SELECT id FROM accounts WHERE email = ? AND confirmed = 1", {e});
    if (rows.empty())
        throw Refusal {404, noPerson};
    return Answer::ok({{"person", *personObject(r.db, Database::integer(rows[0][0]))}});
}

long long recipient(Request& r)
{
    const std::string to = needText(r.body, "to", 64);
    const auto rows = r.db.query("SELECT id FROM accounts WHERE uid = ? AND confirmed = 1", {to});
    if (rows.empty())
        throw Refusal {404, "No such person."};
    const long long account = Database::integer(rows[0][0]);
    if (account == *r.account)
        throw Refusal {400, "You can't share an item with yourself."};
    return account;
}

void needOwnItem(Request& r, const std::string& id)
{
    if (r.db.query("SELECT 1 FROM items WHERE account = ? AND id = ?", {*r.account, id}).empty())
        throw Refusal {404, "No such item."};
}

Answer share(Request& r)
{
    const std::string id = needItemId(r.body);
    needOwnItem(r, id);
    const long long to = recipient(r);
    const std::string sealed = needText(r.body, "sealed", 8u << 20);
    const std::string signature = needText(r.body, "signature", 256);
    if (!isBase64(signature, 0))
        throw Refusal {400, "\"signature\" must be base64."};
    const bool once = optionalFlag(r.body, "once", false);
    const std::string shareId = newUuid();
    r.db.transaction([&] {
        if (!once)
            r.db.query(
                "DELETE FROM shares WHERE owner = ? AND item = ? AND recipient = ? AND once = 0", {*r.account, id, to});
        r.db.query("INSERT INTO shares(id, owner, item, recipient, sealed, signature, once, shared) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            {shareId, *r.account, id, to, sealed, signature, once ? 1LL : 0LL, r.store.now()});
        noteChangeFor(r.db, to, *r.account, id);
    });
    return Answer::ok({{"share", shareId}});
}

Answer unshare(Request& r)
{
    const std::string id = needItemId(r.body);
    needOwnItem(r, id);
    const std::string to = needText(r.body, "to", 64);
    r.db.transaction([&] {
        const auto rows = r.db.query("SELECT id FROM accounts WHERE uid = ?", {to});
        if (rows.empty())
            return; // never shared with an account that doesn't exist: nothing to stop
        const long long account = Database::integer(rows[0][0]);
        r.db.query("DELETE FROM shares WHERE owner = ? AND item = ? AND recipient = ? AND once = 0",
            {*r.account, id, account});
        if (r.db.changes() > 0)
            noteChangeFor(r.db, account, *r.account, id);
    });
    return Answer::ok();
}

Answer shares(Request& r)
{
    const auto travel = r.db.query("SELECT travel FROM accounts WHERE id = ?", {*r.account});
    const bool away = !travel.empty() && Database::integer(travel[0][0]) != 0;

    Json incoming = Json::array();
    const std::string sql = "SELECT s.owner, s.sealed, s.signature, " + itemColumns("i")
        + " FROM shares s JOIN items i ON i.account = s.owner AND i.id = s.item"
          " WHERE s.recipient = ? AND s.once = 0 AND i.trashed IS NULL"
        + (away ? " AND i.travel = 1" : "") + " ORDER BY s.shared DESC, s.id";
    for (const auto& row : r.db.query(sql, {*r.account})) {
        auto from = personObject(r.db, Database::integer(row[0]));
        if (!from)
            continue;
        incoming.push_back({{"item", itemObject(Database::Row(row.begin() + 3, row.end()))}, {"from", *from},
            {"sealed", Database::text(row[1])}, {"signature", Database::text(row[2])}});
    }

    Json outgoing = Json::array();
    for (const auto& row : r.db.query("SELECT item, recipient, once, opened FROM shares WHERE owner = ? "
                                      "ORDER BY shared DESC, id",
             {*r.account})) {
        auto to = personObject(r.db, Database::integer(row[1]));
        if (!to)
            continue;
        Json share {{"id", Database::text(row[0])}, {"to", *to}, {"once", Database::integer(row[2]) != 0}};
        if (!Database::isNull(row[3]))
            share["opened"] = isoTime(Database::real(row[3]));
        outgoing.push_back(std::move(share));
    }

    Json once = Json::array();
    for (const auto& row : r.db.query("SELECT id, owner, shared, opened FROM shares WHERE recipient = ? AND once = 1 "
                                      "ORDER BY shared DESC, id",
             {*r.account})) {
        auto from = personObject(r.db, Database::integer(row[1]));
        if (!from)
            continue;
        Json share {{"share", Database::text(row[0])}, {"from", *from}, {"shared", isoTime(Database::real(row[2]))}};
        if (!Database::isNull(row[3]))
            share["opened"] = isoTime(Database::real(row[3]));
        once.push_back(std::move(share));
    }
    return Answer::ok(
        {{"incoming", std::move(incoming)}, {"outgoing", std::move(outgoing)}, {"once", std::move(once)}});
}

} // namespace

void addShareOperations(OperationTable& table)
{
    table["person"] = {false, person};
    table["share"] = {false, share};
    table["unshare"] = {false, unshare};
    table["shares"] = {false, shares};
}

} // namespace teststore
