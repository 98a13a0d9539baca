#pragma once
// A notice on the desktop (the freedesktop notification service on the session bus), for when the
// person must look at something of ours that could not be put in front of them. Sent without
// waiting for an answer; without a notification service nothing is shown.
#include <QString>

namespace DesktopNotice {

void post(const QString& summary, const QString& body);

} // namespace DesktopNotice
