// Open-water surface heat budget: bulk formulas for vapour pressure, humidity, moist air and the
// transfer coefficients; the latent, sensible and net long-wave fluxes of every surface cell with
// the evaporation they drive; and the relaxation of the surface temperature towards a target.
//
// Fluxes are W m-2, positive into the water; a temperature source is in conserved units (layer
// thickness times degrees per second), so Q / (rho_w cp) heats a surface layer of thickness dz at
// Q / (rho_w cp dz) degrees per second.
#include <algorithm>
#include <cmath>

#include "atmosphere/fvatmos_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvwater_mod.hpp"

namespace fvatmos_mod {

namespace {

constexpr float eps = 1.1920929e-7f;
constexpr float kelvin = 273.15f;

}  // namespace

float sat_vp_magnus(float T) { return 100.0f * std::exp(2.3026f * (7.5f * T / (T + 237.3f) + 0.7858f)); }

float sat_vp_poly(float T) {
  return 6.1078f +
         T * (0.4436519f +
              T * (0.01428946f + T * (2.650648e-4f + T * (3.03124e-6f + T * (2.034081e-8f + T * 6.136821e-11f)))));
}

namespace {

inline float sat_vp_poly_deriv(float T) {
  return 0.4436519f +
         T * (0.02857892f + T * (7.951944e-4f + T * (1.212496e-5f + T * (1.01704046e-7f + 6.0f * 6.136821e-11f * T))));
}

}  // namespace

float salinity_factor(float sal) {
  const auto& a = vp_salinity_params;
  return std::max(1.0f - a[0] * sal - a[1] * sal * sal, a[2]);
}

float get_wet_bulb(float Ta, float P, float RH, float& eA, float& eSA) {
  // Newton iteration of the psychrometer equation e = ew(Tw) - 0.00066 (1 + 0.0015 Tw)(Ta - Tw) P
  // for the wet-bulb temperature Tw at which e / ew(Tw) is the relative humidity.
  const float r = RH / 100.0f;
  float Tw = 0.7f * Ta, e = 0.0f, ew = 0.0f, err = 0.0f;
  for (int n = 1; n <= 101; ++n) {
    ew = sat_vp_poly(Tw);
    e = ew - 0.00066f * (1.0f + 0.0015f * Tw) * (Ta - Tw) * P / 100.0f;
    const float d = sat_vp_poly_deriv(Tw);
    err = std::fabs((e / ew - r) / r);
    Tw = Tw - (e - r * ew) / (d - (0.0015f * Ta - 1.0f - 0.003f * Tw) * (0.00066f * P / 100.0f) - d * r);
    if (err <= 0.02f || std::isnan(err)) break;
  }
  eA = 100.0f * e;
  eSA = 100.0f * ew;
  if (!(err < 0.02f) && !std::isnan(err)) {
    eSA = sat_vp_magnus(Ta);
    eA = r * eSA;
  }
  return Tw;
}

void calculate_vapour_pressure(float& eA, float& eSA, float& eS, float Ta, float RH, float P, float Ts, float sal,
                               bool ice) {
  if (ice) {
    eSA = 100.0f * std::pow(10.0f, 9.286036f - 2322.379f / (Ta + kelvin));
    eA = RH / 100.0f * eSA;
    eS = 0.0f;
  } else if (lhmodel == 2) {
    get_wet_bulb(Ta, P, RH, eA, eSA);
    eS = sat_vp_poly(Ts);
    if (fvglobal_mod::jsal >= 1) eS = eS * (1.0f - 0.000537f * sal);
    eS = eS * 100.0f;
  } else {
    eSA = sat_vp_magnus(Ta);
    eA = RH / 100.0f * eSA;
    eS = sat_vp_magnus(Ts);
  }
}

void calculate_specific_humidity(float& qS, float& qA, float RH, float P, float Ts, float sal, float& eSA, float& eA,
                                 float eS, bool ice) {
  if (ice) {
    eSA = eSA * (1.0f + 0.00972f * Ts + 4.2e-5f * Ts * Ts);
    eA = RH / 100.0f * eSA;
    qA = 0.622f * eA / P;
    qS = 0.622f * eSA / P;
  } else if (lhmodel == 2) {
    qA = 0.622f * eA / (P - 0.378f * eA);
    qS = 0.622f * eS / (P - 0.378f * eS);
  } else {
    qA = 0.622f * eA / P;
    qS = 0.622f * eS / P;
  }
  qS = qS * salinity_factor(sal);
}

float calculate_rhoair(float Ta, float P, float qA, float eA, bool vp_form) {
  if (vp_form) {
    const float w = mwrw2a * eA / (P - eA);
    return (1.0f / c_gas) * (1.0f + w) / (1.0f + w / mwrw2a) * P / (Ta + kelvin);
  }
  return 0.0034838f * P / ((Ta + kelvin) * (1.0f + 0.608f * qA));
}

float calculate_latent_heat(float Ta) { return (597.31f - 0.56525f * Ta) * 4.1868f * 1000.0f; }

float calculate_qlat(float rho_a, float ce, float lv, float W, float qS, float qA) {
  return qS > qA ? -rho_a * ce * lv * W * (qS - qA) : 0.0f;
}

float calculate_qsen(float cpa_, float ch, float rho_a, float W, float Ta, float Ts) {
  return cpa_ * ch * rho_a * W * (Ta - Ts);
}

float get_transf_coef_wu(float W) {
  const auto& p = wind_cd_param;
  if (W < p[0]) return p[1];
  if (W < p[2]) return p[1] + (p[3] - p[1]) / (p[2] - p[0]) * (W - p[0]);
  return p[3];
}

void kondo_stability(float W, float Ts, float Ta, float qS, float qA, float& cd, float& ch, float& ce) {
  const float U = W < 2.2f ? std::max(W, 0.3f) : W;
  const float lz = 1.0f + std::log10(10.0f / zrefa);
  const float s0 = ((Ts - Ta) + 0.61f * (Ta + 0.0098f * zrefa) * (qS - qA)) / (U * U) / (lz * lz);
  const float s = s0 * std::fabs(s0) / (std::fabs(s0) + 0.01f);
  float fd, fh;
  if (s < -3.3f) {
    fd = fh = 0.0f;
  } else if (s < 0.0f) {
    fd = fh = 0.1f + 0.03f * s + 0.9f * std::exp(4.8f * s);
  } else {
    fd = 1.0f + 0.47f * std::sqrt(s);
    fh = 1.0f + 0.63f * std::sqrt(s);
  }
  cd *= fd;
  ch *= fh;
  ce *= fh;
}

float calculate_lw(const fvatmos_type::fvatmos& a, int32_t i, float Tsurf, float QLW) {
  const float sb = sboltz;
  const float TsK = Tsurf + kelvin;
  const float Ts4 = TsK * TsK * TsK * TsK;
  auto air = [&](float& TaK, float& Ta4) {
    TaK = a.air_temp(i) + kelvin;
    Ta4 = TaK * TaK * TaK * TaK;
  };
  float TaK, Ta4;
  switch (lwinput) {
    case 1:
      return a.lw_net(i);
    case 2:
      return (1.0f - alb_lw) * a.lw_rad(i) - eps_w * sb * Ts4;
    case 3: {
      air(TaK, Ta4);
      const float C = a.cloud(i);
      return (1.0f - alb_lw) * (1.0f + 0.17f * C * C) * (c_eps * TaK * TaK) * sb * Ta4 - eps_w * sb * Ts4;
    }
    case 4: {
      air(TaK, Ta4);
      const float C = a.cloud(i), Ta = a.air_temp(i);
      return (1.0f - 0.63f * C) * (sb * (1.0f - alb_lw) * Ta4 * (9.2e-6f * TaK * TaK - 1.0f) -
                                   4.0f * (1.0f - alb_lw) * sb * TaK * TaK * TaK * (Tsurf - Ta));
    }
    case 5: {
      air(TaK, Ta4);
      const float Ta = a.air_temp(i);
      const float ea = a.rel_hum(i) / 100.0f * 4.596f * std::exp(17.27f * Ta / (Ta + 237.3f));
      return sb * (1.0f - alb_lw) * Ta4 * (0.6f + 0.031f * std::sqrt(ea)) - eps_w * sb * Ts4;
    }
    default:
      return QLW;
  }
}

bulk_state bulk_fluxes(const fvatmos_type::fvatmos& a, int32_t i, float Ts, float sal, bool ice) {
  bulk_state b;
  b.ce = cln;
  b.ch = csn;
  b.rho_a = fvglobal_mod::rhoa;
  b.lv = lv_ct;
  b.cpa = cpa;
  const float Ta = a.air_temp(i), RH = a.rel_hum(i), P = a.mslp(i);
  float eA, eSA, eS;
  calculate_vapour_pressure(eA, eSA, eS, Ta, RH, P, Ts, sal, ice);
  b.eSA = eSA;  // before the humidity's surface correction over ice
  calculate_specific_humidity(b.qS, b.qA, RH, P, Ts, sal, eSA, eA, eS, ice);
  const float wx = a.w10(1, i), wy = a.w10(2, i);
  b.W = std::sqrt(wx * wx + wy * wy);
  switch (wind_cd_model) {
    case 1:
      b.cd = get_transf_coef_wu(b.W);
      break;
    case 2:
      b.cd = cdn;
      break;
    case 3: {
      b.rho_a = calculate_rhoair(Ta, P, b.qA, eA, ice);
      b.lv = calculate_latent_heat(Ta);
      b.cpa = (1.0f + 0.9f * b.qA) * 1.004f * 1000.0f;
      if (atm_stab_model == 1) {
        b.cd = get_transf_coef_kondo(b.W, &b.ch, &b.ce);
        kondo_stability(b.W, Ts, Ta, b.qS, b.qA, b.cd, b.ch, b.ce);
      } else {
        b.cd = get_transf_coef_kondo(b.W);
      }
      break;
    }
    default:
      b.cd = a.cd(i);  // the model check refuses other codes; keep what the cell had
      break;
  }
  return b;
}

void open_water_budget(fvatmos_type::fvatmos& a, const fvcell_type::fvcell& cell, int32_t i, const bulk_state& b,
                       float Ts, float sal, bool cold_limit) {
  const int32_t c = cell.idx3(i), jt = fvglobal_mod::jtemp, nu = fvglobal_mod::nu;
  const float h = cell.U(1, c);
  const float dt = std::max(a.dt, eps);
  // latent heat and the evaporation it drives, limited to the depth the column holds
  const float qlat = calculate_qlat(b.rho_a, b.ce, b.lv, b.W, b.qS, b.qA);
  float E = qlat / b.lv / fvwater_mod::unesco_sgl(0.0f, Ts);
  const float f = std::min(h / std::max(-dt * E, eps), 1.0f);
  E = f * E;
  a.evap(i) = E;
  a.S(1, c) += E;
  for (int32_t k = 4; k <= nu; ++k) {
    // a constituent that leaves with the water keeps its concentration (temperature below)
    if (k != jt && !evapo_conc_flag[static_cast<size_t>(k - 1)]) {
      a.S(k, c) += std::max(cell.U(k, c), 0.0f) * E / h;
    }
  }
  // The evaporated water carries its own heat content away, so evaporation alone leaves the
  // temperature as it is (its latent heat is Qlat); kept in the water, that content would warm
  // the remaining water by rho cp T E, some 7 W m-2 at 27 degC and 5 mm/day.
  a.S(jt, c) += cell.Uprim(jt, c) * E;
  if (!(h > fvglobal_mod::hwet)) return;
  const float Ta = a.air_temp(i);
  const float qsen = calculate_qsen(b.cpa, b.ch, b.rho_a, b.W, Ta, Ts);
  // The surface emits eps sigma Ts^4 whatever the air does: a net long wave that cools the
  // water under warmer air (a clear night, a measured net flux) is taken as it is.
  const float qlw = calculate_lw(a, i, Ts, 0.0f);
  float Q = qsen + f * qlat + qlw;
  const float rho = fvwater_mod::unesco_sgl(sal, Ts);
  if (cold_limit) {
    // Without the ice model water cannot freeze: the surface layer cools at most to the freezing
    // point over the update interval, and water at or below it loses no heat.
    const float T = cell.Uprim(jt, c);
    Q = std::max(Q, std::min(-(T - tm) * rho * cp * cell.dZ(c) / dt, 0.0f));
  }
  a.S(jt, c) += Q / rho / cp;
}

void heat_2d(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2, jt = fvglobal_mod::jtemp, js = fvglobal_mod::jsal;
  const float hdry = fvglobal_mod::hdry;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t c = cell.idx3(i);
    const float Ts = std::max(cell.Uprim(jt, c), 0.0f);
    const float sal = js >= 1 ? std::max(cell.Uprim(js, c), 0.0f) : 0.0f;
    const bulk_state b = bulk_fluxes(atmos, i, Ts, sal, false);
    atmos.cd(i) = b.cd;
    if (cell.U(1, c) <= hdry) continue;
    open_water_budget(atmos, cell, i, b, Ts, sal, true);
  }
}

void surf_temp_relax(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell) {
  if (!fvglobal_mod::incl_temp[1] || !atmos.surf_temp.allocated()) return;
  const int32_t nc2 = cell.NC2, jt = fvglobal_mod::jtemp;
  const float hwet = fvglobal_mod::hwet, tau = atmos.relax_dt;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t c = cell.idx3(i);
    if (!(cell.U(1, c) > hwet)) continue;
    atmos.S(jt, c) += (atmos.surf_temp(i) - cell.Uprim(jt, c)) * cell.dZ(c) / tau;
  }
}

}  // namespace fvatmos_mod
