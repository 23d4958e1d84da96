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
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {

namespace {

constexpr float eps = 1.1920929e-7f;  // 2^-23: floor of the new depth

/// Amount per unit area dZ U / h of a layer.  A column that was empty (h0 = 0, as a dry column
/// that has just been wetted from its side) holds nothing, rather than 0/0.
inline float content(float u, float dz, float h0) { return h0 > 0.0f ? u * dz / h0 : 0.0f; }

/// Working storage of the calling thread, grown to the largest column seen and then reused.
std::vector<float>& scratch(size_t n) {
  thread_local std::vector<float> w;
  if (w.size() < n) w.resize(n);
  return w;
}

/// A column of at most h3d: momentum with semi-implicit friction, scalars explicit, all layers
/// mixed.  X, SF, SS: per variable 2..NU, the column content and the summed fluxes and sources.
void mixed_column(const layer_column& c, float dt, float h0, float hn) {
  const int32_t nu = c.nu, n = c.n, nv = nu - 1;
  std::vector<float>& w = scratch(3 * static_cast<size_t>(nv));
  float* X = w.data();
  float* SF = X + nv;
  float* SS = SF + nv;
  for (int32_t v = 0; v < nv; ++v) X[v] = SF[v] = SS[v] = 0.0f;
  for (int32_t k = 0; k < n; ++k) {
    const size_t o = static_cast<size_t>(k) * nu + 1;
    for (int32_t v = 0; v < nv; ++v) {
      X[v] += content(c.u[o + v], c.dz[k], h0);
      SF[v] += c.f[o + v];
      SS[v] += c.s[o + v];
    }
  }
  const float theta = fvglobal_mod::theta_s;
  for (int32_t v = 0; v < std::min(nv, 2); ++v) {
    if (hn > fvglobal_mod::hwet) {
      X[v] = (X[v] - dt * (SF[v] - SS[v] - theta * c.sf * X[v])) / (1.0f - (1.0f - theta) * dt * c.sf);
    } else {
      X[v] = 0.0f;
    }
  }
  for (int32_t v = 2; v < nv; ++v) X[v] = X[v] - dt * (SF[v] - SS[v]);
  for (int32_t k = 0; k < n; ++k) {
    float* u = c.u + static_cast<size_t>(k) * nu;
    u[0] = hn;
    for (int32_t v = 0; v < nv; ++v) u[v + 1] = X[v];
  }
}

}  // namespace

void timeint_3d(const layer_column& c, float dt) {
  const int32_t nu = c.nu, n = c.n, nv = nu - 1;
  if (n < 1 || nv < 1) return;
  const float h0 = c.u[0];
  const float hn = h0 + c.dh;
  if (!(hn > fvglobal_mod::h3d)) {
    mixed_column(c, dt, h0, hn);
    return;
  }
  const size_t m = static_cast<size_t>(nv) * n;
  std::vector<float>& w = scratch(4 * m);
  float* A = w.data();
  float* B = A + m;
  float* C = B + m;
  float* D = C + m;
  // entry (v, k) of the systems, v = 2..NU, k = 1..n; face values of face k (1 = surface)
  const auto at = [nv](int32_t v, int32_t k) { return static_cast<size_t>(k - 1) * nv + (v - 2); };
  const auto U = [&](int32_t v, int32_t k) -> float& { return c.u[static_cast<size_t>(k - 1) * nu + (v - 1)]; };
  const auto byface = [&](const float* a, int32_t v, int32_t k) { return a[at(v, k)]; };
  const auto fiv = [&](int32_t v, int32_t k) { return c.fiv[static_cast<size_t>(k - 1) * nu + (v - 1)]; };
  const auto cell_value = [&](const float* a, int32_t v, int32_t k) {
    return a[static_cast<size_t>(k - 1) * nu + (v - 1)];
  };

  // 1. layer contents with the thicknesses of the start of the step
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t v = 2; v <= nu; ++v) U(v, k) = content(U(v, k), c.dz[k - 1], h0);
  }
  // 2. half-implicit diffusion and the explicit terms; the bed face (n + 1) takes no part
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t v = 2; v <= nu; ++v) {
      const float ek = k >= 2 ? dt * byface(c.nuv, v, k) / (c.dznew[k - 2] + c.dznew[k - 1]) : 0.0f;
      const float ek1 = k <= n - 1 ? dt * byface(c.nuv, v, k + 1) / (c.dznew[k - 1] + c.dznew[k]) : 0.0f;
      const size_t e = at(v, k);
      B[e] = 1.0f + (ek + ek1) / c.dznew[k - 1];
      A[e] = k >= 2 ? -ek / c.dznew[k - 2] : 0.0f;
      C[e] = k <= n - 1 ? -ek1 / c.dznew[k] : 0.0f;
      const float fi_below = k < n ? fiv(v, k + 1) : 0.0f;
      const float fv_below = k < n ? byface(c.fvv, v, k + 1) : 0.0f;
      const float vert = fiv(v, k) - fi_below + 0.5f * (byface(c.fvv, v, k) - fv_below);
      // the vertical fluxes carry the factor h; an empty column has none to exchange
      const float vh = h0 > 0.0f ? vert / h0 : 0.0f;
      D[e] = U(v, k) - dt * (cell_value(c.f, v, k) - cell_value(c.s, v, k) + vh);
    }
  }
  // 3. bed friction on the bottom layer's momentum
  const float theta = fvglobal_mod::theta_s;
  for (int32_t v = 2; v <= std::min(nu, 3); ++v) {
    const size_t e = at(v, n);
    B[e] = B[e] - (1.0f - theta) * dt * c.sf;
    D[e] = D[e] + theta * dt * c.sf * U(v, n);
  }
  // 4. Thomas algorithm: elimination downward, substitution upward (x' into D)
  for (int32_t k = 1; k <= n - 1; ++k) {
    for (int32_t v = 2; v <= nu; ++v) {
      const size_t e = at(v, k), e1 = at(v, k + 1);
      const float mk = A[e1] / B[e];
      B[e1] = B[e1] - mk * C[e];
      D[e1] = D[e1] - mk * D[e];
    }
  }
  for (int32_t v = 2; v <= nu; ++v) D[at(v, n)] = D[at(v, n)] / B[at(v, n)];
  for (int32_t k = n - 1; k >= 1; --k) {
    for (int32_t v = 2; v <= nu; ++v) {
      const size_t e = at(v, k);
      D[e] = (D[e] - C[e] * D[at(v, k + 1)]) / B[e];
    }
  }
  // 5. new state from the new contents and thicknesses
  const float hN = std::max(hn, eps);
  for (int32_t k = 1; k <= n; ++k) {
    U(1, k) = hN;
    for (int32_t v = 2; v <= nu; ++v) U(v, k) = D[at(v, k)] * hN / c.dznew[k - 1];
  }
}

}  // namespace fvcell_mod
