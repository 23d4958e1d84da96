// Second-order vertical reconstruction of a layered record: a limited linear profile inside every
// interior layer cell, giving the values at its top and bottom layer faces that the vertical
// advection upwinds and the settling terms read.
//
// The slope limiters are the classic TVD family (minmod, monotonised central, superbee) applied
// to the difference quotients towards the cells above and below.  The scalars' slope is further
// reduced so that neither face value of a non-negative content goes below zero: an advected
// negative concentration would feed the source terms a content that does not exist.
#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {
namespace {

constexpr float thin = 1e-4f;         // floor of layer thicknesses and spacings [m]
constexpr float eps = 1.1920929e-7f;  // 2^-23

/// Limited slope of the quotients tu (to the cell above) and tl (to the cell below); 0 at an
/// extremum, on a flat side or for a value that is not a number.
inline float slope(float tu, float tl, int32_t lim) {
  if (!(tu * tl > 0.0f)) return 0.0f;
  const float a = std::fabs(tu), b = std::fabs(tl);
  float m;
  switch (lim) {
    case 1:
      m = std::min(a, b);
      break;
    case 2:
      m = std::min(std::min(0.5f * (a + b), 2.0f * a), 2.0f * b);
      break;
    case 3:
      m = std::max(std::min(2.0f * a, b), std::min(a, 2.0f * b));
      break;
    default:
      m = 0.0f;  // an unknown limiter keeps the profile flat
      break;
  }
  return tl > 0.0f ? m : -m;
}

}  // namespace

void reconstruct_vertical_tvd(fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  const int32_t lim = fvglobal_mod::limiter[1];
  const float am = fvglobal_mod::alphar[4], as = fvglobal_mod::alphar[5];
  auto& ukz = cell.Ukz;
  const auto& U = cell.U;
  const auto& dZ = cell.dZ;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t t = cell.idx3(i), n = cell.NL(i);
    for (int32_t c = t; c < t + n; ++c) {
      const bool interior = c > t && c < t + n - 1;
      if (!interior) {
        for (int32_t k = 2; k <= nu; ++k) ukz(k, 1, c) = ukz(k, 2, c) = U(k, c);
        continue;
      }
      const float du = std::max(0.5f * (dZ(c - 1) + dZ(c)), thin);
      const float dl = std::max(0.5f * (dZ(c) + dZ(c + 1)), thin);
      const float s2 = 0.5f * std::max(dZ(c), thin);
      for (int32_t k = 2; k <= nu; ++k) {
        const float u = U(k, c);
        const float tu = (U(k, c - 1) - u) / du, tl = (u - U(k, c + 1)) / dl;
        const float sl = slope(tu, tl, lim);
        float d;
        if (k <= 3) {
          d = sl * am * s2;
        } else {
          const float a6 = sl * as;
          const float q = std::min(1.0f, std::max(0.0f, u / std::max(std::fabs(a6) * s2, eps)));
          d = a6 * q * s2;
        }
        ukz(k, 1, c) = u + d;
        ukz(k, 2, c) = u - d;
      }
    }
  }
}

}  // namespace fvcell_mod
