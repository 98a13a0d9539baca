// Space and item operations. A token reaches only its own account's spaces and items: another
// account's item id answers 404 exactly as an id that does not exist. Ids are lower-case UUIDs.
//
//   space     {"space", "key"} → {"key"}: the key the space has; the one sent when it is new.
//   items     {} → {"items": [item object…], "now": cursor}: every item of every space, trash
//             included, newest "updated" first.
//             {"space"} → the same for one space.
//             {"since": cursor} → {"items": [change…], "now": cursor}: one element per item whose
//             view changed after the cursor: its item object (an item shared with the account
//             carries "sharedBy": person object), or {"id", "gone": true} for one that is purged,
//             no longer shared or hidden by Travel Mode. A time later than the store's clock
//             ("2100-01-01T00:00:00Z": a client asking only for the current cursor) has no
//             changes after it. Any other cursor that can't be read counts as the start, so the
//             caller refreshes and gets a good one.
//             While Travel Mode is on, items whose "travel" is false are left out.
//   put       locked body {"id", "space", "data", "key", "travel"} with
//             "type": "record" | "file", "version": the version being replaced (0 for a new item)
//               → {"item": item object}; 409 when the item has changed since that version, 404
//               for a version above 0 of an item that doesn't exist.
//             "type": "file", "size": bytes of the locked file, optional "sha256" (hex)
//               → {"upload": {"url", "method": "PUT", "headers": {…}}}; the item appears at commit.
//               Up to 2 GiB; 413 when the account's allowance (10 GiB) would be exceeded.
//             Either way the space must exist ("space" first): 404 otherwise.
//   commit    {"id", optional "sha256"} → {"item": item object}; 409 while the upload is missing or
//             short, 400 when a digest does not match the bytes received.
//   download  {"id"} → {"url"}: a GET address of the item's locked file, good for ten minutes; also
//             of an owner's item while the caller's emergency access to that owner is ready.
//   trash, restore, purge   {"id"} → {} (trash and restore leave an item already there as it is).
//
// The item object: {"id", "space", "data", "key", "travel", "type", "size", "from", "created",
// "updated", optional "trashed", "version", optional "sha256"}. "size" is what the item takes on
// the store: its sealed texts plus, for a file, the locked file.
#include "Store.h"

#include <algorithm>
#include <atomic>

namespace teststore {

namespace {

// How long an upload that was never committed is kept.
constexpr double uploadLifetime = 60 * 60;

const std::string noItem = "No such item.";

// A SHA-256 digest as 64 hexadecimal digits; lower-cased in place, as the store keeps it.
bool isHexDigest(std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char& c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return true;
}

bool travelling(Database& db, long long account)
{
    const auto rows = db.query("SELECT travel FROM accounts WHERE id = ?", {account});
    return !rows.empty() && Database::integer(rows[0][0]) != 0;
}

std::optional<Database::Row> ownItem(Database& db, long long account, const std::string& id)
{
    auto rows = db.query("SELECT " + itemColumns() + " FROM items WHERE account = ? AND id = ?", {account, id});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows[0]);
}

Json needOwnItem(Database& db, long long account, const std::string& id)
{
    auto row = ownItem(db, account, id);
    if (!row)
        throw Refusal {404, noItem};
    return itemObject(*row);
}

void needSpace(Database& db, long long account, const std::string& space)
{
    if (db.query("SELECT 1 FROM spaces WHERE account = ? AND name = ?", {account, space}).empty())
        throw Refusal {404, "No such space. Open the space before saving into it."};
}

std::string app(const Json& body)
{
    auto from = body.find("from");
    if (from != body.end() && from->is_string() && !from->get<std::string>().empty()
        && from->get<std::string>().size() <= 200)
        return from->get<std::string>();
    return "vault";
}

Answer space(Request& r)
{
    const std::string name = needText(r.body, "space", 200);
    const std::string key = needText(r.body, "key", 4096);
    r.db.query("INSERT OR IGNORE INTO spaces(account, name, key) VALUES(?, ?, ?)", {*r.account, name, key});
    const auto rows = r.db.query("SELECT key FROM spaces WHERE account = ? AND name = ?", {*r.account, name});
    return Answer::ok({{"key", Database::text(rows.at(0)[0])}});
}

std::string cursor(Database& db)
{
    const auto rows = db.query("SELECT COALESCE(MAX(seq), 0) FROM changes");
    return std::to_string(Database::integer(rows.at(0)[0]));
}

Json changesSince(Database& db, long long account, long long since)
{
    const bool away = travelling(db, account);
    Json list = Json::array();
    for (const auto& change : db.query("SELECT owner, item FROM changes WHERE account = ? AND seq > ? "
                                       "GROUP BY owner, item ORDER BY MAX(seq) DESC",
             {account, since})) {
        const long long owner = Database::integer(change[0]);
        const std::string id = Database::text(change[1]);
        auto row = ownItem(db, owner, id);
        const bool reached = owner == account
            || !db.query("SELECT 1 FROM shares WHERE owner = ? AND item = ? AND recipient = ? AND once = 0",
                      {owner, id, account})
                    .empty();
        if (!row || !reached || (away && Database::integer((*row)[4]) == 0)) {
            list.push_back({{"id", id}, {"gone", true}});
            continue;
        }
        Json item = itemObject(*row);
        if (owner != account)
            item["sharedBy"] = personObject(db, owner).value_or(Json::object());
        list.push_back(std::move(item));
    }
    return list;
}

Answer items(Request& r)
{
    const std::string now = cursor(r.db);
    if (auto since = optionalText(r.body, "since", 64)) {
        // A time in the future (a client asking only for the current cursor) has no changes after
        // it; any other cursor this store did not write counts as the beginning.
        if (const auto when = readTime(*since); when && *when > r.store.now())
            return Answer::ok({{"items", Json::array()}, {"now", now}});
        long long from = 0;
        try {
            size_t used = 0;
            from = std::stoll(*since, &used);
            if (used != since->size() || from < 0)
                from = 0;
        } catch (const std::exception&) {
            from = 0;
        }
        return Answer::ok({{"items", changesSince(r.db, *r.account, from)}, {"now", now}});
    }
    const auto space = optionalText(r.body, "space", 200);
    std::string sql = "SELECT " + itemColumns() + " FROM items WHERE account = ?";
    std::vector<Database::Value> params {*r.account};
    if (space) {
        sql += " AND space = ?";
        params.push_back(*space);
    }
    if (travelling(r.db, *r.account))
        sql += " AND travel = 1";
    sql += " ORDER BY updated DESC, created DESC, id";
    // A whole vault is thousands of items asked for again after every change: the answer is
    // written as text straight from the rows, with no copy of each row and no tree of objects.
    // Reserved from the size of the last listing: growing a text of megabytes step by step moves
    // it again and again, each time into fresh memory.
    const auto write = [&] {
        static std::atomic<size_t> lastSize {0};
        std::string text;
        text.reserve(lastSize + lastSize / 4 + 4096);
        text += "{\"items\":[";
        r.db.forEach(sql, params, [&](sqlite3_stmt* row) {
            if (text.back() != '[')
                text += ',';
            appendItemObject(text, row);
        });
        text += "],\"now\":";
        appendJsonText(text, now.data(), now.size());
        text += '}';
        lastSize = text.size();
        return text;
    };
    Answer answer;
    if (r.seenCommits)
        answer.shared = r.store.listings.get(
            std::to_string(*r.account) + (space ? " " + *space : std::string()), *r.seenCommits, write);
    else
        answer.text = write();
    return answer;
}

struct LockedBody {
    std::string id, space, data, key, app;
    bool travel;
};

LockedBody lockedBody(Request& r)
{
    LockedBody b {needItemId(r.body), needText(r.body, "space", 200), needText(r.body, "data", 8u << 20),
        needText(r.body, "key", 4096), app(r.body), optionalFlag(r.body, "travel", false)};
    needSpace(r.db, *r.account, b.space);
    return b;
}

long long usedBytes(Database& db, long long account)
{
    const auto rows = db.query("SELECT used FROM accounts WHERE id = ?", {account});
    return rows.empty() ? 0 : Database::integer(rows[0][0]);
}

void dropStaleUploads(Store& store)
{
    const auto stale = store.db.query("SELECT blob FROM uploads WHERE made < ?", {store.now() - uploadLifetime});
    for (const auto& row : stale) {
        store.db.query("DELETE FROM uploads WHERE blob = ?", {row[0]});
        removeBlob(store, Database::text(row[0]));
    }
    sweepBlobs(store, false, uploadLifetime);
}

Answer putFile(Request& r, const LockedBody& b)
{
    const auto size = r.body.find("size");
    if (!size->is_number_integer() || size->get<long long>() < 0 || size->get<long long>() > maxFileSize)
        throw Refusal {400, "A file's \"size\" must be a whole number of bytes up to 2 GiB."};
    auto sha = optionalText(r.body, "sha256", 128);
    if (sha && !isHexDigest(*sha))
        throw Refusal {400, "\"sha256\" must be 64 hexadecimal digits."};
    const long long bytes = size->get<long long>() + (long long)(b.data.size() + b.key.size());
    if (usedBytes(r.db, *r.account) + bytes > storageAllowance)
        throw Refusal {413, "There isn't enough room in your Rariv for this file."};
    dropStaleUploads(r.store);
    const std::string blob = randomHex(16);
    r.db.query("INSERT INTO uploads(blob, account, id, space, data, key, travel, app, size, sha256, made) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {blob, *r.account, b.id, b.space, b.data, b.key, b.travel ? 1LL : 0LL, b.app, size->get<long long>(),
            sha ? Database::Value(*sha) : Database::Value(nullptr), r.store.now()});
    return Answer::ok({{"upload",
        {{"url", blobAddress(r.store, r.baseUrl, "PUT", blob)}, {"method", "PUT"},
            {"headers", {{"Content-Type", "application/octet-stream"}}}}}});
}

Answer put(Request& r)
{
    const LockedBody b = lockedBody(r);
    const std::string type = needText(r.body, "type", 16);
    if (type != "record" && type != "file")
        throw Refusal {400, "\"type\" must be \"record\" or \"file\"."};
    if (type == "file" && r.body.contains("size"))
        return putFile(r, b);
    const auto version = r.body.find("version");
    if (version == r.body.end() || !version->is_number_integer() || version->get<long long>() < 0)
        throw Refusal {400, "The request needs \"version\" as a whole number."};
    const long long sealed = (long long)(b.data.size() + b.key.size());
    const double now = r.store.now();
    Json item;
    r.db.transaction([&] {
        auto existing = r.db.query(
            "SELECT version, size, type, data, key FROM items WHERE account = ? AND id = ?", {*r.account, b.id});
        if (existing.empty()) {
            if (version->get<long long>() != 0)
                throw Refusal {404, noItem};
            if (usedBytes(r.db, *r.account) + sealed > storageAllowance)
                throw Refusal {413, "Your Rariv is full."};
            r.db.query("INSERT INTO items(account, id, space, data, key, travel, type, size, app, created, updated, "
                       "version) VALUES(?, ?, ?, ?, ?, ?, 'record', ?, ?, ?, ?, 1)",
                {*r.account, b.id, b.space, b.data, b.key, b.travel ? 1LL : 0LL, sealed, b.app, now, now});
        } else {
            const auto& e = existing[0];
            if (Database::integer(e[0]) != version->get<long long>())
                throw Refusal {409, "This item was changed elsewhere. Reload and try again."};
            // A file keeps its contents when its record is saved again; only the sealed texts change.
            const long long fileBytes
                = Database::integer(e[1]) - (long long)(Database::text(e[3]).size() + Database::text(e[4]).size());
            r.db.query("UPDATE items SET space = ?, data = ?, key = ?, travel = ?, size = ?, app = ?, updated = ?, "
                       "version = version + 1 WHERE account = ? AND id = ?",
                {b.space, b.data, b.key, b.travel ? 1LL : 0LL, sealed + fileBytes, b.app, now, *r.account, b.id});
        }
        noteChange(r.db, *r.account, b.id);
        item = needOwnItem(r.db, *r.account, b.id);
    });
    return Answer::ok({{"item", std::move(item)}});
}

Answer commit(Request& r)
{
    const std::string id = needItemId(r.body);
    auto sha = optionalText(r.body, "sha256", 128);
    if (sha && !isHexDigest(*sha))
        throw Refusal {400, "\"sha256\" must be 64 hexadecimal digits."};
    // The newest upload for the item whose bytes have all arrived.
    const auto rows = r.db.query("SELECT blob, space, data, key, travel, app, size, sha256, received_sha256 "
                                 "FROM uploads WHERE account = ? AND id = ? ORDER BY made DESC",
        {*r.account, id});
    if (rows.empty())
        throw Refusal {404, noItem};
    const auto& u = rows[0];
    if (Database::isNull(u[8]))
        throw Refusal {409, "The file hasn't been uploaded yet."};
    const std::string received = Database::text(u[8]);
    if ((!Database::isNull(u[7]) && Database::text(u[7]) != received) || (sha && *sha != received))
        throw Refusal {400, "The uploaded file doesn't match its digest. Send it again."};
    const std::string blob = Database::text(u[0]);
    const long long bytes
        = Database::integer(u[6]) + (long long)(Database::text(u[2]).size() + Database::text(u[3]).size());
    const double now = r.store.now();
    std::string replacedBlob;
    Json item;
    r.db.transaction([&] {
        auto existing = r.db.query("SELECT blob FROM items WHERE account = ? AND id = ?", {*r.account, id});
        if (existing.empty()) {
            r.db.query("INSERT INTO items(account, id, space, data, key, travel, type, size, app, created, updated, "
                       "version, blob, sha256) VALUES(?, ?, ?, ?, ?, ?, 'file', ?, ?, ?, ?, 1, ?, ?)",
                {*r.account, id, u[1], u[2], u[3], u[4], bytes, u[5], now, now, blob, received});
        } else {
            replacedBlob = Database::text(existing[0][0]);
            r.db.query("UPDATE items SET space = ?, data = ?, key = ?, travel = ?, type = 'file', size = ?, app = ?, "
                       "updated = ?, version = version + 1, blob = ?, sha256 = ? "
                       "WHERE account = ? AND id = ?",
                {u[1], u[2], u[3], u[4], bytes, u[5], now, blob, received, *r.account, id});
        }
        r.db.query("DELETE FROM uploads WHERE account = ? AND id = ?", {*r.account, id});
        noteChange(r.db, *r.account, id);
        item = needOwnItem(r.db, *r.account, id);
    });
    if (!replacedBlob.empty())
        removeBlob(r.store, replacedBlob);
    // Other uploads of the same item that lost the race are of no use now.
    for (size_t i = 1; i < rows.size(); ++i)
        removeBlob(r.store, Database::text(rows[i][0]));
    return Answer::ok({{"item", std::move(item)}});
}

Answer download(Request& r)
{
    const std::string id = needItemId(r.body);
    auto rows = r.db.query("SELECT blob FROM items WHERE account = ? AND id = ?", {*r.account, id});
    // A trusted person whose emergency access is ready reads the owner's files too.
    if (rows.empty() && !r.grant)
        if (const auto owner = inheritedOwner(r.store, *r.account, id))
            rows = r.db.query("SELECT blob FROM items WHERE account = ? AND id = ?", {*owner, id});
    if (rows.empty())
        throw Refusal {404, noItem};
    if (Database::isNull(rows[0][0]))
        throw Refusal {400, "This item has no file."};
    return Answer::ok({{"url", blobAddress(r.store, r.baseUrl, "GET", Database::text(rows[0][0]))}});
}

// trash and restore: set or clear the trashed time; an item already in the wanted state keeps it.
Answer setTrashed(Request& r, bool trash)
{
    const std::string id = needItemId(r.body);
    needOwnItem(r.db, *r.account, id);
    r.db.transaction([&] {
        r.db.query(trash ? "UPDATE items SET trashed = ? WHERE account = ? AND id = ? AND trashed IS NULL"
                         : "UPDATE items SET trashed = NULL WHERE account = ? AND id = ? AND trashed IS NOT NULL",
            trash ? std::vector<Database::Value> {r.store.now(), *r.account, id}
                  : std::vector<Database::Value> {*r.account, id});
        if (r.db.changes() > 0)
            noteChange(r.db, *r.account, id);
    });
    return Answer::ok();
}

Answer purge(Request& r)
{
    const std::string id = needItemId(r.body);
    auto rows = r.db.query("SELECT blob FROM items WHERE account = ? AND id = ?", {*r.account, id});
    // A trusted person whose emergency access is ready reads the owner's files too.
    if (rows.empty() && !r.grant)
        if (const auto owner = inheritedOwner(r.store, *r.account, id))
            rows = r.db.query("SELECT blob FROM items WHERE account = ? AND id = ?", {*owner, id});
    if (rows.empty())
        throw Refusal {404, noItem};
    std::vector<std::string> blobs;
    if (!Database::isNull(rows[0][0]))
        blobs.push_back(Database::text(rows[0][0]));
    r.db.transaction([&] {
        noteChange(r.db, *r.account, id); // before the shares go, so the people it was shared with hear of it
        for (const auto& u : r.db.query("SELECT blob FROM uploads WHERE account = ? AND id = ?", {*r.account, id}))
            blobs.push_back(Database::text(u[0]));
        r.db.query("DELETE FROM uploads WHERE account = ? AND id = ?", {*r.account, id});
        r.db.query("DELETE FROM items WHERE account = ? AND id = ?", {*r.account, id});
    });
    for (const auto& blob : blobs)
        removeBlob(r.store, blob);
    return Answer::ok();
}

} // namespace

void addItemOperations(OperationTable& table)
{
    table["space"] = {false, space};
    table["items"] = {false, items, true};
    table["put"] = {false, put};
    table["commit"] = {false, commit};
    table["download"] = {false, download};
    table["trash"] = {false, [](Request& r) { return setTrashed(r, true); }};
    table["restore"] = {false, [](Request& r) { return setTrashed(r, false); }};
    table["purge"] = {false, purge};
}

} // namespace teststore
