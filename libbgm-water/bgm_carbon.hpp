// Inorganic carbon: DIC with its pH, and methane.  Methane oxidation in the water, CO2 and CH4
// exchange with the atmosphere, sediment fluxes and methane ebullition at the bed, and the
// carbonate equilibrium of pH and pCO2.
#pragma once

#include "libbgm-water/bgm_core.hpp"

namespace bgm_carbon {

struct bgm_carbon_data_t : bgm_core::bgm_model_data_t {
  int32_t id_dic = 0, id_ph = 0, id_ch4 = 0, id_oxy = 0, id_talk = 0, id_ch4_bub = 0;
  int32_t id_fsed_dic = 0, id_fsed_ch4 = 0, id_fsed_ch4_ebb = 0;
  int32_t id_temp = 0, id_salt = 0, id_wind = 0, id_vel = -1, id_depth = 0, id_par = 0, id_extc = 0, id_dz = 0;
  int32_t id_tau = 0;
  int32_t id_ch4ox = 0, id_pco2 = 0, id_sed_dic = 0, id_sed_ch4 = 0, id_sed_ch4_ebb = 0, id_sed_ch4_ebb_3d = 0;
  int32_t id_atm_co2 = 0, id_atm_ch4 = 0, id_atm_ch4_ebb = 0, id_ch4_ebb_df = 0;
  double fsed_dic = 0, ksed_dic = 0, theta_sed_dic = 0;  ///< [mmol C m-2 s-1], [mmol O2 m-3]
  double fsed_ch4 = 0, ksed_ch4 = 0, theta_sed_ch4 = 0, fsed_ch4_ebb = 0;
  double rch4ox = 0, kch4ox = 0, vtch4ox = 0;  ///< [s-1], [mmol O2 m-3]
  double atm_co2 = 0, atm_ch4 = 0;             ///< [atm]
  double ionic = 0;
  double ch4_bub_all = 0, ch4_bub_cll = 0, ch4_bub_kll = 0, ch4_bub_disf1 = 0, ch4_bub_disf2 = 0;
  double ch4_bub_disdp = 0, ch4_bub_tau0 = 0, ch4_bub_ws = 0, maxmpbprodn = 0, ikmpb = 0;
  bool use_oxy = false, use_sed_model_dic = false, use_sed_model_ch4 = false, use_sed_model_ebb = false;
  bool simdic = false, simch4 = false, simch4ebb = false;
  int32_t alk_mode = 0, co2_model = 0, ebb_model = 0, co2_piston_model = 0, ch4_piston_model = 0;

  void define(int32_t namlst) override;
  void calculate_surface(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void equilibrate(bgm_core::column_list& column, int32_t layer_idx) override;
};

extern int32_t diag_level;

double bgm_carbon_fch4ox(bool use_oxy, double rch4ox, double kch4ox, double vtch4ox, double oxy, double temp);

// The carbonate system.
/// One-atmosphere density of seawater [kg m-3].
double seawater_density(double salt, double temp);
/// CO2 solubility Ko [mol L-1 atm-1].
double co2_solubility(double salt, double temp);
/// Total alkalinity [mol kg-1] by `alk_mode`, from DIC [mmol m-3] (and, for mode 0, the pH and
/// TCO2 [mol kg-1]); `kept` is the alkalinity of the previous call, updated.
double total_alkalinity(int32_t alk_mode, double salt, double temp, double dic, double tco2, double ph, double& kept);

struct carbonate_constants {
  double k0 = 0, ks = 0, kf = 0, fh = 0, kb = 0, kw = 0, kp1 = 0, kp2 = 0, kp3 = 0, ksi = 0, k1 = 0, k2 = 0;
  double tb = 0, tp = 0, ts = 0, tf = 0, free_to_tot = 1;
};
void cal_constants(double tempc, double sal, double pre, carbonate_constants& k);
void cal_phfromtatc(double tax, double tcx, double& phx, const carbonate_constants& k);
void cal_tafromtcph(double tcx, double phx, double& tax, const carbonate_constants& k);
void cal_fco2fromtcph(double tcx, double phx, double& fco2x, const carbonate_constants& k);
void co2sys(int32_t mode, double temp, double salt, double pres, double tain, double tcin, double phin, double& phout,
            double& fco2out, double& taout);
/// Dissolved CO2, in the units of `dic`, by the ionic-strength constants.
double bgm_carbon_co2(double ionic, double temp, double dic, double ph);
double calcph(double ct, double ta, double h, double ka1, double ka2, double kw);
double iterateph(double ct, double ta, double h, double ka1, double ka2, double kw, int32_t numelements, double bounds);
/// The ionic-strength equilibrium of one layer: pH (read and written) and pCO2 [atm].
void ionic_equilibrium(double ionic, double salt, double temp, double dic, double& ph, double& pco2);

}  // namespace bgm_carbon
