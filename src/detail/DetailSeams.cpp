#include "detail/DetailSeams.h"

DetailSeams& detailSeams()
{
    static DetailSeams seams;
    return seams;
}
