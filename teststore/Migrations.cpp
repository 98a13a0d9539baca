#include "Store.h"

namespace teststore {

// Numbered schema steps. Append new steps; never edit or reorder one that has shipped, because a
// database made by an older store has already applied it.
static const std::vector<std::string>& migrations()
{
    static const std::vector<std::string> steps = {
        // 1: accounts and their tokens.
        R"(CREATE TABLE accounts (
               id INTEGER PRIMARY KEY,
               email TEXT NOT NULL UNIQUE,
               created REAL NOT NULL);
           CREATE TABLE tokens (
               hash TEXT PRIMARY KEY,
               account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE);)",
    };
    return steps;
}

void migrate(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto rows = db.query("SELECT version FROM schema_version");
    long long version = 0;
    if (rows.empty())
        db.exec("INSERT INTO schema_version(version) VALUES(0)");
    else
        version = Database::integer(rows[0][0]);
    const auto& steps = migrations();
    for (size_t i = size_t(version); i < steps.size(); ++i) {
        db.transaction([&] {
            db.exec(steps[i]);
            db.query("UPDATE schema_version SET version = ?", {static_cast<long long>(i + 1)});
        });
    }
}

} // namespace teststore
