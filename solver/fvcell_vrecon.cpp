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
#include "fvc/include/fvlayer_arith.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {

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
      for (int32_t k = 2; k <= nu; ++k) {
        const float u = U(k, c);
        const float d = fvlayer_arith::tvd_half_jump(u, U(k, c - 1), U(k, c + 1), dZ(c - 1), dZ(c), dZ(c + 1), lim,
                                                     k > 3, am, as);
        ukz(k, 1, c) = u + d;
        ukz(k, 2, c) = u - d;
      }
    }
  }
}

}  // namespace fvcell_mod
