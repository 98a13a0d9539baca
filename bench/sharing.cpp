// Opening an owner's vault through emergency access (what inherit() spends after the answer
// arrived: the signature check, the account key, the space keys and every item), beside the bare
// listing loop (per item: two AES-256-GCM opens and one JSON parse) over the same items, run in
// alternation in the same process.
#include "BareListing.h"
#include "BenchRecords.h"
#include "Paired.h"
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"

#include <benchmark/benchmark.h>

namespace {

using Json = nlohmann::ordered_json;

constexpr int rounds = 9;
constexpr int count = 2000;

struct Fixture {
    VaultCrypto::SymmetricKey accountKey = VaultCrypto::newKey();
    VaultCrypto::SymmetricKey spaceKey = VaultCrypto::newKey();
    Crypto::KeyPair agree = Crypto::X25519::generate();
    Crypto::KeyPair sign = Crypto::Ed25519::generate();
    VaultPerson owner;
    QString ownId = QStringLiteral("Heir");
    Json answer = Json::object();

    Fixture()
    {
        owner = {QStringLiteral("Owner"), QStringLiteral("owner@example.org"), QByteArray(32, '\x09'),
            Crypto::Ed25519::publicKey(sign.privateKey)};
        const QString sealed = VaultCrypto::sealTo(agree.publicKey, accountKey, QStringLiteral("trust:owner"));
        answer["sealed"] = sealed.toStdString();
        answer["signature"]
            = Codec::base64(Crypto::Ed25519::sign(sign.privateKey, VaultCrypto::trustStatement(owner.id, ownId, sealed)))
                  .toStdString();
        answer["spaces"] = {
            {"vault", VaultCrypto::sealKey(spaceKey, accountKey, QStringLiteral("space:vault")).toStdString()}};
        VaultSpace space(QStringLiteral("vault"), spaceKey, nullptr);
        Json items = Json::array();
        for (const VaultRecord& record : benchRecords(count)) {
            Json item = space.lockedBody(record, QUuid::createUuid(), VaultCrypto::newKey());
            item["updated"] = "2025-03-01T10:15:30.125Z";
            item["created"] = "2025-03-01T10:15:30.125Z";
            item["version"] = 1;
            items.push_back(std::move(item));
        }
        answer["items"] = std::move(items);
    }
};

void BM_InheritAgainstBare(benchmark::State& state)
{
    static Fixture f;
    BareListing bare(f.spaceKey);
    const VaultCrypto::SymmetricKey agreeKey(f.agree.privateKey);
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            rounds,
            [&] {
                auto entries = VaultAccount::openInherited(f.answer, f.owner, f.ownId, agreeKey);
                if (entries.size() != count)
                    state.SkipWithError("not every item opened");
                benchmark::DoNotOptimize(entries);
            },
            [&] { benchmark::DoNotOptimize(bare.run(f.answer)); });
        bench::row(state, "inherit, 2,000 items", pair, 2.0);
    }
}
BENCHMARK(BM_InheritAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
