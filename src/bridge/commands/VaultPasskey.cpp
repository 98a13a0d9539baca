/*
 * Turns a P-256 key and a site's identifier into the bytes a WebAuthn site reads, and keeps that
 * passkey as JSON in a login's field. `make` fills a passkey and then builds the attestation from
 * it; `record` places its `stored` text in an entry; later `find` reads it back through
 * `fromStored`, and `assertion` signs with it. The public key is not stored: `rawPublic` derives
 * it from the private scalar whenever it is needed. Failures come back as empty bytes or none
 * where a stored key does not read. `allowed` stands apart and decides from the names alone
 * whether a page may use an identifier.
 */
#include "bridge/commands/VaultPasskey.h"

#include "core/crypto/Cbor.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/sites/VaultDomains.h"
#include "platform/Codec.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

namespace {

using Json = nlohmann::ordered_json;

// The field prime of P-256, big-endian.
const unsigned char fieldPrime[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// SubjectPublicKeyInfo of an id-ecPublicKey on prime256v1, up to the BIT STRING's contents.
const unsigned char spkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
    0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

// y is the smaller of y and p - y, so x alone names the point.
bool compact(const QByteArray& point)
{
    if (point.size() != Crypto::P256::publicKeySize)
        return false;
    // The point is the format byte, 32 bytes of x and 32 of y, so y starts at 33.
    const auto* y = reinterpret_cast<const unsigned char*>(point.constData()) + 33;
    unsigned char other[32];
    int borrow = 0;
    // Subtracts y from p by hand, lowest byte first, carrying a borrow upwards. At i = 19 the
    // prime's byte is 0; with y's byte 5 and no borrow, d is -5, so 251 is stored and 1 is
    // borrowed from byte 18.
    for (int i = 31; i >= 0; --i) {
        int d = int(fieldPrime[i]) - int(y[i]) - borrow;
        borrow = d < 0 ? 1 : 0;
        other[i] = (unsigned char)(d + (borrow ? 256 : 0));
    }
    // Both numbers are big-endian and equally long, so byte order is numeric order.
    return std::memcmp(y, other, 32) <= 0;
}

// The 64 raw bytes X‖Y, or none when the scalar does not make a key.
std::optional<QByteArray> rawPublic(const Crypto::SecretBytes& privateKey)
{
    try {
        const QByteArray point = Crypto::P256::publicKey(privateKey.view());
        if (point.size() != Crypto::P256::publicKeySize)
            return std::nullopt;
        // Drops the leading format byte; `publicKeySPKI` puts it back, while the COSE form takes x
        // and y apart.
        return point.mid(1);
    } catch (const Crypto::CryptoError&) {
        return std::nullopt;
    }
}

// r‖s as the DER ECDSA-Sig-Value WebAuthn relying parties verify.
QByteArray derSignature(const QByteArray& raw)
{
    if (raw.size() != Crypto::P256::signatureSize)
        return {};
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), 32, nullptr);
    BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + 32, 32, nullptr);
    QByteArray der;
    // ECDSA_SIG_set0 takes over r and s only when it succeeds. Clearing the pointers then keeps
    // the frees below from releasing them twice; after a failure they are still ours and are freed
    // there.
    if (sig && r && s && ECDSA_SIG_set0(sig, r, s) == 1) {
        r = s = nullptr; // owned by sig now
        // The first call only measures, since DER integers vary in length: leading zeros go, and a
        // zero byte is added when the top bit is set. The second call writes and moves `out`
        // forward, which is why it gets a pointer of its own.
        const int size = i2d_ECDSA_SIG(sig, nullptr);
        if (size > 0) {
            der.resize(size);
            auto* out = reinterpret_cast<unsigned char*>(der.data());
            if (i2d_ECDSA_SIG(sig, &out) != size)
                der.clear();
        }
    }
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return der;
}

// High byte first: 16 gives 00 10, 300 gives 01 2C. Larger values than 0xFFFF would lose their
// upper bits, so `authenticatorData` turns those away first.
QByteArray bigEndian16(int n)
{
    QByteArray out(2, 0);
    out[0] = char((n >> 8) & 0xFF);
    out[1] = char(n & 0xFF);
    return out;
}

} // namespace

const QByteArray& VaultPasskey::aaguid()
{
    static const QByteArray id("quenor-vault-pk1", 16);
    return id;
}

VaultPasskey::Made VaultPasskey::make(const QString& relyingParty, const QString& userName,
    const QByteArray& userHandle, const QByteArray& clientDataHash, double now)
{
    Q_UNUSED(clientDataHash);
    Crypto::KeyPair key = Crypto::P256::generate();
    // About half of all keys have the compact form; drawing again is cheaper than negating.
    while (!compact(key.publicKey))
        key = Crypto::P256::generate();

    // The identifier, credential id and private key must be in place before the attestation below,
    // because `authenticatorData(true)` reads all three. Lower-casing here matters twice: the
    // identifier is hashed as it stands, and `find` compares it exactly.
    Made made;
    made.passkey.relyingParty = relyingParty.toLower();
    made.passkey.userName = userName;
    made.passkey.userHandle = userHandle;
    made.passkey.credentialID = Crypto::randomBytes(credentialIdSize);
    made.passkey.privateKey = std::move(key.privateKey);
    made.passkey.created = now;

    // The keys are listed shortest first, the order CTAP2's canonical CBOR asks for.
    const CBOR attestation = CBOR::map({
        {CBOR::text(QStringLiteral("fmt")), CBOR::text(QStringLiteral("none"))},
        {CBOR::text(QStringLiteral("attStmt")), CBOR::map({})},
        {CBOR::text(QStringLiteral("authData")), CBOR::bytes(made.passkey.authenticatorData(true))},
    });
    made.attestationObject = attestation.encoded();
    return made;
}

QByteArray VaultPasskey::authenticatorData(bool attested) const
{
    // Hash, flags and counter make 32 + 1 + 4 = 37 bytes, which is all an assertion carries. With
    // a 16-byte id the attested form adds 16 + 2 + 16 + 77, giving 148.
    QByteArray data = Crypto::sha256(relyingParty.toUtf8());
    data.append(attested ? flagsAttested : flagsAsserted);
    data.append(QByteArray(4, 0));
    if (!attested)
        return data;
    if (credentialID.size() > 0xFFFF)
        return {};
    data += aaguid();
    data += bigEndian16(int(credentialID.size()));
    data += credentialID;
    data += publicKeyCOSE();
    return data;
}

// COSE labels: 1 is the key type (2, EC2), 3 the algorithm (-7, ES256), -1 the curve (1, P-256),
// -2 and -3 the coordinates. The size adds up as 1 for the map, 2 for each of the three small
// pairs and 35 for each coordinate: 77.
QByteArray VaultPasskey::publicKeyCOSE() const
{
    const QByteArray raw = rawPublic(privateKey).value_or(QByteArray());
    const CBOR key = CBOR::map({
        {CBOR::integer(1), CBOR::integer(2)},
        {CBOR::integer(3), CBOR::integer(-7)},
        {CBOR::integer(-1), CBOR::integer(1)},
        {CBOR::integer(-2), CBOR::bytes(raw.left(32))},
        {CBOR::integer(-3), CBOR::bytes(raw.mid(32))},
    });
    return key.encoded();
}

QByteArray VaultPasskey::publicKeySPKI() const
{
    const std::optional<QByteArray> raw = rawPublic(privateKey);
    if (!raw)
        return {};
    // The prefix holds fixed DER lengths that fit only an uncompressed point: 26 bytes, then 0x04,
    // then 64 make 91, which is the outer length 0x59 (89) plus its own two-byte header.
    QByteArray der(reinterpret_cast<const char*>(spkiPrefix), sizeof(spkiPrefix));
    der.append(char(0x04));
    der += *raw;
    return der;
}

// The authenticator data handed back is the very value that was signed. A relying party rebuilds
// the message from it and the client-data hash, so any change between signing and replying would
// break the signature.
std::optional<VaultPasskey::Assertion> VaultPasskey::assertion(const QByteArray& clientDataHash) const
{
    Assertion made;
    made.authenticatorData = authenticatorData(false);
    try {
        // Throws for a scalar that makes no key.
        const QByteArray raw = Crypto::P256::sign(privateKey.view(), made.authenticatorData + clientDataHash);
        made.signature = derSignature(raw);
    } catch (const Crypto::CryptoError&) {
        return std::nullopt;
    }
    if (made.signature.isEmpty())
        return std::nullopt;
    return made;
}

QString VaultPasskey::stored() const
{
    // Declared outside the try so that both the normal path and the catch can overwrite it.
    QString key = Codec::base64(privateKey.toByteArray());
    try {
        Json json = {{"relyingParty", relyingParty.toStdString()}, {"userName", userName.toStdString()},
            {"userHandle", Codec::base64(userHandle).toStdString()},
            {"credentialID", Codec::base64(credentialID).toStdString()}, {"privateKey", key.toStdString()},
            {"created", created}};
        std::string text = json.dump();
        // Comes after `dump`, which still needs the key. Base64 is ASCII, so the QString's length
        // is also the byte count of the JSON string.
        Crypto::wipe(json["privateKey"].get_ref<std::string&>().data(), qsizetype(key.size()));
        key.fill(QChar(0));
        // The returned text still contains the private key, so whoever receives it holds a secret.
        const QString result = QString::fromStdString(text);
        Crypto::wipe(text.data(), qsizetype(text.size()));
        return result;
    } catch (const Json::exception&) {
        key.fill(QChar(0));
        return {};
    }
}

std::optional<VaultPasskey> VaultPasskey::fromStored(const QString& text)
{
    // With exceptions off, text that doesn't parse gives a discarded value, which is no object and
    // so ends in none.
    const Json json = Json::parse(text.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    // Answers pointers into `json` instead of copies; they hold only as long as `json` does. A
    // missing member and one of another type both give null.
    auto string = [&](const char* name) -> const std::string* {
        const auto found = json.find(name);
        return found != json.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    };
    const std::string* rp = string("relyingParty");
    const std::string* user = string("userName");
    const std::string* handle = string("userHandle");
    const std::string* id = string("credentialID");
    const std::string* key = string("privateKey");
    const auto created = json.find("created");
    // All six members are required; one missing or mistyped refuses the whole passkey. `created`
    // may be an integer or a fraction.
    if (!rp || !user || !handle || !id || !key || created == json.end() || !created->is_number())
        return std::nullopt;
    const auto handleBytes = Codec::fromBase64(std::string_view(*handle));
    const auto idBytes = Codec::fromBase64(std::string_view(*id));
    auto keyBytes = Codec::fromBase64(std::string_view(*key));
    if (!handleBytes || !idBytes || !keyBytes)
        return std::nullopt;
    VaultPasskey passkey;
    passkey.relyingParty = QString::fromStdString(*rp);
    passkey.userName = QString::fromStdString(*user);
    passkey.userHandle = *handleBytes;
    passkey.credentialID = *idBytes;
    passkey.privateKey = Crypto::SecretBytes(*keyBytes);
    Crypto::wipe(*keyBytes);
    passkey.created = created->get<double>();
    return passkey;
}

namespace {

// Walks the readable passkeys outside the Trash in entry order until `take` says stop.
template <typename Take> void eachPasskey(const QList<VaultEntry>& entries, Take take)
{
    for (const VaultEntry& entry : entries) {
        if (entry.trashed)
            continue;
        // An entry without the field and one whose field doesn't parse are passed over alike, so a
        // damaged passkey doesn't stop the walk.
        const std::optional<QString> value = entry.record.value(VaultPasskey::label);
        std::optional<VaultPasskey> passkey = value ? VaultPasskey::fromStored(*value) : std::nullopt;
        if (passkey && !take(entry, std::move(*passkey)))
            return;
    }
}

} // namespace

QList<VaultPasskey::Found> VaultPasskey::find(const QList<VaultEntry>& entries, const QString& relyingParty)
{
    const QString wanted = relyingParty.toLower();
    QList<Found> found;
    eachPasskey(entries, [&](const VaultEntry& entry, VaultPasskey passkey) {
        if (passkey.relyingParty == wanted)
            found.append({entry, std::move(passkey)});
        return true;
    });
    return found;
}

// Matches on the id alone and stops at the first hit. The relying party plays no part, so a caller
// that cares must compare it on the passkey found.
std::optional<VaultPasskey::Found> VaultPasskey::find(const QList<VaultEntry>& entries, const QByteArray& credentialID)
{
    std::optional<Found> found;
    eachPasskey(entries, [&](const VaultEntry& entry, VaultPasskey passkey) {
        if (passkey.credentialID == credentialID)
            found = Found {entry, std::move(passkey)};
        return !found;
    });
    return found;
}

VaultPasskey::Save VaultPasskey::record(
    const VaultPasskey& passkey, const QList<VaultEntry>& entries, const QString& from, double now)
{
    // Narrowed first, so a passkey is never put into an item someone else shared or one from
    // another space.
    QList<VaultEntry> own;
    for (const VaultEntry& entry : entries) {
        if (entry.space == QLatin1String("vault") && !entry.sharedBy)
            own.append(entry);
    }
    const VaultRecord::Field field(label, passkey.stored(), true);
    const std::optional<VaultEntry> login = VaultSaveLogin::existing(own, passkey.relyingParty, passkey.userName);
    if (!login) {
        // The record is built with an empty password, and its "Password" field is then taken out
        // so the login shows none.
        VaultRecord made = VaultSaveLogin::record(passkey.relyingParty, passkey.userName, QString(), from, now);
        made.fields.removeIf([](const VaultRecord::Field& f) { return f.label == QLatin1String("Password"); });
        made.fields.append(field);
        return {std::nullopt, made};
    }
    // Works on a copy: `login` goes back unchanged as the entry to replace, beside the new record.
    // A passkey already in the field is overwritten, so the earlier credential for that site and
    // user is gone once this is saved.
    VaultRecord updated = login->record;
    const auto first = std::find_if(updated.fields.begin(), updated.fields.end(),
        [](const VaultRecord::Field& f) { return f.label == label; });
    if (first != updated.fields.end())
        *first = field;
    else
        updated.fields.append(field);
    return {login, updated};
}

bool VaultPasskey::allowed(const QString& relyingParty, const QString& host)
{
    const QString rp = relyingParty.toLower();
    const QString page = host.toLower();
    if (rp.isEmpty())
        return false;
    // The dot matters: for "example.com", "login.example.com" passes and "badexample.com" does
    // not.
    if (page != rp && !page.endsWith(QLatin1Char('.') + rp))
        return false;
    if (!rp.contains(QLatin1Char('.')))
        return false;
    // Stops an identifier that many unrelated sites sit under: "shop.co.uk" is below "co.uk" and
    // passes the test above, but "co.uk" is a public suffix.
    if (VaultDomains::publicSuffix(rp) == rp)
        return false;
    const std::optional<QString> registrable = VaultDomains::registrable(rp);
    if (!registrable)
        return false;
    return rp == *registrable || rp.endsWith(QLatin1Char('.') + *registrable);
}
