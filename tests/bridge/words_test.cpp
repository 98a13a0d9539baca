// The ask panel's words, and pictures of the panel in both languages and appearances.
#include "BridgeFixture.h"
#include "support/Folders.h"

#include "bridge/answers/VaultBridgeAnswers.h"
#include "bridge/gate/AskPanel.h"
#include "bridge/words/VaultBridgeWords.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "platform/Appearance.h"

#include <QDir>
#include <QUuid>

using namespace bridgetest;
namespace W = VaultBridgeWords;

// The table runs with no language override and expects English, so it has to come before the
// switch to Arabic further down.
TEST(BridgeWords, DescribeAndDetail)
{
    const auto ostrim = KnownCaller::ostrim;
    struct Case {
        QString tool;
        QStringList args;
        std::optional<KnownCaller> caller;
        QString en;
    };
    // The caller changes the wording for the same request: "get" with only "Bank" gives "a field
    // from" the item for ostrim, but "the secret from" it when no caller is known. A known caller
    // also adds where the value will be shown.
    const QList<Case> cases {
        {QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("Username")}, ostrim,
            QStringLiteral("Username from \u201CBank\u201D, to show it in your assistant")},
        {QStringLiteral("get"), {QStringLiteral("Bank")}, ostrim,
            QStringLiteral("a field from \u201CBank\u201D, to show it in your assistant")},
        {QStringLiteral("get"), {QStringLiteral("Bank")}, std::nullopt,
            QStringLiteral("the secret from \u201CBank\u201D")},
        {QStringLiteral("logins"), {}, std::nullopt, QStringLiteral("your login for this site")},
        {QStringLiteral("unlock-pdf"), {}, std::nullopt, QStringLiteral("to open a locked statement: ")},
        {QStringLiteral("item"), {QStringLiteral("Bank")}, KnownCaller::kadle,
            QStringLiteral("something from your Rariv")},
        {QStringLiteral("otp"), {QStringLiteral("Bank")}, ostrim,
            QStringLiteral("the one-time code for \u201CBank\u201D")},
        // What leaves for the code field is the code, and the panel says so.
        {QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("one-time code")}, std::nullopt,
            QStringLiteral("the one-time code for \u201CBank\u201D")},
        {QStringLiteral("drive-token"), {QStringLiteral("google")}, std::nullopt,
            QStringLiteral("to read your Google Drive. Read-only, for up to an hour.")},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. Several rows share
    // the tool "get", so the printed strings, not the tool name, tell which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(W::describe(c.tool, c.args, c.caller), c.en) << c.tool.toStdString();

    // What this computer checked: the program is installed by the system (there are no signatures).
    EXPECT_EQ(W::detail(QStringLiteral("/usr/bin/quenor-git"), KnownCaller::gitRemote),
        QStringLiteral("Checked: Quenor Drisk is installed by the system. Allow it only if you just asked it for this."));
    VaultL::setArabicForTesting(true);
    // The item's name sits between U+2068 and U+2069, which isolate its direction so that a Latin
    // name cannot reorder the Arabic around it. U+2060 forbids a line break before the closing
    // quote.
    EXPECT_EQ(W::describe(QStringLiteral("env"), {QStringLiteral("web")}, std::nullopt),
        QStringLiteral("مفاتيح المشروع \u201C\u2068web\u2069\u2060\u201D"));
    // U+202A and U+202C hold the path left to right inside the Arabic sentence; without them its
    // leading slash could be drawn on the wrong side.
    EXPECT_TRUE(
        W::detail(QStringLiteral("/usr/bin/bash"), std::nullopt).contains(QStringLiteral("\u202A/usr/bin/bash\u202C")));
    // The override outlives this test, so it is cleared for later tests that expect English.
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(AskPanel, NamesTheBrowserForItsExtension)
{
    AskPanel::Question q;
    q.command = QStringLiteral("logins");
    q.args = {QStringLiteral("github.com")};
    q.name = QStringLiteral("Firefox");
    q.tool = QStringLiteral("Firefox (/usr/lib/qv)");
    q.browser = QStringLiteral("Firefox");
    const AskPanel::Texts t = AskPanel::texts(q);
    EXPECT_EQ(t.title, QStringLiteral("Firefox wants your login for github.com"));
    EXPECT_TRUE(t.detail.startsWith(QStringLiteral("From the Quenor Rariv extension in Firefox.")));
    EXPECT_EQ(t.buttons.size(), 3);

    // Escape is "Don't allow"; the first button is the default.
    OffScreen::setOn(true);
    // The caller owns the dialog that make returns, hence the delete below. The checks in between
    // are EXPECTs, so a failure still reaches it.
    QNAlertDialog* alert = AskPanel::make(q);
    EXPECT_EQ(alert->buttonForKey(QKeySequence(Qt::Key_Escape)), alert->buttons().last());
    EXPECT_EQ(alert->buttonForKey(QKeySequence(Qt::Key_Return)), alert->buttons().first());
    delete alert;

    // Starts at a value other than the expected one, so the final check cannot pass unless the
    // coroutine really assigned it.
    BridgeGate::Choice choice = BridgeGate::Choice::once;
    bool done = false;
    // The lambda is kept in a named variable because its coroutine reaches the captures through
    // the lambda object, which must still exist when the coroutine resumes.
    auto run = [&]() -> QCoro::Task<void> {
        choice = co_await AskPanel::ask(q, nullptr);
        done = true;
    };
    // A QCoro task starts running at once, up to its first real suspension, so the panel is
    // already up when the next line looks for it.
    auto task = run();
    auto* shown = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
    ASSERT_TRUE(shown);
    shown->answer(0); // closed without a button
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Closing the panel without choosing counts as a refusal, never as consent.
    EXPECT_EQ(choice, BridgeGate::Choice::no);
    OffScreen::setOn(false);
}

// Checks the wording first, then saves 16 pictures: four questions in two languages and two colour
// schemes. The pictures are not compared with anything; the test only requires that each one can
// be written.
TEST(AskPanel, Pictures)
{
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/bridge-shots"));
    // Making "." creates the folder itself with any missing parents, and succeeds when it already
    // exists, so the test can be run again.
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    AskPanel::Question app;
    app.command = QStringLiteral("file");
    app.args = {QStringLiteral("Passport scan")};
    app.caller = KnownCaller::ostrim;
    app.name = QStringLiteral("Quenor Ostrim");
    app.tool = QStringLiteral("/usr/lib/quenor-ostrim/ostrim");
    app.offerAlways = true;
    AskPanel::Question program;
    program.command = QStringLiteral("list");
    program.name = QStringLiteral("bash");
    program.tool = QStringLiteral("/usr/bin/bash");
    program.throughHelper = true;
    // A program that talked to the socket itself is named as what it is.
    AskPanel::Question direct = program;
    direct.name = QStringLiteral("python3");
    direct.tool = QStringLiteral("/usr/bin/python3.11");
    direct.throughHelper = false;
    EXPECT_EQ(AskPanel::texts(direct).detail, QStringLiteral("From /usr/bin/python3.11. Allow it only if you just ran it."));
    EXPECT_TRUE(AskPanel::texts(program).detail.contains(QStringLiteral("through the qv command-line tool")));
    // A tampered program asking for a code: the panel names the code, and offers no ten minutes.
    AskPanel::Question stranger = program;
    stranger.command = QStringLiteral("get");
    // The field is written with a capital here and in lower case in the describe table; both must
    // lead to the one-time code wording.
    stranger.args = {QStringLiteral("Bank"), QStringLiteral("One-time code")};
    stranger.stranger = true;
    const AskPanel::Texts seen = AskPanel::texts(stranger);
    EXPECT_EQ(seen.title, QStringLiteral("bash wants the one-time code for \u201CBank\u201D"));
    // ASSERT, because front() and back() below need a list that is not empty.
    ASSERT_EQ(seen.buttons.size(), 2);
    EXPECT_EQ(seen.buttons.front().first, QStringLiteral("Allow once"));
    EXPECT_EQ(seen.buttons.back().first, QStringLiteral("Don't allow"));
    for (bool arabic : {false, true}) {
        // Language and scheme are set before the dialog is made, so that it is built under both.
        VaultL::setArabicForTesting(arabic);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            for (const auto& [name, question] : {std::pair {"app", app}, std::pair {"qv", program}, std::pair {"direct", direct},
                     std::pair {"stranger", stranger}}) {
                std::unique_ptr<QNAlertDialog> alert(AskPanel::make(question));
                alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                alert->show();
                // Lets the pending show and layout events run, so that the grab sees the finished
                // panel.
                QCoreApplication::processEvents();
                // Every combination gets its own file, for example ask-stranger-ar-dark.png, so no
                // picture overwrites another.
                const QString file = dir.filePath(
                    QStringLiteral("ask-%1-%2-%3.png")
                        .arg(QString::fromLatin1(name), arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                            scheme == Appearance::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
                EXPECT_TRUE(alert->grab().toImage().save(file)) << file.toStdString();
            }
        }
    }
    VaultL::setArabicForTesting(std::nullopt);
    Appearance::shared().setForced(std::nullopt);
}

// The panel names the item the answer would hand out, as the vault holds it, and none when the
// vault holds nothing by that name.
TEST(AskPanel, NamesTheItemAsTheVaultHoldsIt)
{
    VaultEntry held;
    held.id = QUuid::createUuid();
    held.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("Local long"),
        QList<VaultRecord::Field> {VaultRecord::Field(QStringLiteral("Password"), QStringLiteral("pw"), true)}, QString(),
        std::nullopt);
    const QList<VaultEntry> entries {held};
    using N = VaultBridgeAnswers::Named::Case;
    // "local" finds "Local long", so neither case nor the full title is required, and the title
    // that comes back is the vault's own spelling.
    const auto local = VaultBridgeAnswers::named(QStringLiteral("get"), {QStringLiteral("local")}, entries);
    EXPECT_EQ(local.kind, N::held);
    EXPECT_EQ(local.title, QStringLiteral("Local long"));
    EXPECT_EQ(VaultBridgeAnswers::named(QStringLiteral("otp"), {QStringLiteral("Elsewhere")}, entries).kind, N::none);
    // The title matches exactly, yet the only entry is a login, so a request for a file finds
    // none.
    EXPECT_EQ(VaultBridgeAnswers::named(QStringLiteral("file"), {QStringLiteral("Local long")}, entries).kind, N::none);
    // A list request names no item, which is a different result from naming one that is not held.
    EXPECT_EQ(VaultBridgeAnswers::named(QStringLiteral("list"), {}, entries).kind, N::other);

    AskPanel::Question q;
    q.command = QStringLiteral("get");
    q.args = {QStringLiteral("Elsewhere")};
    q.name = QStringLiteral("qv");
    q.tool = QStringLiteral("/usr/bin/qv");
    // With this set, the title falls back to general words and does not repeat "Elsewhere", the
    // name that was asked for.
    q.heldNothing = true;
    EXPECT_EQ(AskPanel::texts(q).title, QStringLiteral("qv wants something from your Rariv"));
}
