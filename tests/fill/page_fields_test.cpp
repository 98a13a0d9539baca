/*
 * Checks how boxes on a page are found, judged, measured and focused through the accessibility
 * tree, over an in-memory desktop. A test builds programs, windows and nodes, sets the focus or
 * the window stack, then runs one question of the fields object to its end and compares the
 * answer. Node rectangles are given in device pixels from the top of the screen, while answers
 * count from the bottom in points, so many expected numbers are converted ones. Several tests
 * stand right at a limit, with one case on each side of it.
 */
#include "MemoryDesktop.h"

using test::firefox;
using test::MemoryDesktop;

namespace {

// A sign-in page: a web area with a user box and a password box.
struct SignInPage : MemoryDesktop {
    // Each member is built from the ones above it, so their order must stay: program, then its
    // document, then the boxes in it. The user box comes before the password box in the tree,
    // which the search for boxes relies on.
    Program browser = program(42, firefox, QStringLiteral("Firefox"));
    AxElement page = document(42, browser.window, QStringLiteral("https://example.com/login"));
    AxElement user = node(AxRole::entry, 42, page, QRect(100, 200, 300, 30));
    AxElement password = node(AxRole::passwordText, 42, page, QRect(100, 250, 300, 30));
};

} // namespace

TEST(PageFields, FocusedField)
{
    SignInPage desk;
    desk.access->setFocused(desk.password);
    const auto focused = desk.run(desk.fields->focused());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid, 42);
    EXPECT_EQ(focused->field, desk.password);
    EXPECT_TRUE(focused->isPassword);
    EXPECT_EQ(focused->webArea, desk.page);
    EXPECT_EQ(focused->page, QUrl(QStringLiteral("https://example.com/login")));
    // The path stands on both sides of the name, as this browser's program file is also what
    // identifies it.
    EXPECT_EQ(focused->app, (FillGuard::App {firefox, QStringLiteral("Firefox"), firefox}));

    struct Case {
        const char* what;
        AxRole role;
        AxStates states;
        bool field;
    };
    const Case cases[] = {
        {"button", AxRole::pushButton, {}, false},
        {"text area", AxRole::text, AxState::multiLine, true},
        {"single-line text", AxRole::text, AxState::singleLine, true},
        {"combo box", AxRole::comboBox, {}, true},
        {"link", AxRole::link, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AxElement element = desk.node(c.role, 42, desk.page, QRect(0, 0, 10, 10), c.states);
        desk.access->setFocused(element);
        const auto got = desk.run(desk.fields->focused());
        // Focus on a button or link still gives an answer, with its field empty. That differs from
        // no answer, which the next test gets when nothing is focused.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->field.has_value(), c.field);
        EXPECT_FALSE(got->isPassword);
    }
}

TEST(PageFields, OwnFieldsAndNothingFocused)
{
    MemoryDesktop desk;
    EXPECT_FALSE(desk.run(desk.fields->focused()));
    // Process 1 stands for this program itself. Its own entry has the focus, yet the answer is the
    // same as for no focus, so it isn't offered a fill in its own window.
    const auto own = desk.program(1, QStringLiteral("/usr/bin/quenor-rariv"));
    desk.access->setFocused(desk.node(AxRole::entry, 1, own.window));
    EXPECT_FALSE(desk.run(desk.fields->focused()));
}

TEST(PageFields, WebAreaAtMostFiftyNineLevelsUp)
{
    // The two sides of the limit: a page 59 steps above the entry is found, one 60 steps above is
    // not.
    for (const int levels : {59, 60}) {
        SCOPED_TRACE(levels);
        MemoryDesktop desk;
        const auto browser = desk.program(42, firefox);
        const AxElement page = desk.document(42, browser.window, QStringLiteral("https://example.com/"));
        AxElement parent = page;
        // Adds levels - 1 nodes between page and entry. With 59 that is 58 nodes, and the entry's
        // own step makes the page the 59th element above it.
        for (int i = 1; i < levels; ++i)
            parent = desk.node(AxRole::other, 42, parent);
        desk.access->setFocused(desk.node(AxRole::entry, 42, parent));
        const auto focused = desk.run(desk.fields->focused());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->webArea.has_value(), levels == 59);
        // Cut short at 60, the chain may still lead to a page.
        EXPECT_EQ(focused->chainRead, levels == 59);
        // False for two reasons: at 59 there is a web area, at 60 the chain was not read to its
        // end, and an unread chain is no proof that the field lies outside a page.
        EXPECT_FALSE(focused->outsidePages());
    }
}

TEST(PageFields, ThePageAddressAndTheChainAboveAField)
{
    // The field sits in a label in a form in the document, as pages build their sign-in forms.
    struct Case {
        const char* what;
        QString attribute;
        QString address;
        // What each read of the tree costs on the desk's clock, to show that a slow browser is
        // given time but not without end.
        double msPerRead;
        std::optional<QUrl> page;
        bool webArea;
        bool chainRead;
    };
    const QUrl local(QStringLiteral("http://localhost:8765/"));
    // A missing or unparsable address leaves the web area known and the chain read. Running out of
    // time loses all three, so a caller can tell a page without an address from a page not
    // reached.
    const Case cases[] = {
        {"Firefox's attribute", QStringLiteral("DocURL"), local.toString(), 0, local, true, true},
        {"Chromium's attribute", QStringLiteral("URI"), local.toString(), 0, local, true, true},
        {"another attribute", QStringLiteral("Title"), local.toString(), 0, std::nullopt, true, true},
        {"an unparsable address", QStringLiteral("DocURL"), QStringLiteral("http://exa mple.com/"), 0, std::nullopt,
            true, true},
        {"a browser answering each read in 15 ms", QStringLiteral("DocURL"), local.toString(), 15, local, true, true},
        {"a browser that does not answer in time", QStringLiteral("DocURL"), local.toString(), 250, std::nullopt,
            false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDesktop desk;
        const auto browser = desk.program(42, firefox);
        const AxElement page = desk.document(42, browser.window, c.address, AxState::showing, c.attribute);
        const AxElement form = desk.node(AxRole::other, 42, page);
        const AxElement label = desk.node(AxRole::label, 42, form);
        desk.access->setFocused(desk.node(AxRole::entry, 42, label, QRect(10, 10, 100, 20)));
        // Set after the tree is built and the focus placed, so the cost falls on the reads being
        // tested.
        desk.msPerRead = c.msPerRead;
        const auto focused = desk.run(desk.fields->focused());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->page, c.page);
        EXPECT_EQ(focused->webArea, c.webArea ? std::optional<AxElement>(page) : std::nullopt);
        EXPECT_EQ(focused->chainRead, c.chainRead);
    }

    // A program's own window, read to its top.
    MemoryDesktop native;
    const auto app = native.program(7, QStringLiteral("/usr/bin/gedit"));
    native.access->setFocused(native.node(AxRole::passwordText, 7, app.window, QRect(10, 10, 100, 20)));
    const auto own = native.run(native.fields->focused());
    ASSERT_TRUE(own);
    // True because the chain was read up to the program's top without meeting a web area; both are
    // needed.
    EXPECT_TRUE(own->outsidePages());
}

TEST(PageFields, FindsUserAndPasswordBoxes)
{
    SignInPage desk;
    EXPECT_EQ(desk.run(desk.fields->find(42, desk.page)), (PageFields::Found {desk.user, desk.password}));
    // Without a process there is nothing to search, even though a page is given.
    EXPECT_EQ(desk.run(desk.fields->find(std::nullopt, desk.page)), PageFields::Found {});

    // Without a web area only boxes below one count, so a native window gives nothing.
    MemoryDesktop native;
    const auto app = native.program(7, QStringLiteral("/usr/bin/gedit"));
    native.node(AxRole::entry, 7, app.window, QRect(10, 10, 200, 30));
    native.node(AxRole::passwordText, 7, app.window, QRect(10, 50, 200, 30));
    EXPECT_EQ(native.run(native.fields->find(7, std::nullopt)), PageFields::Found {});
    // With the process but no page, the search starts further up and still finds the boxes, since
    // they lie below a web area.
    EXPECT_EQ(desk.run(desk.fields->find(42, std::nullopt)), (PageFields::Found {desk.user, desk.password}));
}

TEST(PageFields, WhatCountsAsABox)
{
    // A text area before the password is no box; a combo box is, and is taken as the user box.
    MemoryDesktop other;
    const auto app = other.program(9, firefox);
    const AxElement page = other.document(9, app.window, QStringLiteral("https://example.com/"));
    other.node(AxRole::entry, 9, page, QRect(0, 200, 100, 20));
    const AxElement combo = other.node(AxRole::comboBox, 9, page, QRect(0, 230, 100, 20));
    other.node(AxRole::text, 9, page, QRect(0, 260, 100, 60), AxState::multiLine);
    // This box, 1 wide, and the next, at x 2000, stand closer to the password than the combo box
    // does. They are passed over as user box, and so the combo at y 230 is the nearest usable one;
    // the entry at y 200 is further away.
    const AxElement hidden = other.node(AxRole::entry, 9, page, QRect(0, 330, 1, 20));
    const AxElement offScreen = other.node(AxRole::entry, 9, page, QRect(2000, 330, 100, 20));
    const AxElement password = other.node(AxRole::passwordText, 9, page, QRect(0, 360, 100, 20));
    EXPECT_EQ(other.run(other.fields->find(9, page)), (PageFields::Found {combo, password}));
    // Hidden and off-screen boxes are collected but never chosen.
    other.access->remove(combo);
    other.access->node(hidden).info.role = AxRole::passwordText;
    other.access->node(offScreen).info.role = AxRole::passwordText;
    EXPECT_TRUE(other.run(other.fields->hasPasswordBox(page)));
    other.access->remove(password);
    // The password boxes left are the narrow one and the off-screen one, so none is chosen.
    EXPECT_EQ(other.run(other.fields->find(9, page)).password, std::nullopt);
}

TEST(PageFields, WalkLimits)
{
    // Builds a page with the given number of entries and static texts before one password box, and
    // tells whether the walk gets as far as that box.
    const auto passwordAfter = [](int boxes, int others, bool clockRuns) {
        MemoryDesktop desk;
        const auto app = desk.program(5, firefox);
        const AxElement page = desk.document(5, app.window, QStringLiteral("https://example.com/"));
        for (int i = 0; i < boxes; ++i)
            desk.node(AxRole::entry, 5, page, QRect(0, 0, 10, 10));
        for (int i = 0; i < others; ++i)
            desk.node(AxRole::staticText, 5, page);
        desk.node(AxRole::passwordText, 5, page, QRect(0, 0, 10, 10));
        // The new object is made from a copy of the present services before the assignment
        // destroys the old one; only the walk's clock differs.
        if (clockRuns)
            desk.fields = std::make_unique<PageFields>([&] {
                PageFields::Services services = desk.fields->services();
                // Each read takes a millisecond.
                services.walkClock = [access = desk.access] { return double(access->reads()); };
                return services;
            }());
        return desk.run(desk.fields->hasPasswordBox(page));
    };
    // The password is the 60th box here and is found; with 60 entries before it, it is the 61st
    // and is not.
    EXPECT_TRUE(passwordAfter(59, 0, false));
    EXPECT_FALSE(passwordAfter(60, 0, false));
    // Counting the page and the password, 2998 texts make 3000 elements. One more puts the
    // password beyond the limit.
    EXPECT_TRUE(passwordAfter(0, 2998, false));
    EXPECT_FALSE(passwordAfter(0, 2999, false));
    EXPECT_TRUE(passwordAfter(0, 10, true));
    // 1000 texts are far below the element limit just shown, so it is the clock that ends this
    // walk.
    EXPECT_FALSE(passwordAfter(0, 1000, true));
}

TEST(PageFields, WordsAndLooks)
{
    SignInPage desk;
    // A reference into the desk's tree, so each change below is seen by the next read.
    AxInfo& info = desk.access->node(desk.user).info;
    info.description = QStringLiteral("Search");
    info.name = QStringLiteral("Email");
    // Five parts in lower case joined by spaces, the description ahead of the name. The last three
    // are empty here, hence the three spaces at the end.
    EXPECT_EQ(desk.run(desk.fields->words(desk.user)), QStringLiteral("search email   "));
    // "search" outweighs "email" in the same words, unless the second argument is true.
    EXPECT_FALSE(desk.run(desk.fields->looksLikeSignIn(desk.user, false)));
    EXPECT_TRUE(desk.run(desk.fields->looksLikeSignIn(desk.user, true)));
    info.description.clear();
    info.attributes.insert(QStringLiteral("placeholder-text"), QStringLiteral("Phone or email"));
    EXPECT_TRUE(desk.run(desk.fields->looksLikeSignIn(desk.user, false)));
    desk.access->node(desk.password).info.attributes.insert(QStringLiteral("id"), QStringLiteral("confirm-password"));
    // The id alone is enough: "confirm" marks a box for choosing a password, where a saved one has
    // no place.
    EXPECT_TRUE(desk.run(desk.fields->looksLikeNewPassword(desk.password)));
}

TEST(PageFields, PageTexts)
{
    SignInPage desk;
    const auto text = [&](int length, bool at) {
        const AxElement element = desk.node(AxRole::staticText, 42, desk.page);
        // The text read is value, name and description joined by spaces: two more characters.
        QString value(length - 2, QLatin1Char('a'));
        if (at)
            value[0] = QLatin1Char('@');
        desk.access->node(element).text = value;
        // Gives back what the read should yield: the name and description are empty, leaving their
        // two joining spaces. For 79 that is 77 letters and two spaces.
        return value + QStringLiteral("  ");
    };
    const QString t79 = text(79, false);
    text(80, false);
    const QString t150 = text(150, true);
    text(200, true);
    // The bar hangs below the window and not below the document, so its text is left out however
    // short it is.
    const AxElement bar = desk.node(AxRole::toolBar, 42, desk.browser.window);
    desk.access->node(desk.node(AxRole::staticText, 42, bar)).text = QStringLiteral("in the browser's bar");
    // Without an @ the cut lies between 79 and 80 characters. With one, a longer text passes: 150
    // is kept, 200 is not.
    EXPECT_EQ(desk.run(desk.fields->pageTexts(42)), (QStringList {t79, t150}));
}

TEST(PageFields, ReadableText)
{
    SignInPage desk;
    desk.access->node(desk.user).text = QStringLiteral("  ann@example.com\n");
    desk.access->node(desk.password).text = QStringLiteral("secret");
    EXPECT_EQ(desk.run(desk.fields->readableText(desk.user)), QStringLiteral("ann@example.com"));
    // A password box is refused for what it is, although its text is short and could be read.
    EXPECT_EQ(desk.run(desk.fields->readableText(desk.password)), std::nullopt);
    // One character over two hundred is refused whole, not cut short.
    desk.access->node(desk.user).text = QString(201, QLatin1Char('a'));
    EXPECT_EQ(desk.run(desk.fields->readableText(desk.user)), std::nullopt);
}

TEST(PageFields, FramesAndSurroundings)
{
    SignInPage desk;
    // Window space: y from the bottom of the 900-high screen.
    EXPECT_EQ(desk.run(desk.fields->frame(desk.user)), QRectF(100, 670, 300, 30));
    const AxElement button = desk.node(AxRole::pushButton, 42, desk.page, QRect(100, 300, 80, 30));
    // Wider than the window, so it is left out of the clickable places below, as is the static
    // text, which can't be clicked.
    desk.node(AxRole::link, 42, desk.page, QRect(0, 0, 2100, 10));
    desk.node(AxRole::staticText, 42, desk.page, QRect(0, 400, 80, 30));
    const auto around = desk.run(desk.fields->surroundings(desk.user));
    EXPECT_EQ(around.window, QRectF(0, 100, 1000, 800));
    // The password box, 900 - 250 - 30 = 620, then the button, 900 - 300 - 30 = 570. The user box
    // itself is missing, as the list holds what lies around it.
    EXPECT_EQ(around.clickable, (QList<QRectF> {QRectF(100, 620, 300, 30), QRectF(100, 570, 80, 30)}));
    EXPECT_TRUE(desk.run(desk.fields->windowKey(button, 42)));
    // Two elements of one window get the same key, so the key can tell whether a box is still in
    // the same window.
    EXPECT_EQ(desk.run(desk.fields->windowKey(button, 42)), desk.run(desk.fields->windowKey(desk.user, 42)));

    // The height of the screen is needed to turn y around; with no screen there is no frame
    // instead of a wrong one.
    desk.space.screens.clear();
    EXPECT_EQ(desk.run(desk.fields->frame(desk.user)), std::nullopt);
}

TEST(PageFields, TheFieldsOwnPageComesFirstAroundIt)
{
    // A browser whose bars hold more controls than the walk looks at, before the page in its
    // tree: the password box under the user box still counts, the bars' first buttons after it.
    MemoryDesktop desk;
    const auto browser = desk.program(42, firefox);
    const AxElement bar = desk.node(AxRole::other, 42, browser.window);
    // Enough buttons to use up the walk's whole count, had it started at the window and gone
    // through the tree in order.
    for (int i = 0; i < PageFields::nearElements; ++i)
        desk.node(AxRole::pushButton, 42, bar, QRect(i, 0, 1, 20));
    const AxElement page = desk.document(42, browser.window, QStringLiteral("https://example.com/"));
    const AxElement form = desk.node(AxRole::other, 42, page);
    const AxElement user = desk.node(AxRole::entry, 42, form, QRect(100, 200, 300, 30));
    desk.node(AxRole::passwordText, 42, form, QRect(100, 250, 300, 30));
    const auto around = desk.run(desk.fields->surroundings(user));
    ASSERT_FALSE(around.clickable.isEmpty());
    EXPECT_EQ(around.clickable.first(), QRectF(100, 620, 300, 30));
    // The page is reached again when the walk comes to the window, and must not be listed a second
    // time.
    EXPECT_EQ(around.clickable.count(QRectF(100, 620, 300, 30)), 1) << "the page is walked once";
    EXPECT_EQ(around.clickable.at(1), QRectF(0, 880, 1, 20));
}

TEST(PageFields, WindowsOnScreen)
{
    MemoryDesktop desk;
    desk.program(3, QStringLiteral("/usr/bin/gedit"), QStringLiteral("Text Editor"));
    desk.windows->programs.insert(4, QStringLiteral("/usr/bin/pinentry-gnome3"));
    desk.windows->programs.insert(5, QStringLiteral("/usr/bin/xterm"));
    // From front to back. The fields that matter are the process, the opacity, the layer and the
    // class: opacity 0.05 is dropped while 0.06 stays, and the window of process 0 is left out.
    desk.windows->stack = {
        DesktopWindow {1, 4, QRect(500, 300, 400, 200), std::nullopt, 1, QStringLiteral("Pinentry")},
        DesktopWindow {2, 5, QRect(0, 0, 400, 200), 0.05, 0, QStringLiteral("XTerm")},
        DesktopWindow {3, 5, QRect(0, 0, 400, 200), 0.06, 0, {}},
        DesktopWindow {4, 3, QRect(0, 0, 1000, 800), std::nullopt, 0, QStringLiteral("Gedit")},
        DesktopWindow {5, 0, QRect(0, 0, 10, 10), std::nullopt, 0, {}},
    };
    const QList<FillGuard::Window> windows = desk.run(desk.fields->windowsOnScreen());
    ASSERT_EQ(windows.size(), 3);
    // With no accessible name the class gives the name. The rectangle is turned around as
    // elsewhere: 900 - 300 - 200 = 400.
    EXPECT_EQ(windows.at(0),
        (FillGuard::Window {FillGuard::App {QStringLiteral("/usr/bin/pinentry-gnome3"), QStringLiteral("Pinentry"),
                                QStringLiteral("/usr/bin/pinentry-gnome3")},
            1, QRectF(500, 400, 400, 200), true}));
    EXPECT_EQ(windows.at(1).owner.name, QStringLiteral("xterm")); // no class, no accessible name: the file name
    // The accessible name goes before the class, which is "Gedit" here.
    EXPECT_EQ(windows.at(2).owner.name, QStringLiteral("Text Editor"));
    EXPECT_TRUE(FillGuard::systemPromptShowing(windows));

    // The same spot asked for two processes: the prompt on top answers 1 for its own, and the
    // editor below still answers 0 for its own. At x 1200 the editor has no window, so there is no
    // layer.
    EXPECT_EQ(desk.run(desk.fields->layer(QRectF(600, 450, 10, 10), 4)), 1);
    EXPECT_EQ(desk.run(desk.fields->layer(QRectF(600, 450, 10, 10), 3)), 0);
    EXPECT_EQ(desk.run(desk.fields->layer(QRectF(1200, 450, 10, 10), 3)), std::nullopt);
}

TEST(PageFields, OwnerFactsLastFiveSeconds)
{
    MemoryDesktop desk;
    const auto editor = desk.program(3, QStringLiteral("/usr/bin/gedit"), QStringLiteral("Text Editor"));
    desk.access->setFocused(desk.node(AxRole::entry, 3, editor.window));
    EXPECT_EQ(desk.run(desk.fields->focused())->app.name, QStringLiteral("Text Editor"));
    desk.access->node(editor.app).info.name = QStringLiteral("Editor");
    desk.fieldsClock.advance(5);
    // At exactly five seconds the old name still holds, and the window list uses what the question
    // about the focus had stored. Half a second later the name is read anew.
    EXPECT_EQ(desk.run(desk.fields->windowsOnScreen()).at(0).owner.name, QStringLiteral("Text Editor"));
    desk.fieldsClock.advance(0.5);
    EXPECT_EQ(desk.run(desk.fields->focused())->app.name, QStringLiteral("Editor"));
}

TEST(PageFields, IsFocusedAcceptsAReplacedBoxWithinAPoint)
{
    // Two device pixels to a point: a box moved by one pixel moved half a point.
    for (const auto& [moved, same] : {std::pair {1, true}, std::pair {2, false}}) {
        SignInPage desk;
        desk.space.ratio = 2;
        // A second element beside the old one, as when a page redraws its box. The element
        // differs, so the match has to come from role and place: 1 pixel is half a point and
        // passes, 2 pixels are a full point and do not.
        const AxElement replaced = desk.node(AxRole::entry, 42, desk.page, QRect(100 + moved, 200, 300, 30));
        desk.access->setFocused(replaced);
        EXPECT_EQ(desk.run(desk.fields->isFocused(desk.user)), same) << moved;
        EXPECT_FALSE(desk.run(desk.fields->isFocused(desk.password))) << "another role";
    }
}

// In each refused case the box can't take the focus directly, so a click is the one way left, and
// a single condition forbids it. The list of sent input must then stay empty.
TEST(PageFields, FocusReliably)
{
    struct Case {
        const char* what;
        std::function<void(SignInPage&)> set;
        bool clicked;
    };
    const Case cases[] = {
        {"clicks", [](SignInPage&) {}, true},
        {"not while a button is held", [](SignInPage& d) { d.input->holding.button = true; }, false},
        {"not a box 7 high", [](SignInPage& d) { d.access->node(d.user).extents = QRect(100, 200, 300, 7); }, false},
        {"not under a cover",
            [](SignInPage& d) { d.node(AxRole::other, 42, d.browser.window, QRect(90, 190, 400, 100)); }, false},
        {"not behind another program",
            [](SignInPage& d) { d.windows->stack.prepend(DesktopWindow {9, 9, QRect(0, 0, 10, 10)}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignInPage desk;
        desk.access->node(desk.user).takesFocus = false;
        desk.input->at = QPoint(5, 6);
        // Stands for the page's part: a click inside the box gives it the focus. Without it the
        // click would be sent and the call would still fail.
        desk.input->onClick = [&](QPoint point) {
            if (QRect(100, 200, 300, 30).contains(point))
                desk.access->setFocused(desk.user);
        };
        // Comes after the common set-up, so a case can override it.
        c.set(desk);
        EXPECT_EQ(desk.run(desk.fields->focusReliably(desk.user, 42, true)), c.clicked);
        // The click goes to the middle of the box, 100 + 300 / 2 = 250 and 200 + 30 / 2 = 215;
        // then the pointer goes back to where the person had it.
        const QStringList clicked {QStringLiteral("click 250,215"), QStringLiteral("move 5,6")};
        EXPECT_EQ(desk.input->sent, c.clicked ? clicked : QStringList());
    }

    SignInPage desk;
    // The last argument tells whether clicking is allowed. Without it a box that takes the focus
    // directly still works, one that does not is given up, and no input is sent for either.
    EXPECT_TRUE(desk.run(desk.fields->focusReliably(desk.password, 42, false)));
    desk.access->node(desk.user).takesFocus = false;
    EXPECT_FALSE(desk.run(desk.fields->focusReliably(desk.user, 42, false)));
    EXPECT_TRUE(desk.input->sent.isEmpty());
}

TEST(PageFields, TrustAsksThePerson)
{
    MemoryDesktop desk;
    // Asking while access is already on bothers nobody; the empty list three lines on covers this
    // call too.
    EXPECT_TRUE(desk.run(desk.fields->trusted(true)));
    desk.access->setTrusted(false);
    EXPECT_FALSE(desk.run(desk.fields->trusted(false)));
    EXPECT_TRUE(desk.askedForTrust.isEmpty());
    // The person is asked, but the call does not wait for a change: it answers with the state as
    // it is now.
    EXPECT_FALSE(desk.run(desk.fields->trusted(true)));
    EXPECT_EQ(desk.askedForTrust, QStringList {PageFields::turnOnAssistiveText()});
}
