#pragma once
// The local test store: the account server that tests and the demo run against. One SQLite
// database, a table of named operations, bearer tokens kept only as their SHA-256.
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <variant>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace teststore {

using Json = nlohmann::ordered_json;

// An answer to one request: status and JSON body.
struct Answer {
    int status = 200;
    Json body = Json::object();

    static Answer ok(Json body) { return {200, std::move(body)}; }
    static Answer error(int status, std::string text) { return {status, Json{{"error", std::move(text)}}}; }
};

// Thrown by an operation to answer with an error status and text.
struct Refusal {
    int status;
    std::string text;
};

class Database;

// What an operation sees of its request.
struct Request {
    Database& db;
    const Json& body;
    std::optional<long long> account; // the signed-in account, when the operation needs one
    std::string baseUrl;              // "http://127.0.0.1:<port>", for addresses the store hands out
};

struct Operation {
    bool open = false; // open operations need no token
    std::function<Answer(Request&)> run;
};

using OperationTable = std::map<std::string, Operation>;

// A thin RAII layer over one SQLite connection. Every statement binds its values; no text from a
// request is ever pasted into SQL.
class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    using Value = std::variant<std::nullptr_t, long long, double, std::string, std::vector<unsigned char>>;
    using Row = std::vector<Value>;

    void exec(const std::string& sql);
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    long long lastInsertId() const;
    int changes() const;
    // Runs fn inside one transaction; rolls back when it throws.
    void transaction(const std::function<void()>& fn);

    static std::string text(const Value& v);
    static long long integer(const Value& v);

private:
    sqlite3* m_db = nullptr;
};

// Applies the numbered migrations that the database has not seen yet.
void migrate(Database& db);

// Random bytes and hashing for tokens and codes.
std::string randomHex(int bytes);
std::string sha256Hex(const std::string& data);
bool constantTimeEquals(const std::string& a, const std::string& b);

// Tokens: a fresh 256-bit token for an account (returned once, kept as its SHA-256), and the
// account that a presented token belongs to.
std::string issueToken(Database& db, long long account);
std::optional<long long> accountForToken(Database& db, const std::string& token);

// The operation families. Each adds its operations to the table.
void addAccountOperations(OperationTable& table);

} // namespace teststore

namespace httplib {
class Server;
}

namespace teststore {
// Routes under /test/, present only with --test-routes: they let tests read what a real server
// would send by mail and the like.
void addTestRoutes(httplib::Server& server, Database& db, std::mutex& lock);
} // namespace teststore
