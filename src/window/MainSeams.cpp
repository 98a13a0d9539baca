#include "window/MainSeams.h"

MainSeams& mainSeams()
{
    static MainSeams seams;
    return seams;
}
