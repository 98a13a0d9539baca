#include "platform/Codec.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hpke.h"
#include "platform/crypto/Keys.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Crypto;

namespace {

QByteArray field(const nlohmann::json& object, const char* name)
{
    return *Codec::fromHex(QString::fromStdString(object.at(name).get<std::string>()));
}

nlohmann::json vector()
{
    // Found from the source root that ctest passes, not from __FILE__: the compiler cache makes
    // source paths relative to the build folder, so __FILE__ need not name a path from here.
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    if (source.isEmpty())
        throw std::runtime_error("RARIV_SOURCE is not set; run the tests through ctest");
    QFile file(QDir(source).filePath(QStringLiteral("tests/platform/data/hpke-x25519-hkdfsha256-chacha20poly1305.json")));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("HPKE vector file missing");
    return nlohmann::json::parse(file.readAll().toStdString());
}

} // namespace

// RFC 9180 appendix A.2.1: the published base-mode vector of our suite.
TEST(Hpke, MatchesPublishedVector)
{
    const nlohmann::json v = vector();
    ASSERT_EQ(v.at("kem_id").get<int>(), Hpke::kemId);
    ASSERT_EQ(v.at("kdf_id").get<int>(), Hpke::kdfId);
    ASSERT_EQ(v.at("aead_id").get<int>(), Hpke::aeadId);
    const QByteArray info = field(v, "info");
    const QByteArray skR = field(v, "skRm");
    ASSERT_EQ(X25519::publicKey(skR), field(v, "pkRm"));

    Hpke::Sender sender = Hpke::setupBaseSender(field(v, "pkRm"), info, field(v, "skEm"));
    EXPECT_EQ(sender.enc, field(v, "enc"));
    auto recipient = Hpke::setupBaseRecipient(sender.enc, skR, info);
    ASSERT_TRUE(recipient);
    for (const auto& encryption : v.at("encryptions")) {
        const QByteArray aad = field(encryption, "aad");
        const QByteArray ct = field(encryption, "ct");
        EXPECT_EQ(sender.context.seal(aad, field(encryption, "pt")), ct);
        EXPECT_EQ(recipient->open(aad, ct), field(encryption, "pt"));
    }
    for (const auto& e : v.at("exports")) {
        const QByteArray expected = field(e, "exported_value");
        EXPECT_EQ(
            sender.context.exportSecret(field(e, "exporter_context"), e.at("L").get<int>()).toByteArray(), expected);
        EXPECT_EQ(recipient->exportSecret(field(e, "exporter_context"), e.at("L").get<int>()).toByteArray(), expected);
    }
}

TEST(Hpke, SingleShotAndRefusals)
{
    const KeyPair recipient = X25519::generate();
    const QByteArray sealed = Hpke::seal(recipient.publicKey, "info", "aad", "value");
    EXPECT_EQ(sealed.size(), 32 + 5 + 16);
    EXPECT_NE(Hpke::seal(recipient.publicKey, "info", "aad", "value"), sealed); // fresh ephemeral key
    EXPECT_EQ(Hpke::open(recipient.privateKey, "info", "aad", sealed), QByteArray("value"));
    EXPECT_FALSE(Hpke::open(recipient.privateKey, "other", "aad", sealed));
    EXPECT_FALSE(Hpke::open(recipient.privateKey, "info", "", sealed));
    EXPECT_FALSE(Hpke::open(X25519::generate().privateKey, "info", "aad", sealed));
    EXPECT_FALSE(Hpke::open(recipient.privateKey, "info", "aad", sealed.left(47)));

    // A context does not move on after a message that failed to open.
    Hpke::Sender sender = Hpke::setupBaseSender(recipient.publicKey, "info");
    const QByteArray first = sender.context.seal({}, "one");
    auto opener = Hpke::setupBaseRecipient(sender.enc, recipient.privateKey, "info");
    ASSERT_TRUE(opener);
    // The tag's last byte flipped (never replaced by a fixed byte, which it may already be).
    QByteArray tampered = first;
    tampered.back() = char(tampered.back() ^ 1);
    EXPECT_FALSE(opener->open({}, tampered));
    EXPECT_EQ(opener->open({}, first), QByteArray("one"));

    // An all-zero shared secret (a low-order public key) is refused on both sides.
    EXPECT_THROW(Hpke::seal(QByteArray(32, '\0'), "info", {}, "value"), CryptoError);
    EXPECT_FALSE(Hpke::setupBaseRecipient(QByteArray(32, '\0'), recipient.privateKey, "info"));
}
