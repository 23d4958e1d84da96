#include <gtest/gtest.h>

#include <bit>

#include "foundation/cpu_lanes.hpp"

namespace {

// The block test agrees with a population count on every mask of eight lanes and on wider masks,
// as the callers pass them (complements cut to eight lanes, lanes left by other tests).
TEST(LaneMasks, AtLeastThreeLanesAsAPopulationCountSays) {
  for (unsigned m = 0; m <= 0xFFFFu; ++m) EXPECT_EQ(fv::three_lanes(m), std::popcount(m) >= 3) << m;
  for (unsigned m : {0x80000000u, 0x80000001u, 0xC0000000u, 0xC0000001u, 0xFFFFFFFFu, 0x00010100u, 0x01010100u})
    EXPECT_EQ(fv::three_lanes(m), std::popcount(m) >= 3) << m;
}

}  // namespace
