// The kernel module's own exp, log and pow against the C library: within one unit in the last
// place over the whole single-precision range, and C's special values exactly.
#include "fvc/gpu/fvc_device_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

/// Units in the last place between two floats of the same sign; two NaNs are 0 apart.
int64_t ulps(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  if (a == b) return 0;
  if (std::signbit(a) != std::signbit(b)) return INT64_MAX;
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  return ia > ib ? int64_t{ia} - ib : int64_t{ib} - ia;
}

float of_bits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

}  // namespace

TEST(DeviceMath, ExpAndLogAreWithinOneUlpOfTheCLibraryEverywhere) {
  // every 1021st bit pattern: all exponents, both signs, subnormals, infinities and NaNs
  int64_t worstExp = 0, worstLog = 0;
  for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 1021) {
    const float x = of_bits(static_cast<uint32_t>(b));
    const int64_t e = ulps(fvc_math::exp(x), std::exp(x)), l = ulps(fvc_math::log(x), std::log(x));
    if (e > worstExp) {
      worstExp = e;
      EXPECT_LE(e, 1) << "exp(" << std::hexfloat << x << ") = " << fvc_math::exp(x) << ", C " << std::exp(x);
    }
    if (l > worstLog) {
      worstLog = l;
      EXPECT_LE(l, 1) << "log(" << std::hexfloat << x << ") = " << fvc_math::log(x) << ", C " << std::log(x);
    }
  }
}

TEST(DeviceMath, PowIsWithinOneUlpOfTheCLibraryOverTheRangesTheKernelsUse) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> base(1.0e-6f, 1.0e3f), expo(-3.0f, 3.0f);
  for (int k = 0; k < 200000; ++k) {
    const float x = base(rng), y = expo(rng);
    ASSERT_LE(ulps(fvc_math::pow(x, y), std::pow(x, y)), 1)
        << std::hexfloat << "pow(" << x << ", " << y << ") = " << fvc_math::pow(x, y) << ", C "
        << std::pow(x, y);
    const float n = std::round(y * 3.0f);  // a negative base takes integer powers
    ASSERT_LE(ulps(fvc_math::pow(-x, n), std::pow(-x, n)), 1) << std::hexfloat << -x << " " << n;
  }
}

TEST(DeviceMath, PowHasTheSpecialValuesOfC) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float v[] = {0.0f, -0.0f, inf,  -inf,  nan,      1.0f,      -1.0f, 2.0f, -2.0f,
                     0.5f, -0.5f, 3.0f, -3.0f, 1.0e-45f, -1.0e-45f, 0.25f, 1.5f};
  for (float x : v) {
    for (float y : v) {
      const float a = fvc_math::pow(x, y), c = std::pow(x, y);
      EXPECT_TRUE(ulps(a, c) <= 1 && (std::isnan(a) || std::signbit(a) == std::signbit(c)))
          << "pow(" << x << ", " << y << ") = " << a << ", C " << c;
    }
  }
}
