/*
 * Fills the card that shows the Secret Key in `facts.pendingKey` and offers to save the kit or go
 * on; the saving itself is left to whoever handles the two actions.
 */
#include "window/door/DoorCard.h"

DoorCard DoorCards::kit(const Facts& facts)
{
    using Action = DoorCard::Action;
    DoorCard card;
    card.title = lt("Your Emergency Kit", "مجموعة الطوارئ");
    card.subtitle = lt("Your key and password are the only way in. Keep the kit safe.",
        "مفتاحك وكلمة سرك هما الطريق الوحيد للدخول. احفظ المجموعة في مكان آمن.");
    DoorCard::Piece key;
    key.kind = DoorCard::Piece::Kind::secretKey;
    key.text = facts.pendingKey;
    // Keeps the key in reading order when the interface is in Arabic.
    key.leftToRight = true;
    card.pieces << key;
    card.buttons << DoorCard::Button {lt("Save Emergency Kit", "حفظ مجموعة الطوارئ"), Action::saveKit, true}
                 << DoorCard::Button {lt("I've saved it. Open my Rariv", "حفظتها. افتح خزنتي"), Action::finishKit};
    return card;
}
