#include "window/door/DoorCard.h"

DoorCard DoorCards::unlock(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = lt("Locked on this computer.", "مقفلة على هذا الحاسوب.");
    // The fingerprint form leads with the desktop's check, and keeps the password under it.
    const bool touch = facts.touchOn && !facts.touchDue;
    if (facts.touchOn && facts.touchDue)
        card.subtitle = lt("Type your password: Rariv asks for it every two weeks, so you don't forget it.",
            "اكتب كلمة سرك: تطلبها Rariv كل أسبوعين حتى لا تنساها.");
    else if (facts.touchOn)
        card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your fingerprint or your "
                           "password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، ببصمتك أو بكلمة سرك.");
    else
        card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، بكلمة سرك.");
    if (facts.touchAvailable && !facts.touchOn)
        card.subtitle += lt(" After this, you can unlock with your fingerprint.", " بعد ذلك، يمكنك فتح القفل ببصمتك.");
    if (!facts.prefill.isEmpty())
        card.identity = facts.prefill;
    card.locked = true;
    if (touch) {
        DoorCard::Piece button;
        button.kind = DoorCard::Piece::Kind::touch;
        button.text = lt("Unlock with your fingerprint", "افتح القفل ببصمتك");
        DoorCard::Piece separator;
        separator.kind = DoorCard::Piece::Kind::separator;
        separator.text = lt("or use your password", "أو استخدم كلمة سرك");
        card.pieces << button << separator;
    }
    card.pieces << field(DoorCard::Input::password, lt("Password", "كلمة السر"), true);
    card.buttons << DoorCard::Button {touch ? lt("Unlock with password", "افتح بكلمة السر") : lt("Unlock", "فتح"),
        Action::unlock, true}
                 << DoorCard::Button {lt("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword}
                 << DoorCard::Button {lt("Use another account", "استخدم حسابًا آخر"), Action::goSignIn};
    return card;
}
