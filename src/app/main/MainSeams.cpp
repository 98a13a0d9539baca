/*
 * Holds the one MainSeams the application shares, made on first call.
 */
#include "app/main/MainSeams.h"
#include "platform/SeamSlots.h"

MainSeams& mainSeams()
{
    static MainSeams seams;
    return seams;
}

RARIV_INSTALLED(mainSeams())
