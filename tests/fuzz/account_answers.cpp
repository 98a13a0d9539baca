// The account server's "shares", "grants" and "person" answers, whatever their shape: the first
// byte picks the reader, the rest is the answer. These readers are lenient: whatever does not read
// is left out, and nothing is thrown.
#include "core/account/AnswerJson.h"
#include "core/account/VaultAccount.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const VaultCrypto::SymmetricKey agreeKey(QByteArray(32, '\x17'));
    const char* text = reinterpret_cast<const char*>(data + 1);
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(text, text + size - 1, nullptr, false);
    if (answer.is_discarded())
        return 0;
    switch (data[0] % 3) {
    case 0: {
        const VaultAccount::Shares shares = VaultAccount::readShares(answer, QStringLiteral("own-id"), agreeKey);
        for (const VaultEntry& entry : shares.incoming)
            if (!entry.sharedBy)
                std::abort();
        break;
    }
    case 1:
        for (const VaultAccount::ConnectedApp& app : VaultAccount::readConnectedApps(answer))
            if (app.grant.isNull() || app.app.isNull())
                std::abort();
        break;
    default:
        VaultPerson::from(AnswerJson::member(answer, "person"));
        break;
    }
    return 0;
}
