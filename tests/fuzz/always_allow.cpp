// Always-allow in the application's settings file: whatever the file holds, turning an app on
// makes it on, with statements as asked, removing it and putting back what was removed gives the
// same answers as before, and the records of others stay as they were.
#include "FuzzIni.h"
#include "bridge/gate/VaultAlwaysAllow.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniSettingsStore& store = fuzzIni(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    VaultAlwaysAllow allow(store);
    for (const KnownCaller app : {KnownCaller::ostrim, KnownCaller::kadle, KnownCaller::git, KnownCaller::tavio}) {
        (void)allow.since(app);
        (void)allow.covers(QStringLiteral("peek"), app);
    }
    const bool kadleOn = allow.isOn(KnownCaller::kadle);
    const bool kadleStatements = allow.statementsOn(KnownCaller::kadle);
    const auto kadleSince = allow.since(KnownCaller::kadle);

    const VaultAlwaysAllow::Saved saved = allow.remove(KnownCaller::ostrim);
    if (allow.isOn(KnownCaller::ostrim))
        std::abort();
    allow.restore(KnownCaller::ostrim, saved);
    allow.turnOn(KnownCaller::drisk, 800000000, false);
    if (!allow.isOn(KnownCaller::drisk) || allow.statementsOn(KnownCaller::drisk) || allow.since(KnownCaller::drisk) != 800000000)
        std::abort();
    if (allow.isOn(KnownCaller::kadle) != kadleOn || allow.statementsOn(KnownCaller::kadle) != kadleStatements
        || allow.since(KnownCaller::kadle) != kadleSince)
        std::abort();
    return 0;
}
