// Zooplankton: any number of grazer groups in carbon units, each grazing its own list of prey
// (phytoplankton groups, organic matter or other grazers) by preference, and returning what it
// does not assimilate to dissolved and particulate organic pools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_zoop_utils.hpp"

namespace bgm_zooplankton {

/// One prey of a group.
struct zoop_prey_t {
  std::string zoop_prey;  ///< full registered name of the prey variable
  double pzoo_prey = 0;   ///< preference weight
};

/// One group of the parameter table as the file gives it; rates per day.
struct zoop_table_t {
  std::string zoop_name;
  double zoop_initial = 0, min_zoo = 0;  ///< [mmol C m-3]
  double rgrz_zoo = 0, fassim_zoo = 0, kgrz_zoo = 0, theta_grz_zoo = 0, rresp_zoo = 0, rmort_zoo = 0;
  double ffecal_zoo = 0, fexcr_zoo = 0, ffecal_sed = 0, theta_resp_zoo = 0;
  double tstd_zoo = 0, topt_zoo = 0, tmax_zoo = 0;  ///< [degC]
  int32_t saltfunc_zoo = 0;
  double smin_zoo = 0, smax_zoo = 0, sint_zoo = 0;
  double inc_zoo = 0, ipc_zoo = 0;  ///< N:C and P:C of the biomass [mol mol-1]
  double domin_zoo = 0, cmin_grz_zoo = 0;
  int32_t num_prey = 0;
  std::array<zoop_prey_t, 10> prey{};
  int32_t simdolim = 0;
  double ktn = 0, atn = 0, btn = 0;
};

/// A group in model units (rates per second), prey sorted by falling preference.
struct zoop_group_t : zoop_table_t {};

/// What a phytoplankton prey carries with its carbon beyond its internal pools: the fixed N:C
/// and P:C of a group without them, and the silica of a silica-taking group with the pool its
/// silica returns to.
struct phyto_prey_t {
  double n_per_c = 0, p_per_c = 0, si_per_c = 0;  ///< [mol mol-1]
  int32_t id_si = 0;
};

struct bgm_zooplankton_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_zoo;
  std::vector<std::array<phyto_prey_t, 10>> phyto_prey;  ///< per group, by phytoplankton prey
  int32_t id_dic = 0;  ///< the inorganic carbon the respired carbon returns to (0: none)
  int32_t id_nexctarget = 0, id_nmorttarget = 0, id_pexctarget = 0, id_pmorttarget = 0;
  int32_t id_cexctarget = 0, id_cmorttarget = 0, id_doupttarget = 0;
  int32_t id_tem = 0, id_sal = 0, id_oxy = 0, id_grz = 0, id_resp = 0, id_mort = 0;
  int32_t num_zoops = 0;
  std::vector<zoop_group_t> groups;               ///< full parameters of each group
  std::vector<bgm_zoop_utils::zoop_data_t> zoops;  ///< limitation parameters and prey links
  bool simdnexcr = false, simdpexcr = false, simdcexcr = false;
  bool simpnexcr = false, simppexcr = false, simpcexcr = false;
  bool simzoopfeedback = true;
  double dtlim = 3240.0;  ///< [s] time over which grazing may take a prey at most to its floor

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;

  void bgm_zooplankton_load_params(const std::string& dbase, int32_t count, const std::vector<int32_t>& list);
};

extern int32_t diag_level;

/// The components of a table record in declaration order, for the namelist form of the table.
const bgm_nml::record_layout& table_layout();

/// Reads a CSV group table into `table` (256 records): 0 when read, -1 when it does not open.
int32_t load_csv(const std::string& dbase, std::vector<zoop_table_t>& table);

}  // namespace bgm_zooplankton
