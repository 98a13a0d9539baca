/*
 * Carries the fingerprint record through its life: turnOn() has the sensor make a key, seals the
 * password to its public half and stores the result, and password() prompts, rebuilds the key with
 * the pass it was given and opens the box. The coroutines share m_items, which reaches the secret
 * store, and m_sensor, which knows the keys this run still holds; a stored record is of use only
 * while the sensor holds its key. passwordTyped() brings the two together again after a restart,
 * and turnOff() drops both. In demo mode isAvailable(), isOn() and needsPassword() answer from
 * demoPretend before the store or the sensor is asked.
 */
#include "app/unlock/FingerprintUnlock.h"

#include "app/launch/AppConfig.h"
#include "app/unlock/PinLock.h"
#include "core/VaultError.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/Codec.h"
#include "platform/hardware/PolkitBiometrics.h"
#include "text/VaultL.h"

#include <cstdio>
#include <nlohmann/json.hpp>

// The byte arrays go in as Base64 because JSON has no form for raw bytes. fromJson() looks up
// these same four names, so renaming one here makes records already in a keyring unreadable.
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
    // With exceptions switched off, text that is not JSON comes back as a discarded value. Valid
    // JSON of another shape, such as a list, is turned away by the same test below.
    const auto object = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto enclave = VaultPinLock::base64Field(object, "enclave");
    const auto once = VaultPinLock::base64Field(object, "once");
    const auto sealed = VaultPinLock::base64Field(object, "sealed");
    const auto at = object.find("passwordAt");
    // A record is taken whole or not at all: one missing or undecodable field gives nullopt. The
    // time may be written as an integer or a fraction, since both convert to double.
    if (!enclave || !once || !sealed || at == object.end() || !at->is_number())
        return std::nullopt;
    // Values are matched to the fields of Stored by position. The first three share a type, so
    // reordering them in the struct would swap them here without a compile error.
    return Stored {*enclave, *once, *sealed, at->get<double>()};
}

FingerprintUnlock::FingerprintUnlock(
    std::shared_ptr<SecretStore> store, std::shared_ptr<Biometrics> sensor, bool demo, Clock clock)
    : m_items(service, itemLabel, std::move(store), demo,
        [] {
            // Handed over as a function rather than as finished text, so the language is chosen
            // when the message is needed and not when the object is built.
            return VaultL::t(QStringLiteral("Fingerprint unlock couldn't be saved in your keyring. Try again."),
                QStringLiteral("تعذّر حفظ فتح القفل بالبصمة في سلسلة مفاتيحك. حاول مرة أخرى."));
        })
    , m_sensor(std::move(sensor))
    , m_demo(demo)
    , m_clock(std::move(clock))
{ }

FingerprintUnlock& FingerprintUnlock::shared()
{
    // Built on the first call and kept for the rest of the run, so the demo choice is made once.
    // Keys live in the sensor's memory, which is why callers have to share this one instance.
    static FingerprintUnlock touch = [] {
        if (AppConfig::isDemo())
            return FingerprintUnlock(std::make_shared<MemorySecretStore>(), std::make_shared<NoBiometrics>(), true);
        // The desktop's authentication guards a key held in this application's memory alone.
        return FingerprintUnlock(std::make_shared<LibsecretStore>(), std::make_shared<PolkitBiometrics>(), false);
    }();
    return touch;
}

namespace {

// The title of the check's cancel button, where we draw the prompt.
QString usePassword()
{
    return VaultL::t(QStringLiteral("Use password"), QStringLiteral("استخدم كلمة المرور"));
}

} // namespace

QCoro::Task<void> FingerprintUnlock::prove(QString reason)
{
    // Demo is refused by itself, because isAvailable() can be true there through demoPretend while
    // no real check stands behind it.
    if (m_demo || !m_sensor || !isAvailable())
        throw BiometricError(BiometricError::Reason::unavailable, "the desktop's check is not set up");
    // The copy in the coroutine's frame keeps the sensor alive while the prompt is waiting for the
    // person.
    const std::shared_ptr<Biometrics> sensor = m_sensor;
    co_await sensor->prompt(std::move(reason),
        usePassword());
}

QString FingerprintUnlock::changedText()
{
    return VaultL::t(QStringLiteral("Fingerprint unlock needs setting up again, because the fingerprints on this computer changed. "
                                    "Unlock with your password."),
        QStringLiteral("يجب إعداد فتح القفل بالبصمة من جديد، لأن البصمات على هذا الحاسوب تغيّرت. افتح القفل بكلمة مرورك."));
}

QString FingerprintUnlock::keyGoneText()
{
    return VaultL::t(QStringLiteral("Type your password once: Rariv forgets its fingerprint key when it closes, "
                                    "and keeps a new one after this."),
        QStringLiteral("اكتب كلمة مرورك مرة واحدة: ينسى Rariv مفتاح البصمة عندما يُغلق، ويحفظ مفتاحًا جديدًا بعد ذلك."));
}

QString FingerprintUnlock::waitingText()
{
    return VaultL::t(QStringLiteral("Waiting for your fingerprint or your computer's password…"),
        QStringLiteral("في انتظار بصمتك أو كلمة مرور حاسوبك…"));
}

QString FingerprintUnlock::failureText(const BiometricError& error)
{
    using Reason = BiometricError::Reason;
    // Cancelling and choosing the password share one text, since both are the person's own choice.
    // The failed case leaves the switch for the general text at the end.
    switch (error.reason()) {
    case Reason::cancelled:
    case Reason::usePassword:
        return VaultL::t(QStringLiteral("The fingerprint check was cancelled. Type your password, or try again."),
            QStringLiteral("أُلغي التحقق بالبصمة. اكتب كلمة مرورك، أو حاول مرة أخرى."));
    case Reason::refused:
        return VaultL::t(QStringLiteral("Your computer refused the fingerprint check. Type your password instead."),
            QStringLiteral("رفض حاسوبك التحقق بالبصمة. اكتب كلمة مرورك بدلًا من ذلك."));
    case Reason::noAgent:
        return VaultL::t(QStringLiteral("Fingerprint unlock isn't set up: nothing on this desktop can ask for your "
                                        "fingerprint (no polkit agent). Type your password."),
            QStringLiteral("فتح القفل بالبصمة غير مُعدّ: لا شيء على سطح المكتب هذا يستطيع طلب بصمتك (لا وكيل polkit). "
                           "اكتب كلمة مرورك."));
    case Reason::unavailable:
        return VaultL::t(QStringLiteral("Fingerprint unlock isn't set up: Rariv's check isn't installed for polkit on "
                                        "this computer. Type your password."),
            QStringLiteral("فتح القفل بالبصمة غير مُعدّ: تحقق Rariv غير مثبّت لـ polkit على هذا الحاسوب. اكتب كلمة مرورك."));
    case Reason::failed:
        break;
    }
    return VaultL::t(QStringLiteral("The fingerprint check didn't work. Type your password instead."),
        QStringLiteral("لم ينجح التحقق بالبصمة. اكتب كلمة مرورك بدلًا من ذلك."));
}

QString FingerprintUnlock::missingText() const
{
    if (m_demo || isAvailable())
        return QString();
    // The cast gives null for a missing sensor and for one that is not polkit's. Both skip the two
    // questions below and end at the text that says there is no polkit.
    const auto* polkit = dynamic_cast<const PolkitBiometrics*>(m_sensor.get());
    // Polkit not asked yet: nothing to say about it.
    if (polkit && polkit->found() == PolkitBiometrics::Found::unknown)
        return QString();
    if (polkit && polkit->found() == PolkitBiometrics::Found::notRegistered)
        return VaultL::t(QStringLiteral("Fingerprint unlock isn't offered: Rariv's check isn't installed for polkit "
                                        "on this computer."),
            QStringLiteral("فتح القفل بالبصمة غير متاح: تحقق Rariv غير مثبّت لـ polkit على هذا الحاسوب."));
    return VaultL::t(QStringLiteral("Fingerprint unlock isn't offered: this desktop has no polkit to check it's you."),
        QStringLiteral("فتح القفل بالبصمة غير متاح: لا يوجد polkit على سطح المكتب هذا للتحقق من أنك أنت."));
}

QByteArray FingerprintUnlock::label(const QString& email)
{
    // Lower-casing makes an e-mail typed with capitals give the same bytes as one without. The box
    // is bound to these bytes, so changing the prefix or the casing would leave existing records
    // impossible to open.
    return (QStringLiteral("QV1 touch id:") + email.toLower()).toUtf8();
}

namespace {

// The box key is HKDF-SHA256 of the agreed secret alone: the fingerprint check guards the key.
VaultCrypto::HardwareLock lockFor(const QString& email)
{
    // Used by turnOn() to seal and by password() to open. All three values have to be equal both
    // times, or the box does not open.
    return {QByteArray(), QByteArrayLiteral("QV1 touch id"), FingerprintUnlock::label(email)};
}

} // namespace

bool FingerprintUnlock::isAvailable() const
{
    if (m_demo)
        return demoPretend;
    // Reports what the sensor knows at this moment without waiting. isOn() awaits the sensor's
    // first answer before it comes here.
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
    // Pretending to be on means that no password is needed, hence the reversed value.
    if (m_demo)
        co_return !demoPretend;
    const std::optional<Stored> record = co_await m_items.read<Stored>(std::move(email));
    // No record counts as needing the password too, so true does not by itself mean that
    // fingerprint unlock was ever turned on.
    if (!record || passwordDue(record->passwordAt, m_clock.since2001()))
        co_return true;
    co_return !m_sensor || !m_sensor->holds(record->enclave);
}

QCoro::Task<bool> FingerprintUnlock::keyGone(QString email)
{
    if (m_demo || !m_sensor)
        co_return false;
    const std::optional<Stored> record = co_await m_items.read<Stored>(std::move(email));
    // False without a record, where needsPassword() says true: only a record whose key is missing
    // calls for the explanation in keyGoneText().
    co_return record && !m_sensor->holds(record->enclave);
}

QCoro::Task<void> FingerprintUnlock::turnOn(QString email, QString password)
{
    // Comes before the demo return, so in demo mode this throws while demoPretend is false and
    // does nothing while it is true.
    if (!isAvailable())
        throw VaultError::locked();
    if (m_demo)
        co_return;
    const std::shared_ptr<Biometrics> sensor = m_sensor;
    const HardwareKeys::Made made = co_await sensor->makeKey();
    QByteArray plain = password.toUtf8();
    // Sealing takes only the public half, so no fingerprint is asked for while turning on. The
    // UTF-8 copy of the password is wiped right after, as it is not needed again.
    const VaultCrypto::HardwareSealed sealed = VaultCrypto::sealToHardware(plain, made.publicKey, lockFor(email));
    Crypto::wipe(plain);
    // Made apart from the wait: a braced temporary inside a co_await is destroyed twice by g++ 12.
    Stored record {made.data, sealed.once, sealed.box, m_clock.since2001()};
    // Storing comes last, so a failure while making the key or sealing leaves the store as it was.
    co_await m_items.write(std::move(record), email);
}

QCoro::Task<void> FingerprintUnlock::turnOff(QString email)
{
    // The key the record was sealed to goes with it.
    std::optional<Stored> record;
    // Read before the removal, because the record holds the only data here that tells the sensor
    // which key to forget.
    if (!m_demo)
        record = co_await m_items.read<Stored>(email);
    co_await m_items.remove(email);
    // Reached only once the removal has gone through. If that throws, the key stays and still
    // matches the record left in the store.
    if (record && m_sensor)
        m_sensor->forget(record->enclave);
}

QCoro::Task<void> FingerprintUnlock::passwordTyped(QString email, QString password)
{
    if (m_demo)
        co_return;
    const std::optional<Stored> record = co_await m_items.read<Stored>(email);
    if (!record)
        co_return;
    // The key is still held, so the sealed password can stay as it is and only the time of typing
    // is renewed.
    if (m_sensor && m_sensor->holds(record->enclave)) {
        co_await m_items.passwordTyped<Stored>(std::move(email), m_clock.since2001());
        co_return;
    }
    // The switch is on but its key went with an earlier run: seal again to a new one. Where the
    // check is not there now, the record stays for a later run that has it.
    if (!isAvailable())
        co_return;
    // Sealing again is an extra to an unlock by password that has already happened. A failure is
    // logged and not passed on, so it cannot spoil that unlock.
    try {
        co_await turnOn(email, password);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quenor-rariv: fingerprint unlock was not sealed again: %s\n", error.what());
    }
}

QCoro::Task<QString> FingerprintUnlock::password(QString email)
{
    if (m_demo)
        throw VaultError::locked();
    const auto record = co_await m_items.read<Stored>(email);
    // Tested before the prompt, so nobody is asked for a finger when there is nothing to open.
    if (!record || !m_sensor)
        throw VaultError::locked();
    // Nothing to open before the password was typed again in this run; the switch stays on.
    if (!m_sensor->holds(record->enclave))
        throw VaultError::server(0, keyGoneText());
    const QString reason = VaultL::t(QStringLiteral("unlock your Rariv"), QStringLiteral("فتح قفل Rariv"));
    const QString cancel = usePassword();
    // A check that does not pass is the sensor's answer, thrown as it is; the record stays.
    const BiometricPass pass = co_await m_sensor->prompt(reason, cancel);

    std::optional<QByteArray> plain;
    // Rebuilding the key needs the pass from the prompt, so this cannot run before the check. An
    // exception and an empty result from the opening are treated alike: plain stays empty and the
    // record is given up below.
    try {
        const auto key = m_sensor->rebuild(record->enclave, pass);
        plain = VaultCrypto::openFromHardware({record->once, record->sealed}, lockFor(email),
            [&key](const QByteArray& peer) { return key->agree(peer); });
    } catch (const std::exception&) {
        plain.reset();
    }
    if (!plain) {
        // The same record would fail at each later try, so it is removed along with its key before
        // the person is told to set up again.
        co_await turnOff(email);
        throw VaultError::server(0, changedText());
    }
    // The text is copied out before the bytes are wiped; the other order would return a ruined
    // password.
    const QString password = QString::fromUtf8(*plain);
    Crypto::wipe(*plain);
    co_return password;
}
