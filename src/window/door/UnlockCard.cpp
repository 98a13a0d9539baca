/*
 * Turns the door's facts into the unlock card, first the subtitle and then the form.
 * `facts.pinMode` chooses between a PIN form and a password form, and the fingerprint button joins
 * either one when that check is on and no password is due for it. Nothing is unlocked here; the
 * buttons only name actions for the view to carry out.
 */
#include "window/door/DoorCard.h"

#include "app/unlock/FingerprintUnlock.h"

DoorCard DoorCards::unlock(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = lt("Locked on this computer.", "مقفلة على هذا الحاسوب.");
    // The fingerprint check is offered wherever it is on and not waiting for the two-weekly password.
    const bool touch = facts.touchOn && !facts.touchDue;
    // The first match wins, so the reasons for having to type the password come before the general
    // texts. With the TPM silent but the fingerprint usable, for example, this test fails on
    // `touch` and the card does not mention the chip.
    if (facts.pinChipGone && !facts.pinMode && !touch)
        card.subtitle = lt("Type your password: this computer's TPM isn't answering, so your PIN can't be used right now.",
            "اكتب كلمة مرورك: شريحة TPM في هذا الحاسوب لا تستجيب، لذا لا يمكن استخدام رقمك السري الآن.");
    else if (facts.touchOn && facts.touchKeyGone && !facts.pinMode)
        card.subtitle = FingerprintUnlock::keyGoneText();
    else if ((facts.touchOn && facts.touchDue) || facts.passwordDue)
        card.subtitle = lt("Type your password: Rariv asks for it every two weeks, so you don't forget it.",
            "اكتب كلمة سرك: تطلبها Rariv كل أسبوعين حتى لا تنساها.");
    else if (touch && facts.pinMode)
        card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your fingerprint, your "
                           "PIN or your password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، ببصمتك أو برقمك السري أو بكلمة سرك.");
    else if (touch)
        card.subtitle = lt("Your passwords, cards, PINs, keys and files open only for you, with your fingerprint or your "
                           "password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، ببصمتك أو بكلمة سرك.");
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

    DoorCard::Piece touchButton;
    touchButton.kind = DoorCard::Piece::Kind::touch;
    touchButton.text = lt("Unlock with your fingerprint", "افتح القفل ببصمتك");
    if (facts.pinMode) {
        // The PIN form keeps the fingerprint check beside it where that is on too, a step back
        // from the PIN's own "Unlock".
        if (touch) {
            // Set before the piece is added, because the list takes a copy.
            touchButton.lead = false;
            card.pieces << touchButton;
        }
        // The PIN goes into the same input as a password would, and pinUnlock in PinDoor.cpp reads
        // it from the password field.
        card.pieces << field(DoorCard::Input::password, lt("6-digit PIN", "الرقم السري من 6 أرقام"), true);
        card.buttons << DoorCard::Button {lt("Unlock", "فتح"), Action::pinUnlock, true}
                     << DoorCard::Button {lt("Use my password", "استخدم كلمة سري"), Action::usePassword};
    } else {
        if (touch) {
            DoorCard::Piece separator;
            separator.kind = DoorCard::Piece::Kind::separator;
            separator.text = lt("or use your password", "أو استخدم كلمة سرك");
            card.pieces << touchButton << separator;
        } else if (facts.touchAvailable && !facts.touchOn) {
            // Only for a fingerprint that is available but not on. One that is on and waiting for
            // the password gets no such promise, as its subtitle already says why the password is
            // wanted.
            card.subtitle += lt(" After this, you can unlock with your fingerprint.", " بعد ذلك، يمكنك فتح القفل ببصمتك.");
        }
        card.pieces << field(DoorCard::Input::password, lt("Password", "كلمة السر"), true);
        // Beside the fingerprint's large button, the password's is a step back from it.
        card.buttons << DoorCard::Button {touch ? lt("Unlock with password", "افتح بكلمة السر") : lt("Unlock", "فتح"),
            Action::unlock, true, !touch};
    }
    // Both forms end with these two, so there is a way on for someone who has neither the PIN nor
    // the password.
    card.buttons << DoorCard::Button {lt("Forgot your password?", "نسيت كلمة السر؟"), Action::forgotPassword}
                 << DoorCard::Button {lt("Use another account", "استخدم حسابًا آخر"), Action::goSignIn};
    return card;
}
