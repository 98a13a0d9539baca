// The lists of the maker's apps turned off and connected, in the application's settings file:
// whatever the file holds, each reads as a list or as empty, and turning an app off or on changes
// that app alone.
#include "FuzzIni.h"
#include "app/launch/AppConfig.h"
#include "siblings/QNTrust.h"

#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_trust_list {

// The application's own settings file, in the fuzz folder rather than the person's.
const QString& settingsFile()
{
    static const QString path = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fuzzFolder()));
        AppConfig::resetDefaultsForTesting();
        const auto* ini = dynamic_cast<IniSettingsStore*>(&AppConfig::defaults());
        return ini ? ini->path() : QString();
    }();
    return path;
}

QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace fuzz_trust_list

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_trust_list;
    if (settingsFile().isEmpty())
        std::abort();
    fuzzWrite(settingsFile(), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QSet<QString> before = asSet(QNTrust::turnedOff());
    (void)QNTrust::connected();
    const QString app = QStringLiteral("com.quenor.kadle");
    QNTrust::setTurnedOff(app, true);
    QSet<QString> expected = before;
    expected.insert(app);
    if (!QNTrust::isTurnedOff(app) || asSet(QNTrust::turnedOff()) != expected)
        std::abort();
    QNTrust::setTurnedOff(app, false);
    expected.remove(app);
    if (QNTrust::isTurnedOff(app) || asSet(QNTrust::turnedOff()) != expected)
        std::abort();
    return 0;
}
