/*
 * Launches a detached process whose environment is a copy of ours plus one variable;
 * setProcessEnvironment replaces the whole set, so starting from an empty one would lose PATH and
 * the like.
 */
#include "platform/instance/Relaunch.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace Relaunch {

bool start(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(afterVariable), QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

} // namespace Relaunch
