// The password check against real accounts on the test store: the prompt is answered the way a
// person would, by typing into its field and pressing a button.
#include "app/unlock/PresenceCheck.h"
#include "support/Folders.h"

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

class PresenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QStandardPaths::setTestModeEnabled(true);
        store = new test::TestStore;
        ada = new test::Signup(test::signUp(*store, QStringLiteral("ada@example.org"), QStringLiteral("first light 42!")));
    }
    static void TearDownTestSuite()
    {
        delete ada;
        delete store;
    }
    void SetUp() override { OffScreen::setOn(true); }
    void TearDown() override { OffScreen::setOn(false); }

    // Runs one check with `account` as the open account; `answer` plays the person at each prompt.
    // Gives the result and how many prompts were shown, with the wrong-password line of each.
    struct Run {
        bool result = false;
        int prompts = 0;
        QList<bool> saidWrong;
        std::optional<QString> released; // with `release`: what password() gave
    };
    // With `lockAfterAnswer` the vault locks right after the first answer, while the derivation runs.
    Run check(std::shared_ptr<VaultAccount> account, const std::function<void(QNAlertDialog*, int)>& answer,
        bool lockAfterAnswer = false, bool release = false)
    {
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
        auto task = body();
        QWidget* last = nullptr;
        while (!done) {
            if (!waitFor([&] { return done || (OffScreen::lastSheet() && OffScreen::lastSheet() != last); }, 60000))
                break;
            if (done)
                break;
            auto* alert = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            last = alert;
            run.saidWrong.append(alert->detail().contains(PresenceCheck::wrong()));
            answer(alert, run.prompts++);
            if (lockAfterAnswer)
                *current = nullptr;
        }
        EXPECT_TRUE(done);
        return run;
    }

    static void type(QNAlertDialog* alert, const QString& text)
    {
        auto* field = qobject_cast<QNField*>(alert->accessory());
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->isSecure());
        field->setText(text);
    }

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
    EXPECT_FALSE(test::runTask(scripted.confirm(QStringLiteral("three"))));
    EXPECT_EQ(scripted.reasons, (QStringList {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(PresenceTest, Pictures)
{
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
            for (bool wrongBefore : {false, true}) {
                std::unique_ptr<QNAlertDialog> alert(PasswordPresenceCheck::make(reason, wrongBefore));
                alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                alert->show();
                QCoreApplication::processEvents();
                const QString file = dir.filePath(QStringLiteral("presence-%1%2-%3.png")
                        .arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                            wrongBefore ? QStringLiteral("-wrong") : QString(),
                            scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
                EXPECT_TRUE(alert->grab().toImage().save(file)) << file.toStdString();
            }
        }
    }
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
}

} // namespace
