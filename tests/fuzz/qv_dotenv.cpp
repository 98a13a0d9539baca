// qv reads the project's keys as a .env text before it hands them to a program: any text either
// reads as assignments with non-empty names free of "=" and line breaks, or not at all; a value
// that reads, written by the Rariv's own .env writer, reads back the same.
#include "core/apikeys/VaultKeys.h"
#include "qv/Client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The writer turns the rarer line breaks into "\n" on purpose, so those values can't come back
// unchanged.
bool hasRareBreak(const QString& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto keys = QvClient::parseDotenv(text);
    if (!keys)
        return 0;
    for (const auto& [name, value] : *keys) {
        if (name.isEmpty() || name.contains(QLatin1Char('=')) || name.contains(QLatin1Char('\n')))
            std::abort();
        QvClient::refusedName(name);
        if (hasRareBreak(value))
            continue;
        VaultEntry entry;
        entry.record = VaultRecord(VaultRecord::Kind::secret, QStringLiteral("Key"),
            QList<VaultRecord::Field> {{QStringLiteral("Name"), QStringLiteral("KEY")}, {QStringLiteral("Value"), value, true}});
        const auto again = QvClient::parseDotenv(VaultKeys::dotenv({entry}));
        if (!again || again->size() != 1 || again->first().second != value)
            std::abort();
    }
    return 0;
}
