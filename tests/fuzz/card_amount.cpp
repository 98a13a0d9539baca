// Any page as a checkout: a total found has a known currency code and no grouping commas, and
// an amount that reads as a decimal writes back to the same value.
#include "core/cards/VaultCardUses.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QStringList codes {"GBP", "USD", "EUR", "AED", "SAR", "BHD", "KWD", "QAR", "OMR"};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto total = VaultCardUses::amount(text)) {
        if (!codes.contains(total->currency) || total->amount.contains(u',') || total->amount.isEmpty())
            __builtin_trap();
    }
    if (const auto read = VaultCardUses::Decimal::read(text)) {
        const auto again = VaultCardUses::Decimal::read(read->text());
        if (!again || *again != *read)
            __builtin_trap();
    }
    return 0;
}
