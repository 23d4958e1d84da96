// Second macroalgae model: configuration and group table; the kinetics are those shared with
// the first macroalgae model.
#include "libbgm-benthic/bgm_macroalgae2.hpp"

#include <algorithm>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_macroalgae_common.hpp"
#include "libbgm-benthic/bgm_param_nml.hpp"

namespace bgm_macroalgae2 {

using namespace bgm_core;
using namespace bgm_macroalgae_common;
using bgm_phytoplankton::phyto_param_t;

// At the default of 10 the per-group diagnostics are registered even while extra_diag is false,
// since register_groups and define test for a level of at least 10.
int32_t diag_level = 10;
bool extra_diag = false;
double dtlim = 3240.0;

// Returns copies taken at the moment of the call. The operation slots call it again for each layer
// calculation, so values changed by a later define reach the kinetics at once.
module_state bgm_macroalgae2_data_t::state() { return {diag_level, dtlim}; }

void bgm_macroalgae2_data_t::bgm_macroalgae_load_params(const std::string& dbase, int32_t count,
                                                        std::span<const int32_t> list,
                                                        std::span<const int32_t> settling,
                                                        std::span<const double> resuspension) {
  std::vector<phyto_param_t>& table = table_of<bgm_macroalgae2_data_t>();
  const std::string file = gen_string::trim_right(dbase);
  std::string why;
  if (!bgm_param_nml::read_table_file(
          file, "malgae_data", {"pd", std::span<phyto_param_t>(table), bgm_phytoplankton::table_layout()},
          why)) {
    fail(why);
  }
  // The empty braces stand for tau_0, which makes register_groups set it to 0 for each group of
  // this model.
  register_groups(*this, table, count, list, settling, resuspension, {}, diag_level);
}

void bgm_macroalgae2_data_t::define(int32_t namlst) {
  settings& s = settings_of<bgm_macroalgae2_data_t>();
  // Unlike the other members, the per-group settling and resuspension start afresh each time.
  std::fill(s.settling.begin(), s.settling.end(), 1);
  std::fill(s.resuspension.begin(), s.resuspension.end(), 0.0);
  std::vector<bgm_nml::member> members = common_members(s, extra_diag);
  members.insert(members.end(), {{"si_excretion_target_variable", s.si_exc},
                                 {"si_mortality_target_variable", s.si_mort},
                                 {"si_uptake_target_variable", s.si_upt}});
  bgm_nml::read_group_or_stop(namlst, "bgm_macroalgae", members);
  // dtlim is shared by the whole process, so the latest define decides it for earlier instances
  // too.
  dtlim = s.zerolimitfudgefactor;
  // Has to precede the registration below: it settles diag_level, which decides which handle lists
  // get sized, and stops on counts that would overrun the settings arrays.
  after_read(s, extra_diag, diag_level);

  // Runs before the groups are loaded because their registration reads the density bounds and may
  // raise simsloughing to 2, which a later configure would overwrite.
  configure(*this, s);
  bgm_macroalgae_load_params(s.dbase, s.num_malgae, s.the_malgae, s.settling, s.resuspension);
  // Works on malgs, so it can only follow the load that fills them.
  fit_temperature(malgs);
  resolve_targets(*this, s);

  register_totals(*this);
  register_rates(*this, id_ncp);
  id_gpp_ben = sheet_diag("gpp_ben", "mmol/m**2/d", "BEN MAG: macroalgal gross primary production");
  id_nmp_ben = sheet_diag("nmp_ben", "mmol/m**2/d", "BEN MAG: net macroalgal production");
  // Depends on simcgm, which the group load has set by now.
  register_habitat_and_cladophora(*this);
  if (simcgm > 0) id_rsp_ben = sheet_diag("rsp_ben", "mmol/m**2/d", "BEN MAG: macroalgal respiration");
  if (diag_level >= 10) {
    id_dpar = water_diag("par", "%", "MAG: PAR light fraction reaching the bottom");
    id_tchla = water_diag("extc", "/m", "MAG: light extinction");
  }

  locate_environment(*this);
}

void bgm_macroalgae2_data_t::cgm_calculate_benthic_cladophora(column_list& column, int32_t k, int32_t cgm,
                                                              double& pf, double& rf, double& pu,
                                                              double& nu) {
  double mag_in = 0.0, mag_ip = 0.0;
  // The N and P contents are computed but dropped here, as this signature hands back only the four
  // rates.
  cladophora_growth(*this, column, k, cgm, state(), pf, rf, pu, nu, mag_in, mag_ip);
}

void bgm_macroalgae2_data_t::cgm_slough_cladophora(column_list& column, int32_t, int32_t cgm, double& hf) {
  cladophora_slough(*this, column, cgm, state(), 0.0, hf);
}

}  // namespace bgm_macroalgae2
