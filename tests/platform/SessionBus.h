#pragma once
// Tests that need a session bus of their own (and its Secret Service) run only inside
// with-session-bus.sh, which CTest starts as the test "platform_session"; elsewhere they skip, so
// they never write into a developer's real keyring or bus.
#include <gtest/gtest.h>

#include <QtGlobal>

#define RARIV_REQUIRE_PRIVATE_SESSION()                                                                                \
    do {                                                                                                               \
        if (qEnvironmentVariable("RARIV_PRIVATE_SESSION") != QLatin1String("1"))                                       \
            GTEST_SKIP() << "needs a private session bus: run through tests/platform/with-session-bus.sh "             \
                            "(ctest -R platform_session)";                                                             \
    } while (false)
