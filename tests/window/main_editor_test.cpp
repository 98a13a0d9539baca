// New › Password from the main view opens the item editor; saving it lists the new item.
#include "MainFixture.h"

#include "app/session/SessionFixture.h"
#include "design/OffScreen.h"
#include "detail/ItemEditor.h"
#include "platform/locking/IdleClock.h"
#include "window/MainView.h"

#include <QLineEdit>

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
