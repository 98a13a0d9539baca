#pragma once
// Two account holders on the real store, the shared session opened as either of them, and the
// little readers the sharing sheets' tests share.
#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/messages/QNToast.h"
#include "support/Accounts.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QStandardPaths>

namespace sharingtest {

inline constexpr double day = 24 * 60 * 60;

// The demo's own settings store, English, for the length of a test.
struct TestSettings {
    TestSettings()
    {
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(false);
    }
    ~TestSettings()
    {
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(std::nullopt);
    }
};

struct TwoVaults : ::testing::Test {
    TestSettings settings;
    test::TestStore store;
    test::Signup ada = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));

    ~TwoVaults() override
    {
        for (Sheet* sheet : Sheet::openSheets())
            sheet->dismiss();
        VaultSession::shared().lock();
    }

    // The shared session as this person, loaded.
    void as(const test::Signup& who)
    {
        VaultSession::shared().lock();
        VaultSession::shared().open(who.account);
        test::runTask(VaultSession::shared().refresh());
    }

    void advanceClock(double seconds)
    {
        const QByteArray body = "{\"advance\":" + QByteArray::number(seconds, 'f', 0) + "}";
        ASSERT_EQ(store.send("POST", store.url().resolved(QUrl(QStringLiteral("/test/clock"))), body, "application/json").status,
            200);
    }

    VaultSpace vault(const test::Signup& who) { return test::runTask(who.account->space(QStringLiteral("vault"))); }
};

// Spins the event loop until the test holds or a few seconds pass.
inline bool waitFor(const std::function<bool()>& test, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Every visible text below a view: labels, then buttons.
inline QStringList texts(QWidget* root)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(root))
            out << label->text();
    for (const QNButton* button : root->findChildren<QNButton*>())
        if (button->isVisibleTo(root))
            out << button->text();
    return out;
}

inline bool anyContains(const QStringList& list, const QString& part)
{
    return std::any_of(list.begin(), list.end(), [&](const QString& s) { return s.contains(part); });
}

// The first visible button below a view with this title.
inline QNButton* button(QWidget* root, const QString& title)
{
    for (QNButton* b : root->findChildren<QNButton*>())
        if (b->text() == title && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Every toast text on screen: cards in the window and the floating panel.
inline QStringList toasts(QWidget* window = nullptr)
{
    QStringList out;
    QList<QWidget*> holders;
    if (window)
        for (QWidget* card : window->findChildren<QWidget*>(QNToast::cardID()))
            holders << card;
    if (Toast::current())
        holders << Toast::current();
    for (QWidget* holder : holders)
        for (QLabel* label : holder->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
    return out;
}

// A sheet as presenting it shows it, under a language and a look, for its picture.
template <class S> S* shown(S* sheet, bool arabic, QNLook look)
{
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QN::setLook(sheet, look);
    OffScreen::setOn(true);
    sheet->Sheet::present(nullptr);
    OffScreen::setOn(false);
    sheet->show();
    return sheet;
}

} // namespace sharingtest
