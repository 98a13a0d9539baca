// Opening an owner's vault through emergency access (what inherit() spends after the answer
// arrived: the signature check, the account key, the space keys and every item), beside a bare
// opening of the same answer, run in alternation in the same process: the same once-a-vault work
// (the owner's Ed25519 signature over the statement, the account key out of its HPKE seal, the
// space key under it) and then the bare listing loop (per item: two AES-256-GCM opens and one
// JSON parse).
#include "BareListing.h"
#include "BenchRecords.h"
#include "Paired.h"
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"
#include "platform/Codec.h"
#include "platform/crypto/Hpke.h"
#include "platform/crypto/Keys.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <openssl/evp.h>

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

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Base64 into `out` (room for text.size() / 4 * 3 bytes); the decoded length, or -1.
int fromBase64(const std::string& text, unsigned char* out)
{
    const int size = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    return size < 0 || text.size() < 2 ? -1 : size - int(std::count(text.end() - 2, text.end(), '='));
}

bool signedBy(const QByteArray& signKey, const std::string& statement, const std::string& signatureText)
{
    unsigned char signature[96];
    if (signatureText.size() > 128 || fromBase64(signatureText, signature) != 64)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(signKey.constData()), size_t(signKey.size()));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool good = key && ctx && EVP_DigestVerifyInit_ex(ctx, nullptr, nullptr, nullptr, nullptr, key, nullptr) == 1
        && EVP_DigestVerify(ctx, signature, 64, reinterpret_cast<const unsigned char*>(statement.data()), statement.size())
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return good;
}

// The bare side whole: the once-a-vault work by the plainest means there is (OpenSSL 3.0 has no
// HPKE, so the account key comes out through the platform layer's composition of OpenSSL's
// primitives), then the bare listing under the space key opened here. 0 when anything fails.
size_t bareInherit(BareListing& bare, const Json& answer, const VaultPerson& owner, const QString& ownId,
    const VaultCrypto::SymmetricKey& agreeKey)
{
    const std::string ownerId = lowerAscii(owner.id.toStdString());
    const std::string& sealed = answer["sealed"].get_ref<const std::string&>();
    const std::string statement = "QV1 trust|" + ownerId + "|" + lowerAscii(ownId.toStdString()) + "|" + sealed;
    if (!signedBy(owner.sign, statement, answer["signature"].get_ref<const std::string&>()))
        return 0;
    std::vector<unsigned char> box(sealed.size());
    const int size = fromBase64(sealed, box.data());
    if (size < 0)
        return 0;
    const std::string info = "QV1 trust:" + ownerId;
    const auto accountKey = Crypto::Hpke::open(agreeKey, QByteArrayView(info.data(), qsizetype(info.size())), {},
        QByteArrayView(box.data(), size));
    if (!accountKey || accountKey->size() != 32)
        return 0;
    for (const auto& [name, sealedKey] : answer["spaces"].items())
        if (!bare.openSpaceKey(sealedKey.get_ref<const std::string&>(),
                reinterpret_cast<const unsigned char*>(accountKey->constData()), "QV1 space:" + name))
            return 0;
    return bare.run(answer);
}

void BM_InheritAgainstBare(benchmark::State& state)
{
    static Fixture f;
    BareListing bare(VaultCrypto::newKey()); // not the space's key: the bare side opens that itself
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
            [&] {
                const size_t read = bareInherit(bare, f.answer, f.owner, f.ownId, agreeKey);
                if (read == 0)
                    state.SkipWithError("the bare side opened nothing");
                benchmark::DoNotOptimize(read);
            });
        bench::row(state, "inherit, 2,000 items", pair, 2.0);
    }
}
BENCHMARK(BM_InheritAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
