#pragma once
// Starting a program of ours as a new, independent process: started directly (no shell, so no
// argument is ever read as a command), not waited for, and left running when we quit.
//
// The new process is told (afterVariable, with our process id) that it follows this one, so that
// it waits for this one to end and take over the single-instance slot, rather than handing its
// start to an instance that is on its way out.
#include <QString>
#include <QStringList>

namespace Relaunch {

inline const char* const afterVariable = "QUENOR_RARIV_AFTER";

// False when the program could not be started.
bool start(const QString& program, const QStringList& arguments);

} // namespace Relaunch
