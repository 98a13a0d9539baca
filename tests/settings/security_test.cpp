// The Security page's actions against the real test store: removing a device, Travel Mode, Start
// fresh with its undo, and the PIN switch with an in-memory hardware key.
#include "SettingsFixture.h"
#include "settings/StartFresh.h"

#include "core/account/VaultDevices.h"
#include "design/controls/QNSettingRow.h"
#include "platform/WaitFor.h"

using namespace settingstest;
using Section = SettingsWindow::Section;
using Kind = VaultRecord::Kind;

namespace {

// The smallest record a test needs: a kind and a title. travelSafe is written only when asked for,
// so other records keep whatever the constructor gives an item nobody has marked.
VaultRecord record(Kind kind, const QString& title, bool travelSafe = false)
{
    VaultRecord r(kind, title, std::nullopt, QString(), std::nullopt);
    if (travelSafe)
        r.travelSafe = true;
    return r;
}

// Makes an entry by hand, without a session or a save, for rules that only look at kind, space and
// flags. Each gets a fresh id, so twelve alike are still twelve entries; the title is the same for
// all.
VaultEntry entry(Kind kind, const QString& space = QStringLiteral("vault"))
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = space;
    e.record = record(kind, QStringLiteral("x"));
    return e;
}

// The titles of the session's items outside the Trash.
QStringList live(const Fixture& f)
{
    QStringList titles;
    for (const VaultEntry& e : f.session->snapshot().entries)
        if (!e.trashed)
            titles << e.record.title;
    return titles;
}

// Looks only inside the given window's Security page, so rows of an older window that is still
// open are not counted with those of a new one.
QList<QWidget*> deviceRows(SettingsWindow* sheet)
{
    return sheet->page(Section::security)->findChildren<QWidget*>(QStringLiteral("deviceRow"));
}

} // namespace

TEST(StartFreshRules, WhatMovesTheSummaryAndTheWords)
{
    Language english;
    QList<VaultEntry> all;
    for (int i = 0; i < 12; ++i)
        all << entry(Kind::login);
    all << entry(Kind::card) << entry(Kind::card) << entry(Kind::recovery) << entry(Kind::code);
    VaultEntry trashed = entry(Kind::login);
    // Being in the Trash is having a value here at all, and in the same way any sharedBy, even an
    // empty person, marks an entry as someone else's. The number itself plays no part in the test.
    trashed.trashed = 1.0;
    VaultEntry shared = entry(Kind::login);
    shared.sharedBy = VaultPerson {};
    all << trashed << shared << entry(Kind::login, QStringLiteral("kadle")) << entry(Kind::appData);
    const QList<VaultEntry> moving = StartFresh::items(all);
    // Twenty entries go in and 16 come out: 12 passwords, 2 cards, 1 set of recovery codes and 1
    // code. Left behind are the one in the Trash, the shared one, the one from another space and
    // the app data.
    EXPECT_EQ(moving.size(), 16);
    // Sorted as texts: twelve passwords before two bank cards.
    EXPECT_EQ(StartFresh::summary(moving),
        QStringLiteral("1 PIN or code, 1 set of recovery codes, 12 passwords, 2 bank cards"));
    // The order comes from comparing the phrases as text. In the longer list above, "1 PIN" and "1
    // set" precede "12 passwords" because a space sorts before a digit, and "12" precedes "2" by
    // its first character. Here "1 bank card" simply comes before "3 passwords".
    EXPECT_EQ(StartFresh::summary({entry(Kind::card), entry(Kind::login), entry(Kind::login), entry(Kind::login)}),
        QStringLiteral("1 bank card, 3 passwords"));
    EXPECT_TRUE(StartFresh::items({trashed, shared}).isEmpty());

    VaultL::setArabicForTesting(true);
    // Arabic has its own form for two of a thing, so the number is carried by the word and no
    // digit is shown. One is also written out as a word. The joined summary must use the Arabic
    // comma.
    EXPECT_EQ(StartFresh::phrase(Kind::login, 2), QStringLiteral("كلمتا مرور"));
    EXPECT_EQ(StartFresh::phrase(Kind::card, 1), QStringLiteral("بطاقة مصرفية واحدة"));
    EXPECT_TRUE(StartFresh::summary(moving).contains(QStringLiteral("، ")));
    VaultL::setArabicForTesting(false);

    // Letter case and spaces or tabs at either end are forgiven. A newline at the end is not, and
    // between the words there must be exactly one space: a hyphen, no space or two spaces all
    // fail.
    const std::pair<const char*, bool> words[]
        = {{"start fresh", true}, {" START FRESH ", true}, {"\tStart Fresh\t", true}, {"start-fresh", false},
            {"startfresh", false}, {"start fresh\n", false}, {"", false}, {"start  fresh", false}};
    for (const auto& [typed, ok] : words)
        EXPECT_EQ(StartFresh::confirms(QString::fromUtf8(typed)), ok) << typed;
}

TEST(SecurityPage, RemovingAnotherDevice)
{
    Language english;
    Fixture f;
    // A phone of the same account, seen earlier.
    const VaultSpace space = test::runTask(f.session->space());
    VaultDevices::Device other {QStringLiteral("phone-1"), QStringLiteral("Ana's phone"), QStringLiteral("Pixel 8"),
        VaultDevices::Kind::iphone, 700000000, 799990000, std::nullopt};
    // The device is saved as an ordinary record of the account's space, as if the phone had
    // written it. The refresh afterwards brings it into the snapshot, which the page is built
    // from.
    test::runTask(space.save(VaultDevices::record(other)));
    test::runTask(f.session->refresh());
    ASSERT_EQ(f.session->snapshot().devices.size(), 2);

    SettingsWindow* sheet = f.open(Section::security);
    ASSERT_EQ(deviceRows(sheet).size(), 2);
    const QList<QNButton*> removes
        = sheet->page(Section::security)->findChildren<QNButton*>(QStringLiteral("removeDevice"));
    ASSERT_EQ(removes.size(), 1); // never this computer
    QStringList statuses;
    for (QLabel* label : sheet->page(Section::security)->findChildren<QLabel*>(QStringLiteral("deviceStatus")))
        statuses << label->text();
    // Some computers, such as virtual machines, report no model. The line then ends without the
    // dot and the name, so the expected text is put together from what this machine says.
    const QString model = VaultSession::thisComputer().model;
    EXPECT_TRUE(statuses.contains(model.isEmpty() ? QStringLiteral("This computer, in use now")
                                                  : QStringLiteral("This computer, in use now · ") + model));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Last open 2 hours ago · Pixel 8")))
        << statuses.join(u'|').toStdString();

    // Cancelling changes nothing.
    int before = f.settled;
    // The count of finished flows is read before the click. flowEnds can then wait for this flow
    // to finish, and a flow that ended earlier cannot be taken for it. Cancelling also ends a
    // flow, so the same wait serves both answers.
    removes[0]->click();
    QNAlertDialog* ask = f.alert(QStringLiteral("removeDeviceAlert"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title(), QStringLiteral("Remove Ana's phone?"));
    ask->answer(QNAlertDialog::firstButton + 1);
    ASSERT_TRUE(f.flowEnds(before));
    EXPECT_EQ(f.session->snapshot().devices.size(), 2);

    before = f.settled;
    // The button found at the start is used again: the window keeps its rows, so the pointer from
    // the first search is still good after the cancelled attempt.
    removes[0]->click();
    f.alert(QStringLiteral("removeDeviceAlert"))->answer(QNAlertDialog::firstButton);
    ASSERT_TRUE(f.flowEnds(before));
    ASSERT_EQ(f.session->snapshot().devices.size(), 1);
    // The count alone would also fit if the wrong device had been removed, so the one that is left
    // is checked to be this computer.
    EXPECT_EQ(f.session->snapshot().devices[0].device.id, VaultSession::thisComputer().id);
    // The open window keeps its rows; the next one lists what is left.
    EXPECT_EQ(deviceRows(sheet).size(), 2);
    EXPECT_EQ(deviceRows(f.open(Section::security)).size(), 1);
}

TEST(SecurityPage, DevicesCardSpeaksOfThisComputersUnlocks)
{
    for (const bool arabic : {false, true}) {
        Language language(arabic);
        Fixture f;
        // The card lists the account's devices once there is another besides this computer.
        const VaultSpace space = test::runTask(f.session->space());
        test::runTask(space.save(VaultDevices::record({QStringLiteral("phone-1"), QStringLiteral("Ana's phone"),
            QStringLiteral("Pixel 8"), VaultDevices::Kind::iphone, 700000000, 799990000, std::nullopt})));
        test::runTask(f.session->refresh());
        SettingsWindow* sheet = f.open(Section::security);
        QString said;
        // The label has no name to search for, so it is found by words from its own sentence. If
        // the sentence is reworded and no label matches, said stays empty and the next check
        // fails, so the test cannot pass without having read the text.
        for (QLabel* label : sheet->page(Section::security)->findChildren<QLabel*>())
            if (label->text().contains(arabic ? QStringLiteral("تقفله") : QStringLiteral("Removing one")))
                said = label->text();
        EXPECT_TRUE(said.contains(arabic ? QStringLiteral("فتح القفل بالبصمة") : QStringLiteral("fingerprint unlock")))
            << said.toStdString();
        // The comparison minds upper and lower case, so "face" does not cover "Face ID" and both
        // are listed. All three words are tried in each language, which also catches an English
        // word left in the Arabic text.
        for (const char* never : {"face", "Face ID", "الوجه"})
            EXPECT_FALSE(said.contains(QString::fromUtf8(never))) << said.toStdString();
    }
}

TEST(SecurityPage, TravelModeOnThenOffWithAWrongThenTheRightPassword)
{
    Language english;
    Fixture f;
    const VaultSpace space = test::runTask(f.session->space());
    test::runTask(space.save(record(Kind::login, QStringLiteral("Passport office"), true)));
    // This item is marked safe for travel as well, but goes to the Trash. The card must therefore
    // say 1 and not 2, and the item must stay out of the live list both during Travel Mode and
    // after it.
    const VaultEntry old = test::runTask(space.save(record(Kind::login, QStringLiteral("Old"), true)));
    test::runTask(space.trash(old));
    test::runTask(space.save(record(Kind::login, QStringLiteral("Bank"))));
    test::runTask(f.session->refresh());

    SettingsWindow* sheet = f.open(Section::security);
    bool counted = false;
    for (QLabel* label : sheet->findChild<QWidget*>(QStringLiteral("travelCard"))->findChildren<QLabel*>())
        counted |= label->text().contains(QStringLiteral("(1 now)"));
    EXPECT_TRUE(counted); // the item in the Trash does not count
    QNSwitch* travel = sheet->travelSwitch();
    ASSERT_FALSE(travel->isChecked());

    int before = f.settled;
    // Turning it on asks for no password, so there is no alert to answer and the flow ends by
    // itself. Only turning it off, which brings the other items back, has to be proven.
    travel->click();
    ASSERT_TRUE(f.flowEnds(before));
    EXPECT_TRUE(travel->isChecked());
    EXPECT_TRUE(f.session->snapshot().travelling);
    EXPECT_EQ(live(f), QStringList {QStringLiteral("Passport office")}); // only what is safe for travel
    EXPECT_TRUE(
        f.toasts().contains(QStringLiteral("Travel Mode is on. Only what's safe for travel is on your computers.")));

    // Off: the switch snaps back on until the server takes the password.
    before = f.settled;
    // The click itself would flip the switch, so it is read straight away, before the alert is
    // answered: it must still show the real state, which is on.
    travel->click();
    EXPECT_TRUE(travel->isChecked());
    f.answer(f.alert(QStringLiteral("travelOffAlert")), QStringLiteral("not the password"));
    ASSERT_TRUE(f.flowEnds(before));
    EXPECT_TRUE(travel->isChecked());
    EXPECT_TRUE(f.session->snapshot().travelling);
    // The refusal is shown in the sheet's own message line, so the test looks there and not among
    // the toasts. The switch and the session must both still say on.
    EXPECT_FALSE(sheet->message()->isHidden());
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("The password or Secret Key is wrong."));

    // Cancelling leaves it on.
    before = f.settled;
    travel->click();
    f.alert(QStringLiteral("travelOffAlert"))->answer(QNAlertDialog::firstButton + 1);
    ASSERT_TRUE(f.flowEnds(before));
    EXPECT_TRUE(travel->isChecked());

    before = f.settled;
    travel->click();
    f.answer(f.alert(QStringLiteral("travelOffAlert")), f.signup.password);
    ASSERT_TRUE(f.flowEnds(before));
    EXPECT_FALSE(travel->isChecked()) << sheet->message()->text().toStdString();
    EXPECT_FALSE(f.session->snapshot().travelling);
    // Passport office, which never left, and Bank, which has come back. Old is in the Trash, and
    // live() does not count it.
    EXPECT_EQ(live(f).size(), 2);
}

TEST(SecurityPage, StartFreshMovesToTheTrashAndUndoBringsBack)
{
    Language english;
    Fixture f;
    SettingsWindow* sheet = f.open(Section::security);
    // An empty vault: said so, nothing asked.
    QWidget* before = OffScreen::lastSheet();
    // Comparing the last sheet before and after the call shows that no alert was made. Waiting for
    // an alert that never comes would prove less and take longer.
    sheet->startFresh();
    EXPECT_TRUE(f.toasts().contains(QStringLiteral("Your Rariv is already empty.")));
    EXPECT_EQ(OffScreen::lastSheet(), before);

    const VaultSpace space = test::runTask(f.session->space());
    for (const char* title : {"Mail", "Bank", "Shop"})
        test::runTask(space.save(record(Kind::login, QString::fromUtf8(title))));
    test::runTask(space.save(record(Kind::card, QStringLiteral("Visa"))));
    test::runTask(f.session->refresh());
    // Reads a new snapshot at each call, so the same helper can be used before the move, after it
    // and after the undo.
    const auto inTrash = [&f] {
        int n = 0;
        for (const VaultEntry& e : f.session->snapshot().entries)
            n += e.trashed ? 1 : 0;
        return n;
    };

    // The wrong words move nothing.
    int done = f.settled;
    sheet->startFresh();
    QNAlertDialog* ask = f.alert(QStringLiteral("startFreshAlert"));
    ASSERT_TRUE(ask);
    // The same summary as in the rules test, now inside the sentence the person reads: three
    // logins and one card give "1 bank card, 3 passwords".
    EXPECT_TRUE(ask->detail().contains(QStringLiteral("to its Trash: 1 bank card, 3 passwords. You keep")));
    f.answer(ask, QStringLiteral("start-fresh"));
    ASSERT_TRUE(f.flowEnds(done));
    EXPECT_TRUE(f.toasts().contains(QStringLiteral("Nothing was moved: type start fresh to confirm.")));
    EXPECT_EQ(inTrash(), 0);

    done = f.settled;
    sheet->startFresh();
    // Capitals and outer spaces are accepted, as the rules test lists them. This runs the same
    // leniency through the real alert, where the typed text must reach the check unchanged.
    f.answer(f.alert(QStringLiteral("startFreshAlert")), QStringLiteral(" START FRESH "));
    ASSERT_TRUE(f.flowEnds(done));
    // All 3 logins and the card are marked as trashed, and the next check finds the same 4 entries
    // in the snapshot. Together they show that items are moved and not deleted, which is what
    // makes the undo possible.
    EXPECT_EQ(inTrash(), 4);
    EXPECT_EQ(f.session->snapshot().entries.size(), 4); // in the Trash, never deleted
    EXPECT_EQ(f.undoBar.message, QStringLiteral("Moved 4 items to the Trash."));

    // The undo is kept by the bar as something to call later, so it is checked to be there before
    // it is called. The refresh after it makes the snapshot show what the store now holds.
    ASSERT_TRUE(f.undoBar.undo);
    test::runTask(f.undoBar.undo());
    test::runTask(f.session->refresh());
    EXPECT_EQ(inTrash(), 0);
}

TEST(SecurityPage, PinSwitchWithAFakeHardwareKey)
{
    Language english;
    Fixture f;
    SettingsWindow* sheet = f.open(Section::security);
    QNSwitch* pin = sheet->pinSwitch();
    ASSERT_TRUE(pin);
    // The switch may exist before the page has learned whether a PIN is set, so the test gives
    // those answers time to arrive before reading the state.
    settle(100);
    EXPECT_FALSE(pin->isChecked());

    // A wrong password: said, no PIN asked, nothing stored.
    int done = f.settled;
    pin->click();
    // Read before the password is given: the click must not leave the switch on while nothing is
    // set. It turns on only at the end of a flow that stored a PIN.
    EXPECT_FALSE(pin->isChecked());
    f.answer(f.alert(QStringLiteral("pinPasswordAlert")), QStringLiteral("wrong one"));
    ASSERT_TRUE(f.flowEnds(done));
    EXPECT_FALSE(pin->isChecked());
    EXPECT_FALSE(test::runTask(f.pin.isOn(f.signup.email)));
    EXPECT_FALSE(f.toasts().isEmpty());

    // The right password, then refused PINs: each is said in the PIN alert, which asks again with
    // the proven password kept (no second password prompt); Cancel there ends the flow, two equal
    // acceptable PINs set it.
    const auto choose = [&] { return f.alert(QStringLiteral("newPinAlert")); };
    // Fills both boxes and presses the first button. An ASSERT that fails in here leaves only this
    // lambda, not the test, and for that gtest needs the lambda to return nothing.
    const auto type = [](QNAlertDialog* alert, const QString& first, const QString& second) {
        ASSERT_TRUE(alert);
        const QList<QNField*> fields = alert->findChildren<QNField*>();
        ASSERT_EQ(fields.size(), 2);
        fields[0]->setText(first);
        fields[1]->setText(second);
        alert->answer(QNAlertDialog::firstButton);
    };
    // Each pair breaks one rule only, so the message shows which check answered. 123456 has six
    // digits and matches but is a run; 4938 matches but is too short; 493817 and 493871 are both
    // long enough and differ in the last two digits.
    const struct {
        QString first, second, said;
    } refused[] = {
        {QStringLiteral("123456"), QStringLiteral("123456"),
            QStringLiteral("That PIN is too easy to guess. Avoid repeats and runs like 123456.")},
        {QStringLiteral("4938"), QStringLiteral("4938"), QStringLiteral("A PIN is 6 digits.")},
        {QStringLiteral("493817"), QStringLiteral("493871"), QStringLiteral("The two PINs are different.")},
    };
    // The cancelled round goes first, so that the second starts with the PIN still off. Run the
    // other way round, the click of the next round would turn a set PIN off and never ask for a
    // password.
    for (const bool cancelAtTheEnd : {true, false}) {
        done = f.settled;
        pin->click();
        f.answer(f.alert(QStringLiteral("pinPasswordAlert")), f.signup.password);
        QNAlertDialog* alert = choose();
        ASSERT_TRUE(alert);
        // A refusal is added to the alert's text after a blank line. The first alert has nothing
        // to report, so a blank line in it would mean a message left over from the round before.
        EXPECT_FALSE(alert->detail().contains(QStringLiteral("\n\n")));
        for (const auto& c : refused) {
            type(alert, c.first, c.second);
            // Each refusal is followed by another PIN alert, so it is looked up again before use.
            // The password alert is not answered a second time, which is how the loop shows that
            // the proven password was kept.
            alert = choose();
            ASSERT_TRUE(alert) << "asked again after " << c.first.toStdString();
            EXPECT_TRUE(alert->detail().endsWith(QStringLiteral("\n\n") + c.said)) << alert->detail().toStdString();
            for (QNField* field : alert->findChildren<QNField*>())
                EXPECT_TRUE(field->text().isEmpty());
            EXPECT_FALSE(test::runTask(f.pin.isOn(f.signup.email)));
        }
        if (cancelAtTheEnd)
            alert->answer(QNAlertDialog::firstButton + 1);
        else
            type(alert, QStringLiteral("493817"), QStringLiteral("493817"));
        ASSERT_TRUE(f.flowEnds(done));
        EXPECT_EQ(pin->isChecked(), !cancelAtTheEnd);
        EXPECT_EQ(test::runTask(f.pin.isOn(f.signup.email)), !cancelAtTheEnd);
    }
    // Opens what was stored with the chosen PIN and compares it with the account's password. A
    // switch that is on would not show that the right password had been sealed.
    EXPECT_EQ(test::runTask(f.pin.password(f.signup.email, QStringLiteral("493817"))), f.signup.password);
    EXPECT_TRUE(f.toasts().contains(QStringLiteral("Your PIN is set.")));

    // Off needs nothing.
    done = f.settled;
    // No alert is answered here, so the flow can end only if turning the PIN off asks for nothing.
    // Afterwards both the switch and the store must say off.
    pin->click();
    ASSERT_TRUE(f.flowEnds(done));
    EXPECT_FALSE(pin->isChecked());
    EXPECT_FALSE(test::runTask(f.pin.isOn(f.signup.email)));
}

TEST(SecurityPage, FingerprintSwitchSealsOnlyAProvenPassword)
{
    Language english;
    Fixture f;
    SettingsWindow* sheet = f.open(Section::security);
    QNSwitch* touch = sheet->touchSwitch();
    ASSERT_TRUE(touch);
    settle(100);
    EXPECT_FALSE(touch->isChecked());

    // Cancelled, then a wrong password: nothing sealed, the switch stays off.
    int done = f.settled;
    touch->click();
    // The right password is typed but the second button pressed. Nothing may be sealed, so this
    // shows that the button decides and not the text in the box.
    f.answer(f.alert(QStringLiteral("touchPasswordAlert")), f.signup.password, QNAlertDialog::firstButton + 1);
    ASSERT_TRUE(f.flowEnds(done));
    done = f.settled;
    touch->click();
    f.answer(f.alert(QStringLiteral("touchPasswordAlert")), QStringLiteral("wrong one"));
    ASSERT_TRUE(f.flowEnds(done));
    EXPECT_FALSE(touch->isChecked());
    // Checked after both failed attempts, so it covers the cancelled one too: had either sealed
    // something, it would still be there.
    EXPECT_FALSE(test::runTask(f.touch.isOn(f.signup.email)));
    EXPECT_FALSE(f.toasts().isEmpty());

    // The right password: sealed, and what the fingerprint check opens is that password.
    done = f.settled;
    touch->click();
    f.answer(f.alert(QStringLiteral("touchPasswordAlert")), f.signup.password);
    ASSERT_TRUE(f.flowEnds(done));
    EXPECT_TRUE(touch->isChecked());
    EXPECT_TRUE(f.toasts().contains(
        QStringLiteral("Fingerprint unlock is on. Next time, use your fingerprint or your computer's password.")));
    // Reads the password back through the fake sensor, with no password typed. This is the value a
    // later unlock would use, so it must be the one just proven.
    EXPECT_EQ(test::runTask(f.touch.password(f.signup.email)), f.signup.password);

    // Off needs nothing.
    done = f.settled;
    touch->click();
    ASSERT_TRUE(f.flowEnds(done));
    EXPECT_FALSE(touch->isChecked());
    EXPECT_FALSE(test::runTask(f.touch.isOn(f.signup.email)));

    // Without the desktop's check the card is not offered at all.
    f.sensor->setAvailable(false);
    // The sensor is turned off before a new window is opened, because the page decides while it is
    // being set up which switches to offer. The older window is not looked at again.
    EXPECT_FALSE(f.open(Section::security)->touchSwitch());
}

// The PIN alert in both languages and looks, fresh and after a refusal: both boxes are whole and
// inside the alert, the second below the first.
TEST(SecurityPage, NewPinAlertShowsBothBoxesWhole)
{
    OffScreen::setOn(false);
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        for (const bool afterRefusal : {false, true}) {
            // The refusal adds lines of text above or around the boxes, which is when they could
            // be squeezed or pushed out. An empty text stands for the first time the alert is
            // shown.
            const QString refused = afterRefusal ? VaultPinLock::Problem::tooEasy().description() : QString();
            // QPointer turns null if the alert is deleted, so the lambda is not left with a
            // dangling pointer once the alert has been answered.
            QPointer<QNAlertDialog> alert = PinUnlock::newPinAlert(refused);
            alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(alert, look);
            alert->show();
            // The size has to be settled before any geometry is read. Until the layout has run,
            // the boxes may still have their starting places and sizes.
            alert->adjustSize();
            settle();
            const QList<QNField*> fields = alert->findChildren<QNField*>();
            ASSERT_EQ(fields.size(), 2);
            // A default QRect has a bottom of -1, so the first box passes the overlap check
            // without a case of its own. After that, bottom is top + height - 1: a box at 100 with
            // height 30 gives 129, and the next one must start no higher.
            QRect above;
            for (QNField* field : fields) {
                const QRect frame(field->mapTo(alert, QPoint(0, 0)), field->size());
                EXPECT_TRUE(alert->rect().contains(frame)) << suffix.toStdString() << " a box leaves the alert";
                // visibleRegion leaves out whatever a parent's edge or another widget hides, in
                // the box's own coordinates. It equals rect() only when no part is covered, which
                // the check against the alert's frame cannot tell.
                EXPECT_EQ(field->visibleRegion().boundingRect(), field->rect()) << suffix.toStdString() << " a box is cut";
                EXPECT_GE(frame.top(), above.bottom()) << "the boxes overlap";
                above = frame;
            }
            picture(alert, QStringLiteral("security-new-pin") + (afterRefusal ? QStringLiteral("-refused") : QString()) + suffix);
            // The second button cancels, so the alert closes before the next one is built and no
            // PIN is chosen.
            alert->answer(QNAlertDialog::firstButton + 1);
            settle();
        }
    });
    OffScreen::setOn(false);
}

// The unlock rows follow what this computer has: a TPM offers the PIN, the desktop's check the
// fingerprint, each alone or both, the PIN first; with neither, no unlock row.
TEST(SecurityPage, UnlockRowsFollowWhatThisComputerHas)
{
    Language english;
    struct Case {
        bool chip, check;
    };
    // All four combinations, each with its own Fixture, so nothing a page learned in one case
    // carries over. The availability is set before the window opens.
    for (const Case c : {Case {true, true}, Case {true, false}, Case {false, true}, Case {false, false}}) {
        Fixture f;
        f.chip->setAvailable(c.chip);
        f.sensor->setAvailable(c.check);
        SettingsWindow* sheet = f.open(Section::security);
        // The page learns what the computer has from checks that answer later: each place holds its
        // switch or the line saying why once they have, however busy the machine.
        EXPECT_TRUE(test::waitFor([&] {
            // Waits for either outcome in each place, the switch or the line that replaces it,
            // depending on the case. Waiting for the switch alone would run out of time wherever
            // it is rightly absent.
            const bool pinPlaced = c.chip ? sheet->pinSwitch() != nullptr
                                          : sheet->findChild<QLabel*>(QStringLiteral("pinMissing")) != nullptr;
            const bool touchPlaced = c.check ? sheet->touchSwitch() != nullptr
                                             : sheet->findChild<QLabel*>(QStringLiteral("touchMissing")) != nullptr;
            return pinPlaced && touchPlaced;
        }, 5000));
        // These have to be ASSERT and not EXPECT: the lines below use the switches without another
        // check, and a missing one would crash the whole run.
        ASSERT_EQ(sheet->pinSwitch() != nullptr, c.chip) << c.chip << c.check;
        ASSERT_EQ(sheet->touchSwitch() != nullptr, c.check) << c.chip << c.check;
        if (c.chip) {
            EXPECT_EQ(sheet->pinSwitch()->toolTip(), QStringLiteral("Open Rariv on this computer with a 6-digit PIN"));
            EXPECT_EQ(sheet->pinSwitch()->accessibleName(), QStringLiteral("Unlock with a PIN"));
        }
        if (c.check) {
            EXPECT_TRUE(sheet->touchSwitch()->toolTip().isEmpty());
        }
        if (c.chip && c.check) {
            // Laid out on later turns of the event loop: waited for, not slept on.
            EXPECT_TRUE(test::waitFor([sheet] {
                // The two switches sit in different cards, so their own y values cannot be
                // compared. Both are mapped to the sheet first, and the smaller y is the one
                // higher up.
                return sheet->pinSwitch()->mapTo(sheet, QPoint()).y() < sheet->touchSwitch()->mapTo(sheet, QPoint()).y();
            }, 5000));
        }
        // A missing switch leaves a line saying why in its place.
        auto* pinWhy = sheet->findChild<QLabel*>(QStringLiteral("pinMissing"));
        auto* touchWhy = sheet->findChild<QLabel*>(QStringLiteral("touchMissing"));
        // Exactly one of switch and line may be there: with the switch present the line must be
        // absent, and the other way round. Showing both would tell a person that something they
        // have is missing.
        EXPECT_EQ(pinWhy != nullptr, !c.chip);
        EXPECT_EQ(touchWhy != nullptr, !c.check);
        // The text must name what is lacking, the TPM 2.0 chip for the PIN and polkit for the
        // fingerprint, so that the person knows what to look for.
        if (pinWhy)
            EXPECT_TRUE(pinWhy->text().contains(QStringLiteral("TPM 2.0"))) << pinWhy->text().toStdString();
        if (touchWhy)
            EXPECT_TRUE(touchWhy->text().contains(QStringLiteral("polkit"))) << touchWhy->text().toStdString();
    }
}

// Where neither switch can be offered, the lines that say why, as a person sees them in both
// languages and looks.
TEST(SecurityPage, MissingSwitchesPictures)
{
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        Fixture f;
        // Both are turned off before the window opens, so the page is built with the two
        // explaining lines and no unlock switch.
        f.chip->setAvailable(false);
        f.sensor->setAvailable(false);
        SettingsWindow* sheet = f.open(Section::security);
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(sheet, look);
        sheet->present(nullptr);
        // Tall enough for the whole column plus 80, so that both lines are in the picture without
        // scrolling, but never above 1400. A column of 900 gives 980, and one of 1350 gives 1400
        // instead of 1430.
        sheet->setFixedHeight(std::min(1400, sheet->column()->sizeHint().height() + 80));
        auto* pinWhy = sheet->findChild<QLabel*>(QStringLiteral("pinMissing"));
        auto* touchWhy = sheet->findChild<QLabel*>(QStringLiteral("touchMissing"));
        // Both pointers are used inside the wait and after it, so a missing label has to stop this
        // round here. A failed ASSERT leaves only the lambda.
        ASSERT_TRUE(pinWhy && touchWhy);
        EXPECT_TRUE(test::waitFor([&] { return pinWhy->isVisible() && touchWhy->isVisible(); }, 5000));
        // The PIN's line stands above the fingerprint's, the same order as the switches they
        // replace.
        EXPECT_LT(pinWhy->mapTo(sheet, QPoint()).y(), touchWhy->mapTo(sheet, QPoint()).y());
        test::ViewCheck check;
        // The account's address is the same in Arabic as in English, so the picture check is told
        // to expect it. The second entry is a pattern, with its dot escaped, for addresses ending
        // in @example.org.
        check.latin << f.signup.email << QStringLiteral("re:.*@example\\.org");
        test::checkedPicture(sheet, QStringLiteral("security-missing-switches") + suffix, check);
    });
}
