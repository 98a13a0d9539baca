#pragma once
// A person as the store describes one: id, email and public keys, in that order.
#include "core/records/VaultEntry.h"
#include "platform/Codec.h"

#include <nlohmann/json.hpp>

namespace test {

inline nlohmann::ordered_json personJson(const VaultPerson& person)
{
    return nlohmann::ordered_json {{"id", person.id.toStdString()}, {"email", person.email.toStdString()},
        {"publicKeys",
            {{"agree", Codec::base64(person.agree).toStdString()},
                {"sign", Codec::base64(person.sign).toStdString()}}}};
}

} // namespace test
