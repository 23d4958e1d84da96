// Sediment flux model.
#include "libbgm-water/bgm_sedflux.hpp"

#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_sedflux {

using namespace bgm_core;

namespace {

// Provides flux rates across the sediment surface as bed diagnostics. define reads the model kind
// from the namelist, loads one value per rate or one per zone, and registers only the rates that
// were given; write_rates then copies them to the bed cell, choosing by the cell's zone in the 2d
// kinds. sed_modl holds the kind: 1 constant, 2 constant by zone, 3 dynamic, 4 dynamic by zone.
// Every kind writes at initialization, but only the constant ones write again at each benthic
// step.
constexpr double not_given = -9999.0;
constexpr int32_t max_zones = 100;

// The key serves both as the namelist entry and as the source of the registered name. A rate's
// position in the table is its index in fsed, fsed_p and id_fsed, so the order must not change.
struct rate_info {
  const char* key;
  const char* units;
  const char* longname;
};
// In the order of the rate enumeration (the registration order).
const rate_info rates[n_rates] = {
    {"fsed_oxy", "mmol O2/m2/d", "flux rate of oxygen across the swi"},
    {"fsed_dic", "mmol C/m2/d", "flux rate of dic across the swi"},
    {"fsed_ch4", "mmol C/m2/d", "flux rate of ch4 across the swi"},
    {"fsed_ch4_ebb", "mmol C/m2/d", "flux rate of ch4 bubbles across the swi"},
    {"fsed_rsi", "mmol Si/m2/d", "flux rate of rsi across the swi"},
    {"fsed_amm", "mmol N/m2/d", "flux rate of amm across the swi"},
    {"fsed_nit", "mmol N/m2/d", "flux rate of nit across the swi"},
    {"fsed_n2o", "mmol N/m2/d", "flux rate of n2o across the swi"},
    {"fsed_frp", "mmol P/m2/d", "flux rate of frp across the swi"},
    {"fsed_poc", "mmol C/m2/d", "sedimentation rate of poc"},
    {"fsed_doc", "mmol C/m2/d", "flux rate of doc across the swi"},
    {"fsed_pon", "mmol N/m2/d", "sedimentation rate of pon"},
    {"fsed_don", "mmol N/m2/d", "flux rate of don across the swi"},
    {"fsed_pop", "mmol P/m2/d", "sedimentation rate of pop"},
    {"fsed_dop", "mmol P/m2/d", "flux rate of dop across the swi"},
    {"fsed_feii", "mmol Fe/m2/d", "flux rate of feii across the swi"},
};

// The registered name: "Fsed_" and the substance.
std::string var_name(int r) { return "F" + std::string(rates[r].key).substr(1); }

}  // namespace

void str_tolower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void bgm_sedflux_data_t::load_sed_zone_data(int32_t namlst) {
  int32_t nz = 0;
  std::vector<int32_t> zones(max_zones);
  // Zones default to 1, 2, 3 and so on, so a group that sets only n_zones = 3 gets zones 1 to 3.
  for (int32_t i = 0; i < max_zones; ++i) zones[i] = i + 1;
  std::vector<std::vector<double>> vals(n_rates, std::vector<double>(max_zones, not_given));
  std::vector<bgm_nml::member> members{{"n_zones", nz}, {"active_zones", std::span<int32_t>(zones)}};
  for (int r = 0; r < n_rates; ++r) members.emplace_back(rates[r].key, std::span<double>(vals[r]));
  bgm_nml::read_group_or_stop(namlst, "bgm_sed_const2d", members);
  // The per-zone lists hold at most 100 zones.
  if (nz > max_zones) {
    std::printf(" ERROR in namelist group &bgm_sed_const2d: n_zones = %d, at most %d zones are allowed\n", nz,
                max_zones);
    bgm_stop("");
  }
  n_zones = nz;
  if (n_zones >= 1) active_zones.assign(zones.begin(), zones.begin() + n_zones);
  for (int r = 0; r < n_rates; ++r) {
    // The first zone's value decides whether the rate counts as given. With n_zones of 0 or less
    // the list stays empty and define skips the rate.
    if (vals[r][0] != not_given) fsed_p[r].assign(vals[r].begin(), vals[r].begin() + std::max(n_zones, 0));
  }
}

void bgm_sedflux_data_t::define(int32_t namlst) {
  // Stays -1 for an unknown model name, and write_rates then does nothing.
  sed_modl = -1;
  std::string model;
  bgm_nml::read_group_or_stop(namlst, "bgm_sedflux", {{"sedflux_model", model}});
  model = gen_string::trim_right(gen_string::fit(model, 64));
  str_tolower(model);
  double test[n_rates];
  for (double& t : test) t = not_given;
  if (model == "constant") {
    sed_modl = 1;
    int32_t nzones = 1;
    double v[n_rates];
    for (double& x : v) x = not_given;
    std::vector<bgm_nml::member> members{{"nzones", nzones}};
    for (int r = 0; r < n_rates; ++r) members.emplace_back(rates[r].key, v[r]);
    bgm_nml::read_group_or_stop(namlst, "bgm_sed_constant", members);
    for (int r = 0; r < n_rates; ++r) test[r] = fsed[r] = v[r];
  } else if (model == "dynamic") {
    // No rates are read here, so test keeps not_given and none is registered.
    sed_modl = 3;
  } else if (model == "constant2d" || model == "dynamic2d") {
    sed_modl = model == "constant2d" ? 2 : 4;
    id_zones = bgm_locate_sheet_global("sed_zone");
    load_sed_zone_data(namlst);
    // A rate without zones has no first value to test: it is not registered.
    for (int r = 0; r < n_rates; ++r)
      if (!fsed_p[r].empty()) test[r] = fsed_p[r][0];
  } else {
    std::printf("**ERROR : Unknown sedflux model type :%s\n", model.c_str());
  }
  for (int r = 0; r < n_rates; ++r) {
    id_fsed[r] = 0;
    // The comparison is strict, so negative fluxes above -9999 are accepted while the marker
    // itself is not.
    if (test[r] > not_given) id_fsed[r] = bgm_define_sheet_diag_variable(var_name(r), rates[r].units, rates[r].longname);
  }
  if (sed_modl == 2) {
    for (int r = 0; r < n_rates; ++r)
      if (id_fsed[r] > 0) bgm_set_const_var(id_fsed[r]);
  }
}

void bgm_sedflux_data_t::write_rates(column_list& column) {
  if (sed_modl < 1) return;
  size_t k = 0;
  if (sed_modl == 2 || sed_modl == 4) {
    const double z = *column(id_zones).cell_sheet;
    // A cell outside the active zones keeps whatever its sheets hold.
    if (!bgm_util::in_zone_set(z, active_zones)) return;
    // Turns the zone number into a list position: zones 2, 5, 7 and z = 5 give k = 1. If a zone is
    // listed twice, the last entry wins.
    for (size_t i = 0; i < active_zones.size(); ++i)
      if (active_zones[i] == z) k = i;
  }
  for (int r = 0; r < n_rates; ++r) {
    if (id_fsed[r] <= 0) continue;
    // A registered zoned rate has a value for every active zone, so k is within its list.
    const double v = sed_modl == 1 || sed_modl == 3 ? fsed[r] : fsed_p[r][k];
    *column(id_fsed[r]).cell_sheet = v;
  }
}

void bgm_sedflux_data_t::initialize_benthic(column_list& column, int32_t /*layer_idx*/) { write_rates(column); }

void bgm_sedflux_data_t::calculate_benthic(column_list& column, int32_t /*layer_idx*/) {
  if (sed_modl == 1 || sed_modl == 2) write_rates(column);
}

}  // namespace bgm_sedflux
