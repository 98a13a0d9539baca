#pragma once
// A test fixture whose body runs in English unless it switches; the language goes back after.
#include "text/VaultL.h"

#include <gtest/gtest.h>

namespace test {

class English : public ::testing::Test {
protected:
    void SetUp() override { VaultL::setArabicForTesting(false); }
    void TearDown() override { VaultL::setArabicForTesting(std::nullopt); }
};

} // namespace test
