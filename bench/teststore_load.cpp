// The test store under a crowd, on loopback. Every client is a keep-alive connection that sends a
// bounded number of requests, and every run is bounded in time.
//
// - A crowd of 200 asking for their items at once, while eight connections sit half-open and say
//   nothing, beside one client alone in the same run.
// - The mixed crowd: 200 clients of one growing vault, one request in ten a new item ("put"), the
//   rest "items". Beside it, in the same process and in alternating rounds, a bare server does the
//   same necessary work by the plainest means: one SQLite table behind one lock, its rows written
//   as JSON with the same members, over the same HTTP library with as many workers. Goal: the
//   crowd's p99 for "items" under 250 ms, and no request ever closed unanswered.
#include "BenchStore.h"
#include "Paired.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// Gives a connected blocking socket on loopback, which the caller must close, or -1. A failed
// socket() ends as -1 too, because connect() then fails on the bad descriptor.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, Nagle's algorithm could hold back a small piece of a request until earlier
    // data is acknowledged, and that wait would show up in the latencies.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The limit applies to each recv() by itself, so an answer that keeps arriving in pieces
    // starts the wait anew with every piece. When it runs out, recv() fails with EAGAIN, which
    // more() turns into m_timedOut.
    timeval limit {20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// HTTP/1.1 keeps the connection open unless told otherwise, so no Connection header is needed. The
// length is counted in bytes of the body: "{}" gives 2.
std::string post(const std::string& operation, const std::string& token, const std::string& body)
{
    return "POST /api/vault/" + operation + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// How one request ended.
enum class Ending {
    answered, // a whole answer with status 200
    refused, // a whole answer with another status
    unanswered, // the request went out and the connection closed or broke before a whole answer
    timedOut, // no whole answer within the client's own wait (20 s)
    unreached, // no connection could be made
};

// One keep-alive client. A connection the store closed while it sat between requests is noticed
// before the next request and replaced, as any careful client does; a request that was sent is
// never sent again, so each one the store drops shows as unanswered.
class Client {
public:
    explicit Client(int port)
        : m_port(port)
    { }
    ~Client() { drop(); }

    // Sends one request and blocks until its answer is whole or has failed. The connection is made
    // here when there is none, so a reconnect counts in the time the caller measures. After a
    // failure the connection is dropped and the next call starts on a new one.
    Ending ask(const std::string& request)
    {
        if (m_fd >= 0 && closedMeanwhile())
            drop();
        if (m_fd < 0 && (m_fd = connectTo(m_port)) < 0)
            return Ending::unreached;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default
        // SIGPIPE would end the whole benchmark. A partial send counts as a failure too, since the
        // rest is not sent later.
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            drop();
            return Ending::unanswered;
        }
        int status = 0;
        m_timedOut = false;
        if (!readAnswer(status)) {
            // Dropping matters after a timeout as well: a late answer on the old connection would
            // otherwise be read as the answer to the next request. drop() leaves m_timedOut alone,
            // so the next line can still tell the two endings apart.
            drop();
            return m_timedOut ? Ending::timedOut : Ending::unanswered;
        }
        return status == 200 ? Ending::answered : Ending::refused;
    }

private:
    // Readable between requests: the store closed the connection (or sent what was not asked).
    bool closedMeanwhile() const
    {
        // The zero timeout makes this a look, not a wait. poll() also reports hang-ups and errors
        // that were not asked for, so a broken connection counts as closed here.
        pollfd p {m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    void drop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // Bytes left from the old connection must not become the start of an answer on the new
        // one.
        m_buffer.clear();
    }

    // Collects the head up to its blank line, then as many body bytes as Content-Length names.
    // With a head of 100 bytes and a length of 250, the answer is whole at 100 + 4 + 250 = 354
    // bytes. False means that the connection ended or timed out first.
    bool readAnswer(int& status)
    {
        size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!more())
                return false;
        const std::string head = m_buffer.substr(0, headEnd);
        const size_t lengthAt = head.find("Content-Length: ");
        // The 16 skips "Content-Length: " itself. The header is looked for in exactly this
        // spelling, and without it the body is taken to be empty.
        const size_t length = lengthAt == std::string::npos ? 0 : std::stoul(head.substr(lengthAt + 16));
        while (m_buffer.size() < headEnd + 4 + length)
            if (!more())
                return false;
        // Only this answer is removed, and the body is discarded unread: the client needs the
        // status and the time, not the items.
        m_buffer.erase(0, headEnd + 4 + length);
        // In "HTTP/1.1 200 OK" the status begins at character 9 and ends at 12. A shorter head
        // gives 0, which ask() reports as refused.
        status = head.size() >= 12 ? std::atoi(head.c_str() + 9) : 0;
        // The server announced that it will close, so the client closes first and the next request
        // opens a new connection. The answer still counts, as head and status were taken before
        // the buffer is cleared.
        if (head.find("Connection: close") != std::string::npos)
            drop();
        return true;
    }

    // Appends whatever one recv() delivers, up to 64 KiB. A return of 0 is the other end closing
    // and leaves m_timedOut false.
    bool more()
    {
        char piece[65536];
        const ssize_t got = ::recv(m_fd, piece, sizeof piece, 0);
        // errno is read straight after recv(), before another call can change it.
        m_timedOut = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (got <= 0)
            return false;
        m_buffer.append(piece, size_t(got));
        return true;
    }

    int m_port;
    int m_fd = -1;
    bool m_timedOut = false;
    std::string m_buffer;
};

// Sorts the caller's vector in place and picks by rank, without interpolating. For 200 values and
// p = 99 the index is 200 * 99 / 100 = 198, the second largest. The min() keeps p = 100 inside the
// vector, and an empty vector gives 0.
double percentile(std::vector<double>& seconds, int p)
{
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    return seconds[std::min(seconds.size() - 1, seconds.size() * size_t(p) / 100)];
}

// The outcome of one run. The percentiles cover answered requests only; the others appear just in
// the counts, so the two must be read together.
struct Figures {
    double p50 = 0; // of "items", seconds
    double p99 = 0;
    double writeP99 = 0;
    int requests = 0;
    int refused = 0;
    int unanswered = 0;
    int timedOut = 0;
    int unreached = 0;
    double seconds = 0;
};

// `clients` clients at once, each sending up to `perClient` requests: "items", and every
// `writeEvery`-th request on average (0: never) a new item made by `write`.
template <class Write>
Figures run(int port, const std::string& items, int clients, int perClient, int writeEvery, const Write& write)
{
    std::vector<double> reads, writes;
    // Guards reads and writes, which the client threads fill; the counts beside them are atomic
    // and need no lock.
    std::mutex lock;
    std::atomic<int> refused {0}, unanswered {0}, timedOut {0}, unreached {0}, requests {0};
    const auto start = Clock::now();
    // Checked before each request, so no new one starts after 60 seconds, but one already sent is
    // still waited for.
    const auto stopAt = start + std::chrono::seconds(60);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Client client(port);
            // Seeding by client number gives every run the same order of reads and writes, so the
            // compared servers get a like mix. The + 1 matters because this generator treats a
            // seed of 0 as 1, which would make the first two clients twins.
            std::minstd_rand random(unsigned(c) + 1);
            std::vector<double> myReads, myWrites;
            for (int i = 0; i < perClient && Clock::now() < stopAt; ++i) {
                // The first test also keeps a writeEvery of 0 away from the modulo. With 10, about
                // one request in ten is a write.
                const bool writing = writeEvery > 0 && random() % unsigned(writeEvery) == 0;
                // The request is made before the clock is read, so making up a new item is not
                // charged to the server.
                const std::string request = writing ? write() : items;
                const auto begun = Clock::now();
                const Ending ending = client.ask(request);
                // Counts every ending, including requests that found no connection.
                ++requests;
                if (ending == Ending::unanswered)
                    ++unanswered;
                else if (ending == Ending::timedOut)
                    ++timedOut;
                else if (ending == Ending::unreached)
                    ++unreached;
                else if (ending == Ending::refused)
                    ++refused;
                else
                    (writing ? myWrites : myReads).push_back(std::chrono::duration<double>(Clock::now() - begun).count());
            }
            // Each client merges once, when it is done, so that the clients do not wait for one
            // another's lock while they are being timed.
            const std::lock_guard guard(lock);
            reads.insert(reads.end(), myReads.begin(), myReads.end());
            writes.insert(writes.end(), myWrites.begin(), myWrites.end());
        });
    }
    for (std::thread& t : threads)
        t.join();
    Figures out;
    // Wall time from before the first thread starts until the last has ended, so the slowest
    // client sets it.
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.requests = requests;
    out.refused = refused;
    out.unanswered = unanswered;
    out.timedOut = timedOut;
    out.unreached = unreached;
    out.p50 = percentile(reads, 50);
    out.p99 = percentile(reads, 99);
    out.writeP99 = percentile(writes, 99);
    return out;
}

void BM_ItemsUnderACrowd(benchmark::State& state)
{
    static BenchStore bench("bench_teststore_load");
    const int port = bench.store->port();
    const std::string token = bench.me->account->api().token().value_or(QString()).toStdString();
    const std::string request = post("items", token, "{}");

    // Connections that open and say nothing: they must not hold the store's workers.
    std::vector<int> silent;
    // A failed connection is kept as -1 and passed over when the sockets are closed. The others
    // stay open through both runs.
    for (int i = 0; i < 8; ++i)
        silent.push_back(connectTo(port));

    const auto none = [] { return std::string(); };
    // Declared outside the loop because the counters are filled from them after it.
    Figures alone, crowd;
    for (auto _ : state) {
        // The lone client sends 200 requests; a crowd of 200 sends up to 200 * 20 = 4,000. Neither
        // writes, so both ask for the same listing.
        alone = run(port, request, 1, 200, 0, none);
        crowd = run(port, request, int(state.range(0)), 20, 0, none);
    }
    for (int fd : silent)
        if (fd >= 0)
            ::close(fd);
    state.counters["alone p50 ms"] = alone.p50 * 1000;
    state.counters["crowd p50 ms"] = crowd.p50 * 1000;
    state.counters["crowd p99 ms"] = crowd.p99 * 1000;
    // How much worse the crowd's slow requests are than a usual request without company: 50 ms
    // against 2 ms gives 25.
    state.counters["p99 x alone p50"] = alone.p50 > 0 ? crowd.p99 / alone.p50 : 0;
    state.counters["failed"]
        = crowd.refused + crowd.unreached + crowd.timedOut + alone.refused + alone.unreached + alone.timedOut;
    state.counters["unanswered"] = crowd.unanswered + alone.unanswered;
}
// Real time, because this thread mostly waits for the clients to end and its own CPU time would
// say little.
BENCHMARK(BM_ItemsUnderACrowd)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the bare side ----

std::string isoTime(double seconds)
{
    const std::time_t whole = std::time_t(seconds);
    std::tm parts {};
    // UTC, as the closing Z says. gmtime_r writes to the caller's own struct, where gmtime would
    // use one shared by all threads.
    gmtime_r(&whole, &parts);
    char text[64];
    const int millis = int(std::lround((seconds - double(whole)) * 1000)) % 1000;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return text;
}

double nowSeconds()
{
    // The system clock, since these times become calendar dates; the steady clock used for
    // latencies has no fixed relation to them.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The plainest server of one account's items: a table, a lock, and JSON written by the library.
class BareStore {
public:
    // Sets up the table and both handlers before the server thread starts, and returns only when
    // the server is running, so port() can be used at once.
    explicit BareStore(std::string token)
        : m_token("Bearer " + std::move(token))
    {
        // An in-memory database belongs to its connection, so all the handlers have to share m_db.
        sqlite3_open(":memory:", &m_db);
        sqlite3_exec(m_db,
            "CREATE TABLE items (id TEXT PRIMARY KEY, space TEXT, data TEXT, key TEXT, travel INTEGER, type TEXT, "
            "size INTEGER, app TEXT, created REAL, updated REAL, version INTEGER)",
            nullptr, nullptr, nullptr);
        // This library keeps a worker on a connection for as long as it is kept alive, so there
        // must be more workers than clients: 256 for a crowd of 200. The server takes ownership of
        // the pool.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(256); };
        // A connection is closed after 100 requests, so a client sending 1,000 goes through about
        // ten of them.
        m_server.set_keep_alive_max_count(100);
        m_server.Post("/api/vault/items", [this](const httplib::Request& req, httplib::Response& res) {
            if (!signedIn(req, res))
                return;
            Json list = Json::array();
            {
                // Held until the statement is finalized. row() copies the texts out, so turning
                // the list into JSON text can wait until the lock is free.
                const std::lock_guard guard(m_lock);
                sqlite3_stmt* statement = prepare(
                    "SELECT id, space, data, key, travel, type, size, app, created, updated, version FROM items "
                    "ORDER BY updated DESC, created DESC, id");
                while (sqlite3_step(statement) == SQLITE_ROW)
                    list.push_back(row(statement));
                sqlite3_finalize(statement);
            }
            res.set_content(Json {{"items", std::move(list)}, {"now", "0"}}.dump(), "application/json");
        });
        m_server.Post("/api/vault/put", [this](const httplib::Request& req, httplib::Response& res) {
            if (!signedIn(req, res))
                return;
            // Parsing happens before the lock is taken, so that a writer holds up the others only
            // for the insert itself.
            const Json body = Json::parse(req.body);
            const double now = nowSeconds();
            const std::string data = body["data"], key = body["key"];
            Json item;
            {
                const std::lock_guard guard(m_lock);
                // RETURNING gives the stored row back in the same step, so no second query is
                // needed. The type and the version are constants, so the parameters do not match
                // the column numbers: parameter 6 is the size, which is column 7.
                sqlite3_stmt* statement
                    = prepare("INSERT INTO items VALUES(?, ?, ?, ?, ?, 'record', ?, ?, ?, ?, 1) RETURNING id, space, "
                              "data, key, travel, type, size, app, created, updated, version");
                const std::string id = body["id"], space = body["space"], app = body["from"];
                // SQLITE_TRANSIENT makes SQLite take its own copy, and -1 means up to the
                // terminating zero.
                sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(statement, 2, space.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(statement, 3, data.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(statement, 4, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(statement, 5, body["travel"].get<bool>() ? 1 : 0);
                // For an item from newItem() this is 420 + 92 = 512.
                sqlite3_bind_int64(statement, 6, sqlite3_int64(data.size() + key.size()));
                sqlite3_bind_text(statement, 7, app.c_str(), -1, SQLITE_TRANSIENT);
                // Created and updated get the same moment, as the item is new.
                sqlite3_bind_double(statement, 8, now);
                sqlite3_bind_double(statement, 9, now);
                if (sqlite3_step(statement) == SQLITE_ROW)
                    item = row(statement);
                sqlite3_finalize(statement);
            }
            res.set_content(Json {{"item", std::move(item)}}.dump(), "application/json");
        });
        // Binding comes before the thread, so the port the system picked is known here, and m_port
        // is not written while another thread runs.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~BareStore()
    {
        // The order matters: stop() makes the listening call return, join() waits for that, and
        // only then may the database go, because the handlers use it.
        m_server.stop();
        m_thread.join();
        sqlite3_close(m_db);
    }

    int port() const { return m_port; }

private:
    // On false the answer is already set to 401 and the handler must return without touching the
    // items. The whole header is compared, "Bearer " included.
    bool signedIn(const httplib::Request& req, httplib::Response& res) const
    {
        if (req.get_header_value("Authorization") == m_token)
            return true;
        res.status = 401;
        return false;
    }

    // The caller holds m_lock and must finalize the statement.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        return statement;
    }

    // Reads by position, so both statements must list their columns in this same order. The text
    // columns must not be NULL, since a std::string cannot be made from the null pointer SQLite
    // would give; the insert binds a text to each or uses a constant. The app column goes out as
    // "from".
    static Json row(sqlite3_stmt* s)
    {
        const auto text = [s](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c))); };
        return Json {{"id", text(0)}, {"space", text(1)}, {"data", text(2)}, {"key", text(3)},
            {"travel", sqlite3_column_int(s, 4) != 0}, {"type", text(5)}, {"size", sqlite3_column_int64(s, 6)},
            {"from", text(7)}, {"created", isoTime(sqlite3_column_double(s, 8))},
            {"updated", isoTime(sqlite3_column_double(s, 9))}, {"version", sqlite3_column_int64(s, 10)}};
    }

    std::string m_token;
    sqlite3* m_db = nullptr;
    std::mutex m_lock;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// ---- the mixed crowd ----

// A new record item as a client sends it: the sealed texts are random text of their usual length.
std::string newItem(const std::string& token)
{
    // One generator for each thread, because run() calls this from all its clients at once and a
    // shared one would be a data race.
    thread_local std::minstd_rand random(std::random_device {}());
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data(420, 'A'), key(92, 'A');
    // There are 64 letters, so the modulo reaches each of them but not the terminating zero of the
    // array.
    for (char& c : data)
        c = letters[random() % 64];
    for (char& c : key)
        c = letters[random() % 64];
    // A fresh id each time, as the bare table has it for its primary key.
    const Json body {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}, {"space", "vault"},
        {"data", data}, {"key", key}, {"travel", false}, {"type", "record"}, {"version", 0}, {"app", "vault"},
        {"from", "vault"}};
    return post("put", token, body.dump());
}

// Finds the line that starts with the field and reads its number: "VmRSS:   20480 kB" gives 20480,
// as stoll skips the blanks and stops at the unit. The field must include its colon. It gives 0 if
// the process or the line is not there.
qint64 storeMemoryKiB(qint64 pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field)));
    return 0;
}

void BM_MixedCrowd(benchmark::State& state)
{
    static BenchStore bench("bench_teststore_load");
    const int clients = int(state.range(0));
    // One run is up to 200 * 15 = 3,000 requests, about 300 of them writes. Over three rounds the
    // bare store thus grows from 1,000 items to about 1,900.
    constexpr int perClient = 15;
    constexpr int writeEvery = 10;
    constexpr int seeded = 1000;
    constexpr int rounds = 3;
    const std::string token = bench.me->account->api().token().value_or(QString()).toStdString();
    test::runTask(bench.me->account->space(QStringLiteral("vault")));
    const std::string items = post("items", token, "{}");
    const auto write = [&] { return newItem(token); };
    // Takes the same token as the test store, so the very same request texts serve both sides.
    BareStore bare(token);

    // Both start from a vault of the size the crowd was seen to grow.
    for (const int port : {bench.store->port(), bare.port()}) {
        // One client seeds each side, one request after another and outside the timed loop.
        Client seeder(port);
        for (int i = 0; i < seeded; ++i)
            seeder.ask(write());
    }
    const qint64 pid = bench.store->processId();
    // Read after the seeding, so that the growth seen later comes from the crowd.
    const qint64 startKiB = storeMemoryKiB(pid, "VmRSS:");

    std::vector<Figures> ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto mine = [&] { ours.push_back(run(bench.store->port(), items, clients, perClient, writeEvery, write)); };
            const auto plain = [&] { theirs.push_back(run(bare.port(), items, clients, perClient, writeEvery, write)); };
            // The order flips each round, so that neither side always has the first turn: the bare
            // store goes first in the middle round of the three.
            if (round % 2) {
                plain();
                mine();
            } else {
                mine();
                plain();
            }
        }
    }
    // Takes one figure, chosen by member pointer, from each round and gives the median, so a
    // single disturbed round does not decide the result.
    const auto median = [](const std::vector<Figures>& runs, double Figures::*figure) {
        std::vector<double> values;
        for (const Figures& f : runs)
            values.push_back(f.*figure);
        return bench::spreadOf(values).median;
    };
    // These are summed over all the rounds, unlike the medians, so one dropped request in any
    // round shows.
    int unanswered = 0, failed = 0, requests = 0;
    for (const Figures& f : ours) {
        unanswered += f.unanswered;
        failed += f.refused + f.unreached + f.timedOut;
        requests += f.requests;
    }
    const double p99 = median(ours, &Figures::p99), bareP99 = median(theirs, &Figures::p99);
    state.counters["items p50 ms"] = median(ours, &Figures::p50) * 1000;
    state.counters["items p99 ms"] = p99 * 1000;
    state.counters["put p99 ms"] = median(ours, &Figures::writeP99) * 1000;
    state.counters["bare items p50 ms"] = median(theirs, &Figures::p50) * 1000;
    state.counters["bare items p99 ms"] = bareP99 * 1000;
    state.counters["p99 x bare"] = bareP99 > 0 ? p99 / bareP99 : 0;
    // All requests over the median round's time taken once for each round: 9,000 requests and a
    // median of 10 s give 9,000 / 30 = 300 a second.
    state.counters["requests/s"] = double(requests) / (median(ours, &Figures::seconds) * rounds);
    state.counters["unanswered"] = unanswered;
    state.counters["failed"] = failed;
    state.counters["store MiB start"] = double(startKiB) / 1024;
    state.counters["store MiB end"] = double(storeMemoryKiB(pid, "VmRSS:")) / 1024;
    // VmHWM is the highest resident size in the life of the process, so the seeding counts in it
    // too.
    state.counters["store MiB peak"] = double(storeMemoryKiB(pid, "VmHWM:")) / 1024;
    char ours99[64], bare99[64];
    std::snprintf(ours99, sizeof ours99, "%.1f ms", p99 * 1000);
    std::snprintf(bare99, sizeof bare99, "%.1f ms", bareP99 * 1000);
    // NAN stands in the place of the goal, as this ratio has none; the goals are in the two rows
    // that follow.
    bench::row("mixed crowd: items p99", ours99, bare99, bareP99 > 0 ? p99 / bareP99 : 0, NAN, true);
    bench::row("mixed crowd: items p99 (ms, goal 250)", ours99, "-", p99 * 1000, 250, true);
    bench::row("mixed crowd: unanswered requests", std::to_string(unanswered), "-", unanswered, 0, true);
}
BENCHMARK(BM_MixedCrowd)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
