// Work items of the cell kernels: layer thicknesses, wet status, flux integration with the drying
// measure, the depth change and the explicit time integration, scalar clearing and primitive
// variables (see constants.hpp for the form).  Layout: U, F, S and Uprim hold nu values per 3D
// cell; faces, adj and Fsign four per 3D cell; FL and FR nu values per 3D face; precip two
// values per column.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvcell_arith.hpp"
#include "fvc/items/constants.hpp"

namespace fvk {

/// Thickness of layer k (0 at the surface) of an n-layer z-layer column of depth h on bed zb with
/// s surface sigma layers: the surface layers share the water above layer face s + 1, interior
/// layers keep the mesh thickness, the bed layer is cut by the bed.
FVC_HD inline float zcoord_thickness(int32_t k, int32_t n, int32_t s, float h, float zb, const float* z,
                                     const float* dz) {
  if (k < s) return s < n ? (h - (z[s] - zb)) / static_cast<float>(s) : h / static_cast<float>(n);
  if (k < n - 1) return dz[k];
  return z[k] - zb;
}

/// Flux of face slot j (0-based) of 3D cell i for component m (0-based), 0 without a face; the
/// left cell of a face takes FL, the right cell FR.
FVC_HD inline float side_flux(const int32_t* faces, const float* Fsign, const float* FL, const float* FR,
                              int32_t i, int32_t j, int32_t m, int32_t nu, bool& present) {
  const size_t s = static_cast<size_t>(i - 1) * 4 + static_cast<size_t>(j);
  const int32_t f = faces[s];
  present = f >= 1;
  if (!present) return 0.0f;
  return (Fsign[s] > 0.0f ? FL : FR)[at(f, nu) + static_cast<size_t>(m)];
}

struct cell_update_dz_sigma {
  float* dZ;
  const int32_t *idx2, *idx3;
  const float *U, *dz;
  int32_t first, last, nu;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(first + w);
    const int32_t k = i - idx3[idx2[i - 1] - 1];
    dZ[i - 1] = U[at(i, nu)] * dz[k];
  }
};

struct cell_update_dz_coord {
  float* dZ;
  const int32_t *NL, *idx2, *idx3;
  const float *U, *Zb, *z, *dz;
  int32_t s, first, last, nu;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(first + w);
    const int32_t c = idx2[i - 1];
    dZ[i - 1] = zcoord_thickness(i - idx3[c - 1], NL[c - 1], s, U[at(i, nu)], Zb[c - 1], z, dz);
  }
};

struct cell_stat1 {
  int32_t* stat;
  const float* U;
  const int32_t *NL, *idx3, *NV, *faces, *active, *fstat;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    bool wet = false;
    if (active[c - 1] != 0) {
      const int32_t t = idx3[c - 1];
      if (U[at(t, nu)] > k.hDry) {
        wet = true;
      } else {
        // A dry column next to a wet face layer takes part, so water can flow into it.
        const int32_t nv = NV[c - 1] < 4 ? NV[c - 1] : 4;
        for (int32_t j = 0; j < nv && !wet; ++j) {
          const int32_t f = faces[static_cast<size_t>(t - 1) * 4 + static_cast<size_t>(j)];
          if (f < 1) continue;
          for (int32_t l = 0; l < NL[c - 1] && !wet; ++l) wet = fstat[f + l - 1] != 0;
        }
      }
    }
    stat[c - 1] = wet ? 1 : 0;
  }
};

struct cell_stat2 {
  int32_t* stat;
  const int32_t* active;
  const float* precip;
  int32_t count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    if (active[w] == 0) {
      stat[w] = 0;
    } else if (precip[static_cast<size_t>(w) * 2] > fvcell_arith::eps) {
      stat[w] = 1;
    }
  }
};

/// Flux totals of every (cell, component); component 1 of a cell with check set also measures
/// the drying ratio of its column and flags the cell and its downstream neighbours for the flux
/// adjustment.
struct cell_spaceint {
  float *F, *rt;
  int32_t* adjust;
  const int32_t* idx2;
  int32_t* stat;  ///< a dry column whose sides carry water is made wet
  const int32_t *faces, *adj;
  const float *Fsign, *dZ, *A, *FL, *FR;
  int32_t nu, count;
  float dt;
  int32_t check;  ///< 0 or 1
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  /// Some side of the layer cells of column c, from its first layer cell on, passes water.
  FVC_HD bool carries_water(int32_t first, int32_t c) const {
    for (int32_t k = first; k <= count && idx2[k - 1] == c; ++k) {
      for (int32_t j = 0; j < 4; ++j) {
        bool here = false;
        const float q = side_flux(faces, Fsign, FL, FR, k, j, 0, nu, here);
        if (here && q != 0.0f) return true;
      }
    }
    return false;
  }
  FVC_HD void operator()(const constants&, int64_t w) const {
    using fvcell_arith::eps;
    const int32_t i = record_of(w, nu), m = component_of(w, nu);
    const int32_t c = idx2[i - 1];
    float& out = F[at(i, nu) + static_cast<size_t>(m)];
    // The column's layer cells are the neighbours of i with the same column.
    int32_t first = i;
    while (first > 1 && idx2[first - 2] == c) --first;
    if (stat[c - 1] == 0) {
      // A dry column whose sides carry water takes part in the step (the host loop's rule).  Every
      // item of the column decides alike, whether or not it sees the column's first item's store.
      if (!carries_water(first, c)) {
        out = 0.0f;
        return;
      }
      if (i == first && m == 0) stat[c - 1] = 1;
    }
    float v[4];
    bool present[4];
    float sum = 0.0f;
    for (int32_t j = 0; j < 4; ++j) {
      v[j] = side_flux(faces, Fsign, FL, FR, i, j, m, nu, present[j]);
      if (present[j]) sum += v[j];
    }
    out = sum / A[c - 1];
    if (m != 0 || check == 0) return;
    // The measure of the whole column: the outflows and thicknesses of its layer cells, summed
    // from its first layer cell on.
    float outflow = 0.0f, vol = 0.0f;
    for (int32_t k = first; k <= count && idx2[k - 1] == c; ++k) {
      for (int32_t j = 0; j < 4; ++j) {
        bool here = false;
        const float q = side_flux(faces, Fsign, FL, FR, k, j, 0, nu, here);
        if (here && q > eps) outflow += q;
      }
      vol += dZ[k - 1];
    }
    const float r = fvcell_arith::drying_ratio(vol, A[c - 1], outflow, dt);
    rt[i - 1] = r;
    if (r < fvcell_arith::drying_threshold) {
      adjust[i - 1] = 1;
      for (int32_t j = 0; j < 4; ++j) {
        // Neighbour numbers beyond the layer cells (ghosts) have no flag to set.
        const int32_t nb = adj[static_cast<size_t>(i - 1) * 4 + static_cast<size_t>(j)];
        if (nb >= 1 && nb <= count && present[j] && v[j] > eps) adjust[nb - 1] = 1;
      }
    }
  }
};

struct cell_drying_flux_adjust {
  float* F;
  const int32_t *adjust, *idx2, *faces;
  const float *Fsign, *A, *FL, *FR;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    if (adjust[i - 1] == 0) return;
    const float area = A[idx2[i - 1] - 1];
    for (int32_t m = 0; m < nu; ++m) {
      float sum = 0.0f;
      for (int32_t j = 0; j < 4; ++j) {
        bool present = false;
        const float v = side_flux(faces, Fsign, FL, FR, i, j, m, nu, present);
        if (present) sum += v;
      }
      F[at(i, nu) + static_cast<size_t>(m)] = sum / area;
    }
  }
};

/// Depth change of a wet column; lowers the block to a column that would lose more than it holds.
struct cell_timeint_depth_2d {
  float *dh, *carry;
  const int32_t* stat;
  const float *U, *F, *S;
  int32_t nu, count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    if (stat[c - 1] == 0) return no_index;
    // The flux and source totals start from zero as the layered sums do.
    const float f = 0.0f + F[at(c, nu)], q = 0.0f + S[at(c, nu)];
    return fvcell_arith::carried_depth_change(U[at(c, nu)], f, q, dt, carry[c - 1], dh[c - 1]) ? no_index : c;
  }
};

struct cell_timeint_depth_3d {
  float *dh, *carry;
  const int32_t *NL, *idx3, *stat;
  const float *U, *F, *S;
  int32_t nu, count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    if (stat[c - 1] == 0) return no_index;
    const int32_t t = idx3[c - 1];
    float f = 0.0f, q = 0.0f;
    for (int32_t i = t; i < t + NL[c - 1]; ++i) {
      f += F[at(i, nu)];
      q += S[at(i, nu)];
    }
    return fvcell_arith::carried_depth_change(U[at(t, nu)], f, q, dt, carry[c - 1], dh[c - 1]) ? no_index : c;
  }
};

struct cell_calc_hNew_2d {
  float* hNew;
  const float* U;
  const int32_t* stat;
  const float* dh;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    if (stat[c - 1] != 0) hNew[c - 1] = std::max(U[at(c, nu)] + dh[c - 1], fvcell_arith::eps);
  }
};

/// carry: (nu, count) what the single-precision scalars could not take (rows 1 to 3 unused).
struct cell_timeint_2d {
  float *U, *dZ, *carry;
  const int32_t* stat;
  const float *Sf, *hNew, *F, *S;
  int32_t nu, count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = record_of(w, nu), m = component_of(w, nu) + 1;
    if (stat[c - 1] == 0) return;
    const size_t p = at(c, nu) + static_cast<size_t>(m - 1);
    const float h = hNew[c - 1];
    if (m == 1) {
      // the depth and both momenta at once: the friction takes the speed and the start's depth
      const float h0 = U[p];
      U[p] = h;
      dZ[c - 1] = h;
      if (fvcell_arith::keeps_momentum(h, k.hWet)) {
        fvcell_arith::momentum_pair_step(U[p + 1], U[p + 2], F[p + 1], F[p + 2], S[p + 1], S[p + 2],
                                         fvcell_arith::friction_at_depth(Sf[c - 1], h0, h), k.theta_S, dt);
      } else {
        U[p + 1] = U[p + 2] = 0.0f;
      }
    } else if (m == 2 || m == 3) {
      return;
    } else {
      U[p] = fvcell_arith::carried_scalar_step(U[p], F[p], S[p], dt, carry[p]);
    }
  }
};

struct cell_calc_hdZNew_3d {
  float *hNew, *dZNew;
  const int32_t *NL, *idx2, *idx3, *stat;
  const float *U, *dh, *Zb, *z, *dz;
  int32_t nu, nc3, s;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[i - 1];
    if (stat[c - 1] == 0) return;
    const int32_t k = i - idx3[c - 1], n = NL[c - 1];
    const float h = std::max(U[at(i, nu)] + dh[c - 1], fvcell_arith::eps);
    if (k == 0) hNew[c - 1] = h;
    if (n == 1) {
      dZNew[i - 1] = h;
    } else if (kc.vert_mesh_typ != 0) {
      dZNew[i - 1] = zcoord_thickness(k, n, s, h, Zb[c - 1], z, dz);
    } else {
      dZNew[i - 1] = h * dz[k];
    }
  }
};

struct cell_copyin_hdZNew_3d {
  float *U, *dZ;
  const int32_t *idx2, *stat;
  const float *hNew, *dZNew;
  int32_t nu, nc3;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[i - 1];
    if (stat[c - 1] == 0) return;
    dZ[i - 1] = dZNew[i - 1];
    U[at(i, nu)] = hNew[c - 1];
  }
};

/// ZERO DRY MASS: the scalars of a nearly empty layer cell whose column did not gain water in the
/// step are cleared (fvcell_arith::clears_scalars).
struct cell_timeint_check_scalar {
  float* U;
  const float* dh;
  const int32_t* idx2;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return nu <= 3 ? 0 : count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    float* u = U + at(i, nu);
    if (fvcell_arith::clears_scalars(u[0], dh[idx2[i - 1] - 1], k.hDry)) {
      for (int32_t m = 3; m < nu; ++m) u[m] = 0.0f;
    }
  }
};

struct cell_calc_uprim {
  float* Uprim;
  const int32_t *idx2, *idx3, *stat;
  const float *U, *Zb;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu);
    const int32_t c = idx2[i - 1];
    if (stat[c - 1] == 0) return;
    const float h = U[at(i, nu)];
    const size_t p = at(i, nu) + static_cast<size_t>(m);
    if (m == 0) {
      Uprim[p] = Zb[c - 1] + h;
    } else {
      Uprim[p] = h > fvcell_arith::near_dry ? U[p] / h : 0.0f;
    }
  }
};

}  // namespace fvk
