// Grants: one of the maker's apps works in a space of its own with a token made for it, never
// with the account's own token, and never outside that space.
//
//   grant     {"space"} → {"grant": id, "token"}: the token reaches only "space", the item
//             operations, only in that space, and "me" (for the storage use), and whatever it saves is marked as that app's
//             (the space name), whatever "from" the body gives.
//   grants    {} → {"grants": [{"id", "app", "created"}]}: the grants that stand, oldest first.
//   revoke    {"grant", "undo": false} → {}: the grant's tokens stop working at once;
//             {"grant", "undo": true} takes back the revocation just made.
// A grant's own token can call none of these.
#include "Store.h"

#include <set>

namespace teststore {

namespace {

Answer grant(Request& r)
{
    const std::string space = needText(r.body, "space", 200);
    if (space.empty())
        throw Refusal {400, "\"space\" must not be empty."};
    const std::string id = newUuid();
    std::string token;
    r.db.transaction([&] {
        r.db.query("INSERT INTO grants(id, account, space, created) VALUES(?, ?, ?, ?)",
            {id, *r.account, space, r.store.now()});
        token = issueToken(r.store, *r.account, id);
    });
    return Answer::ok({{"grant", id}, {"token", token}});
}

Answer grants(Request& r)
{
    Json list = Json::array();
    for (const auto& row : r.db.query(
             "SELECT id, space, created FROM grants WHERE account = ? AND revoked IS NULL ORDER BY created, id",
             {*r.account}))
        list.push_back(
            {{"id", Database::text(row[0])}, {"app", Database::text(row[1])}, {"created", isoTime(Database::real(row[2]))}});
    return Answer::ok({{"grants", std::move(list)}});
}

Answer revoke(Request& r)
{
    const std::string id = needText(r.body, "grant", 64);
    const bool undo = optionalFlag(r.body, "undo", false);
    if (r.db.query("SELECT 1 FROM grants WHERE id = ? AND account = ?", {id, *r.account}).empty())
        throw Refusal {404, "No such grant."};
    if (undo)
        r.db.query("UPDATE grants SET revoked = NULL WHERE id = ?", {id});
    else
        r.db.query("UPDATE grants SET revoked = ? WHERE id = ? AND revoked IS NULL", {r.store.now(), id});
    return Answer::ok();
}

// The space of an item (or of an upload waiting for its commit) of the account; none when absent.
std::optional<std::string> spaceOf(Database& db, long long account, const std::string& id, bool upload)
{
    const auto rows = db.query(upload ? "SELECT space FROM uploads WHERE account = ? AND id = ?"
                                      : "SELECT space FROM items WHERE account = ? AND id = ?",
        {account, id});
    if (rows.empty())
        return std::nullopt;
    return Database::text(rows[0][0]);
}

} // namespace

void scopeToGrant(Request& r, const std::string& operation, Json& body)
{
    static const std::set<std::string> allowed {
        "space", "items", "put", "commit", "download", "trash", "restore", "purge", "me"};
    const GrantScope& scope = *r.grant;
    if (!allowed.count(operation))
        throw Refusal {403, "An app's grant works only in its own space."};
    // The app reads the account's storage use, as its space's client shows it.
    if (operation == "me")
        return;
    if (operation == "space" || operation == "put") {
        if (needText(body, "space", 200) != scope.space)
            throw Refusal {403, "An app's grant works only in its own space."};
        body["from"] = scope.space;
        return;
    }
    if (operation == "items") {
        if (body.contains("since"))
            throw Refusal {403, "An app's grant lists only its own space."};
        const auto space = optionalText(body, "space", 200);
        if (space && *space != scope.space)
            throw Refusal {403, "An app's grant works only in its own space."};
        body["space"] = scope.space;
        return;
    }
    // The item operations name an item by id: one outside the grant's space is as good as absent.
    const std::string id = needItemId(body);
    if (spaceOf(r.db, *r.account, id, operation == "commit") != scope.space)
        throw Refusal {404, "No such item."};
}

void addGrantOperations(OperationTable& table)
{
    table["grant"] = {false, grant};
    table["grants"] = {false, grants};
    table["revoke"] = {false, revoke};
}

} // namespace teststore
