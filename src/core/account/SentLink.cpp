#include "core/account/SentLink.h"

#include "core/account/AnswerJson.h"
#include "core/account/AnswerRead.h"
#include "core/account/VaultSpace.h"

namespace {

std::optional<QString> openLabel(const QString& sealed, const QString& id, const VaultCrypto::SymmetricKey& key)
{
    try {
        QByteArray plain = VaultCrypto::open(QStringView(sealed), key, SentLink::labelLabel(id));
        return AnswerRead::utf8(plain);
    } catch (...) {
        return std::nullopt; // sealed under another key or changed: no text, and no error
    }
}

} // namespace

std::optional<SentLink> SentLink::read(const nlohmann::ordered_json& object, const VaultCrypto::SymmetricKey& accountKey)
{
    const auto id = AnswerJson::text(object, "id");
    const auto kindText = AnswerJson::text(object, "kind");
    const auto kind = kindText ? fromRaw<VaultRecord::Kind>(*kindText) : std::nullopt;
    if (!id || !kind)
        return std::nullopt;
    SentLink link;
    link.id = *id;
    link.kind = *kind;
    if (const auto sealed = AnswerJson::text(object, "label"))
        link.label = openLabel(*sealed, *id, accountKey);
    link.created = VaultSpace::date(AnswerJson::member(object, "created"));
    link.opened = AnswerRead::optionalDate(object, "opened");
    const auto stateText = AnswerJson::text(object, "state");
    link.state = (stateText ? fromRaw<State>(*stateText) : std::nullopt).value_or(State::ready);
    link.asked = AnswerRead::optionalDate(object, "asked");
    link.askNote = AnswerJson::text(object, "askNote");
    return link;
}
