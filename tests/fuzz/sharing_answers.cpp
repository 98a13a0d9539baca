// The readers of the sharing answers ("trusts", "links", "requests", "reveal", "inherit") take
// whatever a server sends: the first byte picks the reader, the rest is the answer's text. They
// either read it or refuse it with the vault's own errors; nothing else may escape.
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/records/VaultJson.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const VaultCrypto::SymmetricKey key = VaultCrypto::newKey();
    static const VaultPerson sender {QStringLiteral("Sender"), QStringLiteral("s@example.org"), QByteArray(32, '\x09'),
        QByteArray(32, '\x05')};
    static const OnceShare share {QStringLiteral("share"), sender, 0, std::nullopt};
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(text, text + size - 1, nullptr, false);
    if (answer.is_discarded())
        return 0;
    try {
        switch (data[0] % 5) {
        case 0:
            VaultAccount::readTrusts(answer);
            break;
        case 1:
            VaultAccount::readLinks(answer, key);
            break;
        case 2:
            VaultAccount::readRequests(answer, QStringLiteral("Own"), key);
            break;
        case 3:
            VaultAccount::openRevealed(answer, share, QStringLiteral("Own"), key);
            break;
        default:
            VaultAccount::openInherited(answer, sender, QStringLiteral("Own"), key);
            break;
        }
    } catch (const VaultError&) {
    } catch (const VaultJsonError&) {
    }
    return 0;
}
