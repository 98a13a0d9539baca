// The session's refresh of a 10,000-item vault, two ways:
// - the application's own session (assembled as main() assembles it, with its live hooks: the
//   health check after each refresh, the usage reports) against the real test store, beside the
//   bare "items" request (the request and the parse of its answer, through a plain cpp-httplib
//   client and nlohmann alone) run in alternation; with the resident memory after ten refreshes,
//   and the store's cost of storing an item at 1,000 and at 10,000 items. The bare request runs in
//   a process of its own, forked before anything here tuned the allocator, so it has the default
//   allocator's behaviour, not the session's;
// - applying a refresh on the main thread with a server that answers at once and an empty health
//   check, so that what is timed is the session's own work.
#include "BenchRecords.h"
#include "BuildPath.h"
#include "Paired.h"
#include "Assembled.h"
#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/Clock.h"
#include "platform/Memory.h"
#include "support/Accounts.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>
#include <utility>

namespace {

using Account = SessionServer::Account;

class InstantServer : public SessionServer {
public:
    QList<VaultEntry> all;
    QList<VaultEntry> next; // handed out once, as the account's own fresh listing would be

    QCoro::Task<VaultSpace> vaultSpace(Account account) override
    {
        co_return VaultSpace(QString::fromLatin1("vault"), account->accountKey(), account->client());
    }
    QCoro::Task<SessionTypes::Changes> changes(Account, std::optional<QString>) override
    {
        co_return SessionTypes::Changes {0, QString::fromLatin1("cursor")};
    }
    QCoro::Task<QList<VaultEntry>> everything(Account) override { co_return std::exchange(next, QList<VaultEntry>()); }
    QCoro::Task<SessionTypes::Shares> shares(Account) override { co_return SessionTypes::Shares {}; }
    QCoro::Task<VaultUsage> usage(Account) override { co_return VaultUsage {}; }
    QCoro::Task<QList<SessionTypes::ConnectedApp>> connectedApps(Account) override
    {
        co_return QList<SessionTypes::ConnectedApp> {};
    }
    QCoro::Task<SessionTypes::Requests> requests(Account) override { co_return SessionTypes::Requests {}; }
    QCoro::Task<QList<SentLink>> sentLinks(Account) override
    {
        co_return QList<SentLink> {};
    }
    QCoro::Task<SessionTypes::Trusts> trusts(Account) override { co_return SessionTypes::Trusts {}; }
    QCoro::Task<bool> travelMode(Account) override { co_return false; }
    QList<SessionTypes::DeviceEntry> devices(const QList<VaultEntry>&) const override { return {}; }
    QCoro::Task<SessionTypes::CheckIn> checkIn(SessionTypes::Device, QList<VaultEntry>, VaultSpace, double) override
    {
        co_return SessionTypes::CheckIn::fine;
    }
    QCoro::Task<void> removeDevice(VaultEntry, VaultSpace, double) override { co_return; }
    QCoro::Task<void> forgetRemoved(QString, QList<VaultEntry>, VaultSpace) override { co_return; }
    QCoro::Task<QSet<QString>> leaks(QSet<QString>) override { co_return QSet<QString> {}; }
};

// An account opened from a locally made "login" answer: no server is involved.
Account localAccount()
{
    const VaultCrypto::SymmetricKey unlock = VaultCrypto::newKey();
    const VaultCrypto::SymmetricKey accountKey = VaultCrypto::newKey();
    nlohmann::ordered_json privateKeys = nlohmann::ordered_json::object();
    privateKeys["agree"] = VaultCrypto::randomBytes(32).toBase64().toStdString();
    privateKeys["sign"] = VaultCrypto::randomBytes(32).toBase64().toStdString();
    const std::string opened = privateKeys.dump();
    nlohmann::ordered_json account = nlohmann::ordered_json::object();
    account["id"] = "bench";
    account["email"] = "bench@example.org";
    account["keys"]["account"] = VaultCrypto::sealKey(accountKey, unlock, QStringLiteral("account key")).toStdString();
    account["keys"]["private"] = VaultCrypto::seal(
        QByteArrayView(opened.data(), qsizetype(opened.size())), accountKey, QStringLiteral("private keys"))
                                     .toStdString();
    auto api = std::make_shared<VaultAPI>(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("vault"));
    return std::make_shared<VaultAccount>(account, unlock, api);
}

// Runs one refresh; the server never waits, so it ends before this returns.
QCoro::Task<void> refreshOnce(VaultSession* session, std::string* failure)
{
    try {
        co_await session->refresh();
    } catch (const std::exception& e) {
        *failure = e.what();
    }
}

void startApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    // No device check-in and no sync timer: the demo's rules.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
}

constexpr int vaultSize = 10000;

size_t bareItems(httplib::Client& client, const std::string& token, bool packed = false);

// The bare side's own process: forked before this one starts Qt or makes a session (which tunes
// the allocator for a whole vault), it keeps one kept-alive client and runs the items request each
// time it is asked, answering with the number of items listed.
class BareProcess {
public:
    BareProcess()
    {
        int ask[2], answer[2];
        if (::pipe(ask) != 0 || ::pipe(answer) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            serve(ask[0], answer[1]);
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        m_ask = ask[1];
        m_answer = answer[0];
    }
    ~BareProcess()
    {
        if (m_pid <= 0)
            return;
        ::close(m_ask);
        ::close(m_answer);
        ::waitpid(m_pid, nullptr, 0);
    }

    // Where the store listens and whose items to ask for; once, before the first run.
    void aim(int port, const std::string& token) { send(std::to_string(port) + " " + token); }
    // With `packed`, the answer is asked for gzip-packed and unpacked with zlib, as over a link
    // that is not this computer's own.
    size_t run(bool packed = false)
    {
        send(packed ? "packed" : "run");
        size_t count = 0;
        return ::read(m_answer, &count, sizeof count) == ssize_t(sizeof count) ? count : 0;
    }

private:
    void send(const std::string& line)
    {
        const std::string text = line + "\n";
        benchmark::DoNotOptimize(::write(m_ask, text.data(), text.size()));
    }

    static void serve(int ask, int answer)
    {
        FILE* in = ::fdopen(ask, "r");
        char line[4096];
        std::unique_ptr<httplib::Client> client;
        std::string token;
        while (std::fgets(line, sizeof line, in)) {
            std::string text(line);
            text.pop_back();
            size_t count = 0;
            if (text != "run" && text != "packed") {
                const size_t space = text.find(' ');
                client = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(text.substr(0, space)));
                client->set_keep_alive(true);
                token = text.substr(space + 1);
                continue;
            }
            if (client)
                count = bareItems(*client, token, text == "packed");
            if (::write(answer, &count, sizeof count) != ssize_t(sizeof count))
                break;
        }
    }

    pid_t m_pid = -1;
    int m_ask = -1;
    int m_answer = -1;
};

BareProcess& bareProcess()
{
    static BareProcess process;
    return process;
}

// A store on tmpfs filled with 10,000 items through the vault space, timing the first and the last
// thousand saves.
struct StoreSetup {
    QTemporaryDir root {QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/rariv-bench-XXXXXX")
                                                                  : QDir::tempPath() + QStringLiteral("/rariv-bench-XXXXXX")};
    std::unique_ptr<test::TestStore> store;
    std::optional<test::Signup> me;
    double firstThousand = 0; // seconds
    double lastThousand = 0;

    StoreSetup()
    {
        bareProcess();
        startApplication();
        qputenv("TMPDIR", root.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("RARIV_TESTSTORE"))
            qputenv("RARIV_TESTSTORE", QByteArray::fromStdString(buildProgram(RARIV_TESTSTORE_PATH)));
        store = std::make_unique<test::TestStore>();
        me.emplace(test::signUp(*store, QStringLiteral("bench@example.org"), QStringLiteral("correct horse battery")));
        const VaultSpace vault = test::runTask(me->account->space(QStringLiteral("vault")));
        const QList<VaultRecord> records = benchRecords(vaultSize);
        for (int from = 0; from < vaultSize; from += 1000) {
            const double seconds = bench::secondsOf([&] {
                for (int i = from; i < from + 1000; ++i)
                    test::runTask(vault.save(records[i]));
            });
            if (from == 0)
                firstThousand = seconds;
            lastThousand = seconds;
        }
    }
};

StoreSetup& storeSetup()
{
    static StoreSetup s;
    return s;
}

// The bare request: what any client must do to have the listing in hand, by the plainest means:
// one blocking cpp-httplib POST on a kept-alive connection, then the parse of the answer. No
// event loop or network manager of either side's making sits on this side.
size_t bareItems(httplib::Client& client, const std::string& token, bool packed)
{
    httplib::Headers headers {{"Authorization", "Bearer " + token}};
    if (packed)
        headers.emplace("Accept-Encoding", "gzip");
    const httplib::Result answer
        = client.Post("/api/vault/items", headers, R"({"app":"vault","from":"vault"})", "application/json");
    if (!answer || answer->status != 200)
        return 0;
    std::string unpacked;
    // The library unpacks by itself where it was built with zlib; where not, it is done here.
    if (answer->get_header_value("Content-Encoding") == "gzip" && answer->body.rfind("\x1f\x8b", 0) == 0) {
        z_stream z {};
        if (inflateInit2(&z, 15 + 16) != Z_OK)
            return 0;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(answer->body.data()));
        z.avail_in = uInt(answer->body.size());
        int result = Z_OK;
        while (result == Z_OK) {
            const size_t at = unpacked.size();
            unpacked.resize(at + (1 << 20));
            z.next_out = reinterpret_cast<Bytef*>(unpacked.data() + at);
            z.avail_out = 1 << 20;
            result = inflate(&z, Z_NO_FLUSH);
            unpacked.resize(unpacked.size() - z.avail_out);
        }
        inflateEnd(&z);
        if (result != Z_STREAM_END)
            return 0;
    }
    const std::string& body = unpacked.empty() ? answer->body : unpacked;
    return nlohmann::ordered_json::parse(body.begin(), body.end())["items"].size();
}

void BM_StoringStaysLinear(benchmark::State& state)
{
    StoreSetup& s = storeSetup();
    for (auto _ : state) {
        char project[64], bare[64];
        std::snprintf(project, sizeof project, "%.2f ms/item at 10,000", s.lastThousand);
        std::snprintf(bare, sizeof bare, "%.2f ms/item at 1,000", s.firstThousand);
        bench::row("test store: saving an item, at 10,000 over at 1,000", project, bare,
            s.lastThousand / s.firstThousand, 1.5, true);
    }
}
BENCHMARK(BM_StoringStaysLinear)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RefreshAgainstBareItems(benchmark::State& state)
{
    StoreSetup& s = storeSetup();
    test::assembled();
    VaultSession& session = VaultSession::shared();
    session.open(s.me->account);
    // The session hands what a refresh freed back to the system, and runs its health check, off
    // its waiting path, on the thread pool: that ends untimed before either side's next run, so
    // that neither runs beside it, and before the resident memory is read.
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        Memory::waitForGiveBack();
    };
    const double before = bench::residentMiB();
    test::runTask(session.refresh()); // the first, cold refresh opens every item
    if (session.snapshot().entries.size() != vaultSize) {
        state.SkipWithError(("refresh gave " + std::to_string(session.snapshot().entries.size())).c_str());
        return;
    }
    settle(); // what stays is what the session's own give-back left
    const double afterFirst = bench::residentMiB();
    for (int i = 1; i < 10; ++i) {
        test::runTask(session.refresh());
        settle();
    }
    const double afterTen = bench::residentMiB();
    BareProcess& bareSide = bareProcess();
    bareSide.aim(s.store->port(), s.me->account->api().token().value_or(QString()).toStdString());
    // Also the bare side's untimed first run: the warm refreshes above are the session's.
    if (bareSide.run() != vaultSize) {
        state.SkipWithError("the bare items request did not list the vault");
        return;
    }
    const auto refresh = [&] { test::runTask(session.refresh()); };
    const auto bare = [&] { benchmark::DoNotOptimize(bareSide.run()); };
    for (auto _ : state) {
        // Each round is a few hundred milliseconds of two processes sharing the cores: a median
        // over fewer rounds moves by a tenth from one run to the next.
        const bench::Pair pair = bench::paired(21, refresh, bare, settle);
        bench::row(state, "session refresh, 10,000 items (bare: the items request)", pair, 1.2);
    }
    // What packing costs on loopback: the same bare request, asked for gzip and unpacked, against
    // the request for the text as it stands (the session's choice on this computer).
    if (bareSide.run(true) == vaultSize) {
        const bench::Pair packing = bench::paired(
            9, [&] { benchmark::DoNotOptimize(bareSide.run(true)); }, bare, settle);
        bench::row("the items request on loopback, gzip over unpacked (no goal)", bench::milliseconds(packing.project),
            bench::milliseconds(packing.bare), packing.project.median / packing.bare.median, NAN, true);
    }
    char first[64], tenth[64];
    std::snprintf(first, sizeof first, "%.0f MiB after the first", afterFirst);
    std::snprintf(tenth, sizeof tenth, "%.0f MiB after ten refreshes", afterTen);
    bench::row("resident memory, 10,000 items open, no window (MiB)", tenth, "-", afterTen, 110, true);
    bench::row("resident memory, tenth refresh over first", tenth, first, afterTen / afterFirst, 1.05, true);
    state.counters["rssBeforeMiB"] = before;
    state.counters["rssFirstMiB"] = afterFirst;
    state.counters["rssTenthMiB"] = afterTen;
    session.lock();
}
BENCHMARK(BM_RefreshAgainstBareItems)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApplyRefresh10k(benchmark::State& state)
{
    startApplication();

    auto server = std::make_shared<InstantServer>();
    int i = 0;
    for (const VaultRecord& record : benchRecords(10000)) {
        VaultEntry entry;
        entry.id = QUuid::createUuid();
        entry.space = i++ % 20 == 0 ? QStringLiteral("kadle") : QStringLiteral("vault");
        entry.record = record;
        server->all.append(entry);
    }
    VaultSession::Hooks hooks;
    hooks.server = server;
    VaultSession session(hooks);
    session.open(localAccount());
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        server->next = server->all;
        server->next.detach();
        state.ResumeTiming();
        auto task = refreshOnce(&session, &failure);
        benchmark::DoNotOptimize(session.snapshot().entries.size());
    }
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    else if (session.snapshot().entries.size() != 10000)
        state.SkipWithError(("the refresh did not apply: " + std::to_string(session.snapshot().entries.size())
            + (session.isUnlocked() ? " open" : " locked"))
                                .c_str());
    session.lock();
}
BENCHMARK(BM_ApplyRefresh10k)->Unit(benchmark::kMillisecond);

} // namespace
