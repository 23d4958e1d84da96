// Silica model.
#include "libbgm-water/bgm_silica.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_silica {

using namespace bgm_core;

// Releases reactive silica from the bed into the water layer it is given. define reads the
// namelist, registers the variable and resolves the optional links; calculate_benthic then uses
// those indices to turn a fixed or linked bed rate into a flux, while calculate does nothing.
// Rates are per day in the input and in the diagnostic, but per second in the flux.
int32_t diag_level = 10;

void bgm_silica_data_t::define(int32_t namlst) {
  double rsi_initial = 4.5, rsi_min = 0.0, rsi_max = nan_value(), fsed = 3.5, ksed = 30.0, theta = 1.0;
  std::string reactant, fsed_var;
  // A namespace variable keeps its value between calls, so it is reset before the read to give an
  // absent key its default.
  diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_silica",
                              {{"rsi_initial", rsi_initial},
                               {"rsi_min", rsi_min},
                               {"rsi_max", rsi_max},
                               {"fsed_rsi", fsed},
                               {"ksed_rsi", ksed},
                               {"theta_sed_rsi", theta},
                               {"silica_reactant_variable", reactant},
                               {"fsed_rsi_variable", fsed_var},
                               {"diag_level", diag_level}});
  fsed_rsi = fsed / 86400.0;
  ksed_rsi = ksed;
  theta_sed_rsi = theta;
  id_rsi = bgm_define_variable("rsi", "mmol Si/m3", "silica", {rsi_initial, rsi_min, rsi_max});
  // Links that are not available (0) leave the model as without them.
  use_oxy = (id_oxy = bgm_link(reactant, false)) > 0;
  use_sed_model = (id_fsed_rsi = bgm_link(fsed_var, true)) > 0;
  id_sed_rsi = bgm_define_sheet_diag_variable("dsf_rsi", "mmol/m2/d", "Si exchange across sed/water interface");
  id_temp = bgm_locate_global("temperature");
}

void bgm_silica_data_t::calculate(column_list& /*column*/, int32_t /*layer_idx*/) {}

void bgm_silica_data_t::calculate_benthic(column_list& column, int32_t k) {
  const double ft = std::pow(theta_sed_rsi, column(id_temp).cell(k) - 20.0);
  // Oxygen equal to ksed_rsi halves the release; without an oxygen link there is no inhibition.
  const double fo = use_oxy ? ksed_rsi / (column(id_oxy).cell(k) + ksed_rsi) : 1.0;
  const double f = std::min(fo * ft, 3.0);
  double fs = 0.0;
  if (use_sed_model) {
    fs = *column(id_fsed_rsi).cell_sheet / 86400.0;
    // A constant linked rate still needs the temperature and oxygen factor; any other linked rate
    // is taken as it stands.
    if (bgm_is_const_var(id_fsed_rsi)) fs *= f;
  } else {
    fs = f * fsed_rsi;
  }
  column(id_rsi).flux_pel(k) += fs;
  *column(id_sed_rsi).cell_sheet = fs * 86400.0;
}

}  // namespace bgm_silica
