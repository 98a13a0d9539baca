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
    DoorCard::Piece key = field(Input::secretKey, lt("Secret Key", "المفتاح السري"), false, facts.storedKey.value_or(QString()));
    key.leftToRight = true;
    card.pieces << key;
    card.buttons << DoorCard::Button {lt("Sign in", "تسجيل الدخول"), Action::signIn, true}
                 << DoorCard::Button {lt("New here? Make a Rariv, free", "جديد هنا؟ أنشئ خزنة مجانًا"), Action::goMake}
                 << DoorCard::Button {lt("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword};
    return card;
}
