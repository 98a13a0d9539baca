// An "items" answer from the server, whatever its shape: every item opens, is dropped, or the
// answer fails as damaged; nothing reads outside what arrived. The people and usage objects that
// other answers carry are read leniently from the same bytes.
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"
#include "core/records/VaultEntry.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Json = nlohmann::ordered_json;
    static const VaultCrypto::SymmetricKey key(QByteArray(32, '\x24'));
    const Json answer = Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size,
        nullptr, false);
    if (answer.is_discarded())
        return 0;
    try {
        VaultAccount::open(answer, {{QStringLiteral("vault"), QStringLiteral("c2VhbGVk")}}, key, {});
    } catch (const std::exception&) {
    }
    if (answer.is_object()) {
        VaultUsage::from(answer);
        VaultPerson::from(&answer);
        if (const auto items = answer.find("items"); items != answer.end() && items->is_array()) {
            for (const Json& item : *items) {
                try {
                    VaultSpace::unlock(item, &key, nullptr);
                } catch (const std::exception&) {
                }
                VaultSpace::itemId(item);
                if (item.is_object())
                    VaultSpace::date(item.contains("updated") ? &item["updated"] : nullptr);
            }
        }
    }
    return 0;
}
