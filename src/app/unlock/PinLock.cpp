/*
 * Judges PINs, seals a password under a PIN and a hardware key, and works out what one try at
 * opening does to the record. seal() and open() meet in lockFor(), which mixes the PIN into the
 * box key, so a wrong PIN shows itself only as a box that does not open. Nothing is stored here:
 * open() hands back the record as it should now be, and its caller has to write or remove it.
 * Refusals travel as Problem values, which seal() throws and open() returns.
 */
#include "app/unlock/PinLock.h"

#include "core/records/VaultJson.h"
#include "text/VaultL.h"
#include "platform/Codec.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/crypto/Hash.h"

#include <QSet>
#include <nlohmann/json.hpp>

namespace VaultPinLock {

namespace {

using Json = nlohmann::ordered_json;

} // namespace

// Gives nullopt both when textAt() finds no text under the key and when that text does not decode.
// FingerprintUnlock reads its own record through this function too.
std::optional<QByteArray> base64Field(const Json& object, const char* key)
{
    const std::optional<QString> text = VaultJson::textAt(object, key);
    if (!text)
        return std::nullopt;
    return Codec::fromBase64(*text);
}

// The wrong-try count is stored with the sealed box, so closing the application does not give the
// person fresh tries.
QByteArray Sealed::toJson() const
{
    Json object = Json::object();
    object["chipKey"] = Codec::base64(chipKey).toStdString();
    object["once"] = Codec::base64(once).toStdString();
    object["sealed"] = Codec::base64(sealed).toStdString();
    object["wrongTries"] = wrongTries;
    object["passwordAt"] = passwordAt;
    return QByteArray::fromStdString(object.dump());
}

std::optional<Sealed> Sealed::fromJson(const QByteArray& json)
{
    const Json object = Json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto chipKey = base64Field(object, "chipKey");
    const auto once = base64Field(object, "once");
    const auto sealed = base64Field(object, "sealed");
    const auto tries = object.find("wrongTries");
    const auto at = object.find("passwordAt");
    // The count must be a JSON integer, so 2 is read and 2.0 makes the whole record unreadable.
    // The time may be either kind of number.
    if (!chipKey || !once || !sealed || tries == object.end() || !tries->is_number_integer() || at == object.end()
        || !at->is_number())
        return std::nullopt;
    return Sealed {*chipKey, *once, *sealed, tries->get<qint64>(), at->get<double>()};
}

QString Problem::description() const
{
    switch (m_case) {
    case Case::wrong:
        // One try left has a sentence of its own, since the general one would read "1 tries left".
        if (m_triesLeft == 1)
            return VaultL::t(QStringLiteral("That PIN isn't right. One more try, then Rariv asks for your password."),
                QStringLiteral("هذا الرقم السري غير صحيح. محاولة واحدة أخرى، ثم تطلب Rariv كلمة مرورك."));
        return VaultL::t(
            QStringLiteral("That PIN isn't right. ") + QString::number(m_triesLeft) + QStringLiteral(" tries left."),
            QStringLiteral("هذا الرقم السري غير صحيح. بقيت ")
                + VaultL::count(m_triesLeft, {}, {},
                    {QStringLiteral("محاولة واحدة"), QStringLiteral("محاولتان"), QStringLiteral("محاولات"),
                        QStringLiteral("محاولة")})
                + QLatin1Char('.'));
    case Case::notSixDigits:
        return VaultL::t(QStringLiteral("A PIN is 6 digits."), QStringLiteral("الرقم السري من 6 أرقام."));
    case Case::tooEasy:
        return VaultL::t(QStringLiteral("That PIN is too easy to guess. Avoid repeats and runs like 123456."),
            QStringLiteral("هذا الرقم السري سهل التخمين. تجنّب التكرار والتسلسلات مثل 123456."));
    case Case::gone:
        return VaultL::t(QStringLiteral("Too many wrong PINs, so the PIN is off on this computer. Unlock with your "
                                        "password, then set a new PIN."),
            QStringLiteral("محاولات خاطئة كثيرة، لذا أُوقف الرقم السري على هذا الحاسوب. افتح القفل بكلمة مرورك، ثم اختر "
                           "رقمًا سريًا جديدًا."));
    }
    return {};
}

// The text is kept in the mutable m_what because the returned pointer needs storage that outlives
// the call. It holds until what() is called again on this object or the object is gone.
const char* Problem::what() const noexcept
{
    // English for logs and developers: never the PIN itself.
    switch (m_case) {
    case Case::wrong:
        m_what = "wrong PIN, " + std::to_string(m_triesLeft) + " tries left";
        break;
    case Case::notSixDigits:
        m_what = "a PIN is 6 digits";
        break;
    case Case::tooEasy:
        m_what = "the PIN is too easy";
        break;
    case Case::gone:
        m_what = "the PIN is off";
        break;
    }
    return m_what.c_str();
}

// Runs from the cheapest test to the most particular: length, digits, variety, runs, then the
// list. Form comes before ease, because open() lets a too easy PIN through but stops at one that
// is not six digits.
std::optional<Problem> check(const QString& pin)
{
    // Six UTF-16 units that are each an ASCII digit are six user-perceived characters; anything
    // else (a combining mark, a full-width or Arabic-Indic digit) fails this test either way.
    if (pin.size() != 6)
        return Problem::notSixDigits();
    int digits[6];
    for (int i = 0; i < 6; ++i) {
        const QChar c = pin.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Problem::notSixDigits();
        // Turns the character into its value, '7' into 7, so that neighbours can be subtracted
        // below.
        digits[i] = c.unicode() - '0';
    }
    QSet<int> distinct;
    for (int d : digits)
        distinct.insert(d);
    // Two different digits or fewer are refused wherever they stand: 112211 has two and fails,
    // while 112233 has three and goes on to the next tests.
    if (distinct.size() <= 2)
        return Problem::tooEasy();
    bool rising = true;
    bool falling = true;
    // Each flag survives only if all five steps agree: 123456 steps by 1 throughout and 654321 by
    // -1. There is no wrapping round, so in 890123 the step from 9 to 0 is -9 and clears both
    // flags.
    for (int i = 1; i < 6; ++i) {
        rising = rising && digits[i] - digits[i - 1] == 1;
        falling = falling && digits[i] - digits[i - 1] == -1;
    }
    if (rising || falling)
        return Problem::tooEasy();
    // Common PINs the two rules above do not all catch: a triple said twice, a pair said three
    // times, three rising doubles, a triple and its mirror, rising digits each followed by a zero,
    // and shapes traced on a telephone keypad (down its columns; along its diagonals).
    static const QSet<QString> common = {
        QStringLiteral("123123"),
        QStringLiteral("121212"),
        QStringLiteral("696969"),
        QStringLiteral("112233"),
        QStringLiteral("123321"),
        QStringLiteral("102030"),
        QStringLiteral("147258"),
        QStringLiteral("159357"),
    };
    // 147258 shows why the list is needed: it has six different digits and steps of 3, 3, -5, 3,
    // 3, so neither rule above stops it.
    if (common.contains(pin))
        return Problem::tooEasy();
    return std::nullopt;
}

QByteArray label(const QString& email)
{
    return (QStringLiteral("QV1 pin:") + email.toLower()).toUtf8();
}

namespace {

// The box key is HKDF-SHA256 of the agreed secret, salted with the digest of
// "QV1 pin:<email>:<pin>", so the hardware key alone does not open the box.
VaultCrypto::HardwareLock lockFor(const QString& pin, const QString& email)
{
    // Each PIN gives another salt and so another box key. The e-mail is lower-cased as in label(),
    // so its casing cannot lock out the right PIN.
    QByteArray saltText = (QStringLiteral("QV1 pin:") + email.toLower() + QLatin1Char(':') + pin).toUtf8();
    VaultCrypto::HardwareLock lock {Crypto::sha256(saltText), QByteArrayLiteral("QV1 pin lock"), label(email)};
    // This text holds the PIN in the clear; only its digest is needed from here on.
    Crypto::wipe(saltText);
    return lock;
}

} // namespace

Sealed seal(const QString& password, const QString& pin, const QString& email, const QByteArray& chipKey,
    const QByteArray& chipPublic, double now)
{
    // A PIN that is too easy is refused here as well as a malformed one, whereas open() refuses
    // only the malformed.
    if (const auto problem = check(pin))
        throw *problem;
    QByteArray plain = password.toUtf8();
    const VaultCrypto::HardwareSealed sealed = VaultCrypto::sealToHardware(plain, chipPublic, lockFor(pin, email));
    Crypto::wipe(plain);
    // Starts with no wrong tries and with now as the time of typing, since the password has just
    // been supplied. chipKey is carried along unread, for rebuilding the key later.
    return Sealed {chipKey, sealed.once, sealed.box, 0, now};
}

Opened open(const Sealed& record, const QString& pin, const QString& email, const Agree& agree)
{
    // A record that already has five wrong tries is finished, and neither the PIN nor the hardware
    // key is tried. The empty record tells the caller to remove it.
    if (record.wrongTries >= maxTries)
        return {std::nullopt, std::nullopt, Problem::gone()};
    // A slip such as five digits costs no try, so the record goes back unchanged. A too easy PIN
    // is tried and counted like another, because only choosing one is forbidden.
    if (const auto problem = check(pin); problem && problem->kind() == Problem::Case::notSixDigits)
        return {std::nullopt, record, *problem};

    std::optional<QByteArray> plain;
    try {
        plain = VaultCrypto::openFromHardware({record.once, record.sealed}, lockFor(pin, email), agree);
    } catch (...) {
        // A refusing hardware key is indistinguishable from a wrong PIN, and counts as one.
        plain.reset();
    }
    if (plain) {
        // The right PIN clears the count, so earlier slips do not add up across unlocks. The
        // caller has to store this record for that to last.
        Sealed opened = record;
        opened.wrongTries = 0;
        const QString password = QString::fromUtf8(*plain);
        Crypto::wipe(*plain);
        return {password, opened, std::nullopt};
    }
    // With 3 wrong tries before, count is 4 and left is 1, so the record lives on with one try.
    // With 4 before, count is 5 and left is 0, and the record is finished. PinUnlock::password()
    // stores the raised count beforehand but passes in the record as read, so both reach the same
    // number.
    const qint64 count = record.wrongTries + 1;
    const qint64 left = maxTries - count;
    if (left > 0) {
        Sealed counted = record;
        counted.wrongTries = count;
        return {std::nullopt, counted, Problem::wrong(left)};
    }
    return {std::nullopt, std::nullopt, Problem::gone()};
}

} // namespace VaultPinLock
