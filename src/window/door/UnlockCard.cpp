#include "window/door/DoorCard.h"

DoorCard DoorCards::unlock(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = lt("Locked on this computer.", "مقفلة على هذا الحاسوب.");
    // Fingerprint and PIN unlocking need hardware this computer does not offer, so the unlock card
    // always asks for the password, and its line names only that.
    card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your password.",
        "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، بكلمة سرك.");
    if (!facts.prefill.isEmpty())
        card.identity = facts.prefill;
    card.locked = true;
    card.pieces << field(DoorCard::Input::password, lt("Password", "كلمة السر"), true);
    card.buttons << DoorCard::Button {lt("Unlock", "فتح"), Action::unlock, true}
                 << DoorCard::Button {lt("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword}
                 << DoorCard::Button {lt("Use another account", "استخدم حسابًا آخر"), Action::goSignIn};
    return card;
}
