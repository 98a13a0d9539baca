#include "app/unlock/PinUnlock.h"
#include "app/unlock/FingerprintUnlock.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "platform/hardware/Biometrics.h"
#include "platform/hardware/HardwareKeys.h"
#include "platform/secrets/SecretStore.h"
#include "sharing/PasswordRelease.h"
#include "support/Pictures.h"
#include "support/RunTask.h"
#include "design/tokens/QNColor.h"
#include "design/messages/QNToast.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

const QString email = QStringLiteral("ana@example.org");
const QString password = QStringLiteral("correct horse battery staple");
const QString pin = QStringLiteral("482913");

struct Unlocks {
    // The members below are built from the store, sensor, chip and clock, so those must stay
    // declared before touch and pins.
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryBiometrics> sensor = std::make_shared<MemoryBiometrics>();
    std::shared_ptr<MemoryHardwareKeys> chip = std::make_shared<MemoryHardwareKeys>();
    TestClock clock {700000000};
    FingerprintUnlock touch {store, sensor, false, clock};
    PinUnlock pins {store, chip, false, clock};
    std::optional<QString> typed; // what the PIN alert answers
    int asked = 0;

    // Hands out pointers into this object and a lambda that captures it, so it must outlive the
    // release. release() ensures that by running the task to its end.
    PasswordRelease::Unlocks unlocks()
    {
        return {&touch, &pins, [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
                    ++asked;
                    co_return typed;
                }};
    }
    std::optional<QString> release() { return test::runTask(PasswordRelease::release(email, nullptr, unlocks())); }
};

} // namespace

TEST(PasswordRelease, ReleasesByFingerprintBeforeThePin)
{
    Unlocks u;
    EXPECT_EQ(u.release(), QString()) << "nothing on: the empty text at once";
    EXPECT_EQ(u.asked, 0);

    // The PIN is turned on as well, so the count of 0 at the end shows it was passed over and not
    // merely absent.
    test::runTask(u.pins.turnOn(email, password, pin));
    test::runTask(u.touch.turnOn(email, password));
    u.sensor->setAnswer(MemoryBiometrics::Answer::match);
    EXPECT_EQ(u.release(), password);
    u.sensor->setAnswer(MemoryBiometrics::Answer::cancel);
    EXPECT_EQ(u.release(), std::nullopt);
    EXPECT_EQ(u.asked, 0) << "the PIN is never asked while the fingerprint check is on";
}

TEST(PasswordRelease, ReleasesByPin)
{
    Unlocks u;
    test::runTask(u.pins.turnOn(email, password, pin));
    const struct {
        std::optional<QString> typed;
        std::optional<QString> released;
    } cases[] = {
        {std::nullopt, std::nullopt}, // cancelled
        {QStringLiteral("000000"), std::nullopt}, // wrong
        {pin, password},
    };
    // One fixture serves all three rounds, so a cancelled or wrong PIN must not block the right
    // one after it.
    for (const auto& c : cases) {
        u.typed = c.typed;
        EXPECT_EQ(u.release(), c.released);
    }
    EXPECT_EQ(u.asked, 3);
}

TEST(PasswordRelease, PasswordAlertHidesByItself)
{
    OffScreen::setOn(true);
    QPointer<QNAlertDialog> alert = PasswordRelease::passwordAlert(password, 50);
    alert->begin(nullptr, {});
    // Caps the wait at five seconds, so an alert that never closes fails the test and does not
    // hang it.
    QDeadlineTimer deadline(5000);
    while (alert && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(alert) << "answered and gone";
    OffScreen::setOn(false);
}

// With no way on to release the password, the warning says what to turn on first.
TEST(PasswordRelease, NothingOnWarningPictures)
{
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        QWidget window;
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(680, 160);
        QN::setLook(&window, look);
        window.show();
        Toast::warn(PasswordRelease::nothingOnText(), &window);
        test::checkedPicture(&window, QStringLiteral("password-nothing-on") + suffix);
    });
    VaultL::setArabicForTesting(false);
}
