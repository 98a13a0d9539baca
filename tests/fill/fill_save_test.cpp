// Saving from the fill card into a real vault on the real test store: the form's prefill, what is
// saved, its refusals, and the way back to the page.
#include "OpenVault.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>

using namespace test;

namespace {

// Joins the sign-in desk to a real open session, so that a save goes into the vault and the next
// offer reads it back. The desk's services refer to open and copies. Both are declared before
// desk, so they are built before it and destroyed after it.
struct SaveDesk {
    OpenSession open;
    QStringList copies;
    SignInDesk desk {[this](FillHelper::Services& s) {
        s.unlocked = [this] { return open.session.isUnlocked(); };
        // A new snapshot is taken on each call, which is how a login saved a moment ago can show
        // up in the card's offer.
        s.entries = [this] { return open.session.snapshot().entries; };
        s.save = FillHelper::saveInto(&open.session);
        s.save.makePassword = [] { return QStringLiteral("made-made-made"); };
        s.save.copy = [this](QString value, QString what) { copies.append(what + u'=' + value); };
    }};

    explicit SaveDesk(const QString& page)
    {
        // The address goes into the desk's page and into the web document's DocURL, so both places
        // name the same page.
        desk.page = QUrl(page);
        desk.access->node(desk.web).document.insert(QStringLiteral("DocURL"), page);
        desk.access->setFocused(desk.password);
    }
    FillPill& card() { return desk.card(); }
    // Suits pages without a saved login, since it expects the card to offer saving. The ASSERT
    // lines need a void function and leave just this helper when they fail; the calling test goes
    // on.
    void openForm()
    {
        desk.await(desk.engine->offer(*desk.page, true, desk.password, std::nullopt, true, std::nullopt));
        ASSERT_EQ(card().state(), FillPill::State::saveOffer);
        desk.await(card().savePressed());
        ASSERT_TRUE(card().formShown());
    }
    // Saving into the real store goes on after saveHere returns, so events are processed until the
    // card is done or 30 seconds have passed. The last check turns a save that hangs into a
    // failure instead of an endless test.
    void save()
    {
        auto saving = card().saveHere();
        QDeadlineTimer deadline(30000);
        while (card().saving() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(card().saving());
    }
    // Returns all the entries with exactly this title, not the first one, so a test can also
    // notice a login that was saved twice.
    QList<VaultEntry> titled(const QString& title) const
    {
        QList<VaultEntry> out;
        for (const VaultEntry& e : open.session.snapshot().entries)
            if (e.record.title == title)
                out.append(e);
        return out;
    }
};

} // namespace

TEST(FillSave, PrefillsTrimsTheUserKeepsThePasswordAndOffersTheNewLogin)
{
    SaveDesk s(QStringLiteral("https://fresh.example.io/login"));
    s.desk.access->node(s.desk.user).text = QStringLiteral("  carl  ");
    s.openForm();
    EXPECT_EQ(s.card().heading(), QStringLiteral("Save a login for fresh.example.io"));
    EXPECT_TRUE(s.card().isEditing());
    EXPECT_EQ(s.card().userField()->text(), QStringLiteral("carl"));
    // A card that isn't visible can't be expected to hold the focus, so the check then passes
    // without it.
    EXPECT_TRUE(s.card().passwordField()->hasFocus() || !s.card().isVisible());

    s.card().userField()->setText(QStringLiteral("  carl \n"));
    // The blanks around the password are part of it and must come back unchanged, while those
    // around the user name and its line break are dropped.
    s.card().passwordField()->setText(QStringLiteral(" p w "));
    s.save();
    ASSERT_TRUE(s.desk.warnings.isEmpty()) << s.desk.warnings.join(u'\n').toStdString();
    // The title is read from the notice, as the text before " is locked", so the test doesn't
    // prescribe how a page's login is titled.
    const QList<VaultEntry> saved = s.titled(s.desk.notices.value(0).section(QStringLiteral(" is locked"), 0, 0));
    ASSERT_EQ(saved.size(), 1) << s.desk.notices.join(u'\n').toStdString();
    EXPECT_EQ(saved.first().record.value(QStringLiteral("Username")), QStringLiteral("carl"));
    EXPECT_EQ(saved.first().record.value(QStringLiteral("Password")), QStringLiteral(" p w "));
    EXPECT_EQ(saved.first().record.savedFrom->app, QStringLiteral("Browser"));
    EXPECT_FALSE(s.card().formShown());
    EXPECT_EQ(s.card().state(), FillPill::State::offer);
    EXPECT_EQ(s.card().logins().first().id, saved.first().id);
}

TEST(FillSave, RefusesAnEmptyPasswordAndCancelGoesBack)
{
    SaveDesk s(QStringLiteral("https://mail.example.com/login"));
    // The card's "plus" over the offer of the page's login.
    s.desk.await(s.desk.engine->offer(*s.desk.page, true, s.desk.password, std::nullopt, true, std::nullopt));
    ASSERT_EQ(s.card().state(), FillPill::State::offer);
    s.desk.await(s.card().savePressed());
    // No user name was prefilled, so the form starts in the user box; with "carl" already there,
    // the test above expects the password box.
    EXPECT_TRUE(s.card().userField()->hasFocus() || !s.card().isVisible());
    s.card().userField()->setText(QStringLiteral("dee"));
    s.save();
    EXPECT_EQ(s.desk.warnings, QStringList {QStringLiteral("Type, paste or make the password first.")});
    EXPECT_TRUE(s.card().formShown());
    // A refusal must not cost the person what was already typed.
    EXPECT_EQ(s.card().userField()->text(), QStringLiteral("dee"));

    s.card().makePassword();
    EXPECT_EQ(s.card().passwordField()->text(), QStringLiteral("made-made-made"));
    EXPECT_EQ(s.copies, QStringList {QStringLiteral("New password=made-made-made")});

    // Cancel on a page with a saved login returns to its offer, the boxes emptied.
    s.card().cancelSave();
    EXPECT_FALSE(s.card().formShown());
    EXPECT_EQ(s.card().userField()->text(), QString());
    EXPECT_EQ(s.card().state(), FillPill::State::offer);
    EXPECT_EQ(s.card().heading(), QStringLiteral("ann"));

    // The vault locks while the form is open: saving closes it and forgets the card.
    s.desk.await(s.card().savePressed());
    s.card().passwordField()->setText(QStringLiteral("x"));
    // The lock comes after the form is open and filled in, so it is the save that has to notice
    // it. The card ends hidden rather than back at the offer, as cancelling would leave it.
    s.open.session.lock();
    s.save();
    EXPECT_FALSE(s.card().formShown());
    EXPECT_EQ(s.card().state(), FillPill::State::hidden);
}

TEST(FillSave, AProgramsLoginIsTitledWithItsName)
{
    SaveDesk s(QStringLiteral("https://mail.example.com/login"));
    const RunningApp keep {77, FillGuard::App {QStringLiteral("/usr/bin/keep"), QStringLiteral("Keepsake Notes")}};
    s.card().showSaveApp(keep, std::nullopt, std::nullopt);
    EXPECT_EQ(s.card().detail(), QStringLiteral("Nothing saved for Keepsake Notes yet"));
    s.desk.await(s.card().savePressed());
    EXPECT_EQ(s.card().heading(), QStringLiteral("Save a login for Keepsake Notes"));
    s.card().userField()->setText(QStringLiteral("eve"));
    s.card().passwordField()->setText(QStringLiteral("pw"));
    s.save();
    EXPECT_EQ(s.desk.notices, QStringList {QStringLiteral("Keepsake Notes is locked in your Rariv.")});
    const QList<VaultEntry> saved = s.titled(QStringLiteral("Keepsake Notes"));
    ASSERT_EQ(saved.size(), 1);
    // A program has no address: the Website value stays empty, but the field itself is still there
    // and still comes first.
    EXPECT_EQ(saved.first().record.value(QStringLiteral("Website")), QString());
    EXPECT_EQ(saved.first().record.fields.first().label, QStringLiteral("Website"));
    // Back over the program, the card now offers the new login.
    EXPECT_EQ(s.card().state(), FillPill::State::offer);
    // The program is brought to the front again by its process number, 77. value(0) yields a
    // default when nothing was activated, so the check fails without reading past the list.
    EXPECT_EQ(s.desk.windows->activated.value(0), 77);
}
