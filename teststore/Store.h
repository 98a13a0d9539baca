#pragma once
// The local test store: the account server that tests and the demo run against. One SQLite
// database, a table of named operations, bearer tokens kept only as their SHA-256.
#include "Listings.h"
#include "Outbox.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace teststore {

using Json = nlohmann::ordered_json;

// The content type of every JSON answer. Its charset parameter also keeps the HTTP library from
// compressing answers on its own (at its slowest level): the store compresses them itself, and
// only as the client asks (see main.cpp).
inline constexpr char jsonType[] = "application/json; charset=utf-8";

// An answer to one request: status, JSON body and any cookie the client is to keep.
struct Answer {
    int status = 200;
    Json body = Json::object();
    std::string text; // the body already written as JSON text; when set, `body` is not used
    Listings::Text shared; // the same, shared with other answers; when set, `text` and `body` are not used
    std::string setCookie; // the whole Set-Cookie value; empty: none

    static Answer ok(Json body = Json::object()) { return {200, std::move(body)}; }
    static Answer error(int status, std::string text) { return {status, Json {{"error", std::move(text)}}}; }
};

// Thrown by an operation to answer with an error status and text.
struct Refusal {
    int status;
    std::string text;
};

// A thin RAII layer over one SQLite connection. Every statement binds its values; no text from a
// request is ever pasted into SQL.
class Database {
public:
    // `reader`: a connection that one thread at a time only reads through (see Readers).
    explicit Database(const std::string& path, bool reader = false);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    using Value = std::variant<std::nullptr_t, long long, double, std::string, std::vector<unsigned char>>;
    using Row = std::vector<Value>;

    void exec(const std::string& sql);
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    // Hands each row to `row` as SQLite holds it, copying nothing.
    void forEach(const std::string& sql, const std::vector<Value>& params, const std::function<void(sqlite3_stmt*)>& row);
    long long lastInsertId() const;
    int changes() const;
    // Runs fn inside one transaction; rolls back when it throws.
    void transaction(const std::function<void()>& fn);
    // How many times this connection has committed a write, doubled: odd while a commit is under
    // way (from the moment it begins until the statement that made it has returned), even once
    // every reading connection that begins a read sees it. Other threads may read it at any time.
    unsigned long long commits() const { return m_commits.load(); }

    static std::string text(const Value& v);
    static long long integer(const Value& v);
    static double real(const Value& v);
    static bool isNull(const Value& v) { return std::holds_alternative<std::nullptr_t>(v); }

private:
    struct Finalizer {
        Database* db;
        void operator()(sqlite3_stmt* stmt) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;
    Statement prepare(const std::string& sql, const std::vector<Value>& params);
    // After a statement is done: a commit that began is over once no transaction is open.
    void settle();

    sqlite3* m_db = nullptr;
    std::atomic<unsigned long long> m_commits {0};
};

// Connections of their own for the operations that only read. Each reads in a transaction of its
// own, which sees the database as it stood when the transaction began (the write-ahead log keeps
// that view whole while writes go on), so readers need not wait for the store's lock, nor writes
// for them. At most `limit` are open; readers wait for a free one in the order they came, so that
// under a crowd no request waits far longer than the others.
class Readers {
public:
    Readers(std::string path, size_t limit);

    class Lease {
    public:
        Lease(Readers& owner, std::unique_ptr<Database> db);
        ~Lease();
        Lease(Lease&&) = default;
        Database& db() { return *m_db; }

    private:
        Readers* m_owner;
        std::unique_ptr<Database> m_db;
    };
    Lease borrow();

private:
    struct Waiter {
        std::condition_variable handed;
        std::unique_ptr<Database> db;
    };
    void giveBack(std::unique_ptr<Database> db);

    std::string m_path;
    size_t m_limit;
    std::mutex m_mutex;
    std::deque<Waiter*> m_waiting;
    std::vector<std::unique_ptr<Database>> m_idle;
    size_t m_open = 0;
};

// Everything the store holds while it runs. Operations and routes touch `db`, `outbox` and the
// files under `blobs` only while they hold `lock`; moving a file's bytes happens outside it.
// Operations that only read take no lock: they read through a connection from `readers`.
struct Store {
    Store(const std::string& dbPath, bool testRoutes);

    Database db;
    std::mutex lock;
    Readers readers;
    std::filesystem::path blobs; // folder of file contents, next to the database
    std::string blobSecret; // signs storage addresses; made at start, never leaves the process
    bool testRoutes = false;
    // The last code "mailed" to each address. A real server sends it and forgets it; tests read it
    // back through /test/mail, and a person running the store locally reads it on its output.
    Outbox outbox;
    // The header lines of the last upload to a storage address, kept only with the test routes on
    // so that tests see what a client sent (GET /test/upload-headers).
    std::vector<std::pair<std::string, std::string>> lastUploadHeaders;
    // Seconds added to the system clock; only the test routes move it, so that expiry can be tested.
    std::atomic<double> clockShift {0};
    // How long a bearer token is good for after it was handed out (--token-lifetime).
    double tokenLifetime = defaultTokenLifetime;
    static constexpr double defaultTokenLifetime = 30 * 24 * 60 * 60;

    // Listings of items as answered, each for the state of the database it was read from.
    Listings listings;

    // Seconds since 1970 UTC, to the millisecond: what the store writes down is what it answers.
    double now() const;

    // Begins a read transaction on a reader's connection. Answers the count of `db`'s commits
    // (see Database::commits) that the read sees, exactly; none when a commit was under way as the
    // read began and it cannot tell whether the read sees it. The count names the database's
    // state only while `db` is its one writer: this process runs alone on its database.
    std::optional<unsigned long long> beginRead(Database& reader);
};

// What an operation sees of its request.
// What a token made for a grant reaches: one space of its account, as one app.
struct GrantScope {
    std::string id;
    std::string space; // also the app that what it saves is marked as
};

struct Request {
    Store& store;
    Database& db;
    const Json& body;
    std::optional<long long> account; // the signed-in account, when the operation needs one
    std::string baseUrl; // "http://127.0.0.1:<port>", for addresses the store hands out
    std::optional<GrantScope> grant; // set when the token was made for a grant
    std::string cookies; // the request's Cookie header, as sent
    // For an operation that only reads: the store's commits its read sees (Store::beginRead).
    std::optional<unsigned long long> seenCommits;
};

// The value of the cookie `name` in a Cookie header; empty when it is not there.
std::string cookieValue(const std::string& header, const std::string& name);

struct Operation {
    bool open = false; // open operations need no token
    std::function<Answer(Request&)> run;
    bool readOnly = false; // only reads the database: runs beside everything else (see Readers)
};

using OperationTable = std::map<std::string, Operation>;

// What each account may keep. The store serves tests and the demo; the figure is there so that the
// usage answer and the room check before a file is stored are real.
constexpr long long storageAllowance = 10LL * 1024 * 1024 * 1024;
// The largest locked file the store takes (its "size" at "put" and the bytes of a blob upload).
constexpr long long maxFileSize = 2LL * 1024 * 1024 * 1024;

// Applies the numbered migrations that the database has not seen yet.
void migrate(Database& db);

// Random bytes, hashing and signing.
std::string randomHex(int bytes);
std::string sha256Hex(const std::string& data);
std::string hmacHex(const std::string& key, const std::string& data);
bool constantTimeEquals(const std::string& a, const std::string& b);
std::string newUuid(); // lower case

// Tokens: a fresh 256-bit token for an account (returned once, kept as its SHA-256), and the
// account that a presented token belongs to.
// A token older than the store's token lifetime belongs to nobody.
// A token made for a grant works only through the grant's scope (see GrantOperations.cpp);
// accountForToken answers none for it, so only the grant-aware request path takes it.
struct TokenHolder {
    long long account;
    std::optional<GrantScope> grant;
};
std::string issueToken(Store& store, long long account, const std::optional<std::string>& grant = std::nullopt);
std::optional<TokenHolder> holderOfToken(Store& store, const std::string& token);
// The same through `db`; an expired token is removed only when `tidy` (a connection that writes).
std::optional<TokenHolder> holderOfToken(Store& store, Database& db, const std::string& token, bool tidy);
std::optional<long long> accountForToken(Store& store, const std::string& token);

// JSON bodies nest at most this deep. The depth is checked on the raw text before it is parsed, so
// a body of a million brackets costs a scan, not a million parser frames.
constexpr int maxJsonDepth = 64;
bool nestedTooDeep(std::string_view text, int limit = maxJsonDepth);

// Reading request bodies. Each refuses with 400 and a plain text when the key is missing or of
// another type.
std::string needText(const Json& body, const char* key, size_t maxLength = 1u << 20);
std::optional<std::string> optionalText(const Json& body, const char* key, size_t maxLength = 1u << 20);
bool optionalFlag(const Json& body, const char* key, bool fallback);
std::string needItemId(const Json& body, const char* key = "id"); // a UUID, answered in lower case
bool isBase64(const std::string& text, size_t bytes); // bytes 0: any length
std::string normalisedEmail(const std::string& email);

// Times in answers: ISO 8601 in UTC with milliseconds, "2025-03-01T10:15:30.125Z".
std::string isoTime(double seconds);
// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS" with optional fraction and "Z"; none for anything else.
std::optional<double> readTime(const std::string& text);

// The person object that people, sharing and emergency access answer with; none for an account
// that does not exist or is not confirmed.
std::optional<Json> personObject(Database& db, long long account);
// The item object as lists answer with it.
Json itemObject(const Database::Row& row);
// The same object written straight as JSON text, byte for byte as itemObject(row).dump() writes it,
// from a statement that selects itemColumns().
void appendItemObject(std::string& out, sqlite3_stmt* row);
// A text as a JSON string, as the JSON library writes it.
void appendJsonText(std::string& out, const char* text, size_t length);
// The columns itemObject reads, in its order, for "SELECT <itemColumns()> FROM items ..."; with a
// table alias, each column is qualified by it.
std::string itemColumns(const std::string& alias = {});

// Notes that the item changed for everyone who sees it: its owner and the people it is shared with.
void noteChange(Database& db, long long owner, const std::string& item);
void noteChangeFor(Database& db, long long account, long long owner, const std::string& item);

// Storage addresses for file contents: "<base>/blob/<blob>?expires=…&signature=…", good for ten
// minutes and for one method only.
std::string blobAddress(
    const Store& store, const std::string& baseUrl, const std::string& method, const std::string& blob);
std::filesystem::path blobPath(const Store& store, const std::string& blob);
void removeBlob(const Store& store, const std::string& blob);
// Removes what cut-off uploads leave in the blob folder. At start: every upload piece and every
// blob that no item or upload names. Later: pieces untouched for `pieceLifetime` seconds.
void sweepBlobs(Store& store, bool atStart, double pieceLifetime);

// The operation families. Each adds its operations to the table.
void addAccountOperations(OperationTable& table);
void addItemOperations(OperationTable& table);
void addShareOperations(OperationTable& table);
void addRequestOperations(OperationTable& table);
void addTrustOperations(OperationTable& table);
void addLinkOperations(OperationTable& table);
void addGrantOperations(OperationTable& table);

// Holds a grant's token to its scope before the operation runs: only space and item operations,
// only in the grant's space, and what it saves is marked as the grant's app whatever the body
// says (the body is adjusted to say so). Throws a Refusal otherwise.
void scopeToGrant(Request& r, const std::string& operation, Json& body);

// The owner of an item that `account` may read through emergency access: a trust that is ready
// and an item not in the owner's trash. None otherwise.
std::optional<long long> inheritedOwner(Store& store, long long account, const std::string& item);

// The account ids that answers show ("uid") of confirmed accounts; none for any other text.
std::optional<long long> confirmedAccount(Database& db, const std::string& uid);

// The kinds of item the store knows by name (a request's or a link's "kind").
bool isKindName(const std::string& kind);

} // namespace teststore

namespace httplib {
class Server;
struct Response;
}

namespace teststore {
// PUT and GET of file contents at the addresses the store hands out.
void addBlobRoutes(httplib::Server& server, Store& store);
// Routes under /test/, present only with --test-routes: they let tests read what a real server
// would send by mail, and move the store's clock.
void addTestRoutes(httplib::Server& server, Store& store);
// The page a one-time link opens in a browser, and the script it runs.
void addLinkPageRoutes(httplib::Server& server);
// Answers a request with a status and a JSON body.
void reply(httplib::Response& res, int status, const Json& body);
} // namespace teststore
