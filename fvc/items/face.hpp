// Work items of the face kernels: layer thicknesses, side states, primitive states, status, flux
// totals and the depth-averaged inviscid flux of the host solver's Roe scheme (see constants.hpp
// for the form).  Layout: states and fluxes hold nu values per face, n and CFL_dt two per face.
#pragma once

#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvflux_roe.hpp"
#include "fvc/items/constants.hpp"

namespace fvk {

/// Component m (1-based) of the wall image of state src across a face of normal (nx, ny): the
/// normal momentum reversed, the tangential kept.
FVC_HD inline float wall_image(const float* src, int32_t m, float nx, float ny) {
  if (m != 2 && m != 3) return src[m - 1];
  const float un = nx * src[1] + ny * src[2];
  const float ut = nx * src[2] - ny * src[1];
  return m == 2 ? -nx * un - ny * ut : -ny * un + nx * ut;
}

struct face_update_dZ {
  float* dZ;
  const int32_t *NL, *idx3, *cell;
  const float* cellDz;
  int32_t nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    for (int32_t f = idx3[w]; f < idx3[w] + NL[w]; ++f) {
      // A boundary face carries the inner cell's thickness on both sides.
      int32_t cl = cell[p2(f)], cr = cell[p2(f) + 1];
      if (cl == 0) cl = cr;
      if (cr == 0) cr = cl;
      dZ[p2(f)] = cellDz[cl - 1];
      dZ[p2(f) + 1] = cellDz[cr - 1];
    }
  }
};

struct face_update_dZb_2d {
  float* dZb;
  const float* Zb;
  int32_t count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const { dZb[w] = Zb[2 * w + 1] - Zb[2 * w]; }
};

/// The first-order side states of every (face, component): the cells' values; cellU holds nu
/// values per cell (stride 1) or per edge slot of four per cell (edge given, second order).
struct face_setu_copy {
  float *UL, *UR;
  const int32_t *edge, *cell;
  const float *n, *cellU;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return by(nu, nf); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu), m = component_of(w, nu);
    const int32_t cl = cell[p2(f)], cr = cell[p2(f) + 1];
    if (edge == nullptr) {
      if (cl >= 1) UL[at(f, nu) + m] = cellU[at(cl, nu) + m];
      if (cr >= 1) UR[at(f, nu) + m] = cellU[at(cr, nu) + m];
      return;
    }
    // slot e of cell i: ((i - 1) * 4 + e - 1) * nu
    if (cl >= 1) UL[at(f, nu) + m] = cellU[(static_cast<size_t>(cl - 1) * 4 + edge[p2(f)] - 1) * nu + m];
    if (cr >= 1) UR[at(f, nu) + m] = cellU[(static_cast<size_t>(cr - 1) * 4 + edge[p2(f) + 1] - 1) * nu + m];
  }
};

/// The wall image of a missing side of every face, formed from the other side, which the copy
/// step has completed.
struct face_setu_wall {
  float *UL, *UR;
  const int32_t* cell;
  const float* n;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return nf; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const int32_t cl = cell[p2(f)], cr = cell[p2(f) + 1];
    const float nx = n[p2(f)], ny = n[p2(f) + 1];
    float* ul = UL + at(f, nu);
    float* ur = UR + at(f, nu);
    if (cl <= 0) {
      for (int32_t m = 1; m <= nu; ++m) ul[m - 1] = wall_image(ur, m, nx, ny);
    }
    if (cr <= 0) {
      for (int32_t m = 1; m <= nu; ++m) ur[m - 1] = wall_image(ul, m, nx, ny);
    }
  }
};

struct face_setu_step3 {
  float *ULp, *URp;
  const int32_t* idx2;
  const float *UL, *UR, *Zb;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return by(nu, nf); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu), m = component_of(w, nu);
    const size_t o = at(f, nu), c = p2(idx2[f - 1]);
    if (m == 0) {
      ULp[o] = UL[o] + Zb[c];
      URp[o] = UR[o] + Zb[c + 1];
    } else {
      ULp[o + m] = UL[o] > fvcell_arith::near_dry ? UL[o + m] / UL[o] : 0.0f;
      URp[o + m] = UR[o] > fvcell_arith::near_dry ? UR[o + m] / UR[o] : 0.0f;
    }
  }
};

struct face_stat {
  int32_t* stat;
  const int32_t *idx2, *bcstat;
  const float *UL, *UR;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return nf; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const bool wet = UL[at(f, nu)] > k.hDry || UR[at(f, nu)] > k.hDry;
    stat[f - 1] = wet ? 1 : (bcstat[idx2[f - 1] - 1] != 0 ? 1 : 0);
  }
};

struct face_flux_total1 {
  float *FL, *FR;
  const float *L, *FiL, *FiR;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu);
    FL[w] = FiL[w] * L[f - 1];
    FR[w] = L[f - 1] * FiR[w];
  }
};

struct face_flux_total2 {
  float *FL, *FR;
  const float *L, *FiL, *FiR, *Fv;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu), m = component_of(w, nu) + 1;
    if (m == 1) {
      FL[w] = FiL[w] * L[f - 1];
      FR[w] = FiR[w] * L[f - 1];
    } else {
      // Fv holds components 2..nu of each face.
      const float v =
          Fv[static_cast<size_t>(f - 1) * static_cast<size_t>(nu - 1) + static_cast<size_t>(m - 2)];
      FL[w] = (FiL[w] + v) * L[f - 1];
      FR[w] = (FiR[w] - v) * L[f - 1];
    }
  }
};

struct flux_external_inviscid {
  float *FiL, *FiR, *CFL_dt;
  const float *stateL, *stateR, *UL, *UR, *n, *dZb, *dP, *CFL_dx;
  const int32_t* stat;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return nf; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const size_t o = at(f, nu), t = p2(f);
    if ((stat[f - 1] & 1) == 0) {
      // An inactive face carries nothing in any component and sets no time-step limit.
      for (int32_t m = 0; m < nu; ++m) FiL[o + m] = FiR[o + m] = 0.0f;
      CFL_dt[t] = CFL_dt[t + 1] = 9999.0f;
      return;
    }
    const fvflux_roe::roe_out r = fvflux_roe::roe_face(stateL + o, stateR + o, UL + o, UR + o, n[t], n[t + 1],
                                                       dZb[f - 1], dP[f - 1], CFL_dx[f - 1], k.g, k.hDry);
    for (int m = 0; m < 3; ++m) {
      FiL[o + m] = r.fl[m];
      FiR[o + m] = r.fr[m];
    }
    CFL_dt[t] = r.dt_wave;
    CFL_dt[t + 1] = r.dt_adv;
  }
};

}  // namespace fvk
