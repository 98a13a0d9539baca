/*
 * Talks to a TPM through ESAPI and makes one elliptic-curve key agreement with a PIN-protected
 * key, with OpenSSL deriving the key's authorisation from the PIN. A key's data is parsed first,
 * the storage key is rebuilt on the chip, the key is loaded under it, its authorisation is set,
 * and only then is the agreement asked for. The connection and the handles still to be flushed
 * live in Stack, whose destructor releases them even when a step throws. A guess reports a refused
 * agreement as an answer, while the session variant throws on it.
 */
#include "support/PlainTpm.h"

#include <algorithm>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tctildr.h>

#include <cstring>

namespace test {

namespace {

// Turns each code other than success into an exception naming the step and the decoded reason. A
// caller that must tell refusals apart has to look at the code itself, as guess does.
void check(TSS2_RC rc, const char* what)
{
    if (rc != TSS2_RC_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + Tss2_RC_Decode(rc));
}

struct KeyData {
    quint32 iterations = 0;
    QByteArray salt;
    TPM2B_PUBLIC pub {};
    TPM2B_PRIVATE priv {};
};

// Splits the data into its parts, throwing on a wrong header or a part that does not unmarshal.
// The fixed head is 24 bytes: 4 of magic and version, 4 of count and 16 of salt.
KeyData readKeyData(const QByteArray& data)
{
    if (!data.startsWith(QByteArrayLiteral("QVT\x02")) || data.size() < 24)
        throw std::runtime_error("not a PIN key's data");
    KeyData key;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    // Big-endian: the bytes 00 01 86 A0 give 100000 iterations.
    key.iterations = quint32(bytes[4]) << 24 | quint32(bytes[5]) << 16 | quint32(bytes[6]) << 8 | bytes[7];
    key.salt = data.mid(8, 16);
    size_t offset = 24;
    // The name is not kept; unmarshalling it moves the offset on to the public area, whose start
    // depends on the name's length.
    TPM2B_NAME storage {};
    check(Tss2_MU_TPM2B_NAME_Unmarshal(bytes, data.size(), &offset, &storage), "storage key name");
    check(Tss2_MU_TPM2B_PUBLIC_Unmarshal(bytes, data.size(), &offset, &key.pub), "public area");
    check(Tss2_MU_TPM2B_PRIVATE_Unmarshal(bytes, data.size(), &offset, &key.priv), "private area");
    return key;
}

// The PIN goes in as its UTF-8 bytes, and the 32 bytes that come out are the key's authorisation
// value. PIN, salt and count must all match those used when the key was made.
QByteArray derive(const KeyData& key, const QString& pin)
{
    const QByteArray typed = pin.toUtf8();
    QByteArray auth(32, '\0');
    if (PKCS5_PBKDF2_HMAC(typed.constData(), int(typed.size()),
            reinterpret_cast<const unsigned char*>(key.salt.constData()), int(key.salt.size()), int(key.iterations),
            EVP_sha256(), int(auth.size()), reinterpret_cast<unsigned char*>(auth.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return auth;
}

// Skips the format byte at 0, then takes x from bytes 1 to 32 and y from 33 to 64, so `peer` must
// hold all 65 bytes.
TPM2B_ECC_POINT pointOf(const QByteArray& peer)
{
    TPM2B_ECC_POINT in {};
    in.point.x.size = 32;
    in.point.y.size = 32;
    std::memcpy(in.point.x.buffer, peer.constData() + 1, 32);
    std::memcpy(in.point.y.buffer, peer.constData() + 33, 32);
    return in;
}

} // namespace

struct PlainTpm::Stack {
    TSS2_TCTI_CONTEXT* tcti = nullptr;
    ESYS_CONTEXT* context = nullptr;
    std::vector<ESYS_TR> handles;

    explicit Stack(const QString& conf)
    {
        check(Tss2_TctiLdr_Initialize(conf.toUtf8().constData(), &tcti), "TCTI");
        const TSS2_RC rc = Esys_Initialize(&context, tcti, nullptr);
        // A constructor that throws never gets its destructor run, so the transport is closed here
        // by hand.
        if (rc != TSS2_RC_SUCCESS) {
            Tss2_TctiLdr_Finalize(&tcti);
            check(rc, "ESAPI");
        }
    }
    ~Stack()
    {
        // Handles are flushed while the context still exists, and the context goes before the
        // transport it talks through.
        for (ESYS_TR handle : handles)
            Esys_FlushContext(context, handle);
        Esys_Finalize(&context);
        Tss2_TctiLdr_Finalize(&tcti);
    }

    // The owner hierarchy's ECC P-256 storage key from the standard template.
    ESYS_TR storageKey()
    {
        // A primary key follows from the hierarchy's seed and this template, so the same template
        // gives the same key on the same TPM. Changing a field here gives another key, and PIN
        // keys made under the old one no longer load.
        TPM2B_PUBLIC templ {};
        TPMT_PUBLIC& area = templ.publicArea;
        area.type = TPM2_ALG_ECC;
        area.nameAlg = TPM2_ALG_SHA256;
        // Restricted together with decrypt lets the key act as a parent for others; NODA keeps it
        // out of the lockout counting.
        area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN
            | TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_NODA | TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT;
        area.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_AES;
        area.parameters.eccDetail.symmetric.keyBits.aes = 128;
        area.parameters.eccDetail.symmetric.mode.aes = TPM2_ALG_CFB;
        area.parameters.eccDetail.scheme.scheme = TPM2_ALG_NULL;
        area.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
        area.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
        area.unique.ecc.x.size = 32;
        area.unique.ecc.y.size = 32;
        const TPM2B_SENSITIVE_CREATE sensitive {};
        const TPM2B_DATA outside {};
        const TPML_PCR_SELECTION pcrs {};
        ESYS_TR handle = ESYS_TR_NONE;
        check(Esys_CreatePrimary(context, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive,
                  &templ, &outside, &pcrs, &handle, nullptr, nullptr, nullptr, nullptr),
            "storage key");
        handles.push_back(handle);
        return handle;
    }
};

PlainTpm::PlainTpm(const QString& tcti)
    : m_stack(std::make_unique<Stack>(tcti))
{ }

// Defined here because unique_ptr needs the complete Stack to delete it, and the header only
// declares it.
PlainTpm::~PlainTpm() = default;

void PlainTpm::setLockoutRules(quint32 maxTries, quint32 recoverySeconds, quint32 lockoutRecoverySeconds)
{
    check(Esys_DictionaryAttackParameters(m_stack->context, ESYS_TR_RH_LOCKOUT, ESYS_TR_PASSWORD, ESYS_TR_NONE,
              ESYS_TR_NONE, maxTries, recoverySeconds, lockoutRecoverySeconds),
        "lockout rules");
}

quint32 PlainTpm::failedTries()
{
    TPMI_YES_NO more = TPM2_NO;
    TPMS_CAPABILITY_DATA* data = nullptr;
    check(Esys_GetCapability(m_stack->context, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, TPM2_CAP_TPM_PROPERTIES,
              TPM2_PT_LOCKOUT_COUNTER, 1, &more, &data),
        "lockout counter");
    const quint32 count = data->data.tpmProperties.count ? data->data.tpmProperties.tpmProperty[0].value : 0;
    Esys_Free(data);
    return count;
}

QByteArray PlainTpm::authFor(const QByteArray& chipKey, const QString& pin)
{
    return derive(readKeyData(chipKey), pin);
}

// Only the agreement's own result becomes an Answer; a failure to load the key or set its
// authorisation throws. `shared` is written on success alone.
PlainTpm::Answer PlainTpm::guess(
    const QByteArray& chipKey, const QString& pin, const QByteArray& peer, QByteArray* shared)
{
    const KeyData data = readKeyData(chipKey);
    ESYS_CONTEXT* context = m_stack->context;
    const ESYS_TR parent = m_stack->storageKey();
    ESYS_TR key = ESYS_TR_NONE;
    check(
        Esys_Load(context, parent, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &data.priv, &data.pub, &key), "load");
    // Each guess lets go of what it loaded: the TPM holds only a few objects at a time.
    struct Flush {
        Stack& stack;
        ESYS_TR handles[2];
        ~Flush()
        {
            for (ESYS_TR handle : handles) {
                Esys_FlushContext(stack.context, handle);
                // storageKey recorded the parent in the stack, so it is struck off here, or
                // Stack's destructor would flush it a second time.
                std::erase(stack.handles, handle);
            }
        }
    } flush {*m_stack, {key, parent}};
    const QByteArray auth = derive(data, pin);
    TPM2B_AUTH value {};
    value.size = UINT16(auth.size());
    std::memcpy(value.buffer, auth.constData(), size_t(auth.size()));
    check(Esys_TR_SetAuth(context, key, &value), "set auth");
    const TPM2B_ECC_POINT in = pointOf(peer);
    TPM2B_ECC_POINT* out = nullptr;
    const TSS2_RC rc = Esys_ECDH_ZGen(context, key, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &in, &out);
    if (rc == TSS2_RC_SUCCESS && shared)
        *shared = QByteArray(reinterpret_cast<const char*>(out->point.x.buffer), out->point.x.size);
    Esys_Free(out);
    if (rc == TSS2_RC_SUCCESS)
        return Answer::agreed;
    // Format-one codes carry the session they concern in their high bits.
    const TSS2_RC base = (rc & TPM2_RC_FMT1) ? (rc & (TPM2_RC_FMT1 | 0x3F)) : rc;
    if (base == TPM2_RC_LOCKOUT)
        return Answer::lockedOut;
    if (base == TPM2_RC_AUTH_FAIL || base == TPM2_RC_BAD_AUTH)
        return Answer::refusedPin;
    return Answer::failed;
}

QByteArray PlainTpm::agreeOverSession(
    const QString& tcti, const QByteArray& chipKey, const QString& pin, const QByteArray& peer)
{
    Stack stack(tcti);
    const KeyData data = readKeyData(chipKey);
    const ESYS_TR parent = stack.storageKey();
    TPMT_SYM_DEF symmetric {};
    symmetric.algorithm = TPM2_ALG_AES;
    symmetric.keyBits.aes = 128;
    symmetric.mode.aes = TPM2_ALG_CFB;
    ESYS_TR session = ESYS_TR_NONE;
    check(Esys_StartAuthSession(stack.context, parent, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, nullptr,
              TPM2_SE_HMAC, &symmetric, TPM2_ALG_SHA256, &session),
        "session");
    stack.handles.push_back(session);
    // The session serves both the load and the agreement, so it must outlive the first command:
    // without CONTINUESESSION the TPM would drop it after the load.
    check(Esys_TRSess_SetAttributes(
              stack.context, session, TPMA_SESSION_DECRYPT | TPMA_SESSION_ENCRYPT | TPMA_SESSION_CONTINUESESSION, 0xFF),
        "session attributes");
    ESYS_TR key = ESYS_TR_NONE;
    check(Esys_Load(stack.context, parent, session, ESYS_TR_NONE, ESYS_TR_NONE, &data.priv, &data.pub, &key), "load");
    stack.handles.push_back(key);
    const QByteArray auth = derive(data, pin);
    TPM2B_AUTH value {};
    value.size = UINT16(auth.size());
    std::memcpy(value.buffer, auth.constData(), size_t(auth.size()));
    check(Esys_TR_SetAuth(stack.context, key, &value), "set auth");
    const TPM2B_ECC_POINT in = pointOf(peer);
    TPM2B_ECC_POINT* out = nullptr;
    // The authorisation enters the session's HMAC instead of travelling as a plain password, and
    // the agreed point comes back encrypted.
    check(Esys_ECDH_ZGen(stack.context, key, session, ESYS_TR_NONE, ESYS_TR_NONE, &in, &out), "agreement");
    QByteArray shared(reinterpret_cast<const char*>(out->point.x.buffer), out->point.x.size);
    Esys_Free(out);
    return shared;
}

} // namespace test
