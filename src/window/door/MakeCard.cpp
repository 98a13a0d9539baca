/*
 * Describes the form for making a new vault, with its fields in the order they are added. Nothing
 * typed is checked here: the card only says what to show and which action each button asks for.
 */
#include "window/door/DoorCard.h"

DoorCard DoorCards::make(const Facts& facts)
{
    using Action = DoorCard::Action;
    using Input = DoorCard::Input;
    using Kind = DoorCard::Piece::Kind;
    DoorCard card;
    card.title = lt("Make your Rariv", "أنشئ خزنتك");
    // An empty `maker` gives the short text. A name means the person is signed in with Quenor, so
    // the text stresses that this password is a separate one.
    card.subtitle = facts.maker.isEmpty()
        ? lt("12 characters or more. It never leaves this computer.", "12 حرفًا أو أكثر. لا تغادر هذا الحاسوب أبدًا.")
        : lt("Now give your Rariv its own password: 12 characters or more. Only you hold it, so not even Quenor "
               "can open your Rariv.",
            "والآن امنح خزنتك كلمة سر خاصة بها: 12 حرفًا أو أكثر. أنت وحدك تملكها، فلا تستطيع حتى Quenor فتح "
            "خزنتك.");
    DoorCard::Piece strength;
    strength.kind = Kind::strength;
    DoorCard::Piece understood;
    understood.kind = Kind::understood;
    card.pieces << field(Input::email, lt("Email", "البريد الإلكتروني"), false, facts.prefill)
                << field(Input::password, lt("Password", "كلمة السر"), true) << strength
                << field(Input::repeat, lt("Password again", "كلمة السر مرة أخرى"), true) << understood;
    card.buttons << DoorCard::Button {lt("Make my Rariv", "أنشئ خزنتي"), Action::make, true}
                 << DoorCard::Button {lt("I already have a Rariv", "لديّ خزنة بالفعل"), Action::goSignIn};
    return card;
}
