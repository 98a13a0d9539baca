// Applying a refresh of a 10,000-item vault on the main thread: the filters, the snapshot swap,
// the status decision and the notice. The server answers at once and the health check is empty,
// so what is timed is the session's own work.
#include "BenchRecords.h"
#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "core/VaultCrypto.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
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
    QCoro::Task<QList<SessionTypes::SentLink>> sentLinks(Account) override
    {
        co_return QList<SessionTypes::SentLink> {};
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

void BM_ApplyRefresh10k(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    // No device check-in and no sync timer: the demo's rules.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});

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
