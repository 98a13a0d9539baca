// The password check against real accounts on the test store: the prompt is answered the way a
// person would, by typing into its field and pressing a button.
#include "app/unlock/PresenceCheck.h"
#include "support/Folders.h"

#include "app/unlock/FingerprintUnlock.h"
#include "platform/hardware/Biometrics.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNField.h"
#include "platform/Appearance.h"
#include "platform/WaitFor.h"
#include "support/Accounts.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using test::waitFor;

// Each test runs a presence check as a coroutine while the test itself plays the person: check()
// starts the coroutine, then playUntil() turns the event loop, picks up each new prompt from
// OffScreen and hands it to the test's answer function. The store and the signed-up account are
// shared by the whole suite, so a test must leave both as it found them.
class PresenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Test mode comes before the store and the sign-up, so that standard paths looked up from
        // here on are the test locations and not the person's own.
        QStandardPaths::setTestModeEnabled(true);
        store = new test::TestStore;
        ada = new test::Signup(test::signUp(*store, QStringLiteral("ada@example.org"), QStringLiteral("first light 42!")));
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: the account was signed up against the store.
        delete ada;
        delete store;
    }
    // playUntil() finds prompts through OffScreen::lastSheet(), so the mode is set before each
    // test and taken back after it.
    void SetUp() override { OffScreen::setOn(true); }
    void TearDown() override { OffScreen::setOn(false); }

    // Runs one check with `account` as the open account; `answer` plays the person at each prompt.
    // Gives the result and how many prompts were shown, with the wrong-password line of each.
    struct Run {
        bool result = false;
        int prompts = 0;
        // One entry for each prompt, in the order shown; three wrong passwords give false, true,
        // true, because the first prompt has nothing to complain about yet.
        QList<bool> saidWrong;
        // Empty both when the check refused and when password() was not the call made.
        std::optional<QString> released; // with `release`: what password() gave
    };
    // With `lockAfterAnswer` the vault locks right after the first answer, while the derivation runs.
    Run check(std::shared_ptr<VaultAccount> account, const std::function<void(QNAlertDialog*, int)>& answer,
        bool lockAfterAnswer = false, bool release = false)
    {
        // A pointer to the account pointer: the getter below reads the inner one at each call, so
        // setting it to null later looks to the check like a vault that has locked. The account
        // object itself lives on in the fixture.
        auto current = std::make_shared<std::shared_ptr<VaultAccount>>(account);
        PasswordPresenceCheck presence([current] { return *current; }, [] { return nullptr; });
        Run run;
        bool done = false;
        // A named lambda: a coroutine's captures live in the lambda object, which must outlive it.
        auto body = [&]() -> QCoro::Task<void> {
            const QString reason = QStringLiteral("Ostrim wants to show Password for “Bank”.");
            if (release) {
                run.released = co_await presence.password(reason, nullptr);
                run.result = run.released.has_value();
            } else {
                run.result = co_await presence.confirm(reason);
            }
            done = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so a check that refuses
        // without waiting can be done before playUntil() is entered, which then returns no
        // prompts. The task is held in a variable while the loop below drives it.
        auto task = body();
        for (const QString& detail : playUntil(done, [&](QNAlertDialog* alert, int index) {
                 answer(alert, index);
                 // Done inside the answer callback, before playUntil() waits again, so the check
                 // finds no account when it asks the getter after this point.
                 if (lockAfterAnswer)
                     *current = nullptr;
             }))
            run.saidWrong.append(detail.contains(PresenceCheck::wrong()));
        run.prompts = int(run.saidWrong.size());
        return run;
    }

    // Plays the person at each new prompt until `done`; the details of the prompts, in turn.
    static QStringList playUntil(const bool& done, const std::function<void(QNAlertDialog*, int)>& answer)
    {
        QStringList details;
        // The prompt just answered can still be the last sheet while the password is being
        // checked. Comparing with it keeps one prompt from being answered and counted twice.
        QWidget* last = nullptr;
        while (!done) {
            // The limit holds for the wait before each prompt, not for the whole run. When it
            // passes, the loop ends and the expectation after it reports the unfinished check.
            if (!waitFor([&] { return done || (OffScreen::lastSheet() && OffScreen::lastSheet() != last); }, 60000))
                break;
            // The wait also ends when the check finishes; without this test the old sheet would be
            // taken for another prompt.
            if (done)
                break;
            auto* alert = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            last = alert;
            // Read before answering, while the prompt is still up. It also makes the index passed
            // on zero-based: the first prompt gives size 1, so index 0.
            details.append(alert->detail());
            answer(alert, int(details.size()) - 1);
        }
        EXPECT_TRUE(done);
        return details;
    }

    static void type(QNAlertDialog* alert, const QString& text)
    {
        auto* field = qobject_cast<QNField*>(alert->accessory());
        // A failed ASSERT leaves only this function; the caller still goes on to press its button,
        // so the check can end instead of waiting for an answer.
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->isSecure());
        field->setText(text);
    }

    // Static because gtest builds a new fixture object for each test; it also lets the answer
    // lambdas use the account without capturing anything.
    static inline test::TestStore* store = nullptr;
    static inline test::Signup* ada = nullptr;
};

TEST_F(PresenceTest, TheRightPasswordConfirms)
{
    const Run run = check(ada->account, [](QNAlertDialog* alert, int) {
        type(alert, ada->password);
        alert->answer(QNAlertDialog::firstButton);
    });
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.prompts, 1);
}

TEST_F(PresenceTest, AnAccountSignedInAgainChecksTheSameWay)
{
    // Sign-in, not only sign-up, keeps what the check needs.
    auto again = test::runTask(VaultAccount::signIn(ada->email, ada->password, ada->secretKey, test::client(*store)));
    EXPECT_TRUE(test::runTask(again->checkPassword(ada->password)));
    // One added space must fail: the password is compared as typed, not trimmed. An empty one is
    // answered with false too, not with an exception.
    EXPECT_FALSE(test::runTask(again->checkPassword(ada->password + QStringLiteral(" "))));
    EXPECT_FALSE(test::runTask(again->checkPassword(QString())));
}

TEST_F(PresenceTest, ThreeWrongPasswordsRefuse)
{
    const Run run = check(ada->account, [](QNAlertDialog* alert, int) {
        type(alert, QStringLiteral("not it"));
        alert->answer(QNAlertDialog::firstButton);
    });
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.prompts, PresenceCheck::maxTries);
    // Also pins the limit itself: with three entries expected, changing maxTries fails here.
    EXPECT_EQ(run.saidWrong, (QList<bool> {false, true, true}));
}

TEST_F(PresenceTest, AWrongTryThenTheRightOne)
{
    const Run run = check(ada->account, [](QNAlertDialog* alert, int n) {
        type(alert, n == 0 ? QStringLiteral("not it") : ada->password);
        alert->answer(QNAlertDialog::firstButton);
    });
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.prompts, 2);
}

TEST_F(PresenceTest, ReleasesOnlyThePasswordThatProvedRight)
{
    const Run right = check(
        ada->account,
        [](QNAlertDialog* alert, int n) {
            type(alert, n == 0 ? QStringLiteral("not it") : ada->password);
            alert->answer(QNAlertDialog::firstButton);
        },
        false, true);
    EXPECT_EQ(right.released, ada->password);
    EXPECT_EQ(right.prompts, 2);

    const Run refused = check(
        ada->account,
        [](QNAlertDialog* alert, int) {
            type(alert, ada->password);
            alert->answer(QNAlertDialog::firstButton + 1);
        },
        false, true);
    EXPECT_EQ(refused.released, std::nullopt) << "\"Don't allow\" releases nothing, whatever was typed";
}

TEST_F(PresenceTest, DontAllowAndClosingRefuse)
{
    // A refusal is final: the right password is in the field both times, yet the check neither
    // accepts it nor prompts again, as it would after a wrong try.
    for (int response : {QNAlertDialog::firstButton + 1, 0}) {
        const Run run = check(ada->account, [response](QNAlertDialog* alert, int) {
            type(alert, ada->password); // typed, then not allowed after all
            alert->answer(response);
        });
        EXPECT_FALSE(run.result) << response;
        EXPECT_EQ(run.prompts, 1);
    }
}

TEST_F(PresenceTest, ALockedVaultOrALockMeanwhileRefuses)
{
    const Run locked = check(nullptr, [](QNAlertDialog*, int) { ADD_FAILURE() << "no prompt while locked"; });
    EXPECT_FALSE(locked.result);
    EXPECT_EQ(locked.prompts, 0);

    // The password is right, but the account is gone by the time the answer has been handled. A
    // correct password alone must not confirm.
    const Run lockedMeanwhile = check(
        ada->account,
        [](QNAlertDialog* alert, int) {
            type(alert, ada->password);
            alert->answer(QNAlertDialog::firstButton);
        },
        true);
    EXPECT_FALSE(lockedMeanwhile.result);
}

TEST_F(PresenceTest, ScriptedAnswersInTurn)
{
    ScriptedPresenceCheck scripted({true, false});
    EXPECT_TRUE(test::runTask(scripted.confirm(QStringLiteral("one"))));
    EXPECT_FALSE(test::runTask(scripted.confirm(QStringLiteral("two"))));
    // Only two answers were scripted; once they are used up the check refuses, and the reason is
    // still recorded.
    EXPECT_FALSE(test::runTask(scripted.confirm(QStringLiteral("three"))));
    EXPECT_EQ(scripted.reasons, (QStringList {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(PresenceTest, Pictures)
{
    // SetUp() turned this on; here the dialogs are made, shown and grabbed directly, without
    // playUntil().
    OffScreen::setOn(false);
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/inline-shots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const QString reason = arabic
            ? QStringLiteral("يريد Quenor Ostrim إظهار كلمة المرور لـ “Bank”. يُظهره Rariv، ولا يحصل عليه Quenor Ostrim أبداً.")
            : QStringLiteral("Quenor Ostrim wants to show Password for “Bank”. Rariv shows it; Quenor Ostrim never gets it.");
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            // Plain, after a wrong password, and after the desktop's check refused.
            for (const char* kind : {"", "-wrong", "-refused"}) {
                // The kind is both the case and part of the file name. It is wrapped because
                // comparing two char pointers would compare addresses, not text.
                const bool wrongBefore = QLatin1String(kind) == QLatin1String("-wrong");
                const QString said = QLatin1String(kind) == QLatin1String("-refused")
                    ? FingerprintUnlock::failureText(BiometricError(BiometricError::Reason::refused, {}))
                    : QString();
                std::unique_ptr<QNAlertDialog> alert(PasswordPresenceCheck::make(reason, wrongBefore, nullptr, said));
                alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                alert->show();
                // Lets the pending show and layout events run, so the geometry checked and the
                // picture taken are the final ones.
                QCoreApplication::processEvents();
                QWidget* field = alert->accessory();
                // The field's rectangle is mapped into the dialog's coordinates and must lie
                // wholly inside, so a long reason in either language cannot push it out of view.
                EXPECT_TRUE(alert->rect().contains(QRect(field->mapTo(alert.get(), QPoint()), field->size())));
                // Twelve files in all, two languages by two schemes by three kinds, such as
                // presence-ar-wrong-dark.png; the plain kind adds nothing, as in
                // presence-en-light.png.
                const QString file = dir.filePath(QStringLiteral("presence-%1%2-%3.png")
                        .arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"), QLatin1String(kind),
                            scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
                EXPECT_TRUE(alert->grab().toImage().save(file)) << file.toStdString();
            }
        }
    }
    // Language and scheme are settings shared by the whole process, so they are handed back for
    // the tests that follow.
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
}

} // namespace

// With fingerprint unlock on, the desktop's check asks first; when it did not pass, the password
// prompt says what it answered, and the password still proves presence. Off: the password alone.
TEST_F(PresenceTest, TheDesktopsCheckFirstWhenFingerprintUnlockIsOn)
{
    using Reason = BiometricError::Reason;
    const struct {
        bool on;
        // Also empty in the last row, where the desktop's check is off and must not run at all.
        std::optional<Reason> failed; // none: the check passed
        bool typeRight; // at the password prompt, if one comes: the right password, else Don't allow
        bool result;
        int prompts;
    } cases[] = {
        {true, std::nullopt, false, true, 0},
        {true, Reason::refused, true, true, 1},
        {true, Reason::noAgent, false, false, 1},
        {true, Reason::cancelled, false, false, 1},
        {false, std::nullopt, true, true, 1},
    };
    for (const auto& c : cases) {
        int checks = 0;
        auto typed = std::make_shared<PasswordPresenceCheck>([] { return ada->account; }, [] { return nullptr; });
        FingerprintPresenceCheck presence([&c]() -> QCoro::Task<bool> { co_return c.on; },
            [&c, &checks](QString) -> QCoro::Task<void> {
                ++checks;
                if (c.failed)
                    throw BiometricError(*c.failed, "test");
                // Keeps the lambda a coroutine, so the throw above is stored in the task and comes
                // out at the co_await. In a plain function it would leave the call itself, and the
                // passing case would return no task.
                co_return;
            },
            typed);
        bool done = false;
        bool result = false;
        auto body = [&]() -> QCoro::Task<void> {
            result = co_await presence.confirm(QStringLiteral("Ostrim wants it."));
            done = true;
        };
        auto task = body();
        const QStringList details = playUntil(done, [&c](QNAlertDialog* alert, int) {
            if (c.typeRight) {
                type(alert, ada->password);
                alert->answer(QNAlertDialog::firstButton);
            } else {
                alert->answer(QNAlertDialog::firstButton + 1);
            }
        });
        const int prompts = int(details.size());
        // Gives an empty string when there was no prompt, as in the first row, where at() would
        // assert.
        const QString detail = details.value(0);
        // Names the row in a failure message: "1/-1" is switched on with the desktop's check
        // passing.
        const std::string label = std::to_string(c.on) + "/" + std::to_string(c.failed ? int(*c.failed) : -1);
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(prompts, c.prompts) << label;
        // Exactly one desktop check when on, even after it failed: the fallback is the password,
        // not a second attempt.
        EXPECT_EQ(checks, c.on ? 1 : 0) << label;
        if (c.failed) {
            // The failure text is expected at the end of the prompt's detail. With the desktop's
            // check off, the detail must be the bare reason.
            EXPECT_TRUE(detail.endsWith(FingerprintUnlock::failureText(BiometricError(*c.failed, {})))) << label << " "
                                                                                                           << detail.toStdString();
        } else if (prompts > 0) {
            EXPECT_EQ(detail, QStringLiteral("Ostrim wants it.")) << label;
        }
    }
}
