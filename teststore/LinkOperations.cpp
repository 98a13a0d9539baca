// One-time links. The store keeps a link's sealed record, its proof and its kind; the key that
// opens the record lives only in the link (after "#"), so nothing here can open it.
//
//   link      {"id": UUID, "sealed", "proof": base64 of 32 bytes, "kind": a kind's name,
//             optional "label" (sealed by the sender for the sender)} → {}; 409 for an id in use.
//   links     {} → {"links": [{"id", "kind", optional "label", "created", optional "opened",
//             "state", optional "asked", optional "askNote"}]}, newest first.
//   unlink    {"id"} → {}: stops the sender's own link.
// The recipient's side needs no token:
//   open      {"id", "proof"} → {"id", "kind", "sealed"}: the record, once. A proof that does not
//             match (compared in constant time) answers 403; the fifth wrong one stops the link.
//             A link that is no longer ready answers 410.
//   again     {"id", "note": up to 500 characters} → {}: the recipient asks for the item again.
// A link's state: "opened" once opened, else "cancelled" once stopped, else "expired" 7 days
// after it was made, else "ready".
#include "Store.h"

namespace teststore {

namespace {

constexpr double linkLifetime = 7 * 24 * 60 * 60;
constexpr int wrongProofsAllowed = 5;
constexpr size_t maxNoteCharacters = 500;
const std::string noLink = "No such link.";

struct LinkRow {
    std::string state;
    std::string sealed;
    std::string proof;
    std::string kind;
};

std::string stateOf(const Store& store, const Database::Row& row, size_t created, size_t opened, size_t cancelled)
{
    if (!Database::isNull(row[opened]))
        return "opened";
    if (!Database::isNull(row[cancelled]))
        return "cancelled";
    if (store.now() >= Database::real(row[created]) + linkLifetime)
        return "expired";
    return "ready";
}

std::optional<LinkRow> findLink(Request& r, const std::string& id)
{
    const auto rows
        = r.db.query("SELECT created, opened, cancelled, sealed, proof, kind FROM links WHERE id = ?", {id});
    if (rows.empty())
        return std::nullopt;
    const auto& row = rows[0];
    return LinkRow {stateOf(r.store, row, 0, 1, 2), Database::text(row[3]), Database::text(row[4]),
        Database::text(row[5])};
}

size_t characters(const std::string& utf8)
{
    size_t count = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

Answer link(Request& r)
{
    const std::string id = needItemId(r.body);
    const std::string sealed = needText(r.body, "sealed", 8u << 20);
    const std::string proof = needText(r.body, "proof", 64);
    if (!isBase64(proof, 32))
        throw Refusal {400, "\"proof\" must be base64 of 32 bytes."};
    const std::string kind = needText(r.body, "kind", 32);
    if (!isKindName(kind))
        throw Refusal {400, "\"kind\" must name a kind of item."};
    const auto label = optionalText(r.body, "label", 4096);
    if (!r.db.query("SELECT 1 FROM links WHERE id = ?", {id}).empty())
        throw Refusal {409, "A link with that id exists already."};
    r.db.query("INSERT INTO links(id, owner, sealed, proof, kind, label, created) VALUES(?, ?, ?, ?, ?, ?, ?)",
        {id, *r.account, sealed, proof, kind, label ? Database::Value(*label) : Database::Value(nullptr),
            r.store.now()});
    return Answer::ok();
}

Answer links(Request& r)
{
    Json list = Json::array();
    for (const auto& row : r.db.query("SELECT created, opened, cancelled, id, kind, label, asked, ask_note "
                                      "FROM links WHERE owner = ? ORDER BY created DESC, id",
             {*r.account})) {
        Json link {{"id", Database::text(row[3])}, {"kind", Database::text(row[4])}};
        if (!Database::isNull(row[5]))
            link["label"] = Database::text(row[5]);
        link["created"] = isoTime(Database::real(row[0]));
        if (!Database::isNull(row[1]))
            link["opened"] = isoTime(Database::real(row[1]));
        link["state"] = stateOf(r.store, row, 0, 1, 2);
        if (!Database::isNull(row[6]))
            link["asked"] = isoTime(Database::real(row[6]));
        if (!Database::isNull(row[7]))
            link["askNote"] = Database::text(row[7]);
        list.push_back(std::move(link));
    }
    return Answer::ok({{"links", std::move(list)}});
}

Answer unlink(Request& r)
{
    const std::string id = needItemId(r.body);
    if (r.db.query("SELECT 1 FROM links WHERE id = ? AND owner = ?", {id, *r.account}).empty())
        throw Refusal {404, noLink};
    r.db.query("UPDATE links SET cancelled = ?, sealed = '' WHERE id = ? AND cancelled IS NULL", {r.store.now(), id});
    return Answer::ok();
}

Answer open(Request& r)
{
    const std::string id = needItemId(r.body);
    const std::string proof = needText(r.body, "proof", 64);
    const auto found = findLink(r, id);
    if (!found)
        throw Refusal {404, noLink};
    if (found->state != "ready")
        throw Refusal {410, "This link can't be opened any more."};
    if (!constantTimeEquals(proof, found->proof)) {
        r.db.query("UPDATE links SET wrong = wrong + 1 WHERE id = ?", {id});
        r.db.query("UPDATE links SET cancelled = ?, sealed = '' WHERE id = ? AND wrong >= ?",
            {r.store.now(), id, (long long)wrongProofsAllowed});
        throw Refusal {403, "That PIN doesn't open this link."};
    }
    // The record goes out once; the store keeps no copy after that.
    r.db.query("UPDATE links SET opened = ?, sealed = '' WHERE id = ?", {r.store.now(), id});
    return Answer::ok({{"id", id}, {"kind", found->kind}, {"sealed", found->sealed}});
}

Answer again(Request& r)
{
    const std::string id = needItemId(r.body);
    const std::string note = needText(r.body, "note", 4 * maxNoteCharacters);
    if (characters(note) > maxNoteCharacters)
        throw Refusal {400, "The note can be at most 500 characters."};
    r.db.query("UPDATE links SET asked = ?, ask_note = ? WHERE id = ?", {r.store.now(), note, id});
    if (r.db.changes() == 0)
        throw Refusal {404, noLink};
    return Answer::ok();
}

} // namespace

void addLinkOperations(OperationTable& table)
{
    table["link"] = {false, link};
    table["links"] = {false, links};
    table["unlink"] = {false, unlink};
    table["open"] = {true, open};
    table["again"] = {true, again};
}

} // namespace teststore
