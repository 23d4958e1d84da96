// Elementary functions of the GPU kernel module.  A CUDA driver loads no module that calls a
// function it does not define, and the vendor's device library is not used, so the module
// carries its own exp, log and pow.  Each is evaluated in double precision (series after range
// reduction to a few units in 2^-50) and rounded once to single precision, which gives the
// correctly rounded result but for arguments within about 2^-25 of a single-precision ulp of a
// rounding boundary; the host's libm differs from that by at most one ulp.
#pragma once

#include <cstdint>

#include "fvc/include/fvc_hd.hpp"

namespace fvc_math {

constexpr double ln2_hi = 6.93147180369123816490e-01;  // ln 2 with its last 32 bits clear
constexpr double ln2_lo = 1.90821492927058770002e-10;  // ln 2 - ln2_hi
constexpr double inv_ln2 = 1.44269504088896338700e+00;

FVC_HD inline double bits_to_double(uint64_t b) { return __builtin_bit_cast(double, b); }
FVC_HD inline uint32_t float_bits(float x) { return __builtin_bit_cast(uint32_t, x); }

/// e^t for |t| <= 200: t = k ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series to r^13
/// (truncation below 2^-57), times 2^k.
FVC_HD inline double exp_d(double t) {
  const double kd = __builtin_floor(t * inv_ln2 + 0.5);
  const double r = (t - kd * ln2_hi) - kd * ln2_lo;
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const int64_t k = static_cast<int64_t>(kd);
  return p * bits_to_double(static_cast<uint64_t>(k + 1023) << 52);
}

/// ln x of a positive finite single-precision x: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
/// ln m = 2 atanh(s), s = (m - 1)/(m + 1), |s| < 0.172, by its series to s^25.
FVC_HD inline double log_d(float x) {
  uint32_t b = float_bits(x);
  int32_t e = 0;
  if (b < 0x00800000u) {  // subnormal: scale by 2^24 first
    b = float_bits(x * 16777216.0f);
    e = -24;
  }
  e += static_cast<int32_t>(b >> 23) - 127;
  double m = static_cast<double>(__builtin_bit_cast(float, (b & 0x007FFFFFu) | 0x3F800000u));
  if (m > 1.4142135623730951) {
    m = m * 0.5;
    e += 1;
  }
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double p = 1.0 / 25.0;
  p = p * s2 + 1.0 / 23.0;
  p = p * s2 + 1.0 / 21.0;
  p = p * s2 + 1.0 / 19.0;
  p = p * s2 + 1.0 / 17.0;
  p = p * s2 + 1.0 / 15.0;
  p = p * s2 + 1.0 / 13.0;
  p = p * s2 + 1.0 / 11.0;
  p = p * s2 + 1.0 / 9.0;
  p = p * s2 + 1.0 / 7.0;
  p = p * s2 + 1.0 / 5.0;
  p = p * s2 + 1.0 / 3.0;
  p = p * s2 + 1.0;
  const double ed = static_cast<double>(e);
  return (ed * ln2_hi + 2.0 * s * p) + ed * ln2_lo;
}

FVC_HD inline bool is_nan(float x) { return x != x; }
constexpr float inf = __builtin_huge_valf();

FVC_HD inline float exp(float x) {
  if (is_nan(x)) return x;
  if (x > 100.0f) return inf;
  if (x < -110.0f) return 0.0f;
  return static_cast<float>(exp_d(static_cast<double>(x)));
}

FVC_HD inline float log(float x) {
  if (is_nan(x) || x == inf) return x;
  if (x == 0.0f) return -inf;
  if (x < 0.0f) return __builtin_nanf("");
  return static_cast<float>(log_d(x));
}

/// 0 for a y that is not an integer, 1 for an even and 2 for an odd integer.
FVC_HD inline int integer_kind(float y) {
  const float a = y < 0.0f ? -y : y;
  if (a >= 16777216.0f) return 1;  // every float this large is an even integer
  if (__builtin_floorf(a) != a) return 0;
  return static_cast<int64_t>(a) % 2 == 0 ? 1 : 2;
}

/// x^y with the special values of C's pow.
FVC_HD inline float pow(float x, float y) {
  if (y == 0.0f || x == 1.0f) return 1.0f;
  if (is_nan(x) || is_nan(y)) return x + y;
  const float ax = x < 0.0f ? -x : x;
  if (y == inf || y == -inf) {
    if (ax == 1.0f) return 1.0f;
    return (ax > 1.0f) == (y > 0.0f) ? inf : 0.0f;
  }
  const int kind = integer_kind(y);
  const bool negative = __builtin_signbit(x) && kind == 2;  // an odd power keeps the sign
  if (x == 0.0f || ax == inf) {
    const bool big = (x == 0.0f) == (y < 0.0f);
    const float r = big ? inf : 0.0f;
    return negative ? -r : r;
  }
  if (x < 0.0f && kind == 0) return __builtin_nanf("");
  double t = static_cast<double>(y) * log_d(ax);
  if (t > 200.0) t = 200.0;
  if (t < -200.0) t = -200.0;
  const float r = static_cast<float>(exp_d(t));
  return negative ? -r : r;
}

}  // namespace fvc_math
