/*
 * Checks how the address of the page in front is found from the accessibility tree of an in-memory
 * desktop. Each test builds a program with its window and documents, puts the focus somewhere and
 * asks for the page, which comes back as an address or as nothing. The document around the focused
 * field decides first; with the focus in the browser's bar, the showing document does. The program
 * must also be a known browser, installed by the system and in front.
 */
#include "MemoryDesktop.h"
#include "fill/desktop/FillBrowsers.h"

using test::chromium;
using test::firefox;
using test::MemoryDesktop;

namespace {

struct Browsing : MemoryDesktop {
    // Read at the moment of the question, so a case can turn it off after the desk is built.
    bool installedBySystem = true;
    std::optional<QUrl> page()
    {
        return run(FillBrowsers::currentPage(*fields, [this](const QString&) { return installedBySystem; }));
    }
};

} // namespace

TEST(FrontPage, BrowserTables)
{
    EXPECT_TRUE(FillBrowsers::isBrowser(firefox));
    EXPECT_TRUE(FillBrowsers::isBrowser(chromium));
    // The extension browsers are a part of the known browsers: Firefox is in the wider table
    // alone, Chromium and Chrome in both.
    EXPECT_FALSE(FillBrowsers::isExtensionBrowser(firefox));
    EXPECT_TRUE(FillBrowsers::isExtensionBrowser(chromium));
    EXPECT_TRUE(FillBrowsers::isExtensionBrowser(QStringLiteral("/opt/google/chrome/chrome")));
    EXPECT_FALSE(FillBrowsers::isBrowser(std::nullopt));
}

TEST(FrontPage, TheFocusedFieldsOwnDocumentWins)
{
    Browsing desk;
    const auto browser = desk.program(42, firefox);
    const AxElement top = desk.document(42, browser.window, QStringLiteral("https://shop.example/checkout"));
    const AxElement frame = desk.node(AxRole::other, 42, top);
    // A document inside a document, as with a sign-in frame from another site. Going up from the
    // entry meets this one before the shop's, so the login is matched to the site that gets the
    // text.
    const AxElement inner = desk.document(42, frame, QStringLiteral("https://pay.example/login"));
    desk.access->setFocused(desk.node(AxRole::entry, 42, inner, QRect(10, 10, 100, 20)));
    EXPECT_EQ(desk.page(), QUrl(QStringLiteral("https://pay.example/login")));

    desk.access->setFocused(desk.node(AxRole::entry, 42, top, QRect(10, 40, 100, 20)));
    EXPECT_EQ(desk.page(), QUrl(QStringLiteral("https://shop.example/checkout")));
}

TEST(FrontPage, TheTabInFrontWhenTheFocusIsInTheBar)
{
    Browsing desk;
    const auto browser = desk.program(42, chromium);
    const AxElement bar = desk.node(AxRole::toolBar, 42, browser.window);
    // Empty states make this a tab in the background. It comes first in the tree, so taking the
    // first document found would give the wrong address.
    desk.document(42, browser.window, QStringLiteral("https://hidden.example/"), {});
    desk.document(42, browser.window, QStringLiteral("https://front.example/"));
    desk.access->setFocused(desk.node(AxRole::entry, 42, bar, QRect(10, 10, 500, 20)));
    EXPECT_EQ(desk.page(), QUrl(QStringLiteral("https://front.example/")));
}

// Each case starts from a desk with a focused entry in a document and differs in its program, its
// address or one later change, which must be enough to give no page.
TEST(FrontPage, NoPage)
{
    struct Case {
        const char* what;
        QString program;
        QString address;
        std::function<void(Browsing&)> set;
    };
    const auto nothing = [](Browsing&) {};
    const Case cases[] = {
        {"a web view in another program", QStringLiteral("/usr/bin/yelp"), QStringLiteral("https://example.com/"),
            nothing},
        {"a browser binary in the home folder", QStringLiteral("/home/ann/firefox/firefox"),
            QStringLiteral("https://example.com/"), nothing},
        {"a table path not installed by the system", firefox, QStringLiteral("https://example.com/"),
            [](Browsing& d) { d.installedBySystem = false; }},
        {"a file page", firefox, QStringLiteral("file:///home/ann/page.html"), nothing},
        {"an ftp page", firefox, QStringLiteral("ftp://example.com/"), nothing},
        {"no trust", firefox, QStringLiteral("https://example.com/"), [](Browsing& d) { d.access->setTrusted(false); }},
        {"another program in front", firefox, QStringLiteral("https://example.com/"),
            [](Browsing& d) { d.windows->stack.prepend(DesktopWindow {9, 9, QRect(0, 0, 10, 10)}); }},
        {"nothing in front", firefox, QStringLiteral("https://example.com/"),
            [](Browsing& d) { d.windows->stack.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Browsing desk;
        const auto browser = desk.program(42, c.program);
        const AxElement page = desk.document(42, browser.window, c.address);
        desk.access->setFocused(desk.node(AxRole::entry, 42, page, QRect(10, 10, 100, 20)));
        // Runs last, when the tree, the window stack and the focus it may change are in place.
        c.set(desk);
        EXPECT_EQ(desk.page(), std::nullopt);
    }

    // Plain http is still reported, unlike file and ftp; refusing to fill such a page is left to
    // the caller.
    Browsing http;
    const auto browser = http.program(42, firefox);
    const AxElement page = http.document(42, browser.window, QStringLiteral("http://example.com/"));
    http.access->setFocused(http.node(AxRole::entry, 42, page, QRect(10, 10, 100, 20)));
    EXPECT_EQ(http.page(), QUrl(QStringLiteral("http://example.com/")));
}
