// Limitation factors and nutrient bookkeeping shared by the organism models: light limitation
// over a layer, nitrogen, phosphorus and silica limitation, ammonium preference, internal
// nitrogen and phosphorus uptake with nitrogen fixation, respiration and salinity tolerance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bgm_bio_utils {

/// Working parameters of one phytoplankton or macroalgae group; rates per second.
struct phyto_data_t {
  std::string p_name;
  double p0 = 0, xcc = 0;
  int32_t ft_method = 0;
  double r_growth = 0;
  double theta_growth = 0, t_std = 0, t_opt = 0, t_max = 0, ktn = 0, atn = 0, btn = 0;
  int32_t lightmodel = 0;
  double i_k = 0, i_s = 0;  ///< light half-saturation and saturation [W m-2]
  double kephy = 0, f_pr = 0, r_resp = 0, k_fdom = 0, k_fres = 0, theta_resp = 0;
  int32_t saltol = 0;
  double s_bep = 0, s_maxsp = 0, s_opt = 0;
  int32_t simdinuptake = 0, simdonuptake = 0, simnfixation = 0, simindynamics = 0;
  double n_o = 0, k_n = 0, x_nmin = 0, x_nmax = 0, x_ncon = 0, r_nuptake = 0, k_nfix = 0, r_nfix = 0;
  int32_t simdipuptake = 0, simipdynamics = 0;
  double p_0 = 0, k_p = 0, x_pmin = 0, x_pmax = 0, x_pcon = 0, r_puptake = 0;
  int32_t simsiuptake = 0;
  double si_0 = 0, k_si = 0, x_sicon = 0;
  int32_t simcuptake = 0, dic_mode = 0, settling = 0;
  double w_p = 0, d_phy = 0, rho_phy = 0, f1 = 0, f2 = 0, c1 = 0, c3 = 0, resuspension = 0, tau_0 = 0;
};

/// The groups, group g at [g - 1].
using phytos_t = std::span<const phyto_data_t>;

double photosynthesis_irradiance(int32_t lightmodel, double i_k, double i_s, double par, double extc, double io,
                                 double dz);
double phyto_fn(phytos_t phytos, int32_t group, std::optional<double> in, std::optional<double> din = std::nullopt,
                std::optional<double> don = std::nullopt);
double phyto_fp(phytos_t phytos, int32_t group, std::optional<double> ip, std::optional<double> frp = std::nullopt);
double phyto_fsi(phytos_t phytos, int32_t group, double si);
double phyto_pn(phytos_t phytos, int32_t group, double nh4, double no3);
double findmin(double a1, double a2, double a3, double a4);
double bio_respiration(double r_resp, double theta_resp, double temp);
double phyto_salinity(phytos_t phytos, int32_t group, double salinity);

/// Uptake entries are negative (taken from the sources): nitrogen 1 nitrate (or all), 2 ammonium,
/// 3 organic, 4 fixed; phosphorus 1 phosphate.
void phyto_internal_nitrogen(phytos_t phytos, int32_t group, bool do_n2uptake, double phy, double in,
                             double primprod, double ft, double no3up, double nh4up, double& a_nfix,
                             double respiration, double exudation, double& pnf, std::span<double> uptake,
                             double& excretion, double& mortality);
void phyto_internal_phosphorus(phytos_t phytos, int32_t group, int32_t npup, double phy, double ip, double primprod,
                               double ft, double pup, double respiration, double exudation, std::span<double> uptake,
                               double& excretion, double& mortality);

/// Share of a wanted uptake `u0` that a pool's limit left in `u` (1 when nothing was wanted).
inline double kept(double u, double u0) { return u0 != 0.0 ? std::clamp(u / u0, 0.0, 1.0) : 1.0; }

/// Share of the releases `loss` that a pool whose flux gain - loss a floor cut to `limited`
/// can still give, so that the linked pools receive only what the pool lost.
inline double releasable(double gain, double loss, double limited) {
  return loss > 0.0 ? std::clamp((gain - limited) / loss, 0.0, 1.0) : 1.0;
}

}  // namespace bgm_bio_utils
