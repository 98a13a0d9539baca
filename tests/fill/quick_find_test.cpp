// Quick find: what a search finds and in what order, its keys, what each copy takes, and the
// password box it may fill (a program's own, never a web page's).
#include "FillDesk.h"
#include "support/Folders.h"

#include "fill/reach/FillReach.h"
#include "fill/reach/QuickFind.h"
#include "platform/Appearance.h"
#include "support/Pictures.h"
#include "support/Entries.h"

#include <QDir>
#include <QGuiApplication>

#include <QLineEdit>

using namespace test;
using namespace QuickFindRules;
using test::titles;

namespace {

// Builds a vault entry from the parts a test cares about. A field is a label, a value and, where
// given, a mark that the value is secret. The random id keeps two entries with the same title
// apart, and `updated` is the time that the newest-first order goes by.
VaultEntry item(const QString& title, QList<VaultRecord::Field> fields, double updated = 0, bool favourite = false,
    VaultRecord::Kind kind = VaultRecord::Kind::login)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.record = VaultRecord(kind, title, fields);
    e.record.favourite = favourite;
    e.updated = updated;
    return e;
}

// A one-time code setup link in the usual otpauth form. It names no digit count, so the six-digit
// default holds, which the copy test below relies on.
const QString otpSetup = QStringLiteral("otpauth://totp/Git:ann?secret=JBDUJ6KNLOQU7WGFHDTLU1RE&issuer=Git");

struct Panel {
    bool open = true;
    QList<VaultEntry> entries;
    std::optional<QuickFind::Target> target;
    QList<std::pair<QString, QString>> copies;
    QStringList filled, toasts;
    int shownMain = 0;
    std::unique_ptr<QuickFind> find;

    Panel()
    {
        // The tests compare English wording, so the language is fixed before the panel is built.
        VaultL::setArabicForTesting(false);
        OffScreen::setOn(true);
        QuickFind::Services s;
        s.unlocked = [this] { return open; };
        s.entries = [this] { return entries; };
        // This has no waiting point: a QCoro task starts when called, so it runs to its end inside
        // the call. That lets `toggle` below expect an answer without an event loop.
        s.target = [this]() -> QCoro::Task<std::optional<QuickFind::Target>> {
            const auto t = target;
            co_return t;
        };
        s.fillApp = [this](VaultEntry e, QuickFind::Target) { filled.append(e.record.title); };
        s.copy = [this](QString value, QString what) { copies.append({value, what}); };
        s.showMain = [this] { ++shownMain; };
        s.lockedToast = [this](QString text) { toasts.append(text); };
        s.clock = TestClock {};
        find = std::make_unique<QuickFind>(s);
    }
    // The panel goes first, while drawing is still off screen. The language and off-screen
    // settings are global to the process, so they are put back for the tests that follow.
    ~Panel()
    {
        find.reset();
        OffScreen::setOn(false);
        VaultL::setArabicForTesting(std::nullopt);
    }
    // Runs the panel's own toggle to its end in one call. None of the services suspends, so `done`
    // must already be set when `run` returns. If a service began to wait, the coroutine would
    // outlive the locals it refers to, and the check on `done` is what shows it.
    void toggle()
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await find->toggle();
            done = true;
        };
        auto started = run();
        EXPECT_TRUE(done);
    }
};

} // namespace

// Each word of the search has to be found in the same entry, in its title or in a value not marked
// secret, in whatever order. Case and accents are ignored.
TEST(QuickFindRules, SearchesTheWordsOfWhatIsNotSecret)
{
    const QList<VaultEntry> vault {
        item(QStringLiteral("GitHub"), {{QStringLiteral("Username"), QStringLiteral("ann")}, {QStringLiteral("Password"), QStringLiteral("hunter2"), true}}),
        item(QStringLiteral("Bank"), {{QStringLiteral("Website"), QStringLiteral("bank.example.com")}, {QStringLiteral("PIN"), QStringLiteral("4321"), true}}),
        item(QStringLiteral("Café Crème"), {{QStringLiteral("Note"), QStringLiteral("x")}}),
    };
    // "ANN hub" takes "ann" from the username and "hub" from the title, so words may match in
    // different places. "git bank" finds nothing, because each word matches a different entry.
    for (const auto& [search, found] : std::initializer_list<std::pair<QString, QStringList>> {
             {QStringLiteral("git"), {QStringLiteral("GitHub")}},
             {QStringLiteral("ANN hub"), {QStringLiteral("GitHub")}},
             {QStringLiteral("hub ann"), {QStringLiteral("GitHub")}},
             {QStringLiteral("hunter2"), {}}, // a secret value
             {QStringLiteral("username"), {}}, // a label
             {QStringLiteral("4321"), {}},
             {QStringLiteral("example"), {QStringLiteral("Bank")}},
             {QStringLiteral("cafe creme"), {QStringLiteral("Café Crème")}},
             {QStringLiteral("git bank"), {}},
         })
        EXPECT_EQ(titles(filter(vault, search)), found) << search.toStdString();
}

// Sorting goes by favourite first, then by time, and ties keep the vault's order.
TEST(QuickFindRules, FavouritesFirstThenNewestAndNeitherTrashNorFiles)
{
    VaultEntry trashed = item(QStringLiteral("Gone"), {}, 9);
    // With time 9 this would be the newest plain entry, so its absence from the result is due to
    // the trash mark and not to its place in the order.
    trashed.trashed = 1;
    // The favourites b (5) and d (2) lead although c and e are newer than d. Then come c and e,
    // tied at 3 and left in vault order, and last a (1). The file f has time 8 and would lead the
    // plain entries if files were let in.
    const QList<VaultEntry> vault {item(QStringLiteral("a"), {}, 1), item(QStringLiteral("b"), {}, 5, true),
        item(QStringLiteral("c"), {}, 3), item(QStringLiteral("d"), {}, 2, true), item(QStringLiteral("e"), {}, 3),
        trashed, item(QStringLiteral("f"), {}, 8, false, VaultRecord::Kind::file)};
    // A search of nothing but spaces counts as no search and lists everything that may be shown.
    EXPECT_EQ(titles(filter(vault, QStringLiteral("  "))),
        (QStringList {QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("a")}));
    QList<VaultEntry> many;
    for (int i = 0; i < 40; ++i)
        many.append(item(QString::number(i), {}, i));
    // Forty entries are cut to thirty, and the cut comes after the sort: cutting first would keep
    // 0 to 29, and "39" could not be at the top.
    EXPECT_EQ(filter(many, {}).size(), 30);
    EXPECT_EQ(filter(many, {}).first().record.title, QStringLiteral("39"));
}

// The first three flags of `onReturn` are Shift, Alt and Ctrl, tried in that order. Filling is
// what remains when none is held and both of the last two flags are true; if either is false,
// Return copies the main secret.
TEST(QuickFindRules, ReturnAndWhatEachCopyTakes)
{
    using R = Return;
    EXPECT_EQ(onReturn(true, true, false, true, true), R::copyUsername); // Shift wins
    EXPECT_EQ(onReturn(false, true, false, true, true), R::copyCode);
    EXPECT_EQ(onReturn(false, false, false, true, true), R::fill);
    EXPECT_EQ(onReturn(false, false, true, true, true), R::copyMain);
    EXPECT_EQ(onReturn(false, false, false, false, true), R::copyMain);
    EXPECT_EQ(onReturn(false, false, false, true, false), R::copyMain);

    using Fields = QList<VaultRecord::Field>;
    // The order of the fields matters here: the one-time code is secret and comes first, yet the
    // main secret has to be the password after it.
    const VaultRecord login(VaultRecord::Kind::login, QStringLiteral("Git"),
        Fields {{QStringLiteral("One-time code"), otpSetup, true}, {QStringLiteral("Username"), QString()},
            {QStringLiteral("Full name"), QStringLiteral("Ann Lee")}, {QStringLiteral("Password"), QStringLiteral("pw"), true}});
    EXPECT_EQ(mainSecret(login), (Copy {QStringLiteral("pw"), QStringLiteral("Password")}));
    // An empty "Username" falls back to the secret, not to the full name.
    EXPECT_EQ(username(login), (Copy {QStringLiteral("pw"), QStringLiteral("Password")}));
    // With no "Username" field at all, the full name does stand in, and the copy is still labelled
    // "Username". With no secret either, the main copy falls back to a plain value under its own
    // label.
    const VaultRecord person(VaultRecord::Kind::login, QStringLiteral("Id"), Fields {{QStringLiteral("Full name"), QStringLiteral("Ann Lee")}});
    EXPECT_EQ(username(person), (Copy {QStringLiteral("Ann Lee"), QStringLiteral("Username")}));
    EXPECT_EQ(mainSecret(person), (Copy {QStringLiteral("Ann Lee"), QStringLiteral("Full name")}));
    // A lone empty value gives no copy at all, rather than a copy of empty text.
    EXPECT_EQ(mainSecret(VaultRecord(VaultRecord::Kind::login, QStringLiteral("Empty"), Fields {{QStringLiteral("Username"), QString()}})), std::nullopt);

    // Arguments are the current row, the step and the row count, with -1 for no selection. The
    // result is held within the list: 2 + 1 of 3 rows stays at 2, and 0 - 1 stays at 0. An empty
    // list has no row to give.
    EXPECT_EQ(moved(-1, 1, 3), 0);
    EXPECT_EQ(moved(0, -1, 3), 0);
    EXPECT_EQ(moved(2, 1, 3), 2);
    EXPECT_EQ(moved(-1, 1, 0), std::nullopt);
}

TEST(QuickFind, OpensListsAndCopies)
{
    Panel p;
    // Git is newer (2 against 1), so it is row 0 and Shop is row 1. The checks below count on that
    // order.
    p.entries = {item(QStringLiteral("Git"), {{QStringLiteral("Username"), QStringLiteral("ann")},
                                                 {QStringLiteral("Password"), QStringLiteral("pw"), true},
                                                 {QStringLiteral("One-time code"), otpSetup, true}}, 2),
        item(QStringLiteral("Shop"), {{QStringLiteral("Username"), QStringLiteral("bea")}}, 1)};
    p.toggle();
    EXPECT_TRUE(p.find->isOpen());
    EXPECT_EQ(titles(p.find->results()), (QStringList {QStringLiteral("Git"), QStringLiteral("Shop")}));
    // The Return label sits on the selected row and the other row's is blank, so the label moves
    // along with the selection.
    EXPECT_EQ(p.find->rowLabels(), (QStringList {QStringLiteral("↩ Copy"), QString()}));
    EXPECT_EQ(p.find->rowTips().first(), QStringLiteral("Git: Return copies it"));
    EXPECT_EQ(p.find->hint(), QStringLiteral("Return copies  ·  Shift+Return the username  ·  Alt+Return the one-time code"));

    // The second Down has nowhere to go: with two rows the selection stops at 1 and does not wrap
    // round. The two Ups below show the same at the top.
    p.find->command(Qt::Key_Down, {});
    p.find->command(Qt::Key_Down, {});
    EXPECT_EQ(p.find->selectedRow(), 1);
    EXPECT_EQ(p.find->rowLabels(), (QStringList {QString(), QStringLiteral("↩ Copy")}));
    p.find->command(Qt::Key_Up, {});
    p.find->command(Qt::Key_Up, {});
    EXPECT_EQ(p.find->selectedRow(), 0);

    // With both keys held Shift wins, so this copies the username. A copy closes the panel, which
    // is why it is toggled open again before each further Return.
    p.find->command(Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(p.find->isOpen());
    p.toggle();
    p.find->command(Qt::Key_Return, Qt::AltModifier);
    p.toggle();
    p.find->command(Qt::Key_Return, {});
    // The size is asserted, not just expected, since the `at` calls below would go out of range on
    // a shorter list.
    ASSERT_EQ(p.copies.size(), 3);
    EXPECT_EQ(p.copies.at(0), (std::pair {QStringLiteral("ann"), QStringLiteral("Git: Username")}));
    EXPECT_EQ(p.copies.at(1).second, QStringLiteral("Git: One-time code"));
    // The code itself depends on the clock, so its length is checked instead of its digits.
    EXPECT_EQ(p.copies.at(1).first.size(), 6);
    EXPECT_EQ(p.copies.at(2), (std::pair {QStringLiteral("pw"), QStringLiteral("Git: Password")}));

    // Alt+Return on an item without a code: nothing, and the panel stays.
    p.toggle();
    p.find->command(Qt::Key_Down, {});
    p.find->command(Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(p.find->isOpen());
    EXPECT_EQ(p.copies.size(), 3);
    // `command` returns whether it used the key: Escape closes the panel and counts as used, while
    // a plain letter is not taken.
    EXPECT_TRUE(p.find->command(Qt::Key_Escape, {}));
    EXPECT_FALSE(p.find->isOpen());
    EXPECT_FALSE(p.find->command(Qt::Key_A, {}));
}

// An empty vault and a search without a match have different texts, each a heading and a line
// below it. Once something matches, the list of texts is empty.
TEST(QuickFind, EmptyStates)
{
    Panel p;
    p.toggle();
    EXPECT_EQ(p.find->emptyTexts(),
        (QStringList {QStringLiteral("Nothing to find yet"), QStringLiteral("Add a password, a card or a code in Rariv, and it's here.")}));
    // The vault changes while the panel is open, and the next search already works on the new
    // list.
    p.entries = {item(QStringLiteral("Git"), {})};
    // The spaces round the search are dropped before it is quoted back, so the text shows “zzz”
    // alone.
    p.find->demoSearch(QStringLiteral("  zzz "));
    EXPECT_EQ(p.find->emptyTexts(), (QStringList {QStringLiteral("No matches"), QStringLiteral("Nothing matches “zzz”.")}));
    p.find->demoSearch(QStringLiteral("gi"));
    EXPECT_TRUE(p.find->emptyTexts().isEmpty());
}

// While the vault is locked, toggling shows the main window once and leaves a message telling the
// user to unlock and press the keys again; the panel itself stays shut.
TEST(QuickFind, LockedOpensTheMainWindowInstead)
{
    Panel p;
    p.open = false;
    p.toggle();
    EXPECT_FALSE(p.find->isOpen());
    EXPECT_EQ(p.shownMain, 1);
    EXPECT_EQ(p.toasts, QStringList {QStringLiteral("Unlock your Rariv, then press Ctrl+Alt+Space again.")});
}

TEST(QuickFind, FillsAProgramsOwnPasswordBox)
{
    Panel p;
    p.entries = {item(QStringLiteral("Git"), {{QStringLiteral("Password"), QStringLiteral("pw"), true}})};
    p.target = QuickFind::Target {RunningApp {7, FillGuard::App {QStringLiteral("/usr/bin/keepthings"), QStringLiteral("Keep")}}, AxElement {}};
    p.toggle();
    EXPECT_EQ(p.find->hint(), QStringLiteral("Return fills the password into Keep  ·  Ctrl+Return copies it"));
    EXPECT_EQ(p.find->rowLabels(), QStringList {QStringLiteral("↩ Fill")});
    // Ctrl turns the fill into a copy even though there is a box to fill. The plain Return after
    // reopening takes the fill path and adds nothing to `copies`.
    p.find->command(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(p.copies.size(), 1);
    p.toggle();
    p.find->command(Qt::Key_Return, {});
    EXPECT_EQ(p.filled, QStringList {QStringLiteral("Git")});
}

TEST(QuickFind, APasswordBoxOnAWebPageIsNoTarget)
{
    // The live target reads the focused box; on a page it is left out, so Return copies there.
    SignInDesk desk;
    desk.access->setFocused(desk.password);
    const auto focused = desk.run(desk.engine->fields().focused());
    // Asserted because the next line dereferences `focused`. Being a password box is checked too,
    // so that the page marks are the sole reason to leave it out.
    ASSERT_TRUE(focused && focused->isPassword);
    EXPECT_TRUE(focused->webArea || focused->page);
}

// Saves six pictures for each pairing of language and colour scheme, 24 in all, and checks each
// view as it is drawn. Panel, card and floating button are reused from round to round, so each
// round has to bring them back to their starting state.
TEST(FillAroundPictures, QuickFindTheButtonAndTheSaveForm)
{
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/fill-shots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // Motion is turned down before anything is shown, as the grabs below wait for pending events
    // and not for an animation to end.
    Appearance::shared().setReduceMotion(true);
    Panel p;
    p.entries = {item(QStringLiteral("GitHub"), {{QStringLiteral("Username"), QStringLiteral("ann")},
                                                  {QStringLiteral("Password"), QStringLiteral("pw"), true},
                                                  {QStringLiteral("One-time code"), otpSetup, true}}, 3, true),
        item(QStringLiteral("Mail"), {{QStringLiteral("Username"), QStringLiteral("ann@example.com")},
                                         {QStringLiteral("Website"), QStringLiteral("mail.example.com")}}, 2),
        item(QStringLiteral("Bank"), {{QStringLiteral("Username"), QStringLiteral("a.lee")}}, 1)};
    SignInDesk desk;
    FillPill& card = desk.card();
    // The settings and the engine are used by address, so `desk` must outlive `reach`; declaring
    // it first ensures that, as locals are destroyed in reverse order.
    FillReach reach(*desk.engine, [&] {
        FillReach::Services s;
        s.tray = false;
        s.floater.settings = &desk.settings;
        return s;
    }());
    for (bool arabic : {false, true}) {
        // This replaces the English that Panel's constructor set, and its destructor clears it
        // again. The layout direction is a separate Qt setting and is switched alongside.
        VaultL::setArabicForTesting(arabic);
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            // For the Arabic dark round this is "-ar-dark", which gives names such as
            // quick-find-ar-dark.png, so no round overwrites another's pictures.
            const QString suffix = QStringLiteral("-%1-%2").arg(arabic ? "ar" : "en", scheme == Appearance::Scheme::dark ? "dark" : "light");
            // Each picture is written and what it shows checked as a person would see it.
            auto save = [&](QWidget* view, const QImage& shot, const QString& name) {
                // A failed assertion in here leaves the lambda and not the test, so one picture
                // that can't be written doesn't stop the rest.
                const QString file = dir.filePath(name + suffix + QStringLiteral(".png"));
                ASSERT_TRUE(shot.save(file)) << file.toStdString();
                EXPECT_TRUE(test::drawsSomething(shot)) << file.toStdString();
                test::ViewCheck check;
                // Titles, user names and the search text come from the test's own data, so they
                // stay in Latin letters in the Arabic pictures too.
                check.latin << QStringLiteral("Mail") << QStringLiteral("Bank") << QStringLiteral("GitHub")
                            << QStringLiteral("zzz") << QStringLiteral("ann") << QStringLiteral("a.lee")
                            << QStringLiteral("Esc"); // a key's name
                const QStringList findings = test::checkView(view, check);
                EXPECT_TRUE(findings.isEmpty()) << file.toStdString() << ":\n  " << findings.join(u"\n  ").toStdString();
            };
            // Quick find, as opened and after a search with no match.
            p.find->hidePanel();
            // From the second round on the panel is still open with the last search, hence the
            // hiding first: this toggle then opens it in the language and colours just set.
            p.toggle();
            p.find->resize(QuickFind::width, QuickFind::height);
            // Lets pending layout and paint events run, so that the grab shows the new size.
            QCoreApplication::processEvents();
            save(p.find.get(), p.find->grab().toImage(), QStringLiteral("quick-find"));
            p.find->demoSearch(QStringLiteral("zzz"));
            QCoreApplication::processEvents();
            save(p.find.get(), p.find->grab().toImage(), QStringLiteral("quick-find-no-match"));
            // The button, idle and lit.
            for (const bool ready : {false, true}) {
                reach.floater().setReady(ready);
                QCoreApplication::processEvents();
                save(&reach.floater(), reach.floater().grab().toImage(), ready ? QStringLiteral("floater-ready") : QStringLiteral("floater"));
            }
            // The save offer and its form.
            card.showSave(QUrl(QStringLiteral("https://shop.example.org/login")), std::nullopt, desk.user, std::nullopt);
            QCoreApplication::processEvents();
            save(&card, card.picture(), QStringLiteral("fill-card-save-offer"));
            // Pressing save turns the offer into the form. It is awaited so that the form is there
            // before its user field is changed.
            desk.await(card.savePressed());
            card.userField()->setText(QStringLiteral("ann@example.com"));
            QCoreApplication::processEvents();
            save(&card, card.picture(), QStringLiteral("fill-card-save-form"));
            // Drops the form, so the next round begins again with the offer.
            card.forget();
        }
    }
    // Layout direction, colours and motion are shared by the whole process and would otherwise
    // carry over into later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Appearance::shared().setForced(std::nullopt);
    Appearance::shared().setReduceMotion(false);
}
