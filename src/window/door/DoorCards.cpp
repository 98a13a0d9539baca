/*
 * Chooses the card for a step and adds what does not depend on one step alone. The step's own
 * function makes the card from the facts, and forStep then sets the chip on it.
 */
#include "window/door/DoorCard.h"

#include "text/VaultL.h"

namespace DoorCards {

// Direction and reveal stay off; a caller that needs them sets them on the returned piece.
DoorCard::Piece field(DoorCard::Input input, const QString& placeholder, bool secure, const QString& value)
{
    DoorCard::Piece piece;
    piece.kind = DoorCard::Piece::Kind::field;
    piece.input = input;
    piece.text = placeholder;
    piece.secure = secure;
    piece.value = value;
    return piece;
}

DoorCard forStep(DoorRules::Step step, const Facts& facts)
{
    using Step = DoorRules::Step;
    const bool entry = step == Step::signIn || step == Step::make;
    // Returning here also skips the chip below.
    if (entry && !facts.serviceLive)
        return serviceDown(facts);
    DoorCard card;
    switch (step) {
    case Step::signIn:
        card = signIn(facts);
        break;
    case Step::make:
        card = make(facts);
        break;
    case Step::code:
        card = code(facts);
        break;
    case Step::kit:
        card = kit(facts);
        break;
    case Step::unlock:
        card = unlock(facts);
        break;
    }
    if (entry && !facts.maker.isEmpty())
        card.chip = VaultL::lt("Signed in with Quenor as ", "مسجّل الدخول في Quenor باسم ") + facts.maker;
    return card;
}

} // namespace DoorCards
