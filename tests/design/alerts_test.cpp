// Alerts, text prompts and the kit sheet: which buttons exist, in which order, which keys answer
// them, and what reaches the caller. Nothing here blocks: alerts are built under OffScreen and
// answered the way a person would.
#include "design/controls/QNField.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNSheet.h"
#include "design/windows/OffScreen.h"
#include "platform/Appearance.h"
#include "text/ShownText.h"

#include "KitTest.h"
#include "support/RunTask.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Style = QNAlertDialog::Style;

// Runs each alert test with OffScreen on, so that the sheet a call presents is picked up through
// OffScreen::lastSheet() and shown() and not looked for on the screen. The tests press keys or
// click buttons on it, then read the answer from a captured variable or from the awaited task.
// OffScreen is shared by the whole process, so it goes on before each test and off after it. Tests
// written with plain TEST run without this and switch it themselves where they need it.
struct Alerts : ::testing::Test {
    void SetUp() override { OffScreen::setOn(true); }
    void TearDown() override
    {
        OffScreen::setOn(false);
        // A test may leave an alert behind, or may have deleted it already. This counts on
        // lastSheet() giving null once its sheet is gone; deleting null does nothing.
        delete OffScreen::lastSheet();
    }
};

// The result is null when there is no sheet and also when the last one is another kind of dialog,
// so a caller may use it unchecked only just after presenting an alert.
QNAlertDialog* shown()
{
    return qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
}

// Hands a confirmation's answer to `done` once it comes, the way a caller's coroutine goes on.
QCoro::Task<void> noteAnswer(QCoro::Task<bool> asked, std::function<void(bool)> done)
{
    // Both parameters are taken by value and so live in the coroutine's frame. The tests drop the
    // returned task at once; parameters held by reference would be gone by the time the answer
    // comes. What `done` captures by reference must still outlive the wait.
    const bool chosen = co_await std::move(asked);
    done(chosen);
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    // sendEvent() delivers straight to the widget and returns after it was handled, so neither the
    // keyboard focus nor an active window is needed.
    QCoreApplication::sendEvent(w, &e);
}

// Keeps the order of buttons(), so comparing the list checks which buttons exist and how they are
// ordered.
QStringList titles(QNAlertDialog* alert)
{
    QStringList out;
    for (QNButton* b : alert->buttons())
        out << b->title();
    return out;
}

} // namespace

TEST_F(Alerts, StyleFollowsToneAndDestructive)
{
    // The tone picks the style until `destructive` is set, which wins over it: info alone is
    // informational, info with destructive is critical.
    const struct {
        QNTone tone;
        bool destructive;
        Style style;
    } cases[] = {
        {QNTone::warn, false, Style::warning},
        {QNTone::neutral, false, Style::informational},
        {QNTone::info, false, Style::informational},
        {QNTone::ok, false, Style::informational},
        {QNTone::danger, false, Style::critical},
        {QNTone::info, true, Style::critical},
    };
    for (const auto& c : cases) {
        // Nothing presents these alerts, so the test owns them and has to delete them.
        std::unique_ptr<QNAlertDialog> alert(
            QNAlert::make("Title", std::nullopt, "Go", "Cancel", c.destructive, c.tone));
        EXPECT_EQ(alert->style(), c.style) << int(c.tone) << c.destructive;
    }
    // With the other arguments left out the alert gets the warning style and a Cancel button in
    // the kit's own words.
    std::unique_ptr<QNAlertDialog> byDefault(QNAlert::make("Title", "Detail", "Go"));
    EXPECT_EQ(byDefault->style(), Style::warning);
    EXPECT_EQ(byDefault->title(), "Title");
    EXPECT_EQ(byDefault->detail(), "Detail");
    EXPECT_EQ(titles(byDefault.get()), QStringList({"Go", QNWords::cancel()}));
}

TEST_F(Alerts, ActionComesFirstAndStandsAtTheTrailingEnd)
{
    std::unique_ptr<QNAlertDialog> alert(QNAlert::make("Delete?", std::nullopt, "Delete", "Keep"));
    alert->resize(500, 200);
    alert->show();
    // Button positions exist only after the layout has run, hence the size, the show and a turn of
    // the event loop before any geometry is read.
    QCoreApplication::processEvents();
    const auto buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->title(), "Delete");
    // The list order and the screen order are opposite here: the action is first in buttons() but
    // has the larger x, to the right of the other button.
    EXPECT_GT(buttons[0]->geometry().x(), buttons[1]->geometry().x());
}

TEST_F(Alerts, KeysOfPlainDestructiveAndLoneAlerts)
{
    const QKeySequence ret(Qt::Key_Return), esc(Qt::Key_Escape), del = QNAlert::destructiveKey();
    std::unique_ptr<QNAlertDialog> plain(QNAlert::make("Q", std::nullopt, "Go", "Cancel"));
    EXPECT_EQ(plain->buttonForKey(ret), plain->buttons()[0]);
    EXPECT_EQ(plain->buttonForKey(esc), plain->buttons()[1]);
    EXPECT_EQ(plain->buttonForKey(del), nullptr);
    EXPECT_FALSE(plain->isDestructive(plain->buttons()[0]));

    // With destructive set, Return moves from the action to Cancel, where Escape already is. The
    // action is left with destructiveKey() alone, so a Return pressed without reading erases
    // nothing.
    std::unique_ptr<QNAlertDialog> risky(QNAlert::make("Q", std::nullopt, "Erase", "Cancel", true));
    EXPECT_EQ(risky->buttonForKey(ret), risky->buttons()[1]);
    EXPECT_EQ(risky->buttonForKey(esc), risky->buttons()[1]);
    EXPECT_EQ(risky->buttonForKey(del), risky->buttons()[0]);
    EXPECT_TRUE(risky->isDestructive(risky->buttons()[0]));
    EXPECT_EQ(risky->buttons()[0]->kind(), QNButton::Kind::danger);

    // With no second button, Return goes to the only one there is, although it is destructive, and
    // Escape finds none.
    std::unique_ptr<QNAlertDialog> lone(QNAlert::make("Q", std::nullopt, "Erase", std::nullopt, true));
    ASSERT_EQ(lone->buttons().size(), 1);
    EXPECT_EQ(lone->buttonForKey(ret), lone->buttons()[0]);
    EXPECT_EQ(lone->buttonForKey(esc), nullptr);
}

TEST_F(Alerts, DestructiveConfirmAnswersByItsKeys)
{
    // The keypad's Enter is a key code of its own and arrives with KeypadModifier, so it needs its
    // own row beside Return. Control with Backspace is the one combination here that confirms.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        bool chosen;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, false},
        {Qt::Key_Enter, Qt::KeypadModifier, false},
        {Qt::Key_Escape, Qt::NoModifier, false},
        {Qt::Key_Backspace, Qt::ControlModifier, true},
    };
    for (const auto& c : cases) {
        std::optional<bool> answer;
        noteAnswer(QNAlert::confirmed("Erase everything?", std::nullopt, "Erase", "Cancel", true, nullptr),
            [&](bool chosen) { answer = chosen; });
        ASSERT_NE(shown(), nullptr);
        EXPECT_EQ(shown()->style(), Style::critical);
        press(shown(), c.key, c.mods);
        // The answer travels through a coroutine and may come after the key press has been
        // handled, so the event loop is turned for up to a second.
        EXPECT_TRUE(kittest::waitFor([&] { return answer.has_value(); }, 1000));
        // An optional that was never filled equals neither true nor false, so a missing answer
        // fails here as well.
        EXPECT_EQ(answer, c.chosen) << c.key;
    }
}

TEST_F(Alerts, ConfirmAnswersOnceAndClosingTheWindowIsNo)
{
    QWidget window;
    int calls = 0;
    std::optional<bool> answer;
    noteAnswer(QNAlert::confirmed("Sign out?", std::nullopt, "Sign Out", "Cancel", false, &window), [&](bool chosen) {
        ++calls;
        answer = chosen;
    });
    // The alert deletes itself some time after it is answered. A QPointer turns null at that
    // moment, where a plain pointer would dangle.
    QPointer<QNAlertDialog> alert = shown();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->style(), Style::warning);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), &window);
    alert->close();
    // The alert can still be used here because no events have been processed since close(). This
    // click has to stay ahead of the waitFor() calls below, which let the alert go.
    alert->buttons()[0]->click(); // too late: answered already
    EXPECT_TRUE(kittest::waitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(kittest::waitFor([&] { return alert.isNull(); }, 1000));
    // Counted only after the alert is gone, so an answer the late click might have queued would
    // have arrived by now.
    EXPECT_EQ(calls, 1);

    // Without the reset, the false of the first round would end the next wait at once.
    answer.reset();
    noteAnswer(QNAlert::confirmed("Sign out?", std::nullopt, "Sign Out", "Cancel", false, &window),
        [&](bool c) { answer = c; });
    press(shown(), Qt::Key_Return);
    EXPECT_TRUE(kittest::waitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer, true);
}

TEST_F(Alerts, ProblemOffersRetryOnlyWhenThereIsOne)
{
    // With no retry closure there is a single OK button, and Escape belongs to no button.
    QNAlert::problem("Could not sync", std::nullopt, nullptr);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->style(), Style::critical);
    EXPECT_EQ(titles(shown()), QStringList({"OK"}));
    EXPECT_EQ(shown()->buttonForKey(QKeySequence(Qt::Key_Escape)), nullptr);
    shown()->buttons()[0]->click();

    int retries = 0;
    QNAlert::problem("Could not sync", "Offline", nullptr, [&] { ++retries; });
    EXPECT_EQ(titles(shown()), QStringList({QNWords::tryAgain(), QNWords::cancel()}));
    // Escape reaches Cancel, which closes the alert without calling the closure.
    press(shown(), Qt::Key_Escape);
    EXPECT_EQ(retries, 0);
    QNAlert::problem("Could not sync", "Offline", nullptr, [&] { ++retries; });
    shown()->buttons()[0]->click();
    // Read straight after the click with no wait: the closure has to run within the click itself.
    EXPECT_EQ(retries, 1);
}

TEST(PromptTrimming, AnswerIsTrimmedOrNone)
{
    // Responses count up from firstButton, so the action is firstButton and Cancel the number
    // after it. A response of 0 is neither and gives no answer, whatever was typed. An action with
    // nothing but white space trims to empty and counts as no answer too.
    const int action = QNAlertDialog::firstButton, cancel = action + 1;
    const struct {
        int response;
        const char* typed;
        std::optional<QString> answer;
    } cases[] = {
        {action, "  word  ", QStringLiteral("word")},
        {action, "\n\t two words \r\n", QStringLiteral("two words")},
        {action, " \n  \t", std::nullopt},
        {action, "", std::nullopt},
        {cancel, "  word  ", std::nullopt},
        {0, "word", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QNAlert::trimmedAnswer(c.response, QString::fromUtf8(c.typed)), c.answer) << c.typed;
}

TEST_F(Alerts, TextPromptHandsBackTheTrimmedField)
{
    // runTask() returns only once the prompt is answered, so the answering step is queued
    // beforehand. The zero timer fires when runTask() turns the event loop, and by then the alert
    // is up.
    QTimer::singleShot(0, [] {
        QNAlertDialog* alert = shown();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->style(), Style::informational);
        auto* field = qobject_cast<QNField*>(alert->accessory());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->size(), QSize(300, 28));
        // Focus given to the alert passes on to the field, so typing can start at once.
        EXPECT_EQ(alert->focusProxy(), field);
        EXPECT_FALSE(field->isSecure());
        field->setText("  Groceries \n");
        press(field, Qt::Key_Return); // the field lets Return through to the alert
    });
    EXPECT_EQ(test::runTask(QNAlert::textFrom("Name this card", std::nullopt, "Name", "", "Save", nullptr)),
        QString("Groceries"));

    // The second button is Cancel. It gives no answer even though the field starts out with usable
    // text.
    QTimer::singleShot(0, [] { shown()->buttons()[1]->click(); });
    EXPECT_EQ(test::runTask(QNAlert::textFrom("Name this card", std::nullopt, "Name", "  Groceries ", "Save", nullptr)),
        std::nullopt);
}

TEST_F(Alerts, AwaitableFormsResumeWithTheAnswer)
{
    // Each answer is queued before its question, since the awaiting call gives control back only
    // through the event loop. The first button resumes the waiter with true, Escape with false.
    QTimer::singleShot(0, [] { shown()->buttons()[0]->click(); });
    EXPECT_TRUE(test::runTask(QNAlert::confirmed("Share?", std::nullopt, "Share", "Cancel", false, nullptr)));
    QTimer::singleShot(0, [] { press(shown(), Qt::Key_Escape); });
    EXPECT_FALSE(test::runTask(QNAlert::confirmed("Share?", std::nullopt, "Share", "Cancel", false, nullptr)));
    QTimer::singleShot(0, [] {
        qobject_cast<QNField*>(shown()->accessory())->setText(" 12 ");
        shown()->buttons()[0]->click();
    });
    EXPECT_EQ(test::runTask(QNAlert::textFrom("Amount", std::nullopt, "0", "", "Add", nullptr)), QString("12"));
    // An alert that goes away unanswered still lets its waiter go on.
    QTimer::singleShot(0, [] { delete shown(); });
    EXPECT_FALSE(test::runTask(QNAlert::confirmed("Share?", std::nullopt, "Share", "Cancel", false, nullptr)));
}

// Runs without the fixture, so OffScreen is not turned on here and the alert really opens, as a
// child of its window where findChild() can reach it.
TEST(AlertOnScreen, OpensWindowModalWithoutBlocking)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    std::optional<bool> answer;
    noteAnswer(
        QNAlert::confirmed("Lock now?", std::nullopt, "Lock", "Cancel", false, &window), [&](bool c) { answer = c; });
    // The question returned at once; the alert is up and modal to its window only.
    auto* alert = window.findChild<QNAlertDialog*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // Still empty after the call has returned, which shows that the question did not wait for its
    // answer.
    EXPECT_FALSE(answer);
    alert->buttons()[0]->click();
    EXPECT_TRUE(kittest::waitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer, true);
}

// The kit sheet

TEST(KitSheet, WidthIsClampedAndHeightLimited)
{
    // Widths are held between 480 and 720: 300 is raised to 480, 900 is cut to 720, and values
    // inside or on the lower edge stay as they are.
    for (auto [asked, got] : {std::pair {300.0, 480.0}, {900.0, 720.0}, {600.0, 600.0}, {480.0, 480.0}})
        EXPECT_EQ(QNSheet::clampWidth(asked), got);
    EXPECT_EQ(QNSheet("T").width(), 600);
    // The limit for 1000 points is 700, seven tenths of the height. With no height to go by, a
    // fixed 630 is used.
    EXPECT_EQ(QNSheet::heightLimit(1000), 700);
    EXPECT_EQ(QNSheet::heightLimit(std::nullopt), 630);
}

TEST(KitSheet, ButtonsKindsAndKeys)
{
    QNSheet plain("Rename", "Pick a name.", nullptr, QString("Save"));
    EXPECT_EQ(plain.primary()->kind(), QNButton::Kind::primary);
    EXPECT_EQ(plain.primary()->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(plain.cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));

    // A destructive sheet gives its primary button no key at all, so only Escape, on Cancel,
    // answers from the keyboard.
    QNSheet risky("Erase", std::nullopt, nullptr, QString("Erase"), QNWords::cancel(), true);
    EXPECT_EQ(risky.primary()->kind(), QNButton::Kind::danger);
    EXPECT_TRUE(risky.primary()->shortcut().isEmpty());
    EXPECT_EQ(risky.cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));

    auto* extra = new QNButton("Help");
    QNSheet withExtra("T", std::nullopt, nullptr, QString("OK"), QString("Cancel"), false, {extra});
    // Extra buttons stand before Cancel and the primary button comes last.
    EXPECT_EQ(withExtra.buttonTitles(), QStringList({"Help", "Cancel", "OK"}));

    // Without titles for them, both standard buttons are absent and their accessors return null,
    // which callers have to check.
    QNSheet bare("T", std::nullopt, nullptr, std::nullopt, std::nullopt, false, {new QNButton("Done")});
    EXPECT_EQ(bare.primary(), nullptr);
    EXPECT_EQ(bare.cancelButton(), nullptr);
    EXPECT_EQ(bare.footer()->count(), 2); // the extra button and the spacer
}

TEST(KitSheet, AnswersOnceAndLeavesThePanel)
{
    OffScreen::setOn(true);
    auto* content = new QWidget;
    // Far taller than the 630 points allowed, so the height check below proves that the panel is
    // limited and does not grow with its content.
    content->setFixedHeight(4000);
    QNSheet sheet("Tall", std::nullopt, content, QString("OK"));
    int calls = 0;
    std::optional<bool> answer;
    sheet.present(nullptr, [&](bool a) {
        ++calls;
        answer = a;
    });
    QPointer<QDialog> panel = sheet.sheetWindow();
    ASSERT_TRUE(panel);
    EXPECT_EQ(OffScreen::lastSheet(), panel.data());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_LE(panel->height(), 630);
    sheet.primary()->click();
    sheet.primary()->click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, true);
    // Once answered, the sheet is taken out of its panel and has no parent. It stands on the stack
    // here, so a panel that still owned it would delete it a second time. Leaving the panel is
    // also what lets the same sheet be presented again below.
    EXPECT_EQ(sheet.sheetWindow(), nullptr);
    EXPECT_EQ(sheet.parentWidget(), nullptr);

    // Escape in the panel reaches Cancel; answerForTests answers like the buttons.
    sheet.present(nullptr, [&](bool a) { answer = a; });
    sheet.sheetWindow()->reject();
    EXPECT_EQ(answer, false);
    sheet.present(nullptr, [&](bool a) { answer = a; });
    sheet.answerForTests(true);
    EXPECT_EQ(answer, true);
    // There is no fixture to do this, and later tests would otherwise run with OffScreen on.
    OffScreen::setOn(false);
}

// An alert naming an item whose name is 64 KB or 1 MB long, with spaces or without: its labels
// lay out the start of the name ended with an ellipsis, wrapped within the alert even where the
// name has no space, while the caller still reads the texts it gave.
TEST_F(Alerts, ALongNameIsShownBoundedAndWrapped)
{
    // Each turn adds 7 characters, so the loop stops at 1,048,579, just past the 1,048,576 wanted;
    // left() then cuts the exact lengths.
    QString words;
    while (words.size() < (1 << 20))
        words += QStringLiteral("parcel ");
    const QList<std::pair<const char*, QString>> names {
        {"64 KB unbroken", QString(64 << 10, QLatin1Char('w'))},
        {"64 KB worded", words.left(64 << 10)},
        {"1 MB unbroken", QString(1 << 20, QLatin1Char('w'))},
        {"1 MB worded", words.left(1 << 20)},
    };
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        const QString title = QStringLiteral("Delete \u201C") + name + QStringLiteral("\u201D?");
        QNAlertDialog alert(title, name);
        // Compared inside EXPECT_TRUE, so a failure does not print two strings of up to a
        // megabyte.
        EXPECT_TRUE(alert.title() == title);
        EXPECT_TRUE(alert.detail() == name);
        EXPECT_LE(alert.windowTitle().size(), ShownText::line);
        QList<QLabel*> labels;
        // Labels without text are skipped. The two that remain have to come as title, then detail,
        // because the comparison below tells them apart by position.
        for (QLabel* label : alert.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                labels.append(label);
        ASSERT_EQ(labels.size(), 2);
        for (QLabel* label : labels) {
            const QString laid = label->text();
            // The bound allows ShownText::line characters, one break for every ShownText::run of
            // them, and one character more.
            EXPECT_LE(laid.size(), ShownText::line + ShownText::line / ShownText::run + 1);
            EXPECT_TRUE(laid.endsWith(QChar(0x2026)));
            // U+200B is a zero-width space: it lets an unbroken name wrap without showing. Taking
            // these out has to give back exactly the bounded text, so wrapping adds nothing else.
            EXPECT_EQ(QString(laid).remove(QChar(0x200B)), ShownText::bounded(label == labels[0] ? title : name));
            // Many lines within the alert's width, never one line running out of it.
            EXPECT_GT(label->heightForWidth(360), 20 * label->fontMetrics().height());
        }
    }
}
