/*
 * Makes the card that asks for an e-mailed code, with one field, a button to confirm and a link to
 * start again.
 */
#include "window/door/DoorCard.h"

DoorCard DoorCards::code(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = lt("Check your email", "تحقّق من بريدك");
    // Without a pending address the sentence names none.
    card.subtitle = facts.pendingEmail
        ? lt("We sent a code to ", "أرسلنا رمزًا إلى ") + *facts.pendingEmail + QStringLiteral(".")
        : lt("We sent a code to you.", "أرسلنا رمزًا إلى بريدك.");
    card.pieces << field(DoorCard::Input::code, lt("6-digit code", "رمز من 6 أرقام"), false);
    card.buttons << DoorCard::Button {lt("Confirm", "تأكيد"), Action::confirm, true}
                 << DoorCard::Button {lt("Start again", "ابدأ من جديد"), Action::goMake};
    return card;
}
