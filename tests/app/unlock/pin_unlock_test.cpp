#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "core/VaultError.h"
#include "platform/crypto/Keys.h"
#include "support/PlainTpm.h"
#include "support/RunTask.h"
#include "support/SoftwareTpm.h"
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

using VaultPinLock::Problem;
using VaultPinLock::Sealed;

namespace {

const QString email = QStringLiteral("ana@example.org");
const QString password = QStringLiteral("correct horse battery stäple");
const QString pin = QStringLiteral("480263");

// A chip key in plain memory, for the pure model.
struct Chip {
    Crypto::KeyPair pair = Crypto::P256::generate();
    int calls = 0;
    VaultPinLock::Agree agree()
    {
        return [this](const QByteArray& peer) {
            ++calls;
            return *Crypto::P256::agree(pair.privateKey, peer);
        };
    }
    Sealed seal(const QString& with = pin, const QString& mail = email)
    {
        return VaultPinLock::seal(password, with, mail, QByteArrayLiteral("chip"), pair.publicKey, 700000000);
    }
};

Problem problemOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const Problem& problem) {
        return problem;
    }
    ADD_FAILURE() << "no problem thrown";
    return Problem::gone();
}

} // namespace

TEST(PinLock, CheckRules)
{
    const std::vector<std::pair<QString, std::optional<Problem>>> cases = {
        {QStringLiteral("48026"), Problem::notSixDigits()},
        {QStringLiteral("4802631"), Problem::notSixDigits()},
        {QStringLiteral("48a263"), Problem::notSixDigits()},
        {QStringLiteral("480 63"), Problem::notSixDigits()},
        {QStringLiteral("４８０２６３"), Problem::notSixDigits()}, // full-width
        {QStringLiteral("٤٨٠٢٦٣"), Problem::notSixDigits()}, // Arabic-Indic
        {QStringLiteral("777777"), Problem::tooEasy()},
        {QStringLiteral("737373"), Problem::tooEasy()},
        {QStringLiteral("012345"), Problem::tooEasy()},
        {QStringLiteral("456789"), Problem::tooEasy()},
        {QStringLiteral("987654"), Problem::tooEasy()},
        {QStringLiteral("543210"), Problem::tooEasy()},
        {QStringLiteral("789012"), std::nullopt}, // wraps from 9 to 0: not a run
        {QStringLiteral("123123"), Problem::tooEasy()},
        {QStringLiteral("121212"), Problem::tooEasy()},
        {QStringLiteral("696969"), Problem::tooEasy()},
        {QStringLiteral("112233"), Problem::tooEasy()},
        {QStringLiteral("123321"), Problem::tooEasy()},
        {QStringLiteral("102030"), Problem::tooEasy()},
        {QStringLiteral("147258"), Problem::tooEasy()},
        {QStringLiteral("159357"), Problem::tooEasy()},
        {pin, std::nullopt},
    };
    for (const auto& [candidate, expected] : cases)
        EXPECT_EQ(VaultPinLock::check(candidate), expected) << candidate.toStdString();
}

TEST(PinLock, TextsInBothLanguages)
{
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(Problem::wrong(1).description(),
        QStringLiteral("That PIN isn't right. One more try, then Rariv asks for your password."));
    EXPECT_EQ(Problem::wrong(3).description(), QStringLiteral("That PIN isn't right. 3 tries left."));
    EXPECT_EQ(Problem::notSixDigits().description(), QStringLiteral("A PIN is 6 digits."));
    VaultL::setArabicForTesting(true);
    EXPECT_NE(Problem::wrong(1).description(), Problem::wrong(2).description());
    EXPECT_FALSE(Problem::gone().description().contains(QLatin1String("PINs")));
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(PinLock, SealAndOpen)
{
    Chip chip;
    const Sealed first = chip.seal();
    const Sealed second = chip.seal();
    EXPECT_NE(first.once, second.once);
    EXPECT_NE(first.sealed, second.sealed);
    EXPECT_EQ(first.once.size(), 64);
    EXPECT_EQ(first.sealed.size(), 12 + password.toUtf8().size() + 16);
    EXPECT_EQ(first.wrongTries, 0);
    EXPECT_EQ(Sealed::fromJson(first.toJson()), first);

    // The e-mail's letter case does not matter; another e-mail is a wrong try.
    auto opened = VaultPinLock::open(first, pin, QStringLiteral("ANA@Example.org"), chip.agree());
    EXPECT_EQ(opened.password, password);
    EXPECT_EQ(opened.record, first);
    opened = VaultPinLock::open(first, pin, QStringLiteral("bo@example.org"), chip.agree());
    EXPECT_EQ(opened.problem, Problem::wrong(4));
    EXPECT_FALSE(opened.password);

    EXPECT_EQ(problemOf([&] { chip.seal(QStringLiteral("111111")); }), Problem::tooEasy());
    EXPECT_EQ(problemOf([&] { chip.seal(QStringLiteral("12345")); }), Problem::notSixDigits());
}

TEST(PinLock, CountsWrongTriesUntilGone)
{
    Chip chip;
    Sealed record = chip.seal();
    for (const qint64 left : {4, 3, 2, 1}) {
        const auto opened = VaultPinLock::open(record, QStringLiteral("000001"), email, chip.agree());
        ASSERT_TRUE(opened.record);
        EXPECT_EQ(opened.problem, Problem::wrong(left));
        record = *opened.record;
    }
    // With 4 wrong tries the right PIN still opens and resets the count.
    auto opened = VaultPinLock::open(record, pin, email, chip.agree());
    EXPECT_EQ(opened.password, password);
    EXPECT_EQ(opened.record->wrongTries, 0);
    opened = VaultPinLock::open(record, QStringLiteral("000001"), email, chip.agree());
    EXPECT_EQ(opened.problem, Problem::gone());
    EXPECT_FALSE(opened.record);

    // Used up: gone without asking the chip, even with the right PIN. A mis-shaped PIN is no try.
    record.wrongTries = 5;
    chip.calls = 0;
    EXPECT_EQ(VaultPinLock::open(record, pin, email, chip.agree()).problem, Problem::gone());
    EXPECT_EQ(chip.calls, 0);
    record.wrongTries = 2;
    opened = VaultPinLock::open(record, QStringLiteral("12a456"), email, chip.agree());
    EXPECT_EQ(opened.problem, Problem::notSixDigits());
    EXPECT_EQ(opened.record, record);
}

TEST(PinLock, DamagedRecordsAndRefusingChipsCountAsWrongTries)
{
    Chip chip;
    const Sealed good = chip.seal();
    Sealed badOnce = good;
    badOnce.once.chop(1);
    Sealed shortBox = good;
    shortBox.sealed = shortBox.sealed.left(27);
    for (const Sealed& record : {badOnce, shortBox})
        EXPECT_EQ(VaultPinLock::open(record, pin, email, chip.agree()).problem, Problem::wrong(4));
    const auto refusing = [](const QByteArray&) -> Crypto::SecretBytes { throw std::runtime_error("no"); };
    EXPECT_EQ(VaultPinLock::open(good, pin, email, refusing).problem, Problem::wrong(4));
    EXPECT_FALSE(Sealed::fromJson(QByteArrayLiteral(R"({"chipKey":"","once":"","sealed":"","wrongTries":1.5,)"
                                                    R"("passwordAt":1})")));
}

namespace {

struct PinFixture {
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryHardwareKeys> chip = std::make_shared<MemoryHardwareKeys>();
    TestClock clock {700000000};
    PinUnlock unlock {store, chip, false, clock};

    Problem tryPin(const QString& typed)
    {
        return problemOf([&] { test::runTask(unlock.password(email, typed)); });
    }
    Sealed stored() { return *Sealed::fromJson(*test::runTask(store->find(PinUnlock::service, email))); }
};

} // namespace

TEST(PinUnlock, OnOffAndPasswordAge)
{
    PinFixture f;
    EXPECT_TRUE(f.unlock.isAvailable());
    EXPECT_FALSE(test::runTask(f.unlock.isOn(email)));
    EXPECT_TRUE(test::runTask(f.unlock.needsPassword(email)));
    test::runTask(f.unlock.turnOn(QStringLiteral("Ana@Example.org"), password, pin));
    EXPECT_TRUE(test::runTask(f.unlock.isOn(email)));
    EXPECT_FALSE(test::runTask(f.unlock.needsPassword(QStringLiteral("ANA@EXAMPLE.ORG"))));
    EXPECT_EQ(f.store->count(), 1);

    f.clock.advance(FingerprintUnlock::passwordEvery);
    EXPECT_FALSE(test::runTask(f.unlock.needsPassword(email)));
    f.clock.advance(1);
    EXPECT_TRUE(test::runTask(f.unlock.needsPassword(email)));
    EXPECT_EQ(f.tryPin(QStringLiteral("000001")), Problem::wrong(4));
    test::runTask(f.unlock.passwordTyped(email));
    EXPECT_FALSE(test::runTask(f.unlock.needsPassword(email)));
    EXPECT_EQ(f.stored().wrongTries, 1); // the count stays

    // An easy PIN is refused and leaves the record as it was.
    const Sealed before = f.stored();
    EXPECT_EQ(problemOf([&] { test::runTask(f.unlock.turnOn(email, password, QStringLiteral("123456"))); }),
        Problem::tooEasy());
    EXPECT_EQ(f.stored(), before);

    test::runTask(f.unlock.turnOff(email));
    EXPECT_FALSE(test::runTask(f.unlock.isOn(email)));
    EXPECT_TRUE(test::runTask(f.unlock.needsPassword(email)));
}

TEST(PinUnlock, WrongTriesAreStoredAndFiveEndThePin)
{
    PinFixture f;
    test::runTask(f.unlock.turnOn(email, password, pin));
    EXPECT_EQ(f.tryPin(QStringLiteral("000001")), Problem::wrong(4));
    EXPECT_EQ(f.tryPin(QStringLiteral("000001")), Problem::wrong(3));
    EXPECT_EQ(f.tryPin(QStringLiteral("00001")), Problem::notSixDigits());
    EXPECT_EQ(f.stored().wrongTries, 2);
    EXPECT_EQ(f.tryPin(QStringLiteral("000001")), Problem::wrong(2));
    EXPECT_EQ(test::runTask(f.unlock.password(email, pin)), password);
    EXPECT_EQ(f.stored().wrongTries, 0);

    for (const qint64 left : {4, 3, 2, 1})
        EXPECT_EQ(f.tryPin(QStringLiteral("000001")), Problem::wrong(left));
    EXPECT_EQ(f.tryPin(QStringLiteral("000001")), Problem::gone());
    EXPECT_EQ(f.store->count(), 0);
    EXPECT_EQ(f.tryPin(pin), Problem::gone());
}

TEST(PinUnlock, AStoreThatRefusesWritesGetsNoAnswer)
{
    PinFixture f;
    test::runTask(f.unlock.turnOn(email, password, pin));
    f.store->setFailWrites(true);
    // Neither a wrong nor the right PIN is answered while the try cannot be noted.
    for (const QString& typed : {QStringLiteral("000001"), pin}) {
        try {
            test::runTask(f.unlock.password(email, typed));
            ADD_FAILURE() << "answered without noting the try";
        } catch (const VaultError& error) {
            EXPECT_EQ(error.message(), PinUnlock::notNotedText());
        }
    }
    f.store->setFailWrites(false);
    EXPECT_EQ(f.stored().wrongTries, 0);
    // Turning on against a refusing store says so, instead of pretending the PIN is on.
    f.store->setFailWrites(true);
    EXPECT_THROW(test::runTask(f.unlock.turnOn(email, password, QStringLiteral("480264"))), VaultError);
}

TEST(PinUnlock, WithoutHardwareOrUnderDemo)
{
    auto store = std::make_shared<MemorySecretStore>();
    auto chip = std::make_shared<MemoryHardwareKeys>();
    chip->setAvailable(false);
    PinUnlock noChip(store, chip, false);
    EXPECT_FALSE(noChip.isAvailable());
    EXPECT_THROW(test::runTask(noChip.turnOn(email, password, pin)), VaultError);

    PinUnlock demo(store, std::make_shared<MemoryHardwareKeys>(), true);
    EXPECT_FALSE(demo.isAvailable());
    EXPECT_THROW(test::runTask(demo.turnOn(email, password, pin)), VaultError);
    EXPECT_EQ(problemOf([&] { test::runTask(demo.password(email, pin)); }), Problem::gone());

    EXPECT_FALSE(TpmHardwareKeys(QStringLiteral("device:/nonexistent/tpmrm9")).isAvailable());

    // A key the chip can no longer rebuild costs no try.
    PinFixture f;
    test::runTask(f.unlock.turnOn(email, password, pin));
    f.chip->reset();
    EXPECT_THROW(test::runTask(f.unlock.password(email, pin)), HardwareKeyError);
    EXPECT_EQ(f.stored().wrongTries, 0);

    // A chip that fails or is locked out during the agreement: the chip's error, not "wrong PIN",
    // and the try counts.
    for (const bool lockedOut : {false, true}) {
        PinFixture g;
        test::runTask(g.unlock.turnOn(email, password, pin));
        g.chip->setRefuseAgreement(!lockedOut);
        g.chip->setLockedOut(lockedOut);
        try {
            test::runTask(g.unlock.password(email, pin));
            ADD_FAILURE() << "opened with the chip refusing";
        } catch (const HardwareKeyError& error) {
            EXPECT_EQ(
                error.kind(), lockedOut ? HardwareKeyError::Kind::lockedOut : HardwareKeyError::Kind::unreachable);
        }
        EXPECT_EQ(g.stored().wrongTries, 1);
        g.chip->setRefuseAgreement(false);
        g.chip->setLockedOut(false);
        EXPECT_EQ(test::runTask(g.unlock.password(email, pin)), password);
        EXPECT_EQ(g.stored().wrongTries, 0);
    }
}

// A record whose key was made without the PIN (the earlier form) is not opened again: it is
// removed without a try, and the person is told why in one line.
TEST(PinUnlock, ARecordOfTheEarlierFormIsRemovedWithItsReason)
{
    PinFixture f;
    const HardwareKeys::Made old = f.chip->make();
    const Sealed record = VaultPinLock::seal(password, pin, email, old.data, old.publicKey, 700000000);
    test::runTask(f.store->store(PinUnlock::service, email, record.toJson(), PinUnlock::itemLabel));
    ASSERT_TRUE(test::runTask(f.unlock.isOn(email)));
    try {
        test::runTask(f.unlock.password(email, pin));
        ADD_FAILURE() << "opened a record of the earlier form";
    } catch (const HardwareKeyError& error) {
        EXPECT_EQ(error.kind(), HardwareKeyError::Kind::outdated);
        VaultL::setArabicForTesting(false);
        EXPECT_EQ(PinUnlock::chipText(error),
            QStringLiteral("PIN unlock is now checked by this computer's security "
                           "chip, so your old PIN was removed. Unlock with your "
                           "password, then set a new PIN."));
    }
    EXPECT_EQ(f.chip->agreements(), 0);
    EXPECT_FALSE(test::runTask(f.unlock.isOn(email)));
}

// Each kind of chip failure has its own words in both languages; the TPM stack's English detail
// never reaches the person.
TEST(PinUnlock, ChipFailuresInThePersonsLanguage)
{
    using Kind = HardwareKeyError::Kind;
    const std::string detail = "the TPM refused the key agreement: tpm:warn(2.0): authorizations for objects";
    for (const Kind kind : {Kind::wrongPin, Kind::lockedOut, Kind::unreachable, Kind::outdated, Kind::other}) {
        const HardwareKeyError error(detail, kind);
        VaultL::setArabicForTesting(false);
        const QString english = PinUnlock::chipText(error);
        VaultL::setArabicForTesting(true);
        const QString arabic = PinUnlock::chipText(error);
        const QString setting = PinUnlock::chipText(error, false);
        VaultL::setArabicForTesting(false);
        EXPECT_NE(english, arabic);
        for (const QString& text : {english, arabic, setting})
            EXPECT_FALSE(text.contains(QStringLiteral("tpm")) || text.contains(QStringLiteral("refused the key")))
                << text.toStdString();
        // One Arabic word for the PIN, and none for the English one.
        EXPECT_FALSE(arabic.contains(QStringLiteral("PIN")));
        EXPECT_TRUE(arabic.contains(QStringLiteral("سري")) || kind == Kind::unreachable) << arabic.toStdString();
        // Setting a PIN is not unlocking: no advice to unlock with the password.
        if (kind != Kind::outdated) {
            EXPECT_FALSE(setting.contains(QStringLiteral("افتح القفل")));
        }
    }
}

// Against the chip itself. Another program of the user reads the record from the keyring and
// guesses through the TPM with nothing of this program: the chip stops it at its lockout and the
// right PIN is not found. A record written back with fewer wrong tries gets no tries back from the
// chip: the count the person sees starts again, the chip's does not.
TEST(PinUnlock, TheChipCountsWhatTheRecordForgets)
{
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    test::PlainTpm other(tpm.tcti());
    other.setLockoutRules(3, 1000, 1000); // the software TPM's own rules, stated
    auto store = std::make_shared<MemorySecretStore>();
    PinUnlock unlock(store, std::make_shared<TpmHardwareKeys>(tpm.tcti()), false);
    const auto tryPin
        = [&](const QString& typed) { return problemOf([&] { test::runTask(unlock.password(email, typed)); }); };
    test::runTask(unlock.turnOn(email, password, pin));
    const QByteArray written = *test::runTask(store->find(PinUnlock::service, email));

    EXPECT_EQ(tryPin(QStringLiteral("000001")), Problem::wrong(4));
    EXPECT_EQ(tryPin(QStringLiteral("000002")), Problem::wrong(3));
    test::runTask(store->store(PinUnlock::service, email, written, PinUnlock::itemLabel));
    EXPECT_EQ(tryPin(QStringLiteral("000003")), Problem::wrong(4));
    EXPECT_EQ(other.failedTries(), 3u);
    // The chip's lockout: the right PIN too is refused, and the person is told so.
    try {
        test::runTask(unlock.password(email, pin));
        ADD_FAILURE() << "opened past the chip's lockout";
    } catch (const HardwareKeyError& error) {
        EXPECT_EQ(error.kind(), HardwareKeyError::Kind::lockedOut);
        VaultL::setArabicForTesting(false);
        EXPECT_TRUE(PinUnlock::chipText(error).startsWith(
            QStringLiteral("This computer's security chip has had too many wrong PINs")));
    }

    // The attacker, with the record as the keyring gives it to any program of the user.
    const QByteArray chipKey = QByteArray::fromBase64(
        QJsonDocument::fromJson(written).object().value(QStringLiteral("chipKey")).toString().toLatin1());
    const QByteArray peer = Crypto::P256::generate().publicKey;
    bool found = false;
    for (const QString& guess : {QStringLiteral("111111"), pin, QStringLiteral("222222")})
        found = found || other.guess(chipKey, guess, peer) == test::PlainTpm::Answer::agreed;
    EXPECT_FALSE(found);
    EXPECT_EQ(other.failedTries(), 3u);

    // The chip gone: asking it says so, and what is remembered follows.
    EXPECT_TRUE(unlock.isAvailable());
    tpm.stop();
    EXPECT_FALSE(test::runTask(unlock.chipAnswers()));
    EXPECT_FALSE(unlock.isAvailable());
}

namespace {

// The memory chip, noting the thread of every call that would wait on a real chip.
class WatchedChip : public MemoryHardwareKeys {
public:
    bool isAvailable() const override { return seen(), MemoryHardwareKeys::isAvailable(); }
    Made makeForPin(const QString& typed) override { return seen(), MemoryHardwareKeys::makeForPin(typed); }
    std::unique_ptr<HardwareKey> rebuildForPin(const QByteArray& data, const QString& typed) override
    {
        struct Watched : HardwareKey {
            const WatchedChip& chip;
            std::unique_ptr<HardwareKey> key;
            Watched(const WatchedChip& c, std::unique_ptr<HardwareKey> k)
                : chip(c)
                , key(std::move(k))
            { }
            Crypto::SecretBytes agree(const QByteArray& peer) override { return chip.seen(), key->agree(peer); }
        };
        seen();
        return std::make_unique<Watched>(*this, MemoryHardwareKeys::rebuildForPin(data, typed));
    }

    mutable QList<QThread*> threads;

private:
    void seen() const { threads.append(QThread::currentThread()); }
};

} // namespace

// Every call that waits on the chip runs on one thread of the chip's own, not the main thread.
TEST(PinUnlock, TheChipIsAskedOffTheMainThread)
{
    auto chip = std::make_shared<WatchedChip>();
    PinUnlock unlock(std::make_shared<MemorySecretStore>(), chip, false);
    EXPECT_TRUE(test::runTask(unlock.chipAnswers()));
    test::runTask(unlock.turnOn(email, password, pin));
    EXPECT_EQ(test::runTask(unlock.password(email, pin)), password);
    EXPECT_EQ(problemOf([&] { test::runTask(unlock.password(email, QStringLiteral("000001"))); }), Problem::wrong(4));
    ASSERT_EQ(chip->threads.size(), 7); // asked twice, made, then rebuilt and agreed twice
    for (QThread* thread : chip->threads) {
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
        EXPECT_EQ(thread, chip->threads.first());
    }
}

TEST(PinUnlock, NewPinAnswers)
{
    VaultL::setArabicForTesting(false);
    using NewPin = PinUnlock::NewPin;
    EXPECT_EQ(PinUnlock::newPinAnswer(false, pin, pin), NewPin {});
    EXPECT_EQ(PinUnlock::newPinAnswer(true, pin, pin), (NewPin {pin, std::nullopt}));
    EXPECT_EQ(PinUnlock::newPinAnswer(true, QStringLiteral("12345"), QStringLiteral("12345")),
        (NewPin {std::nullopt, QStringLiteral("A PIN is 6 digits.")}));
    EXPECT_EQ(PinUnlock::newPinAnswer(true, pin, QStringLiteral("12")),
        (NewPin {std::nullopt, QStringLiteral("The two PINs are different.")}));
    VaultL::setArabicForTesting(std::nullopt);
}
