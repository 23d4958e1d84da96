// CPU kernels of the cell family: layer thicknesses, wet status, flux integration with the drying
// measure, the depth change and the explicit time integration, scalar clearing and primitive
// variables.  The per-cell arithmetic that the host loops also do comes from one shared header,
// so the two paths give the same bits.
#include <cmath>

#include "fvc/include/fvcell_arith.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

namespace {

using fvcell_arith::eps;
using fvcell_arith::near_dry;

inline size_t at(int32_t i, int32_t nu) { return static_cast<size_t>(i - 1) * static_cast<size_t>(nu); }

/// Thickness of layer k (0 at the surface) of an n-layer z-layer column of depth h on bed zb with
/// s surface sigma layers: the surface layers share the water above layer face s + 1, interior
/// layers keep the mesh thickness, the bed layer is cut by the bed.
inline float zcoord_thickness(int32_t k, int32_t n, int32_t s, float h, float zb, const float* z,
                              const float* dz) {
  if (k < s) return s < n ? (h - (z[s] - zb)) / static_cast<float>(s) : h / static_cast<float>(n);
  if (k < n - 1) return dz[k];
  return z[k] - zb;
}

/// Flux of face slot j (0-based) of 3D cell i for component m (0-based), 0 without a face; the
/// left cell of a face takes FL, the right cell FR.
inline float side_flux(const int32_t* faces, const float* Fsign, const float* FL, const float* FR, int32_t i,
                       int32_t j, int32_t m, int32_t nu, bool& present) {
  const size_t s = static_cast<size_t>(i - 1) * 4 + static_cast<size_t>(j);
  const int32_t f = faces[s];
  present = f >= 1;
  if (!present) return 0.0f;
  return (Fsign[s] > 0.0f ? FL : FR)[at(f, nu) + static_cast<size_t>(m)];
}

inline void lower(int32_t* block, int32_t v) {
  if (v < block[0]) block[0] = v;
}

}  // namespace

void cpu_cell_update_dz_sigma(float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
                              const float* dz, int32_t first, int32_t last, int32_t nu) {
  for (int32_t i = first; i <= last; ++i) {
    const int32_t k = i - idx3[idx2[i - 1] - 1];
    dZ[i - 1] = U[at(i, nu)] * dz[k];
  }
}

void cpu_cell_update_dz_coord(float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* U, const float* Zb, const float* z, const float* dz, int32_t s,
                              int32_t first, int32_t last, int32_t nu) {
  for (int32_t i = first; i <= last; ++i) {
    const int32_t c = idx2[i - 1];
    dZ[i - 1] = zcoord_thickness(i - idx3[c - 1], NL[c - 1], s, U[at(i, nu)], Zb[c - 1], z, dz);
  }
}

void cpu_cell_stat1(int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3, const int32_t* NV,
                    const int32_t* faces, const int32_t* active, const int32_t* fstat, int32_t nu,
                    int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    bool wet = false;
    if (active[c - 1] != 0) {
      const int32_t t = idx3[c - 1];
      if (U[at(t, nu)] > hc_hDry) {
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
}

void cpu_cell_stat2(int32_t* stat, const int32_t* active, const float* precip, int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    if (active[c - 1] == 0) {
      stat[c - 1] = 0;
    } else if (precip[static_cast<size_t>(c - 1) * 2] > eps) {
      stat[c - 1] = 1;
    }
  }
}

void cpu_cell_spaceint(float* F, float* rt, int32_t* adjust, const int32_t* idx2, const int32_t* stat,
                       const int32_t* faces, const int32_t* adj, const float* Fsign, const float* dZ,
                       const float* A, const float* FL, const float* FR, int32_t nu, int32_t count, float dt,
                       int32_t check) {
  const int64_t n = int64_t{nu} * count;
  for (int64_t w = 0; w < n; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const int32_t c = idx2[i - 1];
    float& out = F[at(i, nu) + static_cast<size_t>(m)];
    if (stat[c - 1] == 0) {
      out = 0.0f;
      continue;
    }
    float v[4];
    bool present[4];
    float sum = 0.0f;
    for (int32_t j = 0; j < 4; ++j) {
      v[j] = side_flux(faces, Fsign, FL, FR, i, j, m, nu, present[j]);
      if (present[j]) sum += v[j];
    }
    out = sum / A[c - 1];
    if (m != 0 || check == 0) continue;
    float outflow = 0.0f;
    for (int32_t j = 0; j < 4; ++j) {
      if (present[j] && v[j] > eps) outflow += v[j];
    }
    const float r = fvcell_arith::drying_ratio(dZ[i - 1], A[c - 1], outflow, dt);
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
}

void cpu_cell_drying_flux_adjust(float* F, const int32_t* adjust, const int32_t* idx2, const int32_t* faces,
                                 const float* Fsign, const float* A, const float* FL, const float* FR,
                                 int32_t nu, int32_t count) {
  for (int32_t i = 1; i <= count; ++i) {
    if (adjust[i - 1] == 0) continue;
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
}

void cpu_cell_timeint_depth_2d(float* dh, const int32_t* stat, const float* U, const float* F, const float* S,
                               int32_t nu, int32_t count, float dt, int32_t* block) {
  for (int32_t c = 1; c <= count; ++c) {
    if (stat[c - 1] == 0) continue;
    // The flux and source totals start from zero as the layered sums do.
    const float f = 0.0f + F[at(c, nu)], q = 0.0f + S[at(c, nu)];
    if (!fvcell_arith::depth_change(U[at(c, nu)], f, q, dt, dh[c - 1])) lower(block, c);
  }
}

void cpu_cell_timeint_depth_3d(float* dh, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                               const float* U, const float* F, const float* S, int32_t nu, int32_t count,
                               float dt, int32_t* block) {
  for (int32_t c = 1; c <= count; ++c) {
    if (stat[c - 1] == 0) continue;
    const int32_t t = idx3[c - 1];
    float f = 0.0f, q = 0.0f;
    for (int32_t i = t; i < t + NL[c - 1]; ++i) {
      f += F[at(i, nu)];
      q += S[at(i, nu)];
    }
    if (!fvcell_arith::depth_change(U[at(t, nu)], f, q, dt, dh[c - 1])) lower(block, c);
  }
}

void cpu_cell_calc_hNew_2d(float* hNew, const float* U, const int32_t* stat, const float* dh, int32_t nu,
                           int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    if (stat[c - 1] != 0) hNew[c - 1] = std::max(U[at(c, nu)] + dh[c - 1], eps);
  }
}

void cpu_cell_timeint_2d(float* U, float* dZ, const int32_t* stat, const float* Sf, const float* hNew,
                         const float* F, const float* S, int32_t nu, int32_t count, float dt) {
  const int64_t n = int64_t{nu} * count;
  for (int64_t w = 0; w < n; ++w) {
    const int32_t c = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    if (stat[c - 1] == 0) continue;
    const size_t p = at(c, nu) + static_cast<size_t>(m - 1);
    const float h = hNew[c - 1];
    if (m == 1) {
      U[p] = h;
      dZ[c - 1] = h;
    } else if (m <= 3) {
      U[p] = h > hc_hWet ? fvcell_arith::momentum_step(U[p], F[p], S[p], Sf[c - 1], hc_theta_S, dt) : 0.0f;
    } else {
      U[p] = fvcell_arith::scalar_step(U[p], F[p], S[p], dt);
    }
  }
}

void cpu_cell_calc_hdZNew_3d(float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
                             const int32_t* idx3, const int32_t* stat, const float* U, const float* dh,
                             const float* Zb, const float* z, const float* dz, int32_t nu, int32_t nc3,
                             int32_t s) {
  for (int32_t i = 1; i <= nc3; ++i) {
    const int32_t c = idx2[i - 1];
    if (stat[c - 1] == 0) continue;
    const int32_t k = i - idx3[c - 1], n = NL[c - 1];
    const float h = std::max(U[at(i, nu)] + dh[c - 1], eps);
    if (k == 0) hNew[c - 1] = h;
    if (n == 1) {
      dZNew[i - 1] = h;
    } else if (hc_vert_mesh_typ != 0) {
      dZNew[i - 1] = zcoord_thickness(k, n, s, h, Zb[c - 1], z, dz);
    } else {
      dZNew[i - 1] = h * dz[k];
    }
  }
}

void cpu_cell_copyin_hdZNew_3d(float* U, float* dZ, const int32_t* idx2, const int32_t* stat,
                               const float* hNew, const float* dZNew, int32_t nu, int32_t nc3) {
  for (int32_t i = 1; i <= nc3; ++i) {
    const int32_t c = idx2[i - 1];
    if (stat[c - 1] == 0) continue;
    dZ[i - 1] = dZNew[i - 1];
    U[at(i, nu)] = hNew[c - 1];
  }
}

void cpu_cell_timeint_check_scalar(float* U, int32_t nu, int32_t count) {
  if (nu <= 3) return;
  const float thr = fvcell_arith::scalar_clear_depth(hc_hDry);
  for (int32_t i = 1; i <= count; ++i) {
    float* u = U + at(i, nu);
    if (u[0] < thr) {
      for (int32_t m = 3; m < nu; ++m) u[m] = 0.0f;
    }
  }
}

void cpu_cell_calc_uprim(float* Uprim, const int32_t* idx2, const int32_t* /*idx3*/, const int32_t* stat,
                         const float* U, const float* Zb, int32_t nu, int32_t count) {
  const int64_t n = int64_t{nu} * count;
  for (int64_t w = 0; w < n; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const int32_t c = idx2[i - 1];
    if (stat[c - 1] == 0) continue;
    const float h = U[at(i, nu)];
    const size_t p = at(i, nu) + static_cast<size_t>(m);
    if (m == 0) {
      Uprim[p] = Zb[c - 1] + h;
    } else {
      Uprim[p] = h > near_dry ? U[p] / h : 0.0f;
    }
  }
}

}  // namespace fvc
