// Opening a login's page in a browser and signing in there, over an in-memory desktop.
#include "FillDesk.h"

using namespace test;

namespace {

const QString unsupported
    = QStringLiteral("Rariv signs in with Firefox, Chromium, Chrome, Edge or Brave. Open the page in one of them.");

struct OpenDesk {
    QStringList installed {QStringLiteral("Firefox")};
    std::optional<QString> byDefault = firefox;
    QList<QStringList> launched;
    bool starts = true;
    int checks = 0;
    std::function<void(int check)> onCheck; // the desktop as the page loads
    SignInDesk desk {[this](FillHelper::Services& s) {
        s.open.installed = [this](const QString& name) -> std::optional<QString> {
            if (!installed.contains(name))
                return std::nullopt;
            return name == QStringLiteral("Firefox") ? firefox : chromium;
        };
        s.open.defaultProgram = [this] { return byDefault; };
        s.open.launch = [this](const QString& program, const QStringList& arguments) {
            launched.append(QStringList {program} + arguments);
            return starts;
        };
    }};

    OpenDesk()
    {
        desk.access->setFocused(desk.user);
        desk.page = std::nullopt; // nothing in front until the page loads
        desk.onPause = [this] {
            ++checks;
            if (onCheck)
                onCheck(checks);
        };
    }
    std::optional<QString> run(std::optional<QString> browser = std::nullopt)
    {
        return desk.run(desk.engine->openAndSignIn(mail, mailPage, browser));
    }
};

} // namespace

TEST(OpenAndSignIn, OpensTheDefaultBrowserAndSignsInOnceTheBoxShows)
{
    OpenDesk d;
    d.onCheck = [&](int check) {
        if (check == 3)
            d.desk.page = mailPage;
    };
    EXPECT_EQ(d.run(), std::nullopt);
    EXPECT_EQ(d.launched, (QList<QStringList> {{firefox, mailPage.toString()}}));
    EXPECT_TRUE(d.desk.typed().startsWith(QStringLiteral("annpw!")));
}

TEST(OpenAndSignIn, ChoosesTheBrowserOrRefuses)
{
    // A preferred browser that is not installed falls back to the default one.
    OpenDesk fallback;
    fallback.desk.page = mailPage;
    EXPECT_EQ(fallback.run(QStringLiteral("Chrome")), std::nullopt);
    EXPECT_EQ(fallback.launched.first().first(), firefox);

    // An installed one of the Chromium family is asked to show its pages' trees.
    OpenDesk preferred;
    preferred.installed.append(QStringLiteral("Chromium"));
    preferred.run(QStringLiteral("Chromium"));
    EXPECT_EQ(preferred.launched.first(),
        (QStringList {chromium, QStringLiteral("--force-renderer-accessibility"), mailPage.toString()}));

    for (const auto& [preference, byDefault] : std::initializer_list<std::pair<std::optional<QString>, std::optional<QString>>> {
             {QStringLiteral("Netscape"), firefox}, // asked for, and not one of ours: not replaced
             {std::nullopt, QStringLiteral("/usr/bin/mousepad")},
             {std::nullopt, std::nullopt}}) {
        OpenDesk d;
        d.byDefault = byDefault;
        EXPECT_EQ(d.run(preference), unsupported);
        EXPECT_TRUE(d.launched.isEmpty());
    }

    OpenDesk broken;
    broken.starts = false;
    EXPECT_EQ(broken.run(), QStringLiteral("The browser didn't open the page."));
}

TEST(OpenAndSignIn, TypesNothingOnAnotherSiteOrAPlainPage)
{
    // A redirect to another site: the checks fail until the login's site is in front; 80 of them.
    OpenDesk elsewhere;
    elsewhere.desk.page = QUrl(QStringLiteral("https://sso.other.example.net/login"));
    EXPECT_EQ(elsewhere.run(),
        QStringLiteral("The page opened, but no sign-in box showed up. On the sign-in page, press Ctrl+Alt+V and Rariv fills it."));
    EXPECT_EQ(elsewhere.checks, FillHelper::openChecks);
    EXPECT_TRUE(elsewhere.desk.typed().isEmpty());

    OpenDesk plain;
    plain.desk.page = QUrl(QStringLiteral("http://mail.example.com/login"));
    EXPECT_EQ(plain.run(), QStringLiteral("This page isn't secure (http), so the Rariv won't fill it."));
    EXPECT_TRUE(plain.desk.typed().isEmpty());

    // Another program in front: not the browser that was opened.
    OpenDesk other;
    other.desk.page = mailPage;
    other.desk.windows->programs.insert(42, QStringLiteral("/usr/bin/mousepad"));
    EXPECT_NE(other.run(), std::nullopt);
    EXPECT_EQ(other.checks, FillHelper::openChecks);
}
