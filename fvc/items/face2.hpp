// Work items of the face kernels beyond the first-order states: layer bed steps, rotations, bed
// levels, gradients and column sums; pressure terms, external-mode integration, Stokes and weir
// corrections, diffusive limits, the drying cut and transport-mode fluxes; the layer, scalar and
// viscous fluxes; the internal-mode corrections and structure fluxes (see constants.hpp for the
// form).  Layout: grad_wts four per face, gradients two per component per face, Fv nu - 1 per
// face (components 2..nu), integrated external fluxes (FiL_star) three per face, cell%faces and
// Fsign four per cell.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvface_arith.hpp"
#include "fvc/items/constants.hpp"

namespace fvk {

/// x and y gradient of face f from the jump d across it and the difference e along it.
FVC_HD inline void face_gradient(float* g, const float* wts, int32_t f, float d, float e) {
  const float* w = wts + static_cast<size_t>(f - 1) * 4;
  g[0] = w[0] * d + w[1] * e;
  g[1] = w[2] * d + w[3] * e;
}

// Layer geometry, rotation, bed levels ------------------------------------------------------------

struct face_update_dZb_3dFixed {
  float* dZb;
  const int32_t *idx2, *cell;
  const float* Zb;
  int32_t nf3;
  FVC_HD int64_t items(const constants&) const { return nf3; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const size_t c = p2(idx2[f - 1]);
    const float step = Zb[c + 1] - Zb[c];
    dZb[f - 1] = (cell[p2(f)] >= 1 && cell[p2(f) + 1] >= 1) ? step : 0.0f;
  }
};

/// layerDz: the sigma fractions of the layers from the surface down (they sum to 1).
struct face_update_dZb_3dSigma {
  float* dZb;
  const int32_t *idx2, *idx3;
  const float *Zb, *layerDz;
  int32_t nf3;
  FVC_HD int64_t items(const constants&) const { return nf3; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[f - 1], k = f - idx3[c - 1];
    // the step shared in proportion to the depth above the layer's bottom, summed as the host does
    float frac = 0.0f;
    for (int32_t m = 0; m <= k; ++m) frac += layerDz[m];
    dZb[f - 1] = (Zb[p2(c) + 1] - Zb[p2(c)]) * frac;
  }
};

struct face_update_dZb_3dZCoord {
  float* dZb;
  const int32_t *NL, *idx2, *idx3;
  const float *Zb, *dZ;
  int32_t nf3, s;
  float zs, r;
  FVC_HD int64_t items(const constants&) const { return nf3; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[f - 1], k = f - idx3[c - 1], nl = NL[c - 1];
    const int32_t ns = s < nl ? s : nl;
    if (k < ns) {
      const float zb1 = Zb[p2(c)], zb2 = Zb[p2(c) + 1];
      const float step = nl == s ? zb2 - zb1 : std::max(zb2, zs) - std::max(zb1, zs);
      float frac = 0.0f;
      for (int32_t m = 0; m <= k; ++m) frac += r;
      dZb[f - 1] = step * frac;
    } else if (k >= s) {
      dZb[f - 1] = dZ[p2(f)] - dZ[p2(f) + 1];
    }
  }
};

struct face_rotate {
  float *first, *second;
  const float *ptL, *ptR;
  int32_t nu, count;
  float s;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    for (int side = 0; side < 2; ++side) {
      float* u = (side == 0 ? first : second) + at(f, nu);
      const float* pt = (side == 0 ? ptL : ptR) + p2(f);
      const float a = pt[0], b = pt[1];
      const float x = u[1], y = u[2];
      u[1] = a * x + s * b * y;
      u[2] = -s * b * x + a * y;
    }
  }
};

struct face_update_bathy {
  float* Zb;
  const int32_t *idx3, *cell, *cellIdx2;
  const float* cellZb;
  int32_t nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    // the two side cells of the surface layer face, a missing side taking the other's
    const int32_t f = idx3[c - 1];
    int32_t cl = cell[p2(f)], cr = cell[p2(f) + 1];
    if (cl == 0) cl = cr;
    if (cr == 0) cr = cl;
    Zb[p2(c)] = cellZb[cellIdx2[cl - 1] - 1];
    Zb[p2(c) + 1] = cellZb[cellIdx2[cr - 1] - 1];
  }
};

// Gradients and column sums --------------------------------------------------------------------------

struct face_gradU {
  float* gradU;
  const int32_t* vert;
  const float *nodeU, *nodeUprim, *UL, *UR, *ULp, *URp, *wts;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return by(nu, nf); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu), m = component_of(w, nu);
    const size_t a = at(vert[p2(f)], nu) + m, b = at(vert[p2(f) + 1], nu) + m, o = at(f, nu) + m;
    // the depth entry differences the water level, so a lake at rest has no depth gradient
    const float d = m == 0 ? URp[o] - ULp[o] : UR[o] - UL[o];
    const float e = m == 0 ? nodeUprim[b] - nodeUprim[a] : nodeU[b] - nodeU[a];
    face_gradient(gradU + 2 * static_cast<size_t>(w), wts, f, d, e);
  }
};

struct face_gradUp {
  float* gradUp;
  const int32_t* vert;
  const float *nodeUprim, *ULp, *URp, *wts;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return by(nu, nf); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu), m = component_of(w, nu);
    const size_t a = at(vert[p2(f)], nu) + m, b = at(vert[p2(f) + 1], nu) + m, o = at(f, nu) + m;
    face_gradient(gradUp + 2 * static_cast<size_t>(w), wts, f, URp[o] - ULp[o], nodeUprim[b] - nodeUprim[a]);
  }
};

struct face_gradZb {
  float* gradZb;
  const int32_t *idx3, *vert;
  const float *Zb, *wts;
  const int32_t* nodeIdx2;
  const float* nodeZb;
  int32_t nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    // the surface layer face's weights and vertices stand for the whole column
    const int32_t f = idx3[c - 1];
    const float d = Zb[p2(c) + 1] - Zb[p2(c)];
    const float e = nodeZb[nodeIdx2[vert[p2(f) + 1] - 1] - 1] - nodeZb[nodeIdx2[vert[p2(f)] - 1] - 1];
    face_gradient(gradZb + p2(c), wts, f, d, e);
  }
};

struct face_depth_sum {
  float* target;
  const int32_t *NL, *idx3, *stat;
  const float* source;
  int32_t nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    // a column counts as active by its surface layer face; an inactive one keeps its value
    const int32_t f0 = idx3[w], nl = NL[w];
    if (nl >= 1 && !is_set(stat[f0 - 1])) return;
    float sum = 0.0f;
    for (int32_t f = f0; f < f0 + nl; ++f) sum += source[f - 1];
    target[w] = sum;
  }
};

struct face_depth_sum_Fv {
  float *extFv, *extPe;
  const int32_t *NL, *idx3, *stat;
  const float *Fv, *Pe;
  int32_t nuExt, nu, nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const int32_t f0 = idx3[c - 1], nl = NL[c - 1];
    if (nl >= 1 && !is_set(stat[f0 - 1])) return;
    float fv2 = 0.0f, fv3 = 0.0f, pe1 = 9999.0f, pe2 = 9999.0f;
    for (int32_t f = f0; f < f0 + nl; ++f) {
      const float* v = Fv + at(f, nu - 1);
      fv2 += v[0];
      fv3 += v[1];
      // a NaN never replaces the running minimum
      if (Pe[p2(f)] < pe1) pe1 = Pe[p2(f)];
      if (Pe[p2(f) + 1] < pe2) pe2 = Pe[p2(f) + 1];
    }
    float* e = extFv + at(c, nuExt - 1);
    e[0] = fv2;
    e[1] = fv3;
    extPe[p2(c)] = pe1;
    extPe[p2(c) + 1] = pe2;
  }
};

// Pressure terms ----------------------------------------------------------------------------------------

/// The real side cells of the surface layer face k0: ghost cells carry no pressure of their own,
/// so the real side stands for both.
FVC_HD inline void real_sides(const int32_t* cell, int32_t k0, int32_t nc3, int32_t& cl, int32_t& cr) {
  cl = cell[p2(k0)];
  cr = cell[p2(k0) + 1];
  if (cl == 0 || cl > nc3) cl = cr;
  if (cr == 0 || cr > nc3) cr = cl;
}

/// mslp may be null.
struct face_pressure_nonbaroclinic {
  float* dP;
  const int32_t *idx2, *idx3, *stat, *incldP, *cell;
  const float *dZ, *mslp;
  const int32_t* cellIdx2;
  int32_t nu, nf3, nc3;
  FVC_HD int64_t items(const constants&) const { return nf3; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    // the column's surface layer face decides, and its cells give the pressure difference
    const int32_t c = idx2[f - 1], k0 = idx3[c - 1];
    if (!is_set(stat[k0 - 1]) || !is_set(incldP[c - 1])) return;
    float dp = 0.0f;
    if (k.incl_mslp != 0 && mslp != nullptr) {
      int32_t cl, cr;
      real_sides(cell, k0, nc3, cl, cr);
      dp = mslp[cellIdx2[cr - 1] - 1] - mslp[cellIdx2[cl - 1] - 1];
    }
    if (cell[p2(f)] != 0 && cell[p2(f) + 1] != 0)
      dP[f - 1] = std::min(dZ[p2(f)], dZ[p2(f) + 1]) * dp / k.rho0;
    else
      dP[f - 1] = 0.0f;
  }
};

/// mslp may be null.
struct face_pressure_baroclinic {
  float* dP;
  const int32_t *NL, *idx3, *stat, *incldP, *cell;
  const float *dZ, *dZb, *UL, *UR, *mslp;
  const int32_t* cellIdx2;
  const float* sigma;
  int32_t nu, nf2, nc3;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const float rho0 = kc.rho0, mslpa = kc.mslpa, g = kc.g, ab = kc.alpha_bar, h3d = kc.h3d;
    const int32_t j = static_cast<int32_t>(w) + 1;
    const int32_t k0 = idx3[j - 1], kn = k0 + NL[j - 1];
    if (!is_set(stat[k0 - 1]) || !is_set(incldP[j - 1])) return;
    float pL = 0.0f, pR = 0.0f;
    if (kc.incl_mslp != 0 && mslp != nullptr) {
      int32_t cl, cr;
      real_sides(cell, k0, nc3, cl, cr);
      pL = (mslp[cellIdx2[cl - 1] - 1] - mslpa) / rho0;
      pR = (mslp[cellIdx2[cr - 1] - 1] - mslpa) / rho0;
    }
    if (UL[at(k0, nu)] <= h3d || UR[at(k0, nu)] <= h3d) {
      for (int32_t k = k0; k < kn; ++k) {
        dP[k - 1] = (cell[p2(k)] != 0 && cell[p2(k) + 1] != 0)
                        ? std::min(dZ[p2(k)], dZ[p2(k) + 1]) * (pR - pL)
                        : 0.0f;
      }
      return;
    }
    // hydrostatic pressure of the density anomaly integrated down each side; the bed step within
    // a layer and the layer above takes the weight of that much water off the lower side
    float sP = 0.0f, sN = 0.0f;
    for (int32_t k = k0; k < kn; ++k) {
      const int32_t c1 = cell[p2(k)], c2 = cell[p2(k) + 1];
      if (c1 == 0 || c2 == 0) {
        dP[k - 1] = 0.0f;
        continue;
      }
      const float gsL = g * sigma[c1 - 1], gsR = g * sigma[c2 - 1];
      const float dzL = dZ[p2(k)], dzR = dZ[p2(k) + 1], b = dZb[k - 1];
      const float pLb = dzL * gsL * ab + pL, pRb = dzR * gsR * ab + pR;
      const float bP = std::max(0.0f, b), bN = std::max(0.0f, -b);
      dP[k - 1] =
          std::min(dzL, dzR) * (0.5f * (pR + pRb - gsR * (sN + bN)) - 0.5f * (pL + pLb - gsL * (sP + bP)));
      pL = pLb;
      pR = pRb;
      sP = bP;
      sN = bN;
    }
  }
};

// External-mode integration and averaging ---------------------------------------------------------------

/// Lowers the block to a face whose integrated outflow comes close to what a side holds.
struct face_int_inviscid_flux {
  float *FiLs, *FiRs;
  const float *FiL, *FiR, *UL, *UR, *CFL_dx;
  int32_t nu, count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    float* sl = FiLs + at(f, 3);
    float* sr = FiRs + at(f, 3);
    for (int32_t m = 0; m < 3; ++m) {
      sl[m] = FiL[at(f, nu) + m] * dt + sl[m];
      sr[m] = FiR[at(f, nu) + m] * dt + sr[m];
    }
    // the water that has left a side since the reset comes close to what the side holds
    const bool close =
        UL[at(f, nu)] * 0.9f * CFL_dx[f - 1] < sl[0] || UR[at(f, nu)] * 0.9f * CFL_dx[f - 1] < sr[0];
    return close ? f : no_index;
  }
};

struct face_avg_inviscid_flux {
  float *FiL, *FiR;
  const float *FiLs, *FiRs;
  int32_t nu, count;
  float T;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    for (int32_t m = 0; m < 3; ++m) {
      FiL[at(f, nu) + m] = FiLs[at(f, 3) + m] / T;
      FiR[at(f, nu) + m] = FiRs[at(f, 3) + m] / T;
    }
  }
};

// Stokes drift, weirs, diffusive limits ----------------------------------------------------------------

struct face_stokes_flux {
  float *FiL, *FiR;
  const float *UL, *UR, *Fwave;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    fvface_arith::stokes_face(FiL + at(f, nu), FiR + at(f, nu), UL + at(f, nu), UR + at(f, nu),
                              Fwave + at(f, 3), k.wave_par_hmin);
  }
};

struct face_autoweir_flux {
  float *FiL, *FiR;
  const int32_t* idx3;
  const float *Zb, *UL, *UR;
  const int32_t* awStat;
  const float* awZb;
  int32_t nu, nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    if (!is_set(awStat[c - 1])) return;
    const fvface_arith::weir_law law{k.autoweir_Cw, k.autoweir_Ex, k.autoweir_a, k.autoweir_b,
                                     k.autoweir_Csfmin};
    const int32_t f = idx3[c - 1];
    fvface_arith::autoweir_face(FiL + at(f, nu), FiR + at(f, nu), UL + at(f, nu), UR + at(f, nu), Zb[p2(c)],
                                Zb[p2(c) + 1], awZb[p2(c)], awZb[p2(c) + 1], law);
  }
};

struct face_scalar_viscous_flux_limit1 {
  float* Fv;
  const float* Pe_dt;
  int32_t nu, count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = record_of(w, nu), m = component_of(w, nu) + 1;
    const float P = Pe_dt[p2(f) + 1];
    // a face that would force a step below dt has its scalar diffusion cut to what dt allows
    if (m < 4 || !(dt > P)) return;
    float& v = Fv[at(f, nu - 1) + static_cast<size_t>(m - 2)];
    v = v * (P / dt);
  }
};

struct face_scalar_viscous_flux_limit2 {
  float* Pe_dt;
  int32_t count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    if (dt > Pe_dt[2 * w + 1]) Pe_dt[2 * w + 1] = dt;
  }
};

// Drying cut and transport mode ---------------------------------------------------------------------

/// The fluxes of every face of a drying cell cut by its ratio.  FiLs, FiRs may be null (no
/// integrated external fluxes); layered (0 or 1): the faces of a layered set, whose FiL holds
/// each layer's share (see fvface_arith::drying_cut).  Two drying cells may cut one face (where
/// its mass fluxes are not opposite), so the cuts go in as shared updates: the CPU kernel cuts in
/// cell order, the GPU cells concurrently, each cut then taken from the flux as that cell found it.
struct face_drying_flux_adjust {
  float *FL, *FR, *FiL, *FiR, *FiLs, *FiRs;
  const int32_t* cellFaces;
  const float *rt, *Fsign, *UL, *UR, *dZ, *L;
  int32_t nu, count;
  float dt;
  int32_t layered;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    constexpr float rt_full = 0.9999999f;
    const bool star = FiLs != nullptr && FiRs != nullptr;
    const int32_t i = static_cast<int32_t>(w) + 1;
    if (!(rt[i - 1] < rt_full)) return;
    for (int32_t j = 0; j < 4; ++j) {
      const size_t slot = static_cast<size_t>(i - 1) * 4 + static_cast<size_t>(j);
      const int32_t f = cellFaces[slot];
      if (f < 1) continue;
      const float s = Fsign[slot] > 0.0f ? 1.0f : -1.0f;
      fvface_arith::drying_cut(FL + at(f, nu), FR + at(f, nu), FiL + at(f, nu), FiR + at(f, nu),
                               star ? FiLs + at(f, 3) : nullptr, star ? FiRs + at(f, 3) : nullptr,
                               UL[at(f, nu)], UR[at(f, nu)], dZ + p2(f), L[f - 1], nu, s, rt[i - 1], dt,
                               k.hDry, layered != 0, shared_update{});
    }
  }
};

/// Pass 1 (dt < 0) lowers the block to the deep faces' step in units of 1e-5 s; pass 2 limits
/// the shallow faces with that step.
struct face_transport_mode_flux_update {
  float *FiL, *FiR, *CFL_dt;
  const float *UL, *UR, *dZ, *CFL_dx, *Q;
  int32_t nu, count;
  float dt;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD int32_t operator()(const constants& kc, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const float hmin = std::min(UL[at(f, nu)], UR[at(f, nu)]);
    const float q = Q[f - 1];
    const float z = q > 0.0f ? dZ[p2(f)] : dZ[p2(f) + 1];
    const bool deep = hmin > kc.hTransp;
    if (dt < 0.0f && deep) {
      // first pass: the deep faces carry the file's flux and set the step in units of 1e-5 s
      FiL[at(f, nu)] = q;
      FiR[at(f, nu)] = -q;
      const float v = std::max(std::fabs(q / z), 1.0e-4f);
      float t = CFL_dx[f - 1] / v;
      int32_t k;
      if (t >= 9999.0f) {
        k = static_cast<int32_t>(999900000.0f);
        t = 9999.0f;
      } else {
        k = std::max(static_cast<int32_t>(std::floor(t * 100000.0f)), 1);
        t = static_cast<float>(k) * 1.0e-5f;
      }
      CFL_dt[p2(f)] = 9999.0f;
      CFL_dt[p2(f) + 1] = t;
      return k;
    }
    if (dt >= 0.0f && !deep) {
      // second pass: a shallow face moves at most its layer over the step
      const float lim = z * CFL_dx[f - 1] / dt;
      const float qc = std::max(std::min(q, lim), -lim);
      FiL[at(f, nu)] = qc;
      FiR[at(f, nu)] = -qc;
      CFL_dt[p2(f)] = 9999.0f;
      CFL_dt[p2(f) + 1] = CFL_dx[f - 1] / std::max(std::fabs(qc / z), 1.0e-4f);
    }
    return no_index;
  }
};

// Layer, scalar and viscous fluxes ---------------------------------------------------------------------

struct flux_internal_inviscid {
  float *FiL, *FiR, *CFL_dt;
  const float *stateL, *stateR, *dZ, *n, *dZb, *dP, *CFL_dx;
  const int32_t* stat;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return nf; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const size_t o = at(f, nu);
    if (!is_set(stat[f - 1])) {
      // an inactive face carries nothing in any component and sets no time-step limit
      for (int32_t m = 0; m < nu; ++m) FiL[o + m] = FiR[o + m] = 0.0f;
      CFL_dt[p2(f)] = CFL_dt[p2(f) + 1] = 9999.0f;
      return;
    }
    const fvface_arith::layer_result r =
        fvface_arith::layer_face(stateL + o, stateR + o, n[p2(f)], n[p2(f) + 1], dZ[p2(f)], dZ[p2(f) + 1],
                                 dZb[f - 1], dP[f - 1], CFL_dx[f - 1], k.g, k.hDry, k.theta_bar, k.theta_M);
    for (int32_t m = 0; m < 3; ++m) {
      FiL[o + m] = r.fl[m];
      FiR[o + m] = r.fr[m];
    }
    CFL_dt[p2(f)] = CFL_dt[p2(f) + 1] = r.dt;
  }
};

/// At most 100 scalars ride on the three flow variables, as in the host loop.
constexpr int32_t max_face_scalars = 100;

/// Upwind scalar fluxes of every face, carried by its mass flux; with Fwave and factor given,
/// each scalar leaves behind the part of the wave transport it does not follow.
struct flux_scalar_upwind {
  float *FiL, *FiR;
  const float *stateL, *stateR, *Fwave, *factor;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return nf; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const float F = FiL[at(f, nu)];
    const bool waves =
        Fwave != nullptr && stateL[at(f, nu)] > kc.wave_par_hmin && stateR[at(f, nu)] > kc.wave_par_hmin;
    const float G = Fwave != nullptr ? Fwave[at(f, 3)] : 0.0f;
    const int32_t ns = std::min(nu - 3, max_face_scalars);
    const float* a = stateL + at(f, nu);
    const float* b = stateR + at(f, nu);
    for (int32_t k = 0; k < ns; ++k) {
      const float mass = waves ? F - (1.0f - factor[k]) * G : F;
      const float q = fvface_arith::upwind(mass, fvface_arith::concentration(a[3 + k], a[0]),
                                           fvface_arith::concentration(b[3 + k], b[0]));
      FiL[at(f, nu) + 3 + k] = q;
      FiR[at(f, nu) + 3 + k] = -q;
    }
  }
};

struct flux_viscous {
  float *Fv, *Pe_dt;
  const float *UL, *UR, *gradUp, *dZ, *n, *Dv, *Ds, *CFL_dx, *Lsmag;
  const int32_t* stat;
  int32_t nu, nf;
  FVC_HD int64_t items(const constants&) const { return nf; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    float* fv = Fv + at(f, nu - 1);
    if (!is_set(stat[f - 1]) || !(UL[at(f, nu)] > k.hWet) || !(UR[at(f, nu)] > k.hWet)) {
      for (int32_t m = 0; m < nu - 1; ++m) fv[m] = 0.0f;
      return;
    }
    const float hm = std::min(dZ[p2(f)], dZ[p2(f) + 1]);
    const float nx = n[p2(f)], ny = n[p2(f) + 1];
    const float* D = Ds + at(f, 3);
    fvface_arith::viscous_face(fv, gradUp + at(f, 2 * nu), nu, nx, ny, hm, Dv[f - 1], D, UL + at(f, nu), UR + at(f, nu),
                               Lsmag[f - 1]);
    fvface_arith::diffusive_limits(Pe_dt + p2(f), CFL_dx[f - 1] * Lsmag[f - 1], Dv[f - 1], nx, ny, D);
  }
};

// Internal-mode corrections and structure fluxes -----------------------------------------------------

struct face_correct_internal_mode1 {
  float *tFiL, *tFiR;
  const float *sFiL, *sFiR;
  int32_t sStride, tStride, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    for (int32_t m = 0; m < 3; ++m) {
      tFiL[at(f, tStride) + m] = sFiL[at(f, sStride) + m];
      tFiR[at(f, tStride) + m] = sFiR[at(f, sStride) + m];
    }
  }
};

/// Correction weights of layer face k: mass (both sides open), left and right momentum.
FVC_HD inline fvface_arith::correction_weights weights_of(const int32_t* cell, const float* dZ, int32_t k) {
  return fvface_arith::layer_correction_weights(cell[p2(k)] >= 1, cell[p2(k) + 1] >= 1, dZ[p2(k)], dZ[p2(k) + 1]);
}

struct face_correct_internal_mode2 {
  float *FiL, *FiR;
  const int32_t *NL, *idx3, *cell;
  const float *dZ, *extFiL, *extFiR;
  int32_t nuExt, nu, nf2;
  FVC_HD int64_t items(const constants&) const { return nf2; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const int32_t k0 = idx3[i - 1], k1 = k0 + NL[i - 1];
    if (k1 <= k0) return;
    float Wm = 0.0f, WL = 0.0f, WR = 0.0f;
    float SL1 = 0.0f, SR1 = 0.0f, SL2 = 0.0f, SL3 = 0.0f, SR2 = 0.0f, SR3 = 0.0f;
    for (int32_t k = k0; k < k1; ++k) {
      const auto lw = weights_of(cell, dZ, k);
      Wm += lw.m;
      WL += lw.l;
      WR += lw.r;
      const bool left = cell[p2(k)] >= 1, right = cell[p2(k) + 1] >= 1;
      if (left && right) {
        SL1 += FiL[at(k, nu)];
        SR1 += FiR[at(k, nu)];
      }
      if (left) {
        SL2 += FiL[at(k, nu) + 1];
        SL3 += FiL[at(k, nu) + 2];
      }
      if (right) {
        SR2 += FiR[at(k, nu) + 1];
        SR3 += FiR[at(k, nu) + 2];
      }
    }
    Wm = std::max(Wm, eps);
    WL = std::max(WL, eps);
    WR = std::max(WR, eps);
    const float* eL = extFiL + at(i, nuExt);
    const float* eR = extFiR + at(i, nuExt);
    const float dL1 = eL[0] - SL1, dL2 = eL[1] - SL2, dL3 = eL[2] - SL3;
    const float dR1 = eR[0] - SR1, dR2 = eR[1] - SR2, dR3 = eR[2] - SR3;
    for (int32_t k = k0; k < k1; ++k) {
      const auto lw = weights_of(cell, dZ, k);
      float* l = FiL + at(k, nu);
      float* r = FiR + at(k, nu);
      l[0] += lw.m * dL1 / Wm;
      l[1] += lw.l * dL2 / WL;
      l[2] += lw.l * dL3 / WL;
      r[0] += lw.m * dR1 / Wm;
      r[1] += lw.r * dR2 / WR;
      r[2] += lw.r * dR3 / WR;
    }
  }
};

struct face_correct_internal_mode3 {
  float *FiL, *FiR;
  const int32_t *colFlag, *colMap, *cell;
  const float *UL, *UR;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    if (colFlag[colMap[f - 1] - 1] != 0) return;
    float& l = FiL[at(f, nu)];
    float& r = FiR[at(f, nu)];
    // a dry side may receive water but not lose it
    if (UL[at(f, nu)] < k.hDry && cell[p2(f)] > 0) {
      l = std::min(l, 0.0f);
      r = -l;
    }
    if (UR[at(f, nu)] < k.hDry && cell[p2(f) + 1] > 0) {
      r = std::min(r, 0.0f);
      l = -r;
    }
  }
};

/// Fv and perFace may be null.  One work item per component, which takes the structure faces in
/// list order: two structure faces in one column change the same entries, the later one after the
/// earlier (a replacing flux replaces what the earlier one set, an adding one adds to it), on the
/// GPU as on the CPU.  No two components share an entry.
struct face_do_structflux {
  float *FiA, *FiB, *TA, *TB, *Fv, *perFace;
  const int32_t* idx3;
  const float *UL, *UR, *dZ, *L;
  const int32_t *sFaces, *sNL;
  const float *sQ, *FA, *FB;
  int32_t nu, stride, count, side, momentum, single;
  FVC_HD int64_t items(const constants&) const { return count > 0 ? nu : 0; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t m = static_cast<int32_t>(w) + 1;
    for (int32_t s = 1; s <= count; ++s) face(k, s, m);
  }
  /// Component m of structure face s.
  FVC_HD void face(const constants& k, int32_t s, int32_t m) const {
    const int32_t n = single != 0 ? 1 : sNL[s - 1];
    const float q = sQ[s - 1];
    const int32_t f0 = idx3[sFaces[s - 1] - 1];
    const size_t e = static_cast<size_t>(s - 1) * static_cast<size_t>(stride) + static_cast<size_t>(m - 1);
    // side A's flow enters the left arrays when it is positive, side B's the right arrays
    const float V = side == 1 ? FA[e] : FB[e];
    const bool left = side == 1 ? q > 0.0f : !(q > 0.0f);
    const float h = left ? UL[at(f0, nu)] : UR[at(f0, nu)];
    float* Fi = left ? FiA : FiB;
    float* T = left ? TA : TB;
    for (int32_t f = f0; f < f0 + n; ++f) {
      const float z = left ? dZ[p2(f)] : dZ[p2(f) + 1];
      const float omega = h > k.hDry ? z / h : 1.0f / static_cast<float>(n);
      float& t = T[at(f, nu) + static_cast<size_t>(m - 1)];
      float* fv = Fv != nullptr && m >= 2 ? &Fv[at(f, nu - 1) + static_cast<size_t>(m - 2)] : nullptr;
      float base = 0.0f;
      if (m == 1 && perFace != nullptr) perFace[f - 1] = 0.0f;
      if (momentum != 0 && m != 2 && m != 3) {
        base = t;
      } else {
        if (fv != nullptr && (momentum == 0 || m <= 3)) *fv = 0.0f;
        t = 0.0f;
        Fi[at(f, nu) + static_cast<size_t>(m - 1)] = 0.0f;
      }
      t = base + omega * V * L[f - 1];
    }
  }
};

}  // namespace fvk
