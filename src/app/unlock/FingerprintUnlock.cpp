#include "app/unlock/FingerprintUnlock.h"

#include "app/launch/AppConfig.h"
#include "app/unlock/PinLock.h"
#include "core/VaultError.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/Codec.h"
#include "platform/hardware/PolkitBiometrics.h"
#include "text/VaultL.h"

#include <nlohmann/json.hpp>

QByteArray FingerprintUnlock::Stored::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enclave"] = Codec::base64(enclave).toStdString();
    object["once"] = Codec::base64(once).toStdString();
    object["sealed"] = Codec::base64(sealed).toStdString();
    object["passwordAt"] = passwordAt;
    return QByteArray::fromStdString(object.dump());
}

std::optional<FingerprintUnlock::Stored> FingerprintUnlock::Stored::fromJson(const QByteArray& json)
{
    const auto object = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto enclave = VaultPinLock::base64Field(object, "enclave");
    const auto once = VaultPinLock::base64Field(object, "once");
    const auto sealed = VaultPinLock::base64Field(object, "sealed");
    const auto at = object.find("passwordAt");
    if (!enclave || !once || !sealed || at == object.end() || !at->is_number())
        return std::nullopt;
    return Stored {*enclave, *once, *sealed, at->get<double>()};
}

FingerprintUnlock::FingerprintUnlock(
    std::shared_ptr<SecretStore> store, std::shared_ptr<Biometrics> sensor, bool demo, Clock clock)
    : m_items(service, itemLabel, std::move(store), demo,
        [] {
            return VaultL::t(QStringLiteral("Fingerprint unlock couldn't be saved in your keyring. Try again."),
                QStringLiteral("تعذّر حفظ فتح القفل بالبصمة في سلسلة مفاتيحك. حاول مرة أخرى."));
        })
    , m_sensor(std::move(sensor))
    , m_demo(demo)
    , m_clock(std::move(clock))
{ }

FingerprintUnlock& FingerprintUnlock::shared()
{
    static FingerprintUnlock touch = [] {
        if (AppConfig::isDemo())
            return FingerprintUnlock(std::make_shared<MemorySecretStore>(), std::make_shared<NoBiometrics>(), true);
        // The desktop's authentication guards a key the TPM holds, or without one the kernel's
        // keyring for this boot.
        auto sensor = std::make_shared<PolkitBiometrics>(std::make_shared<TpmHardwareKeys>(),
            std::make_shared<KeyringKeys>(KeyringKeys::defaultKeyring()));
        return FingerprintUnlock(std::make_shared<LibsecretStore>(), std::move(sensor), false);
    }();
    return touch;
}

QString FingerprintUnlock::changedText()
{
    return VaultL::t(QStringLiteral("Fingerprint unlock needs setting up again, because the fingerprints on this computer changed. "
                                    "Unlock with your password."),
        QStringLiteral("يجب إعداد فتح القفل بالبصمة من جديد، لأن البصمات على هذا الحاسوب تغيّرت. افتح القفل بكلمة مرورك."));
}

QByteArray FingerprintUnlock::label(const QString& email)
{
    return (QStringLiteral("QV1 touch id:") + email.toLower()).toUtf8();
}

namespace {

// The box key is HKDF-SHA256 of the agreed secret alone: the fingerprint check guards the key.
VaultCrypto::HardwareLock lockFor(const QString& email)
{
    return {QByteArray(), QByteArrayLiteral("QV1 touch id"), FingerprintUnlock::label(email)};
}

} // namespace

bool FingerprintUnlock::isAvailable() const
{
    if (m_demo)
        return demoPretend;
    return m_sensor && m_sensor->isAvailable();
}

QCoro::Task<bool> FingerprintUnlock::isOn(QString email)
{
    if (m_demo)
        co_return demoPretend;
    if (m_sensor) {
        const std::shared_ptr<Biometrics> sensor = m_sensor;
        co_await sensor->answered();
    }
    if (!isAvailable())
        co_return false;
    co_return co_await m_items.has<Stored>(std::move(email));
}

QCoro::Task<bool> FingerprintUnlock::needsPassword(QString email)
{
    if (m_demo)
        co_return !demoPretend;
    co_return co_await m_items.needsPassword<Stored>(std::move(email), m_clock.since2001());
}

QCoro::Task<void> FingerprintUnlock::turnOn(QString email, QString password)
{
    if (!isAvailable())
        throw VaultError::locked();
    if (m_demo)
        co_return;
    const std::shared_ptr<Biometrics> sensor = m_sensor;
    const HardwareKeys::Made made = co_await sensor->makeKey();
    QByteArray plain = password.toUtf8();
    const VaultCrypto::HardwareSealed sealed = VaultCrypto::sealToHardware(plain, made.publicKey, lockFor(email));
    Crypto::wipe(plain);
    // Made apart from the wait: a braced temporary inside a co_await is destroyed twice by g++ 12.
    Stored record {made.data, sealed.once, sealed.box, m_clock.since2001()};
    co_await m_items.write(std::move(record), email);
}

QCoro::Task<void> FingerprintUnlock::turnOff(QString email)
{
    // The key the record was sealed to goes with it (a keyring's key would otherwise stay for the boot).
    std::optional<Stored> record;
    if (!m_demo)
        record = co_await m_items.read<Stored>(email);
    co_await m_items.remove(email);
    if (record && m_sensor)
        m_sensor->forget(record->enclave);
}

QCoro::Task<void> FingerprintUnlock::passwordTyped(QString email)
{
    co_await m_items.passwordTyped<Stored>(std::move(email), m_clock.since2001());
}

QCoro::Task<QString> FingerprintUnlock::password(QString email)
{
    if (m_demo)
        throw VaultError::locked();
    const auto record = co_await m_items.read<Stored>(email);
    if (!record || !m_sensor)
        throw VaultError::locked();
    const QString reason = VaultL::t(QStringLiteral("unlock your Rariv"), QStringLiteral("فتح قفل Rariv"));
    const QString cancel = VaultL::t(QStringLiteral("Use password"), QStringLiteral("استخدم كلمة المرور"));
    // A check that does not pass is the sensor's answer, thrown as it is; the record stays.
    const BiometricPass pass = co_await m_sensor->prompt(reason, cancel);

    std::optional<QByteArray> plain;
    try {
        const auto key = m_sensor->rebuild(record->enclave, pass);
        plain = VaultCrypto::openFromHardware({record->once, record->sealed}, lockFor(email),
            [&key](const QByteArray& peer) { return key->agree(peer); });
    } catch (const std::exception&) {
        plain.reset();
    }
    if (!plain) {
        co_await turnOff(email);
        throw VaultError::server(0, changedText());
    }
    const QString password = QString::fromUtf8(*plain);
    Crypto::wipe(*plain);
    co_return password;
}
