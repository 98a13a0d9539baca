// "passkeyCreate" and "passkeyGet" from the browser's extension: the relying party, the user, the
// user handle, the client-data hash and the credential lists are what the page asked for. Whatever
// they hold and whichever button is pressed, the family answers exactly once; a signature is given
// only for the site's own stored passkey; nothing is saved where the vault's space can't be had.
#include "core/records/VaultJson.h"
#include "bridge/commands/PasskeyBridge.h"
#include "bridge/commands/VaultPasskey.h"

#include <QCoroTask>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_bridge_passkey_args {

const QList<VaultEntry>& stored()
{
    static const QList<VaultEntry> entries = [] {
        const VaultPasskey::Made made = VaultPasskey::make(QStringLiteral("example.com"), QStringLiteral("ann"),
            QByteArray("user-handle"), QByteArray(32, 'h'), 800000000);
        VaultEntry entry;
        entry.id = QUuid::createUuid();
        entry.space = QStringLiteral("vault");
        entry.record = VaultPasskey::record(made.passkey, {}, QStringLiteral("Chromium"), 800000000).record;
        return QList<VaultEntry> {entry};
    }();
    return entries;
}

// The person's answers, as functions rather than lambdas: two coroutine lambdas in one function
// clash in g++'s names for them.
struct Press {
    int button;
    QCoro::Task<int> operator()(QString, QString, QStringList) const { co_return button; }
};

struct Presence {
    bool present;
    QCoro::Task<bool> operator()(QString) const { co_return present; }
};

} // namespace fuzz_bridge_passkey_args

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_bridge_passkey_args;
    if (size == 0)
        return 0;
    // The first byte: the command, the button pressed, whether the person proves presence, allowAll.
    const bool create = data[0] & 1;
    const int button = (data[0] >> 1) & 3;
    const bool present = data[0] & 8;
    const bool allowAll = data[0] & 16;
    QStringList args;
    for (const QByteArray& word : QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split('\0'))
        args.append(QString::fromUtf8(word));

    PasskeyHooks hooks;
    hooks.browser.unlocked = [] { return true; };
    hooks.browser.entries = [] { return stored(); };
    hooks.browser.clock = TestClock(800000000);
    hooks.ask = Press {button};
    hooks.confirm = Presence {present};
    int answers = 0;
    VaultJson::Json answer;
    PasskeyBridge::handle(hooks, create ? QStringLiteral("passkeyCreate") : QStringLiteral("passkeyGet"), args,
        QStringLiteral("Chromium"), allowAll, [&](const VaultJson::Json& json) {
            ++answers;
            answer = json;
        });
    if (answers != 1)
        std::abort();
    const std::string text = answer.dump();
    // Made keys are never handed out: without the vault's space nothing is saved.
    if (create && text.find("attestationObject") != std::string::npos)
        std::abort();
    if (!create && text.find("signature") != std::string::npos && args.value(0).toLower() != QStringLiteral("example.com"))
        std::abort();
    return 0;
}
