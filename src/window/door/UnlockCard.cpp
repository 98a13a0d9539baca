#include "window/door/DoorCard.h"

DoorCard DoorCards::unlock(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = lt("Locked on this computer.", "مقفلة على هذا الحاسوب.");
    if (facts.passwordDue)
        card.subtitle = lt("Type your password: Rariv asks for it every two weeks, so you don't forget it.",
            "اكتب كلمة سرك: تطلبها الخزنة كل أسبوعين، كي لا تنساها.");
    else if (facts.pinMode)
        card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your PIN or your "
                           "password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، برقمك السري أو بكلمة سرك.");
    else
        card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، بكلمة سرك.");
    if (!facts.prefill.isEmpty())
        card.identity = facts.prefill;
    card.locked = true;
    if (facts.pinMode) {
        card.pieces << field(DoorCard::Input::password, lt("6-digit PIN", "رمز PIN من 6 أرقام"), true);
        card.buttons << DoorCard::Button {lt("Unlock", "فتح"), Action::pinUnlock, true}
                     << DoorCard::Button {lt("Use my password", "استخدم كلمة سري"), Action::usePassword};
        return card;
    }
    card.pieces << field(DoorCard::Input::password, lt("Password", "كلمة السر"), true);
    card.buttons << DoorCard::Button {lt("Unlock", "فتح"), Action::unlock, true}
                 << DoorCard::Button {lt("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword}
                 << DoorCard::Button {lt("Use another account", "استخدم حسابًا آخر"), Action::goSignIn};
    return card;
}
