// TpmHardwareKeys on the TPM2 software stack's ESAPI. The stack's headers stay inside this file.
#include "platform/hardware/HardwareKeys.h"

#include "platform/crypto/Kdf.h"
#include "platform/crypto/Random.h"

#include <QtEndian>
#include <algorithm>
#include <optional>
#include <vector>

#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tctildr.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Kind = HardwareKeyError::Kind;

const QString deviceTcti = QStringLiteral("device:/dev/tpmrm0");
// "QVT" and the format's version. 1, a key without a PIN: the marshalled TPM2B_PUBLIC, then the
// marshalled TPM2B_PRIVATE. 2, a PIN key: the PBKDF2 count (4 bytes, big-endian), the salt, the
// storage key's marshalled TPM2B_NAME, then the two areas as in 1.
const QByteArray tpmKeyHeader = QByteArrayLiteral("QVT\x01");
const QByteArray tpmPinKeyHeader = QByteArrayLiteral("QVT\x02");
constexpr qsizetype tpmCoordinateSize = 32;
constexpr qsizetype pinSaltSize = 16;
// What a damaged or planted record may ask of the derivation before it is refused.
constexpr quint32 pinIterationsMax = 10'000'000;

// What the code tells the person. `pinChecked`: the command used a PIN key's authorisation, so a
// failed check is the PIN's (elsewhere it is a hierarchy's, which this program never sets).
Kind tpmKind(TSS2_RC rc, bool pinChecked)
{
    const TSS2_RC layer = rc & TSS2_RC_LAYER_MASK;
    if (layer == TSS2_TPM_RC_LAYER || layer == TSS2_RESMGR_TPM_RC_LAYER) {
        const TSS2_RC code = rc & 0xFFFF;
        // Format-one codes carry the handle, session or parameter they concern in their high bits.
        const TSS2_RC base = (code & TPM2_RC_FMT1) ? (code & (TPM2_RC_FMT1 | 0x3F)) : code;
        if (base == TPM2_RC_LOCKOUT)
            return Kind::lockedOut;
        if (pinChecked && (base == TPM2_RC_AUTH_FAIL || base == TPM2_RC_BAD_AUTH))
            return Kind::wrongPin;
        if (base == TPM2_RC_RETRY || base == TPM2_RC_TESTING || base == TPM2_RC_YIELDED || base == TPM2_RC_CANCELED)
            return Kind::unreachable;
        return Kind::other;
    }
    if (layer == TSS2_TCTI_RC_LAYER)
        return Kind::unreachable;
    switch (rc & 0xFFFF) {
    case TSS2_BASE_RC_NO_CONNECTION:
    case TSS2_BASE_RC_TRY_AGAIN:
    case TSS2_BASE_RC_IO_ERROR:
        return Kind::unreachable;
    default:
        return Kind::other;
    }
}

[[noreturn]] void tpmFail(const char* what, TSS2_RC rc, bool pinChecked = false)
{
    throw HardwareKeyError(std::string(what) + ": " + Tss2_RC_Decode(rc), tpmKind(rc, pinChecked));
}

void tpmCheck(TSS2_RC rc, const char* what)
{
    if (rc != TSS2_RC_SUCCESS)
        tpmFail(what, rc);
}

// Frees what the stack allocated for an answer.
template <class T> struct TpmAnswer {
    T* value = nullptr;
    ~TpmAnswer() { Esys_Free(value); }
    T** out() { return &value; }
};

// One connection to the TPM: the TCTI and the ESAPI context on it, with the transient objects it
// loaded, all flushed and closed when it goes.
class TpmConnection {
public:
    explicit TpmConnection(const QString& conf)
    {
        const QByteArray text = conf.toUtf8();
        // Whatever keeps the stack from the chip (no device, no such TCTI, a closed socket): gone.
        TSS2_RC rc = Tss2_TctiLdr_Initialize(text.constData(), &m_tcti);
        if (rc != TSS2_RC_SUCCESS)
            throw HardwareKeyError(
                std::string("the TPM could not be reached: ") + Tss2_RC_Decode(rc), Kind::unreachable);
        rc = Esys_Initialize(&m_context, m_tcti, nullptr);
        if (rc != TSS2_RC_SUCCESS) {
            Tss2_TctiLdr_Finalize(&m_tcti);
            throw HardwareKeyError(
                std::string("the TPM could not be reached: ") + Tss2_RC_Decode(rc), Kind::unreachable);
        }
    }
    TpmConnection(const TpmConnection&) = delete;
    TpmConnection& operator=(const TpmConnection&) = delete;
    ~TpmConnection()
    {
        for (ESYS_TR handle : m_loaded)
            Esys_FlushContext(m_context, handle);
        Esys_Finalize(&m_context);
        Tss2_TctiLdr_Finalize(&m_tcti);
    }

    ESYS_CONTEXT* context() const { return m_context; }
    void loaded(ESYS_TR handle) { m_loaded.push_back(handle); }
    void flush(ESYS_TR handle)
    {
        Esys_FlushContext(m_context, handle);
        std::erase(m_loaded, handle);
    }

    // The owner hierarchy's storage key, from the standard ECC P-256 template: restricted, for
    // decryption, with AES-128-CFB for its children and the unique field of two zero coordinates.
    ESYS_TR storageKey()
    {
        TPM2B_PUBLIC templ {};
        TPMT_PUBLIC& area = templ.publicArea;
        area.type = TPM2_ALG_ECC;
        area.nameAlg = TPM2_ALG_SHA256;
        area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN
            | TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_NODA | TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT;
        area.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_AES;
        area.parameters.eccDetail.symmetric.keyBits.aes = 128;
        area.parameters.eccDetail.symmetric.mode.aes = TPM2_ALG_CFB;
        area.parameters.eccDetail.scheme.scheme = TPM2_ALG_NULL;
        area.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
        area.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
        area.unique.ecc.x.size = tpmCoordinateSize;
        area.unique.ecc.y.size = tpmCoordinateSize;
        const TPM2B_SENSITIVE_CREATE sensitive {};
        const TPM2B_DATA outside {};
        const TPML_PCR_SELECTION pcrs {};
        ESYS_TR handle = ESYS_TR_NONE;
        tpmCheck(Esys_CreatePrimary(m_context, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE,
                     &sensitive, &templ, &outside, &pcrs, &handle, nullptr, nullptr, nullptr, nullptr),
            "the TPM's storage key could not be made");
        loaded(handle);
        return handle;
    }

    // An HMAC session bound to nothing and salted with the storage key (only that TPM can read
    // the salt), which encrypts the first parameter of each command and of each answer with
    // AES-128-CFB, under a key that also takes in the authorisation of what it authorises.
    ESYS_TR encryptingSession(ESYS_TR storage)
    {
        TPMT_SYM_DEF symmetric {};
        symmetric.algorithm = TPM2_ALG_AES;
        symmetric.keyBits.aes = 128;
        symmetric.mode.aes = TPM2_ALG_CFB;
        ESYS_TR session = ESYS_TR_NONE;
        tpmCheck(Esys_StartAuthSession(m_context, storage, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE,
                     nullptr, TPM2_SE_HMAC, &symmetric, TPM2_ALG_SHA256, &session),
            "the TPM would not open a session");
        loaded(session);
        const TPMA_SESSION attributes = TPMA_SESSION_DECRYPT | TPMA_SESSION_ENCRYPT | TPMA_SESSION_CONTINUESESSION;
        tpmCheck(
            Esys_TRSess_SetAttributes(m_context, session, attributes, 0xFF), "the TPM session could not be set up");
        return session;
    }

    QByteArray nameOf(ESYS_TR handle)
    {
        TpmAnswer<TPM2B_NAME> name;
        tpmCheck(Esys_TR_GetName(m_context, handle, name.out()), "the TPM gave no name");
        return QByteArray(reinterpret_cast<const char*>(name.value->name), name.value->size);
    }

    // Reads one property of TPM2_CAP_TPM_PROPERTIES.
    std::optional<UINT32> property(TPM2_PT which)
    {
        TPMI_YES_NO more = TPM2_NO;
        TpmAnswer<TPMS_CAPABILITY_DATA> data;
        tpmCheck(Esys_GetCapability(m_context, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, TPM2_CAP_TPM_PROPERTIES, which,
                     1, &more, data.out()),
            "the TPM did not answer");
        const TPML_TAGGED_TPM_PROPERTY& list = data.value->data.tpmProperties;
        for (UINT32 i = 0; i < list.count; ++i)
            if (list.tpmProperty[i].property == which)
                return list.tpmProperty[i].value;
        return std::nullopt;
    }

    bool supportsP256()
    {
        TPMI_YES_NO more = TPM2_NO;
        TpmAnswer<TPMS_CAPABILITY_DATA> data;
        tpmCheck(Esys_GetCapability(m_context, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, TPM2_CAP_ECC_CURVES,
                     TPM2_ECC_NIST_P256, TPM2_MAX_ECC_CURVES, &more, data.out()),
            "the TPM did not answer");
        const TPML_ECC_CURVE& curves = data.value->data.eccCurves;
        for (UINT32 i = 0; i < curves.count; ++i)
            if (curves.eccCurves[i] == TPM2_ECC_NIST_P256)
                return true;
        return false;
    }

private:
    TSS2_TCTI_CONTEXT* m_tcti = nullptr;
    ESYS_CONTEXT* m_context = nullptr;
    std::vector<ESYS_TR> m_loaded;
};

// The key's public point as a 65-byte uncompressed point; the TPM may drop leading zero bytes.
QByteArray tpmPoint(const TPMS_ECC_POINT& point)
{
    if (point.x.size > tpmCoordinateSize || point.y.size > tpmCoordinateSize)
        throw HardwareKeyError("the TPM gave a key that is not on P-256");
    QByteArray out(1 + 2 * tpmCoordinateSize, '\0');
    out[0] = '\x04';
    std::memcpy(out.data() + 1 + tpmCoordinateSize - point.x.size, point.x.buffer, point.x.size);
    std::memcpy(out.data() + 1 + 2 * tpmCoordinateSize - point.y.size, point.y.buffer, point.y.size);
    return out;
}

// What a PIN key's data holds before its two areas.
struct PinDerivation {
    quint32 iterations = 0;
    QByteArray salt;
    QByteArray storageName;
};

QByteArray tpmMarshal(const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv, const PinDerivation* pin = nullptr)
{
    QByteArray head = pin ? tpmPinKeyHeader : tpmKeyHeader;
    if (pin) {
        char count[4];
        qToBigEndian(pin->iterations, count);
        TPM2B_NAME name {};
        name.size = UINT16(pin->storageName.size());
        std::memcpy(name.name, pin->storageName.constData(), size_t(pin->storageName.size()));
        QByteArray marshalled(sizeof(TPM2B_NAME), '\0');
        size_t at = 0;
        tpmCheck(
            Tss2_MU_TPM2B_NAME_Marshal(&name, reinterpret_cast<uint8_t*>(marshalled.data()), marshalled.size(), &at),
            "the key could not be written");
        head += QByteArray(count, 4) + pin->salt + marshalled.first(qsizetype(at));
    }
    QByteArray out = head + QByteArray(sizeof(TPM2B_PUBLIC) + sizeof(TPM2B_PRIVATE), '\0');
    size_t offset = head.size();
    auto* buffer = reinterpret_cast<uint8_t*>(out.data());
    tpmCheck(Tss2_MU_TPM2B_PUBLIC_Marshal(&pub, buffer, out.size(), &offset), "the key could not be written");
    tpmCheck(Tss2_MU_TPM2B_PRIVATE_Marshal(&priv, buffer, out.size(), &offset), "the key could not be written");
    out.truncate(qsizetype(offset));
    return out;
}

// `pin` is filled for a PIN key's data and must be null for the other form.
void tpmUnmarshal(const QByteArray& data, TPM2B_PUBLIC& pub, TPM2B_PRIVATE& priv, PinDerivation* pin = nullptr)
{
    if (!data.startsWith(pin ? tpmPinKeyHeader : tpmKeyHeader)) {
        if (pin && data.startsWith(tpmKeyHeader))
            throw HardwareKeyError("the key was made without a PIN", Kind::outdated);
        if (!pin && data.startsWith(tpmPinKeyHeader))
            throw HardwareKeyError("the key is guarded by a PIN");
        throw HardwareKeyError("the key data is not a TPM key of this program");
    }
    const auto* buffer = reinterpret_cast<const uint8_t*>(data.constData());
    size_t offset = tpmKeyHeader.size();
    if (pin) {
        if (data.size() < qsizetype(offset) + 4 + pinSaltSize)
            throw HardwareKeyError("the key data is damaged");
        pin->iterations = qFromBigEndian<quint32>(data.constData() + offset);
        pin->salt = data.mid(qsizetype(offset) + 4, pinSaltSize);
        offset += 4 + pinSaltSize;
        TPM2B_NAME name {};
        if (pin->iterations == 0 || pin->iterations > pinIterationsMax
            || Tss2_MU_TPM2B_NAME_Unmarshal(buffer, data.size(), &offset, &name) != TSS2_RC_SUCCESS)
            throw HardwareKeyError("the key data is damaged");
        pin->storageName = QByteArray(reinterpret_cast<const char*>(name.name), name.size);
    }
    if (Tss2_MU_TPM2B_PUBLIC_Unmarshal(buffer, data.size(), &offset, &pub) != TSS2_RC_SUCCESS
        || Tss2_MU_TPM2B_PRIVATE_Unmarshal(buffer, data.size(), &offset, &priv) != TSS2_RC_SUCCESS
        || offset != size_t(data.size()))
        throw HardwareKeyError("the key data is damaged");
    // A PIN key answers only to its authorisation and counts toward the lockout; a record that
    // says otherwise was not made here.
    if (pin
        && (!(pub.publicArea.objectAttributes & TPMA_OBJECT_USERWITHAUTH)
            || (pub.publicArea.objectAttributes & TPMA_OBJECT_NODA)))
        throw HardwareKeyError("the key data is not a PIN key of this program");
    const TPMT_PUBLIC& area = pub.publicArea;
    if (area.type != TPM2_ALG_ECC || area.parameters.eccDetail.curveID != TPM2_ECC_NIST_P256
        || !(area.objectAttributes & TPMA_OBJECT_DECRYPT) || (area.objectAttributes & TPMA_OBJECT_RESTRICTED))
        throw HardwareKeyError("the key data is not a P-256 key-agreement key");
}

// The authorisation of a PIN key: PBKDF2-HMAC-SHA256 of the PIN's UTF-8, 32 bytes (the most a
// SHA-256 key takes).
Crypto::SecretBytes pinAuth(const QString& pin, const PinDerivation& derivation)
{
    QByteArray typed = pin.toUtf8();
    Crypto::SecretBytes auth = Crypto::pbkdf2Sha256(typed, derivation.salt, derivation.iterations, 32);
    Crypto::wipe(typed);
    return auth;
}

class TpmHardwareKey : public HardwareKey {
public:
    // `session` is ESYS_TR_PASSWORD for a key without a PIN, whose empty authorisation has
    // nothing to hide.
    TpmHardwareKey(std::unique_ptr<TpmConnection> connection, ESYS_TR key, ESYS_TR session)
        : m_connection(std::move(connection))
        , m_key(key)
        , m_session(session)
    { }

    Crypto::SecretBytes agree(const QByteArray& peerPublicKey) override
    {
        if (peerPublicKey.size() != 1 + 2 * tpmCoordinateSize || peerPublicKey[0] != '\x04')
            throw HardwareKeyError("the peer key is not an uncompressed P-256 point");
        TPM2B_ECC_POINT in {};
        in.point.x.size = tpmCoordinateSize;
        in.point.y.size = tpmCoordinateSize;
        std::memcpy(in.point.x.buffer, peerPublicKey.constData() + 1, tpmCoordinateSize);
        std::memcpy(in.point.y.buffer, peerPublicKey.constData() + 1 + tpmCoordinateSize, tpmCoordinateSize);
        TpmAnswer<TPM2B_ECC_POINT> out;
        const TSS2_RC rc
            = Esys_ECDH_ZGen(m_connection->context(), m_key, m_session, ESYS_TR_NONE, ESYS_TR_NONE, &in, out.out());
        if (rc != TSS2_RC_SUCCESS)
            tpmFail("the TPM refused the key agreement", rc, m_session != ESYS_TR_PASSWORD);
        TPM2B_ECC_PARAMETER& x = out.value->point.x;
        if (x.size > tpmCoordinateSize) {
            Crypto::wipe(x.buffer, sizeof(x.buffer));
            throw HardwareKeyError("the TPM gave a shared point that is not on P-256");
        }
        Crypto::SecretBytes shared(tpmCoordinateSize);
        std::memcpy(shared.data() + tpmCoordinateSize - x.size, x.buffer, x.size);
        Crypto::wipe(out.value, sizeof(TPM2B_ECC_POINT));
        return shared;
    }

private:
    std::unique_ptr<TpmConnection> m_connection;
    ESYS_TR m_key;
    ESYS_TR m_session;
};

// The template of the keys: P-256, ECDH with SHA-256, never exported, used only for agreement,
// with the key's authorisation in every use (empty for a key without a PIN, which alone is left
// out of the dictionary-attack protection).
TPM2B_PUBLIC keyTemplate(bool guarded)
{
    TPM2B_PUBLIC templ {};
    TPMT_PUBLIC& area = templ.publicArea;
    area.type = TPM2_ALG_ECC;
    area.nameAlg = TPM2_ALG_SHA256;
    area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN
        | TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_DECRYPT;
    if (!guarded)
        area.objectAttributes |= TPMA_OBJECT_NODA;
    area.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_NULL;
    area.parameters.eccDetail.scheme.scheme = TPM2_ALG_ECDH;
    area.parameters.eccDetail.scheme.details.ecdh.hashAlg = TPM2_ALG_SHA256;
    area.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
    area.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
    return templ;
}

} // namespace

TpmHardwareKeys::TpmHardwareKeys(QString tcti)
    : m_tcti(std::move(tcti))
{
    if (m_tcti.isEmpty())
        m_tcti = qEnvironmentVariable("RARIV_TPM_TCTI");
    if (m_tcti.isEmpty())
        m_tcti = deviceTcti;
}

bool TpmHardwareKeys::devicePresent()
{
    const int fd = ::open("/dev/tpmrm0", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void TpmHardwareKeys::remember(std::optional<bool> available) const
{
    const std::lock_guard lock(m_known);
    m_available = available;
}

void TpmHardwareKeys::failed(const HardwareKeyError& error) const
{
    if (error.kind() == Kind::unreachable)
        remember(std::nullopt);
    throw error;
}

bool TpmHardwareKeys::isAvailable() const
{
    bool available = false;
    // Most computers have no TPM this user may open; the stack is not even loaded for them.
    if (m_tcti != deviceTcti || devicePresent()) {
        try {
            TpmConnection tpm(m_tcti);
            // With an owner password set, the storage key cannot be made without asking for it.
            const std::optional<UINT32> permanent = tpm.supportsP256() ? tpm.property(TPM2_PT_PERMANENT) : std::nullopt;
            available = permanent && !(*permanent & TPMA_PERMANENT_OWNERAUTHSET);
        } catch (const HardwareKeyError&) { }
    }
    remember(available);
    return available;
}

bool TpmHardwareKeys::knownAvailable() const
{
    {
        const std::lock_guard lock(m_known);
        if (m_available)
            return *m_available;
    }
    return isAvailable();
}

HardwareKeys::Made TpmHardwareKeys::make()
{
    try {
        TpmConnection tpm(m_tcti);
        const ESYS_TR parent = tpm.storageKey();
        const TPM2B_PUBLIC templ = keyTemplate(false);
        const TPM2B_SENSITIVE_CREATE sensitive {};
        const TPM2B_DATA outside {};
        const TPML_PCR_SELECTION pcrs {};
        TpmAnswer<TPM2B_PRIVATE> priv;
        TpmAnswer<TPM2B_PUBLIC> pub;
        tpmCheck(Esys_Create(tpm.context(), parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &templ,
                     &outside, &pcrs, priv.out(), pub.out(), nullptr, nullptr, nullptr),
            "the TPM could not make a key");
        return {tpmMarshal(*pub.value, *priv.value), tpmPoint(pub.value->publicArea.unique.ecc)};
    } catch (const HardwareKeyError& error) {
        failed(error);
    }
}

std::unique_ptr<HardwareKey> TpmHardwareKeys::rebuild(const QByteArray& data)
{
    TPM2B_PUBLIC pub {};
    TPM2B_PRIVATE priv {};
    tpmUnmarshal(data, pub, priv);
    try {
        auto tpm = std::make_unique<TpmConnection>(m_tcti);
        const ESYS_TR parent = tpm->storageKey();
        ESYS_TR key = ESYS_TR_NONE;
        // Another TPM's key, or one made before this TPM was cleared, fails the integrity check here.
        tpmCheck(Esys_Load(tpm->context(), parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &priv, &pub, &key),
            "this computer's TPM cannot use the key");
        tpm->loaded(key);
        tpm->flush(parent);
        return std::make_unique<TpmHardwareKey>(std::move(tpm), key, ESYS_TR_PASSWORD);
    } catch (const HardwareKeyError& error) {
        failed(error);
    }
}

HardwareKeys::Made TpmHardwareKeys::makeForPin(const QString& pin)
{
    PinDerivation derivation {pinIterations, Crypto::randomBytes(pinSaltSize), {}};
    const Crypto::SecretBytes auth = pinAuth(pin, derivation);
    try {
        TpmConnection tpm(m_tcti);
        const ESYS_TR parent = tpm.storageKey();
        derivation.storageName = tpm.nameOf(parent);
        const ESYS_TR session = tpm.encryptingSession(parent);
        const TPM2B_PUBLIC templ = keyTemplate(true);
        TPM2B_SENSITIVE_CREATE sensitive {};
        sensitive.sensitive.userAuth.size = UINT16(auth.size());
        std::memcpy(sensitive.sensitive.userAuth.buffer, auth.data(), size_t(auth.size()));
        const TPM2B_DATA outside {};
        const TPML_PCR_SELECTION pcrs {};
        TpmAnswer<TPM2B_PRIVATE> priv;
        TpmAnswer<TPM2B_PUBLIC> pub;
        const TSS2_RC rc = Esys_Create(tpm.context(), parent, session, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &templ,
            &outside, &pcrs, priv.out(), pub.out(), nullptr, nullptr, nullptr);
        Crypto::wipe(&sensitive, sizeof(sensitive));
        if (rc != TSS2_RC_SUCCESS)
            tpmFail("the TPM could not make a key", rc);
        return {tpmMarshal(*pub.value, *priv.value, &derivation), tpmPoint(pub.value->publicArea.unique.ecc)};
    } catch (const HardwareKeyError& error) {
        failed(error);
    }
}

std::unique_ptr<HardwareKey> TpmHardwareKeys::rebuildForPin(const QByteArray& data, const QString& pin)
{
    TPM2B_PUBLIC pub {};
    TPM2B_PRIVATE priv {};
    PinDerivation derivation;
    tpmUnmarshal(data, pub, priv, &derivation);
    const Crypto::SecretBytes auth = pinAuth(pin, derivation);
    try {
        auto tpm = std::make_unique<TpmConnection>(m_tcti);
        const ESYS_TR parent = tpm->storageKey();
        // The storage key the session is salted with must be the one the key was made under: one
        // handed in by something between this program and the chip would read the salt.
        if (tpm->nameOf(parent) != derivation.storageName)
            throw HardwareKeyError("this computer's TPM has another storage key than the key was made under");
        const ESYS_TR session = tpm->encryptingSession(parent);
        ESYS_TR key = ESYS_TR_NONE;
        tpmCheck(Esys_Load(tpm->context(), parent, session, ESYS_TR_NONE, ESYS_TR_NONE, &priv, &pub, &key),
            "this computer's TPM cannot use the key");
        tpm->loaded(key);
        tpm->flush(parent);
        TPM2B_AUTH value {};
        value.size = UINT16(auth.size());
        std::memcpy(value.buffer, auth.data(), size_t(auth.size()));
        const TSS2_RC rc = Esys_TR_SetAuth(tpm->context(), key, &value);
        Crypto::wipe(&value, sizeof(value));
        tpmCheck(rc, "the key's authorisation could not be set");
        return std::make_unique<TpmHardwareKey>(std::move(tpm), key, session);
    } catch (const HardwareKeyError& error) {
        failed(error);
    }
}
