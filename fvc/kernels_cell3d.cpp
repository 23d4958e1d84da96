// CPU kernels of the layered cell steps: the layered time integration with its column solver,
// the transport-mode update, the vertical fluxes, the horizontal and vertical reconstruction, the
// external-mode start, the bed slope, the vertical viscosity factors and bounds, and the global
// source.  The arithmetic that the host loops also do comes from the shared headers, so the two
// paths give the same bits.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvlayer_arith.hpp"
#include "fvc/include/fvrecon_arith.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

namespace {

using fvcell_arith::eps;
using fvrecon_arith::pair;

constexpr int32_t kMaxColumnLayers = 128;  // layers the column solver holds rows for
constexpr int32_t kMaxSides = 4;
constexpr int32_t kMaxReconstructed = 103;  // depth, momentum and at most 100 scalars

inline size_t at(int32_t i, int32_t nu) { return static_cast<size_t>(i - 1) * static_cast<size_t>(nu); }
inline bool is_set(int32_t flag) { return (flag & 1) != 0; }

/// Layer faces of column c (1-based) whose first layer cell is t: the surface face's position
/// (0-based) in the face arrays; layer k's lower face is that plus k + 1.
inline size_t surface_face(int32_t c, int32_t t) { return static_cast<size_t>(t + c - 2); }

/// Element of variable m (2..nu) of layer face f (0-based) in a face array of variables 2..nu.
inline size_t face_var(size_t f, int32_t m, int32_t nu) {
  return f * static_cast<size_t>(nu - 1) + static_cast<size_t>(m - 2);
}

/// Element of variable m (2..nu) on side (1 top, 2 bottom) of layer cell i in cell%Ukz.
inline size_t ukz_at(int32_t i, int32_t side, int32_t m, int32_t nu) {
  return (static_cast<size_t>(i - 1) * 2 + static_cast<size_t>(side - 1)) * static_cast<size_t>(nu - 1) +
         static_cast<size_t>(m - 2);
}

/// The column carries its layers separately: its new depth exceeds h3d.
inline bool deep(const float* U, const float* dh, int32_t c, int32_t t, int32_t nu) {
  return U[at(t, nu)] + dh[c - 1] > hc_h3d;
}

/// New thickness of layer k of column c (n layers, new depth h) by the vertical mesh; without
/// the mesh arrays the layers share the depth equally.
inline float new_thickness(int32_t k, int32_t n, int32_t s, float h, float zb, const float* z,
                           const float* dz) {
  if (n == 1) return h;
  if (hc_vert_mesh_typ != 0) {
    return z != nullptr && dz != nullptr ? fvlayer_arith::zlayer_thickness(k, n, s, h, zb, z, dz)
                                         : h / static_cast<float>(n);
  }
  return dz != nullptr ? h * dz[k] : h / static_cast<float>(n);
}

/// A vanishing pivot of the column solve is only reported; the solve goes on.
void report_small_pivot(float b) { std::printf("Gotcha B = %e\n", static_cast<double>(b)); }

}  // namespace

// Layered time integration ---------------------------------------------------------------------

void cpu_timeint_3d(int32_t m, int32_t nu, int32_t n, float sf, float dt, float hN, float h0, float* U,
                    const float* dZ, const float* dZNew, const float* F, const float* S, const float* FiV,
                    const float* Nu, const float* FvV) {
  const fvlayer_arith::column col{nu, n, U, dZ, dZNew, Nu, F, FiV, FvV, S, sf};
  if (!(hN > hc_h3d)) {
    fvlayer_arith::mixed_variable(col, m, dt, h0, hN, hc_theta_S, hc_hWet);
    return;
  }
  float work[4 * kMaxColumnLayers];
  fvlayer_arith::deep_variable(col, m, dt, h0, hN, hc_theta_S, work, report_small_pivot);
}

void cpu_cell_timeint_3d(float* U, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                         const float* Sf, const float* dZ, const float* hNew, const float* dZNew,
                         const float* F, const float* S, const float* FiV, const float* Nu, const float* FvV,
                         int32_t nu, int32_t nc2, float dt) {
  const int64_t nw = int64_t{nu} * nc2;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t c = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (m == 1 || !is_set(stat[c - 1])) continue;
    const int32_t t = idx3[c - 1], n = NL[c - 1];
    const float h = hNew[c - 1];
    if (n == 1) {
      const size_t p = at(t, nu) + static_cast<size_t>(m - 1);
      if (m <= 3) {
        U[p] = h > hc_hWet ? fvcell_arith::momentum_step(U[p], F[p], S[p], Sf[c - 1], hc_theta_S, dt) : 0.0f;
      } else {
        U[p] = fvcell_arith::scalar_step(U[p], F[p], S[p], dt);
      }
      continue;
    }
    // A deeper column than the solver holds rows for is left to the host.
    if (n < 1 || n > kMaxColumnLayers) continue;
    const size_t fo = surface_face(c, t);
    cpu_timeint_3d(m, nu, n, Sf[c - 1], dt, h, U[at(t, nu)], U + at(t, nu), dZ + (t - 1), dZNew + (t - 1),
                   F + at(t, nu), S + at(t, nu), FiV + fo * static_cast<size_t>(nu),
                   Nu + fo * static_cast<size_t>(nu - 1), FvV + fo * static_cast<size_t>(nu - 1));
  }
}

// Transport-mode update --------------------------------------------------------------------------

void cpu_cell_transport_mode_update1(float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
                                     const int32_t* idx3, const float* A, const float* B, const float* Zb,
                                     const float* z, const float* dz, int32_t ncomp, int32_t nc3, int32_t s,
                                     float x) {
  for (int32_t i = 1; i <= nc3; ++i) {
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    // the depth of the column from its surface cell's records
    const float h = (1.0f - x) * A[at(t, ncomp)] + x * B[at(t, ncomp)];
    if (i == t) hNew[c - 1] = h;
    dZNew[i - 1] = new_thickness(i - t, n, s, h, Zb[c - 1], z, dz);
  }
}

void cpu_cell_transport_mode_update2(float* U, const int32_t* idx2, const float* hNew, const float* dZ,
                                     const float* dZNew, const float* A, const float* B, int32_t nu,
                                     int32_t ncomp, int32_t nc3, float x) {
  const float o = std::max(hc_hDry / 10.0f, eps);
  const int32_t nvar = std::min(ncomp, nu);
  const int64_t nw = int64_t{nu} * nc3;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (m == 1) continue;
    const int32_t c = idx2[i - 1];
    const float hN = hNew[c - 1], h_old = U[at(i, nu)], dz_old = dZ[i - 1];
    float& u = U[at(i, nu) + static_cast<size_t>(m - 1)];
    if (m <= 3 && hN < hc_hWet) {
      u = 0.0f;
    } else if (m <= nvar) {
      const size_t p = at(i, ncomp) + static_cast<size_t>(m - 1);
      u = (1.0f - x) * A[p] + x * B[p];
    } else {
      // the model's own scalars keep their concentration in the new thickness
      u = (h_old > o && hN > o && dz_old > 0.0f) ? u * dZNew[i - 1] / dz_old : 0.0f;
    }
  }
}

void cpu_cell_transport_mode_update3(float* U, float* dZ, const int32_t* idx2, const float* hNew,
                                     const float* dZNew, int32_t nu, int32_t nc3) {
  for (int32_t i = 1; i <= nc3; ++i) {
    U[at(i, nu)] = hNew[idx2[i - 1] - 1];
    dZ[i - 1] = dZNew[i - 1];
  }
}

// Vertical fluxes ------------------------------------------------------------------------------

void cpu_cell_vert_flux1(float* FiV, float* cfl_dt, float* Wprim, const int32_t* NL, const int32_t* idx3,
                         const float* dh, const float* dZ, const float* U, const float* F, const float* S,
                         const float* Ukz, int32_t nu, int32_t count, int32_t s, float dt) {
  for (int32_t c = 1; c <= count; ++c) {
    const int32_t k0 = idx3[c - 1], n = NL[c - 1];
    const size_t f0 = surface_face(c, k0);
    if (n < 1) continue;
    if (!deep(U, dh, c, k0, nu)) {
      for (int32_t k = 2; k <= n; ++k) {
        const size_t f = f0 + static_cast<size_t>(k - 1);
        for (int32_t v = 1; v <= nu; ++v) FiV[f * nu + static_cast<size_t>(v - 1)] = 0.0f;
        cfl_dt[f] = 9999.0f;
      }
      for (int32_t k = 1; k <= n; ++k) Wprim[k0 + k - 2] = 0.0f;
      continue;
    }
    // the surface layers take up the rise of the water surface in proportion to their thickness
    const int32_t ns = std::min(s, n);
    float sum_s = 0.0f;
    for (int32_t k = 1; k <= ns; ++k) sum_s += dZ[k0 + k - 2];
    float below = 0.0f;
    for (int32_t k = n; k >= 2; --k) {
      const int32_t j = k0 + k - 1;
      const size_t f = f0 + static_cast<size_t>(k - 1);
      float q = below + S[at(j, nu)] - F[at(j, nu)];
      if (k <= ns) q = q - (dh[c - 1] / dt) * dZ[j - 1] / sum_s;
      FiV[f * nu] = q;
      cfl_dt[f] = std::min(dZ[j - 1], dZ[j - 2]) / std::max(std::fabs(q), 1.0e-6f);
      for (int32_t v = 2; v <= nu; ++v) {
        FiV[f * nu + static_cast<size_t>(v - 1)] =
            q >= 0.0f ? q * Ukz[ukz_at(j, 1, v, nu)] : q * Ukz[ukz_at(j - 1, 2, v, nu)];
      }
      Wprim[j - 1] = (q + below) / 2.0f;
      below = q;
    }
    Wprim[k0 - 1] = n >= 2 ? below / 2.0f : 0.0f;
  }
}

void cpu_cell_vert_flux2(float* FvV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                         const float* dh, const float* dZ, const float* U, const float* Uprim,
                         const float* Nu, int32_t nu, int32_t count) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (m == 1) continue;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    // only the interior faces: the lower face of every layer but the bed layer
    if (n < 2 || i - t >= n - 1) continue;
    const size_t f = surface_face(c, t) + static_cast<size_t>(i - t + 1);
    const float dist = (dZ[i - 1] + dZ[i]) / 2.0f;
    // (an empty column filling past h3d in one step has layers of no thickness yet)
    const bool none = !deep(U, dh, c, t, nu) || !(dist > 0.0f);
    const size_t p = face_var(f, m, nu);
    FvV[p] = none ? 0.0f
                  : -Nu[p] * U[at(t, nu)] *
                        (Uprim[at(i, nu) + static_cast<size_t>(m - 1)] -
                         Uprim[at(i + 1, nu) + static_cast<size_t>(m - 1)]) /
                        dist;
  }
}

namespace {

/// Settling of component r through the lower face of layer cell i at speed w with the layer's
/// content u: the total flux limited, the diffusive part taken off again.
inline void settle(float* FiV, const float* FvV, size_t f, int32_t r, int32_t nu, float content, float w,
                   float dz, float dt) {
  float& fi = FiV[f * nu + static_cast<size_t>(r - 1)];
  const float fv = FvV[face_var(f, r, nu)];
  const float u = fi - content * w + fv;
  fi = fvlayer_arith::limit_settling(u, w, dz, dt, hc_theta_adv_flux) - fv;
}

/// The lower face (0-based) of layer cell i when it lies inside a deep column, else none.
inline bool interior_lower_face(const int32_t* NL, const int32_t* idx2, const int32_t* idx3, const float* dh,
                                const float* U, int32_t i, int32_t nu, size_t& f) {
  const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
  if (n < 2 || i - t >= n - 1 || !deep(U, dh, c, t, nu)) return false;
  f = surface_face(c, t) + static_cast<size_t>(i - t + 1);
  return true;
}

}  // namespace

namespace {

/// Settling of the n components r0 .. r0 + n - 1 through the lower faces of layer cells 1..count,
/// one work item per cell and component: speed(i, j) and content(i, r) of component j = r - r0.
template <class Speed, class Content>
void settle_all(float* FiV, const float* FvV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                const float* dh, const float* dZ, const float* U, int32_t nu, int32_t count, float dt,
                int32_t n, int32_t r0, const Speed& speed, const Content& content) {
  if (n <= 0) return;
  const int64_t nw = int64_t{count} * n;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / n) + 1, j = static_cast<int32_t>(w % n);
    size_t f;
    if (!interior_lower_face(NL, idx2, idx3, dh, U, i, nu, f)) continue;
    settle(FiV, FvV, f, r0 + j, nu, content(i, r0 + j), speed(i, j), dZ[i - 1], dt);
  }
}

}  // namespace

void cpu_cell_vert_flux_sed(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                            const float* dh, const float* dZ, const float* U, const float* ws,
                            const float* depfactor, const float* FvV, int32_t nu, int32_t count, float dt) {
  const int32_t nsed = hc_nSed;
  settle_all(
      FiV, FvV, NL, idx2, idx3, dh, dZ, U, nu, count, dt, nsed, hc_jSed1,
      [&](int32_t i, int32_t j) {
        const size_t q = static_cast<size_t>(i - 1) * nsed + static_cast<size_t>(j);
        return ws[q] * depfactor[q];
      },
      [&](int32_t i, int32_t r) { return U[at(i, nu) + static_cast<size_t>(r - 1)]; });
}

void cpu_cell_vert_flux_scalar(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                               const float* dh, const float* dZ, const float* U, const float* Ukz,
                               const float* ws, const float* FvV, int32_t nu, int32_t count, float dt) {
  settle_all(
      FiV, FvV, NL, idx2, idx3, dh, dZ, U, nu, count, dt, hc_nTrace, hc_jTrace1,
      [&](int32_t, int32_t j) { return ws[j]; },
      [&](int32_t i, int32_t r) { return Ukz[ukz_at(i, 2, r, nu)]; });
}

// Horizontal reconstruction ----------------------------------------------------------------------

namespace {

/// The arrays both horizontal reconstructions read.
struct recon_args {
  const int32_t *idx2, *idx3, *stat, *rstat, *NV, *faces;
  const float *U, *Uprim, *Fsign, *Zb, *r, *wts;
  const float *UL, *UR, *ULp, *URp, *fgradU, *fgradUp;
  int32_t nu;
};

/// Face gradient (x, y) of variable k at face f.
inline pair face_grad(const float* g, int32_t f, int32_t k, int32_t nu) {
  const size_t p = (static_cast<size_t>(f - 1) * nu + static_cast<size_t>(k - 1)) * 2;
  return {g[p], g[p + 1]};
}

/// The far state of side face f seen from a cell with orientation sign fs: the right state when
/// the cell is the face's left cell.
inline const float* far_state(const float* L, const float* R, float fs, int32_t f, int32_t nu) {
  return (fs > 0.0f ? R : L) + at(f, nu);
}

/// What the layer cells of one column share.
struct column {
  int32_t c = 0, t = 0, n = 0, ns = 0;  // column, top layer cell, sides, sides with a face
  int32_t s[kMaxSides] = {};            // the sides (1-based) that have a face at the top cell
  pair r[kMaxSides] = {};               // their offsets
  float eta[kMaxSides] = {};            // their far water levels
  float h = 0.0f;                       // column depth
  float a_eta = 0.0f, a_mom = 0.0f;     // factors of the water-level and momentum gradients
};

inline int32_t side_face(const recon_args& a, int32_t j, int32_t i) {
  return a.faces[static_cast<size_t>(i - 1) * 4 + (j - 1)];
}
inline float side_sign(const recon_args& a, int32_t j, int32_t i) {
  return a.Fsign[static_cast<size_t>(i - 1) * 4 + (j - 1)];
}

/// First-order side values of layer cell i; false when its column is not reconstructed further
/// (no reconstruction allowed, too shallow, or a bed above a neighbour's level).  Otherwise col
/// holds the column's sides, offsets and factors, and the gradients of i are zero.
bool prepare(column& col, const recon_args& a, float* Uk, float* gradU, int32_t i) {
  const int32_t nu = a.nu;
  col.c = a.idx2[i - 1];
  col.t = a.idx3[col.c - 1];
  col.n = std::min(a.NV[col.c - 1], kMaxSides);
  for (int32_t j = 1; j <= col.n; ++j)
    std::copy_n(a.U + at(i, nu), nu, Uk + (static_cast<size_t>(i - 1) * 4 + (j - 1)) * nu);
  if (!is_set(a.rstat[col.c - 1])) return false;
  std::fill_n(gradU + at(i, 2 * nu), 2 * nu, 0.0f);
  col.h = a.U[at(col.t, nu)];
  if (hc_hWet > col.h) return false;
  col.ns = 0;
  bool contrast = false, perched = false;
  for (int32_t j = 1; j <= col.n; ++j) {
    const int32_t f = side_face(a, j, col.t);
    if (f == 0) continue;
    const float fs = side_sign(a, j, col.t);
    const float hN = far_state(a.UL, a.UR, fs, f, nu)[0];
    const float etaN = far_state(a.ULp, a.URp, fs, f, nu)[0];
    contrast = contrast || std::min(col.h, hN) < 0.5f * std::fabs(col.h - hN);
    perched = perched || a.Zb[col.c - 1] > etaN;
    col.s[col.ns] = j;
    const size_t rp = (static_cast<size_t>(col.c - 1) * 4 + (j - 1)) * 2;
    col.r[col.ns] = {a.r[rp], a.r[rp + 1]};
    col.eta[col.ns] = etaN;
    ++col.ns;
  }
  col.a_eta = contrast ? 0.0f : hc_alphaR12;
  col.a_mom = contrast ? 0.0f : hc_alphaR22;
  return !perched;
}

/// Bounds of variable k of layer cell i at the faced sides (momentum: the far conserved value;
/// scalars: the column depth times the far concentration), with their offsets; a side without a
/// face at this layer offers no bound.  Returns the number of bounds.
int32_t side_bounds(float* ub, pair* r, const column& col, const recon_args& a, int32_t i, int32_t k) {
  int32_t nb = 0;
  for (int32_t q = 0; q < col.ns; ++q) {
    const int32_t f = side_face(a, col.s[q], i);
    if (f == 0) continue;
    const float fs = side_sign(a, col.s[q], i);
    ub[nb] = k <= 3 ? far_state(a.UL, a.UR, fs, f, a.nu)[k - 1]
                    : col.h * far_state(a.ULp, a.URp, fs, f, a.nu)[k - 1];
    r[nb] = col.r[q];
    ++nb;
  }
  return nb;
}

void limit_var(pair& g, const column& col, const recon_args& a, int32_t i, int32_t k) {
  float ub[kMaxSides];
  pair r[kMaxSides];
  const int32_t nb = side_bounds(ub, r, col, a, i, k);
  fvrecon_arith::limit(g, a.U[at(i, a.nu) + static_cast<size_t>(k - 1)], ub, r, nb);
}

void limit_level(pair& g, const column& col, const recon_args& a) {
  fvrecon_arith::limit(g, a.Uprim[at(col.t, a.nu)], col.eta, col.r, col.ns);
}

/// Store the scaled gradients of layer cell i and its side values.
void finish(float* Uk, float* gradU, const column& col, const recon_args& a, int32_t i, pair* g,
            const pair& g_eta, int32_t nk) {
  const int32_t nu = a.nu;
  g[0] = g_eta;
  for (int32_t k = 2; k <= std::min(3, nk); ++k)
    g[k - 1] = {col.a_mom * g[k - 1][0], col.a_mom * g[k - 1][1]};
  for (int32_t k = 4; k <= nk; ++k) {
    // product rule of h C: h times the concentration gradient plus C times the level gradient
    const float C = a.Uprim[at(i, nu) + static_cast<size_t>(k - 1)];
    g[k - 1] = {hc_alphaR32 * g[k - 1][0] + C * g_eta[0], hc_alphaR32 * g[k - 1][1] + C * g_eta[1]};
  }
  for (int32_t k = 1; k <= nk; ++k) {
    const size_t p = (at(i, nu) + static_cast<size_t>(k - 1)) * 2;
    gradU[p] = g[k - 1][0];
    gradU[p + 1] = g[k - 1][1];
  }
  for (int32_t j = 1; j <= col.n; ++j) {
    const size_t rp = (static_cast<size_t>(col.c - 1) * 4 + (j - 1)) * 2;
    const float rx = a.r[rp], ry = a.r[rp + 1];
    float* uk = Uk + (static_cast<size_t>(i - 1) * 4 + (j - 1)) * nu;
    for (int32_t k = 1; k <= nk; ++k)
      uk[k - 1] = (a.U[at(i, nu) + (k - 1)] + rx * g[k - 1][0]) + ry * g[k - 1][1];
  }
}

/// The face gradient of variable k at face f that a cell uses as its raw gradient: the water
/// level's for k = 1, the conserved gradient for the momentum, the column depth times the
/// primitive gradient for a scalar.
inline pair raw_gradient(const recon_args& a, int32_t k, int32_t f, float h) {
  if (k == 1) return face_grad(a.fgradUp, f, 1, a.nu);
  if (k <= 3) return face_grad(a.fgradU, f, k, a.nu);
  const pair g = face_grad(a.fgradUp, f, k, a.nu);
  return {h * g[0], h * g[1]};
}

/// Both schemes over the layer cells 1..count: the column's water-level gradient level(col),
/// then for every variable k = 2..NU the limited gradient variable(col, i, k), scaled and turned
/// into side values.
template <class Level, class Variable>
void reconstruct(float* Uk, float* gradU, const recon_args& a, int32_t count, const Level& level,
                 const Variable& variable) {
  const int32_t nk = std::min(a.nu, kMaxReconstructed);
  pair g[kMaxReconstructed];
  for (int32_t i = 1; i <= count; ++i) {
    if (!is_set(a.stat[a.idx2[i - 1] - 1])) continue;
    column col;
    if (!prepare(col, a, Uk, gradU, i)) continue;
    pair g_eta = level(col);
    g_eta = {col.a_eta * g_eta[0], col.a_eta * g_eta[1]};
    for (int32_t k = 2; k <= nk; ++k) g[k - 1] = variable(col, i, k);
    finish(Uk, gradU, col, a, i, g, g_eta, nk);
  }
}

}  // namespace

void cpu_cell_reconstruct_lcd(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3,
                              const int32_t* stat, const int32_t* reconstruct_stat, const int32_t* NV,
                              const int32_t* faces, const float* U, const float* Uprim, const float* Fsign,
                              const float* Zb, const float* r, const float* grad_wts, const float* UL,
                              const float* UR, const float* ULp, const float* URp, const float* fgradU,
                              const float* fgradUp, int32_t nu, int32_t count) {
  const recon_args a{idx2, idx3, stat, reconstruct_stat, NV,      faces, U, Uprim, Fsign, Zb, r, grad_wts, UL,
                     UR,   ULp,  URp,  fgradU,           fgradUp, nu};
  // the side-weighted sum of the face gradients, limited
  const auto level = [&](const column& col) {
    pair g{0.0f, 0.0f};
    for (int32_t q = 0; q < col.ns; ++q) {
      const int32_t j = col.s[q];
      const pair fg = raw_gradient(a, 1, side_face(a, j, col.t), 1.0f);
      const float w = grad_wts[static_cast<size_t>(col.t - 1) * 4 + (j - 1)];
      g = {g[0] + w * fg[0], g[1] + w * fg[1]};
    }
    limit_level(g, col, a);
    return g;
  };
  const auto variable = [&](const column& col, int32_t i, int32_t k) {
    pair g{0.0f, 0.0f};
    for (int32_t q = 0; q < col.ns; ++q) {
      const int32_t j = col.s[q];
      const int32_t f = side_face(a, j, i);
      if (f == 0) continue;
      const float w = grad_wts[static_cast<size_t>(i - 1) * 4 + (j - 1)];
      if (k <= 3) {
        const pair fg = face_grad(fgradU, f, k, nu);
        g = {g[0] + w * fg[0], g[1] + w * fg[1]};
      } else {
        const pair fg = face_grad(fgradUp, f, k, nu);
        g = {g[0] + col.h * (w * fg[0]), g[1] + col.h * (w * fg[1])};
      }
    }
    limit_var(g, col, a, i, k);
    return g;
  };
  reconstruct(Uk, gradU, a, count, level, variable);
}

void cpu_cell_reconstruct_mlg(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3,
                              const int32_t* stat, const int32_t* reconstruct_stat, const int32_t* NV,
                              const int32_t* faces, const float* U, const float* Uprim, const float* Fsign,
                              const float* Zb, const float* r, const float* UL, const float* UR,
                              const float* ULp, const float* URp, const float* fgradU, const float* fgradUp,
                              int32_t nu, int32_t count) {
  const recon_args a{idx2, idx3, stat, reconstruct_stat, NV,      faces, U, Uprim, Fsign, Zb, r, nullptr, UL,
                     UR,   ULp,  URp,  fgradU,           fgradUp, nu};
  // every face gradient limited on its own, the steepest kept (the first of equal ones); a
  // faceless side offers a zero candidate
  const auto level = [&](const column& col) {
    pair cand[kMaxSides] = {};
    for (int32_t j = 1; j <= col.n; ++j) {
      const int32_t f = side_face(a, j, col.t);
      cand[j - 1] = f == 0 ? pair{0.0f, 0.0f} : raw_gradient(a, 1, f, 1.0f);
      limit_level(cand[j - 1], col, a);
    }
    return fvrecon_arith::steepest(cand, col.n);
  };
  const auto variable = [&](const column& col, int32_t i, int32_t k) {
    pair cand[kMaxSides] = {};
    for (int32_t j = 1; j <= col.n; ++j) {
      const int32_t f = side_face(a, j, i);
      cand[j - 1] = f == 0 ? pair{0.0f, 0.0f} : raw_gradient(a, k, f, col.h);
      limit_var(cand[j - 1], col, a, i, k);
    }
    return fvrecon_arith::steepest(cand, col.n);
  };
  reconstruct(Uk, gradU, a, count, level, variable);
}

// Vertical reconstruction --------------------------------------------------------------------------

void cpu_cell_reconstruct_vertical_first_order(float* Ukz, const float* U, int32_t nu, int32_t count) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (m == 1) continue;
    Ukz[ukz_at(i, 1, m, nu)] = Ukz[ukz_at(i, 2, m, nu)] = U[at(i, nu) + static_cast<size_t>(m - 1)];
  }
}

void cpu_cell_reconstruct_vertical_tvd(float* Ukz, const int32_t* NL, const int32_t* idx2,
                                       const int32_t* idx3, const float* dZ, const float* U, int32_t nu,
                                       int32_t count) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (m == 1) continue;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    const size_t p = at(i, nu) + static_cast<size_t>(m - 1);
    const float u = U[p];
    // the top and bottom cells of a column stay first order
    if (!(i > t && i < t + n - 1)) {
      Ukz[ukz_at(i, 1, m, nu)] = Ukz[ukz_at(i, 2, m, nu)] = u;
      continue;
    }
    const float d = fvlayer_arith::tvd_half_jump(u, U[p - nu], U[p + nu], dZ[i - 2], dZ[i - 1], dZ[i],
                                                 hc_limiter3, m > 3, hc_alphaR23, hc_alphaR33);
    Ukz[ukz_at(i, 1, m, nu)] = u + d;
    Ukz[ukz_at(i, 2, m, nu)] = u - d;
  }
}

// External-mode start ------------------------------------------------------------------------------

void cpu_cell_reset_external_mode_2d(float* eU, float* edZ, float* eS, float* eSf, int32_t* estat,
                                     const float* U, const float* dZ, const float* S, const float* Sf,
                                     const int32_t* stat, const int32_t* idx2, const int32_t* idx3,
                                     int32_t nue, int32_t nu, int32_t count) {
  for (int32_t i = 1; i <= count; ++i) {
    for (int32_t k = 0; k < 3; ++k) {
      eU[at(i, nue) + k] = U[at(i, nu) + k];
      eS[at(i, nue) + k] = S[at(i, nu) + k];
    }
    edZ[i - 1] = dZ[i - 1];
    const int32_t c = idx2[i - 1];
    if (idx3[c - 1] == i) {
      eSf[c - 1] = Sf[c - 1];
      estat[c - 1] = stat[c - 1];
    }
  }
}

void cpu_cell_reset_external_mode_3d_A(int32_t* estat, float* edZ, float* eU, float* eS, const int32_t* NL,
                                       const int32_t* idx3, const int32_t* stat, const float* dZ,
                                       const float* U, const float* S, int32_t nue, int32_t nu,
                                       int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    const int32_t t = idx3[c - 1];
    const float h = U[at(t, nu)];
    float* eu = eU + at(c, nue);
    float* es = eS + at(c, nue);
    estat[c - 1] = stat[c - 1];
    eu[0] = h;
    edZ[c - 1] = h;
    if (!is_set(stat[c - 1])) {
      eu[1] = eu[2] = 0.0f;
      for (int32_t k = 0; k < nue; ++k) es[k] = 0.0f;
      continue;
    }
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, d = 0.0f, q2 = 0.0f, q3 = 0.0f;
    for (int32_t i = t; i < t + NL[c - 1]; ++i) {
      const float* s = S + at(i, nu);
      const float* u = U + at(i, nu);
      s1 += s[0];
      s2 += s[1];
      s3 += s[2];
      d += dZ[i - 1];
      q2 += u[1] * dZ[i - 1];
      q3 += u[2] * dZ[i - 1];
    }
    es[0] = s1;
    es[1] = s2;
    es[2] = s3;
    d = std::max(d, hc_hDry);
    eu[1] = q2 / d;
    eu[2] = q3 / d;
  }
}

void cpu_cell_reset_external_mode_3d_B(float* eS, const int32_t* NL, const int32_t* idx3, const float* eU,
                                       const float* eSf, const float* dZ, const float* U, const float* Sf,
                                       int32_t nue, int32_t nu, int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    const float* eu = eU + at(c, nue);
    const float h = eu[0];
    if (!(h > hc_h3d)) continue;
    const int32_t b = idx3[c - 1] + NL[c - 1] - 1;
    const float w = dZ[b - 1] / h * Sf[c - 1];
    float* es = eS + at(c, nue);
    es[1] = es[1] + U[at(b, nu) + 1] * w - eu[1] * eSf[c - 1];
    es[2] = es[2] + U[at(b, nu) + 2] * w - eu[2] * eSf[c - 1];
  }
}

// Bed slope -------------------------------------------------------------------------------------

void cpu_cell_gradZb(float* gradZb, const int32_t* active, const int32_t* NV, const int32_t* idx3,
                     const int32_t* adj_cells, const int32_t* faces, const float* grad_wts,
                     const int32_t* face_idx2, const float* face_gradZb, int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    if (!is_set(active[c - 1])) continue;
    const int32_t t = idx3[c - 1];
    // walls take no part: the mean bed slope of the cell's interior sides
    float gx = 0.0f, gy = 0.0f, w = 0.0f;
    for (int32_t j = 0; j < std::min(NV[c - 1], kMaxSides); ++j) {
      const size_t s = static_cast<size_t>(t - 1) * 4 + static_cast<size_t>(j);
      if (adj_cells[s] == 0) continue;
      const int32_t F = face_idx2[faces[s] - 1];
      const float wj = grad_wts[s];
      gx = gx + wj * face_gradZb[static_cast<size_t>(F - 1) * 2];
      gy = gy + wj * face_gradZb[static_cast<size_t>(F - 1) * 2 + 1];
      w = w + wj;
    }
    if (w > eps) {
      gx = gx / w;
      gy = gy / w;
    }
    gradZb[static_cast<size_t>(c - 1) * 2] = gx;
    gradZb[static_cast<size_t>(c - 1) * 2 + 1] = gy;
  }
}

// Vertical viscosity factors and bounds ------------------------------------------------------------

void cpu_cell_visc_sed_factor(float* Nu, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* beta, const float* diffactor, int32_t nu, int32_t count) {
  const int32_t nsed = hc_nSed;
  if (nsed <= 0) return;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    if (n < 2 || i - t >= n - 1) continue;
    const size_t f = surface_face(c, t) + static_cast<size_t>(i - t + 1);
    for (int32_t s = 0; s < nsed; ++s) {
      const size_t q = static_cast<size_t>(i - 1) * nsed + static_cast<size_t>(s);
      float& v = Nu[face_var(f, hc_jSed1 + s, nu)];
      v = v * 0.5f * (beta[q] + beta[q + nsed]) * diffactor[q];
    }
  }
}

void cpu_cell_visc_bound(float* Nu, const int32_t* idx2, const int32_t* idx3, const float* visc_limits,
                         const float* diff_limits, int32_t nu, int32_t count) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (m == 1) continue;
    const int32_t c = idx2[i - 1], t = idx3[c - 1];
    const float* lim = (m <= 3 ? visc_limits : diff_limits) + static_cast<size_t>(c - 1) * 2;
    const size_t upper = surface_face(c, t) + static_cast<size_t>(i - t);
    for (size_t f = i == t ? upper : upper + 1; f <= upper + 1; ++f) {
      float& v = Nu[face_var(f, m, nu)];
      v = std::min(std::max(v, lim[0]), lim[1]);
    }
  }
}

void cpu_cell_external_transport_update(float* Nu, const float* A, const float* B, int32_t n, int32_t count,
                                        float x) {
  if (n <= 0) return;
  const double wA = 1.0 - static_cast<double>(x);
  const int64_t nw = int64_t{n} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int64_t f = w / n;
    Nu[w] = static_cast<float>(static_cast<double>(A[f]) * wA + static_cast<double>(B[f] * x));
  }
}

// Global source -----------------------------------------------------------------------------------

namespace {

/// Volume source q into the target layer of entry e (layer k from the surface, the bed layer
/// when the column has fewer), with the concentration conc(m, i) of every scalar m >= 4.
template <class Conc>
void global_source(float* S, int32_t* applied, const int32_t* active, const int32_t* NL, const int32_t* idx3,
                   float q, int32_t k, int32_t nu, int32_t count, const Conc& conc) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t e = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (!is_set(active[e - 1])) continue;
    const int32_t i = idx3[e - 1] + std::min(k, NL[e - 1]) - 1;
    float& s = S[at(i, nu) + static_cast<size_t>(m - 1)];
    if (m == 1) {
      s += q;
      applied[e - 1] = 1;
    } else if (m >= 4) {
      s += q * conc(m, i);
    }
  }
}

}  // namespace

void cpu_cellbc_global_source_bc1(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                                  const int32_t* idx3, const float* source, int32_t k, int32_t nu,
                                  int32_t count) {
  global_source(S, applied, active, NL, idx3, source[0], k, nu, count,
                [&](int32_t m, int32_t) { return source[m - 3]; });
}

void cpu_cellbc_global_source_bc2(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                                  const int32_t* idx3, const float* C, float Q, int32_t k, int32_t nu,
                                  int32_t count) {
  global_source(S, applied, active, NL, idx3, Q, k, nu, count,
                [&](int32_t m, int32_t i) { return C[at(i, nu) + static_cast<size_t>(m - 1)]; });
}

}  // namespace fvc
