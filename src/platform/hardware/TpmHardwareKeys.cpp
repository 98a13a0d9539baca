// TpmHardwareKeys on the TPM2 software stack's ESAPI. The stack's headers stay inside this file.
#include "platform/hardware/HardwareKeys.h"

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

const QString deviceTcti = QStringLiteral("device:/dev/tpmrm0");
// "QVT" and the format's version: the marshalled TPM2B_PUBLIC, then the marshalled TPM2B_PRIVATE.
const QByteArray tpmKeyHeader = QByteArrayLiteral("QVT\x01");
constexpr qsizetype tpmCoordinateSize = 32;

[[noreturn]] void tpmFail(const char* what, TSS2_RC rc)
{
    throw HardwareKeyError(std::string(what) + ": " + Tss2_RC_Decode(rc));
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
        tpmCheck(Tss2_TctiLdr_Initialize(text.constData(), &m_tcti), "the TPM could not be reached");
        const TSS2_RC rc = Esys_Initialize(&m_context, m_tcti, nullptr);
        if (rc != TSS2_RC_SUCCESS) {
            Tss2_TctiLdr_Finalize(&m_tcti);
            tpmFail("the TPM could not be reached", rc);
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

QByteArray tpmMarshal(const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv)
{
    QByteArray out(tpmKeyHeader.size() + sizeof(TPM2B_PUBLIC) + sizeof(TPM2B_PRIVATE), '\0');
    std::memcpy(out.data(), tpmKeyHeader.constData(), tpmKeyHeader.size());
    size_t offset = tpmKeyHeader.size();
    auto* buffer = reinterpret_cast<uint8_t*>(out.data());
    tpmCheck(Tss2_MU_TPM2B_PUBLIC_Marshal(&pub, buffer, out.size(), &offset), "the key could not be written");
    tpmCheck(Tss2_MU_TPM2B_PRIVATE_Marshal(&priv, buffer, out.size(), &offset), "the key could not be written");
    out.truncate(qsizetype(offset));
    return out;
}

void tpmUnmarshal(const QByteArray& data, TPM2B_PUBLIC& pub, TPM2B_PRIVATE& priv)
{
    if (!data.startsWith(tpmKeyHeader))
        throw HardwareKeyError("the key data is not a TPM key of this program");
    const auto* buffer = reinterpret_cast<const uint8_t*>(data.constData());
    size_t offset = tpmKeyHeader.size();
    if (Tss2_MU_TPM2B_PUBLIC_Unmarshal(buffer, data.size(), &offset, &pub) != TSS2_RC_SUCCESS
        || Tss2_MU_TPM2B_PRIVATE_Unmarshal(buffer, data.size(), &offset, &priv) != TSS2_RC_SUCCESS
        || offset != size_t(data.size()))
        throw HardwareKeyError("the key data is damaged");
    const TPMT_PUBLIC& area = pub.publicArea;
    if (area.type != TPM2_ALG_ECC || area.parameters.eccDetail.curveID != TPM2_ECC_NIST_P256
        || !(area.objectAttributes & TPMA_OBJECT_DECRYPT) || (area.objectAttributes & TPMA_OBJECT_RESTRICTED))
        throw HardwareKeyError("the key data is not a P-256 key-agreement key");
}

class TpmHardwareKey : public HardwareKey {
public:
    TpmHardwareKey(std::unique_ptr<TpmConnection> connection, ESYS_TR key)
        : m_connection(std::move(connection))
        , m_key(key)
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
        tpmCheck(Esys_ECDH_ZGen(m_connection->context(), m_key, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &in,
                     out.out()),
            "the TPM refused the key agreement");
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
};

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

bool TpmHardwareKeys::isAvailable() const
{
    // Most computers have no TPM this user may open; the stack is not even loaded for them.
    if (m_tcti == deviceTcti && !devicePresent())
        return false;
    try {
        TpmConnection tpm(m_tcti);
        if (!tpm.supportsP256())
            return false;
        // With an owner password set, the storage key cannot be made without asking for it.
        const std::optional<UINT32> permanent = tpm.property(TPM2_PT_PERMANENT);
        return permanent && !(*permanent & TPMA_PERMANENT_OWNERAUTHSET);
    } catch (const HardwareKeyError&) {
        return false;
    }
}

HardwareKeys::Made TpmHardwareKeys::make()
{
    TpmConnection tpm(m_tcti);
    const ESYS_TR parent = tpm.storageKey();

    TPM2B_PUBLIC templ {};
    TPMT_PUBLIC& area = templ.publicArea;
    area.type = TPM2_ALG_ECC;
    area.nameAlg = TPM2_ALG_SHA256;
    // Usable without any authorisation value or prompt, never exported, for key agreement only.
    area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN
        | TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_NODA | TPMA_OBJECT_DECRYPT;
    area.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_NULL;
    area.parameters.eccDetail.scheme.scheme = TPM2_ALG_ECDH;
    area.parameters.eccDetail.scheme.details.ecdh.hashAlg = TPM2_ALG_SHA256;
    area.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
    area.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
    const TPM2B_SENSITIVE_CREATE sensitive {};
    const TPM2B_DATA outside {};
    const TPML_PCR_SELECTION pcrs {};
    TpmAnswer<TPM2B_PRIVATE> priv;
    TpmAnswer<TPM2B_PUBLIC> pub;
    tpmCheck(Esys_Create(tpm.context(), parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &templ,
                 &outside, &pcrs, priv.out(), pub.out(), nullptr, nullptr, nullptr),
        "the TPM could not make a key");
    return {tpmMarshal(*pub.value, *priv.value), tpmPoint(pub.value->publicArea.unique.ecc)};
}

std::unique_ptr<HardwareKey> TpmHardwareKeys::rebuild(const QByteArray& data)
{
    TPM2B_PUBLIC pub {};
    TPM2B_PRIVATE priv {};
    tpmUnmarshal(data, pub, priv);
    auto tpm = std::make_unique<TpmConnection>(m_tcti);
    const ESYS_TR parent = tpm->storageKey();
    ESYS_TR key = ESYS_TR_NONE;
    // Another TPM's key, or one made before this TPM was cleared, fails the integrity check here.
    tpmCheck(Esys_Load(tpm->context(), parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &priv, &pub, &key),
        "this computer's TPM cannot use the key");
    tpm->loaded(key);
    tpm->flush(parent);
    return std::make_unique<TpmHardwareKey>(std::move(tpm), key);
}
