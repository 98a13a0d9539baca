// Account operations. Bodies arrive with "app" and "from" added by the client; they are ignored
// here. E-mail addresses are trimmed of blanks and tabs and lower-cased before use.
//
//   register (open)  {"email", "salt": base64 (8..64 bytes), "rounds": 1..4294967295,
//                     "proof": base64 of 32 bytes, "keys": {"account", "private"},
//                     "publicKeys": {"agree", "sign"}: base64 of 32 bytes each}
//                    → {"ok": true} and the cookie "signup" for the path of "verify"; mails a
//                    6-digit code (GET /test/mail with --test-routes).
//                    409 when a confirmed account has the address, and while an unconfirmed one
//                    still waits for a code that can be used; after that it is replaced.
//   verify (open)    {"email", "code"}, sent with the cookie its "register" answer set
//                    → {"token", "account": account object}
//                    403 without the cookie of the registration the address's code was mailed
//                    for (checked before anything else, so it tells nothing of the code),
//                    400 wrong code, 410 code older than 15 minutes (needs a new "register"),
//                    429 after 5 wrong codes for this registration (signing up again mails a
//                    new code with 5 tries of its own: whoever registered the address first
//                    cannot spend its owner's tries).
//   salt (open)      {"email"} → {"salt", "rounds"}. An unknown address gets a made-up salt that
//                    stays the same for that address, so the answer says nothing about who has an
//                    account.
//   login (open)     {"email", "proof"} → {"token", "account": account object}
//                    401 for an unknown address and a wrong proof alike; 403 for a right proof of
//                    an account whose code was never confirmed.
//   me               {} → {"account": {"id", "email", "travel"}, "usage": usage object}
//   travel           {"on": true} | {"on": false, "proof"} → {"travel": yes/no}; 403 wrong proof.
//
// The account object: {"id", "email", "keys": {"account", "private"}, "spaces": {name: key}}.
// The usage object: {"used", "records", "files", "trashed", "byApp": {space: bytes},
//   "macTrash": {"bytes", "unlimited", "days"}, "allowance"}: bytes are what the account's items
//   take on the store (sealed texts and file contents), trash included until purged.
#include "Store.h"

#include <QByteArray>
#include <openssl/rand.h>

namespace teststore {

namespace {

constexpr double codeLifetime = 15 * 60;
// Wrong codes are counted per registration, on its mailed code.
constexpr int codeTries = 5;
constexpr long long defaultRounds = 650000;
constexpr int macTrashDays = 90;

const std::string wrongSignIn = "The e-mail address, password or Secret Key is wrong.";
const std::string wrongCode = "That code isn't right. Check the e-mail we sent and try again.";
const std::string otherSignUp = "This code was sent for another sign-up of this address. Sign up again to get a "
                                "code of your own.";

// The cookie that ties a code to the client that registered: the e-mailed code says who owns the
// address, the cookie which registration that owner is finishing. Without it, a code mailed for a
// second party's registration, typed by the owner into an older sign-up, would confirm the second
// party's keys.
const std::string holderCookie = "signup";

std::string makeCode()
{
    // Uniform over 000000..999999: draw again above the last whole multiple of a million.
    for (;;) {
        unsigned char raw[4];
        if (RAND_bytes(raw, 4) != 1)
            std::abort();
        const unsigned v = (unsigned(raw[0]) << 24) | (unsigned(raw[1]) << 16) | (unsigned(raw[2]) << 8) | raw[3];
        if (v < 4294000000u) {
            char text[8];
            std::snprintf(text, sizeof text, "%06u", v % 1000000u);
            return text;
        }
    }
}

std::string email(const Json& body)
{
    const std::string e = normalisedEmail(needText(body, "email", 320));
    const size_t at = e.find('@');
    bool ok = e.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < e.size()
        && e.find('@', at + 1) == std::string::npos;
    for (char c : e)
        ok = ok && static_cast<unsigned char>(c) > ' ' && c != 0x7f;
    if (!ok)
        throw Refusal {400, "Enter a valid e-mail address."};
    return e;
}

std::string proof(const Json& body)
{
    const std::string p = needText(body, "proof", 128);
    if (!isBase64(p, 32))
        throw Refusal {400, "The proof must be 32 bytes in base64."};
    return p;
}

// A secret that outlives restarts, made on first use.
std::string storedSecret(Database& db, const std::string& name)
{
    auto rows = db.query("SELECT value FROM secrets WHERE name = ?", {name});
    if (!rows.empty())
        return Database::text(rows[0][0]);
    const std::string value = randomHex(32);
    db.query("INSERT INTO secrets(name, value) VALUES(?, ?)", {name, value});
    return value;
}

Json accountObject(Database& db, long long account)
{
    const auto rows = db.query("SELECT uid, email, account_key, private_keys FROM accounts WHERE id = ?", {account});
    if (rows.empty())
        throw Refusal {401, "Please sign in again."};
    const auto& r = rows[0];
    Json spaces = Json::object();
    for (const auto& s : db.query("SELECT name, key FROM spaces WHERE account = ? ORDER BY name", {account}))
        spaces[Database::text(s[0])] = Database::text(s[1]);
    return {{"id", Database::text(r[0])}, {"email", Database::text(r[1])},
        {"keys", {{"account", Database::text(r[2])}, {"private", Database::text(r[3])}}},
        {"spaces", std::move(spaces)}};
}

Json signedIn(Store& store, long long account)
{
    return {{"token", issueToken(store, account)}, {"account", accountObject(store.db, account)}};
}

// The wrong codes tried against a registration's code.
int wrongGuesses(Request& r, long long account)
{
    const auto rows = r.db.query("SELECT tries FROM codes WHERE account = ?", {account});
    return rows.empty() ? 0 : int(Database::integer(rows[0][0]));
}

bool proofMatches(Database& db, long long account, const std::string& presented)
{
    const auto rows = db.query("SELECT proof FROM accounts WHERE id = ?", {account});
    return !rows.empty() && constantTimeEquals(Database::text(rows[0][0]), sha256Hex(presented));
}

Answer registerAccount(Request& r)
{
    const std::string e = email(r.body);
    const std::string salt = needText(r.body, "salt", 256);
    const auto decodedSalt = salt.size() >= 12 && salt.size() <= 88 && isBase64(salt, 0);
    if (!decodedSalt)
        throw Refusal {400, "The salt must be 8 to 64 bytes in base64."};
    const auto rounds = r.body.find("rounds");
    if (rounds == r.body.end() || !rounds->is_number_integer() || rounds->get<long long>() < 1
        || rounds->get<long long>() > 4294967295LL)
        throw Refusal {400, "The rounds must be a whole number from 1 to 4294967295."};
    const std::string p = proof(r.body);
    const auto keys = r.body.find("keys");
    const auto publicKeys = r.body.find("publicKeys");
    if (keys == r.body.end() || !keys->is_object() || publicKeys == r.body.end() || !publicKeys->is_object())
        throw Refusal {400, "The request needs \"keys\" and \"publicKeys\"."};
    const std::string accountKey = needText(*keys, "account", 4096);
    const std::string privateKeys = needText(*keys, "private", 65536);
    const std::string agree = needText(*publicKeys, "agree", 64);
    const std::string sign = needText(*publicKeys, "sign", 64);
    if (!isBase64(agree, 32) || !isBase64(sign, 32))
        throw Refusal {400, "Public keys must be 32 bytes in base64."};

    const double now = r.store.now();
    const std::string holder = randomHex(32);
    long long account = 0;
    r.db.transaction([&] {
        const auto rows = r.db.query("SELECT id, confirmed FROM accounts WHERE email = ?", {e});
        if (!rows.empty() && Database::integer(rows[0][1]) != 0)
            throw Refusal {409, "There is already an account with this e-mail address. Sign in instead."};
        if (!rows.empty()) {
            // A code that can still be used confirms only the registration it was mailed for: a
            // second party registering the address meanwhile would otherwise get the account the
            // owner confirms. Once the code has expired or the address has run out of guesses,
            // signing up again starts over; the earlier keys never opened anything.
            account = Database::integer(rows[0][0]);
            const auto code = r.db.query("SELECT made FROM codes WHERE account = ?", {account});
            if (!code.empty() && now - Database::real(code[0][0]) <= codeLifetime && wrongGuesses(r, account) < codeTries)
                throw Refusal {409,
                    "A sign-up for this address is waiting for the code we e-mailed. Enter that code, or sign up "
                    "again in 15 minutes."};
            r.db.query("DELETE FROM tokens WHERE account = ?", {account});
            r.db.query("UPDATE accounts SET salt = ?, rounds = ?, proof = ?, account_key = ?, private_keys = ?, "
                       "agree = ?, sign = ?, created = ? WHERE id = ?",
                {salt, rounds->get<long long>(), sha256Hex(p), accountKey, privateKeys, agree, sign, now, account});
        } else {
            r.db.query("INSERT INTO accounts(email, created, uid, salt, rounds, proof, account_key, private_keys, "
                       "agree, sign) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {e, now, newUuid(), salt, rounds->get<long long>(), sha256Hex(p), accountKey, privateKeys, agree,
                    sign});
            account = r.db.lastInsertId();
        }
        const std::string code = makeCode();
        r.db.query("INSERT OR REPLACE INTO codes(account, hash, made, tries, holder) VALUES(?, ?, ?, 0, ?)",
            {account, sha256Hex(code), now, sha256Hex(holder)});
        r.store.outbox.send(e, code);
    });
    Answer answer = Answer::ok({{"ok", true}});
    answer.setCookie = holderCookie + "=" + holder + "; Path=/api/vault/verify; HttpOnly; SameSite=Strict";
    return answer;
}

Answer verify(Request& r)
{
    const std::string e = normalisedEmail(needText(r.body, "email", 320));
    const std::string code = needText(r.body, "code", 64);
    const auto rows = r.db.query("SELECT a.id, c.hash, c.made, c.holder FROM accounts a JOIN codes c "
                                 "ON c.account = a.id WHERE a.email = ? AND a.confirmed = 0",
        {e});
    if (rows.empty())
        throw Refusal {400, wrongCode};
    // A client that does not hold this registration's cookie learns nothing of the code and
    // spends none of the address's guesses.
    const std::string holder = cookieValue(r.cookies, holderCookie);
    if (holder.empty() || !constantTimeEquals(Database::text(rows[0][3]), sha256Hex(holder)))
        throw Refusal {403, otherSignUp};
    const long long account = Database::integer(rows[0][0]);
    if (wrongGuesses(r, account) >= codeTries)
        throw Refusal {429, "Too many wrong codes. Sign up again to get a new one."};
    if (r.store.now() - Database::real(rows[0][2]) > codeLifetime)
        throw Refusal {410, "That code has expired. Sign up again to get a new one."};
    if (!constantTimeEquals(Database::text(rows[0][1]), sha256Hex(code))) {
        r.db.query("UPDATE codes SET tries = tries + 1 WHERE account = ?", {account});
        throw Refusal {400, wrongCode};
    }
    Json answer;
    r.db.transaction([&] {
        r.db.query("UPDATE accounts SET confirmed = 1 WHERE id = ?", {account});
        r.db.query("DELETE FROM codes WHERE account = ?", {account});
        answer = signedIn(r.store, account);
    });
    r.store.outbox.forget(e);
    return Answer::ok(std::move(answer));
}

Answer salt(Request& r)
{
    const std::string e = normalisedEmail(needText(r.body, "email", 320));
    const auto rows = r.db.query("SELECT salt, rounds FROM accounts WHERE email = ?", {e});
    if (!rows.empty())
        return Answer::ok({{"salt", Database::text(rows[0][0])}, {"rounds", Database::integer(rows[0][1])}});
    // 16 bytes of an HMAC of the address: the same made-up salt every time, like a real one would be.
    const std::string mac = hmacHex(storedSecret(r.db, "salt"), "salt|" + e);
    QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(mac.substr(0, 32)));
    return Answer::ok({{"salt", bytes.toBase64().toStdString()}, {"rounds", defaultRounds}});
}

Answer login(Request& r)
{
    const std::string e = normalisedEmail(needText(r.body, "email", 320));
    const std::string p = proof(r.body);
    const auto rows = r.db.query("SELECT id, proof, confirmed FROM accounts WHERE email = ?", {e});
    // Compare against something even for an unknown address, so both refusals cost the same.
    const std::string stored = rows.empty() ? sha256Hex("no account") : Database::text(rows[0][1]);
    const bool right = constantTimeEquals(stored, sha256Hex(p));
    if (rows.empty() || !right)
        throw Refusal {401, wrongSignIn};
    const long long account = Database::integer(rows[0][0]);
    if (Database::integer(rows[0][2]) == 0)
        throw Refusal {403, "Confirm your e-mail address with the code we sent before you sign in."};
    return Answer::ok(signedIn(r.store, account));
}

Json usage(Database& db, long long account)
{
    long long used = 0, records = 0, files = 0, trashed = 0, macTrash = 0;
    Json byApp = Json::object();
    for (const auto& row : db.query("SELECT space, SUM(size), SUM(type = 'file'), SUM(type <> 'file'), "
                                    "SUM(trashed IS NOT NULL) FROM items WHERE account = ? GROUP BY space "
                                    "ORDER BY space",
             {account})) {
        const std::string space = Database::text(row[0]);
        const long long bytes = Database::integer(row[1]);
        byApp[space] = bytes;
        used += bytes;
        files += Database::integer(row[2]);
        records += Database::integer(row[3]);
        trashed += Database::integer(row[4]);
        if (space == "mac-trash")
            macTrash = bytes;
    }
    return {{"used", used}, {"records", records}, {"files", files}, {"trashed", trashed}, {"byApp", std::move(byApp)},
        {"macTrash", {{"bytes", macTrash}, {"unlimited", false}, {"days", macTrashDays}}},
        {"allowance", storageAllowance}};
}

Answer me(Request& r)
{
    const auto rows = r.db.query("SELECT uid, email, travel FROM accounts WHERE id = ?", {*r.account});
    if (rows.empty())
        throw Refusal {401, "Please sign in again."};
    return Answer::ok({{"account",
                           {{"id", Database::text(rows[0][0])}, {"email", Database::text(rows[0][1])},
                               {"travel", Database::integer(rows[0][2]) != 0}}},
        {"usage", usage(r.db, *r.account)}});
}

Answer travel(Request& r)
{
    const auto on = r.body.find("on");
    if (on == r.body.end() || !on->is_boolean())
        throw Refusal {400, "The request needs \"on\" as true or false."};
    // Turning the mode off shows everything again, so it takes the password and Secret Key anew.
    if (!on->get<bool>() && !proofMatches(r.db, *r.account, proof(r.body)))
        throw Refusal {403, "The password or Secret Key is wrong."};
    r.db.transaction([&] {
        const auto before = r.db.query("SELECT travel FROM accounts WHERE id = ?", {*r.account});
        if (!before.empty() && (Database::integer(before[0][0]) != 0) == on->get<bool>())
            return;
        r.db.query("UPDATE accounts SET travel = ? WHERE id = ?", {on->get<bool>() ? 1LL : 0LL, *r.account});
        // What the lists show changes for every item that is not safe for travel.
        for (const auto& row : r.db.query("SELECT id FROM items WHERE account = ? AND travel = 0", {*r.account}))
            noteChangeFor(r.db, *r.account, *r.account, Database::text(row[0]));
        for (const auto& row : r.db.query("SELECT s.owner, s.item FROM shares s JOIN items i ON i.account = s.owner "
                                          "AND i.id = s.item WHERE s.recipient = ? AND s.once = 0 AND i.travel = 0",
                 {*r.account}))
            noteChangeFor(r.db, *r.account, Database::integer(row[0]), Database::text(row[1]));
    });
    return Answer::ok({{"travel", on->get<bool>()}});
}

} // namespace

void addAccountOperations(OperationTable& table)
{
    table["register"] = {true, registerAccount};
    table["verify"] = {true, verify};
    table["salt"] = {true, salt};
    table["login"] = {true, login};
    table["me"] = {false, me};
    table["travel"] = {false, travel};
}

} // namespace teststore
