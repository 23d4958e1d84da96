// Time integration of one layered water column.
//
// The unknowns are the layer contents x = U dZ / h (amount per unit plan area).  Horizontal flux
// totals, sources and the vertical advective flux are explicit; vertical diffusion is split into
// an explicit half (the diffusive flux FvV of the start of the step) and an implicit half, one
// tridiagonal system per variable solved by the Thomas algorithm; the bed friction factor acts
// on the bottom layer's momentum with the same theta weighting as in a depth-averaged cell.  The
// implicit matrix has unit column sums, so the diffusion conserves the column's content, and
// with Nu >= 0 and Sf <= 0 its diagonal stays dominant (no pivoting).  A column not deeper than
// h3d is one well-mixed cell: every layer takes the column's depth-averaged result.
#include <algorithm>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "fvc/include/fvlayer_arith.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {

namespace {

/// Working storage of the calling thread, grown to the largest column seen and then reused.
std::vector<float>& scratch(size_t n) {
  thread_local std::vector<float> w;
  if (w.size() < n) w.resize(n);
  return w;
}

}  // namespace

void timeint_3d(const layer_column& c, float dt) {
  const int32_t nu = c.nu, n = c.n, nv = nu - 1;
  if (n < 1 || nv < 1) return;
  const float h0 = c.u[0];
  const float hn = h0 + c.dh;
  const float theta = fvglobal_mod::theta_s;
  const fvlayer_arith::column col{nu, n, c.u, c.dz, c.dznew, c.nuv, c.f, c.fiv, c.fvv, c.s, c.sf, c.carry};
  if (!(hn > fvglobal_mod::h3d)) {
    // one well-mixed cell
    for (int32_t v = 2; v <= nu; ++v) fvlayer_arith::mixed_variable(col, v, dt, h0, hn, theta, fvglobal_mod::hwet);
    for (int32_t k = 0; k < n; ++k) c.u[static_cast<size_t>(k) * nu] = hn;
    return;
  }
  float* w = scratch(4 * static_cast<size_t>(n)).data();
  const float hN = std::max(hn, fvlayer_arith::eps);
  for (int32_t v = 2; v <= nu; ++v) fvlayer_arith::deep_variable(col, v, dt, h0, hN, theta, w);
  for (int32_t k = 0; k < n; ++k) c.u[static_cast<size_t>(k) * nu] = hN;
}

}  // namespace fvcell_mod
