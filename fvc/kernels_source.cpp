// CPU kernels of the source family: bed, vegetation and surface drag, Coriolis, wave stress,
// tracer settling and decay, water age, sediment exchange, structure sources and relaxation.
// The drag laws and the bounded sediment exchange come from the header the host loops use, so
// both paths give the same bits.
#include <cmath>

#include "fvc/include/fvsource_arith.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

namespace {

using fvsource_arith::eps;

inline size_t at(int32_t i, int32_t nu) { return static_cast<size_t>(i - 1) * static_cast<size_t>(nu); }
inline int32_t bed_cell(const int32_t* NL, const int32_t* idx3, int32_t c) {
  return idx3[c - 1] + NL[c - 1] - 1;
}

/// Log-law bed friction of every wet column; ks_of(h, c) gives the column's roughness height.
template <typename KsOf>
void bot_drag(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
              const float* dZ, int32_t nu, int32_t nc2, KsOf ks_of) {
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t b = bed_cell(NL, idx3, c);
    const float* u = U + at(b, nu);
    const float h = u[0];
    const float ks = h > hc_hDry ? ks_of(h, c) : 0.0f;
    if (!fvsource_arith::rough(ks)) {  // dry, or a bed without roughness
      Sf[c - 1] = 0.0f;
      utau_b[c - 1] = 0.0f;
      continue;
    }
    fvsource_arith::log_law_drag(Sf[c - 1], utau_b[c - 1], h, dZ[b - 1], u[1], u[2], ks, hc_h3d, hc_kappa);
  }
}

/// Coriolis force of every wet cell with the parameter f_of(i).
template <typename FOf>
void coriolis_cells(float* S, const float* U, const float* dZ, int32_t nu, int32_t nc3, FOf f_of) {
  for (int32_t i = 1; i <= nc3; ++i) {
    const float* u = U + at(i, nu);
    const float h = u[0];
    if (!(h > hc_hWet)) continue;
    const float f = f_of(i);
    const float w = dZ[i - 1] / h;
    float* s = S + at(i, nu);
    s[1] = s[1] + f * u[2] * w;
    s[2] = s[2] - f * u[1] * w;
  }
}

}  // namespace

void cpu_source_bot_drag_mann(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3,
                              const float* U, const float* botRough, const float* dZ, int32_t nu,
                              int32_t nc2) {
  bot_drag(Sf, utau_b, NL, idx3, U, dZ, nu, nc2, [&](float h, int32_t c) {
    return fvsource_arith::manning_ks(h, botRough[c - 1], hc_kappa, hc_sqrtg);
  });
}

void cpu_source_bot_drag_ks(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                            const float* botRough, const float* dZ, int32_t nu, int32_t nc2) {
  bot_drag(Sf, utau_b, NL, idx3, U, dZ, nu, nc2,
           [&](float, int32_t c) { return fvsource_arith::roughness_height(botRough[c - 1]); });
}

void cpu_source_bot_drag_bio(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                             const double* biodrag, const float* dZ, int32_t nu, int32_t nc2) {
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t b = bed_cell(NL, idx3, c);
    const float* u = U + at(b, nu);
    if (!(u[0] > hc_hDry)) continue;
    fvsource_arith::bio_drag(Sf[c - 1], utau_b[c - 1], u[0], dZ[b - 1], u[1], u[2], biodrag[c - 1], hc_h3d);
  }
}

void cpu_source_surf_drag_ks(float* S, float* utau_s, const int32_t* idx3, const float* U,
                             const float* surfRough, const float* dZ, int32_t nu, int32_t nc2) {
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t t = idx3[c - 1];
    const float* u = U + at(t, nu);
    const float h = u[0], z = surfRough[c - 1];
    if (!(h > hc_hWet && z > eps)) {
      utau_s[c - 1] = 0.0f;
      continue;
    }
    fvsource_arith::surf_drag(S + at(t, nu) + 1, utau_s[c - 1], h, dZ[t - 1], u + 1, z, hc_h3d, hc_kappa);
  }
}

void cpu_source_coriolis(float* S, const float* U, const float* dZ, int32_t nu, int32_t nc3) {
  const float f = hc_fcor;
  coriolis_cells(S, U, dZ, nu, nc3, [f](int32_t) { return f; });
}

void cpu_source_coriolis_sph(float* S, const int32_t* idx2, const float* U, const float* dZ,
                             const float* fcor, int32_t nu, int32_t nc3) {
  coriolis_cells(S, U, dZ, nu, nc3, [&](int32_t i) { return fcor[idx2[i - 1] - 1]; });
}

void cpu_source_wave_stress(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* wave,
                            int32_t nu, int32_t nc3) {
  for (int32_t i = 1; i <= nc3; ++i) {
    const float h = U[at(i, nu)];
    if (!(h > hc_wave_par_hmin)) continue;
    const float* w = wave + at(idx2[i - 1], 12);
    const float fx = w[5] / hc_rho0, fy = w[6] / hc_rho0;
    float* s = S + at(i, nu);
    s[1] = s[1] + fx * dZ[i - 1] / h;
    s[2] = s[2] + fy * dZ[i - 1] / h;
  }
}

void cpu_source_scalar_settling_decay_2d(float* S, const float* U, const float* ws, const float* Kd,
                                         int32_t nu, int32_t nc2, float dt) {
  const float theta = hc_theta_adv_flux, dtp = std::max(dt, eps);
  for (int32_t c = 1; c <= nc2; ++c) {
    const float* u = U + at(c, nu);
    const float h = u[0];
    if (!(h > hc_hDry)) continue;
    for (int32_t j = 0; j < hc_nTrace; ++j) {
      const int32_t m = hc_jTrace1 + j - 1;  // 0-based component
      const float C = u[m], Cp = std::max(C, 0.0f);
      // settling takes at most theta of the content in one step; a negative content loses nothing
      const float s = std::min(ws[j] * Cp / h, theta * std::max(C / dtp, 0.0f));
      S[at(c, nu) + m] = S[at(c, nu) + m] - s - Kd[j] * Cp;
    }
  }
}

void cpu_source_scalar_settling_decay_3d(float* S, const int32_t* NL, const int32_t* idx2,
                                         const int32_t* idx3, const float* U, const float* Ukz,
                                         const float* ws, const float* Kd, const float* dZ, int32_t nu,
                                         int32_t nc3, float dt) {
  const float theta = hc_theta_adv_flux, dtp = std::max(dt, eps);
  for (int32_t i = 1; i <= nc3; ++i) {
    const float h = U[at(i, nu)];
    if (!(h > hc_hDry)) continue;
    const int32_t c = idx2[i - 1];
    const bool bed = i == bed_cell(NL, idx3, c);
    // lower-face values of components 2..nu: side 2 of the cell
    const float* lowerFace = Ukz + (static_cast<size_t>(i - 1) * 2 + 1) * static_cast<size_t>(nu - 1);
    for (int32_t j = 0; j < hc_nTrace; ++j) {
      const int32_t m = hc_jTrace1 + j;  // 1-based component
      const float C = std::max(lowerFace[m - 2], 0.0f) / h;
      float& s = S[at(i, nu) + static_cast<size_t>(m - 1)];
      // decay at the lower-face concentration, then settling out through the bed
      s = s - C * Kd[j] * dZ[i - 1];
      if (bed) s = s - std::min(ws[j] * C, theta * C * dZ[i - 1] / dtp);
    }
  }
}

void cpu_source_water_age(float* S, const float* U, const float* dZ, const int32_t* waterAge, float rate,
                          int32_t nu, int32_t count) {
  for (int32_t i = 1; i <= count; ++i) {
    if (!(U[at(i, nu)] > hc_hDry)) continue;
    for (int32_t j = 0; j < hc_nTrace; ++j) {
      if ((waterAge[j] & 1) == 0) continue;
      float& s = S[at(i, nu) + static_cast<size_t>(hc_jTrace1 + j - 1)];
      s = s + dZ[i - 1] * rate;
    }
  }
}

void cpu_source_settling_pickup_2d(float* S, float* Sb, const float* U, const float* ws,
                                   const float* depfactor, const float* pickup, int32_t nu, int32_t nc2,
                                   float dt) {
  const float dtp = std::max(dt, eps);
  const int32_t ns = hc_nSed;
  for (int32_t c = 1; c <= nc2; ++c) {
    const float h = U[at(c, nu)];
    if (!(h > hc_hDry)) continue;
    for (int32_t j = 0; j < ns; ++j) {
      const size_t m = static_cast<size_t>(hc_jSed1 + j - 1), e = at(c, ns) + static_cast<size_t>(j);
      const float v = ws[e] * depfactor[e];
      const float F = std::max(U[at(c, nu) + m], 0.0f) / h * v - pickup[e];
      const float X = fvsource_arith::exchange(F, F * h / std::max(v * dtp, eps), hc_theta_adv_flux);
      Sb[e] = Sb[e] + X;
      S[at(c, nu) + m] = S[at(c, nu) + m] - X;
    }
  }
}

void cpu_source_settling_pickup_3d(float* S, float* Sb, const int32_t* NL, const int32_t* idx3,
                                   const float* U, const float* ws, const float* depfactor,
                                   const float* pickup, const float* dZ, int32_t nu, int32_t nc2, float dt) {
  const float dtp = std::max(dt, eps);
  const int32_t ns = hc_nSed;
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t b = bed_cell(NL, idx3, c);
    const float h = U[at(b, nu)];
    if (!(h > hc_hDry)) continue;
    for (int32_t j = 0; j < ns; ++j) {
      const size_t m = static_cast<size_t>(hc_jSed1 + j - 1);
      const size_t e = at(b, ns) + static_cast<size_t>(j), ec = at(c, ns) + static_cast<size_t>(j);
      const float v = ws[e] * depfactor[e];
      const float F = std::max(U[at(b, nu) + m], 0.0f) / h * v - pickup[ec];
      const float X = fvsource_arith::exchange(F, F * dZ[b - 1] / std::max(v * dtp, eps), hc_theta_adv_flux);
      S[at(b, nu) + m] = S[at(b, nu) + m] - X;
      Sb[ec] = Sb[ec] + X;
    }
  }
}

void cpu_source_struct_2d(float* S, const int32_t* NL, const int32_t* idx3, const float* U, const float* dZ,
                          const int32_t* cols, const float* Q, int32_t nu, int32_t count) {
  for (int32_t s = 1; s <= count; ++s) {
    const int32_t c = cols[s - 1], n = NL[c - 1], t = idx3[c - 1];
    const float h = U[at(t, nu)];
    for (int32_t i = t; i < t + n; ++i) {
      // a dry column shares the source equally among its layers
      const float w = h > eps ? dZ[i - 1] / h : 1.0f / static_cast<float>(n);
      for (int32_t m = 0; m < nu; ++m) S[at(i, nu) + m] += w * Q[at(s, nu) + m];
    }
  }
}

void cpu_source_struct_3d(float* S, const int32_t* NL, const int32_t* idx3, const int32_t* cols,
                          const float* Q, int32_t nu, int32_t count) {
  int32_t o = 0;
  for (int32_t s = 1; s <= count; ++s) {
    const int32_t c = cols[s - 1];
    for (int32_t j = 0; j < NL[c - 1]; ++j) {
      for (int32_t m = 0; m < nu; ++m) S[at(idx3[c - 1] + j, nu) + m] += Q[at(o + j + 1, nu) + m];
    }
    o += NL[c - 1];
  }
}

void cpu_source_uprim_relax(float* S, const int32_t* idx2, const int32_t* idx3, const float* U,
                            const float* Uprim, const float* target, const float* dZ, const float* relaxDt,
                            const float* relaxStat, int32_t nu, int32_t nc3) {
  const int64_t nw = int64_t{nu} * nc3;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t i = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    const int32_t c = idx2[i - 1];
    const float T = relaxDt[c - 1], h = U[at(i, nu)];
    if (!(h > hc_hWet) || std::isnan(T)) continue;
    const size_t o = at(i, nu);
    float& s = S[o + static_cast<size_t>(m - 1)];
    // only the surface cell relaxes the water level; the others follow with the content it brings
    if (i == idx3[c - 1] && !std::isnan(target[o])) {
      const float r0 = (target[o] - Uprim[o]) * relaxStat[0] / T;
      s += m == 1 ? r0 : r0 * Uprim[o + static_cast<size_t>(m - 1)];
    }
    if (m >= 2 && !std::isnan(target[o + static_cast<size_t>(m - 1)])) {
      const size_t k = o + static_cast<size_t>(m - 1);
      s += (target[k] - Uprim[k]) * relaxStat[m - 1] * dZ[i - 1] / T;
    }
  }
}

}  // namespace fvc
