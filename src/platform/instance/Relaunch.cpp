#include "platform/instance/Relaunch.h"

#include <QProcess>

namespace Relaunch {

bool start(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace Relaunch
