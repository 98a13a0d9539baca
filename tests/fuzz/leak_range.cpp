// The leak look-up's range answer, whatever the service sends: it is read or refused, never a
// crash, and every suffix read is 35 hexadecimal digits in upper case that the answer names.
#include "health/VaultLeaks.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QSet<QString>> leaked = VaultHealth::readRange(text);
    if (!leaked)
        return 0;
    const QString upper = text.toUpper();
    for (const QString& suffix : *leaked) {
        if (suffix.size() != 35 || !upper.contains(suffix))
            __builtin_trap();
        for (const QChar c : suffix)
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
                __builtin_trap();
    }
    return 0;
}
