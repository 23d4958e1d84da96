// Heat budget of an ice cover: a three-layer cover of snow on white ice on blue ice with two
// short-wave bands absorbed within it; the snow pack compacts, takes snowfall and rain and floods
// into white ice; the surface temperature balances conduction through the cover against the
// atmosphere's fluxes (by bisection); the top sublimates and melts, and the bottom grows or melts
// with the conductive flux less the heat the water gives up.  Every change of ice or snow is a
// depth source of the surface cell.  Open cells get the open-water budget without its cold-water
// limit, so that water can cool to freezing and form ice.
#include <algorithm>
#include <cmath>

#include "atmosphere/fvatmos_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvwater_mod.hpp"

namespace fvatmos_mod {

namespace {

constexpr float eps = 1.1920929e-7f;
constexpr float min_ice = 0.05f;  // thinner covers melt away [m]

/// Two-band transmission through thickness H with extinctions l1, l2.
inline float transmit(float H, float l1, float l2) {
  return sw_frac_ice1 * std::exp(-l1 * H) + sw_frac_ice2 * std::exp(-l2 * H);
}

/// The short wave absorbed inside the cover, as a temperature offset of its surface [K].
inline float absorbed_offset(const qo_terms& q, float sw0, float qflood, float H_S, float ks) {
  return (sw_frac_ice1 * (q.as1 + q.ae1 + q.ai1) + sw_frac_ice2 * (q.as2 + q.ae2 + q.ai2)) * sw0 -
         qflood * H_S * 0.5f / ks;
}

}  // namespace

qo_terms get_qo_terms(float H_S, float H_E, float H_I, float ks) {
  qo_terms q;
  const float es1 = std::exp(-lambda_s1 * H_S), es2 = std::exp(-lambda_s2 * H_S);
  q.as1 = (1.0f - es1) / (lambda_s1 * ks);
  q.as2 = (1.0f - es2) / (lambda_s2 * ks);
  q.ae1 = es1 * (1.0f - std::exp(-lambda_e1 * H_E)) / (lambda_e1 * k_e);
  q.ae2 = es2 * (1.0f - std::exp(-lambda_e2 * H_E)) / (lambda_e2 * k_e);
  q.ai1 = std::exp(-lambda_s1 * H_S - lambda_e1 * H_E) * (1.0f - std::exp(-lambda_i1 * H_I)) / (lambda_i1 * k_i);
  q.ai2 = std::exp(-lambda_s2 * H_S - lambda_e2 * H_E) * (1.0f - std::exp(-lambda_i2 * H_I)) / (lambda_i2 * k_i);
  q.K = 1.0f / (H_S / ks + H_E / k_e + H_I / k_i);
  return q;
}

void heat_ice(fvatmos_type::fvatmos& a, const fvcell_type::fvcell& cell, const light_view& light) {
  namespace g = fvglobal_mod;
  const int32_t nc2 = cell.NC2, jt = g::jtemp, js = g::jsal;
  fv::farray<float>& sw0 = sw_scratch(nc2, 0);
  fv::farray<float>& swt = sw_scratch(nc2, 1);
  if (sw0.size() != nc2 || swt.size() != nc2) return;  // the scratch could not be sized: the error is recorded
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) sw0(i) = 0.0f;
  if (!get_net_sw0(sw0, a, nc2, light.solarshade, false, &cell)) return;
  const bool loss = light.rainloss != nullptr && light.rainloss->allocated();
  const float dt = std::max(a.dt, eps);
  const float hdry = g::hdry, hwet = g::hwet;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    swt(i) = sw0(i);
    const int32_t c = cell.idx3(i);
    const float h = cell.U(1, c);
    const float Ts = std::max(cell.Uprim(jt, c), 0.0f);
    const float sal = js >= 1 ? cell.Uprim(js, c) : 0.0f;
    const bool covered = fv::is_true(a.ice(i));
    const bulk_state b = bulk_fluxes(a, i, Ts, sal, covered);
    a.cd(i) = b.cd;
    if (h <= hdry) continue;
    float R = a.precip(1, i) / 86400.0f;
    if (loss) {
      const double P = a.precip(1, i);
      R = static_cast<float>((P - std::min(P, (*light.rainloss)(i))) / 86400.0);
    }
    if (!covered) {
      if (a.snow(i) > 0.0f) {
        const float w = a.snow(i) / 10.0f / 86400.0f;  // water equivalent [m s-1]
        a.S(1, c) += w;
        a.S(jt, c) += w * cell.Uprim(jt, c);
      }
      // water that can freeze over may cool to freezing; water too shallow to hold a cover
      // stops there, as it does without the ice model
      open_water_budget(a, cell, i, b, Ts, sal, !holds_cover(h));
      continue;
    }

    const float rw = fvwater_mod::unesco_sgl(sal, Ts), rf = fvwater_mod::unesco_sgl(0.0f, Ts);
    // The water that freezes or melts does so at the freezing point, and is measured there both
    // ways, so that a cover that forms and melts again returns the water it took.
    const float rm = fvwater_mod::unesco_sgl(0.0f, tm);
    const float Ta = a.air_temp(i);
    const float Tw = cell.Uprim(jt, c);
    // Water that freezes leaves with its heat content (its latent heat is in the budget); melt
    // water and rain through the cover enter at the freezing point.  Rain is a rate of the
    // interval; the water the cover takes or gives is an amount, which the cells take in the step
    // of this update (fvatmos_add_step_exchange), the step in which the cover changes: spread over
    // the interval as a rate it reached the water only on the interval's whole steps (871 of 900 s
    // at 45.8 s steps), and water and ice gained 1.3 kg/m2 at each new cover.
    auto water = [&](float rate, float temp) {
      a.S(1, c) += rate;
      a.S(jt, c) += rate * temp;
    };
    auto exchange = [&](float amount, float temp) {
      a.S_step(1, c) += amount;
      a.S_step(jt, c) += amount * temp;
    };
    float &HS = a.H_S(i), &HE = a.H_E(i), &HI = a.H_I(i), &RS = a.RHO_S(i), &To = a.T_o(i);
    float frozen = 0.0f;  // water the new cover takes in this update [m]
    if (!(HI + HE > 0.0f)) {
      // a cover the formation check has just begun: its minimum thickness freezes out of the water
      HI = min_ice;
      HE = 0.0f;
      frozen = min_ice * rho_i / rm;
      exchange(-frozen, Tw);
    }
    const float ks = HS != 0.0f ? 0.021f + 0.0042f * RS + 2.2e-9f * RS * RS * RS : 0.31f;
    swt(i) = sw0(i) * transmit(HS, lambda_s1, lambda_s2) * transmit(HE, lambda_e1, lambda_e2) *
             transmit(HI, lambda_i1, lambda_i2);

    // snow pack: compaction, snowfall and rain
    float Qr = 0.0f, Qflood = 0.0f;
    const float snow = a.snow(i), rmax = rho_s_max;
    if (!(HS > 0.0f) && snow > 0.0f) {
      // fresh snow on bare ice starts a pack at the density of its water equivalent
      HS = snow * dt / 86400.0f;
      RS = std::min(std::max(100.0f, rho_s_min), rho_s_max);
    } else if (HS > 0.0f) {
      const float rho = RS;
      if (snow > 0.0f && R >= 0.0f) {
        if (R == 0.0f) R = snow / 10.0f * dt / 86400.0f;
        const float C = Ta > 0.0f ? 0.166f + 0.834f * (1.0f - std::exp(-R)) : 0.088f + 0.912f * (1.0f - std::exp(-R));
        const float rho1 = rho + (rmax - rho) * C;
        const float Hc = HS * rho / rho1;
        HS = snow * dt / 86400.0f + Hc;
        RS = std::min(std::max((rho1 * Hc / 1000.0f + R) * 1000.0f / HS, rho_s_min), rho_s_max);
      } else if (snow == 0.0f && R == 0.0f) {
        const float rho1 = rho + (rmax - rho) * (Ta > 0.0f ? 0.166f : 0.088f);
        HS = HS * rho / rho1;
        RS = rho1;
      } else if (snow == 0.0f && R > 0.0f && Ta > 0.0f) {
        const float rho1 = rho + (rmax - rho) * (0.166f + 0.834f * (1.0f - std::exp(-R)));
        HS = HS * rho / rho1;
        RS = rho1;
        water(R, tm);
        Qr = To == tm ? cp * rw * (Ta - To) * R : lfusion * rw * R;
      } else if (snow == 0.0f && R > 0.0f) {
        // rain into a pack in freezing air freezes in it: the pack takes the water's mass
        // (densifying up to the maximum, then thickening) and the heat of its freezing
        const float mass = rho * HS + 1000.0f * R * dt;
        RS = std::min(mass / HS, rmax);
        HS = mass / RS;
        Qr = lfusion * rw * R;
      }
    } else if (R > 0.0f) {
      // rain on bare ice drains into the water below at the water's temperature
      a.S(1, c) += R;
      a.S(jt, c) += R * cell.Uprim(jt, c);
    }

    // flooding: snow heavier than the ice can float turns into white ice
    if (HS > 0.0f) {
      const float Hf = ((rw - rho_i) * HI + (rw - rho_e) * HE) / RS;
      if (HS > Hf) {
        const float x = HS - Hf;
        Qflood = (Ts * cp + lfusion) * rw * x * (1.0f - RS / rw) / dt;
        exchange(-(rho_e - RS) * x / rw, Tw);
        HS = Hf;
        HE = HE + x;
      }
    }

    // surface temperature by bisection of the surface energy balance
    const qo_terms q = get_qo_terms(HS, HE, HI, ks);
    const float X = absorbed_offset(q, sw0(i), Qflood, HS, ks);
    float qlat = 0.0f;
    auto qatm = [&](float T) {
      const float es = b.eSA * (1.0f + 0.00972f * T + 4.2e-5f * T * T);
      const float P = a.mslp(i);
      const float qA = 0.622f * (a.rel_hum(i) / 100.0f * es) / P;
      const float qS = 0.622f * es / P * salinity_factor(sal);
      qlat = qS > qA ? std::min(0.0f, -b.rho_a * b.ce * b.lv * b.W * (qS - qA)) : 0.0f;
      const float qsen = h > hwet ? b.cpa * b.ch * b.rho_a * b.W * (Ta - T) : 0.0f;
      return qsen + qlat + calculate_lw(a, i, T, 0.0f) + Qr;
    };
    auto balance = [&](float T) { return q.K * (tm - T - X) + sw0(i) + Qflood + qatm(T); };
    float lo = -50.0f, hi = 50.0f;
    float T = std::min(std::max(To, lo), hi);
    for (int it = 0; it < 200; ++it) {
      const float f = balance(T);
      if (std::fabs(f) <= 1.0f || hi - lo <= 0.001f) break;
      if (f < 0.0f) {
        hi = T;
      } else {
        lo = T;
      }
      T = 0.5f * (lo + hi);
    }
    To = T;

    // sublimation, from the top layer down
    float* layer[3] = {&HS, &HE, &HI};
    const float dens[3] = {RS, rho_e, rho_i};
    for (int l = 0; l < 3 && qlat < 0.0f; ++l) {
      const float d = -qlat / lv_ct / dens[l] * dt;
      if (*layer[l] > d) {
        *layer[l] -= d;
        qlat = 0.0f;
      } else {
        qlat += *layer[l] * lv_ct * dens[l] / dt;
        *layer[l] = 0.0f;
      }
    }

    // melting at the top once the surface reaches freezing
    if (To >= tm) {
      To = tm;
      const float gsurf = q.K * (tm - tm - X) + sw0(i) + Qflood;
      const float qa = qatm(tm);
      for (int l = 0; l < 3; ++l) {
        if (!(*layer[l] > 0.0f)) continue;
        const float m = (qa + gsurf) * dt / (dens[l] * lfusion);
        const float melted = std::min(m, *layer[l]);
        *layer[l] = std::max(*layer[l] - m, 0.0f);
        exchange(melted * (dens[l] / rm), tm);
        break;
      }
    }

    // the bottom grows or melts with the conduction less the heat the water gives up
    const qo_terms qb = get_qo_terms(HS, HE, HI, ks);
    const float Xb = absorbed_offset(qb, sw0(i), Qflood, HS, ks);
    const float gb = qb.K * (tm - To - Xb) + sw0(i) + Qflood;
    const float T1 = std::exp(-lambda_s1 * HS - lambda_e1 * HE - lambda_i1 * HI);
    const float T2 = std::exp(-lambda_s2 * HS - lambda_e2 * HE - lambda_i2 * HI);
    const float Qc = gb - sw_frac_ice1 * (1.0f - T1) * sw0(i) - sw_frac_ice2 * (1.0f - T2) * sw0(i) - Qflood;
    const float speed = std::hypot(cell.Uprim(2, c), cell.Uprim(3, c));
    // Water below freezing under the cover (cooled in the step that began it) freezes onto the
    // bottom until it is back at the freezing point: its heat deficit joins the growth.
    // (the water the new cover takes leaves at that temperature, and takes no heat to warm)
    const float supercool = Tw < tm ? (tm - Tw) * rf * cp * std::max(cell.dZ(c) - frozen, 0.0f) / dt : 0.0f;
    const float Qw = (2.0f * k_w + csn * rw * cp * speed) * (std::max(Tw, tm) - tm) - supercool;
    float dH = (Qc - Qw) * dt / rho_i / lfusion;
    if (-HI > dH) {
      dH = std::max(dH, -(HI + HE));
      HE = HI + HE + dH;
      HI = 0.0f;
    } else {
      HI = HI + dH;
    }
    exchange(-dH * rho_i / rm, dH > 0.0f ? Tw : tm);
    a.S(jt, c) -= Qw / rf / cp;
    if (HI + HE < min_ice) {
      exchange((HI * rho_i + HE * rho_e + HS * RS) / rm, tm);
      HI = HE = HS = 0.0f;
      a.ice(i) = fv::ffalse;
    }
  }
  distribute_sw(a, cell, swt, light.bioshade);
}

}  // namespace fvatmos_mod
