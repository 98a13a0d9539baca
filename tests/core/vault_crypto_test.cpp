/*
 * Pins key derivation, sealing under labels and sharing between people, with fixed values, round
 * trips and spoiled input. Derivation turns password, Secret Key, e-mail and salt into an unlock
 * key and a proof. Sealing binds a text to a key and a label, and it nests: an item key is sealed
 * under a space key, and the record under the item key. Wrong keys, labels or texts given to the
 * opening functions surface as the single error VaultError::damaged(), whereas sealing with an
 * unusable key throws Crypto::CryptoError. Label and statement formats are part of what is sealed
 * or signed, so changing them makes earlier data unreadable.
 */
#include "core/VaultError.h"
#include "core/crypto/SecretKey.h"
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultText.h"
#include "platform/Codec.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Keys.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Rounds kept low in tests; the real count is measured in the benchmarks.
constexpr qint64 derivationRounds = 1000;

// Bytes 0 to 15, so that derived values can be reproduced. The result of fromBytes is dereferenced
// without a check, which relies on 16 bytes being an accepted length.
SecretKey fixedSecretKey()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i)
        bytes[i] = char(i);
    return *SecretKey::fromBytes(bytes);
}

// Bytes 0x10 to 0x1f share no value with the fixed Secret Key, so mixing up the two inputs would
// change the derived keys.
QByteArray fixedSalt()
{
    QByteArray salt(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i)
        salt[i] = char(0x10 + i);
    return salt;
}

// Passes only when run throws VaultError::damaged(). Another VaultError fails the comparison, and
// an exception of a different type is not caught here and leaves the helper. Failures are reported
// at these lines, so callers looping over named cases set SCOPED_TRACE to say which one it was.
void expectDamaged(const std::function<void()>& run)
{
    try {
        run();
        ADD_FAILURE() << "expected VaultError::damaged()";
    } catch (const VaultError& error) {
        EXPECT_EQ(error, VaultError::damaged());
    }
}

} // namespace

// Computed independently (Python's hashlib and an RFC 5869 HKDF) from the steps: PBKDF2 of the
// NFKC password, HKDF of the Secret Key salted by the lower-cased e-mail, XOR, two HKDFs.
TEST(VaultCryptoDerive, MatchesIndependentComputation)
{
    // The two expected strings hold for this number of rounds only; changing derivationRounds
    // means computing them anew.
    const auto keys
        = VaultCrypto::derive("correct horse", fixedSecretKey(), "Alice@Example.com", fixedSalt(), derivationRounds);
    EXPECT_EQ(
        Codec::hex(keys.unlock.toByteArray()), "62f86eb3171a3b701c611463b0480790df17733c2b57907005a4189c586d4b67");
    EXPECT_EQ(keys.proof, "KUJF07u1+bq6UzJYYGeuewiOIpZKvYJedxPByN+hMwA=");
}

TEST(VaultCryptoDerive, NormalisesPasswordAndEmailCaseOnly)
{
    const SecretKey sk = fixedSecretKey();
    const QByteArray salt = fixedSalt();
    // Two rounds are enough because the results are compared with one another, not with fixed
    // values. Secret Key and salt stay the same, so a difference can come only from the password
    // or the e-mail.
    auto derive = [&](const QString& password, const QString& email) {
        return VaultCrypto::derive(password, sk, email, salt, 2);
    };
    const auto base = derive(QStringLiteral("office A"), QStringLiteral("bob@example.com"));
    // The proof is 32 bytes in Base64: ten groups of three bytes and a last one of two make 11
    // groups of four characters, 44 in all, with one "=" as padding.
    EXPECT_EQ(base.proof.size(), 44);
    EXPECT_TRUE(base.proof.endsWith(QLatin1Char('=')));
    // A ligature and a full-width letter are their compatibility forms.
    EXPECT_EQ(derive(QStringLiteral("o\uFB03ce \uFF21"), QStringLiteral("bob@example.com")), base);
    EXPECT_EQ(derive(QStringLiteral("office A"), QStringLiteral("BOB@Example.COM")), base);
    // The e-mail is lower-cased but not trimmed, so a stray space gives other keys. The password
    // keeps its case, as the next check shows.
    EXPECT_NE(derive(QStringLiteral("office A"), QStringLiteral(" bob@example.com")), base);
    EXPECT_NE(derive(QStringLiteral("office a"), QStringLiteral("bob@example.com")), base);
    EXPECT_NE(
        VaultCrypto::derive(QStringLiteral("office A"), SecretKey::make(), QStringLiteral("bob@example.com"), salt, 2),
        base);

    // Rounds from a server answer outside PBKDF2's range are refused before any key is made.
    for (qint64 rounds : {qint64(0), qint64(-1), qint64(UINT32_MAX) + 1})
        expectDamaged([&] { VaultCrypto::derive("x", sk, "e", salt, rounds); });
}

// The e-mail enters the key derivation under the Unicode default lower-case mapping, which other
// clients of the protocol use too; a code-point-by-code-point mapping derives other keys.
TEST(VaultCryptoDerive, LowerCasesTheEmailWithTheDefaultMapping)
{
    // Capital sigma is lowered by its position: in ΣΟΣ the first becomes σ and the last, at the
    // end of the word, ς. U+0130 becomes two code points, i and U+0307, so the lowered text can be
    // longer than the typed one. The two Turkish-looking rows show that the mapping does not
    // depend on a locale.
    const struct {
        const char* name;
        QString typed;
        QString lowered;
    } cases[] = {
        {"plain ASCII", QStringLiteral("Ada@Example.ORG"), QStringLiteral("ada@example.org")},
        {"final sigma", QStringLiteral("ΟΔΟΣ@x.gr"), QStringLiteral("οδος@x.gr")},
        {"sigma inside a word", QStringLiteral("ΣΟΣ@x.gr"), QStringLiteral("σος@x.gr")},
        {"dotted capital I", QStringLiteral("\u0130L@x.tr"), QStringLiteral("i\u0307l@x.tr")},
        {"dotless i stays", QStringLiteral("\u0131@x.tr"), QStringLiteral("\u0131@x.tr")},
        {"capital I is not Turkish", QStringLiteral("IL@x.tr"), QStringLiteral("il@x.tr")},
        {"capital sharp s", QStringLiteral("STRA\u1E9EE@x.de"), QStringLiteral("stra\u00DFe@x.de")},
    };
    const SecretKey sk = fixedSecretKey();
    const QByteArray salt = fixedSalt();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VaultText::lowerCase(c.typed), c.lowered);
        // A correct lowerCase is not enough by itself; this shows that derive applies an
        // equivalent mapping to the e-mail.
        EXPECT_EQ(VaultCrypto::derive("pw", sk, c.typed, salt, 2), VaultCrypto::derive("pw", sk, c.lowered, salt, 2));
    }
    // The mapping a simple one-by-one lower-casing gives for the final sigma is another address.
    EXPECT_NE(VaultCrypto::derive("pw", sk, QStringLiteral("ΟΔΟΣ@x.gr"), salt, 2),
        VaultCrypto::derive("pw", sk, QStringLiteral("οδοσ@x.gr"), salt, 2));
}

TEST(VaultCryptoSeal, SealsAndOpensUnderItsLabel)
{
    const auto key = VaultCrypto::newKey();
    const QString label = QStringLiteral("data:") + VaultCrypto::idText(QUuid::createUuid());
    const QString first = VaultCrypto::seal("record", key, label);
    const QString second = VaultCrypto::seal("record", key, label);
    EXPECT_NE(first, second); // fresh nonce each time
    EXPECT_EQ(VaultCrypto::open(first, key, label), QByteArray("record"));
    EXPECT_EQ(VaultCrypto::open(second, key, label), QByteArray("record"));

    const QString empty = VaultCrypto::seal({}, key, label);
    // Sealing adds 28 bytes, a 12-byte nonce and a 16-byte tag, so even an empty text is not empty
    // once sealed. 28 bytes take ten Base64 groups, which is 40 characters.
    EXPECT_EQ(empty.size(), 40);
    EXPECT_EQ(Codec::fromBase64(empty)->size(), 28);
    EXPECT_EQ(VaultCrypto::open(empty, key, label), QByteArray());

    QByteArray changedBytes = *Codec::fromBase64(first);
    // One flipped bit is enough: the tag no longer matches, so opening fails instead of returning
    // altered text.
    changedBytes[14] = char(changedBytes[14] ^ 0x01);
    // The break falls between two groups of four characters, so a decoder that skips white space
    // would read the very same bytes. Opening has to refuse it all the same.
    const QString withBreak = first.left(8) + QLatin1Char('\n') + first.mid(8);
    // Each row spoils one input and leaves the others usable. The 27 bytes in the "too short" row
    // are one less than the sealed form of an empty text.
    const struct {
        const char* name;
        QString text;
        VaultCrypto::SymmetricKey key;
        QString label;
    } bad[] = {
        {"other label", first, key, QStringLiteral("data:other")},
        {"other key", first, VaultCrypto::newKey(), label},
        {"short key", first, VaultCrypto::SymmetricKey(QByteArrayView("short")), label},
        {"changed byte", Codec::base64(changedBytes), key, label},
        {"line break", withBreak, key, label},
        {"not base64", QStringLiteral("@@@@"), key, label},
        {"too short", Codec::base64(QByteArray(27, 'x')), key, label},
        {"empty", QString(), key, label},
    };
    // Both forms of open and openKey have to fail alike, so that callers handle one error
    // whichever of them reads the text.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        expectDamaged([&] { VaultCrypto::open(c.text, c.key, c.label); });
        // The same from the JSON's own bytes, as a listing opens them.
        const std::string utf8 = c.text.toStdString();
        expectDamaged([&] { VaultCrypto::open(std::string_view(utf8), c.key, c.label); });
        expectDamaged([&] { VaultCrypto::openKey(std::string_view(utf8), c.key, c.label); });
    }
}

TEST(VaultCryptoSeal, ItemLabelsAreAnItemsOwnLabels)
{
    // The ids are a random one, the highest, the null id and one typed in mixed case, which must
    // end up in the same form of text as the others.
    const QUuid ids[] = {QUuid::createUuid(), QUuid(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff")), QUuid(),
        QUuid(QStringLiteral("0123ABCD-89ef-4a0B-9c1d-F0e1d2c3b4a5"))};
    const auto spaceKey = VaultCrypto::newKey();
    for (const QUuid& id : ids) {
        const QString idText = VaultCrypto::idText(id);
        SCOPED_TRACE(idText.toStdString());
        // ItemLabels carries the "QV1 " prefix in its labels, while seal and sealKey are given the
        // bare "item:" or "data:" label. Both routes must arrive at the same bytes, or what one
        // seals the other cannot open.
        const VaultCrypto::ItemLabels labels(id);
        EXPECT_EQ(labels.key(), QByteArray("QV1 item:") + idText.toLatin1());
        EXPECT_EQ(labels.data(), QByteArray("QV1 data:") + idText.toLatin1());

        const auto itemKey = VaultCrypto::newKey();
        const std::string sealedKey
            = VaultCrypto::sealKey(itemKey, spaceKey, QStringLiteral("item:") + idText).toStdString();
        EXPECT_EQ(VaultCrypto::openKeyWith(sealedKey, spaceKey, labels.key()), itemKey);
        // An item's two labels are not interchangeable: its sealed key fails under the data label
        // and, below, its record fails under the key label.
        expectDamaged([&] { VaultCrypto::openKeyWith(sealedKey, spaceKey, labels.data()); });
        const std::string sealed = VaultCrypto::seal("record", itemKey, QStringLiteral("data:") + idText).toStdString();
        EXPECT_EQ(VaultCrypto::openWith(sealed, itemKey, labels.data()), QByteArray("record"));
        expectDamaged([&] { VaultCrypto::openWith(sealed, itemKey, labels.key()); });
    }
    // A sealed value longer than any key still opens as a key (another client's odd key is
    // refused later, by whatever uses it).
    const VaultCrypto::SymmetricKey long100(QByteArray(100, 'b'));
    const VaultCrypto::ItemLabels labels(ids[0]);
    const std::string sealedLong
        = VaultCrypto::sealKey(long100, spaceKey, QStringLiteral("item:") + VaultCrypto::idText(ids[0])).toStdString();
    EXPECT_EQ(VaultCrypto::openKeyWith(sealedLong, spaceKey, labels.key()), long100);
}

TEST(VaultCryptoSeal, KeysOpenAsKeysOfAnyLength)
{
    const auto wrapping = VaultCrypto::newKey();
    const auto spaceKey = VaultCrypto::newKey();
    const QString sealed = VaultCrypto::sealKey(spaceKey, wrapping, QStringLiteral("space:vault"));
    EXPECT_EQ(VaultCrypto::openKey(sealed, wrapping, QStringLiteral("space:vault")), spaceKey);
    // Sixteen bytes go in and sixteen must come out: wrapping a key neither pads it nor insists on
    // the length newKey gives.
    const VaultCrypto::SymmetricKey short128(QByteArrayView("0123456789abcdef"));
    const auto opened = VaultCrypto::openKey(VaultCrypto::sealKey(short128, wrapping, "item:x"), wrapping, "item:x");
    EXPECT_EQ(opened.size(), 16);
    EXPECT_EQ(opened, short128);

    // What such a key seals opens with AES-GCM of its own size; a length that is no AES key
    // neither seals nor opens.
    for (const int bytes : {16, 24, 32}) {
        SCOPED_TRACE(bytes);
        const VaultCrypto::SymmetricKey key(QByteArray(bytes, 'q'));
        EXPECT_EQ(VaultCrypto::open(VaultCrypto::seal("body", key, "data:x"), key, "data:x"), QByteArray("body"));
        // The longer key begins with the right one and adds 8 bytes, making 24, 32 and 40. The
        // first two are AES sizes themselves and the last is not; in no case may the key be cut
        // down to the part that fits.
        const VaultCrypto::SymmetricKey longer(QByteArray(bytes, 'q') + QByteArray(8, 'q'));
        expectDamaged([&] { VaultCrypto::open(VaultCrypto::seal("body", key, "data:x"), longer, "data:x"); });
    }
    const VaultCrypto::SymmetricKey odd(QByteArray(20, 'q'));
    // The same odd key gives two different errors: sealing throws CryptoError, while opening
    // reports damage, since a key of any length may itself have come out of a sealed text.
    EXPECT_THROW(VaultCrypto::seal("body", odd, "data:x"), Crypto::CryptoError);
    // 40 bytes are more than the 28 a sealed text needs at least, so the length of the text is not
    // what makes this fail.
    expectDamaged([&] { VaultCrypto::open(Codec::base64(QByteArray(40, 'x')), odd, "data:x"); });
}

TEST(VaultCryptoPeople, SealsToAPersonUnderItsInfoLabel)
{
    const Crypto::KeyPair person = Crypto::X25519::generate();
    const QString item = QStringLiteral("share:") + VaultCrypto::idText(QUuid::createUuid());
    const QString sealed = VaultCrypto::sealTo(person.publicKey, "item key", item);
    // Sealing the same text to the same person again gives another result, so sealed texts cannot
    // be compared to find equal contents.
    EXPECT_NE(VaultCrypto::sealTo(person.publicKey, "item key", item), sealed);
    EXPECT_EQ(VaultCrypto::openFrom(sealed, person.privateKey, item), QByteArray("item key"));

    const QString empty = VaultCrypto::sealTo(person.publicKey, {}, item);
    // The 48 bytes are the 32-byte encapsulated key and a 16-byte tag around an empty text.
    EXPECT_EQ(Codec::fromBase64(empty)->size(), 48);
    EXPECT_EQ(VaultCrypto::openFrom(empty, person.privateKey, item), QByteArray());

    QByteArray changed = *Codec::fromBase64(sealed);
    // Byte 40 lies beyond the 32-byte encapsulated key, so this alters the sealed part and not the
    // key in front of it.
    changed[40] = char(changed[40] ^ 0x80);
    // The malformed private key is reported as damage too, not as a CryptoError. The "not base64"
    // row adds just one trailing space, which decoding must not forgive.
    const struct {
        const char* name;
        QString text;
        VaultCrypto::SymmetricKey key;
        QString label;
    } bad[] = {
        {"other item", sealed, person.privateKey, QStringLiteral("share:other")},
        {"other person", sealed, Crypto::X25519::generate().privateKey, item},
        {"malformed private key", sealed, VaultCrypto::SymmetricKey(QByteArrayView("short")), item},
        {"changed byte", Codec::base64(changed), person.privateKey, item},
        {"encapsulated key only", Codec::base64(Codec::fromBase64(sealed)->left(32)), person.privateKey, item},
        {"not base64", sealed + QLatin1Char(' '), person.privateKey, item},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        expectDamaged([&] { VaultCrypto::openFrom(c.text, c.key, c.label); });
    }
    EXPECT_THROW(VaultCrypto::sealTo(QByteArray(32, '\0'), "x", item), Crypto::CryptoError);
}

TEST(VaultCryptoPeople, StatementNamesItemRecipientAndSealedText)
{
    const QUuid item = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // The item id loses its braces and capitals and the recipient is lower-cased, but the sealed
    // text is kept exactly, because case carries meaning in Base64.
    const QByteArray statement
        = VaultCrypto::shareStatement(item, QStringLiteral("Bob-ID"), QStringLiteral("c2VhbGVk"));
    EXPECT_EQ(statement, QByteArray("QV1 share|6f9619ff-8b86-d011-b42d-00c04fc964ff|bob-id|c2VhbGVk"));
    // A recipient id written in another case must give the same bytes, or a signature made by one
    // client would not verify in another.
    EXPECT_EQ(VaultCrypto::shareStatement(item, QStringLiteral("bob-id"), QStringLiteral("c2VhbGVk")), statement);
    EXPECT_NE(VaultCrypto::shareStatement(item, QStringLiteral("carol"), QStringLiteral("c2VhbGVk")), statement);
    EXPECT_NE(VaultCrypto::shareStatement(QUuid::createUuid(), QStringLiteral("bob-id"), QStringLiteral("c2VhbGVk")),
        statement);

    // The signature over it holds only for the same recipient and the same sealed text.
    const Crypto::KeyPair sender = Crypto::Ed25519::generate();
    // The signature does not contain the statement. Whoever verifies it builds the statement again
    // from item, recipient and sealed text, so every byte of the format matters.
    const QByteArray signature = Crypto::Ed25519::sign(sender.privateKey, statement);
    EXPECT_TRUE(Crypto::Ed25519::verify(sender.publicKey, statement, signature));
    EXPECT_FALSE(Crypto::Ed25519::verify(sender.publicKey,
        VaultCrypto::shareStatement(item, QStringLiteral("bob-id"), QStringLiteral("b3RoZXI=")), signature));
}
