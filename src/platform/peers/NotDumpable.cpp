/*
 * Clears the calling process's dumpable flag through one prctl call.
 */
#include "platform/peers/NotDumpable.h"

#include <sys/prctl.h>

namespace NotDumpable {

bool closeToOtherPrograms()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace NotDumpable
