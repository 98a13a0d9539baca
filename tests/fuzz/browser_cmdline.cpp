// The command line of the process that started qv, as a browser's parent check reads it: NUL-
// separated words that whoever started that process chose. Every word the switch check names is
// one of the words it looks at; a switch that runs other programs or loads extensions is found
// wherever it is added and however its letters are cased; a child-process switch always counts;
// an extension is let through only by an id of the lists; the profile a "-profile" names is the
// one read.
#include "platform/peers/BrowserParent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments;
    for (const QByteArray& word : bytes.split('\0'))
        arguments.append(QString::fromLocal8Bit(word));
    const QStringList words = BrowserParent::switchWords(arguments);
    if (const auto found = BrowserParent::foreignSwitch(arguments); found && !words.contains(*found))
        std::abort();
    (void)BrowserParent::childProcess(arguments);

    const QStringList program = arguments.mid(0, 1).isEmpty() ? QStringList {QStringLiteral("/usr/bin/chromium")} : arguments.mid(0, 1);
    const QStringList rest = arguments.mid(1);
    for (const QString& planted : {QStringLiteral("--remote-debugging-port=9222"), QStringLiteral("--Load-Extension=/tmp/x"),
             QStringLiteral("-marionette")}) {
        if (!BrowserParent::foreignSwitch(program + rest + QStringList {planted})
            || !BrowserParent::foreignSwitch(program + QStringList {planted} + rest))
            std::abort();
    }
    if (!BrowserParent::childProcess(program + rest + QStringList {QStringLiteral("--type=renderer")}))
        std::abort();

    const QStringList chromium {QStringLiteral("abcdefghijklmnopabcdefghijklmnop")};
    const QStringList firefox {QStringLiteral("rariv@quenor.example")};
    if (BrowserParent::extensionAllowed(arguments, chromium, firefox)) {
        const bool viaChromium = arguments.size() >= 2
            && arguments.at(1) == QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/");
        const bool viaFirefox = arguments.size() >= 3 && arguments.at(1).endsWith(QLatin1String(".json"))
            && arguments.at(2) == firefox.first();
        if (!viaChromium && !viaFirefox)
            std::abort();
    }

    PeerProcess process;
    process.arguments = arguments;
    process.home = QStringLiteral("/nonexistent-fuzz-home");
    const QStringList profiles = BrowserParent::firefoxProfiles(process);
    process.arguments = program + QStringList {QStringLiteral("-profile"), QStringLiteral("/tmp/chosen")};
    if (BrowserParent::firefoxProfiles(process) != QStringList {QStringLiteral("/tmp/chosen")})
        std::abort();
    (void)profiles;
    return 0;
}
