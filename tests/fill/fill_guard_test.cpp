/*
 * Checks the rules behind filling as plain calls on values: which programs are denied or count as
 * system prompts, when focus has held long enough, which boxes form a sign-in, when typing may go
 * on, and which saved names a page shows. Times, window keys and page text are passed in, so no
 * desktop, browser or real clock takes part. Stateful rules such as the focus clock and the step
 * wait are driven call by call, so the order of those calls is part of each check.
 */
#include "core/sites/VaultDomains.h"
#include "fill/rules/FillGuard.h"
#include "text/VaultL.h"

#include <gtest/gtest.h>

using namespace FillGuard;

namespace {

App guardProgram(const char* path, std::optional<QString> name = std::nullopt)
{
    // The path fills the first and last fields alike; a case for a program known by its name alone
    // has to build App directly.
    return App {QString::fromLatin1(path), name, QString::fromLatin1(path)};
}

} // namespace

TEST(FillGuardPrograms, LinuxTables)
{
    struct Case {
        const char* what;
        App app;
        bool denied, systemOwned, prompt;
    };
    // The three answers vary separately: konsole is denied and system owned but no prompt, gedit
    // is system owned only, and a Kitty.AppImage under /home is denied without being system owned.
    // An App with nothing known gets false from all three.
    const Case cases[] = {
        {"nothing known", App {}, false, false, false},
        {"konsole", guardProgram("/usr/bin/konsole"), true, true, false},
        {"pinentry build", guardProgram("/usr/bin/pinentry-gnome3"), true, true, true},
        {"polkit agent", guardProgram("/usr/lib/x86_64-linux-gnu/libexec/polkit-kde-authentication-agent-1"), true, true,
            true},
        {"ssh askpass", guardProgram("/usr/lib/openssh/gnome-ssh-askpass"), true, true, true},
        {"keyring prompter", guardProgram("/usr/libexec/gcr-prompter"), true, true, true},
        {"greeter", guardProgram("/usr/sbin/slick-greeter"), true, true, false},
        {"screen locker", guardProgram("/usr/bin/xsecurelock"), true, true, false},
        {"settings", guardProgram("/usr/bin/gnome-control-center"), true, true, false},
        {"shell with its own prompts", guardProgram("/usr/bin/gnome-shell"), true, true, false},
        {"terminal by name", App {std::nullopt, QStringLiteral("Terminal"), std::nullopt}, true, false, false},
        {"terminal by a Python program's name", guardProgram("/usr/bin/python3.11", QStringLiteral("Terminator")), true,
            true, false},
        {"kitty in any case and extension", guardProgram("/home/ann/bin/Kitty.AppImage"), true, false, false},
        {"editor", guardProgram("/usr/bin/gedit", QStringLiteral("Text Editor")), false, true, false},
        {"browser under /opt", guardProgram("/opt/google/chrome/chrome", QStringLiteral("Google Chrome")), false, false,
            false},
        {"own build", guardProgram("/home/ann/src/app", QStringLiteral("app")), false, false, false},
        {"systemd password agent under /lib", guardProgram("/lib/systemd/systemd-gnome-ask-password-agent"), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isDenied(c.app), c.denied);
        EXPECT_EQ(isSystemOwned(c.app), c.systemOwned);
        EXPECT_EQ(isPromptOnly(c.app), c.prompt);
    }
}

TEST(FillGuardPrograms, SystemPromptNeedsALayerAboveOrdinary)
{
    // gedit is system owned but not denied, so the layer decides: unknown or 0 is an ordinary
    // window, 1 a prompt. A denied program such as konsole counts even at layer 0, while Chrome
    // under /opt does not count even at 1.
    const App editor = guardProgram("/usr/bin/gedit");
    EXPECT_FALSE(isSystemPrompt(editor, std::nullopt));
    EXPECT_FALSE(isSystemPrompt(editor, 0));
    EXPECT_TRUE(isSystemPrompt(editor, 1));
    EXPECT_TRUE(isSystemPrompt(guardProgram("/usr/bin/konsole"), 0));
    EXPECT_FALSE(isSystemPrompt(guardProgram("/opt/google/chrome/chrome"), 1));
}

TEST(FillGuardPrograms, PromptOnScreen)
{
    const App pinentry = guardProgram("/usr/bin/pinentry-gnome3");
    // An ordinary gedit window comes first in the list, so the prompt has to be found past a
    // window that doesn't count.
    const auto shown = [&](QRectF frame, bool onScreen, App owner) {
        return systemPromptShowing({Window {guardProgram("/usr/bin/gedit"), 0, {0, 0, 800, 600}, true},
            Window {owner, 0, frame, onScreen}});
    };
    // Both sides must be over 40: 40 by 100 and 100 by 40 fail, 41 by 41 passes.
    EXPECT_FALSE(shown({0, 0, 40, 100}, true, pinentry));
    EXPECT_FALSE(shown({0, 0, 100, 40}, true, pinentry));
    EXPECT_FALSE(shown({0, 0, 300, 200}, false, pinentry));
    EXPECT_TRUE(shown({0, 0, 41, 41}, true, pinentry));
    // Being denied and system owned isn't enough here; only a prompt-only program counts, so a
    // terminal on screen hides nothing.
    EXPECT_FALSE(shown({0, 0, 300, 200}, true, guardProgram("/usr/bin/konsole")));
}

TEST(FillGuardFocus, SteadyAfterThreeTenths)
{
    FocusClock clock;
    // The first sight of a key only starts the clock, at 10. The limit is inclusive: 10.29 is too
    // early, 10.3 is enough.
    EXPECT_FALSE(clock.steady(QStringLiteral("a"), 10));
    EXPECT_FALSE(clock.steady(QStringLiteral("a"), 10.29));
    EXPECT_TRUE(clock.steady(QStringLiteral("a"), 10.3));
    // Another key starts the wait again from its own time, and no focus clears the clock
    // altogether, so a field that is returned to must settle anew.
    EXPECT_FALSE(clock.steady(QStringLiteral("b"), 10.5));
    EXPECT_EQ(clock.since, 10.5);
    EXPECT_FALSE(clock.steady(std::nullopt, 11));
    EXPECT_EQ(clock, FocusClock {});
}

TEST(FillGuardFocus, DismissalsKeepSixtyFourWindows)
{
    Dismissals dismissals;
    for (int i = 1; i <= 65; ++i)
        dismissals.dismiss(QString::number(i));
    // A repeat must not take a second place: 65 windows already pushed out "1", and a duplicate
    // entry would push out "2" as well.
    dismissals.dismiss(QStringLiteral("65"));
    EXPECT_EQ(dismissals.windows.size(), 64);
    EXPECT_FALSE(dismissals.isDismissed(QStringLiteral("1")));
    EXPECT_TRUE(dismissals.isDismissed(QStringLiteral("2")));
    EXPECT_FALSE(dismissals.isDismissed(std::nullopt));
    // What stays keeps its stored order, 3 before 9, whatever the order of the argument, and a key
    // that was never dismissed isn't added.
    dismissals.keep({QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("gone")});
    EXPECT_EQ(dismissals.windows, (QStringList {QStringLiteral("3"), QStringLiteral("9")}));
}

TEST(FillGuardPage, PickFields)
{
    const auto box = [](int id, bool password, bool inPage = true, bool visible = true) {
        return Box {id, password, inPage, visible};
    };
    struct Case {
        const char* what;
        QList<Box> boxes;
        Picked picked;
    };
    // Picked holds the user name box, then the password box. The first visible password box in the
    // page wins, and a plain box after it is not taken as the user name, hence no user name in the
    // first case.
    const Case cases[] = {
        {"password first", {box(0, true), box(1, false), box(2, true)}, {std::nullopt, 0}},
        {"hidden password skipped", {box(0, false), box(1, true, true, false), box(2, true)}, {0, 2}},
        {"no password", {box(0, false), box(1, false)}, {0, std::nullopt}},
        {"outside the page", {box(0, false, false), box(1, true, false)}, {}},
        {"nothing", {}, {}},
        {"repeated password ignored", {box(0, false), box(1, true), box(2, false), box(3, true)}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pickFields(c.boxes), c.picked);
    }
}

TEST(FillGuardTyping, MayType)
{
    using K = Typing::Kind;
    // The lock is reported first, even though another app is in front too.
    EXPECT_EQ(mayType(false, false, QStringLiteral("Files"), true).kind, K::locked);
    EXPECT_EQ(mayType(true, true, std::nullopt, true), Typing::ok());
    EXPECT_EQ(mayType(true, true, std::nullopt, false).kind, K::boxNotFocused);
    EXPECT_EQ(mayType(true, false, QStringLiteral("Files"), true), (Typing {K::otherAppInFront, QStringLiteral("Files")}));
    EXPECT_EQ(mayType(true, false, std::nullopt, true).frontName, QStringLiteral("Another app"));
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(mayType(true, false, std::nullopt, true).frontName, QStringLiteral("تطبيق آخر"));
    // The override outlasts the test, and the step wait messages below are compared in English, so
    // it has to be cleared.
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(FillGuardTyping, StepWait)
{
    using K = StepWait::Outcome::Kind;
    const auto site = std::optional(QStringLiteral("example.com"));
    StepWait wait {site, 0};
    const auto moved = wait.tick(true, std::nullopt, QStringLiteral("evil.com"), QStringLiteral("login.evil.com"), true);
    EXPECT_EQ(moved.kind, K::stopped);
    EXPECT_EQ(moved.message,
        QStringLiteral("The page moved to login.evil.com, which isn't part of example.com, so the password wasn't typed."));
    // Losing the front stops the wait even with the right site and a password box found.
    EXPECT_EQ(wait.tick(false, QStringLiteral("Files"), site, std::nullopt, true).message,
        QStringLiteral("Files came to the front, so the password wasn't typed. Go back to the sign-in page and press "
                       "Ctrl+Alt+V."));

    StepWait waiting {site, 0};
    // An unknown site is not taken for a move, so the wait goes on up to the tick before the last.
    for (int i = 1; i < StepWait::maxTicks; ++i)
        ASSERT_EQ(waiting.tick(true, std::nullopt, std::nullopt, std::nullopt, false).kind, K::waiting);
    // The copy is taken one tick before the limit, so both endings of the final tick can be tried:
    // without a box it stops, with one it is ready.
    StepWait found = waiting;
    const auto last = waiting.tick(true, std::nullopt, site, std::nullopt, false);
    EXPECT_EQ(last.kind, K::stopped);
    EXPECT_TRUE(last.message.startsWith(QStringLiteral("The username is in, but no password box appeared in 20 seconds.")));
    EXPECT_EQ(found.tick(true, std::nullopt, site, std::nullopt, true).kind, K::ready);
}

TEST(FillGuardTyping, PendingStepContinues)
{
    const PendingStep step {QStringLiteral("E"), QStringLiteral("example.com"), 100, QStringLiteral("1:7"),
        QStringLiteral("ann")};
    const auto site = std::optional(QStringLiteral("example.com"));
    // The step began at 100 and holds for 90 seconds, inclusive: 190 continues, 190.5 doesn't, and
    // neither does a time before the start.
    EXPECT_TRUE(step.continues(site, QStringLiteral("1:7"), 190));
    EXPECT_FALSE(step.continues(site, QStringLiteral("1:7"), 190.5));
    EXPECT_FALSE(step.continues(site, QStringLiteral("1:7"), 99.9));
    EXPECT_FALSE(step.continues(site, QStringLiteral("1:8"), 120));
    EXPECT_FALSE(step.continues(site, std::nullopt, 120));
    EXPECT_FALSE(step.continues(std::nullopt, QStringLiteral("1:7"), 120));
    // Only a step that recorded no window accepts any window; with one recorded, an unknown
    // current window is refused.
    PendingStep anyWindow = step;
    anyWindow.window.reset();
    EXPECT_TRUE(anyWindow.continues(site, QStringLiteral("2:1"), 120));
}

TEST(FillGuardPage, OffersLogin)
{
    EXPECT_TRUE(offersLogin(QString(), true, false, false));
    // The box's words can overrule the flags: "new password" is refused with all of them set.
    // "e-mail" is enough without any, while "nickname" needs the last one.
    EXPECT_FALSE(offersLogin(QStringLiteral("new password"), true, true, true));
    EXPECT_FALSE(offersLogin(QStringLiteral("search email"), false, false, true));
    EXPECT_TRUE(offersLogin(QStringLiteral("your e-mail"), false, false, false));
    EXPECT_FALSE(offersLogin(QStringLiteral("nickname"), false, false, false));
    EXPECT_TRUE(offersLogin(QStringLiteral("nickname"), false, false, true));
}

TEST(FillGuardPage, ShowsUsername)
{
    const auto shown = [](const char* name, const char* text) {
        return shows(QString::fromUtf8(name), {QString::fromUtf8(text)});
    };
    // The name must stand alone: a letter of any script or a dot running on into more text spoils
    // the match. The search goes on after a failed hit, so "annie, then ann" still matches, and a
    // blank name matches nothing.
    EXPECT_FALSE(shown("ann", "hello joanne"));
    EXPECT_FALSE(shown("ann", "ann.smith"));
    EXPECT_TRUE(shown("ann", "hi ann!"));
    EXPECT_TRUE(shown("ann", "ann"));
    EXPECT_TRUE(shown("  ANN ", "Signed in as Ann"));
    EXPECT_TRUE(shown("ann", "annie, then ann"));
    EXPECT_FALSE(shown("ann", "مرحبا annأ"));
    EXPECT_FALSE(shown("   ", "   "));
    EXPECT_FALSE(shows(QString(), {QStringLiteral("ann")}));
}

TEST(FillGuardPage, OrderPutsTheLongestShownNameFirst)
{
    const QStringList page {QStringLiteral("Welcome back, ann and bob")};
    // Only one name moves to the front; the rest keep their order, shown or not. bob and ann are
    // equally long, so the earlier in the list wins, giving bob, carl, ann.
    EXPECT_EQ(order({QStringLiteral("carl"), QStringLiteral("bob"), QStringLiteral("ann")}, page), (QList<int> {1, 0, 2}));
    EXPECT_EQ(order({QStringLiteral("x"), QStringLiteral("ann"), QStringLiteral("bob")}, page), (QList<int> {1, 0, 2}));
    EXPECT_EQ(order({QStringLiteral("x"), QStringLiteral("y")}, page), (QList<int> {0, 1}));
}

TEST(FillGuardPage, SitesAreRegistrableDomains)
{
    // The suffix list has to be loaded first: it is what makes co.uk a suffix, so that the site
    // keeps three labels there and two under com.
    VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
    EXPECT_EQ(site(QStringLiteral("accounts.example.co.uk")), QStringLiteral("example.co.uk"));
    EXPECT_EQ(site(QStringLiteral("LOGIN.Example.com")), QStringLiteral("example.com"));
    EXPECT_EQ(site(QStringLiteral("localhost")), QStringLiteral("localhost"));
    EXPECT_EQ(site(std::nullopt), std::nullopt);
}
