// What the operation families share: the store's state and clock, reading request bodies, and the
// person and item objects that several answers carry.
#include "Store.h"

#include "platform/Codec.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace teststore {

// Opens the store and gives its operations one way to check input and write output. Request fields
// go through the text, flag and id readers, which throw a Refusal with status 400 when a field has
// the wrong form. Times are held as seconds since 1970: now() produces them, isoTime() writes them
// and readTime() reads them. Item rows are selected with itemColumns() and read back by position,
// either into a Json object or as text appended straight from the SQLite row.
Store::Store(const std::string& dbPath, bool withTestRoutes)
    : db(dbPath)
    , readers(dbPath, std::max(2u, std::thread::hardware_concurrency()))
    , blobs(std::filesystem::absolute(dbPath).parent_path() / "blobs")
    , blobSecret(randomHex(32))
    , testRoutes(withTestRoutes)
    , outbox(withTestRoutes ? std::filesystem::path(dbPath + "-mail") : std::filesystem::path())
{
    migrate(db);
    std::filesystem::create_directories(blobs);
    ::chmod(blobs.c_str(), 0700);
    // The database may come from an earlier run that made it readable to others.
    for (const char* suffix : {"", "-wal", "-shm"})
        ::chmod((dbPath + suffix).c_str(), 0600);
    // Takes the whole store, so it comes last, once the tables and the blob directory exist.
    sweepBlobs(*this, true, 0);
}

// Opens a read transaction on the reader and gives the commit count its view matches. An even
// count means no commit is under way: 6 before and 6 after gives 6, while 7, or 6 then 8, leads to
// the second attempt. The transaction is still open on return, with or without a count, so the
// caller has to end it.
std::optional<unsigned long long> Store::beginRead(Database& reader)
{
    // The read's view is fixed when it first looks at the database. When the count was even
    // before that and is the same after it, no commit began in between and every commit counted
    // had already ended: the view holds exactly the counted ones.
    const unsigned long long before = db.commits();
    reader.exec("BEGIN");
    // A plain BEGIN is deferred in SQLite and fixes no view yet. This small read does, so it must
    // stand between the two looks at the count.
    reader.exec("PRAGMA schema_version");
    if (before % 2 == 0 && db.commits() == before)
        return before;
    // The read straddled a commit. Writes commit under the lock, so it begins again while no
    // write is under way: a wait as long as the commit's rest.
    reader.exec("COMMIT");
    const std::lock_guard guard(lock);
    reader.exec("BEGIN");
    reader.exec("PRAGMA schema_version");
    const unsigned long long now = db.commits();
    // An odd count even under the lock can't name a view, so the caller gets a usable transaction
    // but no number for it.
    return now % 2 == 0 ? std::optional(now) : std::nullopt;
}

double Store::now() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // The shift is what /test/clock moves, so expiry can be tested without waiting.
    const double seconds = std::chrono::duration<double>(since).count() + clockShift.load();
    // Whole milliseconds are the precision isoTime() writes, so a stored time and its printed form
    // agree.
    return std::round(seconds * 1000.0) / 1000.0;
}

// Absent and null are both refused here, but an empty text passes. Wrong type, length and encoding
// are refused inside optionalText().
std::string needText(const Json& body, const char* key, size_t maxLength)
{
    auto value = optionalText(body, key, maxLength);
    if (!value)
        throw Refusal {400, std::string("The request needs \"") + key + "\" as a text."};
    return *value;
}

namespace {

// Takes the sequence length from the lead byte, then folds in six bits from each following byte.
// For e2 82 ac the point goes 0x02, 0x82, 0x20ac.
bool validUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        unsigned long point;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            // The range starts at c2 because c0 and c1 could only begin overlong forms; that is
            // why the check after the loop needs no case for two-byte sequences.
            extra = 1;
            point = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            point = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            // A text cut off in the middle of a character is refused, and the index stays inside
            // the string.
            if (i + k >= n)
                return false;
            const auto follow = static_cast<unsigned char>(text[i + k]);
            if ((follow & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (follow & 0x3f);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        if ((extra == 2 && point < 0x800) || (extra == 3 && (point < 0x10000 || point > 0x10ffff))
            || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Absent and null both mean "not given"; an empty text counts as given.
std::optional<std::string> optionalText(const Json& body, const char* key, size_t maxLength)
{
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw Refusal {400, std::string("The request needs \"") + key + "\" as a text."};
    std::string value = found->get<std::string>();
    // The limit counts bytes, not characters: a text of ten two-byte letters has size 20.
    if (value.size() > maxLength)
        throw Refusal {400, std::string("\"") + key + "\" is too long."};
    // A text that is not UTF-8 would be stored as it came and fail every later answer that holds it.
    if (!validUtf8(value))
        throw Refusal {400, std::string("\"") + key + "\" must be UTF-8 text."};
    return value;
}

// Only a real JSON boolean is taken: 0, 1 or "true" is refused, not converted.
bool optionalFlag(const Json& body, const char* key, bool fallback)
{
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        return fallback;
    if (!found->is_boolean())
        throw Refusal {400, std::string("The request needs \"") + key + "\" as true or false."};
    return found->get<bool>();
}

// Accepts 36 characters in groups of 8-4-4-4-12 hex digits and returns them in lower case, so one
// id has one spelling in lookups. Which digits stand where is not checked further.
std::string needItemId(const Json& body, const char* key)
{
    std::string id = needText(body, key, 64);
    bool ok = id.size() == 36;
    for (size_t i = 0; ok && i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        ok = dash ? id[i] == '-' : std::isxdigit(static_cast<unsigned char>(id[i])) != 0;
        id[i] = char(std::tolower(static_cast<unsigned char>(id[i])));
    }
    if (!ok)
        throw Refusal {400, std::string("\"") + key + "\" must be an item id."};
    return id;
}

bool isBase64(const std::string& text, size_t bytes)
{
    const auto decoded = Codec::fromBase64(QString::fromStdString(text));
    // A byte count of 0 accepts any decoded length; a signature, for example, is checked with 64.
    return decoded && (bytes == 0 || size_t(decoded->size()) == bytes);
}

// Trims spaces and tabs at the ends and lowers the letters, so that differently typed forms of an
// address compare equal. A text of blanks alone becomes empty.
std::string normalisedEmail(const std::string& email)
{
    const size_t first = email.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = email.find_last_not_of(" \t");
    std::string out = email.substr(first, last - first + 1);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first pair with the name wins. An absent cookie and one with an empty value both give an
// empty text.
std::string cookieValue(const std::string& header, const std::string& name)
{
    // "a=1; b=2": pairs split by semicolons, each trimmed of blanks.
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        const size_t first = header.find_first_not_of(' ', at);
        // If only blanks remain, first is npos, which is larger than end, so the pair is skipped.
        if (first < end) {
            const size_t equals = header.find('=', first);
            // Requiring the equals sign before end keeps a pair without one from borrowing that of
            // the next pair.
            if (equals < end && header.compare(first, equals - first, name) == 0 && equals - first == name.size()) {
                // For "b" in "a=1; b=2", equals is 6 and last is 7, which gives "2". With nothing
                // after the equals sign, last lands on the sign itself and the length is 0.
                const size_t last = header.find_last_not_of(' ', end - 1);
                return header.substr(equals + 1, last - equals);
            }
        }
        at = end + 1;
    }
    return {};
}

// Works on the raw text, so it can run before the parser does. With a limit of 2, "[[[" is refused
// at its third bracket. It measures depth only and doesn't tell whether the text is valid JSON.
bool nestedTooDeep(std::string_view text, int limit)
{
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            // Without this state an escaped quote would seem to end the text, and brackets after
            // it would be counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Reads UTC times such as "1970-01-01T00:01:00.5Z", which gives 60.5. The fraction is optional and
// may have any number of digits; the closing Z is required.
std::optional<double> readTime(const std::string& text)
{
    std::tm parts {};
    int consumed = 0;
    // The widths in the format are only upper limits. The consumed count of 19 is what refuses
    // short fields: "2024-1-05T10:00:00" matches all six but uses 18 characters.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
            &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed)
            != 6
        || consumed != 19)
        return std::nullopt;
    size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, scale /= 10)
            fraction += (text[at] - '0') * scale;
    }
    // The position must be that of the last character, so nothing may follow the Z.
    if (at + 1 != text.size() || text[at] != 'Z' || parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1
        || parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60)
        return std::nullopt;
    // A tm counts years from 1900 and months from 0. timegm() reads it as UTC, where mktime()
    // would apply the local zone.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return double(timegm(&parts)) + fraction;
}

std::string isoTime(double seconds)
{
    // Rounding down keeps the milliseconds positive before 1970: -0.25 becomes second -1 and 750
    // ms, written as 23:59:59.750.
    const double whole = std::floor(seconds);
    int millis = int(std::lround((seconds - whole) * 1000.0));
    std::time_t t = std::time_t(whole);
    // A fraction can round up to a full second: 1.9996 gives 1000 ms, which must carry to second 2
    // as the field has three digits.
    if (millis == 1000) {
        millis = 0;
        ++t;
    }
    std::tm parts {};
    gmtime_r(&t, &parts);
    const int year = parts.tm_year + 1900;
    // The template below has room for exactly four year digits, so other years take the slower
    // way.
    if (year < 0 || year > 9999) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, parts.tm_mon + 1,
            parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
        return text;
    }
    // Written digit by digit: a listing writes two times for each of thousands of items, and the
    // formatting of snprintf was a good part of writing it.
    std::string text = "0000-00-00T00:00:00.000Z";
    const auto put = [&text](size_t at, int value, int digits) {
        // Fills from the right and pads with zeros: 7 in three digits becomes "007".
        for (int d = digits - 1; d >= 0; --d, value /= 10)
            text[at + size_t(d)] = char('0' + value % 10);
    };
    put(0, year, 4);
    put(5, parts.tm_mon + 1, 2);
    put(8, parts.tm_mday, 2);
    put(11, parts.tm_hour, 2);
    put(14, parts.tm_min, 2);
    put(17, parts.tm_sec, 2);
    put(20, millis, 3);
    return text;
}

// An unconfirmed account gives nothing, just like an unknown one, so callers such as the trust
// listing leave it out.
std::optional<Json> personObject(Database& db, long long account)
{
    const auto rows
        = db.query("SELECT uid, email, agree, sign FROM accounts WHERE id = ? AND confirmed = 1", {account});
    if (rows.empty())
        return std::nullopt;
    const auto& r = rows[0];
    return Json {{"id", Database::text(r[0])}, {"email", Database::text(r[1])},
        {"publicKeys", {{"agree", Database::text(r[2])}, {"sign", Database::text(r[3])}}}};
}

// The order is a contract: itemObject() and appendItemObject() read by position, so a change here
// needs the same change in both. With alias "i" the list begins "i.id, i.space".
std::string itemColumns(const std::string& alias)
{
    std::string list;
    for (const char* column : {"id", "space", "data", "key", "travel", "type", "size", "app", "created", "updated",
             "trashed", "version", "sha256"}) {
        if (!list.empty())
            list += ", ";
        list += alias.empty() ? column : alias + "." + column;
    }
    return list;
}

Json itemObject(const Database::Row& r)
{
    // The numbers are positions in itemColumns(). The column "app" appears in the answer as
    // "from".
    Json item {{"id", Database::text(r[0])}, {"space", Database::text(r[1])}, {"data", Database::text(r[2])},
        {"key", Database::text(r[3])}, {"travel", Database::integer(r[4]) != 0}, {"type", Database::text(r[5])},
        {"size", Database::integer(r[6])}, {"from", Database::text(r[7])}, {"created", isoTime(Database::real(r[8]))},
        {"updated", isoTime(Database::real(r[9]))}};
    if (!Database::isNull(r[10]))
        item["trashed"] = isoTime(Database::real(r[10]));
    item["version"] = Database::integer(r[11]);
    if (!Database::isNull(r[12]))
        item["sha256"] = Database::text(r[12]);
    return item;
}

namespace {

// Whether some byte of the eight is a control character, a quote or a backslash: what a JSON text
// must escape. Exact for the word as a whole (a borrow only ever marks bytes after a true one).
bool escapeIn(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto zeroIn = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
    // Subtracting 0x20 sets the top bit of a smaller byte: 0x0a becomes 0xea, while 0x41 becomes
    // 0x21. Masking with the inverted word drops bytes from 0x80 up, which need no escape.
    const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
    // The XOR turns a matching byte into zero, so one zero test serves both the quote and the
    // backslash.
    return (below | zeroIn(word ^ (ones * '"')) | zeroIn(word ^ (ones * '\\'))) != 0;
}

} // namespace

// Copies unescaped stretches whole and breaks them only where an escape is due. Bytes from 0x80 up
// pass unchanged, so the text must already be UTF-8.
void appendJsonText(std::string& out, const char* text, size_t length)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0; // start of the bytes not yet copied
    for (size_t i = 0; i < length; ++i) {
        // Sealed texts are long runs with nothing to escape: those go eight bytes at a time.
        std::uint64_t word;
        // memcpy is used because the address need not be aligned. A word with something to escape
        // stops the skipping, and the code below then looks at one byte.
        while (i + 8 <= length && (std::memcpy(&word, text + i, 8), !escapeIn(word)))
            i += 8;
        if (i >= length)
            break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text + run, length - run);
    out += '"';
}

// Gives the same members as itemObject() without building a Json value. The statement must stand
// on a row selected with itemColumns().
void appendItemObject(std::string& out, sqlite3_stmt* row)
{
    // The columns of itemColumns(), in its order, each under its name in the object; an optional
    // one is left out when it is null.
    enum class As { text, flag, number, time };
    struct Member {
        const char* name;
        As as;
        bool optional = false;
    };
    static constexpr Member members[] = {{"id", As::text}, {"space", As::text}, {"data", As::text},
        {"key", As::text}, {"travel", As::flag}, {"type", As::text}, {"size", As::number}, {"from", As::text},
        {"created", As::time}, {"updated", As::time}, {"trashed", As::time, true}, {"version", As::number},
        {"sha256", As::text, true}};
    // Starting with the brace lets the first member open the object and later ones put a comma.
    // This relies on "id" never being left out.
    char separator = '{';
    for (int column = 0; column < int(std::size(members)); ++column) {
        const Member& member = members[column];
        if (member.optional && sqlite3_column_type(row, column) == SQLITE_NULL)
            continue;
        out += separator;
        separator = ',';
        out += '"';
        out += member.name;
        out += "\":";
        switch (member.as) {
        case As::text: {
            // The text is fetched before its byte count, since the fetch may convert the value. A
            // null pointer is written as an empty text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
            appendJsonText(out, text ? text : "", size_t(sqlite3_column_bytes(row, column)));
            break;
        }
        case As::flag: out += sqlite3_column_int64(row, column) != 0 ? "true" : "false"; break;
        case As::number: out += std::to_string(sqlite3_column_int64(row, column)); break;
        case As::time: {
            const std::string time = isoTime(sqlite3_column_double(row, column));
            appendJsonText(out, time.data(), time.size());
            break;
        }
        }
    }
    out += '}';
}

// The account is the one to be told of the change; the owner is the one whose item it is. They
// differ for shared items.
void noteChangeFor(Database& db, long long account, long long owner, const std::string& item)
{
    db.query("INSERT INTO changes(account, owner, item) VALUES(?, ?, ?)", {account, owner, item});
}

// Tells the owner, then each recipient once, however many shares they hold; shares marked once are
// passed over. Recipients are read from the shares as they stand now, so a share deleted
// beforehand brings its recipient no entry.
void noteChange(Database& db, long long owner, const std::string& item)
{
    noteChangeFor(db, owner, owner, item);
    for (const auto& r :
        db.query("SELECT DISTINCT recipient FROM shares WHERE owner = ? AND item = ? AND once = 0", {owner, item}))
        noteChangeFor(db, Database::integer(r[0]), owner, item);
}

} // namespace teststore
