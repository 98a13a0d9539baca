/*
 * Checks that a copied secret leaves the clipboard on time and that nobody else's text is removed
 * with it. The fixture replaces the timer and the message display with lists, so a test copies,
 * changes the clipboard and then runs a chosen clear by its index. Two further tests use the
 * shared instance with a visible window, and the clipboard of an X11 display.
 */
#include "app/launch/AppConfig.h"
#include "app/session/SafeClipboard.h"
#include "text/VaultL.h"
#include "design/messages/QNToast.h"

#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// A SafeClipboard whose pending clears are collected instead of timed, so the test decides when
// each one's time is up.
class SafeClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clipboard()->clear();
        m_safe = std::make_unique<SafeClipboard>(clipboard());
        m_safe->setScheduler([this](double seconds, std::function<void()> block) {
            // delays and pending grow together: index 0 belongs to the first copy, index 1 to the
            // second. Running a clear does not remove it, so the indexes hold for the whole test.
            delays.push_back(seconds);
            pending.push_back(std::move(block));
        });
        m_safe->setNotifier([this](const QString& message, QWidget*) { messages << message; });
    }
    // The clipboard outlives the fixture, so a secret left on it would reach the next test.
    void TearDown() override { clipboard()->clear(); }

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    // Gives an empty string both for an empty clipboard and for one without text; empty() tells
    // them apart by looking at the formats.
    static QString text() { return clipboard()->mimeData() ? clipboard()->mimeData()->text() : QString(); }
    static bool empty()
    {
        const QMimeData* data = clipboard()->mimeData();
        return !data || data->formats().isEmpty();
    }

    SafeClipboard& safe() { return *m_safe; }
    std::vector<double> delays;
    std::vector<std::function<void()>> pending;
    QStringList messages;

private:
    std::unique_ptr<SafeClipboard> m_safe;
};

} // namespace

TEST_F(SafeClipboardTest, CopyHoldsOnlyTheTextAndTheManagerHint)
{
    // Three formats are put there first, so that anything copy() failed to replace would show up
    // in the list of formats. The clipboard takes ownership of the object.
    auto* before = new QMimeData;
    before->setText(QStringLiteral("old"));
    before->setHtml(QStringLiteral("<b>old</b>"));
    before->setData(QStringLiteral("image/png"), "png");
    clipboard()->setMimeData(before);

    VaultL::setArabicForTesting(false);
    safe().copy(QStringLiteral("s3cr3t"), QStringLiteral("A strong new password"));
    VaultL::setArabicForTesting(std::nullopt);

    const QMimeData* data = clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("s3cr3t"));
    // The KDE convention by which clipboard managers are asked to keep an entry out of their
    // history.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_EQ(
        data->formats(), (QStringList {QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")}));
    EXPECT_EQ(messages,
        QStringList {QStringLiteral("A strong new password copied. It clears from the clipboard in a minute.")});
    // One copy schedules exactly one clear, and its delay is the configured one.
    EXPECT_EQ(delays, std::vector<double> {AppConfig::clearClipboardAfter});

    pending.at(0)();
    EXPECT_TRUE(empty());
}

// Both texts are the application's own, so checking who owns the clipboard is not enough: a clear
// must also know that a newer copy has replaced the one it was made for. Otherwise the second
// secret would vanish after half its time.
TEST_F(SafeClipboardTest, OnlyTheNewestCopyIsCleared)
{
    safe().copy(QStringLiteral("first"), QStringLiteral("A password"));
    safe().copy(QStringLiteral("second"), QStringLiteral("A password")); // 30 seconds later
    pending.at(0)(); // the first copy's minute is up
    EXPECT_EQ(text(), QStringLiteral("second"));
    pending.at(1)();
    EXPECT_TRUE(empty());
}

// Neither the timed clear nor an immediate one may touch text that came from elsewhere.
TEST_F(SafeClipboardTest, SomethingCopiedSinceIsLeftAlone)
{
    safe().copy(QStringLiteral("secret"), QStringLiteral("A password"));
    clipboard()->setText(QStringLiteral("someone else's text"));
    pending.at(0)();
    safe().clearNow();
    EXPECT_EQ(text(), QStringLiteral("someone else's text"));
}

TEST_F(SafeClipboardTest, ClearNowTakesOurCopyOffAtOnce)
{
    safe().copy(QStringLiteral("secret"), QStringLiteral("A password"));
    // The scheduled clear is still in pending afterwards, so it has to cope with a copy that is
    // already gone.
    safe().clearNow(); // the vault locked
    EXPECT_TRUE(empty());
    // The pending clear later finds the clipboard changed and does nothing more.
    clipboard()->setText(QStringLiteral("later"));
    pending.at(0)();
    EXPECT_EQ(text(), QStringLiteral("later"));
}

// The application's own clipboard, as the detail pane and every other copier of a secret use it:
// the copy is confirmed in a toast over the window, in the application's language.
TEST(SharedSafeClipboard, ConfirmsACopyOverTheWindow)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        // A new window for each language, so the toast of the first pass cannot be counted in the
        // second.
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.resize(600, 400);
        window.show();
        const QString what = arabic ? QStringLiteral("كلمة المرور") : QStringLiteral("Password");
        SafeClipboard::shared().copy(QStringLiteral("s3cr3t"), what, &window);
        QApplication::processEvents();
        EXPECT_EQ(QNToast::showing(&window), 1);
        QStringList shown;
        for (const QLabel* label : window.findChildren<QLabel*>())
            shown << label->text();
        // Two checks in a chain: the toast shows what message() returns, and message() returns the
        // expected wording. A failure tells which of the two broke.
        EXPECT_TRUE(shown.contains(SafeClipboard::message(what))) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(SafeClipboard::message(what),
            arabic ? QStringLiteral("تم نسخ كلمة المرور. سيُمسح من الحافظة خلال دقيقة.")
                   : QStringLiteral("Password copied. It clears from the clipboard in a minute."));
        // The shared instance has no collected timer here, so the test clears its copy itself
        // before the next pass.
        SafeClipboard::shared().clearNow();
    }
    VaultL::setArabicForTesting(std::nullopt);
}

// The same rules against the X server's real clipboard, where ownership and change notices come
// from the server.
TEST_F(SafeClipboardTest, X11Clipboard)
{
    // Other platform plugins have no X server behind their clipboard, so the test is skipped
    // there.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 display: run through tests/app/under-x11.sh (ctest -R app_x11)";
    safe().copy(QStringLiteral("first"), QStringLiteral("A password"));
    EXPECT_EQ(clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    clipboard()->setText(QStringLiteral("other"));
    pending.at(0)();
    EXPECT_EQ(text(), QStringLiteral("other"));

    safe().copy(QStringLiteral("second"), QStringLiteral("A password"));
    // Index 1, because the clear of the first copy stays in the list after it has run. It also
    // shows that a new copy is cleared normally after foreign text had taken the clipboard.
    pending.at(1)();
    EXPECT_TRUE(empty());
}
