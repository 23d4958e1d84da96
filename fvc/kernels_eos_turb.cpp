// CPU kernels of the equation of state (density anomaly from one variable, from salinity and
// temperature by the UNESCO equation with or without the layer pressure, and the weight of
// suspended sediment) and of the turbulence closures (horizontal viscosity and diffusivity of
// the faces, shear and buoyancy frequencies and the parametric vertical mixing of the layers).
// The arithmetic comes from the headers the host loops use, so the two paths give the same bits.
#include <algorithm>
#include <cmath>

#include "fvc/include/fvlayer_arith.hpp"
#include "fvc/include/fvturb_arith.hpp"
#include "fvc/include/fvwater_arith.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

namespace {

constexpr float eps = 1.1920929e-7f;

inline size_t at(int32_t i, int32_t nu) { return static_cast<size_t>(i - 1) * static_cast<size_t>(nu); }

fvwater_arith::eos_limits limits() {
  return {static_cast<double>(hc_salmin), static_cast<double>(hc_salmax), static_cast<double>(hc_tempmin),
          static_cast<double>(hc_tempmax)};
}

/// Salinity or temperature of cell values u (component j, 0 when not simulated) in a column of
/// depth h: the concentration, or the reference value.
inline float concentration(const float* u, int32_t j, float h, float reference) {
  return j >= 1 ? u[j - 1] / h : reference;
}

}  // namespace

// Equation of state ------------------------------------------------------------------------------

void cpu_water_1(float* sigma, const float* U, int32_t stride, int32_t n, int32_t index) {
  if (index < 1) return;  // no variable carries the anomaly: it stays as it is
  for (int32_t i = 1; i <= n; ++i) {
    const float* u = U + at(i, stride);
    sigma[i - 1] = u[index - 1] / std::max(u[0], eps);
  }
}

void cpu_water_2345(float* sigma, const float* U, int32_t stride, int32_t n, int32_t isal, int32_t itemp) {
  const fvwater_arith::eos_limits lim = limits();
  const double rho0 = static_cast<double>(hc_rho0);
  for (int32_t i = 1; i <= n; ++i) {
    const float* u = U + at(i, stride);
    const float h = u[0];
    if (!(h > hc_hWet)) {
      sigma[i - 1] = 0.0f;
      continue;
    }
    const float T = concentration(u, itemp, h, hc_temp0), S = concentration(u, isal, h, hc_sal0);
    sigma[i - 1] = fvwater_arith::unesco_anomaly(S, T, false, 0.0f, 0.0f, rho0, lim);
  }
}

void cpu_water_6789(float* sigma, const int32_t* NL, const int32_t* firstLayer, const float* U,
                    const float* dZ, int32_t stride, int32_t nColumns, int32_t isal, int32_t itemp) {
  const fvwater_arith::eos_limits lim = limits();
  const double rho0 = static_cast<double>(hc_rho0);
  for (int32_t c = 1; c <= nColumns; ++c) {
    const int32_t t = firstLayer[c - 1], n = NL[c - 1];
    const float h = U[at(t, stride)];
    if (!(h > hc_hWet)) {
      for (int32_t k = t; k < t + n; ++k) sigma[k - 1] = 0.0f;
      continue;
    }
    float above = 0.0f;  // thickness of the layers above [m]
    for (int32_t k = t; k < t + n; ++k) {
      const float* u = U + at(k, stride);
      const float T = concentration(u, itemp, h, hc_temp0), S = concentration(u, isal, h, hc_sal0);
      sigma[k - 1] = fvwater_arith::unesco_anomaly(S, T, true, above, dZ[k - 1], rho0, lim);
      above += dZ[k - 1];
    }
  }
}

void cpu_water_sed(float* sigma, const float* U, const float* rhos, int32_t stride, int32_t n) {
  if (hc_nSed <= 0 || hc_jSed1 < 1) return;
  const double rho0 = static_cast<double>(hc_rho0);
  for (int32_t i = 1; i <= n; ++i) {
    const float* u = U + at(i, stride);
    const float h = u[0];
    if (!(h > hc_hWet)) continue;
    sigma[i - 1] =
        fvwater_arith::sediment_anomaly(sigma[i - 1], u + (hc_jSed1 - 1), h, rhos, hc_nSed,
                                        static_cast<double>(hc_sedMin), static_cast<double>(hc_sedMax), rho0);
  }
}

// Horizontal turbulence ----------------------------------------------------------------------------

namespace {

/// Velocity gradients ux, uy, vx, vy of layer face f from its primitive-variable gradients.
inline float face_strain(const float* gradUp, int32_t f, int32_t nu) {
  const float* g = gradUp + (static_cast<size_t>(f - 1) * nu + 1) * 2;
  return fvturb_arith::strain(g[0], g[1], g[2], g[3]);
}

/// Smagorinsky value of every layer face 1..count with the coefficient coef of its 2D face (stride
/// values per face) and the length length(f).
template <class Length, class Store>
void smagorinsky(const float* gradUp, const float* coef, int32_t coef_stride, const float* limits_,
                 const int32_t* idx2, int32_t nu, int32_t count, const Length& length, const Store& store) {
  for (int32_t f = 1; f <= count; ++f) {
    const int32_t e = idx2[f - 1];
    const float* lim = limits_ + static_cast<size_t>(e - 1) * 2;
    store(f, fvturb_arith::smagorinsky(coef[static_cast<size_t>(e - 1) * coef_stride], length(f),
                                       face_strain(gradUp, f, nu), lim[0], lim[1]));
  }
}

/// The sub-depth length: at least the face's mean depth.
inline float subdepth_length(const float* Lsmag, const float* UL, const float* UR, int32_t f, int32_t nu) {
  return std::max(Lsmag[f - 1], fvturb_arith::face_depth(UL[at(f, nu)], UR[at(f, nu)]));
}

inline void store_ds(float* Ds, int32_t f, float v) { Ds[at(f, 3)] = Ds[at(f, 3) + 2] = v; }

}  // namespace

void cpu_turbulence_smagv(float* Dv, const float* gradUp, const float* Lsmag, const float* Dv_coef,
                          const float* Dv_limits, const int32_t* idx2, int32_t nu, int32_t count) {
  smagorinsky(
      gradUp, Dv_coef, 1, Dv_limits, idx2, nu, count, [&](int32_t f) { return Lsmag[f - 1]; },
      [&](int32_t f, float v) { Dv[f - 1] = v; });
}

void cpu_turbulence_smags(float* Ds, const float* gradUp, const float* Lsmag, const float* Ds_coef,
                          const float* Ds_limits, const int32_t* idx2, int32_t nu, int32_t count) {
  smagorinsky(
      gradUp, Ds_coef, 2, Ds_limits, idx2, nu, count, [&](int32_t f) { return Lsmag[f - 1]; },
      [&](int32_t f, float v) { store_ds(Ds, f, v); });
}

void cpu_turbulence_smagv_subdepth(float* Dv, const float* UL, const float* UR, const float* gradUp,
                                   const float* Lsmag, const float* Dv_coef, const float* Dv_limits,
                                   const int32_t* idx2, int32_t nu, int32_t count) {
  smagorinsky(
      gradUp, Dv_coef, 1, Dv_limits, idx2, nu, count,
      [&](int32_t f) { return subdepth_length(Lsmag, UL, UR, f, nu); },
      [&](int32_t f, float v) { Dv[f - 1] = v; });
}

void cpu_turbulence_smags_subdepth(float* Ds, const float* UL, const float* UR, const float* gradUp,
                                   const float* Lsmag, const float* Ds_coef, const float* Ds_limits,
                                   const int32_t* idx2, int32_t nu, int32_t count) {
  smagorinsky(
      gradUp, Ds_coef, 2, Ds_limits, idx2, nu, count,
      [&](int32_t f) { return subdepth_length(Lsmag, UL, UR, f, nu); },
      [&](int32_t f, float v) { store_ds(Ds, f, v); });
}

namespace {

/// body(e, F, nl, q) for every 2D face e (1..count) with layers: nl of them from F, and q the
/// depth-averaged flow of the face.
template <class Body>
void over_2d_faces(const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR, const float* dZ,
                   int32_t nu, int32_t count, const Body& body) {
  for (int32_t e = 1; e <= count; ++e) {
    const int32_t F = idx3[e - 1], nl = NL[e - 1];
    if (nl <= 0) continue;
    body(e, F, nl,
         fvturb_arith::depth_averaged(UL + at(F, nu), UR + at(F, nu), dZ + at(F, 2), nl, nu, hc_hWet));
  }
}

}  // namespace

void cpu_turbulence_wuhu(float* Dv, const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR,
                         const float* dZ, const float* bot_rough, const float* Dv_coef,
                         const float* Dv_limits, int32_t nu, int32_t count) {
  over_2d_faces(idx3, NL, UL, UR, dZ, nu, count,
                [&](int32_t e, int32_t F, int32_t nl, const fvturb_arith::face_flow& q) {
                  const float* lim = Dv_limits + at(e, 2);
                  const float v = fvturb_arith::wuhu_viscosity(q, bot_rough[e - 1], Dv_coef[e - 1], lim[0],
                                                               lim[1], hc_bot_drag_model, hc_sqrtg, hc_kappa);
                  for (int32_t f = F; f < F + nl; ++f) Dv[f - 1] = v;
                });
}

void cpu_turbulence_elder(float* Ds, const float* UL, const float* UR, const float* dZ,
                          const float* bot_rough, const float* Ds_coef, const float* Ds_limits,
                          const int32_t* NL, const int32_t* idx3, int32_t nu, int32_t count) {
  over_2d_faces(idx3, NL, UL, UR, dZ, nu, count,
                [&](int32_t e, int32_t F, int32_t nl, const fvturb_arith::face_flow& q) {
                  const float* coef = Ds_coef + at(e, 2);
                  const float* lim = Ds_limits + at(e, 2);
                  float ds[3];
                  fvturb_arith::elder_tensor(q, bot_rough[e - 1], coef[0], coef[1], lim[0], lim[1],
                                             hc_bot_drag_model, hc_sqrtg, hc_kappa, ds);
                  for (int32_t f = F; f < F + nl; ++f) std::copy_n(ds, 3, Ds + at(f, 3));
                });
}

void cpu_turbulence_warmup(float* Ds, const float* CFL_dx, int32_t count, float k) {
  for (int32_t f = 1; f <= count; ++f) {
    float* d = Ds + at(f, 3);
    d[0] = d[2] = fvturb_arith::warmup(CFL_dx[f - 1], k);
    d[1] = 0.0f;
  }
}

// Vertical turbulence ------------------------------------------------------------------------------

namespace {

/// value(i) at the lower face of every layer cell i (1..count) above the bed layer of a column
/// of two or more layers; the surface face copies the first interior value, the bed face the last.
template <class Value>
void profile(float* prof, const float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
             int32_t count, const Value& value) {
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t c = idx2[i - 1], t = idx3[c - 1], n = NL[c - 1], k = i - t;
    if (n <= 1 || k >= n - 1) continue;
    const float v = value(i, fvlayer_arith::centre_spacing(dZ[i - 1], dZ[i]));
    const size_t f0 = static_cast<size_t>(t + c - 2);  // the column's surface face
    prof[f0 + static_cast<size_t>(k + 1)] = v;
    if (k == 0) prof[f0] = v;
    if (k == n - 2) prof[f0 + static_cast<size_t>(n)] = v;
  }
}

}  // namespace

void cpu_turbulence_shear(float* spf2, const float* Uprim, const float* dZ, const int32_t* NL,
                          const int32_t* idx2, const int32_t* idx3, int32_t nu, int32_t count) {
  profile(spf2, dZ, NL, idx2, idx3, count, [&](int32_t i, float d) {
    const float* a = Uprim + at(i, nu);
    const float* b = Uprim + at(i + 1, nu);
    return fvlayer_arith::shear_value(a[1], a[2], b[1], b[2], d);
  });
}

void cpu_turbulence_stratification(float* bvf2, const float* sigma, const float* dZ, const int32_t* NL,
                                   const int32_t* idx2, const int32_t* idx3, int32_t count) {
  profile(bvf2, dZ, NL, idx2, idx3, count,
          [&](int32_t i, float d) { return fvlayer_arith::buoyancy_value(hc_g, sigma[i - 1], sigma[i], d); });
}

void cpu_turbulence_vert_mix_parametric(float* Nu, const int32_t* NL, const int32_t* idx3, const float* U,
                                        const float* dZ, const float* spf2, const float* bvf2,
                                        const float* utau_s, const float* utau_b, int32_t nu, int32_t count,
                                        int32_t jsal, int32_t jtemp) {
  const size_t nv = static_cast<size_t>(nu - 1);
  for (int32_t c = 1; c <= count; ++c) {
    const int32_t t = idx3[c - 1], n = NL[c - 1];
    if (n <= 1) continue;
    const size_t f0 = static_cast<size_t>(t + c - 2);
    const float h = U[at(t, nu)];
    if (!(h > hc_hWet)) {
      for (int32_t k = 1; k <= n - 1; ++k) std::fill_n(Nu + (f0 + k) * nv, nv, 0.0f);
      continue;
    }
    const float us = std::max(utau_s[c - 1], utau_b[c - 1]);
    float z = h;  // height of the face above the bed
    for (int32_t k = 1; k <= n - 1; ++k) {
      z -= dZ[t + k - 2];
      const size_t f = f0 + static_cast<size_t>(k);
      float fv, fs;
      fvlayer_arith::richardson_factors(bvf2[f], spf2[f], hc_prandtl_0, fv, fs);
      const float nu0 =
          fvlayer_arith::neutral_viscosity(z, h, us, hc_vert_mix_par_c1, hc_vert_mix_par_c2, hc_nuw);
      for (int32_t m = 2; m <= nu; ++m)
        Nu[f * nv + static_cast<size_t>(m - 2)] = (m == jsal || m == jtemp) ? nu0 * fs : nu0 * fv;
    }
  }
}

}  // namespace fvc
