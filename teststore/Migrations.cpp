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
        // 2: sign-up and sign-in, spaces, items and their files, sharing, Travel Mode and the
        // change log. "uid" is the account id that answers show: random, so that ids say nothing
        // about how many accounts there are. "proof" is the SHA-256 of the sign-in proof.
        R"(ALTER TABLE accounts ADD COLUMN uid TEXT;
           CREATE UNIQUE INDEX accounts_uid ON accounts(uid);
           ALTER TABLE accounts ADD COLUMN salt TEXT NOT NULL DEFAULT '';
           ALTER TABLE accounts ADD COLUMN rounds INTEGER NOT NULL DEFAULT 0;
           ALTER TABLE accounts ADD COLUMN proof TEXT NOT NULL DEFAULT '';
           ALTER TABLE accounts ADD COLUMN account_key TEXT NOT NULL DEFAULT '';
           ALTER TABLE accounts ADD COLUMN private_keys TEXT NOT NULL DEFAULT '';
           ALTER TABLE accounts ADD COLUMN agree TEXT NOT NULL DEFAULT '';
           ALTER TABLE accounts ADD COLUMN sign TEXT NOT NULL DEFAULT '';
           ALTER TABLE accounts ADD COLUMN confirmed INTEGER NOT NULL DEFAULT 0;
           ALTER TABLE accounts ADD COLUMN travel INTEGER NOT NULL DEFAULT 0;
           CREATE TABLE codes (
               account INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
               hash TEXT NOT NULL,
               made REAL NOT NULL,
               tries INTEGER NOT NULL DEFAULT 0);
           CREATE TABLE secrets (
               name TEXT PRIMARY KEY,
               value TEXT NOT NULL);
           CREATE TABLE spaces (
               account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               name TEXT NOT NULL,
               key TEXT NOT NULL,
               PRIMARY KEY (account, name));
           CREATE TABLE items (
               account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               id TEXT NOT NULL,
               space TEXT NOT NULL,
               data TEXT NOT NULL,
               key TEXT NOT NULL,
               travel INTEGER NOT NULL,
               type TEXT NOT NULL,
               size INTEGER NOT NULL,
               app TEXT NOT NULL,
               created REAL NOT NULL,
               updated REAL NOT NULL,
               trashed REAL,
               version INTEGER NOT NULL,
               blob TEXT UNIQUE,
               sha256 TEXT,
               PRIMARY KEY (account, id));
           CREATE TABLE uploads (
               blob TEXT PRIMARY KEY,
               account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               id TEXT NOT NULL,
               space TEXT NOT NULL,
               data TEXT NOT NULL,
               key TEXT NOT NULL,
               travel INTEGER NOT NULL,
               app TEXT NOT NULL,
               size INTEGER NOT NULL,
               sha256 TEXT,
               received_sha256 TEXT,
               made REAL NOT NULL);
           CREATE TABLE shares (
               id TEXT PRIMARY KEY,
               owner INTEGER NOT NULL,
               item TEXT NOT NULL,
               recipient INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               sealed TEXT NOT NULL,
               signature TEXT NOT NULL,
               once INTEGER NOT NULL,
               shared REAL NOT NULL,
               opened REAL,
               FOREIGN KEY (owner, item) REFERENCES items(account, id) ON DELETE CASCADE);
           CREATE INDEX shares_recipient ON shares(recipient);
           CREATE TABLE changes (
               seq INTEGER PRIMARY KEY AUTOINCREMENT,
               account INTEGER NOT NULL,
               owner INTEGER NOT NULL,
               item TEXT NOT NULL);
           CREATE INDEX changes_account ON changes(account, seq);)",
        // 3: tokens expire, so each keeps when it was handed out (tokens made before this step read
        // as long expired); wrong sign-up codes are counted per address, whatever registration
        // they were tried against, so signing up again never buys more guesses.
        R"(ALTER TABLE tokens ADD COLUMN made REAL NOT NULL DEFAULT 0;
           CREATE TABLE code_guesses (
               email TEXT PRIMARY KEY,
               wrong INTEGER NOT NULL,
               since REAL NOT NULL);)",
        // 4: what an account's items take, kept as a running total by triggers: summing every
        // item of the account before each save made storing n items cost n squared. Shares are
        // looked up by item when an item changes.
        R"(ALTER TABLE accounts ADD COLUMN used INTEGER NOT NULL DEFAULT 0;
           UPDATE accounts SET used = (SELECT COALESCE(SUM(size), 0) FROM items WHERE items.account = accounts.id);
           CREATE TRIGGER items_used_insert AFTER INSERT ON items BEGIN
               UPDATE accounts SET used = used + NEW.size WHERE id = NEW.account;
           END;
           CREATE TRIGGER items_used_delete AFTER DELETE ON items BEGIN
               UPDATE accounts SET used = used - OLD.size WHERE id = OLD.account;
           END;
           CREATE TRIGGER items_used_update AFTER UPDATE OF size, account ON items BEGIN
               UPDATE accounts SET used = used - OLD.size WHERE id = OLD.account;
               UPDATE accounts SET used = used + NEW.size WHERE id = NEW.account;
           END;
           CREATE INDEX shares_item ON shares(owner, item);)",
        // 5: emergency access, one-time links, requests for items and the grants that let one of
        // the maker's apps work in a space of its own. A token made for a grant names it; a
        // revoked grant's tokens stop working and start again when the revocation is undone.
        // A trust that is "asked" reads as ready once "opens" has passed.
        R"(CREATE TABLE trusts (
               owner INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               trusted INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               days INTEGER NOT NULL,
               sealed TEXT NOT NULL,
               signature TEXT NOT NULL,
               state TEXT NOT NULL,
               opens REAL,
               made REAL NOT NULL,
               PRIMARY KEY (owner, trusted));
           CREATE INDEX trusts_trusted ON trusts(trusted);
           CREATE TABLE links (
               id TEXT PRIMARY KEY,
               owner INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               sealed TEXT NOT NULL,
               proof TEXT NOT NULL,
               kind TEXT NOT NULL,
               label TEXT,
               created REAL NOT NULL,
               opened REAL,
               cancelled REAL,
               wrong INTEGER NOT NULL DEFAULT 0,
               asked REAL,
               ask_note TEXT);
           CREATE INDEX links_owner ON links(owner, created);
           CREATE TABLE requests (
               id TEXT PRIMARY KEY,
               asker INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               asked_of INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               kind TEXT NOT NULL,
               note TEXT,
               again TEXT,
               asked REAL NOT NULL,
               answered REAL,
               declined REAL);
           CREATE INDEX requests_asker ON requests(asker);
           CREATE INDEX requests_asked_of ON requests(asked_of);
           CREATE TABLE grants (
               id TEXT PRIMARY KEY,
               account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
               space TEXT NOT NULL,
               created REAL NOT NULL,
               revoked REAL);
           ALTER TABLE tokens ADD COLUMN grant_id TEXT;)",
        // 6: a code confirms only the registration it was mailed for: each keeps the SHA-256 of
        // the secret handed to the client that registered (codes from before this step match none).
        R"(ALTER TABLE codes ADD COLUMN holder TEXT NOT NULL DEFAULT '';)",
        // 7: a vault is listed newest first after every change; in that order already, its items
        // are read as they lie instead of being copied out and sorted each time.
        R"(CREATE INDEX items_listed ON items(account, updated DESC, created DESC, id);)",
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
