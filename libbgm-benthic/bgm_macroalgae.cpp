// Macroalgae model: configuration and group table; the kinetics are those shared with the
// second macroalgae model.
#include "libbgm-benthic/bgm_macroalgae.hpp"

#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_macroalgae_common.hpp"
#include "libbgm-benthic/bgm_param_nml.hpp"

namespace bgm_macroalgae {

using namespace bgm_core;
using namespace bgm_macroalgae_common;
using bgm_phytoplankton::phyto_param_t;

// Configures the macroalgae model and hands its kinetics to the shared macroalgae functions. The
// define step reads the namelist into a settings object kept per model type, loads the group
// table, prepares the groups and then registers outputs according to the diagnostic level. The
// growth and sloughing methods only forward their arguments, adding the namespace-wide level and
// dtlim through state().
int32_t diag_level = 10;
bool extra_diag = false;
double dtlim = 900.0;

// Packs the namespace-wide values into the argument that the shared kinetics take, as those
// functions serve two models and cannot name these variables.
module_state bgm_macroalgae_data_t::state() { return {diag_level, dtlim}; }

int32_t load_csv(const std::string& dbase, std::vector<phyto_param_t>& pd) {
  return bgm_param_nml::read_csv_table(
      dbase, max_groups, "macroalgae",
      [&](int32_t e, const std::string& name, const std::string& key, const std::string& value) {
        // Entries are numbered from 1, hence the shift; pd must already have an element for each
        // entry number, because nothing is appended here.
        phyto_param_t& p = pd[static_cast<size_t>(e - 1)];
        p.p_name = name;
        set_csv_field(p, key, value);
      });
}

void bgm_macroalgae_data_t::bgm_macroalgae_load_params(const std::string& dbase, int32_t count,
                                                       std::span<const int32_t> list,
                                                       std::span<const int32_t> settling,
                                                       std::span<const double> resuspension,
                                                       std::span<const double> tau_0) {
  std::vector<phyto_param_t>& table = table_of<bgm_macroalgae_data_t>();
  const std::string file = gen_string::trim_right(dbase);
  // The loader gets both routes into the same table: a CSV reader, and the record layout for the
  // namelist form. Groups are registered afterwards because they draw on the filled table.
  bgm_param_nml::load_table(file, "macroalgae", [&] { return bgm_macroalgae::load_csv(file, table); },
                            "malgae_data",
                            {"pd", std::span<phyto_param_t>(table), bgm_phytoplankton::table_layout()});
  register_groups(*this, table, count, list, settling, resuspension, tau_0, diag_level);
}

void bgm_macroalgae_data_t::define(int32_t namlst) {
  settings& s = settings_of<bgm_macroalgae_data_t>();
  // Set before the read so that zerolimitfudgefactor acts as the default and a dtlim entry in the
  // group replaces it.
  dtlim = s.zerolimitfudgefactor;
  std::vector<bgm_nml::member> members = common_members(s, extra_diag);
  members.insert(members.end(), {{"tau_0", std::span<double>(s.tau_0)},
                                 {"simmalgfeedback", s.simmalgfeedback},
                                 {"diag_level", diag_level},
                                 {"dtlim", dtlim}});
  bgm_nml::read_group_or_stop(namlst, "bgm_macroalgae", members);
  after_read(s, extra_diag, diag_level);

  configure(*this, s);
  simmalgfeedback = s.simmalgfeedback;
  std::printf("          NOTE - macroalgae feedbacks to water column properties:  %s\n",
              simmalgfeedback ? "T" : "F");

  // The order matters: fit_temperature works on malgs, so the group parameters have to be loaded
  // first.
  bgm_macroalgae_load_params(s.dbase, s.num_malgae, s.the_malgae, s.settling, s.resuspension, s.tau_0);
  fit_temperature(malgs);
  resolve_targets(*this, s);

  // The levels are cumulative: level 5 registers totals and rates but not the canopy outputs,
  // which need 10. The habitat and cladophora outputs are registered at every level.
  if (diag_level > 0) register_totals(*this);
  if (diag_level > 1) {
    register_rates(*this, id_nmp);
    id_gpp_ben = sheet_diag("gpp_ben", "/d", "BEN MAG: macroalgal gross primary production");
    id_rsp_ben = sheet_diag("rsp_ben", "/d", "BEN MAG: macroalgal respiration");
    id_pup_ben = sheet_diag("pup_ben", "mmol/m**2/d", "BEN MAG: macroalgal phosphorous uptake");
    id_nup_ben = sheet_diag("nup_ben", "mmol/m**2/d", "BEN MAG: macroalgal nitrogen uptake");
    id_nmp_ben = sheet_diag("nmp_ben", "mmol/m**2/d", "BEN MAG: net macroalgal production");
    id_slg_ben = sheet_diag("slg_ben", "mmol/m**2/d", "BEN MAG: sloughing rate");
  }
  register_habitat_and_cladophora(*this);
  if (diag_level > 9) {
    id_dextc = water_diag("extc", "/m", "MAG: extinction due to macroalgae");
    id_dpar = sheet_diag("parc", "%", "MAG: PAR reaching the bottom canopy");
    id_dhgt = sheet_diag("hgtc", "m", "MAG: height of macroalgal canopy");
  }

  locate_environment(*this);
}

void bgm_macroalgae_data_t::cgm_calculate_benthic_cladophora(column_list& column, int32_t k, int32_t cgm,
                                                             double& pf, double& rf, double& pu, double& nu,
                                                             double& mag_in, double& mag_ip) {
  // The shared function receives all output references directly, so this method adds no scaling of
  // its own.
  cladophora_growth(*this, column, k, cgm, state(), pf, rf, pu, nu, mag_in, mag_ip);
}

void bgm_macroalgae_data_t::cgm_slough_cladophora(column_list& column, int32_t, int32_t cgm,
                                                  double slough_rate, double& hf) {
  // The layer index is unnamed because sloughing does not use it.
  cladophora_slough(*this, column, cgm, state(), slough_rate, hf);
}

}  // namespace bgm_macroalgae
