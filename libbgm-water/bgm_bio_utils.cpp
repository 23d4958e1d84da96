// Growth-limitation helpers of the organism models.
#include "libbgm-water/bgm_bio_utils.hpp"

#include <algorithm>
#include <cmath>

#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_bio_utils {

namespace {

// Turns light, nutrients, salinity and temperature into growth factors and rates, and derives
// nutrient uptake, excretion and mortality for one organism group. The group number counts from 1
// and is shifted here to index the parameter table. Nutrient limitation works either from
// concentrations in the water or from internal stores, depending on which optional arguments are
// given. The two internal-nutrient routines use the water form to scale uptake into a variable
// store, and report uptake as negative numbers. Nothing is kept between calls.
const phyto_data_t& at(phytos_t p, int32_t group) { return p[static_cast<size_t>(group - 1)]; }

}  // namespace

double photosynthesis_irradiance(int32_t lightmodel, double i_k, double i_s, double par, double extc, double io,
                                 double dz) {
  if (io == 0.0) return 0.0;
  // Light decays exponentially with optical depth x; ib is the light at the bottom and ic at
  // mid-depth. With extc 0.5 and dz 2, x is 1, so par 100 gives ib 36.8 and ic 60.7.
  const double x = extc * dz, ib = par * std::exp(-x), ic = par * std::exp(-0.5 * x);
  double f = 0.0;
  switch (lightmodel) {
    case 0:
      f = 1.0 + (bgm_util::exp_integral(-ib / i_k) - bgm_util::exp_integral(-par / i_k)) / std::max(x, 0.001);
      // Also replaces whatever the integral terms yield at par 0, where the exponential integral
      // is singular.
      if (par < 5e-5 || f < 5e-5) f = 0.0;
      break;
    case 1: f = (ic / i_k) / (1.0 + ic / i_k); break;
    case 2:
      // Peaks at 1 when ic equals i_s and falls again in stronger light.
      f = (ic / i_s) * std::exp(1.0 - ic / i_s);
      if (par < 5e-5 || f < 5e-5) f = 0.0;
      break;
    case 3: f = 1.0 - std::exp(-ic / i_k); break;
    case 4: f = std::tanh(ic / i_k); break;
    case 5: f = (std::exp(1.5 * ic / i_k) - 1.0) / (std::exp(1.5 * ic / i_k) + 0.5); break;
    case 6: {
      const double y = ic / i_s;
      // Equals 1 at y = 1 (7 / 7) and declines on either side; y = 2 gives 14 / 15.
      f = 7.0 * y / (y * y + 5.0 * y + 1.0);
      break;
    }
    // The depth average takes the same floor of the optical depth as model 0, so a clear thin
    // layer does not divide by zero.
    case 7: f = (std::exp(1.0 - ib / i_s) - std::exp(1.0 - par / i_s)) / std::max(x, 0.001); break;
    default: break;
  }
  return std::max(f, 0.0);
}

double phyto_fn(phytos_t phytos, int32_t group, std::optional<double> in, std::optional<double> din,
                std::optional<double> don) {
  const phyto_data_t& p = at(phytos, group);
  double f = 0.0;
  if (din || don) {
    double n = 0.0;
    if (din && p.simdinuptake == 1) n += *din;
    if (don && p.simdonuptake == 1) n += *don;
    const double x = n - p.n_o;
    f = x / (p.k_n + x);
  } else {
    f = (1.0 - p.x_nmin / in.value_or(0.0)) * p.x_nmax / (p.x_nmax - p.x_nmin);
  }
  return std::clamp(f, 0.0, 1.0);
}

double phyto_fp(phytos_t phytos, int32_t group, std::optional<double> ip, std::optional<double> frp) {
  const phyto_data_t& p = at(phytos, group);
  double f = 0.0;
  if (frp) {
    const double x = *frp - p.p_0;
    // Below p_0 the numerator is negative while the floor holds the denominator at k_p or more, so
    // the clamp yields 0.
    f = x / (std::max(x, 0.0) + p.k_p);
  } else {
    f = (1.0 - p.x_pmin / ip.value_or(0.0)) * p.x_pmax / (p.x_pmax - p.x_pmin);
  }
  return std::clamp(f, 0.0, 1.0);
}

double phyto_fsi(phytos_t phytos, int32_t group, double si) {
  const phyto_data_t& p = at(phytos, group);
  if (p.simsiuptake != 1) return 1.0;
  const double x = si - p.si_0;
  return std::max(x / (p.k_si + x), 0.0);
}

double phyto_pn(phytos_t phytos, int32_t group, double nh4, double no3) {
  const double k = at(phytos, group).k_n;
  // Avoids 0 / 0 when both forms are absent. With nitrate at 0 the formula below gives 1, all
  // ammonium; with k, nh4 and no3 all 2 it gives 0.5.
  if (nh4 <= 0.0) return 0.0;
  return nh4 * no3 / ((nh4 + k) * (no3 + k)) + k * nh4 / ((nh4 + no3) * (no3 + k));
}

double findmin(double a1, double a2, double a3, double a4) { return std::max(0.0, std::min({a1, a2, a3, a4})); }

double bio_respiration(double r_resp, double theta_resp, double temp) {
  // The rate applies as given at 20 degrees: 0.1 with theta 1.05 becomes about 0.128 at 25.
  return r_resp * std::pow(theta_resp, temp - 20.0);
}

double phyto_salinity(phytos_t phytos, int32_t group, double s) {
  const phyto_data_t& p = at(phytos, group);
  const double b = p.s_bep, m = p.s_maxsp, o = p.s_opt;
  double f = 1.0;
  switch (std::abs(p.saltol)) {
    case 1:
      if (s > o) f = 1.0 + (b - 1.0) * (s - o) * (s - o) / ((m - o) * (m - o));
      break;
    case 2:
      if (s < o) f = 1.0 + (b - 1.0) * (o - s) * (o - s) / (o * o);
      break;
    case 3:
      if (s < o) {
        f = 1.0 + (b - 1.0) * (o - s) * (o - s) / (o * o);
      } else if (s > m && s < o + m) {
        // Mirrors the low-salinity curve above s_maxsp, again over a width of s_opt. With s_opt
        // 10, s_maxsp 30 and s_bep 2, salinities 5 and 35 both give 1.25, and 40 reaches 2.
        f = 1.0 + (b - 1.0) * (s - m) * (s - m) / (o * o);
      } else if (s >= o + m) {
        f = b;
      }
      break;
    case 4: {
      // Equals 1 at s_opt and 0 at s_maxsp; the test keeps a negative base out of pow. The sign of
      // saltol then picks this curve or its reflection, 2 - f4.
      const double f4 = s > m ? 0.0 : std::exp(b * (s - o)) * std::pow((m - s) / (m - o), b * (m - o));
      f = p.saltol == 4 ? 2.0 - f4 : f4;
      break;
    }
    default: break;
  }
  return std::max(f, 0.0);
}

void phyto_internal_phosphorus(phytos_t phytos, int32_t group, int32_t npup, double phy, double ip, double primprod,
                               double ft, double pup, double respiration, double exudation, std::span<double> uptake,
                               double& excretion, double& mortality) {
  const phyto_data_t& p = at(phytos, group);
  std::fill(uptake.begin(), uptake.end(), 0.0);
  double pp = 0.0;
  if (p.simipdynamics == 0 || p.simipdynamics == 1) {
    pp = phy * p.x_pcon;
    for (int32_t i = 0; i < npup && static_cast<size_t>(i) < uptake.size(); ++i) uptake[i] = -(pp / npup) * primprod;
  } else if (p.simipdynamics == 2) {
    pp = ip;
    const double fp = phyto_fp(phytos, group, std::nullopt, pup);
    // Uptake slows as the store fills and stops at x_pmax: with limits 0.004 and 0.02, a store of
    // 0.012 per unit biomass leaves a factor of 0.5. phy must be above zero for that ratio to
    // exist.
    uptake[0] = -fp * ft * p.r_puptake * phy * std::max(p.x_pmax - ip / phy, 0.0) / (p.x_pmax - p.x_pmin);
    if (uptake.size() > 1) uptake[1] = 0.0;
  } else {
    bgm_core::bgm_stop("");
  }
  // Excretion and mortality together remove (respiration + exudation) * pp, so changing k_fdom
  // shifts the split but not the total.
  excretion = (p.k_fdom * respiration + exudation) * pp;
  mortality = (1.0 - p.k_fdom) * respiration * pp;
}

// Order matters: slot 0 first holds the whole demand, fixation then lowers it, and what remains is
// divided between nitrate (slot 0) and ammonium (slot 1).
void phyto_internal_nitrogen(phytos_t phytos, int32_t group, bool /*do_n2uptake*/, double phy, double in,
                             double primprod, double ft, double no3up, double nh4up, double& a_nfix,
                             double respiration, double exudation, double& pnf, std::span<double> uptake,
                             double& excretion, double& mortality) {
  const phyto_data_t& p = at(phytos, group);
  std::fill(uptake.begin(), uptake.end(), 0.0);
  double n = 0.0;
  if (p.simindynamics == 0 || p.simindynamics == 1) {
    n = phy * p.x_ncon;
    uptake[0] = -primprod * n;
  } else if (p.simindynamics == 2) {
    n = in;
    const double fn = phyto_fn(phytos, group, std::nullopt, no3up + nh4up);
    uptake[0] = -fn * ft * p.r_nuptake * phy * std::max(p.x_nmax - in / phy, 0.0) / (p.x_nmax - p.x_nmin);
  } else {
    bgm_core::bgm_stop("");
  }
  if (p.simnfixation != 0) {
    const double fix = phy * p.r_nfix * a_nfix;
    // a_nfix enters as a multiplier and leaves as the amount fixed, capped at the demand. For a
    // demand of 10, a fix of 12 is cut to 10 and uptake ends; a fix of 4 leaves -6.
    if (fix > std::fabs(uptake[0])) {
      a_nfix = -uptake[0];
      uptake[0] = 0.0;
    } else {
      a_nfix = fix;
      if (uptake[0] != 0.0) uptake[0] = uptake[0] * (std::fabs(uptake[0]) - fix) / std::fabs(uptake[0]);
    }
  }
  pnf = phyto_pn(phytos, group, nh4up, no3up);
  if (p.simdinuptake != 0 && uptake.size() > 1) {
    // Has to precede the next line, which overwrites the total in slot 0.
    uptake[1] = uptake[0] * pnf;
    uptake[0] = (1.0 - pnf) * uptake[0];
  }
  if (p.simdonuptake != 0 && uptake.size() > 2) uptake[2] = 0.0;
  if (p.simnfixation != 0 && uptake.size() > 3) uptake[3] = -a_nfix;
  excretion = (p.k_fdom * respiration + exudation) * n;
  mortality = (1.0 - p.k_fdom) * respiration * n;
}

}  // namespace bgm_bio_utils
