/*
 * Builds the card for a service that does not answer: two status lines and, in some cases, a way
 * back. It asks nothing of the network itself.
 */
#include "window/door/DoorCard.h"

DoorCard DoorCards::serviceDown(const Facts& facts)
{
    DoorCard card;
    card.title = lt("Back in a moment.", "نعود بعد قليل.");
    card.subtitle = lt("The Rariv service isn't answering right now. Nothing of yours is lost.",
        "خدمة الخزنة لا تستجيب الآن. لم يضع شيء من بياناتك.");
    DoorCard::Piece checks;
    checks.kind = DoorCard::Piece::Kind::checks;
    checks.checks << DoorCard::Check {!facts.maker.isEmpty(), lt("Quenor Account", "حساب Quenor"),
        facts.maker.isEmpty()
            ? lt("Sign in from Quenor Tavio, or in Settings.", "سجّل الدخول من Quenor Tavio أو من الإعدادات.")
            : lt("Signed in as ", "مسجّل الدخول باسم ") + facts.maker};
    // Fixed at false, unlike the line above, which is true once there is a maker's name.
    checks.checks << DoorCard::Check {false, lt("Rariv service", "خدمة الخزنة"),
        lt("Not answering right now. Rariv asks again every few seconds, and this screen opens by itself.",
            "لا تستجيب الآن. تسأل الخزنة مجددًا كل بضع ثوانٍ، وتُفتح هذه الشاشة من تلقاء نفسها.")};
    card.pieces << checks;
    using Step = DoorRules::Step;
    // With `back` at the unlock step the button appears; with no step, or with signIn or make,
    // there is none.
    if (facts.back && *facts.back != Step::signIn && *facts.back != Step::make)
        card.buttons << DoorCard::Button {lt("Back", "رجوع"), DoorCard::Action::goBack, true};
    return card;
}
