// The fill card: which logins it keeps, the words of its rows and main button, its states, and
// pictures of them in both languages and appearances.
#include "FillDesk.h"
#include "support/Folders.h"

#include "platform/Appearance.h"
#include "support/Pictures.h"
#include "design/controls/QNButton.h"
#include "fill/card/FillChoiceRow.h"
#include "fill/card/StepBar.h"
#include "app/views/WrapLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <iterator>

using namespace test;

// Exercises FillPill in two ways: its static rules run on plain logins with no desktop, and the
// live card is driven through the engine of a SignInDesk, where show, showApp, showLocked,
// showProgress and showDone each replace the state before. What the card says is compared as exact
// text, so the language must be set first: FillDesk turns Arabic off when built and drops the
// override when destroyed, and a test without a desk does both itself. The picture test also
// changes appearance and layout direction for the whole application and puts them back at its end.
TEST(FillCard, OneEachKeepsTheFirstOfEachUserAndPassword)
{
    const VaultEntry a = login(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("one"));
    const VaultEntry b = login(QStringLiteral("B"), QStringLiteral(" ann "), QStringLiteral("one"));
    const VaultEntry c = login(QStringLiteral("C"), QStringLiteral("ann"), QStringLiteral("two"));
    const VaultEntry d = login(QStringLiteral("D"), QString(), QStringLiteral("one"));
    const VaultEntry e = login(QStringLiteral("E"), QString(), QStringLiteral("one"));
    const auto titles = [](const QList<VaultEntry>& list) {
        QStringList out;
        for (const VaultEntry& entry : list)
            out.append(entry.record.title);
        return out;
    };
    // B goes because " ann " matches "Ann" once case and outer spaces are ignored and the
    // passwords are equal. C has the same user but another password, so it stays. D and E share a
    // password but have no user name, and that is not enough to call them the same login.
    EXPECT_EQ(titles(FillPill::oneEach({a, b, c, d, e})), (QStringList {"A", "C", "D", "E"}));
    // Position in the list decides, not the tidier spelling: with B first, it is A that is
    // dropped.
    EXPECT_EQ(titles(FillPill::oneEach({b, a})), (QStringList {"B"}));
}

TEST(FillCard, ChoiceDetailTellsAlikeRowsApart)
{
    const VaultEntry work = login(QStringLiteral("Work (ann)"), QStringLiteral("ann"), QStringLiteral("1"));
    const VaultEntry home = login(QStringLiteral("Home"), QStringLiteral("Ann"), QStringLiteral("2"), QStringLiteral("www.home.example.com"));
    const VaultEntry same = login(QStringLiteral("ann"), QStringLiteral("ann"), QStringLiteral("3"));
    const VaultEntry bob = login(QStringLiteral("Bob's"), QStringLiteral("bob"), QStringLiteral("4"));
    // Three of these rows read as "ann" when case is ignored, so they need a second line to be
    // told apart; bob stands alone.
    const QList<VaultEntry> shown {work, home, same, bob};
    struct Case {
        const char* what;
        VaultEntry entry;
        QString user;
        std::optional<QString> detail;
    };
    const Case cases[] = {
        {"the title less the user in brackets", work, QStringLiteral("ann"), QStringLiteral("Work")},
        {"the website's host", home, QStringLiteral("Ann"), QStringLiteral("home.example.com")},
        {"a title that is the user name", same, QStringLiteral("ann"), std::nullopt},
        {"a user name of one row", bob, QStringLiteral("bob"), std::nullopt},
        {"no user name", work, QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillPill::choiceDetail(shown, c.entry, c.user), c.detail);
    }
    // Only the first six rows count.
    QList<VaultEntry> many(6, bob);
    many.append(login(QStringLiteral("Work (ann)"), QStringLiteral("ann"), QStringLiteral("9")));
    // The list is now work, six times bob, then the second ann at index 7. The first six rows hold
    // a single ann, so there is nothing to tell apart and no detail is given.
    many.prepend(work);
    EXPECT_EQ(FillPill::choiceDetail(many, work, QStringLiteral("ann")), std::nullopt);
}

TEST(FillCard, PrimaryWords)
{
    VaultEntry code = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"));
    code.record.fields.append({QStringLiteral("One-time code"), QStringLiteral("JBSWY3DPEHPK3PXP"), true});
    const VaultEntry plain = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"));
    // No FillDesk is built here to pin the language, so the test does it before comparing English
    // words, and lifts the override at the end.
    VaultL::setArabicForTesting(false);
    struct Case {
        const char* what;
        const VaultEntry& entry;
        bool signsIn;
        bool onPage;
        FillPill::Words words;
    };
    // Each pair is the button's title and its tooltip. A one-time code changes the tooltip but
    // leaves "Sign in" as the title. Off a page, neither the code nor signsIn matters: the last
    // case has both and still gets the plain "Fill" that types a password.
    const Case cases[] = {
        {"page, signs in", plain, true, true, {"Sign in", "Fill and sign in"}},
        {"page, fills only", plain, false, true, {"Fill", "Fill the username and password"}},
        {"page with a code", code, true, true, {"Sign in", "Fill, then copy the one-time code after sign-in"}},
        {"program", code, true, false, {"Fill", "Type the password into the box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillPill::primaryWords(c.entry, c.signsIn, c.onPage), c.words);
    }
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(FillCard, ChoicesAndStates)
{
    SignInDesk desk;
    QList<VaultEntry> seven;
    // Different user names keep the seven apart under the oneEach rule, although they share a
    // password.
    for (int i = 0; i < 7; ++i)
        seven.append(login(QStringLiteral("Mail %1").arg(i), QStringLiteral("user%1").arg(i), QStringLiteral("p")));
    FillPill& card = desk.card();
    card.show(seven, mailPage, desk.password, std::nullopt, std::nullopt);
    EXPECT_EQ(card.state(), FillPill::State::choices);
    EXPECT_EQ(card.heading(), QStringLiteral("Choose an account"));
    // Six rows is the limit, so seven logins leave 7 - 6 = 1 for the line below them.
    EXPECT_EQ(card.rows().size(), 6);
    EXPECT_TRUE(card.rows().first()->isHighlighted());
    EXPECT_FALSE(card.rows().at(1)->isHighlighted());
    EXPECT_EQ(card.moreText(), QStringLiteral("1 more in Quenor Rariv"));
    EXPECT_TRUE(card.fillButton()->isHidden());
    EXPECT_TRUE(card.isShowing(QUrl(QStringLiteral("https://www.example.com/"))));
    EXPECT_FALSE(card.isShowing(QUrl(QStringLiteral("https://example.org/"))));
    // Exactly six logins is the edge: they fill the rows and leave nothing to count, so the line
    // about more is empty.
    card.show(seven.mid(0, 6), mailPage, desk.password, std::nullopt, std::nullopt);
    EXPECT_EQ(card.rows().size(), 6);
    EXPECT_EQ(card.moreText(), QString());

    // A program's card never counts as showing a page, and its main button only fills.
    card.showApp({seven.first()}, RunningApp {42, {}}, desk.password, std::nullopt);
    EXPECT_FALSE(card.isShowing(mailPage));
    EXPECT_EQ(card.fillButton()->title(), QStringLiteral("Fill"));
    EXPECT_EQ(card.fillButton()->toolTip(), QStringLiteral("Type the password into the box"));
    // The RunningApp passed in carries an empty app with no name to show, so the card falls back
    // to these words.
    EXPECT_EQ(card.detail(), QStringLiteral("this app"));

    // Choosing after the vault locked forgets instead of typing.
    card.show(seven.mid(0, 2), mailPage, desk.password, std::nullopt, std::nullopt);
    // The engine's unlocked service reads this flag on each call, so changing it here takes effect
    // at the next press without showing the card again.
    desk.open = false;
    card.rows().first()->press();
    EXPECT_FALSE(card.isPresented());
    // Hiding the card is not enough: it must also let go of the logins, which hold passwords.
    EXPECT_TRUE(card.logins().isEmpty());
    EXPECT_EQ(desk.typed(), QString());

    // Progress holds the card for a running sign-in; one step shows no marks.
    card.showProgress(QStringLiteral("ann"), QStringLiteral("example.com"), 1, 2, desk.user);
    EXPECT_TRUE(card.inProgress());
    EXPECT_TRUE(card.stepsShown());
    EXPECT_EQ(card.stepBar()->text(), QStringLiteral("Step 1 of 2"));
    // Marks count from 0 while steps count from 1, so step 1 of 2 lights mark 0 and leaves mark 1
    // dark.
    EXPECT_TRUE(card.stepBar()->isLit(0));
    EXPECT_FALSE(card.stepBar()->isLit(1));
    EXPECT_TRUE(card.holding());
    // The hold is limited in time and has run out 26 seconds later by the engine's clock, so a
    // sign-in that stalls does not keep the card for good.
    desk.clock.advance(26);
    EXPECT_FALSE(card.holding());
    // With a total of one step there is no next screen to wait for, so the card goes straight to
    // saying the password was filled.
    card.showProgress(QStringLiteral("ann"), QStringLiteral("example.com"), 1, 1, desk.user);
    EXPECT_FALSE(card.inProgress());
    EXPECT_FALSE(card.stepsShown());
    EXPECT_EQ(card.heading(), QStringLiteral("Password filled"));

    // The done card fades by itself unless another state comes first.
    card.showDone(QStringLiteral("ann"), QStringLiteral("example.com"), false, 1, desk.user);
    EXPECT_TRUE(card.fadesSoon());
    EXPECT_EQ(card.detail(), QStringLiteral("ann · press Return to sign in"));
    card.show(seven.mid(0, 1), mailPage, desk.password, std::nullopt, std::nullopt);
    EXPECT_FALSE(card.fadesSoon());
    EXPECT_TRUE(card.isPresented());
}

TEST(FillCard, NamesTheSiteThatFramesALogin)
{
    SignInDesk desk;
    FillPill& card = desk.card();
    const VaultEntry ann = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"));
    // The last argument of show is the outer page that frames the login's page. These two hosts
    // differ, so the sentence gives bare hosts and leaves the port 8766 out.
    const QUrl framing(QStringLiteral("http://127.0.0.1:8766/frame2.html"));
    struct Case {
        bool arabic;
        QString detail;
    };
    // In Arabic each host keeps its own direction, isolated inside the sentence.
    const Case cases[] = {
        {false, QStringLiteral("Filling mail.example.com inside a page of 127.0.0.1")},
        {true, QStringLiteral("ملء \u2068mail.example.com\u2069 داخل صفحة من \u2068127.0.0.1\u2069")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arabic ? "Arabic" : "English");
        VaultL::setArabicForTesting(c.arabic);
        card.show({ann}, mailPage, desk.user, std::nullopt, std::nullopt, framing);
        EXPECT_EQ(card.detail(), c.detail);
        EXPECT_EQ(card.framedBy(), framing);
        // Pages of one host tell each other apart by their ports, else their schemes.
        card.show({ann}, QUrl(QStringLiteral("http://localhost:8765/")), desk.user, std::nullopt, std::nullopt,
            QUrl(QStringLiteral("http://localhost:8766/")));
        EXPECT_EQ(card.detail(), c.arabic ? QStringLiteral("ملء \u2068localhost:8765\u2069 داخل صفحة من \u2068localhost:8766\u2069")
                                          : QStringLiteral("Filling localhost:8765 inside a page of localhost:8766"));
        card.show({ann}, QUrl(QStringLiteral("https://example.com/")), desk.user, std::nullopt, std::nullopt,
            QUrl(QStringLiteral("http://example.com/")));
        EXPECT_EQ(card.detail(), c.arabic ? QStringLiteral("ملء \u2068https://example.com\u2069 داخل صفحة من \u2068http://example.com\u2069")
                                          : QStringLiteral("Filling https://example.com inside a page of http://example.com"));
        EXPECT_EQ(card.state(), FillPill::State::offer);
        // The next offer, of a page of its own, names one site again.
        card.show({ann}, mailPage, desk.user, std::nullopt, std::nullopt);
        EXPECT_EQ(card.detail(), QStringLiteral("mail.example.com"));
        EXPECT_FALSE(card.framedBy());
    }
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(FillCard, CloseStopsARunningSignIn)
{
    SignInDesk desk;
    const VaultEntry entry = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"));
    // The page has only a user box; the person presses X while the card waits for the next screen.
    desk.access->remove(desk.password);
    desk.access->setFocused(desk.user);
    // The desk's sleep moves the clocks, calls this hook and returns at once, so the press lands
    // inside the engine's own wait. Checking inProgress keeps it from firing on a pause before the
    // progress card is up.
    desk.onPause = [&] {
        if (desk.card().inProgress())
            desk.card().notNow();
    };
    const auto answer = desk.run(desk.engine->signIn(entry, RunningApp {42, FillGuard::App {firefox, QStringLiteral("Firefox"), firefox}}, QStringLiteral("example.com")));
    // The caller gets one sentence as the answer and the person gets another as a notice; both are
    // checked, as is that no later step stays pending.
    EXPECT_EQ(answer, QStringLiteral("You stopped it."));
    EXPECT_EQ(desk.notices, QStringList {QStringLiteral("Stopped. Nothing more was typed.")});
    EXPECT_FALSE(desk.engine->pending());
    EXPECT_FALSE(desk.card().isPresented());
}

TEST(FillCard, Pictures)
{
    const QString root = test::picturesRoot();
    QDir dir(root + QStringLiteral("/fill-shots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    Appearance::shared().setReduceMotion(true);
    SignInDesk desk;
    FillPill& card = desk.card();
    const VaultEntry ann = login(QStringLiteral("Mail"), QStringLiteral("ann@example.com"), QStringLiteral("p"), QStringLiteral("mail.example.com"));
    QList<VaultEntry> seven;
    const char* users[] = {"ann@example.com", "bob@example.com", "ann@example.com", "team@example.com",
        "carol@example.com", "dave@example.com", "erin@example.com"};
    const char* titles[] = {"Mail (ann@example.com)", "Mail", "Work mail", "Team", "Carol", "Dave", "Erin"};
    // Rows 0 and 2 share a user name, so the picture shows their details. Their passwords, p0 and
    // p2, must differ, or oneEach would count them as one login. The seventh entry goes past the
    // six rows and brings up the line about more.
    for (int i = 0; i < 7; ++i)
        seven.append(login(QString::fromLatin1(titles[i]), QString::fromLatin1(users[i]), QStringLiteral("p%1").arg(i)));
    // The test's own names stay as written in Arabic.
    test::ViewCheck check;
    for (const char* title : titles)
        check.latin << QString::fromLatin1(title);
    const std::function<void()> states[] = {
        [&] { card.show({ann}, mailPage, desk.password, std::nullopt, std::nullopt); },
        [&] { card.show(seven, mailPage, desk.password, std::nullopt, std::nullopt); },
        [&] { card.showLocked(mailPage, desk.user, std::nullopt); },
        [&] { card.showLocked(mailPage, desk.user, std::nullopt, true); },
        [&] { card.showProgress(QStringLiteral("ann@example.com"), QStringLiteral("example.com"), 1, 2, desk.user); },
        [&] { card.showDone(QStringLiteral("ann@example.com"), QStringLiteral("example.com"), false, 1, desk.password); },
        [&] { card.showDone(QStringLiteral("ann@example.com"), QStringLiteral("example.com"), true, 2, desk.password); },
        [&] {
            card.show({ann}, mailPage, desk.user, std::nullopt, std::nullopt,
                QUrl(QStringLiteral("https://sign-in.accounts.example-company.co.uk/frame2.html")));
        },
    };
    // Names pair with states by index and the loop runs to the size of states, so both arrays must
    // keep the same length and order.
    const char* names[] = {"one-login", "choices", "locked", "locked-fingerprint", "step-1-of-2", "done", "signed-in", "framed"};
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            for (int i = 0; i < int(std::size(states)); ++i) {
                states[i]();
                // Qt posts layout requests as events; handling them first lets the picture and the
                // measurements below see the card at its new size.
                QCoreApplication::processEvents();
                const QImage shot = card.picture();
                const QString file = dir.filePath(QStringLiteral("fill-card-%1-%2-%3.png")
                                                      .arg(QString::fromLatin1(names[i]), arabic ? "ar" : "en",
                                                          scheme == Appearance::Scheme::dark ? "dark" : "light"));
                ASSERT_TRUE(shot.save(file)) << file.toStdString();
                EXPECT_TRUE(test::drawsSomething(shot)) << file.toStdString();
                const QStringList findings = test::checkView(&card, check);
                EXPECT_TRUE(findings.isEmpty()) << file.toStdString() << ":\n  " << findings.join(u"\n  ").toStdString();
                EXPECT_GE(shot.height(), FillPill::minHeight);
                // The framed page's sentence stands whole, on as many lines as it takes: the outer
                // site at its end is in view.
                if (QString::fromLatin1(names[i]) == u"framed") {
                    // Taken from the card instead of spelled out, so the same check serves both
                    // languages; the host is found even between the Arabic isolates.
                    const QString sentence = card.detail();
                    EXPECT_TRUE(sentence.contains(QStringLiteral("sign-in.accounts.example-company.co.uk")));
                    WrapLabel* shown = nullptr;
                    // One card goes through all the states, so hidden labels are passed over and
                    // the one on view is measured.
                    for (WrapLabel* label : card.findChildren<WrapLabel*>())
                        if (label->text() == sentence && !label->isHidden())
                            shown = label;
                    ASSERT_TRUE(shown);
                    // A label shorter than its text needs at this width would cut off the last
                    // line, where the outer site stands.
                    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << file.toStdString();
                    // Proves that the sentence really wraps, so the height check above means
                    // something. With a line height of 17 the bound is 17 * 3 / 2 = 25: one line
                    // of 17 fails and two of 34 pass.
                    EXPECT_GT(shown->heightForWidth(shown->width()), shown->fontMetrics().height() * 3 / 2)
                        << "on more than one line";
                    // Mapped into the card's coordinates, since the label's own position is
                    // relative to its parent widget.
                    const QRect inCard(shown->mapTo(&card, QPoint(0, 0)), shown->size());
                    EXPECT_TRUE(card.rect().contains(inCard)) << file.toStdString();
                }
            }
        }
    }
    // These settings outlive the desk, so they are put back for the tests that follow; the
    // language is reset by the desk's destructor.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Appearance::shared().setForced(std::nullopt);
    Appearance::shared().setReduceMotion(false);
}
