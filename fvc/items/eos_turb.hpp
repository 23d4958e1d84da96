// Work items of the equation-of-state kernels (density anomaly from one variable, from salinity
// and temperature by the UNESCO equation with or without the layer pressure, the weight of
// suspended sediment) and of the turbulence closures (horizontal viscosity and diffusivity of the
// faces, shear and buoyancy frequencies and the parametric vertical mixing of the layers); see
// constants.hpp for the form.  Face layout: gradUp 2 x nu per layer face, Ds 3, face dZ 2,
// coefficients and limits per 2D face.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvlayer_arith.hpp"
#include "fvc/include/fvturb_arith.hpp"
#include "fvc/include/fvwater_arith.hpp"
#include "fvc/items/constants.hpp"

namespace fvk {

FVC_HD inline fvwater_arith::eos_limits eos_limits_of(const constants& k) {
  return {static_cast<double>(k.salmin), static_cast<double>(k.salmax), static_cast<double>(k.tempmin),
          static_cast<double>(k.tempmax)};
}

/// Salinity or temperature of cell values u (component j, 0 when not simulated) in a column of
/// depth h: the concentration, or the reference value.
FVC_HD inline float concentration_or(const float* u, int32_t j, float h, float reference) {
  return j >= 1 ? u[j - 1] / h : reference;
}

// Equation of state ------------------------------------------------------------------------------

struct water_1 {
  float* sigma;
  const float* U;
  int32_t stride, n, index;
  // no variable carries the anomaly: it stays as it is
  FVC_HD int64_t items(const constants&) const { return index < 1 ? 0 : n; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const float* u = U + at(static_cast<int32_t>(w) + 1, stride);
    sigma[w] = u[index - 1] / std::max(u[0], eps);
  }
};

struct water_2345 {
  float* sigma;
  const float* U;
  int32_t stride, n, isal, itemp;
  FVC_HD int64_t items(const constants&) const { return n; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const float* u = U + at(static_cast<int32_t>(w) + 1, stride);
    const float h = u[0];
    if (!(h > k.hWet)) {
      sigma[w] = 0.0f;
      return;
    }
    const float T = concentration_or(u, itemp, h, k.temp0), S = concentration_or(u, isal, h, k.sal0);
    sigma[w] =
        fvwater_arith::unesco_anomaly(S, T, false, 0.0f, 0.0f, static_cast<double>(k.rho0), eos_limits_of(k));
  }
};

struct water_6789 {
  float* sigma;
  const int32_t *NL, *firstLayer;
  const float *U, *dZ;
  int32_t stride, nColumns, isal, itemp;
  FVC_HD int64_t items(const constants&) const { return nColumns; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const fvwater_arith::eos_limits lim = eos_limits_of(kc);
    const double rho0 = static_cast<double>(kc.rho0);
    const int32_t t = firstLayer[w], n = NL[w];
    const float h = U[at(t, stride)];
    if (!(h > kc.hWet)) {
      for (int32_t k = t; k < t + n; ++k) sigma[k - 1] = 0.0f;
      return;
    }
    float above = 0.0f;  // thickness of the layers above [m]
    for (int32_t k = t; k < t + n; ++k) {
      const float* u = U + at(k, stride);
      const float T = concentration_or(u, itemp, h, kc.temp0), S = concentration_or(u, isal, h, kc.sal0);
      sigma[k - 1] = fvwater_arith::unesco_anomaly(S, T, true, above, dZ[k - 1], rho0, lim);
      above += dZ[k - 1];
    }
  }
};

struct water_sed {
  float* sigma;
  const float *U, *rhos;
  int32_t stride, n;
  FVC_HD int64_t items(const constants& k) const { return k.nSed <= 0 || k.jSed1 < 1 ? 0 : n; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const float* u = U + at(static_cast<int32_t>(w) + 1, stride);
    const float h = u[0];
    if (!(h > k.hWet)) return;
    sigma[w] = fvwater_arith::sediment_anomaly(sigma[w], u + (k.jSed1 - 1), h, rhos, k.nSed,
                                               static_cast<double>(k.sedMin), static_cast<double>(k.sedMax),
                                               static_cast<double>(k.rho0));
  }
};

// Horizontal turbulence ----------------------------------------------------------------------------

/// Velocity gradients ux, uy, vx, vy of layer face f from its primitive-variable gradients.
FVC_HD inline float face_strain(const float* gradUp, int32_t f, int32_t nu) {
  const float* g = gradUp + (static_cast<size_t>(f - 1) * nu + 1) * 2;
  return fvturb_arith::strain(g[0], g[1], g[2], g[3]);
}

/// The Smagorinsky viscosity (Dv, one value per layer face: diffusivity false) or diffusivity
/// (Ds, the diagonal xx and yy of three per face: diffusivity true) of every layer face, with the
/// coefficient of its 2D face and the length Lsmag, or with the sub-depth length (UL, UR given):
/// at least the face's mean depth.
template <bool diffusivity, bool subdepth>
struct turbulence_smagorinsky {
  float* D;
  const float *UL, *UR, *gradUp, *Lsmag, *coef, *limits;
  const int32_t* idx2;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int32_t f = static_cast<int32_t>(w) + 1;
    const int32_t e = idx2[f - 1];
    const float* lim = limits + static_cast<size_t>(e - 1) * 2;
    const float length = subdepth
                             ? std::max(Lsmag[f - 1], fvturb_arith::face_depth(UL[at(f, nu)], UR[at(f, nu)]))
                             : Lsmag[f - 1];
    const float v = fvturb_arith::smagorinsky(coef[static_cast<size_t>(e - 1) * (diffusivity ? 2 : 1)],
                                              length, face_strain(gradUp, f, nu), lim[0], lim[1]);
    if (diffusivity) {
      D[at(f, 3)] = D[at(f, 3) + 2] = v;
    } else {
      D[f - 1] = v;
    }
  }
};

/// The depth-averaged flow of 2D face e (0-based w) over its nl layer faces from F; false for a
/// face without layers.
FVC_HD inline bool face_flow_of(const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR,
                                const float* dZ, int32_t nu, int64_t w, float hwet, int32_t& F, int32_t& nl,
                                fvturb_arith::face_flow& q) {
  F = idx3[w];
  nl = NL[w];
  if (nl <= 0) return false;
  q = fvturb_arith::depth_averaged(UL + at(F, nu), UR + at(F, nu), dZ + at(F, 2), nl, nu, hwet);
  return true;
}

struct turbulence_wuhu {
  float* Dv;
  const int32_t *idx3, *NL;
  const float *UL, *UR, *dZ, *bot_rough, *Dv_coef, *Dv_limits;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    int32_t F, nl;
    fvturb_arith::face_flow q;
    if (!face_flow_of(idx3, NL, UL, UR, dZ, nu, w, k.hWet, F, nl, q)) return;
    const float* lim = Dv_limits + 2 * static_cast<size_t>(w);
    const float v = fvturb_arith::wuhu_viscosity(q, bot_rough[w], Dv_coef[w], lim[0], lim[1],
                                                 k.bot_drag_model, k.sqrtg, k.kappa);
    for (int32_t f = F; f < F + nl; ++f) Dv[f - 1] = v;
  }
};

struct turbulence_elder {
  float* Ds;
  const float *UL, *UR, *dZ, *bot_rough, *Ds_coef, *Ds_limits;
  const int32_t *NL, *idx3;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    int32_t F, nl;
    fvturb_arith::face_flow q;
    if (!face_flow_of(idx3, NL, UL, UR, dZ, nu, w, k.hWet, F, nl, q)) return;
    const float* coef = Ds_coef + 2 * static_cast<size_t>(w);
    const float* lim = Ds_limits + 2 * static_cast<size_t>(w);
    float ds[3];
    fvturb_arith::elder_tensor(q, bot_rough[w], coef[0], coef[1], lim[0], lim[1], k.bot_drag_model, k.sqrtg,
                               k.kappa, ds);
    for (int32_t f = F; f < F + nl; ++f) std::copy_n(ds, 3, Ds + at(f, 3));
  }
};

struct turbulence_warmup {
  float* Ds;
  const float* CFL_dx;
  int32_t count;
  float k;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    float* d = Ds + 3 * static_cast<size_t>(w);
    d[0] = d[2] = fvturb_arith::warmup(CFL_dx[w], k);
    d[1] = 0.0f;
  }
};

// Vertical turbulence ------------------------------------------------------------------------------

/// The value of layer cell i (1-based) at its lower face when it lies above the bed layer of a
/// column of two or more layers, the surface face copying the first interior value and the bed
/// face the last: the squared shear frequency of the velocities (values = Uprim) or the squared
/// buoyancy frequency of the density anomalies (values = sigma).
template <bool shear>
struct turbulence_profile {
  float* prof;
  const float *values, *dZ;
  const int32_t *NL, *idx2, *idx3;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1], k = i - t;
    if (n <= 1 || k >= n - 1) return;
    const float d = fvlayer_arith::centre_spacing(dZ[i - 1], dZ[i]);
    float v;
    if constexpr (shear) {
      const float* a = values + at(i, nu);
      const float* b = values + at(i + 1, nu);
      v = fvlayer_arith::shear_value(a[1], a[2], b[1], b[2], d);
    } else {
      v = fvlayer_arith::buoyancy_value(kc.g, values[i - 1], values[i], d);
    }
    const size_t f0 = static_cast<size_t>(t + c - 2);  // the column's surface face
    prof[f0 + static_cast<size_t>(k + 1)] = v;
    if (k == 0) prof[f0] = v;
    if (k == n - 2) prof[f0 + static_cast<size_t>(n)] = v;
  }
};
using turbulence_shear = turbulence_profile<true>;
using turbulence_stratification = turbulence_profile<false>;

struct turbulence_vert_mix_parametric {
  float* Nu;
  const int32_t *NL, *idx3;
  const float *U, *dZ, *spf2, *bvf2, *utau_s, *utau_b;
  int32_t nu, count, jsal, jtemp;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& kc, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const size_t nv = static_cast<size_t>(nu - 1);
    const int32_t t = idx3[c - 1], n = NL[c - 1];
    if (n <= 1) return;
    const size_t f0 = static_cast<size_t>(t + c - 2);
    const float h = U[at(t, nu)];
    if (!(h > kc.hWet)) {
      for (int32_t k = 1; k <= n - 1; ++k) std::fill_n(Nu + (f0 + k) * nv, nv, 0.0f);
      return;
    }
    const float us = std::max(utau_s[c - 1], utau_b[c - 1]);
    float z = h;  // height of the face above the bed
    for (int32_t k = 1; k <= n - 1; ++k) {
      z -= dZ[t + k - 2];
      const size_t f = f0 + static_cast<size_t>(k);
      float fv, fs;
      fvlayer_arith::richardson_factors(bvf2[f], spf2[f], kc.prandtl_0, fv, fs);
      const float nu0 =
          fvlayer_arith::neutral_viscosity(z, h, us, kc.vert_mix_par_c1, kc.vert_mix_par_c2, kc.nuw);
      const float fl = fvlayer_arith::log_law_factor(z, dZ[t + k - 1], dZ[t + k - 2]);
      for (int32_t m = 2; m <= nu; ++m) {
        Nu[f * nv + static_cast<size_t>(m - 2)] = m <= 3                      ? nu0 * fv * fl
                                                  : (m == jsal || m == jtemp) ? nu0 * fs
                                                                              : nu0 * fv;
      }
    }
  }
};

}  // namespace fvk
