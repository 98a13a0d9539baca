// One line of a page of keys, as the key reader's line recognisers take it: a heading names
// something, an assignment or setting has a name and a value, and reading the line alone finds at
// most one key, none when the line is a heading, and each with a name and a value.
#include "core/apikeys/VaultKeys.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The reader cuts the text at line breaks and trims spaces and tabs before its recognisers see
    // a line.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
            line.truncate(i);
            break;
        }
    }
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!line.isEmpty() && blank(line.back()))
        line.chop(1);
    while (!line.isEmpty() && blank(line.front()))
        line.remove(0, 1);

    const std::optional<QString> heading = VaultKeys::heading(line);
    if (heading && heading->isEmpty())
        __builtin_trap();
    if (const auto pair = VaultKeys::pair(line)) {
        if (pair->first.isEmpty() || pair->second.isEmpty())
            __builtin_trap();
        const QString value = VaultKeys::unquote(pair->second);
        VaultKeys::looksSecret(pair->first, value);
        VaultKeys::serviceFromName(pair->first);
    }
    VaultKeys::environmentName(line);
    const QList<VaultKeys::Found> found = VaultKeys::read(line, QStringLiteral("Fuzz"));
    if (found.size() > 1 || (heading && !found.isEmpty()))
        __builtin_trap();
    for (const VaultKeys::Found& f : found) {
        if (f.name.isEmpty() || f.value.isEmpty() || f.project != QLatin1String("Fuzz"))
            __builtin_trap();
        if (VaultKeys::service(f.value) && (!f.secret || f.service != VaultKeys::service(f.value)))
            __builtin_trap();
    }
    return 0;
}
