// The card editor against the real test store: typing and saving, the live checks, kind switches,
// the field column, and saving an edited card where it lives.
#include "WalletVault.h"

#include "app/views/WrapLabel.h"
#include "core/cards/VaultCardColours.h"
#include "core/cards/VaultCardKinds.h"
#include "core/cards/VaultCards.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/CardFace.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

using namespace wallettest;

namespace {

using CardEditor = WalletVault;

// Types into a field as a person does: the text changes, then editing ends.
void type(QLineEdit* field, const QString& text)
{
    // ASSERT_TRUE in a helper returns from the helper alone. The test that called it carries on,
    // with the failure recorded.
    ASSERT_TRUE(field);
    field->setText(text);
    // QLineEdit::setText sends textChanged but not textEdited, which Qt keeps for edits by the
    // user. Sending it by hand reaches whatever listens for real typing.
    Q_EMIT field->textEdited(text);
}
void leave(QLineEdit* field)
{
    // Qt sends this on Return or when focus goes. Sending it directly spares the test from having
    // to move real focus between fields. The field must not be null here.
    Q_EMIT field->editingFinished();
}

// The field column as the person reads it: a row's label, a pair as "A | B", the back's header.
QStringList column(CardEditorSheet* sheet)
{
    QStringList out;
    QLayout* layout = sheet->fieldsColumn()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* view = layout->itemAt(i)->widget();
        // A layout item that is a spacer or a nested layout has no widget, so it is passed over
        // and leaves no entry in the list.
        if (!view)
            continue;
        // A pair is one widget named "pair" with its rows in a layout of its own. The rows are
        // joined in layout order, so Security code beside PIN becomes the single entry "Security
        // code | PIN".
        if (view->objectName() == QLatin1String("pair")) {
            QStringList pair;
            for (int j = 0; j < view->layout()->count(); ++j)
                if (QWidget* row = view->layout()->itemAt(j)->widget())
                    pair.append(row->objectName());
            out.append(pair.join(QStringLiteral(" | ")));
        } else
            out.append(view->objectName());
    }
    return out;
}

} // namespace

// Walks a new card from typing to the store. The name field is left empty on purpose, so the title
// that is saved has to come from the network and the last four digits.
TEST_F(CardEditor, APaymentCardTypedAndSavedIsStoredWithItsLookAndTitle)
{
    // Stays empty until the sheet calls back, so the later check that it is set proves the
    // callback ran. The lambda holds it by reference, so it must outlive the save.
    std::optional<VaultEntry> saved;
    CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, [&](const VaultEntry& e) { saved = e; });
    ASSERT_EQ(lastSheet<CardEditorSheet>(), sheet);
    EXPECT_EQ(sheet->heading(), QStringLiteral("New bank card"));
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Lock and save"));
    EXPECT_TRUE(sheet->face()->reveal());

    type(sheet->input(QStringLiteral("Name on card")), QStringLiteral("Jane Doe"));
    type(sheet->input(QStringLiteral("Card number")), QStringLiteral("4242424242424242"));
    leave(sheet->input(QStringLiteral("Card number")));
    // Leaving the number regroups it for its network.
    EXPECT_EQ(sheet->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
    type(sheet->input(QStringLiteral("Expires")), QStringLiteral("09/39"));
    type(sheet->input(QStringLiteral("Security code")), QStringLiteral("123"));
    // The title the card gets when the name stays empty is offered as the name's placeholder.
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Visa ·4242"));
    // The number is an index into VaultCardColours::choices(). The saved look is compared with the
    // same index further down.
    sheet->pickColour(2);

    ASSERT_TRUE(test::runTask(sheet->saveNow()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->space, QStringLiteral("vault"));
    EXPECT_EQ(saved->record.title, QStringLiteral("Visa ·4242"));
    EXPECT_EQ(saved->record.kind, VaultRecord::Kind::card);
    EXPECT_EQ(saved->record.value(QStringLiteral("Name on card")), QStringLiteral("Jane Doe"));
    EXPECT_EQ(saved->record.value(QStringLiteral("Expires")), QStringLiteral("09/39"));
    ASSERT_TRUE(saved->record.look);
    EXPECT_EQ(saved->record.look->kind, VaultCardKind::bank);
    EXPECT_EQ(saved->record.look->colour, VaultCardColours::choices().at(2));
    // The shape was not touched, so the look must hold no value for it, which is different from
    // holding false.
    EXPECT_FALSE(saved->record.look->upright.has_value());
    // Looks the card up in the store as well, since the callback alone would not show that exactly
    // one card was written.
    EXPECT_EQ(titled(QStringLiteral("Visa ·4242")).size(), 1);
}

TEST_F(CardEditor, ChecksOnlyPaymentCardsAndNamesProblemsOnceAFieldIsLeft)
{
    // One row of the table: what the two fields hold, whether the check runs as if a field had
    // been left, and the line expected. An empty line means that the check line is hidden.
    struct Case {
        QString number;
        QString expiry;
        bool final;
        QString line;
    };
    const QString visa = QStringLiteral("Visa: the number checks out.");
    // Several inputs appear twice, with final off and then on. "4111" and "13/30" may be
    // half-typed, so they give no message at first and a problem once final. The last row has a
    // good number and a past expiry, so both lines show, number first, joined by a line break.
    const QList<Case> cases {
        {QStringLiteral("4111111111111111"), {}, false, visa},
        // Arabic-Indic digits check as Western ones.
        {QStringLiteral("٤١١١١١١١١١١١١١١١"), {}, false, visa},
        {QStringLiteral("4111"), {}, false, {}},
        {QStringLiteral("4111"), {}, true, VaultCards::say(*VaultCards::problem(QStringLiteral("4111")))},
        {QStringLiteral("4111111111111112"), {}, true, VaultCards::say(VaultCards::Problem::checkDigit())},
        {{}, QStringLiteral("13/30"), false, {}},
        {{}, QStringLiteral("13/30"), true, QStringLiteral("Write the expiry as on the card, like 09/28.")},
        {{}, QStringLiteral("01/20"), true, QStringLiteral("This card has expired.")},
        {{}, QStringLiteral("12/49"), true, {}},
        // Against the editor's clock, standing in March 2027: the whole of its month is still good.
        {{}, QStringLiteral("02/27"), true, QStringLiteral("This card has expired.")},
        {{}, QStringLiteral("03/27"), true, {}},
        // Four digits are the month and year without their slash; a thirteenth month is none.
        {{}, QStringLiteral("0227"), true, QStringLiteral("This card has expired.")},
        {{}, QStringLiteral("0227"), false, {}},
        {{}, QStringLiteral("1327"), true, QStringLiteral("Write the expiry as on the card, like 09/28.")},
        {QStringLiteral("4111111111111111"), QStringLiteral("01/20"), true, visa + QStringLiteral("\nThis card has expired.")},
    };
    // The last minute of March 2027 in UTC. 02/27 has run out by then while 03/27 still has a
    // minute left, so a comparison with the first day of the month would fail here.
    const TestClock clock = TestClock::at(QDateTime(QDate(2027, 3, 31), QTime(23, 59, 0), Qt::UTC));
    for (const Case& c : cases) {
        // A fresh sheet for each row, so that no message or value from the row before can reach
        // the next.
        CardEditorSheet sheet(newRecord(VaultCardKind::bank), std::nullopt, {}, session());
        // Must come before check(), or the expiry would be measured against another time and the
        // rows near March 2027 would change with the day of the run.
        sheet.setClock(clock);
        sheet.input(QStringLiteral("Card number"))->setText(c.number);
        sheet.input(QStringLiteral("Expires"))->setText(c.expiry);
        sheet.collect();
        sheet.check(c.final);
        // A hidden line counts as empty whatever text it still holds. isHidden() is used because
        // the sheet is not shown, and isVisible() would be false for every child of it.
        EXPECT_EQ(sheet.checkLine()->isHidden() ? QString() : sheet.checkLine()->text(), c.line)
            << c.number.toStdString() << " " << c.expiry.toStdString() << " final " << c.final;
    }
    // Left as four digits, the expiry is written as the card shows it.
    CardEditorSheet typed(newRecord(VaultCardKind::bank), std::nullopt, {}, session());
    typed.input(QStringLiteral("Expires"))->setText(QStringLiteral("1228"));
    // No clock is set, because this part looks at how the expiry is rewritten and not at the
    // message. The final check must change both the field and the record: 1228 becomes 12/28 in
    // each.
    typed.check(true);
    EXPECT_EQ(typed.input(QStringLiteral("Expires"))->text(), QStringLiteral("12/28"));
    EXPECT_EQ(typed.record().value(QStringLiteral("Expires")), QStringLiteral("12/28"));

    // A loyalty card is never checked, whatever it holds.
    CardEditorSheet loyalty(newRecord(VaultCardKind::loyalty), std::nullopt, {}, session());
    // The same digits that give a bank card a problem in the final check above.
    loyalty.input(QStringLiteral("Number"))->setText(QStringLiteral("4111"));
    loyalty.check(true);
    EXPECT_TRUE(loyalty.checkLine()->isHidden());
}

// One sheet is saved twice. The first save must fail with a message and write nothing, and the
// sheet must stay usable, so that clearing the number is enough for the second to succeed.
TEST_F(CardEditor, SavingRefusesANumberThatFailsAndStoresAnEmptyOne)
{
    CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
    lastSheet<CardEditorSheet>();
    sheet->nameField()->setText(QStringLiteral("Refused card"));
    // The check digit is off by one. Doubling every second digit from the right gives 30 for the
    // number ending in 1, and 31 for this one, which is not a multiple of ten.
    sheet->input(QStringLiteral("Card number"))->setText(QStringLiteral("4111 1111 1111 1112"));
    EXPECT_FALSE(test::runTask(sheet->saveNow()));
    EXPECT_FALSE(sheet->message()->isHidden());
    EXPECT_EQ(sheet->message()->text(), VaultCards::say(VaultCards::Problem::checkDigit()));
    EXPECT_TRUE(titled(QStringLiteral("Refused card")).isEmpty());

    sheet->input(QStringLiteral("Card number"))->clear();
    EXPECT_TRUE(test::runTask(sheet->saveNow()));
    EXPECT_EQ(titled(QStringLiteral("Refused card")).size(), 1);
}

// After a save that reports failure, a second try must end with one card and not two. The test has
// its own session, so that it can put a server that fails on demand behind it.
TEST_F(CardEditor, AFailedReloadNeverLeadsToASecondCard)
{
    auto server = std::make_shared<FlakyServer>();
    VaultSession::Hooks hooks;
    hooks.server = server;
    VaultSession flaky(hooks);
    flaky.open(account);
    test::runTask(flaky.refresh());

    // Counts the callbacks: none after the failed try, one after the good one.
    int done = 0;
    auto* sheet = new CardEditorSheet(newRecord(VaultCardKind::loyalty), std::nullopt, [&](const VaultEntry&) { ++done; }, flaky);
    // The base class is named because CardEditorSheet has static present() functions of its own,
    // and these hide the inherited one.
    sheet->Sheet::present(nullptr);
    sheet->nameField()->setText(QStringLiteral("Once only"));
    // Set only now, after the first refresh, so that the one failure falls on the save and is not
    // used up earlier.
    server->failures = 1;
    EXPECT_FALSE(test::runTask(sheet->saveNow()));
    EXPECT_FALSE(sheet->message()->isHidden());
    EXPECT_EQ(done, 0);
    // The number changes between the two tries, so the stored value also shows that the second try
    // wrote the new contents.
    sheet->input(QStringLiteral("Number"))->setText(QStringLiteral("77"));
    EXPECT_TRUE(test::runTask(sheet->saveNow()));
    EXPECT_EQ(done, 1);
    QList<VaultEntry> stored;
    for (const VaultEntry& e : flaky.snapshot().entries)
        if (!e.trashed && e.record.title == QLatin1String("Once only"))
            stored.append(e);
    // Stops the test here if the count is wrong, since stored[0] on an empty list would be out of
    // range.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].record.value(QStringLiteral("Number")), QStringLiteral("77"));
    flaky.lock();
}

// Loyalty and frequent flyer cards share some labels. Programme and Number must carry over,
// Website must go, and Card type must be rewritten for the new kind.
TEST_F(CardEditor, SwitchingKindKeepsSharedValuesTitleAndLook)
{
    CardEditorSheet sheet(newRecord(VaultCardKind::loyalty), std::nullopt, {}, session());
    sheet.nameField()->setText(QStringLiteral("Points"));
    sheet.input(QStringLiteral("Programme"))->setText(QStringLiteral("Clubcard"));
    sheet.input(QStringLiteral("Number"))->setText(QStringLiteral("634004"));
    sheet.input(QStringLiteral("Website"))->setText(QStringLiteral("tesco.com"));
    sheet.pickColour(4);
    // Calls the shape control's handler directly: 1 is upright, 0 is wide.
    sheet.shape()->onChange(1);
    // Shows the back before the switch, so that the check for the front at the end of this block
    // proves that switching turned the card round.
    sheet.face()->flip(true, false);

    sheet.switchKind(VaultCardKind::flyer);
    EXPECT_EQ(sheet.kind(), VaultCardKind::flyer);
    EXPECT_EQ(sheet.heading(), QStringLiteral("New frequent flyer"));
    EXPECT_EQ(sheet.kindMenu()->currentData().toString(), QStringLiteral("flyer"));
    EXPECT_EQ(sheet.record().title, QStringLiteral("Points"));
    EXPECT_EQ(sheet.record().value(QStringLiteral("Programme")), QStringLiteral("Clubcard"));
    EXPECT_EQ(sheet.input(QStringLiteral("Number"))->text(), QStringLiteral("634004"));
    EXPECT_EQ(sheet.record().value(QStringLiteral("Card type")), QStringLiteral("Frequent flyer"));
    EXPECT_FALSE(sheet.record().value(QStringLiteral("Website")));
    EXPECT_EQ(sheet.record().look->colour, VaultCardColours::choices().at(4));
    // The value is optional, so this passes only when it is both set and true.
    EXPECT_EQ(sheet.record().look->upright, true);
    EXPECT_FALSE(sheet.face()->showsBack());

    // Wide again leaves the shape unset, not false.
    sheet.shape()->onChange(0);
    EXPECT_FALSE(sheet.record().look->upright.has_value());
}

TEST_F(CardEditor, TheFieldColumnPairsShortFieldsAndPutsTheBackUnderItsHeader)
{
    // Entries stand in the order shown. "back" is the object name of the header, so whatever
    // follows it belongs to the back. The passport has none, and its last entry is a pair.
    const QList<std::pair<VaultCardKind, QStringList>> cases {
        {VaultCardKind::bank,
            {"Name", "Bank", "Name on card", "Card number", "Expires", "back", "Security code | PIN"}},
        {VaultCardKind::passport, {"Name", "Full name", "Number", "Nationality | Date of birth", "Issued by | Expires"}},
        {VaultCardKind::health,
            {"Name", "Programme", "Member", "Number", "back", "Group or policy", "Phone", "Expires"}},
    };
    for (const auto& [kind, expected] : cases) {
        CardEditorSheet sheet(newRecord(kind), std::nullopt, {}, session());
        EXPECT_EQ(column(&sheet), expected) << rawValue(kind).toStdString();
        // A passport has no back to turn to.
        EXPECT_EQ(sheet.turnButton()->isHidden(), kind == VaultCardKind::passport);
    }
}

TEST_F(CardEditor, EnteringABackFieldTurnsTheCardAndTheButtonSaysSo)
{
    CardEditorSheet sheet(newRecord(VaultCardKind::bank), std::nullopt, {}, session());
    // Sent straight to the field, because real focus depends on the window being active. The same
    // event object serves for both fields.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(sheet.input(QStringLiteral("Security code")), &in);
    // Read before any waiting: the button must name the next turn as soon as the field is entered,
    // not when the animation ends.
    EXPECT_EQ(sheet.turnButton()->title(), QStringLiteral("Turn to the front"));
    // Both conditions are needed. The side changes half-way through a turn, so showsBack() is
    // already true while the card is still moving.
    ASSERT_TRUE(test::waitFor([&] { return sheet.face()->showsBack() && !sheet.face()->turning(); }, 5000));
    QApplication::sendEvent(sheet.input(QStringLiteral("Card number")), &in);
    EXPECT_EQ(sheet.turnButton()->title(), QStringLiteral("Turn it over"));
    ASSERT_TRUE(test::waitFor([&] { return !sheet.face()->showsBack() && !sheet.face()->turning(); }, 5000));
}

// Three records test what the editor accepts: a membership with an unknown card type is taken,
// while an identity with an empty type and a login are not. The rest covers a stored card without
// a look, and when the kind menu is enabled.
TEST_F(CardEditor, WhatTheEditorTakesAndWhatTheKindMenuMayChange)
{
    VaultRecord unknownType(VaultRecord::Kind::membership, QStringLiteral("Gym"), std::nullopt, QString(), std::nullopt);
    unknownType.fields = {{QStringLiteral("Card type"), QStringLiteral("Something else")}};
    VaultRecord untypedId(VaultRecord::Kind::identity, QStringLiteral("Id"), std::nullopt, QString(), std::nullopt);
    untypedId.fields = {{QStringLiteral("Type"), QString()}};
    const VaultRecord login(VaultRecord::Kind::login, QStringLiteral("Site"), std::nullopt, QString(), std::nullopt);
    EXPECT_TRUE(CardEditorSheet::handles(unknownType));
    EXPECT_FALSE(CardEditorSheet::handles(untypedId));
    EXPECT_FALSE(CardEditorSheet::handles(login));

    // A card saved before looks existed opens with the look of its kind, and saving stores it.
    VaultRecord old(VaultRecord::Kind::card, QStringLiteral("Old card"), std::nullopt, QString(), std::nullopt);
    old.look.reset();
    const VaultEntry stored = save(old);
    CardEditorSheet* sheet = CardEditorSheet::present(stored, nullptr, {});
    lastSheet<CardEditorSheet>();
    EXPECT_EQ(sheet->kind(), VaultCardKind::bank);
    // The kind of a stored bank card is fixed, so the menu is disabled.
    EXPECT_FALSE(sheet->kindMenu()->isEnabled());
    EXPECT_EQ(sheet->heading(), QStringLiteral("Edit bank card"));
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Save"));
    ASSERT_TRUE(test::runTask(sheet->saveNow()));
    ASSERT_EQ(titled(QStringLiteral("Old card")).size(), 1);
    // Nothing was edited, so the stored look must equal a freshly made one for a bank card.
    EXPECT_EQ(titled(QStringLiteral("Old card"))[0].record.look, VaultCardLook(VaultCardKind::bank));

    // This sheet is given a stored entry too, yet its menu stays enabled. Having an entry is
    // therefore not enough to lock the kind.
    CardEditorSheet loyalty(newRecord(VaultCardKind::loyalty), stored, {}, session());
    EXPECT_TRUE(loyalty.kindMenu()->isEnabled());
}

TEST_F(CardEditor, AKindChosenFromTheMenuSwitchesTheCard)
{
    CardEditorSheet sheet(newRecord(VaultCardKind::loyalty), std::nullopt, {}, session());
    sheet.input(QStringLiteral("Programme"))->setText(QStringLiteral("Clubcard"));
    // The next item down is the next kind, chosen with the keyboard as a person does.
    const int at = sheet.kindMenu()->currentIndex();
    // Worked out before the key is sent, while the index still points at the old kind. The item
    // data holds the raw name of the kind, and the result is optional, so it is checked before
    // use.
    const auto next = fromRaw<VaultCardKind>(sheet.kindMenu()->itemData(at + 1).toString());
    ASSERT_TRUE(next);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Goes through the combo box's own key handling and not through switchKind(), so it also shows
    // that the menu is connected to the card.
    QApplication::sendEvent(sheet.kindMenu(), &down);
    EXPECT_EQ(sheet.kind(), *next);
    EXPECT_EQ(sheet.record().value(QStringLiteral("Programme")), QStringLiteral("Clubcard"));
    EXPECT_EQ(sheet.input(QStringLiteral("Programme"))->text(), QStringLiteral("Clubcard"));

}

// The new card in the first test went to "vault". This one starts in "family" and must stay there
// when it is edited.
TEST_F(CardEditor, AnEditedCardIsSavedIntoItsOwnSpace)
{
    VaultRecord card = newRecord(VaultCardKind::membership);
    card.title = QStringLiteral("Shared gym");
    const VaultEntry stored = save(card, QStringLiteral("family"));
    ASSERT_EQ(stored.space, QStringLiteral("family"));
    std::optional<VaultEntry> saved;
    CardEditorSheet* sheet = CardEditorSheet::present(stored, nullptr, [&](const VaultEntry& e) { saved = e; });
    lastSheet<CardEditorSheet>();
    sheet->input(QStringLiteral("Member"))->setText(QStringLiteral("Sam"));
    ASSERT_TRUE(test::runTask(sheet->saveNow()));
    ASSERT_TRUE(saved);
    // The same id means that the stored entry was updated. A copy would have an id of its own and
    // would make the count by title two.
    EXPECT_EQ(saved->id, stored.id);
    EXPECT_EQ(saved->space, QStringLiteral("family"));
    EXPECT_EQ(saved->record.value(QStringLiteral("Member")), QStringLiteral("Sam"));
    EXPECT_EQ(titled(QStringLiteral("Shared gym")).size(), 1);
}
