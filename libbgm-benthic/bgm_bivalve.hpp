// Filter-feeding bivalves on the bed: groups of biomass per square metre of bed that graze
// plankton and organic matter from the bottom water layer, respire oxygen and return dissolved
// and particulate carbon, nitrogen and phosphorus to the water.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_bivalve {

struct bivalve_prey_t {
  std::string bivalve_prey;  ///< full registry name of the prey
  double pbiv_prey = 0;      ///< preference weight
};

/// One entry of the group table; rates per day in the table, per second once loaded.
struct bivalve_params_t {
  std::string name;
  double initial_conc = 0;  ///< [mmol C m-2]
  double min = 0;           ///< biomass below which no losses are computed [mmol C m-2]
  int32_t length = 0;       ///< shell length of the weight relation
  double x_ci = 0;          ///< carbon per organism [mmol C]
  double inc = 0, ipc = 0;  ///< tissue N:C and P:C [mol mol-1]
  double rgrz = 0, ing = 0, wai = 0, wbi = 0, fassim = 0, cmin_grz = 0, kgrz = 0;
  double mint = 0, tmin = 0, tmax = 0, maxt = 0;  ///< [degC]
  double dmax = 0, maxd = 0, ssmax = 0, maxss = 0;
  double rexcr = 0, regst = 0, gegst = 0, rresp = 0;
  int32_t saltfunc = 0;
  double mins = 0, smin = 0, smax = 0, maxs = 0;
  double fr20 = 0, war = 0, wbr = 0, fr = 0, theta_resp = 0, tmaxr = 0, maxtr = 0, qresp = 0, sda = 0;
  double rmort = 0, rpred = 0, fdo = 0, k_bdo = 0, kdo = 0;
  int32_t num_prey = 0;
  std::array<bivalve_prey_t, 10> prey{};
};

struct bivalve_data_t : bivalve_params_t {
  std::array<int32_t, 10> id_prey{}, id_phyin{}, id_phyip{};
};

constexpr int32_t max_table = 256;
constexpr int32_t max_prey = 10;

struct bgm_bivalve_data_t : bgm_core::bgm_model_data_t {
  std::array<int32_t, max_table> id_biv{};
  int32_t id_nexctarget = 0, id_nmorttarget = 0, id_pexctarget = 0, id_pmorttarget = 0, id_cexctarget = 0,
          id_cmorttarget = 0, id_doupttarget = 0, id_ssupttarget = 0;
  int32_t id_tem = 0, id_sal = 0, id_sed_zone = 0;
  int32_t id_grz = 0, id_resp = 0, id_mort = 0, id_excr = 0, id_egst = 0;
  int32_t id_excr_n = 0, id_excr_p = 0, id_egst_n = 0, id_egst_p = 0, id_grz_n = 0, id_grz_p = 0;
  int32_t id_tbiv = 0, id_nmp = 0, id_ft = 0, id_fd = 0, id_fg = 0, id_bivtr = 0, id_pf = 0, id_fr = 0;
  int32_t id_3d_grz = 0, id_3d_exn = 0, id_3d_exp = 0, id_bnum = 0, id_x_c = 0;
  int32_t num_biv = 0;
  std::vector<bivalve_data_t> bivalves;  ///< group g at [g - 1]
  bool simdnexcr = false, simdpexcr = false, simdcexcr = false, simpnexcr = false, simppexcr = false,
       simpcexcr = false, simsslim = false, simbivfeedback = false, simfixedenv = false, simstaticbiomass = false,
       initfromdensity = false;
  int32_t n_zones = 0;
  std::vector<double> active_zones;
  double fixed_temp = 0, fixed_sal = 0, fixed_oxy = 0, fixed_food = 0;  ///< [degC], [], [mmol m-3], [mmol C m-3]
  double bt_renewal = 0;  ///< tracer renewal [d-1]

  void define(int32_t namlst) override;
  void initialize_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;

  void bgm_bivalve_load_params(const std::string& dbase, int32_t count, std::span<const int32_t> list,
                               std::span<const double> x_c);
};

extern int32_t diag_level;
extern bool extra_diag;

/// The components of a table record in declaration order, for the namelist form of the table.
const bgm_nml::record_layout& table_layout();

/// Fills the 256-entry table from a CSV table (group of column c into entry c); 0, or -1 when
/// the file cannot be opened.
int32_t load_csv(const std::string& dbase, std::vector<bivalve_params_t>& bivalve_param);

// Limitation factors and respiration of group `biv` (1-based).
double ftemp_function_biv(const bgm_bivalve_data_t& data, int32_t biv, double temp);
double fd_function(const bgm_bivalve_data_t& data, int32_t biv, double dens);
double fss_function(const bgm_bivalve_data_t& data, int32_t biv, double ss);
double f_do(const bgm_bivalve_data_t& data, int32_t biv, double oxy);
/// Respiration [s-1] for the assimilated food rate `iteg` [s-1]; the salinity is not used.
double bgm_bivalve_respiration(const bgm_bivalve_data_t& data, int32_t biv_i, double iteg, double temp, double sal);
/// Maximum grazing rate of a group [s-1].
double max_grazing(const bivalve_params_t& b);

}  // namespace bgm_bivalve
