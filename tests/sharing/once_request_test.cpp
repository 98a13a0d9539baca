// One-time shares seen once and requests asked and answered, between two account holders on the
// real store; request links read as a table.
#include "SharingFixture.h"
#include "app/views/Card.h"
#include "design/display/DigitTiles.h"
#include "detail/PeoplePicker.h"
#include "sharing/OncePanel.h"
#include "sharing/RequestSheets.h"
#include "platform/SharedSettings.h"

#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace sharingtest;
using test::runTask;

namespace {

// The rows in a column of their own, as the detail pane lays them out.
QWidget* host(const QList<QWidget*>& rows)
{
    // The view has no parent, so the caller deletes it. The layout makes the rows its children, so
    // deleting the view deletes them too.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return view;
}

// The tests lean on these fields: the viewer must show "violet harbour" and "4821", and must leave
// out the empty Username. "Lumsy" also turns up as a site name in one picture.
VaultRecord wifiRecord()
{
    VaultRecord r(VaultRecord::Kind::wifi, QStringLiteral("Home Wi-Fi"), QList<VaultRecord::Field> {}, QString(), std::nullopt);
    r.fields = {{QStringLiteral("Network"), QStringLiteral("Lumsy-5G"), false},
        {QStringLiteral("Password"), QStringLiteral("violet harbour"), true}, {QStringLiteral("PIN"), QStringLiteral("4821"), true},
        {QStringLiteral("Username"), QString(), false}};
    return r;
}

// A countdown driven by hand.
struct HandClock {
    // Empty until a viewer asks for a clock. A later request overwrites it, so it drives the
    // countdown that started last.
    std::function<void()> tick;
    HandClock()
    {
        // The returned object is a plain QObject with no tie to tick, so destroying it does not
        // clear the callback kept here.
        OnceViewer::clock() = [this](std::function<void()> t) {
            tick = std::move(t);
            return std::make_unique<QObject>();
        };
    }
    // The hook is static and its lambda captures this object. Left in place, it would let a viewer
    // in a later test call into a HandClock that no longer exists.
    ~HandClock() { OnceViewer::clock() = nullptr; }
};

// The names and values the tests' items carry stay as written in Arabic.
test::ViewCheck itemNames()
{
    test::ViewCheck check;
    check.latin = QStringList { QStringLiteral("Home Wi-Fi"), QStringLiteral("Lumsy-5G"), QStringLiteral("violet harbour") };
    return check;
}

// Calls make afresh for each language and look, because every pass dismisses, closes or deletes
// the view it was given. Callers therefore pass a factory and keep their own widgets out of it.
void pictures(const QString& name, const std::function<QWidget*()>& make)
{
    test::PictureOptions options;
    options.check = itemNames();
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        QWidget* view = make();
        if (auto* sheet = qobject_cast<Sheet*>(view)) {
            shown(sheet, arabic, look);
            test::picture(sheet, name + suffix, options);
            sheet->dismiss();
            return;
        }
        // The factory has already opened the viewer through OnceViewer::show, so only direction
        // and look are set before the picture.
        if (auto* viewer = qobject_cast<OnceViewer*>(view)) {
            viewer->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(viewer, look);
            test::picture(viewer, name + suffix, options);
            viewer->close();
            return;
        }
        // Rows on the detail pane's ground, at its width.
        auto* ground = new Card(QN::panel(), 0);
        auto* layout = new QVBoxLayout(ground);
        layout->setContentsMargins(24, 24, 24, 24);
        // The layout hands the rows to the ground, so the one delete below frees both.
        layout->addWidget(view);
        ground->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(ground, look);
        // As tall as the rows need at that width, wrapped lines included, as the pane gives them.
        ground->resize(440, ground->hasHeightForWidth() ? ground->heightForWidth(440) : ground->sizeHint().height());
        test::picture(ground, name + suffix, options);
        delete ground;
    });
    // The tests compare English texts after their pictures, so the language must be back to
    // English before this returns.
    VaultL::setArabicForTesting(false);
}

} // namespace

// Follows one share through its whole life: sent by Ada, revealed by Bob, counted down to nothing,
// then asked for again. The later steps depend on the reveal, which both marks the share as opened
// and remembers its kind.
TEST_F(TwoVaults, RevealIntoTheViewerThatCountsDownCopiesNothingAndAsksAgain)
{
    const VaultEntry wifi = runTask(vault(ada).save(wifiRecord()));
    runTask(ada.account->shareOnce(wifi, runTask(ada.account->findPerson(bob.email))));
    as(bob);
    ASSERT_EQ(VaultSession::shared().snapshot().once.size(), 1);
    // A copy taken before the reveal, so it never shows the share as opened. The later steps read
    // the snapshot again for that and use this one for its id.
    const OnceShare share = VaultSession::shared().snapshot().once.first();
    EXPECT_EQ(OnceKinds::kind(share.id), VaultRecord::Kind::card); // never revealed here

    // Set before the click on "Reveal now", so that the viewer's countdown takes this clock and
    // moves only when the test calls tick.
    HandClock clock;
    QWidget owner;
    QWidget* rows = host(OncePanel::rows(share, &owner));
    EXPECT_TRUE(texts(rows).contains(QStringLiteral("To see once")));
    EXPECT_TRUE(texts(rows).contains(QStringLiteral("From ada@example.org")));
    EXPECT_TRUE(texts(rows).contains(QStringLiteral("Shows for a minute. Can't be copied or captured. Then it's gone.")));
    pictures(QStringLiteral("once-rows"), [&] { return host(OncePanel::rows(share, &owner)); });
    button(rows, QStringLiteral("Reveal now"))->click();
    // The click only starts the reveal, so the test waits for the viewer to appear before reading
    // it.
    ASSERT_TRUE(waitFor([] { return OnceViewer::current() != nullptr; }));
    // A QPointer turns null when its widget is deleted, so the checks after closing can still look
    // at it.
    QPointer<OnceViewer> viewer = OnceViewer::current();
    EXPECT_EQ(viewer->countdown()->text(), QStringLiteral("Closes in 60 seconds"));
    const QStringList shown = texts(viewer);
    EXPECT_TRUE(shown.contains(QStringLiteral("Home Wi-Fi")));
    EXPECT_TRUE(shown.contains(QStringLiteral("violet harbour")));
    EXPECT_FALSE(shown.contains(QStringLiteral("USERNAME"))); // an empty field is left out
    ASSERT_TRUE(viewer->findChild<DigitTiles*>());
    // The PIN is drawn as digit tiles, so it is read from the tiles and not looked for among the
    // texts.
    EXPECT_EQ(viewer->findChild<DigitTiles*>()->shown(), QStringLiteral("4821"));
    EXPECT_EQ(OnceKinds::kind(share.id), VaultRecord::Kind::wifi);
    // The opened mark is waited for separately from the viewer. While waiting, value(0) gives a
    // default share if the list is empty, where first() would need an element.
    ASSERT_TRUE(waitFor([] { return VaultSession::shared().snapshot().once.value(0).opened.has_value(); }));
    delete rows;

    // Nothing can be selected, and Copy leaves the clipboard as it was.
    for (const QLabel* label : viewer->findChildren<QLabel*>())
        EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction) << label->text().toStdString();
    // A known text goes in first, so that a copy by the viewer would show up as a change.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(viewer, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    // One tick a second; the tick that writes 0 closes it.
    for (int i = 0; i < 59; ++i)
        clock.tick();
    // 60 seconds less 59 ticks leaves 1, and the viewer must still be open at that point.
    EXPECT_EQ(viewer->countdown()->text(), QStringLiteral("Closes in 1 seconds"));
    EXPECT_FALSE(viewer->isClosed());
    clock.tick();
    // Closing may also delete the viewer, so a null pointer counts as closed. The same test is
    // used wherever a viewer should have gone.
    EXPECT_TRUE(!viewer || viewer->isClosed());
    EXPECT_EQ(OnceViewer::current(), nullptr);

    // Seen: "Ask again" proposes the sender and the remembered kind, and asks again for this share.
    const OnceShare seen = VaultSession::shared().snapshot().once.first();
    rows = host(OncePanel::rows(seen, &owner));
    EXPECT_TRUE(texts(rows).contains(QStringLiteral("Seen once")));
    EXPECT_TRUE(anyContains(texts(rows), QStringLiteral("Opened ")));
    // Off-screen mode is on just around the click, and the sheet which that click opens is then
    // fetched with lastSheet().
    OffScreen::setOn(true);
    button(rows, QStringLiteral("Ask again"))->click();
    OffScreen::setOn(false);
    auto* ask = qobject_cast<AskSheet*>(OffScreen::lastSheet());
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->picker()->field()->text(), ada.email);
    // The kind was card before the reveal, so wifi here shows that the sheet uses what the reveal
    // remembered.
    EXPECT_EQ(ask->kind(), VaultRecord::Kind::wifi);
    ask->note()->setText(QStringLiteral("once more please"));
    runTask(ask->ask());
    ASSERT_EQ(VaultSession::shared().snapshot().asking.size(), 1) << ask->message()->text().toStdString();
    // The new request carries the id of the old share, which ties the two together.
    EXPECT_EQ(VaultSession::shared().snapshot().asking.first().again, std::optional<QString>(share.id));
    delete rows;
}

TEST_F(TwoVaults, TheViewerReplacesAnOtherAndClosesWhenTheApplicationIsLeft)
{
    // Keeps real time out of this test, so no viewer can run out while the pictures are being
    // taken.
    HandClock clock;
    const VaultPerson from = runTask(bob.account->findPerson(ada.email));
    VaultRecord untitled = wifiRecord();
    // Without a title the viewer falls back to the name of the kind, which the next check looks
    // for.
    untitled.title.clear();
    QPointer<OnceViewer> first = OnceViewer::show(untitled, from);
    EXPECT_TRUE(texts(first).contains(VaultRecord::shown(VaultRecord::Kind::wifi)));
    pictures(QStringLiteral("once-viewer"), [&] { return OnceViewer::show(wifiRecord(), from); });
    // The pictures opened and closed viewers of their own, so the untitled one is opened again to
    // have something for the second to replace.
    first = OnceViewer::show(untitled, from);
    QPointer<OnceViewer> second = OnceViewer::show(wifiRecord(), from);
    EXPECT_TRUE(!first || first->isClosed());
    EXPECT_EQ(OnceViewer::current(), second.data());

    // Under --demo leaving the application keeps it; otherwise it closes at once.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(second->isClosed());
    // An empty argument list takes --demo away, so the same signal that was ignored a moment ago
    // now closes the viewer. The flag is put back afterwards because the setting outlives this
    // step.
    AppConfig::setArgumentsForTesting(QStringList {});
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(!second || second->isClosed());
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});

    // "Done, it's gone" closes it earlier and stops the countdown.
    QPointer<OnceViewer> third = OnceViewer::show(wifiRecord(), from);
    button(third, QStringLiteral("Done, it's gone"))->click();
    EXPECT_TRUE(!third || third->isClosed());

    // In Arabic the viewer reads from the right, but a code's digits still read left to right.
    VaultL::setArabicForTesting(true);
    // Arabic is on only while the viewer is being made. The checks run after the switch back to
    // English, so the direction must have been fixed at creation.
    QPointer<OnceViewer> arabic = OnceViewer::show(wifiRecord(), from);
    VaultL::setArabicForTesting(false);
    const auto* tiles = arabic->findChild<DigitTiles*>();
    ASSERT_TRUE(tiles);
    EXPECT_EQ(arabic->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(tiles->layoutDirection(), Qt::LeftToRight);
    arabic->close();

    // A stored kind of another shape reads as card.
    AppConfig::defaults().setValue(QStringLiteral("onceKinds"), QVariantMap {{QStringLiteral("x"), 4}});
    // The entry for x holds the number 4 where a stored kind belongs, so reading it gives card,
    // the same answer as for a share never revealed.
    EXPECT_EQ(OnceKinds::kind(QStringLiteral("x")), VaultRecord::Kind::card);
    OnceKinds::remember(VaultRecord::Kind::note, QStringLiteral("y"));
    EXPECT_EQ(OnceKinds::kind(QStringLiteral("y")), VaultRecord::Kind::note);
}

// Ada sends two requests, Bob declines one and answers the other. Counting the shares that reach
// Ada after two presses on the declined one shows whether the retry sent the item again.
TEST_F(TwoVaults, AskDeclineAndChooseAndShareOnceWithARetryThatSharesNothingTwice)
{
    // Bob ends up with one live wifi item, one wifi item in the trash and one login. The counts of
    // choices further down rest on exactly this set.
    runTask(vault(bob).save(wifiRecord()));
    VaultRecord binned = wifiRecord();
    binned.title = QStringLiteral("Old network");
    const VaultSpace bobVault = vault(bob);
    runTask(bobVault.trash(runTask(bobVault.save(binned))));
    runTask(bobVault.save(test::titledLogin(QStringLiteral("Shop"))));

    // Ada asks with a note; "Ask someone" never offers files and starts on card.
    as(ada);
    auto* ask = new AskSheet(QString(), VaultRecord::Kind::card, std::nullopt);
    EXPECT_EQ(ask->kind(), VaultRecord::Kind::card);
    // findData gives -1 when no entry carries that value, so this proves that files are missing
    // from the box.
    EXPECT_EQ(ask->kindBox()->findData(QStringLiteral("file")), -1);
    pictures(QStringLiteral("ask"), [] { return new AskSheet(QString(), VaultRecord::Kind::card, std::nullopt); });
    ask->picker()->field()->setText(QStringLiteral("nobody@example.org"));
    runTask(ask->ask());
    EXPECT_FALSE(ask->message()->text().isEmpty()); // no such account holder: the sheet stays
    ask->picker()->field()->setText(bob.email);
    ask->kindBox()->setCurrentIndex(ask->kindBox()->findData(QStringLiteral("wifi")));
    // The markup is there to be shown letter for letter on Bob's side, where the labels are
    // checked for plain text.
    ask->note()->setText(QStringLiteral("for the guests <b>tonight</b>"));
    runTask(ask->ask());
    ASSERT_EQ(VaultSession::shared().snapshot().asking.size(), 1) << ask->message()->text().toStdString();
    // The second argument tells the side: true for a request this account sent, false for one it
    // received.
    QWidget* rows = host(RequestPanel::rows(VaultSession::shared().snapshot().asking.first(), true, nullptr));
    EXPECT_TRUE(texts(rows).contains(QStringLiteral("Waiting for them to answer.")));
    delete rows;
    // A second request, sent directly through the account with an empty note, gives Bob one
    // request with a note and one without.
    runTask(ada.account->ask(runTask(ada.account->findPerson(bob.email)), VaultRecord::Kind::wifi, QString(), std::nullopt));

    // Bob sees the note as plain text between quotation marks, the safety words and two buttons.
    as(bob);
    const QList<VaultRequest> asked = VaultSession::shared().snapshot().asked;
    ASSERT_EQ(asked.size(), 2);
    // The order of the two requests is not relied on. If the first has a note it is withNote and
    // the second is bare, otherwise the other way round. A missing note and an empty one count the
    // same.
    const VaultRequest withNote = asked[0].note && !asked[0].note->isEmpty() ? asked[0] : asked[1];
    const VaultRequest bare = asked[0].note && !asked[0].note->isEmpty() ? asked[1] : asked[0];
    QWidget owner;
    rows = host(RequestPanel::rows(withNote, false, &owner));
    QStringList shown = texts(rows);
    const QString kind = VaultRecord::name(VaultRecord::Kind::wifi).toLower();
    EXPECT_TRUE(shown.contains(QStringLiteral("ada@example.org asks you for a ") + kind + QStringLiteral(".")));
    EXPECT_TRUE(anyContains(shown, QStringLiteral("for the guests <b>tonight</b>")));
    EXPECT_TRUE(anyContains(shown, QStringLiteral("\u201C")));
    EXPECT_TRUE(anyContains(shown, QStringLiteral("Their safety words: ")));
    // With Qt's default text format a label could render the tags in the note as bold, so each
    // label must be set to plain text.
    for (const QLabel* label : rows->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    pictures(QStringLiteral("request-rows"), [&] { return host(RequestPanel::rows(withNote, false, &owner)); });
    QWidget* bareRows = host(RequestPanel::rows(bare, false, &owner));
    EXPECT_FALSE(anyContains(texts(bareRows), QStringLiteral("\u201C")));
    delete bareRows;

    button(rows, QStringLiteral("Say no"))->click();
    // Declining finishes some time after the click, so the snapshot is polled until this request
    // carries its declined time. A request not found counts as not yet declined.
    ASSERT_TRUE(waitFor([&] {
        for (const VaultRequest& r : VaultSession::shared().snapshot().asked)
            if (r.id == withNote.id)
                return r.declined.has_value();
        return false;
    }));
    delete rows;
    // withNote and bare are copies from before any answer, so their state goes stale. This finds
    // the present state by id, or gives an empty request if the id is gone.
    const auto current = [](const QString& id) {
        for (const VaultRequest& r : VaultSession::shared().snapshot().asked)
            if (r.id == id)
                return r;
        return VaultRequest {};
    };
    rows = host(RequestPanel::rows(current(withNote.id), false, &owner));
    EXPECT_TRUE(texts(rows).contains(QStringLiteral("You said no.")));
    delete rows;

    // The choices: the own vault's untrashed items of the kind.
    auto* choose = new ChooseSheet(withNote.person, VaultRecord::Kind::wifi, current(withNote.id), std::nullopt, withNote.note);
    // Two wifi items were saved, but "Old network" is in the trash and the login is of another
    // kind, which leaves one.
    ASSERT_EQ(choose->choices().size(), 1);
    EXPECT_EQ(choose->choices().first().record.title, QStringLiteral("Home Wi-Fi"));
    pictures(QStringLiteral("choose"), [&] {
        return new ChooseSheet(withNote.person, VaultRecord::Kind::wifi, bare, QStringLiteral("Lumsy"), withNote.note);
    });

    // Answering a request already declined fails after the share went out; pressing again
    // retries the answer only.
    runTask(choose->send());
    // A message means the send failed and the sheet is still there, so send can be run on it
    // again.
    EXPECT_FALSE(choose->message()->text().isEmpty());
    runTask(choose->send());
    as(ada);
    // Two sends, one share: the second send skipped the part that had already worked. The count is
    // read as Ada because the list shows shares received by the account in session.
    EXPECT_EQ(VaultSession::shared().snapshot().once.size(), 1);
    as(bob);

    // A fresh request is answered: its rows say when it was sent.
    choose = new ChooseSheet(bare.person, VaultRecord::Kind::wifi, current(bare.id), std::nullopt, std::nullopt);
    runTask(choose->send());
    EXPECT_TRUE(current(bare.id).answered.has_value()) << choose->message()->text().toStdString();
    rows = host(RequestPanel::rows(current(bare.id), false, &owner));
    EXPECT_TRUE(anyContains(texts(rows), QStringLiteral("You sent it ")));
    delete rows;

    // A kind the vault holds none of offers every item that is not a file.
    choose = new ChooseSheet(bare.person, VaultRecord::Kind::bank, std::nullopt, std::nullopt, std::nullopt);
    // Bob has no bank item, so the wifi item and the login are both offered. The trashed network
    // stays out here too.
    EXPECT_EQ(choose->choices().size(), 2);
    choose->dismiss();
}

TEST(RequestLink, ReadsOnlyWellFormedLinksAndCutsByPerceivedCharacters)
{
    // The 300 characters take 600 code units. Cutting to 200 characters must keep 400 units and
    // never part a letter from its accent.
    const QString note300 = QString(QStringLiteral("e\u0301")).repeated(300); // one character, two code units
    const QString site80 = QString(QLatin1Char('s')).repeated(80);
    auto link = [](const QString& query) { return QUrl(QStringLiteral("quenor-vault://request?") + query); };
    struct Case {
        QUrl url;
        std::optional<RequestLink::Read> read;
    };
    // Percent-encoding lets the accented note travel inside the query and come back whole when the
    // link is read.
    const QString encodedNote = QString::fromLatin1(QUrl::toPercentEncoding(note300));
    // The first row cuts the site from 80 to 60 and the note from 300 to 200. The second shows
    // that the first of a repeated key wins. The others are refused: a file kind, no recipient, no
    // kind, and a kind in the wrong letter case.
    const Case cases[] {
        {link(QStringLiteral("to=a@example.org&kind=wifi&site=") + site80 + QStringLiteral("&note=") + encodedNote),
            RequestLink::Read {QStringLiteral("a@example.org"), VaultRecord::Kind::wifi, site80.left(60),
                QString(QStringLiteral("e\u0301")).repeated(200)}},
        {link(QStringLiteral("to=a@example.org&kind=card&to=b@example.org&kind=wifi")),
            RequestLink::Read {QStringLiteral("a@example.org"), VaultRecord::Kind::card, std::nullopt, std::nullopt}},
        {link(QStringLiteral("to=a@example.org&kind=file")), std::nullopt},
        {link(QStringLiteral("kind=wifi&note=hi")), std::nullopt},
        {link(QStringLiteral("to=a@example.org")), std::nullopt},
        {link(QStringLiteral("to=a@example.org&kind=Wifi")), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestLink::read(c.url), c.read) << c.url.toString().left(80).toStdString();
    // A text shorter than the limit, here 2 characters against 5, comes back unchanged.
    EXPECT_EQ(RequestLink::cut(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}

// Goes through the refusals first and the accepted link last, so that an empty lastSheet() keeps
// its meaning until a sheet is really expected.
TEST_F(TwoVaults, ARequestLinkOpensTheChooseSheetOnlyForAnAccountHolderWhileOpen)
{
    runTask(vault(bob).save(wifiRecord()));
    const QString site80 = QString(QLatin1Char('s')).repeated(80);
    const QUrl link(QStringLiteral("quenor-vault://request?to=ada@example.org&kind=wifi&site=") + site80);
    const QUrl stranger(QStringLiteral("quenor-vault://request?to=nobody@example.org&kind=wifi"));
    OffScreen::setOn(true);

    // Locked: a warning over the window, no sheet.
    QWidget window;
    window.resize(600, 400);
    window.show();
    // A sheet from an earlier test could still be recorded here, and the checks for no sheet would
    // then fail for the wrong reason.
    OffScreen::setLastSheet(nullptr);
    runTask(RequestLink::handle(link, &window));
    EXPECT_EQ(OffScreen::lastSheet(), nullptr);
    EXPECT_TRUE(toasts(&window).contains(QStringLiteral("Your Rariv is locked.")));

    as(bob);
    // The link itself is well formed, but nobody holds that address, so no sheet opens.
    runTask(RequestLink::handle(stranger, nullptr));
    EXPECT_EQ(OffScreen::lastSheet(), nullptr);
    // This address does exist, but a link that asks for a file is not readable as a request.
    runTask(RequestLink::handle(QUrl(QStringLiteral("quenor-vault://request?to=ada@example.org&kind=file")), nullptr));
    EXPECT_EQ(OffScreen::lastSheet(), nullptr);

    runTask(RequestLink::handle(link, nullptr));
    OffScreen::setOn(false);
    auto* choose = qobject_cast<ChooseSheet*>(OffScreen::lastSheet());
    ASSERT_TRUE(choose);
    EXPECT_TRUE(anyContains(texts(choose), QStringLiteral(" through ") + site80.left(60) + QStringLiteral(" asks for a ")));
    // The site has 80 letters. Finding 60 of them but not 61 pins the cut to exactly 60.
    EXPECT_FALSE(anyContains(texts(choose), site80.left(61)));
    ASSERT_EQ(choose->choices().size(), 1);

    // Sharing from it sends a one-time share and answers nothing.
    runTask(choose->send());
    EXPECT_TRUE(choose->message()->text().isEmpty()) << choose->message()->text().toStdString();
    as(ada);
    EXPECT_EQ(VaultSession::shared().snapshot().once.size(), 1);
    // The link is not a stored request, so sharing from it must leave no trace in Ada's list of
    // requests.
    EXPECT_TRUE(VaultSession::shared().snapshot().asking.isEmpty());
}
