// Command lines and links as the desktop or another program hands them over: each line of the
// input is one argument. Finding our link among them, and telling a quiet link from one that
// brings the window forward, never crash.
#include "app/launch/AppLinks.h"
#include "platform/instance/SingleInstance.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList arguments = text.split(u'\n');
    if (const auto link = SingleInstance::linkFromArguments(arguments))
        AppLinks::isQuiet(QUrl(*link));
    for (const QString& argument : arguments)
        AppLinks::isQuiet(QUrl(argument));
    return 0;
}
