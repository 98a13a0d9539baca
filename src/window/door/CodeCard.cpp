#include "window/door/DoorCard.h"

DoorCard DoorCards::code(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = text("Check your email", "تحقّق من بريدك");
    card.subtitle = facts.pendingEmail
        ? text("We sent a code to ", "أرسلنا رمزًا إلى ") + *facts.pendingEmail + QStringLiteral(".")
        : text("We sent a code to you.", "أرسلنا رمزًا إلى بريدك.");
    card.pieces << field(DoorCard::Input::code, text("6-digit code", "رمز من 6 أرقام"), false);
    card.buttons << DoorCard::Button {text("Confirm", "تأكيد"), Action::confirm, true}
                 << DoorCard::Button {text("Start again", "ابدأ من جديد"), Action::goMake};
    return card;
}
