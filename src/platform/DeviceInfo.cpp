/*
 * Looks up the host name through Qt and the hardware model in sysfs.
 */
#include "platform/DeviceInfo.h"

#include <QFile>
#include <QSysInfo>

namespace DeviceInfo {

QString hostName()
{
    return QSysInfo::machineHostName();
}

QString hardwareModel()
{
    QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimming drops the newline sysfs puts at the end.
    return QString::fromUtf8(file.read(256)).trimmed();
}

} // namespace DeviceInfo
