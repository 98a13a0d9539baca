// The link sheet with each PIN choice against the real store, and the sent-link panel's lines.
#include "app/launch/AppConfig.h"
#include "app/session/LinkRecords.h"
#include "app/session/VaultSession.h"
#include "text/VaultL.h"
#include "design/display/DigitTiles.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/tokens/QNColor.h"
#include "sharing/LinkPanel.h"
#include "sharing/LinkSheet.h"
#include "support/Accounts.h"

#include "support/Pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QVBoxLayout>

using test::runTask;

using test::picture;
using test::settle;

namespace {

// Every label text below a view, shown or not, then the shown buttons.
QStringList textsWithHiddenLabels(QWidget* root)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    // Unlike labels, hidden buttons are left out, so a title missing from the list means that the
    // button is not offered.
    for (const QNButton* button : root->findChildren<QNButton*>())
        if (button->isVisibleTo(root))
            out << button->text();
    return out;
}

// One account with a single saved login, "Home Wi-Fi", open in the shared session for the length
// of a test. The destructor puts back what is shared by the whole program, so a test may replace
// the link opener or the language without undoing it.
struct OpenVault {
    test::TestStore store;
    std::shared_ptr<VaultAccount> account;
    VaultEntry entry;

    OpenVault()
    {
        // Test mode moves the standard paths to a test location, so it comes before anything that
        // could look one up.
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
        AppConfig::resetDefaultsForTesting();
        account = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1")).account;
        const VaultSpace vault = runTask(account->space(QStringLiteral("vault")));
        entry = runTask(vault.save(test::titledLogin(QStringLiteral("Home Wi-Fi"))));
        VaultSession::shared().open(account);
        // The item was saved through the account, so the session knows it only once it has been
        // opened and refreshed, in that order.
        runTask(VaultSession::shared().refresh());
    }
    ~OpenVault()
    {
        // Members are destroyed after this body has run, so the session is locked while the store
        // still exists.
        VaultSession::shared().lock();
        LinkSheet::opener() = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(std::nullopt);
    }
};

// The sheet shown on its own under a language and a look, as presenting it does.
LinkSheet* shownLinkSheet(const VaultEntry& entry, bool arabic, QNLook look)
{
    // Comes before the sheet is built, so its texts are made in this language.
    VaultL::setArabicForTesting(arabic);
    auto* sheet = new LinkSheet(entry);
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QN::setLook(sheet, look);
    OffScreen::setOn(true);
    // The qualified name calls the base class's own present(), whatever LinkSheet has under that
    // name. Off-screen mode is on for this call alone, and show() then lays the sheet out for its
    // picture.
    sheet->Sheet::present(nullptr);
    OffScreen::setOn(false);
    sheet->show();
    return sheet;
}

} // namespace

TEST(LinkSheet, EachPinChoiceMakesALinkAndShowsItsPin)
{
    OpenVault vault;
    QList<QUrl> opened;
    // Addresses are collected instead of opened. Each is taken out again once read, so a list that
    // is not empty proves that the latest press opened something.
    LinkSheet::opener() = [&](const QUrl& url) { opened << url; };
    VaultL::setArabicForTesting(false);

    struct Case {
        int segment;
        int digits;
    };
    // Segment 0 is no PIN, 1 is four digits and 2 is six. Whether there are digits at all then
    // decides what is expected of the tiles, the caption, the end of the link and the last line of
    // the note.
    for (const Case c : {Case {0, 0}, Case {1, 4}, Case {2, 6}}) {
        auto* sheet = new LinkSheet(vault.entry);
        EXPECT_EQ(sheet->pinChoice()->selected(), 1); // opens on "4-digit PIN"
        sheet->pinChoice()->select(c.segment, false);
        sheet->who()->setText(QStringLiteral("For Sam"));
        runTask(sheet->make());
        // The link stays empty when making it failed, and the sheet's message then goes into the
        // test's output.
        ASSERT_TRUE(sheet->link()) << sheet->message()->text().toStdString();
        EXPECT_EQ(sheet->pin().size(), c.digits);
        // The sheet is not on screen here, so isVisible() would be false in any case; isHidden()
        // tells that the button itself was hidden.
        EXPECT_TRUE(sheet->mainButton()->isHidden());
        const auto* tiles = sheet->result()->findChild<DigitTiles*>();
        EXPECT_EQ(tiles != nullptr, c.digits > 0);
        if (tiles) {
            EXPECT_EQ(tiles->shown(), sheet->pin());
        }
        const bool caption
            = textsWithHiddenLabels(sheet->result()).contains(QStringLiteral("THE PIN · SEND IT ANOTHER WAY"));
        EXPECT_EQ(caption, c.digits > 0);
        // The link says how long the PIN is, not what it is: four digits end it in "&p=4", six in
        // "&p=6". Without a PIN the text tried is "&p=0", and the link must not end in it.
        EXPECT_EQ(sheet->link()->fragment().endsWith(QStringLiteral("&p=") + QString::number(c.digits)), c.digits > 0);

        const QString note = sheet->note();
        EXPECT_TRUE(note.startsWith(QStringLiteral("I've sent you Home Wi-Fi with Quenor Rariv. You can open it one time: ")
            + sheet->link()->toString(QUrl::FullyEncoded)));
        // The closing line appears only when there is a PIN. It says that the PIN comes
        // separately, and the note must not carry the digits themselves.
        EXPECT_EQ(note.endsWith(QStringLiteral("\nI'll give you the PIN separately.")), c.digits > 0);
        if (c.digits > 0) {
            EXPECT_FALSE(note.contains(sheet->pin()));
        }

        // The mail has no recipient, the title with ", to see once" as subject and the note as body.
        sheet->email();
        ASSERT_FALSE(opened.isEmpty());
        const QUrl mail = opened.takeLast();
        EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
        EXPECT_TRUE(mail.path().isEmpty());
        // The note contains a whole link, and a bare "&" from it would cut the body short.
        // Decoding in full and comparing with the note shows that it was encoded properly on the
        // way in.
        const QUrlQuery query(mail);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Home Wi-Fi, to see once"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), note);
        sheet->whatsApp();
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(QUrlQuery(opened.takeLast()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), note);

        // The link is remembered against the item, and the clipboard keeps it with the hint.
        EXPECT_EQ(LinkRecords::entry(sheet->link()->fileName()).value_or(VaultEntry {}).id, vault.entry.id);
        sheet->copyLink();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        EXPECT_EQ(copied->text(), sheet->link()->toString(QUrl::FullyEncoded));
        // Clipboard histories that know this KDE hint leave a copy marked "secret" out.
        EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

        sheet->dismiss();
        // Checked without running the event loop in between, so dismiss() itself must have cleared
        // the link and the PIN.
        EXPECT_FALSE(sheet->link());
        EXPECT_TRUE(sheet->pin().isEmpty());
    }
    // One link from each of the three rounds: closing a sheet does not take its link back.
    EXPECT_EQ(VaultSession::shared().snapshot().links.size(), 3);

    // Every press draws a new PIN; PINs may start with 0 and use every digit.
    QSet<QChar> firsts;
    // With evenly drawn digits, the chance that a given one never comes first in 400 draws is 0.9
    // to the power of 400, about 5 in 10 to the 19th, so a failure here is not bad luck.
    for (int i = 0; i < 400; ++i)
        firsts.insert(LinkSheet::drawPin(4).at(0));
    EXPECT_EQ(firsts.size(), 10);
}

TEST(LinkSheet, Pictures)
{
    OpenVault vault;
    // Nothing may open outside the test while the pictures are made.
    LinkSheet::opener() = [](const QUrl&) {};
    for (const bool arabic : {false, true})
        for (const QNLook look : {QNLook::light, QNLook::dark}) {
            LinkSheet* sheet = shownLinkSheet(vault.entry, arabic, look);
            const QString name = QStringLiteral("link-sheet-%1-%2").arg(arabic ? u"ar" : u"en", look == QNLook::dark ? u"dark" : u"light");
            test::ViewCheck check;
            check.latin << QStringLiteral("WhatsApp");
            test::checkedPicture(sheet, name + QStringLiteral("-form"), check);
            // The same sheet goes from form to result, so the picture of the form has to be taken
            // before this.
            runTask(sheet->make());
            ASSERT_TRUE(sheet->link());
            QN::setLook(sheet, look); // the rows made since take the sheet's look, as under the app's own
            test::checkedPicture(sheet, name + QStringLiteral("-made"), check);
            sheet->dismiss();
        }
}

TEST(LinkPanel, StateLinesAndButtons)
{
    OpenVault vault;
    VaultL::setArabicForTesting(false);
    const double day = 24 * 60 * 60;
    SentLink link {QStringLiteral("9a1d0f3e-0000-4000-8000-000000000001"), VaultRecord::Kind::login, std::nullopt,
        800000000, std::nullopt, SentLink::State::ready, std::nullopt, std::nullopt};
    // The link carries a kind but no title, so this record is what leads the panel to "Home
    // Wi-Fi".
    LinkRecords::remember(link.id, vault.entry.id);
    QWidget owner;

    struct Case {
        SentLink::State state;
        const char* line;
        const char* button;
    };
    // A link still waiting can be stopped. In the three end states that button gives way to "Send
    // a new link".
    for (const Case c : {Case {SentLink::State::ready, "Not opened yet. It runs out 7 days after it was sent.", "Stop this link"},
             Case {SentLink::State::expired, "Ran out before it was opened.", "Send a new link"},
             Case {SentLink::State::cancelled, "Stopped. It can't be opened.", "Send a new link"},
             Case {SentLink::State::opened, "Opened and used up. Nobody can open it again.", "Send a new link"}}) {
        SentLink shownLink = link;
        shownLink.state = c.state;
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        // Adding a row to the layout makes the column its parent, so the rows go with the column
        // at the end of each round.
        for (QWidget* row : LinkPanel::rows(shownLink, &owner))
            layout->addWidget(row);
        const QStringList all = textsWithHiddenLabels(&column);
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.line))) << all.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.button)));
        EXPECT_EQ(all.contains(QStringLiteral("Stop this link")), c.state == SentLink::State::ready);
        // This link has no label, so a general heading stands in; further down, one with a label
        // shows "For Sam".
        EXPECT_TRUE(all.contains(QStringLiteral("A one-time link")));
        EXPECT_TRUE(all.contains(VaultRecord::shown(VaultRecord::Kind::login) + QStringLiteral(": Home Wi-Fi")));
    }

    // An empty ask note still gives the colon and the quotation marks; an item in the Trash is
    // only its kind, with no new link offered.
    SentLink asked = link;
    asked.state = SentLink::State::expired;
    // One day after it was sent: 800000000 + 86400 = 800086400.
    asked.asked = 800000000 + day;
    // An empty text and not a missing value: the person asked and left the note blank.
    asked.askNote = QString();
    asked.label = QStringLiteral("For Sam");
    const VaultSpace space = runTask(vault.account->space(QStringLiteral("vault")));
    runTask(space.trash(vault.entry));
    // The item went to the Trash through the account's space, so the session has to load that
    // before the rows are made. The record still leads to the item.
    runTask(VaultSession::shared().refresh());
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    for (QWidget* row : LinkPanel::rows(asked, &owner))
        layout->addWidget(row);
    const QStringList all = textsWithHiddenLabels(&column);
    EXPECT_TRUE(all.contains(QStringLiteral("For Sam")));
    EXPECT_TRUE(all.contains(VaultRecord::shown(VaultRecord::Kind::login)));
    EXPECT_FALSE(all.contains(QStringLiteral("Send a new link")));
    bool quoted = false;
    // The note stands in curly quotes between U+2068 and U+2069, which keep its writing direction
    // from disturbing the rest of the line; with an empty note the two marks touch. The middle of
    // the line holds the time of asking, so only its start and end are compared.
    for (const QString& text : all)
        quoted = quoted || (text.startsWith(QStringLiteral("They asked for it again ")) && text.endsWith(QStringLiteral(": \u201C\u2068\u2069\u201D")));
    EXPECT_TRUE(quoted) << all.join(QLatin1Char('|')).toStdString();
}

TEST(LinkPanel, Pictures)
{
    OpenVault vault;
    SentLink link {QStringLiteral("9a1d0f3e-0000-4000-8000-000000000002"), VaultRecord::Kind::login,
        QStringLiteral("For Sam"), 800000000, std::nullopt, SentLink::State::expired, 800086400,
        QStringLiteral("Could you send it again?")};
    LinkRecords::remember(link.id, vault.entry.id);
    for (const bool arabic : {false, true})
        for (const QNLook look : {QNLook::light, QNLook::dark}) {
            // Set before the rows are made, since their texts are built in the language of that
            // moment.
            VaultL::setArabicForTesting(arabic);
            QWidget panel;
            panel.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(&panel, look);
            panel.setAutoFillBackground(true);
            QPalette palette = panel.palette();
            // A plain widget brings no background of the app's own, so the colour for this look is
            // put into its palette.
            palette.setColor(QPalette::Window, QN::background().resolve(look));
            panel.setPalette(palette);
            auto* layout = new QVBoxLayout(&panel);
            layout->setContentsMargins(24, 24, 24, 24);
            for (QWidget* row : LinkPanel::rows(link, &panel))
                layout->addWidget(row);
            // Set a second time because the rows joined the panel after the first call.
            QN::setLook(&panel, look);
            // The width is fixed and the height follows from the content, so the size is asked for
            // after the rows are in.
            panel.resize(520, panel.sizeHint().height());
            panel.show();
            test::ViewCheck check;
            check.latin << QStringLiteral("For Sam") << QStringLiteral("Home Wi-Fi");
            test::checkedPicture(&panel, QStringLiteral("link-panel-%1-%2").arg(arabic ? u"ar" : u"en", look == QNLook::dark ? u"dark" : u"light"), check);
        }
}
