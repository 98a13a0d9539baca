// Listing the whole vault: what everything() spends opening and decoding items (without the HTTP
// time), beside the bare cost of two AES-GCM opens and one JSON decode per item, and the second
// listing when nothing changed (served from the cache of opened items).
#include "BenchRecords.h"
#include "core/VaultAccount.h"
#include "core/VaultSpace.h"

#include <benchmark/benchmark.h>

namespace {

using Json = nlohmann::ordered_json;

struct Fixture {
    VaultCrypto::SymmetricKey accountKey = VaultCrypto::newKey();
    VaultCrypto::SymmetricKey spaceKey = VaultCrypto::newKey();
    QMap<QString, QString> spaceKeys;
    Json answer = Json::object();
    QList<VaultCrypto::SymmetricKey> itemKeys;

    Fixture()
    {
        spaceKeys.insert(
            QStringLiteral("vault"), VaultCrypto::sealKey(spaceKey, accountKey, QStringLiteral("space:vault")));
        VaultSpace space(QStringLiteral("vault"), spaceKey, nullptr);
        Json items = Json::array();
        const QList<VaultRecord> records = benchRecords(10000);
        for (int i = 0; i < records.size(); ++i) {
            const QUuid id = QUuid::createUuid();
            itemKeys << VaultCrypto::newKey();
            Json item = space.lockedBody(records[i], id, itemKeys.last());
            item["updated"] = "2025-03-01T10:15:30.125Z";
            item["created"] = "2025-03-01T10:15:30.125Z";
            item["version"] = 1;
            items.push_back(std::move(item));
        }
        answer["items"] = std::move(items);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_EverythingFirst(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto listing = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, {});
        benchmark::DoNotOptimize(listing);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EverythingFirst)->Unit(benchmark::kMillisecond);

void BM_EverythingUnchanged(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto first = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, {});
    for (auto _ : state) {
        auto listing = VaultAccount::open(f.answer, f.spaceKeys, f.accountKey, first.cache);
        benchmark::DoNotOptimize(listing);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EverythingUnchanged)->Unit(benchmark::kMillisecond);

// The floor: per item, open the item key, open the record, decode its JSON.
void BM_BareOpenAndDecode(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto& items = f.answer["items"];
    for (auto _ : state) {
        for (const Json& item : items) {
            const QString id = QString::fromStdString(item["id"].get<std::string>());
            const auto key = VaultCrypto::openKey(
                QString::fromStdString(item["key"].get<std::string>()), f.spaceKey, QStringLiteral("item:") + id);
            const QByteArray body = VaultCrypto::open(
                QString::fromStdString(item["data"].get<std::string>()), key, QStringLiteral("data:") + id);
            benchmark::DoNotOptimize(VaultRecord::fromJson(body));
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BareOpenAndDecode)->Unit(benchmark::kMillisecond);

} // namespace
