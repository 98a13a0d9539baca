// Guarded typing and signing in over an in-memory desktop: what stops typing part-way and what the
// person is told, the passwords that are never typed, and sign-ins over one and two screens.
#include "FillDesk.h"

#include "fill/card/StepBar.h"

using namespace test;

namespace {

// Process 42 is also the number these tests give to the browser's elements, so the program and its
// boxes belong together.
RunningApp firefoxApp()
{
    return RunningApp {42, FillGuard::App {firefox, QStringLiteral("Firefox"), firefox}};
}

} // namespace

// Each case disturbs the typing after the second of six characters. Exactly "ab" must have gone
// out, the call must return false, and the person must be told the one reason that fits.
TEST(FillTyping, StopsBeforeTheNextCharacterWithItsReason)
{
    struct Case {
        const char* what;
        std::function<void(SignInDesk&)> interrupt; // after the second character
        QString warning;
    };
    const Case cases[] = {
        {"another program in front",
            [](SignInDesk& d) { d.program(50, QStringLiteral("/usr/bin/gedit"), QStringLiteral("Text Editor")); },
            QStringLiteral("Text Editor took the keyboard, so Rariv stopped typing.")},
        {"the vault locked", [](SignInDesk& d) { d.open = false; },
            QStringLiteral("Your Rariv locked, so Rariv stopped typing.")},
        {"the box lost the focus", [](SignInDesk& d) { d.access->setFocused(d.user); },
            QStringLiteral("Firefox took the keyboard, so Rariv stopped typing.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignInDesk desk;
        desk.access->setFocused(desk.password);
        int typed = 0;
        // Counts the characters as they are sent; comparing with exactly 2 makes the interruption
        // happen once.
        desk.input->onCharacter = [&](char32_t) {
            if (++typed == 2)
                c.interrupt(desk);
        };
        EXPECT_FALSE(desk.run(desk.engine->typeSafely(QStringLiteral("abcdef"), desk.password, firefoxApp())));
        EXPECT_EQ(desk.typed(), QStringLiteral("ab"));
        EXPECT_EQ(desk.warnings, QStringList {c.warning});
    }
}

TEST(FillTyping, AFocusChangeNobodyToldOfStopsBeforeTheNextKey)
{
    // The guard asks afresh before every key, so a program that moves its focus silently gets
    // not one key more.
    SignInDesk desk;
    desk.access->setFocused(desk.password);
    int typed = 0;
    desk.input->onCharacter = [&](char32_t) {
        // The false moves the focus without announcing it, so the typing can learn of it just by
        // asking. The text has 16 letters, which leaves 14 more that would show up if the stop
        // came late.
        if (++typed == 2)
            desk.access->setFocused(desk.user, false);
    };
    EXPECT_FALSE(desk.run(desk.engine->typeSafely(QStringLiteral("abcdefghijklmnop"), desk.password, firefoxApp())));
    EXPECT_EQ(desk.typed(), QStringLiteral("ab"));
}

TEST(FillTyping, KeysThatWentAstrayAreSelectedWhereTheyLanded)
{
    // Describes what the newly focused box holds and what must become of it. An empty selected
    // means that nothing in that box may be selected.
    struct Case {
        const char* what;
        QString before; // the other box's text before its caret once the focus moved there
        AxRole role;
        std::optional<std::pair<int, int>> selected;
        QString warning;
    };
    const QString selectedText = QStringLiteral("Rariv stopped typing: the focus moved, and what it typed last went into "
                                                "another box. It's selected there, so you can delete it.");
    const QString checkText = QStringLiteral("Rariv stopped typing: the focus moved, and a key may have gone into the "
                                             "box that has the focus now. Check it before you send anything.");
    // In "hello b€" the note and its blank fill positions 0 to 5, so the stray "b€" is the range 6
    // to 8. The "a" went into the right box before the focus moved and isn't looked for here. A
    // box that ends in none of the typed characters gets the ordinary warning and no selection.
    const Case cases[] = {
        // A note already there, then the last two characters sent (one of several code units).
        {"two keys in a text box", QStringLiteral("hello b€"), AxRole::text, std::pair(6, 8), selectedText},
        {"nothing of ours there", QStringLiteral("hello"), AxRole::text, std::nullopt,
            QStringLiteral("Firefox took the keyboard, so Rariv stopped typing.")},
        // A password box's text is never read.
        {"a password box", QString(), AxRole::passwordText, std::nullopt, checkText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignInDesk desk;
        const AxElement other = desk.node(c.role, 42, desk.web, QRect(100, 300, 300, 60), AxState::focusable);
        desk.access->setFocused(desk.password);
        int typed = 0;
        // After the third key the page moves the focus without a word, the last keys landing there.
        desk.input->onCharacter = [&](char32_t) {
            if (++typed == 3) {
                // The text is put in before the focus moves, so the box already holds the stray
                // keys at the first moment it can be looked at.
                desk.access->node(other).text = c.before;
                desk.access->setFocused(other, false);
            }
        };
        EXPECT_FALSE(desk.run(desk.engine->typeSafely(QStringLiteral("ab€cd"), desk.password, firefoxApp())));
        EXPECT_EQ(desk.typed(), QStringLiteral("ab€"));
        EXPECT_EQ(desk.access->node(other).selection, c.selected);
        EXPECT_EQ(desk.warnings, QStringList {c.warning});
    }
}

// The flag keyed on the input stands for a key the person pressed. The cases set it at different
// moments of one sign-in, and the typed text shows how far the fill got: "an" inside the user
// name, "ann" before the password, and the whole text when the press comes with the last key.
TEST(FillTyping, AKeyOfThePersonsStopsTheFillBeforeRarivsNextKey)
{
    const VaultEntry entry = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw!"), QStringLiteral("mail.example.com"));
    const QString pressed = QStringLiteral("You pressed a key, so Rariv stopped typing.");
    // The answer is empty when the sign-in went through and otherwise holds the text for the
    // person. A press on the last key still counts as a stop, although the whole password is
    // already typed by then.
    struct Case {
        const char* what;
        std::function<void(SignInDesk&)> arrange; // makes the person press at the moment the case names
        QString typed;
        std::optional<QString> answer;
        QStringList warnings;
    };
    const Case cases[] = {
        {"during the user name (held: it reached no program)",
            [](SignInDesk& d) { d.input->onCharacter = [&d](char32_t c) { d.input->keyed = d.input->keyed || c == U'n'; }; },
            QStringLiteral("an"), QStringLiteral("Typing stopped."), {pressed}},
        // A key between the boxes went to the page, which may move its focus after any look.
        {"between the user name and the password",
            [](SignInDesk& d) {
                // The pointer is taken hold of before each box is typed into. At the first hold
                // nothing has been typed yet, so the press is put at the second one, after "ann"
                // and before the password.
                d.input->onHold = [&d] {
                    if (!d.typed().isEmpty())
                        d.input->keyed = true;
                };
            },
            QStringLiteral("ann"), QStringLiteral("Typing stopped."), {pressed}},
        {"during the password's last key", [](SignInDesk& d) {
             d.input->onCharacter = [&d](char32_t c) { d.input->keyed = d.input->keyed || c == U'!'; };
         },
            QStringLiteral("annpw!"), QStringLiteral("Typing stopped."), {pressed}},
        // The hot key that began the fill is no interruption of it.
        {"before the fill began", [](SignInDesk& d) { d.input->keyed = true; }, QStringLiteral("annpw!"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignInDesk desk;
        // Return is switched off, so the cases differ in the typing alone.
        desk.settings.setValue(FillHelper::signsInKey, false);
        desk.access->setFocused(desk.user);
        c.arrange(desk);
        EXPECT_EQ(desk.run(desk.engine->signIn(entry, firefoxApp(), QStringLiteral("example.com"))), c.answer);
        EXPECT_EQ(desk.typed(), c.typed);
        EXPECT_EQ(desk.warnings, c.warnings);
        // However the fill ended, the person must have the pointer back.
        EXPECT_FALSE(desk.input->pointerHeld);
    }
}

TEST(FillTyping, ThePasswordWaitsForTheWholeUserNameInItsBox)
{
    // A busy browser takes the last keys of the user name in late; the click into the password
    // box waits for them, and gives up when they never come.
    const VaultEntry entry = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"));
    // Five is the pause at which the missing letter arrives; the empty value means it never does.
    for (const std::optional<int> landsAfter : {std::optional<int>(5), std::optional<int>()}) {
        SCOPED_TRACE(landsAfter ? "late" : "never");
        SignInDesk desk;
        desk.settings.setValue(FillHelper::signsInKey, false);
        desk.access->setFocused(desk.user);
        bool held = false;
        desk.input->onCharacter = [&](char32_t c) {
            // "ann" has two letters n, so the character alone isn't enough. The comparison with
            // the whole typed text picks the second one.
            if (c == U'n' && desk.typed() == QStringLiteral("ann")) {
                // Without a target the letter is recorded as sent but reaches no box, so the user
                // box is left with "an".
                desk.input->target.reset(); // the last "n" is on its way
                held = true;
            }
        };
        int pauses = 0;
        desk.onPause = [&] {
            // The order of the conditions matters: pauses are counted just while the letter is
            // held back, so earlier ones don't use up the five. At the fifth the box becomes "ann"
            // and the count ends.
            if (held && landsAfter && ++pauses == *landsAfter) {
                desk.access->node(desk.user).text += u'n';
                held = false;
            }
        };
        // Remembers whether anything was clicked once the user name had been sent. When its last
        // letter never arrives, there must be no such click, since moving to the password box
        // could strand the letter there.
        bool probed = false;
        desk.input->onClick = [&](QPoint) { probed = probed || desk.typed() == QStringLiteral("ann"); };
        const auto answer = desk.run(desk.engine->signIn(entry, firefoxApp(), QStringLiteral("example.com")));
        if (landsAfter) {
            EXPECT_EQ(answer, std::nullopt);
            EXPECT_EQ(desk.access->node(desk.user).text, QStringLiteral("ann"));
            EXPECT_EQ(desk.typed(), QStringLiteral("annpw"));
        } else {
            EXPECT_EQ(answer, QStringLiteral("The username didn't all reach its box, so Rariv didn't type the password. "
                                             "Check the username, then press Ctrl+Alt+V."));
            EXPECT_EQ(desk.typed(), QStringLiteral("ann"));
            EXPECT_FALSE(probed) << "the password box was clicked before the user name was in";
        }
    }
}

TEST(FillTyping, AClickWhileTypingReachesNothingAndStopsIt)
{
    // The pointer is held from before select-all to after the last key; a press meanwhile stops
    // the typing before the next key and is given where it was meant once the pointer is let go.
    SignInDesk desk;
    desk.access->setFocused(desk.password);
    int typed = 0;
    desk.input->onCharacter = [&](char32_t) {
        // The press comes with the first character, so "b" and "c" must stay untyped.
        if (++typed == 1)
            desk.input->pressed = QPoint(150, 320);
    };
    EXPECT_FALSE(desk.run(desk.engine->typeSafely(QStringLiteral("abc"), desk.password, firefoxApp())));
    // The order is the point here. The pointer is held before select-all, so no click can undo the
    // selection that the first character is to replace. It is let go before the person's click is
    // repeated, so that the click gets through.
    EXPECT_EQ(desk.input->sent,
        (QStringList {QStringLiteral("hold pointer"), QStringLiteral("key ctrl+a"), QStringLiteral("char a"),
            QStringLiteral("let go of pointer"), QStringLiteral("click 150,320")}));
    EXPECT_EQ(desk.warnings, QStringList {QStringLiteral("You clicked, so Rariv stopped typing.")});

    // Typed to the end: the pointer is let go of all the same.
    SignInDesk whole;
    whole.access->setFocused(whole.password);
    EXPECT_TRUE(whole.run(whole.engine->typeSafely(QStringLiteral("ab"), whole.password, firefoxApp())));
    EXPECT_EQ(whole.input->sent.last(), QStringLiteral("let go of pointer"));
    EXPECT_FALSE(whole.input->pointerHeld);
}

TEST(FillTyping, ClustersGoWholeAfterHeldKeysAreLetGo)
{
    SignInDesk desk;
    desk.access->setFocused(desk.password);
    // The hot key's modifiers are still down when the typing starts. They have to be released
    // first, or the letters would arrive as shortcuts.
    desk.input->holding.modifiers = KeyModifier::control | KeyModifier::alt;
    // A letter with a combining mark is two code points under one check: losing the focus after
    // its first code point still lets the mark go, and stops before the next cluster.
    desk.input->onCharacter = [&](char32_t c) {
        if (c == U'e')
            desk.access->setFocused(desk.user);
    };
    // This text has four code points but three clusters: "a", the "e" with its mark, and "b". The
    // escape takes exactly four digits, so the "b" after it is a letter of its own.
    EXPECT_FALSE(desk.run(desk.engine->typeSafely(QStringLiteral("ae\u0301b"), desk.password, firefoxApp())));
    EXPECT_EQ(desk.typed(), QStringLiteral("ae\u0301"));
    // Stops here when the record is too short, because at() below needs an index that exists.
    ASSERT_GE(desk.input->sent.size(), 3);
    EXPECT_EQ(desk.input->sent.at(0), QStringLiteral("release ctrl+alt"));
    EXPECT_EQ(desk.input->sent.at(1), QStringLiteral("hold pointer"));
    EXPECT_EQ(desk.input->sent.at(2), QStringLiteral("key ctrl+a"));
}

// The focus is in the user box while the password box is asked for. The record of what was sent
// also holds pointer and key events, so its being empty means that not even select-all went out.
TEST(FillTyping, RefusesBeforeTheFirstKey)
{
    SignInDesk desk;
    desk.access->setFocused(desk.user);
    EXPECT_FALSE(desk.run(desk.engine->typeSafely(QStringLiteral("x"), desk.password, firefoxApp())));
    EXPECT_TRUE(desk.input->sent.isEmpty());
    EXPECT_EQ(desk.warnings, QStringList {QStringLiteral("The sign-in box wouldn't take the focus, so nothing was "
                                                         "typed. Click into it, then press Ctrl+Alt+V.")});
}

// One sign-in with both boxes on the page, checked from the keys sent to what the card says. No
// setting is stored, so pressing Return at the end is the default. The card shows no steps,
// because there was no second screen to wait for.
TEST(FillTyping, SignsInOnOneScreen)
{
    SignInDesk desk;
    desk.entries = {mail};
    desk.access->setFocused(desk.user);
    const auto answer = desk.run(desk.engine->signIn(mail, firefoxApp(), QStringLiteral("example.com")));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(desk.typed(), QStringLiteral("annpw!"));
    EXPECT_EQ(desk.input->sent.last(), QStringLiteral("key Return"));
    EXPECT_EQ(desk.card().state(), FillPill::State::done);
    EXPECT_EQ(desk.card().heading(), QStringLiteral("Signed in"));
    EXPECT_EQ(desk.card().detail(), QStringLiteral("As ann · example.com"));
    EXPECT_FALSE(desk.card().stepsShown());
    EXPECT_FALSE(desk.engine->signingIn());

    // Without "fillSignsIn" the password goes in and Return is left to the person.
    SignInDesk quiet;
    quiet.settings.setValue(FillHelper::signsInKey, false);
    quiet.access->setFocused(quiet.user);
    // The detail on the card must name what is left to do, as the sign-in isn't finished by then.
    quiet.run(quiet.engine->signIn(mail, firefoxApp(), QStringLiteral("example.com")));
    EXPECT_FALSE(quiet.input->sent.contains(QStringLiteral("key Return")));
    EXPECT_EQ(quiet.card().detail(), QStringLiteral("ann · press Return to sign in"));
}

// The user name is still typed into a page, but the fill ends there: no Return, no card and a
// warning. Pressing Return would send a form without a password.
TEST(FillTyping, AnEmptyPasswordIsNeverASignIn)
{
    const VaultEntry empty = login(QStringLiteral("Mail"), QStringLiteral("ann"), QString(), QStringLiteral("mail.example.com"));
    SignInDesk desk;
    desk.access->setFocused(desk.user);
    const auto answer = desk.run(desk.engine->signIn(empty, firefoxApp(), QStringLiteral("example.com")));
    EXPECT_EQ(answer, QStringLiteral("This login has no password saved, so Rariv didn't sign in."));
    EXPECT_EQ(desk.typed(), QStringLiteral("ann"));
    EXPECT_FALSE(desk.input->sent.contains(QStringLiteral("key Return")));
    EXPECT_FALSE(desk.card().isPresented());
    EXPECT_EQ(desk.warnings, QStringList {FillHelper::noPasswordText()});

    // Into a program: nothing typed, no "Filled" notice.
    FillDesk app;
    const auto program = app.program(7, QStringLiteral("/usr/bin/telegram-desktop"), QStringLiteral("Telegram"));
    const AxElement box = app.node(AxRole::passwordText, 7, program.window, QRect(10, 50, 200, 30));
    app.access->setFocused(box);
    // A program gets no user name, so with an empty password there is nothing at all to type. The
    // same warning must appear, and no notice may claim a fill.
    app.await(app.engine->fillApp(empty, RunningApp {7, {}}, box));
    EXPECT_EQ(app.typed(), QString());
    EXPECT_TRUE(app.notices.isEmpty());
    EXPECT_EQ(app.warnings, QStringList {FillHelper::noPasswordText()});
}

TEST(FillTyping, FillAppTypesOnlyIntoAPasswordBox)
{
    FillDesk desk;
    const auto program = desk.program(7, QStringLiteral("/usr/bin/telegram-desktop"), QStringLiteral("Telegram"));
    const AxElement box = desk.node(AxRole::passwordText, 7, program.window, QRect(10, 50, 200, 30));
    const AxElement plain = desk.node(AxRole::entry, 7, program.window, QRect(10, 100, 200, 30));
    const RunningApp app {7, FillGuard::App {QStringLiteral("/usr/bin/telegram-desktop"), QStringLiteral("Telegram"), {}}};
    // The box belongs to the right program but isn't a password box, and that is enough to refuse:
    // a password typed there would be readable on the screen.
    desk.await(desk.engine->fillApp(mail, app, plain));
    EXPECT_EQ(desk.typed(), QString());
    EXPECT_EQ(desk.warnings, QStringList {QStringLiteral("Telegram moved on, so nothing was filled.")});
    desk.warnings.clear();
    desk.await(desk.engine->fillApp(mail, app, box));
    // The program gets the password alone, without the user name, and no Return: sending it is
    // left to the person.
    EXPECT_EQ(desk.typed(), QStringLiteral("pw!"));
    EXPECT_EQ(desk.notices, QStringList {QStringLiteral("Filled the password in Telegram.")});
    EXPECT_FALSE(desk.input->sent.contains(QStringLiteral("key Return")));
}

// The login is chosen for one page, and by the time of the fill another may be in front. What
// counts is the site, not the whole address: login.example.com will do for mail.example.com, while
// mail.example.org won't. Plain http is refused even when host and path are the same.
TEST(FillTyping, FillChecksThePageAgain)
{
    struct Case {
        const char* what;
        QString now;
        QString warning; // empty: the sign-in runs
    };
    const Case cases[] = {
        {"same page", QStringLiteral("https://mail.example.com/login"), {}},
        {"another host of the same site", QStringLiteral("https://login.example.com/"), {}},
        {"another site", QStringLiteral("https://mail.example.org/"), QStringLiteral("The page changed, so nothing was filled.")},
        {"plain http", QStringLiteral("http://mail.example.com/login"),
            QStringLiteral("This page isn't secure (http), so Rariv won't fill it.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignInDesk desk;
        const VaultEntry entry = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("example.com"));
        desk.entries = {entry};
        desk.access->setFocused(desk.user);
        // The page in front now comes from the case, while the fill below is always handed the
        // address from before. Their difference is what is being tested.
        desk.page = QUrl(c.now);
        desk.await(desk.engine->fill(entry, QUrl(QStringLiteral("https://mail.example.com/login"))));
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(desk.warnings.isEmpty()) << desk.warnings.join(u'|').toStdString();
            EXPECT_EQ(desk.typed(), QStringLiteral("annpw"));
        } else {
            EXPECT_EQ(desk.warnings, QStringList {c.warning});
            EXPECT_EQ(desk.typed(), QString());
        }
    }
}

// Two rules meet in this table. The page has to belong to the site the code is for and be secure,
// whatever the code looks like. A box that hides its text may also be an ordinary password box, so
// it takes digits alone; a plain box takes letters as well.
TEST(FillTyping, TypeCodeAnswers)
{
    struct Case {
        const char* what;
        QString address;
        bool password;
        QString code;
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {"digits into a code box", QStringLiteral("https://mail.example.com/2fa"), false, QStringLiteral("123456"), std::nullopt},
        {"digits into a secure box", QStringLiteral("https://mail.example.com/2fa"), true, QStringLiteral("123456"), std::nullopt},
        {"letters into a secure box", QStringLiteral("https://mail.example.com/2fa"), true, QStringLiteral("12ab56"),
            QStringLiteral("That box isn't a code box.")},
        {"letters into a plain box", QStringLiteral("https://mail.example.com/2fa"), false, QStringLiteral("12ab56"), std::nullopt},
        {"plain http", QStringLiteral("http://mail.example.com/2fa"), false, QStringLiteral("123456"),
            QStringLiteral("The page in front isn't example.com, so the code wasn't typed.")},
        {"another site", QStringLiteral("https://mail.example.org/2fa"), false, QStringLiteral("123456"),
            QStringLiteral("The page in front isn't example.com, so the code wasn't typed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillDesk desk;
        const auto browser = desk.program(42, firefox, QStringLiteral("Firefox"));
        const AxElement web = desk.document(42, browser.window, c.address);
        const AxElement box = desk.node(c.password ? AxRole::passwordText : AxRole::entry, 42, web, QRect(100, 200, 300, 30));
        desk.access->setFocused(box);
        EXPECT_EQ(desk.run(desk.engine->typeCode(c.code, QStringLiteral("example.com"))), c.answer);
        // A refusal must come before the first character: with an answer nothing may be typed,
        // without one the whole code must be.
        EXPECT_EQ(desk.typed(), c.answer ? QString() : c.code);
    }
    // A local test server counts as secure, as browsers treat it.
    FillDesk local;
    const auto browser = local.program(42, firefox, QStringLiteral("Firefox"));
    const AxElement web = local.document(42, browser.window, QStringLiteral("http://localhost:3000/2fa"));
    local.access->setFocused(local.node(AxRole::entry, 42, web, QRect(100, 200, 300, 30)));
    EXPECT_EQ(local.run(local.engine->typeCode(QStringLiteral("123456"), QStringLiteral("localhost"))), std::nullopt);
}

// A page that asks the user name first and shows the password box once Return was pressed.
struct TwoScreens : FillDesk {
    // Each of these members is built from the one before it, so their order can't be changed: the
    // document needs the browser's window, and the box needs the document.
    Program browser = program(42, firefox, QStringLiteral("Firefox"));
    AxElement web = document(42, browser.window, QStringLiteral("https://accounts.example.com/"));
    AxElement user = node(AxRole::entry, 42, web, QRect(100, 200, 300, 30));
    // Empty until the second screen is shown. It also tells the two presses of Return apart.
    std::optional<AxElement> password;
    // How much of the progress was seen: 0 for none, 1 when the card was in progress as Return was
    // pressed, 2 when it also showed its steps during a later pause.
    int progressSeen = 0;

    TwoScreens()
    {
        page = QUrl(QStringLiteral("https://accounts.example.com/"));
        access->node(user).info.name = QStringLiteral("Email");
        access->setFocused(user);
    }
    // Makes the password box appear at the given pause after the first Return. With 4, the counter
    // goes 3, 2, 1, 0 and the box is added at the fourth pause. The number has to be at least 1,
    // because the counter is lowered before it is compared with zero.
    void swapInPasswordAfterReturn(int pauses)
    {
        input->onKey = [this, pauses](const QString& key) {
            // The Return that sends the password comes when the box exists, and must not start the
            // count again.
            if (key != QLatin1String("Return") || password)
                return;
            progressSeen = card().state() == FillPill::State::progress ? 1 : 0;
            int left = pauses;
            // Installed at the press of Return, so pauses during the typing of the user name
            // aren't counted. The lambda carries its own copy of left and lowers it, which is why
            // it is mutable.
            onPause = [this, left]() mutable {
                if (card().state() == FillPill::State::progress && card().stepsShown())
                    progressSeen = 2;
                // The counter runs on below zero after this, so the box is created once.
                if (--left == 0 && !password)
                    password = node(AxRole::passwordText, 42, web, QRect(100, 260, 300, 30));
            };
        };
    }
};

TEST(FillTyping, SignsInAcrossTwoScreens)
{
    TwoScreens desk;
    const VaultEntry entry = login(QStringLiteral("Example"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("example.com"));
    desk.entries = {entry};
    desk.swapInPasswordAfterReturn(4);
    const auto answer = desk.run(desk.engine->signIn(entry, firefoxApp(), QStringLiteral("example.com")));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(desk.progressSeen, 2) << "the card showed step 1 of 2 during the wait";
    EXPECT_EQ(desk.typed(), QStringLiteral("annpw"));
    // One Return sends the user name and the other the password. The typed text doesn't show them,
    // so they are counted in the record of what was sent.
    EXPECT_EQ(desk.input->sent.filter(QStringLiteral("key Return")).size(), 2);
    EXPECT_EQ(desk.card().heading(), QStringLiteral("Signed in"));
    EXPECT_TRUE(desk.card().stepsShown());
    EXPECT_EQ(desk.card().stepBar()->step(), 2);
    EXPECT_FALSE(desk.engine->pending()) << "the remembered step is done";
}

// In each case the user name has been sent and the password must not follow. What differs is
// whether the rest stays pending: it does when the person can still finish with the hot key on the
// right page, and it is dropped when the vault locks.
TEST(FillTyping, TheWaitForThePasswordScreenStops)
{
    const VaultEntry entry = login(QStringLiteral("Example"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("example.com"));
    struct Case {
        const char* what;
        std::function<void(TwoScreens&)> afterReturn;
        QString answer;
        bool pendingStays;
    };
    const Case cases[] = {
        {"no password box in time", [](TwoScreens&) {},
            QStringLiteral("The username is in, but no password box appeared in 20 seconds. On the password page, press "
                           "Ctrl+Alt+V and Rariv types it."),
            true},
        {"the page moves to another site",
            [](TwoScreens& d) { d.page = QUrl(QStringLiteral("https://phish.example.net/")); },
            QStringLiteral("The page moved to phish.example.net, which isn't part of example.com, so the password "
                           "wasn't typed."),
            true},
        // A page whose address cannot be read is never taken for the right one, even with a
        // password box on it.
        {"the page's site cannot be read",
            [](TwoScreens& d) {
                d.page.reset();
                // There is a box to type into, so the unreadable address is the sole reason left
                // to hold the password back.
                d.password = d.node(AxRole::passwordText, 42, d.web, QRect(100, 260, 300, 30));
            },
            QStringLiteral("The username is in, but no password box appeared in 20 seconds. On the password page, press "
                           "Ctrl+Alt+V and Rariv types it."),
            true},
        {"the vault locks", [](TwoScreens& d) { d.open = false; },
            QStringLiteral("Your Rariv locked, so the password wasn't typed."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoScreens desk;
        desk.entries = {entry};
        desk.input->onKey = [&](const QString& key) {
            // The password is never typed in these cases, so Return is pressed once, after the
            // user name, and the change falls into the wait.
            if (key == QLatin1String("Return"))
                c.afterReturn(desk);
        };
        const auto answer = desk.run(desk.engine->signIn(entry, firefoxApp(), QStringLiteral("example.com")));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(desk.typed(), QStringLiteral("ann"));
        EXPECT_EQ(desk.engine->pending().has_value(), c.pendingStays);
        EXPECT_FALSE(desk.card().isPresented());
        // Giving up has to end the sign-in as well and take the card away, even where the step
        // stays pending.
        EXPECT_FALSE(desk.engine->signingIn());
    }
}
