#pragma once
// What this computer tells about itself, for the device record other devices see: its host name
// and the firmware's product name. Either is empty when the system does not show it.
#include <QString>

namespace DeviceInfo {

QString hostName();
// The hardware model: the firmware's product name where the kernel shows it (the DMI table).
QString hardwareModel();

} // namespace DeviceInfo
