#pragma once
// Starting a program of ours as a new, independent process: started directly (no shell, so no
// argument is ever read as a command), not waited for, and left running when we quit.
#include <QString>
#include <QStringList>

namespace Relaunch {

// False when the program could not be started.
bool start(const QString& program, const QStringList& arguments);

} // namespace Relaunch
