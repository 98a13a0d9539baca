#include "core/account/OnceShare.h"

#include "core/account/AnswerJson.h"
#include "core/account/VaultSpace.h"

std::optional<OnceShare> OnceShare::read(const nlohmann::ordered_json& object)
{
    const auto id = AnswerJson::text(object, "share");
    const auto sender = VaultPerson::from(AnswerJson::member(object, "from"));
    if (!id || !sender)
        return std::nullopt;
    OnceShare share {*id, *sender, VaultSpace::date(AnswerJson::member(object, "shared")), std::nullopt};
    if (const auto* opened = AnswerJson::member(object, "opened"); opened && opened->is_string())
        share.opened = VaultSpace::date(opened);
    return share;
}
