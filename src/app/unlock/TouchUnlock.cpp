/*
 * Keeps a password that a fingerprint check can give back. turnOn() seals it under a key agreed
 * between a new P-256 pair and the sensor's key, then saves the box, the new pair's public half
 * and the sensor's key data as one JSON record under the email. password() goes the other way: it
 * prompts the sensor, rebuilds the sensor's key with the pass, agrees with the saved public half
 * and opens the box. The record also holds when the password was last given, which passwordTyped()
 * renews and needsPassword() checks. In demo mode turnOn() saves nothing and password() refuses.
 */
#include "app/unlock/TouchUnlock.h"

#include "app/launch/AppConfig.h"
#include "core/VaultError.h"
#include "core/VaultL.h"
#include "core/VaultTime.h"
#include "platform/Codec.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Kdf.h"
#include "platform/crypto/Keys.h"

#include <cstdio>

QByteArray TouchUnlock::Stored::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enclave"] = Codec::base64(enclave).toStdString();
    object["once"] = Codec::base64(once).toStdString();
    object["sealed"] = Codec::base64(sealed).toStdString();
    object["passwordAt"] = passwordAt;
    return QByteArray::fromStdString(object.dump());
}

std::optional<TouchUnlock::Stored> TouchUnlock::Stored::fromJson(const QByteArray& json)
{
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, so
    // damaged JSON ends as nullopt like a missing field does.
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

TouchUnlock::TouchUnlock(
    std::shared_ptr<SecretStore> store, std::shared_ptr<Biometrics> sensor, bool demo, std::function<double()> now)
    : m_items(service, itemLabel, std::move(store), demo)
    , m_sensor(std::move(sensor))
    , m_demo(demo)
    , m_now(now ? std::move(now) : std::function<double()>(&VaultTime::now))
{ }

TouchUnlock& TouchUnlock::shared()
{
    static TouchUnlock touch = [] {
        if (AppConfig::isDemo())
            return TouchUnlock(std::make_shared<MemorySecretStore>(), std::make_shared<NoBiometrics>(), true);
        return TouchUnlock(std::make_shared<LibsecretStore>(), std::make_shared<NoBiometrics>(), false);
    }();
    return touch;
}

QString TouchUnlock::changedText()
{
    return VaultL::t(QStringLiteral("Fingerprint unlock needs setting up again, because the fingerprints on this computer changed. "
                                    "Unlock with your password."),
        QStringLiteral("يجب إعداد فتح القفل بالبصمة من جديد، لأن البصمات على هذا الجهاز تغيّرت. افتح القفل بكلمة مرورك."));
}

// turnOn() and password() must derive the same 32 bytes; with another info text, boxes already
// saved would no longer open and password() would remove their records.
Crypto::SecretBytes TouchUnlock::lockKey(const Crypto::SecretBytes& shared)
{
    return Crypto::hkdfSha256(shared, {}, QByteArrayLiteral("QV1 touch id"), 32);
}

// Goes into both sealing and opening, so the two must produce identical bytes; lower-casing keeps
// a different spelling of the email's capitals from breaking that.
QByteArray TouchUnlock::label(const QString& email)
{
    return (QStringLiteral("QV1 touch id:") + email.toLower()).toUtf8();
}

bool TouchUnlock::isAvailable() const
{
    if (m_demo)
        return demoPretend;
    return m_sensor && m_sensor->isAvailable();
}

QCoro::Task<std::optional<TouchUnlock::Stored>> TouchUnlock::stored(QString email)
{
    const auto json = co_await m_items.find(email);
    if (!json)
        co_return std::nullopt;
    co_return Stored::fromJson(*json);
}

QCoro::Task<void> TouchUnlock::save(Stored record, QString email)
{
    try {
        QByteArray json = record.toJson();
        co_await m_items.write(email, std::move(json));
    } catch (const SecretStoreError& error) {
        std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
        // Replaces the store's error with one fit to show the user; passwordTyped() relies on this
        // type when it ignores a failed save.
        throw VaultError::server(0,
            VaultL::t(QStringLiteral("Fingerprint unlock couldn't be saved in your keyring. Try again."),
                QStringLiteral("تعذّر حفظ فتح القفل بالبصمة في سلسلة مفاتيحك. حاول مرة أخرى.")));
    }
}

QCoro::Task<bool> TouchUnlock::isOn(QString email)
{
    if (m_demo)
        co_return demoPretend;
    if (!isAvailable())
        co_return false;
    const auto record = co_await stored(email);
    // Age plays no part here: a record whose password is due again still counts as on, and
    // needsPassword() tells the two apart.
    co_return record.has_value();
}

QCoro::Task<bool> TouchUnlock::needsPassword(QString email)
{
    if (m_demo)
        co_return !demoPretend;
    const auto record = co_await stored(email);
    co_return !record || passwordDue(record->passwordAt, m_now());
}

QCoro::Task<void> TouchUnlock::turnOn(QString email, QString password)
{
    if (!isAvailable())
        throw VaultError::locked();
    if (m_demo)
        co_return;
    const HardwareKeys::Made made = m_sensor->makeKey();
    const Crypto::KeyPair once = Crypto::P256::generate();
    // Either private half with the other's public half gives the same secret. The new private half
    // is not put in the record, so password() has to reach the secret through the sensor's key.
    const auto shared = Crypto::P256::agree(once.privateKey, made.publicKey);
    if (!shared)
        throw Crypto::CryptoError("the fingerprint key's public key is not a P-256 point");
    QByteArray plain = password.toUtf8();
    const QByteArray box = VaultPinLock::sealBox(lockKey(*shared), label(email), plain);
    Crypto::wipe(plain);
    // Made apart from the wait: a braced temporary inside a co_await is destroyed twice by g++ 12.
    Stored record {made.data, VaultPinLock::rawPoint(once.publicKey), box, m_now()};
    co_await save(std::move(record), email);
}

QCoro::Task<void> TouchUnlock::turnOff(QString email)
{
    co_await m_items.remove(email);
}

QCoro::Task<void> TouchUnlock::passwordTyped(QString email)
{
    auto record = co_await stored(email);
    if (!record)
        co_return;
    // Restarts the age without touching the sealed password. Without a record there is nothing to
    // renew, so typing a password does not turn the feature on.
    record->passwordAt = m_now();
    try {
        co_await save(*record, email);
    } catch (const VaultError&) {
        // Already logged; the password is simply asked for again sooner.
    }
}

QCoro::Task<QString> TouchUnlock::password(QString email)
{
    if (m_demo)
        throw VaultError::locked();
    const auto record = co_await stored(email);
    if (!record || !m_sensor)
        throw VaultError::locked();
    const QString reason = VaultL::t(QStringLiteral("unlock your Rariv"), QStringLiteral("فتح قفل رريف"));
    const QString cancel = VaultL::t(QStringLiteral("Use password"), QStringLiteral("استخدم كلمة المرور"));
    // A check that does not pass is the sensor's answer, thrown as it is; the record stays.
    const BiometricPass pass = co_await m_sensor->prompt(reason, cancel);

    std::optional<QByteArray> plain;
    try {
        const auto key = m_sensor->rebuild(record->enclave, pass);
        const QByteArray peer = VaultPinLock::uncompressedPoint(record->once);
        if (!peer.isEmpty())
            plain = VaultPinLock::openBox(lockKey(key->agree(peer)), label(email), record->sealed);
    } catch (const std::exception&) {
        plain.reset();
    }
    // A failed rebuild, an unusable saved point and a box that does not open all arrive here as an
    // empty plain. The removal waits until now because C++ does not allow co_await inside a catch
    // handler. With the record gone, isOn() answers false until turnOn() is run again.
    if (!plain) {
        co_await turnOff(email);
        throw VaultError::server(0, changedText());
    }
    const QString password = QString::fromUtf8(*plain);
    Crypto::wipe(*plain);
    co_return password;
}
