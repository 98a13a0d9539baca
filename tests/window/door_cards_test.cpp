#include "window/door/DoorCard.h"

#include "text/VaultL.h"

#include <gtest/gtest.h>

using Step = DoorRules::Step;
using PieceKind = DoorCard::Piece::Kind;
using Action = DoorCard::Action;

namespace {

QList<PieceKind> kinds(const DoorCard& card)
{
    QList<PieceKind> out;
    for (const DoorCard::Piece& piece : card.pieces)
        out << piece.kind;
    return out;
}

QList<Action> actions(const DoorCard& card)
{
    QList<Action> out;
    for (const DoorCard::Button& button : card.buttons)
        out << button.action;
    return out;
}

} // namespace

// Each step's card: its pieces and buttons in order, one main button first; while the service is
// away sign-in and make give way to the service card, whose only button leads back to a card the
// service's absence does not hide.
TEST(DoorCards, EachStepsPiecesAndButtons)
{
    DoorCards::Facts facts;
    facts.prefill = QStringLiteral("a@example.org");
    struct Case {
        Step step;
        bool live;
        std::optional<Step> back;
        QList<PieceKind> pieces;
        QList<Action> buttons;
    };
    const QList<Case> cases = {
        {Step::signIn, true, {}, {PieceKind::field, PieceKind::field, PieceKind::field},
            {Action::signIn, Action::goMake, Action::forgotPassword}},
        {Step::make, true, {},
            {PieceKind::field, PieceKind::field, PieceKind::strength, PieceKind::field, PieceKind::understood},
            {Action::make, Action::goSignIn}},
        {Step::code, true, {}, {PieceKind::field}, {Action::confirm, Action::goMake}},
        {Step::kit, true, {}, {PieceKind::secretKey}, {Action::saveKit, Action::finishKit}},
        {Step::unlock, true, {}, {PieceKind::field}, {Action::unlock, Action::forgotPassword, Action::goSignIn}},
        {Step::signIn, false, {}, {PieceKind::checks}, {}},
        {Step::make, false, Step::signIn, {PieceKind::checks}, {}},
        {Step::signIn, false, Step::unlock, {PieceKind::checks}, {Action::goBack}},
        // The cards after sign-up and the unlock card do not depend on the service.
        {Step::code, false, {}, {PieceKind::field}, {Action::confirm, Action::goMake}},
        {Step::unlock, false, {}, {PieceKind::field}, {Action::unlock, Action::forgotPassword, Action::goSignIn}},
    };
    for (const Case& c : cases) {
        facts.serviceLive = c.live;
        facts.back = c.back;
        const DoorCard card = DoorCards::forStep(c.step, facts);
        SCOPED_TRACE((rawValue(c.step) + (c.live ? QStringLiteral(" live") : QStringLiteral(" down"))).toStdString());
        EXPECT_EQ(kinds(card), c.pieces);
        EXPECT_EQ(actions(card), c.buttons);
        for (int n = 0; n < card.buttons.size(); ++n)
            EXPECT_EQ(card.buttons[n].main, n == 0);
        EXPECT_EQ(card.locked, c.step == Step::unlock);
    }
}

// What the facts change: the maker chip on the entry cards only, the stored key only in the
// sign-in card's key field, the unlock card's identity only for a known e-mail, and the checks.
TEST(DoorCards, FactsShapeTheCards)
{
    DoorCards::Facts facts;
    facts.maker = QStringLiteral("maker@example.org");
    facts.storedKey = QStringLiteral("QV1-KEY");
    EXPECT_TRUE(DoorCards::forStep(Step::signIn, facts).chip);
    EXPECT_TRUE(DoorCards::forStep(Step::make, facts).chip);
    EXPECT_FALSE(DoorCards::forStep(Step::unlock, facts).chip);
    EXPECT_FALSE(DoorCards::forStep(Step::unlock, facts).identity);

    const DoorCard signIn = DoorCards::forStep(Step::signIn, facts);
    EXPECT_EQ(signIn.pieces.last().input, DoorCard::Input::secretKey);
    EXPECT_EQ(signIn.pieces.last().value, QStringLiteral("QV1-KEY"));
    EXPECT_TRUE(signIn.pieces.last().leftToRight);
    // A kept key starts hidden; a field for typing one shows what is typed; both can be toggled.
    EXPECT_TRUE(signIn.pieces.last().secure);
    EXPECT_TRUE(signIn.pieces.last().revealable);
    facts.storedKey.reset();
    EXPECT_FALSE(DoorCards::forStep(Step::signIn, facts).pieces.last().secure);
    facts.storedKey = QStringLiteral("QV1-KEY");

    facts.prefill = QStringLiteral("me@example.org");
    EXPECT_EQ(DoorCards::forStep(Step::unlock, facts).identity, QStringLiteral("me@example.org"));
    // Without a PIN the door opens with the password alone, and its line names nothing else.
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(DoorCards::forStep(Step::unlock, facts).subtitle,
        QStringLiteral("Your passwords, cards, PINs, keys and files open only for you, with your password."));
    VaultL::setArabicForTesting(std::nullopt);

    facts.serviceLive = false;
    const DoorCard down = DoorCards::forStep(Step::make, facts);
    EXPECT_FALSE(down.chip);
    ASSERT_EQ(down.pieces.first().checks.size(), 2);
    EXPECT_TRUE(down.pieces.first().checks[0].done); // signed in to the maker's account
    EXPECT_FALSE(down.pieces.first().checks[1].done); // the service
    facts.maker.clear();
    EXPECT_FALSE(DoorCards::forStep(Step::make, facts).pieces.first().checks[0].done);
}

// With the PIN on the card asks for it, and the password is one link away; once the password is
// due again, the password card says why.
TEST(DoorCards, ThePinForm)
{
    VaultL::setArabicForTesting(false);
    DoorCards::Facts facts;
    facts.prefill = QStringLiteral("me@example.org");
    facts.pinMode = true;
    const DoorCard pin = DoorCards::forStep(Step::unlock, facts);
    ASSERT_EQ(pin.pieces.size(), 1);
    EXPECT_EQ(pin.pieces[0].input, DoorCard::Input::password);
    EXPECT_EQ(pin.pieces[0].text, QStringLiteral("6-digit PIN"));
    EXPECT_TRUE(pin.pieces[0].secure);
    // Every form ends with the links to a forgotten password and another account.
    ASSERT_EQ(pin.buttons.size(), 4);
    EXPECT_EQ(pin.buttons[0].action, Action::pinUnlock);
    EXPECT_TRUE(pin.buttons[0].main);
    EXPECT_EQ(pin.buttons[1].action, Action::usePassword);
    EXPECT_EQ(pin.buttons[1].title, QStringLiteral("Use my password"));
    EXPECT_EQ(pin.buttons[2].action, Action::forgotPassword);
    EXPECT_EQ(pin.buttons[3].action, Action::goSignIn);
    // With the fingerprint check on too, it stands above the PIN field.
    facts.touchAvailable = true;
    facts.touchOn = true;
    const DoorCard both = DoorCards::forStep(Step::unlock, facts);
    ASSERT_EQ(both.pieces.size(), 2);
    EXPECT_EQ(both.pieces[0].kind, DoorCard::Piece::Kind::touch);
    EXPECT_FALSE(both.pieces[0].lead) << "the PIN's Unlock stays the one main button";
    EXPECT_EQ(both.pieces[1].text, QStringLiteral("6-digit PIN"));
    EXPECT_EQ(both.buttons[0].action, Action::pinUnlock);
    EXPECT_TRUE(both.subtitle.endsWith(QStringLiteral("with your fingerprint, your PIN or your password.")));
    facts.touchAvailable = false;
    facts.touchOn = false;

    facts.pinMode = false;
    facts.passwordDue = true;
    const DoorCard due = DoorCards::forStep(Step::unlock, facts);
    EXPECT_EQ(due.subtitle,
        QStringLiteral("Type your password: Rariv asks for it every two weeks, so you don't forget it."));
    EXPECT_EQ(due.buttons[0].action, Action::unlock);
    EXPECT_EQ(due.pieces[0].text, QStringLiteral("Password"));
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(DoorCards, TheUnlockCardsFingerprintForms)
{
    using Kind = DoorCard::Piece::Kind;
    VaultL::setArabicForTesting(false);
    struct Case {
        bool available, on, due;
        bool leads; // the fingerprint button and the separator come before the password
        QString main;
        QString subtitleEnds;
        bool keyGone = false; // on, but its key went with an earlier run of the application
        bool chipGone = false; // the PIN on, but the chip did not answer
    };
    const Case cases[] = {
        {true, true, false, true, QStringLiteral("Unlock with password"), QStringLiteral("your fingerprint or your password.")},
        // Every two weeks the password is typed, and the card says why.
        {true, true, true, false, QStringLiteral("Unlock"), QStringLiteral("so you don't forget it.")},
        {true, false, false, false, QStringLiteral("Unlock"), QStringLiteral("After this, you can unlock with your fingerprint.")},
        {false, false, false, false, QStringLiteral("Unlock"), QStringLiteral("with your password.")},
        // After a restart: the password once, and why; not the fingerprints changing.
        {true, true, true, false, QStringLiteral("Unlock"), QStringLiteral("and keeps a new one after this."), true},
        // The chip gone: the password, and why, before any PIN is typed.
        {false, false, false, false, QStringLiteral("Unlock"), QStringLiteral("so your PIN can't be used right now."), false,
            true},
    };
    for (const Case& c : cases) {
        DoorCards::Facts facts;
        facts.touchAvailable = c.available;
        facts.touchOn = c.on;
        facts.touchDue = c.due;
        facts.touchKeyGone = c.keyGone;
        facts.pinChipGone = c.chipGone;
        const DoorCard card = DoorCards::unlock(facts);
        QList<Kind> kinds;
        for (const DoorCard::Piece& piece : card.pieces)
            kinds << piece.kind;
        const QList<Kind> expected = c.leads ? QList<Kind> {Kind::touch, Kind::separator, Kind::field}
                                             : QList<Kind> {Kind::field};
        EXPECT_EQ(kinds, expected) << c.on << c.due;
        if (c.leads)
            EXPECT_TRUE(card.pieces.first().lead);
        EXPECT_EQ(card.pieces.last().input, DoorCard::Input::password);
        EXPECT_EQ(card.buttons.first().title, c.main);
        EXPECT_TRUE(card.buttons.first().main);
        EXPECT_EQ(card.buttons.first().lead, !c.leads) << "one accent button on the card";
        EXPECT_EQ(card.buttons.first().action, DoorCard::Action::unlock);
        EXPECT_TRUE(card.subtitle.endsWith(c.subtitleEnds)) << card.subtitle.toStdString();
    }
    VaultL::setArabicForTesting(std::nullopt);
}
