/*
 * Reads one item request from the server's JSON, opening its note on the way. Id, kind and person
 * are required, and without one of them the whole request is dropped. The other members fail one
 * by one: a note that is missing, does not open or comes without agreeKey stays none, and an
 * unreadable asked time becomes now.
 */
#include "core/account/VaultRequest.h"

#include "core/account/AnswerJson.h"
#include "core/account/AnswerRead.h"
#include "core/account/VaultSpace.h"

namespace {

std::optional<QString> openNote(const QString& sealed, const QString& ownId, const VaultCrypto::SymmetricKey& key)
{
    try {
        // The info must be the one the asker sealed under; for the id "A1" it is "ask:A1".
        QByteArray plain = VaultCrypto::openFrom(sealed, key, VaultRequest::noteInfo(ownId));
        return AnswerRead::utf8(plain);
    } catch (...) {
        return std::nullopt; // sealed under another key or changed: no text, and no error
    }
}

} // namespace

std::optional<VaultRequest> VaultRequest::read(
    const nlohmann::ordered_json& object, const QString& ownId, const VaultCrypto::SymmetricKey* agreeKey)
{
    const auto id = AnswerJson::text(object, "id");
    const auto kindText = AnswerJson::text(object, "kind");
    const auto kind = kindText ? fromRaw<VaultRecord::Kind>(*kindText) : std::nullopt;
    const auto person = VaultPerson::from(AnswerJson::member(object, "person"));
    if (!id || !kind || !person)
        return std::nullopt;
    VaultRequest request;
    request.id = *id;
    request.kind = *kind;
    request.person = *person;
    if (agreeKey)
        if (const auto sealed = AnswerJson::text(object, "note"))
            request.note = openNote(*sealed, ownId, *agreeKey);
    request.again = AnswerJson::text(object, "again");
    request.asked = VaultSpace::date(AnswerJson::member(object, "asked"));
    request.answered = AnswerRead::optionalDate(object, "answered");
    request.declined = AnswerRead::optionalDate(object, "declined");
    return request;
}
