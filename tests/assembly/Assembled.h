#pragma once
// The install sequence of main(), run once for the whole suite: steps that wrap an earlier step
// must not wrap themselves.
#include "assembly/Assembly.h"

namespace test {

inline void assembled()
{
    static const bool once = [] {
        Assembly::install();
        return true;
    }();
    (void)once;
}

} // namespace test
