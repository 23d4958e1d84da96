// The model catalogue of the water-quality library: the simulation classes, the surface
// gas-exchange formulations, every constituent model variant with its parameter counts, defaults,
// bounds, unit-conversion vectors and provided variables, and the ordered master lists of
// variable and diagnostic codes, names, unit labels and factors that fix the order of the
// library's state and output arrays.
//
// Nothing is read from a file: ravlenfv_wq::fvwq_read_model_library fills the catalogue from
// compiled-in tables after the control file's first pass.  Variant tables count from 0 (the ids
// of the control file), master lists and parameter slots from 1.  A provided-id entry of 0 or more
// means provided, -1 not provided.  A default of NaN marks a parameter without a built-in default;
// a factor of -1 an entry without a factor.  Reals are single precision.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/farray.hpp"

namespace fvwq_type_mod {

/// Slots of a variant's parameter and factor vectors.
constexpr int max_params = 70;
/// Master-list lengths.
constexpr int n_pel_vars = 22;      ///< pelagic state variables
constexpr int n_phy_vars = 4;       ///< per-group phytoplankton variable templates
constexpr int n_pel_diags = 61;     ///< pelagic diagnostics
constexpr int n_phy_diags = 23;     ///< per-group phytoplankton diagnostic templates
constexpr int n_phy_sum_diags = 20; ///< community (summed) phytoplankton diagnostics
constexpr int n_ben_flux = 14;      ///< sediment flux variables and diagnostics
constexpr int n_slots = 6;          ///< constituent slots: oxygen, carbon, silica, nitrogen, phosphorus, organics
/// Most phytoplankton groups of a control file.
constexpr int max_phy_groups = 10;
/// Number of simulation classes (ids 0 to 3).
constexpr int n_classes = 4;

/// One model variant or one surface gas-exchange formulation.
struct fvwq_library_model_type {
  int32_t id = 0;  ///< variant id as used by the control file and the namelists
  fv::farray<int32_t> pelagic_var_ids = fv::farray<int32_t>(n_pel_vars);
  int32_t nwqpelvars = 0;
  fv::farray<int32_t> pelagic_diag_ids = fv::farray<int32_t>(n_pel_diags);
  int32_t nwqpeldiag = 0;
  fv::farray<int32_t> pelagic_phy_ids = fv::farray<int32_t>(n_phy_vars);
  int32_t nwqphyvars = 0;
  fv::farray<int32_t> pelagic_phy_diag_ids = fv::farray<int32_t>(n_phy_diags);
  int32_t nwqphydiag = 0;
  fv::farray<int32_t> pelagic_phy_sum_diag_ids = fv::farray<int32_t>(n_phy_sum_diags);
  int32_t nwqphysumdiag = 0;
  fv::farray<int32_t> ptm_var_ids = fv::farray<int32_t>(1);
  int32_t nwqptmvars = 0;
  fv::farray<int32_t> ptm_diag_ids = fv::farray<int32_t>(1);
  int32_t nwqptmdiag = 0;
  fv::farray<int32_t> benthic_ben_flux_var_ids = fv::farray<int32_t>(n_ben_flux);
  int32_t nwqbenflxvars = 0;
  fv::farray<int32_t> benthic_ben_flux_diag_ids = fv::farray<int32_t>(n_ben_flux);
  int32_t nwqbenflxdiag = 0;
  fv::farray<int32_t> benthic_var_ids = fv::farray<int32_t>(1);
  int32_t nwqbenvars = 0;
  fv::farray<int32_t> benthic_diag_ids = fv::farray<int32_t>(1);
  int32_t nwqbendiag = 0;
  int32_t nrealpars = 0;   ///< real parameters the variant takes (at most 70)
  int32_t nintflags = 0;   ///< integer flags
  int32_t nboolflags = 0;  ///< logical flags
  std::string name;        ///< variant or formulation name (30 characters)
  fv::farray<float> default_params = fv::farray<float>(max_params);  ///< NaN: no built-in default
  fv::farray<int32_t> default_intflags = fv::farray<int32_t>(max_params);
  fv::farray<fv::flogical> default_boolflags = fv::farray<fv::flogical>(max_params);
  fv::farray<float> params_min = fv::farray<float>(max_params);  ///< expected minimum, model units
  fv::farray<float> params_max = fv::farray<float>(max_params);  ///< expected maximum, model units
  /// entry k: k-th element of the constituent's block of the pelagic variable list
  fv::farray<float> convert_var_mg_to_mm = fv::farray<float>(max_params);
  fv::farray<float> convert_var_mm_to_mg = fv::farray<float>(max_params);
  /// entry k: k-th element of the constituent's block of the pelagic (or sediment flux) diagnostics
  fv::farray<float> convert_diag_mm_to_mg = fv::farray<float>(max_params);
  fv::farray<float> convert_phy_ug_to_mm = fv::farray<float>(max_params);
  fv::farray<float> convert_phy_mm_to_ug = fv::farray<float>(max_params);
  fv::farray<float> convert_phy_diag_mm_to_ug = fv::farray<float>(max_params);  ///< sign included
  fv::farray<float> convert_phy_diag_mm_to_mm = fv::farray<float>(max_params);  ///< +1 or -1
  fv::farray<float> convert_phy_sum_diag_mm_to_ug = fv::farray<float>(max_params);
};

/// One simulation class: its model slots and the variables and diagnostics they give.
struct fvwq_sim_type {
  int32_t id = 0;
  std::string name;  ///< class keyword (30 characters)
  int32_t nwqpelmods = 0;
  int32_t nwqphymods = 0;
  int32_t nwqptmmods = 0;
  int32_t nwqbenflxmods = 0;
  int32_t nwqbenmods = 0;
  fv::farray<int32_t> wqpelmodpos = fv::farray<int32_t>(n_slots);
  fv::farray<std::string> wqpelmodnames = fv::farray<std::string>(n_slots);
  fv::farray<int32_t> wqphymodpos;          ///< never allocated
  fv::farray<std::string> wqphymodnames;    ///< one per phytoplankton group
  fv::farray<int32_t> wqptmmodpos = fv::farray<int32_t>(n_slots);
  fv::farray<std::string> wqptmmodnames = fv::farray<std::string>(n_slots);
  fv::farray<int32_t> wqbenflxmodpos = fv::farray<int32_t>(n_slots);
  fv::farray<std::string> wqbenflxmodnames = fv::farray<std::string>(n_slots);
  fv::farray<int32_t> wqbenmodpos = fv::farray<int32_t>(1);
  fv::farray<std::string> wqbenmodnames = fv::farray<std::string>(1);
  /// variant per constituent slot; -1 slot not in the class
  fv::farray<int32_t> pelagic_model_ids = fv::farray<int32_t>(n_slots);
  fv::farray<int32_t> phyto_model_ids;  ///< variant per phytoplankton group; -1 groups not in the class
  fv::farray<int32_t> ptmbgc_model_ids = fv::farray<int32_t>(n_slots);
  fv::farray<int32_t> benthic_ben_flux_model_ids = fv::farray<int32_t>(n_slots);
  fv::farray<int32_t> benthic_model_ids = fv::farray<int32_t>(1);
  int32_t nwqpelvars = 0;
  int32_t nwqphyvars = 0;
  int32_t nwqptmvars = 0;
  int32_t nwqbenflxvars = 0;
  int32_t nwqbenvars = 0;
  int32_t nwqpeldiag = 0;  ///< counts the sediment flux diagnostics too
  int32_t nwqphydiag = 0;
  int32_t nwqphysumdiag = 0;
  int32_t nwqptmdiag = 0;
  int32_t nwqbenflxdiag = 0;
  int32_t nwqbendiag = 0;
  // Pelagic variables: master position, code, name, mass and molar unit labels, limits.
  fv::farray<int32_t> wqpelvarpos = fv::farray<int32_t>(n_pel_vars);
  fv::farray<std::string> wqpelvarcodes = fv::farray<std::string>(n_pel_vars);
  fv::farray<std::string> wqpelvarnames = fv::farray<std::string>(n_pel_vars);
  fv::farray<std::string> wqpelvarunitsmg = fv::farray<std::string>(n_pel_vars);
  fv::farray<std::string> wqpelvarunitsmm = fv::farray<std::string>(n_pel_vars);
  fv::farray<float> wqpelvarmins = fv::farray<float>(n_pel_vars);  ///< -1 or NaN: no limit
  fv::farray<float> wqpelvarmaxs = fv::farray<float>(n_pel_vars);
  // Phytoplankton variables of all groups (4 per group, sized by the first pass).
  fv::farray<int32_t> wqphyvarpos;
  fv::farray<std::string> wqphyvarcodes;
  fv::farray<std::string> wqphyvarnames;
  fv::farray<std::string> wqphyvarunitsug;
  fv::farray<std::string> wqphyvarunitsmm;
  fv::farray<float> wqphyvarmins;  ///< one per group
  fv::farray<float> wqphyvarmaxs;  ///< one per group; NaN or negative: no test
  // Particle-bound variable.
  fv::farray<int32_t> wqptmvarpos = fv::farray<int32_t>(1);
  fv::farray<std::string> wqptmvarcodes = fv::farray<std::string>(1);
  fv::farray<std::string> wqptmvarnames = fv::farray<std::string>(1);
  fv::farray<std::string> wqptmvarunitsmg = fv::farray<std::string>(1);
  fv::farray<std::string> wqptmvarunitsmm = fv::farray<std::string>(1);
  // Sediment flux variables (codes and names only).
  fv::farray<int32_t> wqbenflxvarpos = fv::farray<int32_t>(n_ben_flux);
  fv::farray<std::string> wqbenflxvarcodes = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> wqbenflxvarnames = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> wqbenflxvarunitsmg = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> wqbenflxvarunitsmm = fv::farray<std::string>(n_ben_flux);
  // Benthic variable.
  fv::farray<int32_t> wqbenvarpos = fv::farray<int32_t>(1);
  fv::farray<std::string> wqbenvarcodes = fv::farray<std::string>(1);
  fv::farray<std::string> wqbenvarnames = fv::farray<std::string>(1);
  fv::farray<std::string> wqbenvarunitsmg = fv::farray<std::string>(1);
  fv::farray<std::string> wqbenvarunitsmm = fv::farray<std::string>(1);
  // Pelagic diagnostics.
  fv::farray<int32_t> wqpeldiagpos = fv::farray<int32_t>(n_pel_diags);
  fv::farray<std::string> wqpeldiagvarcodes = fv::farray<std::string>(n_pel_diags);
  fv::farray<std::string> wqpeldiagvarnames = fv::farray<std::string>(n_pel_diags);
  fv::farray<std::string> wqpeldiagvarunitsmg = fv::farray<std::string>(n_pel_diags);
  fv::farray<std::string> wqpeldiagvarunitsmm = fv::farray<std::string>(n_pel_diags);
  // Phytoplankton diagnostics of all groups (23 per group, sized by the first pass).
  fv::farray<int32_t> wqphydiagpos;
  fv::farray<std::string> wqphydiagvarcodes;
  fv::farray<std::string> wqphydiagvarnames;
  fv::farray<std::string> wqphydiagvarunitsug;
  fv::farray<std::string> wqphydiagvarunitsmm;
  // Community diagnostics.
  fv::farray<int32_t> wqphysumdiagpos = fv::farray<int32_t>(n_phy_sum_diags);
  fv::farray<std::string> wqphysumdiagvarcodes = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<std::string> wqphysumdiagvarnames = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<std::string> wqphysumdiagvarunitsug = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<std::string> wqphysumdiagvarunitsmm = fv::farray<std::string>(n_phy_sum_diags);
  // Particle-bound diagnostic.
  fv::farray<std::string> wqptmdiagvarcodes = fv::farray<std::string>(1);
  fv::farray<std::string> wqptmdiagvarnames = fv::farray<std::string>(1);
  fv::farray<std::string> wqptmdiagvarunitsmg = fv::farray<std::string>(1);
  fv::farray<std::string> wqptmdiagvarunitsmm = fv::farray<std::string>(1);
  // Sediment flux diagnostics.
  fv::farray<int32_t> wqbenflxdiagpos = fv::farray<int32_t>(n_ben_flux);
  fv::farray<std::string> wqbenflxdiagvarcodes = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> wqbenflxdiagvarnames = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> wqbenflxdiagvarunitsmg = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> wqbenflxdiagvarunitsmm = fv::farray<std::string>(n_ben_flux);
  // Benthic diagnostic.
  fv::farray<int32_t> wqbendiagpos = fv::farray<int32_t>(1);
  fv::farray<std::string> wqbendiagvarcodes = fv::farray<std::string>(1);
  fv::farray<std::string> wqbendiagvarnames = fv::farray<std::string>(1);
  fv::farray<std::string> wqbendiagvarunitsmg = fv::farray<std::string>(1);
  fv::farray<std::string> wqbendiagvarunitsmm = fv::farray<std::string>(1);
};

/// A variant table with ids lo..hi (lo 0 for every table of the catalogue).
inline fv::farray<fvwq_library_model_type> variant_table(int hi) {
  fv::farray<fvwq_library_model_type> t;
  t.allocate_bounds({{fv::bounds{0, hi}}});
  return t;
}

/// The catalogue (the control object's `model_library`).
struct fvwq_model_library {
  fvwq_model_library();

  fv::farray<fvwq_sim_type> wq_simulation;  ///< classes 0 DO, 1 CARBON, 2 INORGANICS, 3 ORGANICS
  fv::farray<fvwq_library_model_type> surface_oxygen_schmidt_model = variant_table(5);
  fv::farray<fvwq_library_model_type> surface_oxygen_piston_model = variant_table(8);  ///< record n-1 is number n
  fv::farray<fvwq_library_model_type> pelagic_oxygen_model = variant_table(0);
  fv::farray<fvwq_library_model_type> ptm_bgc_oxygen_model = variant_table(0);
  fv::farray<fvwq_library_model_type> benthic_oxygen_flux_model = variant_table(0);
  fv::farray<fvwq_library_model_type> surface_carbon_schmidt_model = variant_table(5);
  fv::farray<fvwq_library_model_type> surface_carbon_piston_model = variant_table(8);
  fv::farray<fvwq_library_model_type> pelagic_carbon_model = variant_table(2);
  fv::farray<fvwq_library_model_type> benthic_carbon_flux_model = variant_table(2);
  fv::farray<fvwq_library_model_type> pelagic_silica_model = variant_table(0);
  fv::farray<fvwq_library_model_type> benthic_silica_flux_model = variant_table(0);
  fv::farray<fvwq_library_model_type> surface_n2o_schmidt_model = variant_table(5);
  fv::farray<fvwq_library_model_type> surface_n2o_piston_model = variant_table(8);
  fv::farray<fvwq_library_model_type> pelagic_nitrogen_model = variant_table(2);
  fv::farray<fvwq_library_model_type> benthic_nitrogen_flux_model = variant_table(2);
  fv::farray<fvwq_library_model_type> pelagic_phosphorus_model = variant_table(1);
  fv::farray<fvwq_library_model_type> benthic_phosphorus_flux_model = variant_table(0);
  fv::farray<fvwq_library_model_type> pelagic_organics_model = variant_table(2);
  fv::farray<fvwq_library_model_type> benthic_organics_flux_model = variant_table(0);
  fv::farray<fvwq_library_model_type> pelagic_phyto_model = variant_table(2);
  fv::farray<fvwq_library_model_type> benthic_seagrass_model = variant_table(0);

  fv::farray<std::string> ordered_pel_model_names = fv::farray<std::string>(n_slots);
  fv::farray<std::string> ordered_phy_model_names;  ///< one per phytoplankton group
  fv::farray<std::string> ordered_ptm_model_names = fv::farray<std::string>(n_slots);
  fv::farray<std::string> ordered_ben_flux_model_names = fv::farray<std::string>(n_slots);
  fv::farray<std::string> ordered_ben_model_names = fv::farray<std::string>(1);

  fv::farray<std::string> ordered_pel_var_codes = fv::farray<std::string>(n_pel_vars);
  fv::farray<std::string> ordered_pel_var_names = fv::farray<std::string>(n_pel_vars);
  fv::farray<std::string> ordered_pel_var_unit_labels_mg = fv::farray<std::string>(n_pel_vars);
  fv::farray<std::string> ordered_pel_var_unit_labels_mm = fv::farray<std::string>(n_pel_vars);
  fv::farray<float> ordered_pel_var_conv_mm_to_mg = fv::farray<float>(n_pel_vars);
  fv::farray<float> ordered_pel_var_conv_mg_to_mm = fv::farray<float>(n_pel_vars);

  fv::farray<std::string> ordered_phy_var_codes = fv::farray<std::string>(n_phy_vars);
  fv::farray<std::string> ordered_phy_var_names = fv::farray<std::string>(n_phy_vars);
  fv::farray<std::string> ordered_phy_var_unit_labels_ug = fv::farray<std::string>(n_phy_vars);
  fv::farray<std::string> ordered_phy_var_unit_labels_mm = fv::farray<std::string>(n_phy_vars);
  fv::farray<float, 2> ordered_phy_var_conv_mm_to_ug;  ///< (group, 1:4), sized by the first pass
  fv::farray<float, 2> ordered_phy_var_conv_ug_to_mm;  ///< (group, 1:4)

  fv::farray<std::string> ordered_ptm_var_codes = fv::farray<std::string>(1);
  fv::farray<std::string> ordered_ptm_var_names = fv::farray<std::string>(1);
  fv::farray<std::string> ordered_ben_flux_var_codes = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> ordered_ben_flux_var_names = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> ordered_ben_var_codes = fv::farray<std::string>(1);
  fv::farray<std::string> ordered_ben_var_names = fv::farray<std::string>(1);

  fv::farray<std::string> ordered_pel_diag_codes = fv::farray<std::string>(n_pel_diags);
  fv::farray<std::string> ordered_pel_diag_names = fv::farray<std::string>(n_pel_diags);
  fv::farray<std::string> ordered_pel_diag_unit_labels_mg = fv::farray<std::string>(n_pel_diags);
  fv::farray<std::string> ordered_pel_diag_unit_labels_mm = fv::farray<std::string>(n_pel_diags);
  fv::farray<float> ordered_pel_diag_conv_mm_to_mg = fv::farray<float>(n_pel_diags);

  fv::farray<std::string> ordered_phy_diag_codes = fv::farray<std::string>(n_phy_diags);
  fv::farray<std::string> ordered_phy_diag_names = fv::farray<std::string>(n_phy_diags);
  fv::farray<std::string> ordered_phy_diag_unit_labels_ug = fv::farray<std::string>(n_phy_diags);
  fv::farray<std::string> ordered_phy_diag_unit_labels_mm = fv::farray<std::string>(n_phy_diags);
  fv::farray<std::string> ordered_phy_sum_diag_codes = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<std::string> ordered_phy_sum_diag_names = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<std::string> ordered_phy_sum_diag_unit_labels_ug = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<std::string> ordered_phy_sum_diag_unit_labels_mm = fv::farray<std::string>(n_phy_sum_diags);
  fv::farray<float, 2> ordered_phy_diag_conv_mm_to_ug;  ///< (group, 1:23), sized by the first pass
  fv::farray<float, 2> ordered_phy_diag_conv_mm_to_mm;  ///< (group, 1:23)
  fv::farray<float> ordered_phy_sum_diag_conv_mm_to_ug = fv::farray<float>(n_phy_sum_diags);

  fv::farray<std::string> ordered_ben_flux_diag_codes = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> ordered_ben_flux_diag_names = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> ordered_ben_flux_diag_unit_labels_mg = fv::farray<std::string>(n_ben_flux);
  fv::farray<std::string> ordered_ben_flux_diag_unit_labels_mm = fv::farray<std::string>(n_ben_flux);
  fv::farray<float> ordered_ben_flux_diag_conv_mm_to_mg = fv::farray<float>(n_ben_flux);

  fv::farray<std::string> ordered_ptm_diag_codes = fv::farray<std::string>(1);
  fv::farray<std::string> ordered_ptm_diag_names = fv::farray<std::string>(1);
  fv::farray<std::string> ordered_ben_diag_codes = fv::farray<std::string>(1);
  fv::farray<std::string> ordered_ben_diag_names = fv::farray<std::string>(1);

  // Phytoplankton option names: option value v is entry v + 1.
  fv::farray<std::string> ordered_phy_temp_model_names = fv::farray<std::string>(2);
  fv::farray<std::string> ordered_phy_sal_model_names = fv::farray<std::string>(5);
  fv::farray<std::string> ordered_phy_lght_model_names = fv::farray<std::string>(8);
  fv::farray<std::string> ordered_phy_sett_model_names = fv::farray<std::string>(5);
  fv::farray<std::string> ordered_phy_nfix_model_names = fv::farray<std::string>(2);
  fv::farray<std::string> ordered_phy_intn_model_names = fv::farray<std::string>(3);
};

inline fvwq_model_library::fvwq_model_library() { wq_simulation.allocate_bounds({{fv::bounds{0, n_classes - 1}}}); }

}  // namespace fvwq_type_mod
