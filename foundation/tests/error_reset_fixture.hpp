// Fixture for tests of routines that raise errors or warnings: the error stack and the warning
// count start clear and are cleared again afterwards.
#pragma once

#include <gtest/gtest.h>

#include "foundation/fverror_mod.hpp"

namespace testutil {

class ErrorResetTest : public ::testing::Test {
 protected:
  void SetUp() override { fverror_mod::reset_for_tests(); }
  void TearDown() override { fverror_mod::reset_for_tests(); }
};

}  // namespace testutil
