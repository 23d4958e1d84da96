// Work items of the layered cell kernels: the layered time integration with its column solver,
// the transport-mode update, the vertical fluxes, the horizontal and vertical reconstruction, the
// external-mode start, the bed slope, the vertical viscosity factors and bounds, and the global
// source (see constants.hpp for the form).  Layer faces: column c with first layer cell t owns
// the faces t + c - 1 (surface, 1-based) to t + c - 1 + NL(c) (bed); FiV holds nu values per
// face, FvV and Nu nu - 1 (variables 2..nu).
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvlayer_arith.hpp"
#include "fvc/include/fvrecon_arith.hpp"
#include "fvc/items/constants.hpp"

namespace fvk {

constexpr int32_t max_column_layers = 128;  ///< layers the column solver holds rows for
constexpr int32_t max_sides = 4;
constexpr int32_t max_reconstructed = 103;  ///< depth, momentum and at most 100 scalars

/// Layer faces of column c (1-based) whose first layer cell is t: the surface face's position
/// (0-based) in the face arrays; layer k's lower face is that plus k + 1.
FVC_HD inline size_t surface_face(int32_t c, int32_t t) { return static_cast<size_t>(t + c - 2); }

/// Element of variable m (2..nu) of layer face f (0-based) in a face array of variables 2..nu.
FVC_HD inline size_t face_var(size_t f, int32_t m, int32_t nu) {
  return f * static_cast<size_t>(nu - 1) + static_cast<size_t>(m - 2);
}

/// Element of variable m (2..nu) on side (1 top, 2 bottom) of layer cell i in cell%Ukz.
FVC_HD inline size_t ukz_at(int32_t i, int32_t side, int32_t m, int32_t nu) {
  return (static_cast<size_t>(i - 1) * 2 + static_cast<size_t>(side - 1)) * static_cast<size_t>(nu - 1) +
         static_cast<size_t>(m - 2);
}

/// The column carries its layers separately: its new depth exceeds h3d.
FVC_HD inline bool deep(const float* U, const float* dh, int32_t c, int32_t t, int32_t nu, float h3d) {
  return U[at(t, nu)] + dh[c - 1] > h3d;
}

/// New thickness of layer k of column c (n layers, new depth h) by the vertical mesh; without
/// the mesh arrays the layers share the depth equally.
FVC_HD inline float new_thickness(const constants& kc, int32_t k, int32_t n, int32_t s, float h, float zb,
                                  const float* z, const float* dz) {
  if (n == 1) return h;
  if (kc.vert_mesh_typ != 0) {
    return z != nullptr && dz != nullptr ? fvlayer_arith::zlayer_thickness(k, n, s, h, zb, z, dz)
                                         : h / static_cast<float>(n);
  }
  return dz != nullptr ? h * dz[k] : h / static_cast<float>(n);
}

// Layered time integration ---------------------------------------------------------------------

/// Column solve of variable m (2..nu) of an n-layer column (n <= max_column_layers) whose slices
/// start at the surface layer and face; hN the new and h0 the old depth.  small_pivot, when
/// given, hears of every vanishing pivot of the solve.
FVC_HD inline void timeint_column(const constants& k, int32_t m, int32_t nu, int32_t n, float sf, float dt,
                                  float hN, float h0, float* U, const float* dZ, const float* dZNew,
                                  const float* F, const float* S, const float* FiV, const float* Nu,
                                  const float* FvV, void (*small_pivot)(float), float* carry = nullptr) {
  const fvlayer_arith::column col{nu, n, U, dZ, dZNew, Nu, F, FiV, FvV, S, sf, carry};
  if (!(hN > k.h3d)) {
    fvlayer_arith::mixed_variable(col, m, dt, h0, hN, k.theta_S, k.hWet);
    return;
  }
  float work[4 * max_column_layers];
  fvlayer_arith::deep_variable(col, m, dt, h0, hN, k.theta_S, work, small_pivot);
}

/// Item (column, variable) of the layered time integration; the depth (variable 1) is set by
/// the copy-in kernel.
/// carry: (nu, nc3) what the single-precision scalars could not take (rows 1 to 3 unused).
struct cell_timeint_3d {
  float *U, *carry;
  const int32_t *NL, *idx3, *stat;
  const float *Sf, *dZ, *hNew, *dZNew, *F, *S, *FiV, *Nu, *FvV;
  int32_t nu, nc2;
  float dt;
  void (*small_pivot)(float) = nullptr;
  FVC_HD int64_t items(const constants&) const { return by(nu, nc2); }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1 || !is_set(stat[c - 1])) return;
    const int32_t t = idx3[c - 1], n = NL[c - 1];
    const float h = hNew[c - 1];
    if (n == 1) {
      const size_t p = at(t, nu) + static_cast<size_t>(m - 1);
      if (m == 2) {
        // both momenta at once: the friction takes the speed
        if (h > k.hWet) {
          fvcell_arith::momentum_pair_step(U[p], U[p + 1], F[p], F[p + 1], S[p], S[p + 1],
                                           fvcell_arith::friction_at_depth(Sf[c - 1], U[at(t, nu)], h), k.theta_S,
                                           dt);
        } else {
          U[p] = U[p + 1] = 0.0f;
        }
      } else if (m == 3) {
        return;
      } else {
        U[p] = fvcell_arith::carried_scalar_step(U[p], F[p], S[p], dt, carry[p]);
      }
      return;
    }
    // A deeper column than the solver holds rows for is left to the host.
    if (n < 1 || n > max_column_layers) return;
    const size_t fo = surface_face(c, t);
    timeint_column(k, m, nu, n, Sf[c - 1], dt, h, U[at(t, nu)], U + at(t, nu), dZ + (t - 1), dZNew + (t - 1),
                   F + at(t, nu), S + at(t, nu), FiV + fo * static_cast<size_t>(nu),
                   Nu + fo * static_cast<size_t>(nu - 1), FvV + fo * static_cast<size_t>(nu - 1),
                   small_pivot, carry + at(t, nu));
  }
};

// Transport-mode update --------------------------------------------------------------------------

/// z and dz may be null.
struct cell_transport_mode_update1 {
  float *hNew, *dZNew;
  const int32_t *NL, *idx2, *idx3;
  const float *A, *B, *Zb, *z, *dz;
  int32_t ncomp, nc3, s;
  float x;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    // the depth of the column from its surface cell's records
    const float h = (1.0f - x) * A[at(t, ncomp)] + x * B[at(t, ncomp)];
    if (i == t) hNew[c - 1] = h;
    dZNew[i - 1] = new_thickness(k, i - t, n, s, h, Zb[c - 1], z, dz);
  }
};

struct cell_transport_mode_update2 {
  float* U;
  const int32_t* idx2;
  const float *hNew, *dZ, *dZNew, *A, *B;
  int32_t nu, ncomp, nc3;
  float x;
  FVC_HD int64_t items(const constants&) const { return by(nu, nc3); }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1) return;
    const float o = std::max(k.hDry / 10.0f, eps);
    const int32_t nvar = std::min(ncomp, nu);
    const int32_t c = idx2[i - 1];
    const float hN = hNew[c - 1], h_old = U[at(i, nu)], dz_old = dZ[i - 1];
    float& u = U[at(i, nu) + static_cast<size_t>(m - 1)];
    if (m <= 3 && hN < k.hWet) {
      u = 0.0f;
    } else if (m <= nvar) {
      const size_t p = at(i, ncomp) + static_cast<size_t>(m - 1);
      u = (1.0f - x) * A[p] + x * B[p];
    } else {
      // the model's own scalars keep their concentration in the new thickness
      u = (h_old > o && hN > o && dz_old > 0.0f) ? u * dZNew[i - 1] / dz_old : 0.0f;
    }
  }
};

struct cell_transport_mode_update3 {
  float *U, *dZ;
  const int32_t* idx2;
  const float *hNew, *dZNew;
  int32_t nu, nc3;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    U[at(i, nu)] = hNew[idx2[i - 1] - 1];
    dZ[i - 1] = dZNew[i - 1];
  }
};

// Vertical fluxes ------------------------------------------------------------------------------

struct cell_vert_flux1 {
  float *FiV, *cfl_dt, *Wprim;
  const int32_t *NL, *idx3;
  const float *dh, *dZ, *U, *F, *S, *Ukz;
  int32_t nu, count, s;
  float dt;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const int32_t k0 = idx3[c - 1], n = NL[c - 1];
    const size_t f0 = surface_face(c, k0);
    if (n < 1) return;
    if (!deep(U, dh, c, k0, nu, kc.h3d)) {
      for (int32_t k = 2; k <= n; ++k) {
        const size_t f = f0 + static_cast<size_t>(k - 1);
        for (int32_t v = 1; v <= nu; ++v) FiV[f * nu + static_cast<size_t>(v - 1)] = 0.0f;
        cfl_dt[f] = 9999.0f;
      }
      for (int32_t k = 1; k <= n; ++k) Wprim[k0 + k - 2] = 0.0f;
      return;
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
};

struct cell_vert_flux2 {
  float* FvV;
  const int32_t *NL, *idx2, *idx3;
  const float *dh, *dZ, *U, *Uprim, *Nu;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1) return;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    // only the interior faces: the lower face of every layer but the bed layer
    if (n < 2 || i - t >= n - 1) return;
    const size_t f = surface_face(c, t) + static_cast<size_t>(i - t + 1);
    const float dist = (dZ[i - 1] + dZ[i]) / 2.0f;
    // (an empty column filling past h3d in one step has layers of no thickness yet)
    const bool none = !deep(U, dh, c, t, nu, k.h3d) || !(dist > 0.0f);
    const size_t p = face_var(f, m, nu);
    FvV[p] = none ? 0.0f
                  : -Nu[p] * U[at(t, nu)] *
                        (Uprim[at(i, nu) + static_cast<size_t>(m - 1)] -
                         Uprim[at(i + 1, nu) + static_cast<size_t>(m - 1)]) /
                        dist;
  }
};

/// Settling of the components r0 .. r0 + n - 1 (sediment fractions or tracers) through the lower
/// face of every layer cell inside a deep column, one item per (cell, component), as
/// fvlayer_arith::settling_face_flux: within its share of the layer the total flux limited, beyond
/// it traced through the layers above.  Sediment (sediment true) settles at ws times depfactor of
/// each layer with the layer's content; a tracer at its ws with the reconstructed value at the
/// lower face (Ukz) within the layer's share.
template <bool sediment>
struct cell_vert_flux_settling {
  float* FiV;
  const int32_t *NL, *idx2, *idx3;
  const float *dh, *dZ, *U, *values, *ws, *FvV;
  int32_t nu, count;
  float dt;
  FVC_HD int32_t fractions(const constants& k) const { return sediment ? k.nSed : k.nTrace; }
  FVC_HD int64_t items(const constants& k) const { return fractions(k) <= 0 ? 0 : by(count, fractions(k)); }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t n = fractions(kc), r0 = sediment ? kc.jSed1 : kc.jTrace1;
    const int32_t i = record_of(w, n), j = component_of(w, n);
    const int32_t c = idx2[i - 1], t = idx3[c - 1], nl = NL[c - 1];
    if (nl < 2 || i - t >= nl - 1 || !deep(U, dh, c, t, nu, kc.h3d)) return;
    const size_t f = surface_face(c, t) + static_cast<size_t>(i - t + 1);
    const int32_t r = r0 + j;
    float first;
    const float *speed, *factor = nullptr;
    size_t stride = 0;
    if constexpr (sediment) {
      const size_t q = static_cast<size_t>(t - 1) * n + static_cast<size_t>(j);
      speed = ws + q;
      factor = values + q;  // values: the deposition factors
      stride = static_cast<size_t>(n);
      first = U[at(i, nu) + static_cast<size_t>(r - 1)];
    } else {
      speed = ws + j;
      first = values[ukz_at(i, 2, r, nu)];  // values: cell%Ukz
    }
    float& fi = FiV[f * nu + static_cast<size_t>(r - 1)];
    const float fv = FvV[face_var(f, r, nu)];
    fi = fvlayer_arith::settling_face_flux(fi, fv, i - t, first, dt, kc.theta_adv, U + at(t, nu) + (r - 1),
                                           static_cast<size_t>(nu), dZ + (t - 1), speed, factor, stride);
  }
};
using cell_vert_flux_sed = cell_vert_flux_settling<true>;
using cell_vert_flux_scalar = cell_vert_flux_settling<false>;

// Horizontal reconstruction ----------------------------------------------------------------------

using fvrecon_arith::pair;

/// The arrays both horizontal reconstructions read (wts null for the MLG scheme).
struct recon_args {
  const int32_t *idx2, *idx3, *stat, *rstat, *NV, *faces;
  const float *U, *Uprim, *Fsign, *Zb, *r, *wts;
  const float *UL, *UR, *ULp, *URp, *fgradU, *fgradUp;
  const int32_t* vert;              // the faces' two vertices
  const float *nodeU, *nodeUprim;   // the vertices' conserved and primitive values
  int32_t nu;
};

/// The values of variable k at the two vertices of face f: the level, the momentum (conserved),
/// the concentrations (primitive).
FVC_HD inline void vertex_values(float& va, float& vb, const recon_args& a, int32_t f, int32_t k) {
  const float* v = k == 2 || k == 3 ? a.nodeU : a.nodeUprim;
  const size_t p = static_cast<size_t>(f - 1) * 2;
  va = v[at(a.vert[p], a.nu) + static_cast<size_t>(k - 1)];
  vb = v[at(a.vert[p + 1], a.nu) + static_cast<size_t>(k - 1)];
}

/// Face gradient (x, y) of variable k at face f.
FVC_HD inline pair face_grad(const float* g, int32_t f, int32_t k, int32_t nu) {
  const size_t p = (static_cast<size_t>(f - 1) * nu + static_cast<size_t>(k - 1)) * 2;
  return {g[p], g[p + 1]};
}

/// The far state of side face f seen from a cell with orientation sign fs: the right state when
/// the cell is the face's left cell.
FVC_HD inline const float* far_state(const float* L, const float* R, float fs, int32_t f, int32_t nu) {
  return (fs > 0.0f ? R : L) + at(f, nu);
}

/// What the layer cells of one column share.
struct recon_column {
  int32_t c = 0, t = 0, n = 0, ns = 0;  // column, top layer cell, sides, sides with a face
  int32_t s[max_sides] = {};            // the sides (1-based) that have a face at the top cell
  pair r[max_sides] = {};               // their offsets
  float eta_lo[max_sides] = {}, eta_hi[max_sides] = {};  // their level ranges
  float heads[max_sides] = {};          // their far energy heads
  float h = 0.0f;                       // column depth
  float a_eta = 0.0f, a_mom = 0.0f;     // factors of the water-level and momentum gradients
  bool stepped = false;                 // a neighbour's bed steps from the column's
  bool vertices = false;                // the vertex values widen the ranges: a column of one layer cell
};

FVC_HD inline int32_t side_face(const recon_args& a, int32_t j, int32_t i) {
  return a.faces[static_cast<size_t>(i - 1) * 4 + (j - 1)];
}
FVC_HD inline float side_sign(const recon_args& a, int32_t j, int32_t i) {
  return a.Fsign[static_cast<size_t>(i - 1) * 4 + (j - 1)];
}

/// First-order side values of layer cell i; false when its column is not reconstructed further
/// (no reconstruction allowed, too shallow, or a bed above a neighbour's level).  Otherwise col
/// holds the column's sides, offsets and factors, and the gradients of i are zero.
FVC_HD inline bool recon_prepare(recon_column& col, const recon_args& a, const constants& k, float* Uk,
                                 float* gradU, int32_t i, int32_t count) {
  const int32_t nu = a.nu;
  col.c = a.idx2[i - 1];
  col.t = a.idx3[col.c - 1];
  col.n = std::min(a.NV[col.c - 1], max_sides);
  for (int32_t j = 1; j <= col.n; ++j)
    std::copy_n(a.U + at(i, nu), nu, Uk + (static_cast<size_t>(i - 1) * 4 + (j - 1)) * nu);
  if (!is_set(a.rstat[col.c - 1])) return false;
  std::fill_n(gradU + at(i, 2 * nu), 2 * nu, 0.0f);
  col.h = a.U[at(col.t, nu)];
  if (k.hWet > col.h) return false;
  // the layers of a deeper column keep the ranges of the cell and the far cell
  col.vertices = i == col.t && (i == count || a.idx2[i] != col.c);
  col.ns = 0;
  bool contrast = false, perched = false;
  for (int32_t j = 1; j <= col.n; ++j) {
    const int32_t f = side_face(a, j, col.t);
    if (f == 0) continue;
    const float fs = side_sign(a, j, col.t);
    const float hN = far_state(a.UL, a.UR, fs, f, nu)[0];
    const float* farp = far_state(a.ULp, a.URp, fs, f, nu);
    const float etaN = farp[0];
    contrast = contrast || fvrecon_arith::depth_contrast(col.h, hN);
    perched = perched || a.Zb[col.c - 1] > etaN;
    col.stepped = col.stepped || fvrecon_arith::bed_step(etaN, hN, a.Zb[col.c - 1]);
    col.s[col.ns] = j;
    const size_t rp = (static_cast<size_t>(col.c - 1) * 4 + (j - 1)) * 2;
    col.r[col.ns] = {a.r[rp], a.r[rp + 1]};
    float va = etaN, vb = etaN;
    if (col.vertices) vertex_values(va, vb, a, f, 1);
    fvrecon_arith::side_range(col.eta_lo[col.ns], col.eta_hi[col.ns], a.Uprim[at(col.t, nu)], etaN, va, vb);
    col.heads[col.ns] = fvrecon_arith::head(etaN, farp[1], farp[2], k.g);
    ++col.ns;
  }
  col.a_eta = contrast ? 0.0f : k.alphaR12;
  col.a_mom = contrast ? 0.0f : k.alphaR22;
  return !perched;
}

/// Ranges of variable k of layer cell i at the faced sides (fvrecon_arith::side_range: the cell's
/// value, the far value and the face's two vertex values; momentum conserved, scalars the column
/// depth times the concentrations), with their offsets; a side without a face at this layer offers
/// none.  Returns the number of ranges.
FVC_HD inline int32_t side_bounds(float* lo, float* hi, pair* r, const recon_column& col, const recon_args& a,
                                  int32_t i, int32_t k) {
  int32_t nb = 0;
  const float u0 = a.U[at(i, a.nu) + static_cast<size_t>(k - 1)];
  for (int32_t q = 0; q < col.ns; ++q) {
    const int32_t f = side_face(a, col.s[q], i);
    if (f == 0) continue;
    const float fs = side_sign(a, col.s[q], i);
    float va = k <= 3 ? far_state(a.UL, a.UR, fs, f, a.nu)[k - 1] : far_state(a.ULp, a.URp, fs, f, a.nu)[k - 1];
    float vb = va;
    if (col.vertices) vertex_values(va, vb, a, f, k);
    if (k <= 3) {
      fvrecon_arith::side_range(lo[nb], hi[nb], u0, far_state(a.UL, a.UR, fs, f, a.nu)[k - 1], std::min(va, vb),
                                std::max(va, vb));
    } else {
      fvrecon_arith::side_range(lo[nb], hi[nb], u0, col.h * far_state(a.ULp, a.URp, fs, f, a.nu)[k - 1],
                                col.h * std::min(va, vb), col.h * std::max(va, vb));
    }
    r[nb] = col.r[q];
    ++nb;
  }
  return nb;
}

FVC_HD inline void limit_var(pair& g, const recon_column& col, const recon_args& a, int32_t i, int32_t k) {
  float lo[max_sides], hi[max_sides];
  pair r[max_sides];
  const int32_t nb = side_bounds(lo, hi, r, col, a, i, k);
  fvrecon_arith::limit_range(g, a.U[at(i, a.nu) + static_cast<size_t>(k - 1)], lo, hi, r, nb);
}

FVC_HD inline void limit_level(pair& g, const recon_column& col, const recon_args& a) {
  fvrecon_arith::limit_range(g, a.Uprim[at(col.t, a.nu)], col.eta_lo, col.eta_hi, col.r, col.ns);
}

/// Store the scaled gradients of layer cell i and its side values; f_mom the factor of its
/// momentum gradients (fvrecon_arith::momentum_factor).
FVC_HD inline void recon_finish(float* Uk, float* gradU, const recon_column& col, const recon_args& a,
                                const constants& kc, int32_t i, pair* g, const pair& g_eta, int32_t nk,
                                float f_mom) {
  const int32_t nu = a.nu;
  g[0] = g_eta;
  for (int32_t k = 2; k <= std::min(3, nk); ++k)
    g[k - 1] = {f_mom * g[k - 1][0], f_mom * g[k - 1][1]};
  pair gc[max_reconstructed];  // scalars: the scaled gradient of h C at fixed depth, h grad C
  for (int32_t k = 4; k <= nk; ++k) {
    // product rule of h C: h times the concentration gradient plus C times the level gradient
    const float C = a.Uprim[at(i, nu) + static_cast<size_t>(k - 1)];
    gc[k - 1] = {kc.alphaR32 * g[k - 1][0], kc.alphaR32 * g[k - 1][1]};
    g[k - 1] = {gc[k - 1][0] + C * g_eta[0], gc[k - 1][1] + C * g_eta[1]};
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
    for (int32_t k = 1; k <= std::min(3, nk); ++k)
      uk[k - 1] = (a.U[at(i, nu) + (k - 1)] + rx * g[k - 1][0]) + ry * g[k - 1][1];
    for (int32_t k = 4; k <= nk; ++k)
      uk[k - 1] = fvrecon_arith::scalar_side(uk[0], a.U[at(i, nu) + (k - 1)], col.h, gc[k - 1], rx, ry);
  }
}

/// The raw gradient of variable k of layer cell i from the primitive gradient gp: for k = 2, 3
/// fvrecon_arith::momentum_gradient with the conserved gradient gc, the level gradient g_eta and
/// the cell's velocity share; the column depth times gp for a scalar.
FVC_HD inline pair raw_gradient(const recon_args& a, const recon_column& col, int32_t i, int32_t k, const pair& gp,
                                const pair& gc, const pair& g_eta, float share) {
  if (k <= 3)
    return fvrecon_arith::momentum_gradient(col.h, gp, gc, a.Uprim[at(i, a.nu) + static_cast<size_t>(k - 1)], g_eta,
                                            share);
  return {col.h * gp[0], col.h * gp[1]};
}

/// LCD: the side-weighted sum of the face gradients, limited.
FVC_HD inline pair lcd_level(const recon_args& a, const recon_column& col) {
  pair g{0.0f, 0.0f};
  for (int32_t q = 0; q < col.ns; ++q) {
    const int32_t j = col.s[q];
    const pair fg = face_grad(a.fgradUp, side_face(a, j, col.t), 1, a.nu);
    const float w = a.wts[static_cast<size_t>(col.t - 1) * 4 + (j - 1)];
    g = {g[0] + w * fg[0], g[1] + w * fg[1]};
  }
  limit_level(g, col, a);
  return g;
}

FVC_HD inline pair lcd_variable(const recon_args& a, const recon_column& col, int32_t i, int32_t k,
                                const pair& g_eta, float share) {
  pair g{0.0f, 0.0f}, gc{0.0f, 0.0f};
  for (int32_t q = 0; q < col.ns; ++q) {
    const int32_t j = col.s[q];
    const int32_t f = side_face(a, j, i);
    if (f == 0) continue;
    const float w = a.wts[static_cast<size_t>(i - 1) * 4 + (j - 1)];
    const pair fg = face_grad(a.fgradUp, f, k, a.nu);
    if (k <= 3) {
      const pair fc = face_grad(a.fgradU, f, k, a.nu);
      g = {g[0] + w * fg[0], g[1] + w * fg[1]};
      gc = {gc[0] + w * fc[0], gc[1] + w * fc[1]};
    } else {
      g = {g[0] + col.h * (w * fg[0]), g[1] + col.h * (w * fg[1])};
    }
  }
  if (k <= 3) g = raw_gradient(a, col, i, k, g, gc, g_eta, share);
  limit_var(g, col, a, i, k);
  return g;
}

/// LCD: the energy head's gradient from the side-weighted sums of the level's and the velocity's
/// face gradients, limited against the far heads.
FVC_HD inline pair lcd_head(const recon_args& a, const recon_column& col, float g) {
  pair ge{0.0f, 0.0f}, gu{0.0f, 0.0f}, gv{0.0f, 0.0f};
  for (int32_t q = 0; q < col.ns; ++q) {
    const int32_t j = col.s[q], f = side_face(a, j, col.t);
    const float w = a.wts[static_cast<size_t>(col.t - 1) * 4 + (j - 1)];
    const pair fe = face_grad(a.fgradUp, f, 1, a.nu), fu = face_grad(a.fgradUp, f, 2, a.nu),
               fv = face_grad(a.fgradUp, f, 3, a.nu);
    ge = {ge[0] + w * fe[0], ge[1] + w * fe[1]};
    gu = {gu[0] + w * fu[0], gu[1] + w * fu[1]};
    gv = {gv[0] + w * fv[0], gv[1] + w * fv[1]};
  }
  const float* up = a.Uprim + at(col.t, a.nu);
  pair gE = fvrecon_arith::head_gradient(ge, gu, gv, up[1], up[2], g);
  fvrecon_arith::limit(gE, fvrecon_arith::head(up[0], up[1], up[2], g), col.heads, col.r, col.ns);
  return gE;
}

/// MLG: the head's candidates from every face's level and velocity gradients, each limited on its
/// own against the far heads, the steepest kept.
FVC_HD inline pair mlg_head(const recon_args& a, const recon_column& col, float g) {
  const float* up = a.Uprim + at(col.t, a.nu);
  const float head0 = fvrecon_arith::head(up[0], up[1], up[2], g);
  pair cand[max_sides] = {};
  for (int32_t j = 1; j <= col.n; ++j) {
    const int32_t f = side_face(a, j, col.t);
    if (f != 0)
      cand[j - 1] = fvrecon_arith::head_gradient(face_grad(a.fgradUp, f, 1, a.nu), face_grad(a.fgradUp, f, 2, a.nu),
                                                 face_grad(a.fgradUp, f, 3, a.nu), up[1], up[2], g);
    fvrecon_arith::limit(cand[j - 1], head0, col.heads, col.r, col.ns);
  }
  return fvrecon_arith::steepest(cand, col.n);
}

/// MLG: every face gradient limited on its own, the steepest kept (the first of equal ones); a
/// faceless side offers a zero candidate.
FVC_HD inline pair mlg_level(const recon_args& a, const recon_column& col) {
  pair cand[max_sides] = {};
  for (int32_t j = 1; j <= col.n; ++j) {
    const int32_t f = side_face(a, j, col.t);
    cand[j - 1] = f == 0 ? pair{0.0f, 0.0f} : face_grad(a.fgradUp, f, 1, a.nu);
    limit_level(cand[j - 1], col, a);
  }
  return fvrecon_arith::steepest(cand, col.n);
}

FVC_HD inline pair mlg_variable(const recon_args& a, const recon_column& col, int32_t i, int32_t k,
                                const pair& g_eta, float share) {
  pair cand[max_sides] = {};
  for (int32_t j = 1; j <= col.n; ++j) {
    const int32_t f = side_face(a, j, i);
    cand[j - 1] = f == 0 ? pair{0.0f, 0.0f}
                         : raw_gradient(a, col, i, k, face_grad(a.fgradUp, f, k, a.nu),
                                        face_grad(a.fgradU, f, k, a.nu), g_eta, share);
    limit_var(cand[j - 1], col, a, i, k);
  }
  return fvrecon_arith::steepest(cand, col.n);
}

/// Second-order side values and gradients of every layer cell (one item per cell): the column's
/// water-level gradient, then for every variable k = 2..nu the limited gradient, scaled and
/// turned into side values; the LCD scheme (lcd true) or the MLG scheme.
template <bool lcd>
FVC_HD inline void reconstruct_cell(float* Uk, float* gradU, const recon_args& a, const constants& k,
                                    int32_t i, int32_t count, bool bed_slope) {
  if (!is_set(a.stat[a.idx2[i - 1] - 1])) return;
  recon_column col;
  if (!recon_prepare(col, a, k, Uk, gradU, i, count)) return;
  const int32_t nk = std::min(a.nu, max_reconstructed);
  pair g[max_reconstructed];
  pair g_eta = lcd ? lcd_level(a, col) : mlg_level(a, col);
  g_eta = {col.a_eta * g_eta[0], col.a_eta * g_eta[1]};
  const float share =
      fvrecon_arith::velocity_share(col.h, a.Uprim[at(i, a.nu) + 1], a.Uprim[at(i, a.nu) + 2], k.g);
  // with the bed's slope within the cells the side depths carry the bed, and the momentum's own
  // gradient matches them
  const float blend = bed_slope ? 0.0f : share;
  if (bed_slope) col.stepped = false;
  for (int32_t v = 2; v <= nk; ++v)
    g[v - 1] = lcd ? lcd_variable(a, col, i, v, g_eta, blend) : mlg_variable(a, col, i, v, g_eta, blend);
  const float f_mom = nk >= 3 ? fvrecon_arith::momentum_factor(col.a_mom, share, col.n) : col.a_mom;
  // a column of one layer cell takes its side depths from the energy head
  if (i == col.t && (i == count || a.idx2[i] != col.c)) {
    const pair gqx{f_mom * g[1][0], f_mom * g[1][1]}, gqy{f_mom * g[2][0], f_mom * g[2][1]};
    const float* u = a.U + at(i, a.nu);
    const float* up = a.Uprim + at(i, a.nu);
    g_eta = fvrecon_arith::side_level_gradient(g_eta, lcd ? lcd_head(a, col, k.g) : mlg_head(a, col, k.g),
                                               col.eta_lo, col.eta_hi, col.r, col.ns, col.stepped, up[0], col.h, u[1], u[2], up[1], up[2], k.g,
                                               col.a_eta, gqx, gqy);
  }
  recon_finish(Uk, gradU, col, a, k, i, g, g_eta, nk, f_mom);
}

struct cell_reconstruct_lcd {
  float *Uk, *gradU;
  const int32_t *idx2, *idx3, *stat, *reconstruct_stat, *NV, *faces;
  const float *U, *Uprim, *Fsign, *Zb, *r, *grad_wts, *UL, *UR, *ULp, *URp, *fgradU, *fgradUp;
  const int32_t* vert;
  const float *nodeU, *nodeUprim;
  int32_t nu, count, bed_slope;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const recon_args a{idx2,   idx3,    stat, reconstruct_stat, NV,    faces, U,         Uprim,
                       Fsign,  Zb,      r,    grad_wts,         UL,    UR,    ULp,       URp,
                       fgradU, fgradUp, vert, nodeU,            nodeUprim, nu};
    reconstruct_cell<true>(Uk, gradU, a, k, static_cast<int32_t>(w) + 1, count, bed_slope != 0);
  }
};

struct cell_reconstruct_mlg {
  float *Uk, *gradU;
  const int32_t *idx2, *idx3, *stat, *reconstruct_stat, *NV, *faces;
  const float *U, *Uprim, *Fsign, *Zb, *r, *UL, *UR, *ULp, *URp, *fgradU, *fgradUp;
  const int32_t* vert;
  const float *nodeU, *nodeUprim;
  int32_t nu, count, bed_slope;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const recon_args a{idx2,   idx3,    stat, reconstruct_stat, NV,    faces, U,         Uprim,
                       Fsign,  Zb,      r,    nullptr,          UL,    UR,    ULp,       URp,
                       fgradU, fgradUp, vert, nodeU,            nodeUprim, nu};
    reconstruct_cell<false>(Uk, gradU, a, k, static_cast<int32_t>(w) + 1, count, bed_slope != 0);
  }
};

// Vertical reconstruction --------------------------------------------------------------------------

struct cell_reconstruct_vertical_first_order {
  float* Ukz;
  const float* U;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1) return;
    Ukz[ukz_at(i, 1, m, nu)] = Ukz[ukz_at(i, 2, m, nu)] = U[at(i, nu) + static_cast<size_t>(m - 1)];
  }
};

struct cell_reconstruct_vertical_tvd {
  float* Ukz;
  const int32_t *NL, *idx2, *idx3;
  const float *dZ, *U;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1) return;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    const size_t p = at(i, nu) + static_cast<size_t>(m - 1);
    const float u = U[p];
    // the top and bottom cells of a column stay first order
    if (!(i > t && i < t + n - 1)) {
      Ukz[ukz_at(i, 1, m, nu)] = Ukz[ukz_at(i, 2, m, nu)] = u;
      return;
    }
    const float d = fvlayer_arith::tvd_half_jump(u, U[p - nu], U[p + nu], dZ[i - 2], dZ[i - 1], dZ[i],
                                                 k.limiter3, m > 3, k.alphaR23, k.alphaR33);
    Ukz[ukz_at(i, 1, m, nu)] = u + d;
    Ukz[ukz_at(i, 2, m, nu)] = u - d;
  }
};

// External-mode start ------------------------------------------------------------------------------

struct cell_reset_external_mode_2d {
  float *eU, *edZ, *eS, *eSf;
  int32_t* estat;
  const float *U, *dZ, *S, *Sf;
  const int32_t *stat, *idx2, *idx3;
  int32_t nue, nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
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
};

struct cell_reset_external_mode_3d_A {
  int32_t* estat;
  float *edZ, *eU, *eS;
  const int32_t *NL, *idx3, *stat;
  const float *dZ, *U, *S;
  int32_t nue, nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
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
      return;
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
    d = std::max(d, kc.hDry);
    eu[1] = q2 / d;
    eu[2] = q3 / d;
  }
};

struct cell_reset_external_mode_3d_B {
  float* eS;
  const int32_t *NL, *idx3;
  const float *eU, *eSf, *dZ, *U, *Sf;
  int32_t nue, nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const float* eu = eU + at(c, nue);
    const float h = eu[0];
    if (!(h > k.h3d)) return;
    const int32_t b = idx3[c - 1] + NL[c - 1] - 1;
    const float wt = dZ[b - 1] / h * Sf[c - 1];
    float* es = eS + at(c, nue);
    es[1] = es[1] + U[at(b, nu) + 1] * wt - eu[1] * eSf[c - 1];
    es[2] = es[2] + U[at(b, nu) + 2] * wt - eu[2] * eSf[c - 1];
  }
};

// Bed slope -------------------------------------------------------------------------------------

struct cell_gradZb {
  float* gradZb;
  const int32_t *active, *NV, *idx3, *adj_cells, *faces;
  const float* grad_wts;
  const int32_t* face_idx2;
  const float* face_gradZb;
  int32_t count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    if (!is_set(active[c - 1])) return;
    const int32_t t = idx3[c - 1];
    // walls take no part: the mean bed slope of the cell's interior sides
    float gx = 0.0f, gy = 0.0f, wsum = 0.0f;
    for (int32_t j = 0; j < std::min(NV[c - 1], max_sides); ++j) {
      const size_t s = static_cast<size_t>(t - 1) * 4 + static_cast<size_t>(j);
      if (adj_cells[s] == 0) continue;
      const int32_t F = face_idx2[faces[s] - 1];
      const float wj = grad_wts[s];
      gx = gx + wj * face_gradZb[static_cast<size_t>(F - 1) * 2];
      gy = gy + wj * face_gradZb[static_cast<size_t>(F - 1) * 2 + 1];
      wsum = wsum + wj;
    }
    if (wsum > eps) {
      gx = gx / wsum;
      gy = gy / wsum;
    }
    gradZb[static_cast<size_t>(c - 1) * 2] = gx;
    gradZb[static_cast<size_t>(c - 1) * 2 + 1] = gy;
  }
};

// Vertical viscosity factors and bounds ------------------------------------------------------------

/// The interior faces of columns at least hWet deep: a shallower column keeps its diffusivity as
/// the mixing model left it, as in the host loop.
struct cell_visc_sed_factor {
  float* Nu;
  const int32_t *NL, *idx2, *idx3;
  const float *U, *beta, *diffactor;
  int32_t nu, count;
  FVC_HD int64_t items(const constants& k) const { return k.nSed <= 0 ? 0 : count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t nsed = k.nSed;
    const int32_t i = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1];
    if (n < 2 || i - t >= n - 1 || U[at(t, nu)] < k.hWet) return;
    const size_t f = surface_face(c, t) + static_cast<size_t>(i - t + 1);
    for (int32_t s = 0; s < nsed; ++s) {
      const size_t q = static_cast<size_t>(i - 1) * nsed + static_cast<size_t>(s);
      float& v = Nu[face_var(f, k.jSed1 + s, nu)];
      v = v * 0.5f * (beta[q] + beta[q + nsed]) * diffactor[q];
    }
  }
};

struct cell_visc_bound {
  float* Nu;
  const int32_t *idx2, *idx3;
  const float *visc_limits, *diff_limits;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1) return;
    const int32_t c = idx2[i - 1], t = idx3[c - 1];
    const float* lim = (m <= 3 ? visc_limits : diff_limits) + static_cast<size_t>(c - 1) * 2;
    const size_t upper = surface_face(c, t) + static_cast<size_t>(i - t);
    for (size_t f = i == t ? upper : upper + 1; f <= upper + 1; ++f) {
      float& v = Nu[face_var(f, m, nu)];
      v = std::min(std::max(v, lim[0]), lim[1]);
    }
  }
};

struct cell_external_transport_update {
  float* Nu;
  const float *A, *B;
  int32_t n, count;
  float x;
  FVC_HD int64_t items(const constants&) const { return n <= 0 ? 0 : by(n, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const double wA = 1.0 - static_cast<double>(x);
    const int64_t f = w / n;
    Nu[w] = static_cast<float>(static_cast<double>(A[f]) * wA + static_cast<double>(B[f] * x));
  }
};

// Global source -----------------------------------------------------------------------------------

/// Volume source q into the target layer of entry e (layer k from the surface, the bed layer when
/// the column has fewer), with the concentration of every scalar m >= 4: from the entry's source
/// values (C null: q = source[0], concentrations source[m - 3]) or from the cell values C with q.
struct cellbc_global_source {
  float* S;
  int32_t* applied;
  const int32_t *active, *NL, *idx3;
  const float *source, *C;
  float Q;
  int32_t k, nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t e = record_of(w, nu), m = component_of(w, nu) + 1;
    if (!is_set(active[e - 1])) return;
    const float q = C == nullptr ? source[0] : Q;
    const int32_t i = idx3[e - 1] + std::min(k, NL[e - 1]) - 1;
    // two entries for one column add to the same cell
    float& s = S[at(i, nu) + static_cast<size_t>(m - 1)];
    if (m == 1) {
      shared_add(s, q);
      applied[e - 1] = 1;
    } else if (m >= 4) {
      shared_add(s, q * (C == nullptr ? source[m - 3] : C[at(i, nu) + static_cast<size_t>(m - 1)]));
    }
  }
};

}  // namespace fvk
