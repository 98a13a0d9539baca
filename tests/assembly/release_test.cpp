// Releasing the Rariv password ("Show my Rariv password…", the phone link) with the quicker unlocks
// the application itself makes: Debian's polkitd on a private system bus for the fingerprint
// (with-polkitd.sh), a software TPM for the PIN, the secret store in a private session
// (ctest -R assembly_release). Fingerprint first, else the PIN, else nothing to release.
#include "Assembled.h"

#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "platform/WaitFor.h"
#include "sharing/PasswordRelease.h"
#include "support/English.h"
#include "support/PolkitStandIn.h"
#include "support/RunTask.h"
#include "support/SoftwareTpm.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace releaseassembly {

namespace polkit = test::polkit;

const QString email = QStringLiteral("release@example.org");
const QString password = QStringLiteral("correct horse battery staple");
const QString pin = QStringLiteral("582946");

QNAlertDialog* openAlert(const QString& name = {})
{
    auto* alert = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
    if (!alert || alert->isAnswered() || (!name.isEmpty() && alert->objectName() != name))
        return nullptr;
    return alert;
}

// One release over the window, as the Security page's button and the phone link ask for it. `typed`
// answers the PIN alert when it comes (none: Cancel); whether it came is noted.
struct Released {
    std::optional<QString> outcome;
    bool pinAsked = false;
};

Released release(QWidget* window, const std::optional<QString>& typed)
{
    Released released;
    std::optional<std::optional<QString>> done;
    auto task = [&]() -> QCoro::Task<void> { done = co_await PasswordRelease::release(email, window); };
    auto running = task();
    test::waitFor([&] {
        if (done)
            return true;
        QNAlertDialog* alert = openAlert();
        if (!alert || alert->objectName() != QStringLiteral("typePinAlert"))
            return false;
        released.pinAsked = true;
        if (typed) {
            for (QLineEdit* field : alert->findChildren<QLineEdit*>())
                field->setText(*typed);
            alert->answer(QNAlertDialog::firstButton);
        } else {
            alert->answer(QNAlertDialog::firstButton + 1);
        }
        return false;
    }, 30000);
    EXPECT_TRUE(done.has_value()) << "the release ended";
    released.outcome = done.value_or(std::nullopt);
    return released;
}

} // namespace releaseassembly

struct RealPolkitRelease : test::English { };

TEST_F(RealPolkitRelease, FingerprintElsePinElseNothing)
{
    using namespace releaseassembly;
    RARIV_REQUIRE_REAL_POLKIT();
    if (qEnvironmentVariable("RARIV_PRIVATE_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs a private session bus and keyring: ctest -R assembly_release";
    test::SoftwareTpm tpm;
    RARIV_REQUIRE_SOFTWARE_TPM(tpm);
    // Read once, when the application first asks for its PIN unlock.
    qputenv("RARIV_TPM_TCTI", tpm.tcti().toUtf8());
    polkit::answer(QStringLiteral("yes"));
    AppDelegate* delegate = test::launchedQuietly();
    QWidget* window = delegate->mainWindow();
    ASSERT_TRUE(window);
    OffScreen::setOn(true);
    FingerprintUnlock& touch = FingerprintUnlock::shared();
    PinUnlock& pins = PinUnlock::shared();
    ASSERT_TRUE(test::waitFor([&touch] { return touch.isAvailable(); })) << "polkit lists the installed action";
    ASSERT_TRUE(pins.isAvailable()) << "the software TPM makes the PIN available";

    // Neither on: nothing to release, at once, and nothing asked.
    Released none = release(window, pin);
    EXPECT_EQ(none.outcome, QString());
    EXPECT_FALSE(none.pinAsked);

    // The PIN alone: the PIN is asked (not the password); Cancel releases nothing, a wrong PIN
    // nothing, the right one the password.
    test::runTask(pins.turnOn(email, password, pin));
    const struct {
        std::optional<QString> typed;
        std::optional<QString> outcome;
    } pinCases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("000000"), std::nullopt},
        {pin, password},
    };
    for (const auto& c : pinCases) {
        const Released byPin = release(window, c.typed);
        EXPECT_TRUE(byPin.pinAsked);
        EXPECT_EQ(byPin.outcome, c.outcome) << c.typed.value_or(QStringLiteral("(cancel)")).toStdString();
    }

    // Both on: the fingerprint is asked and the PIN never, whether polkit says yes or no.
    test::runTask(touch.turnOn(email, password));
    for (const bool yes : {true, false}) {
        polkit::answer(yes ? QStringLiteral("yes") : QStringLiteral("no"));
        const Released both = release(window, pin);
        EXPECT_FALSE(both.pinAsked);
        EXPECT_EQ(both.outcome, yes ? std::optional<QString>(password) : std::nullopt);
    }

    // The fingerprint alone: released by polkit's yes.
    test::runTask(pins.turnOff(email));
    polkit::answer(QStringLiteral("yes"));
    const Released byFinger = release(window, pin);
    EXPECT_FALSE(byFinger.pinAsked);
    EXPECT_EQ(byFinger.outcome, password);

    // "Show my Rariv password…" with the PIN alone shows the password after the PIN.
    test::runTask(touch.turnOff(email));
    test::runTask(pins.turnOn(email, password, pin));
    VaultSession::setEmail(email);
    auto showing = PasswordRelease::show(window, PasswordRelease::Unlocks::live(), 60000);
    ASSERT_TRUE(test::waitFor([] { return openAlert(QStringLiteral("typePinAlert")) != nullptr; }, 10000));
    QNAlertDialog* asked = openAlert(QStringLiteral("typePinAlert"));
    for (QLineEdit* field : asked->findChildren<QLineEdit*>())
        field->setText(pin);
    asked->answer(QNAlertDialog::firstButton);
    QNAlertDialog* shown = nullptr;
    ASSERT_TRUE(test::waitFor([&shown] {
        shown = openAlert(QStringLiteral("passwordAlert"));
        return shown != nullptr;
    }, 20000));
    bool holdsIt = false;
    for (QLabel* label : shown->findChildren<QLabel*>())
        holdsIt = holdsIt || label->text() == password;
    EXPECT_TRUE(holdsIt);
    shown->answer(QNAlertDialog::firstButton);

    test::runTask(pins.turnOff(email));
    VaultSession::setEmail(std::nullopt);
    OffScreen::setOn(false);
}
