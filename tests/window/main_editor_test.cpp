// New › Password from the main view opens the item editor; saving it lists the new item.
#include "MainFixture.h"

#include "app/session/SessionFixture.h"
#include "design/windows/OffScreen.h"
#include "detail/ItemEditor.h"
#include "platform/locking/IdleClock.h"
#include "window/MainView.h"
#include "support/Pictures.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QPlainTextEdit>

using namespace maintest;

using MainEditor = English;

TEST_F(MainEditor, NewPasswordOpensTheEditorAndSavingListsIt)
{
    QStandardPaths::setTestModeEnabled(true);
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    VaultSession::Hooks hooks;
    hooks.idle = std::make_shared<MemoryIdleClock>();
    VaultSession session(hooks);
    session.open(sessiontest::signUp(store, QStringLiteral("new-item@example.org")));
    test::runTask(session.refresh());

    // The slot as the application fills it, over this test's session.
    MainSeams seams;
    seams.editRecord = [&session](const VaultRecord& record, QWidget* over, MainSeams::Saved done) {
        (new EditorSheet(record, std::nullopt, std::move(done), session))->Sheet::present(over);
    };
    MainView view(session, seams);
    OffScreen::setOn(true);
    view.newRecord(QStringLiteral("login"));
    auto* editor = qobject_cast<EditorSheet*>(OffScreen::lastSheet());
    OffScreen::setLastSheet(nullptr);
    OffScreen::setOn(false);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->heading(), QStringLiteral("New password"));

    editor->titleField()->setText(QStringLiteral("Forum"));
    editor->input(QStringLiteral("Password"))->setText(QStringLiteral("a password"));
    EXPECT_TRUE(test::runTask(editor->saveNow()));
    delete editor;
    EXPECT_TRUE(view.titles().contains(QStringLiteral("Forum")));
    AppConfig::setArgumentsForTesting(std::nullopt);
}

// The editor opens tall enough for its whole form, the notes included, in both languages (the
// Arabic labels and hints set taller), wherever the screen has the room: on a 1080-line screen
// with a panel, and on the test's own screen when the form fits it.
TEST(MainEditorSize, OpensWithTheWholeFormInView)
{
    VaultSession session {VaultSession::Hooks {}};
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        QMainWindow window;
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(1100, 760);
        window.show();
        auto* editor = new EditorSheet(VaultRecord(Kind::login, QString(), std::nullopt, QString(), std::nullopt),
            std::nullopt, {}, session);
        editor->Sheet::present(&window);
        test::settle(50);
        auto* area = editor->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        const char* language = arabic ? "Arabic" : "English";
        const int content = editor->column()->layout()->totalHeightForWidth(editor->column()->width());
        const int footer = editor->height() - area->viewport()->height();
        EXPECT_LE(content + footer, Sheet::tallestFor(1080 - 40)) << language;
        if (content + footer <= editor->tallest()) {
            EXPECT_GE(area->viewport()->height(), content) << language;
            const QRect notes(editor->notes()->mapTo(area->viewport(), QPoint(0, 0)), editor->notes()->size());
            EXPECT_TRUE(area->viewport()->rect().contains(notes)) << language;
        } else {
            EXPECT_EQ(editor->height(), int(editor->tallest())) << language;
        }
        editor->dismiss();
        test::settle(20);
    }
    VaultL::setArabicForTesting(std::nullopt);
}
