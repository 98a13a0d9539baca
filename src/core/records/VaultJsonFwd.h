#pragma once
// What a value type's header needs to declare its JSON codec, without the JSON library itself.
#include <nlohmann/json_fwd.hpp>

namespace VaultJson {
using Json = nlohmann::ordered_json;
class Object;
} // namespace VaultJson
