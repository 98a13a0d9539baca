#include "window/door/DoorCard.h"

DoorCard DoorCards::signIn(const Facts& facts)
{
    using Action = DoorCard::Action;
    using Input = DoorCard::Input;
    DoorCard card;
    card.title = lt("Sign in", "تسجيل الدخول");
    card.subtitle = lt("Your password and Secret Key.", "كلمة سرك ومفتاحك السري.");
    card.pieces << field(Input::email, lt("Email", "البريد الإلكتروني"), false, facts.prefill)
                << field(Input::password, lt("Password", "كلمة السر"), true);
    // The key kept on this computer is filled in but never shown unasked: it is half of what opens
    // the vault. The person reveals it with the button beside it.
    DoorCard::Piece key = field(Input::secretKey, lt("Secret Key", "المفتاح السري"), facts.storedKey.has_value(),
        facts.storedKey.value_or(QString()));
    key.leftToRight = true;
    key.revealable = true;
    card.pieces << key;
    card.buttons << DoorCard::Button {lt("Sign in", "تسجيل الدخول"), Action::signIn, true}
                 << DoorCard::Button {lt("New here? Make a Rariv, free", "جديد هنا؟ أنشئ خزنة مجانًا"), Action::goMake}
                 << DoorCard::Button {lt("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword};
    return card;
}
