// The leak look-up's range answer, whatever the service sends: reading it never crashes; what it
// reads as leaked are suffixes of 35 hex digits in upper case, and writing them out again as a
// range list reads back to the same set. An answer that reads is never empty of lines.
#include "health/VaultLeaks.h"

#include <QStringDecoder>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (utf8.hasError()) // as the look-up reads its answer
        text.clear();
    const std::optional<QSet<QString>> leaked = VaultHealth::readRange(text);
    if (!leaked)
        return 0;
    QString again;
    for (const QString& suffix : *leaked) {
        if (suffix.size() != 35 || suffix != suffix.toUpper())
            std::abort();
        for (const QChar c : suffix)
            if (!c.isDigit() && (c < u'A' || c > u'F'))
                std::abort();
        again += suffix + QStringLiteral(":1\r\n");
    }
    // A list of padding alone reads as no leaks.
    again += QStringLiteral("00000000000000000000000000000000000:0\r\n");
    if (VaultHealth::readRange(again) != leaked)
        std::abort();
    return 0;
}
