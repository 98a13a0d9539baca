// Any bytes as a bank registry: a registry that decodes holds only keys of the accepted forms
// and names that are not empty.
#include "core/banks/VaultBanks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<VaultBanks::Registry> registry = VaultBanks::decode(json);
    if (!registry)
        return 0;
    for (auto country = registry->iban.constBegin(); country != registry->iban.constEnd(); ++country) {
        if (country.key().size() != 2 || country.key() != VaultBanks::compact(country.key()))
            __builtin_trap();
        for (auto code = country->constBegin(); code != country->constEnd(); ++code)
            if (code.key().isEmpty() || code.key() != VaultBanks::compact(code.key()) || code->trimmed().isEmpty())
                __builtin_trap();
    }
    for (auto bic = registry->bic.constBegin(); bic != registry->bic.constEnd(); ++bic)
        if ((bic.key().size() != 8 && bic.key().size() != 11) || bic->trimmed().isEmpty())
            __builtin_trap();
    return 0;
}
