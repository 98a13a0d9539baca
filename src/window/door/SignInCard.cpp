#include "window/door/DoorCard.h"

DoorCard DoorCards::signIn(const Facts& facts)
{
    using Action = DoorCard::Action;
    using Input = DoorCard::Input;
    DoorCard card;
    card.title = text("Sign in", "تسجيل الدخول");
    card.subtitle = text("Your password and Secret Key.", "كلمة سرك ومفتاحك السري.");
    card.pieces << field(Input::email, text("Email", "البريد الإلكتروني"), false, facts.prefill)
                << field(Input::password, text("Password", "كلمة السر"), true);
    DoorCard::Piece key = field(Input::secretKey, text("Secret Key", "المفتاح السري"), false, facts.storedKey.value_or(QString()));
    key.leftToRight = true;
    card.pieces << key;
    card.buttons << DoorCard::Button {text("Sign in", "تسجيل الدخول"), Action::signIn, true}
                 << DoorCard::Button {text("New here? Make a Rariv, free", "جديد هنا؟ أنشئ خزنة مجانًا"), Action::goMake}
                 << DoorCard::Button {text("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword};
    return card;
}
