#include "app/main/MainSeams.h"

MainSeams& mainSeams()
{
    static MainSeams seams;
    return seams;
}
