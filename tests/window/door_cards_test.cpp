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

    facts.prefill = QStringLiteral("me@example.org");
    EXPECT_EQ(DoorCards::forStep(Step::unlock, facts).identity, QStringLiteral("me@example.org"));
    // The door opens with the password alone here, and its line names nothing else.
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

TEST(DoorCards, TheUnlockCardsFingerprintForms)
{
    using Kind = DoorCard::Piece::Kind;
    VaultL::setArabicForTesting(false);
    struct Case {
        bool available, on, due;
        bool leads; // the fingerprint button and the separator come before the password
        QString main;
        QString subtitleEnds;
    };
    const Case cases[] = {
        {true, true, false, true, QStringLiteral("Unlock with password"), QStringLiteral("your fingerprint or your password.")},
        // Every two weeks the password is typed, and the card says why.
        {true, true, true, false, QStringLiteral("Unlock"), QStringLiteral("so you don't forget it.")},
        {true, false, false, false, QStringLiteral("Unlock"), QStringLiteral("After this, you can unlock with your fingerprint.")},
        {false, false, false, false, QStringLiteral("Unlock"), QStringLiteral("with your password.")},
    };
    for (const Case& c : cases) {
        DoorCards::Facts facts;
        facts.touchAvailable = c.available;
        facts.touchOn = c.on;
        facts.touchDue = c.due;
        const DoorCard card = DoorCards::unlock(facts);
        QList<Kind> kinds;
        for (const DoorCard::Piece& piece : card.pieces)
            kinds << piece.kind;
        const QList<Kind> expected = c.leads ? QList<Kind> {Kind::touch, Kind::separator, Kind::field}
                                             : QList<Kind> {Kind::field};
        EXPECT_EQ(kinds, expected) << c.on << c.due;
        EXPECT_EQ(card.pieces.last().input, DoorCard::Input::password);
        EXPECT_EQ(card.buttons.first().title, c.main);
        EXPECT_TRUE(card.buttons.first().main);
        EXPECT_EQ(card.buttons.first().action, DoorCard::Action::unlock);
        EXPECT_TRUE(card.subtitle.endsWith(c.subtitleEnds)) << card.subtitle.toStdString();
    }
    VaultL::setArabicForTesting(std::nullopt);
}
