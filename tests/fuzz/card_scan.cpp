// Any recognised lines as a card: whatever is read as a payment card has a number that passes
// the check, and a passport read from its machine-readable zone always carries its five fixed
// labels (a card only hinted to be a passport is read as any other card of that kind).
#include "core/cards/VaultCardScan.h"
#include "core/cards/VaultCards.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the hint: none or one of the thirteen kinds.
    const int pick = data[0] % 14;
    const std::optional<VaultCardKind> hint = pick == 13 ? std::nullopt : std::optional(VaultCardKind(pick));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QStringList lines = text.split(u'\n');
    const VaultCardScan::Found found = VaultCardScan::read(lines, hint);
    if (found.kind == VaultCardKind::bank && found.fields.contains(QStringLiteral("Card number"))
        && !VaultCards::luhn(found.fields.value(QStringLiteral("Card number"))))
        __builtin_trap();
    if (found.kind == VaultCardKind::passport && hint != VaultCardKind::passport) {
        for (const char* label : {"Full name", "Number", "Nationality", "Date of birth", "Expires"})
            if (!found.fields.contains(QLatin1String(label)))
                __builtin_trap();
    }
    VaultCards::problem(text);
    VaultCards::format(text);
    VaultCards::expiryState(text, QDateTime::fromSecsSinceEpoch(0));
    return 0;
}
