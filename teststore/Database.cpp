/*
 * Wraps an SQLite connection and builds token handling and a pool of read connections on it.
 * Statements pass through prepare(), which binds the values and ties the statement to a finalizer;
 * exec() and that finalizer both end in settle(), which works with the commit hook to keep
 * m_commits odd while a commit is under way and even otherwise. Tokens are stored as hashes, so a
 * lookup hashes what it is given before it asks the database. Readers lends each connection to one
 * borrower at a time, and the lease's destructor gives it back or hands it to the next in line.
 */
#include "Store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <algorithm>
#include <stdexcept>

namespace teststore {

Database::Database(const std::string& path, bool reader)
{
    // A reader's connection is lent to one thread at a time: it needs no lock of its own around
    // each call, which a listing makes some ten times a row.
    const int threading = reader ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | threading, nullptr)
        != SQLITE_OK) {
        // SQLite usually leaves a handle even when opening fails. It carries the message, which is
        // copied before the close, and it must be closed here because the destructor doesn't run
        // when a constructor throws.
        std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + path + ": " + why);
    }
    exec("PRAGMA journal_mode=WAL");
    // A test store may lose its last moments in a power cut; it need not wait for the disk on
    // every commit (with the write-ahead log the database stays whole either way).
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection, so it has to be made at each open.
    exec("PRAGMA foreign_keys=ON");
    sqlite3_busy_timeout(m_db, 5000);
    // Called as a write transaction begins to commit, before any reader can see it.
    sqlite3_commit_hook(
        m_db,
        [](void* count) {
            auto& commits = *static_cast<std::atomic<unsigned long long>*>(count);
            // A commit that is tried again finds the count already odd and leaves it so. One
            // commit takes it from 4 to 5 here, and settle() takes it on to 6.
            if (commits.load() % 2 == 0)
                ++commits;
            // Anything but zero would turn the commit into a rollback.
            return 0;
        },
        &m_commits);
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(const std::string& sql)
{
    char* error = nullptr;
    const int result = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    // Comes before the error check, so that a failed statement doesn't leave the count odd.
    settle();
    if (result != SQLITE_OK) {
        std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sql: " + why);
    }
}

void Database::settle()
{
    // Autocommit is off while an explicit transaction is open, so a COMMIT that fails and leaves
    // its transaction open keeps the count odd.
    if (m_commits.load() % 2 == 1 && sqlite3_get_autocommit(m_db))
        ++m_commits;
}

void Database::Finalizer::operator()(sqlite3_stmt* stmt) const
{
    // A statement left before its end finishes its own transaction here.
    sqlite3_finalize(stmt);
    db->settle();
}

Database::Statement Database::prepare(const std::string& sql, const std::vector<Value>& params)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(m_db));
    // Owns the statement from here on, so any way out finalizes it. The finalizer points back at
    // this Database, which must therefore outlive the statement.
    Statement guard(stmt, Finalizer {this});
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, though it numbers result columns from 0.
        const int at = int(i) + 1;
        const Value& v = params[i];
        if (std::holds_alternative<std::nullptr_t>(v))
            sqlite3_bind_null(stmt, at);
        else if (auto n = std::get_if<long long>(&v))
            sqlite3_bind_int64(stmt, at, *n);
        else if (auto d = std::get_if<double>(&v))
            sqlite3_bind_double(stmt, at, *d);
        else if (auto s = std::get_if<std::string>(&v))
            sqlite3_bind_text(stmt, at, s->data(), int(s->size()), SQLITE_TRANSIENT);
        else if (auto b = std::get_if<std::vector<unsigned char>>(&v))
            sqlite3_bind_blob(stmt, at, b->data(), int(b->size()), SQLITE_TRANSIENT);
    }
    return guard;
}

void Database::forEach(
    const std::string& sql, const std::vector<Value>& params, const std::function<void(sqlite3_stmt*)>& row)
{
    const Statement stmt = prepare(sql, params);
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(m_db));
        // The callback sees the live statement: text and blob pointers it takes from there hold
        // only until the next step, so it must copy what it keeps.
        row(stmt.get());
    }
}

std::vector<Database::Row> Database::query(const std::string& sql, const std::vector<Value>& params)
{
    const Statement guard = prepare(sql, params);
    sqlite3_stmt* stmt = guard.get();
    std::vector<Row> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(m_db));
        Row row;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<long long>(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                // The length is given explicitly, so text with a zero byte inside isn't cut short.
                row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                    size_t(sqlite3_column_bytes(stmt, c))));
                break;
            case SQLITE_BLOB: {
                auto p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
                row.emplace_back(std::vector<unsigned char>(p, p + sqlite3_column_bytes(stmt, c)));
                break;
            }
            default:
                row.emplace_back(nullptr);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

long long Database::lastInsertId() const
{
    // Counts per connection, so it must be read before another insert runs on this one.
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

void Database::transaction(const std::function<void()>& fn)
{
    // Takes the write lock at once, so waiting for another writer happens here and not halfway
    // through fn. SQLite refuses a BEGIN inside a transaction, so these calls can't be nested.
    exec("BEGIN IMMEDIATE");
    try {
        fn();
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
    exec("COMMIT");
}

std::string Database::text(const Value& v)
{
    // Whole numbers become decimal text; null, floating-point and blob values give an empty
    // string.
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    if (auto n = std::get_if<long long>(&v))
        return std::to_string(*n);
    return {};
}

long long Database::integer(const Value& v)
{
    if (auto n = std::get_if<long long>(&v))
        return *n;
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto d = std::get_if<double>(&v))
        return static_cast<long long>(*d);
    return 0;
}

double Database::real(const Value& v)
{
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto n = std::get_if<long long>(&v))
        return static_cast<double>(*n);
    return 0;
}

std::string randomHex(int bytes)
{
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    if (RAND_bytes(raw.data(), bytes) != 1)
        std::abort(); // never go on with unfilled bytes
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // High half first, two digits a byte: 0xa7 becomes "a7", so 16 bytes make 32 characters.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

std::string hmacHex(const std::string& key, const std::string& data)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, sizeof mac, &length))
        std::abort(); // a signature that was not made must never read as one
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += digits[mac[i] >> 4];
        out += digits[mac[i] & 15];
    }
    return out;
}

std::string newUuid()
{
    std::string hex = randomHex(16);
    hex[12] = '4'; // version 4
    // Keeps the digit's low two bits and sets the top two to binary 10: "e" is 14, 14 & 3 is 2,
    // which picks "a".
    hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3]; // RFC 4122 variant
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20);
}

bool constantTimeEquals(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp reads the same number of bytes from both, so the sizes must match first. Its
    // time doesn't depend on where the texts differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string issueToken(Store& store, long long account, const std::optional<std::string>& grant)
{
    const std::string token = randomHex(32);
    // Only the hash is stored, so the returned text can't be had again later. Without a grant the
    // column is NULL, which marks the account's own token.
    store.db.query("INSERT INTO tokens(hash, account, made, grant_id) VALUES(?, ?, ?, ?)",
        {sha256Hex(token), account, store.now(), grant ? Database::Value(*grant) : Database::Value(nullptr)});
    return token;
}

Readers::Readers(std::string path, size_t limit)
    : m_path(std::move(path))
    , m_limit(std::max<size_t>(limit, 1))
{ }

Readers::Lease::Lease(Readers& owner, std::unique_ptr<Database> db)
    : m_owner(&owner)
    , m_db(std::move(db))
{ }

Readers::Lease::~Lease()
{
    if (m_db)
        m_owner->giveBack(std::move(m_db));
}

void Readers::giveBack(std::unique_ptr<Database> db)
{
    std::lock_guard guard(m_mutex);
    if (m_waiting.empty()) {
        m_idle.push_back(std::move(db));
        return;
    }
    // Straight to the reader that has waited longest.
    Waiter* first = m_waiting.front();
    m_waiting.pop_front();
    first->db = std::move(db);
    // Notified with the mutex still held: the Waiter lives on the borrower's stack and could be
    // gone as soon as that thread gets the lock.
    first->handed.notify_one();
}

Readers::Lease Readers::borrow()
{
    std::unique_lock guard(m_mutex);
    // A newcomer doesn't pass those already queued, even if a connection is free.
    if (m_waiting.empty() && !m_idle.empty()) {
        std::unique_ptr<Database> db = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(db));
    }
    if (m_waiting.empty() && m_open < m_limit) {
        // The place is counted before the lock is let go, so others can't exceed the limit while
        // this connection opens; a failed open gives it back.
        ++m_open;
        guard.unlock();
        try {
            return Lease(*this, std::make_unique<Database>(m_path, true));
        } catch (...) {
            guard.lock();
            --m_open;
            throw;
        }
    }
    Waiter me;
    m_waiting.push_back(&me);
    // The connection arrives in me.db and not through m_idle, so nobody else can take it first.
    // The condition also covers a wakeup without a handover.
    me.handed.wait(guard, [&] { return me.db != nullptr; });
    return Lease(*this, std::move(me.db));
}

std::optional<TokenHolder> holderOfToken(Store& store, const std::string& token)
{
    return holderOfToken(store, store.db, token, true);
}

std::optional<TokenHolder> holderOfToken(Store& store, Database& db, const std::string& token, bool tidy)
{
    if (token.empty())
        return std::nullopt;
    // The left join keeps tokens without a grant, and those whose grant row is gone; the checks
    // below tell them apart by grant_id.
    const auto rows = db.query(
        "SELECT t.account, t.made, t.grant_id, g.space, g.revoked FROM tokens t LEFT JOIN grants g ON g.id = t.grant_id "
        "WHERE t.hash = ?",
        {sha256Hex(token)});
    if (rows.empty())
        return std::nullopt;
    const auto& row = rows[0];
    if (store.now() - Database::real(row[1]) > store.tokenLifetime) {
        // Without tidy an expired token is still refused, but its row stays and the lookup writes
        // nothing.
        if (tidy)
            db.query("DELETE FROM tokens WHERE hash = ?", {sha256Hex(token)});
        return std::nullopt;
    }
    TokenHolder holder {Database::integer(row[0]), std::nullopt};
    if (!Database::isNull(row[2])) {
        // A grant's token works while its grant stands; a grant that is gone takes it along.
        if (Database::isNull(row[3]) || !Database::isNull(row[4]))
            return std::nullopt;
        holder.grant = GrantScope {Database::text(row[2]), Database::text(row[3])};
    }
    return holder;
}

std::optional<long long> accountForToken(Store& store, const std::string& token)
{
    const auto holder = holderOfToken(store, token);
    // A grant's token reaches only one space, so it doesn't count as the account here.
    if (!holder || holder->grant)
        return std::nullopt;
    return holder->account;
}

} // namespace teststore
