// Records of the parsed water-quality configuration: one record per constituent and per
// phytoplankton group, the material blocks, the chosen model ids, and the namelist templates.
//
// Every record starts all zero (numbers 0, flags false, texts empty, arrays unallocated).  The
// allocation sizes the parameter arrays from the model catalogue; the defaults step then marks
// every real slot NaN (not given) and every integer flag -1 (not given), and the control file
// overwrites what it sets.  Parameter slots count from 1, as the catalogue counts.
//
// Logical parameter arrays are `fv::flogical` (-1 true, 0 false, tested on the lowest bit): the
// catalogue's defaults are copied into them and the namelist writer reads them back as flags.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/farray.hpp"

namespace fvwq_type_mod {

/// Number of constituent slots (1 oxygen, 2 carbon, 3 silica, 4 nitrogen, 5 phosphorus,
/// 6 organic matter).
constexpr int n_constituents = 6;
/// Material ids one MATERIAL line may name.
constexpr int max_material_ids = 10;
/// Marker of an empty material id position.
constexpr int32_t no_material_id = -9999;
/// Length of a constituent, group or particle-group name [characters].
constexpr size_t name_len = 30;
/// Lines of one namelist block template.
constexpr int nml_block_lines = 74;
/// Number of namelist block templates of the control object.
constexpr int n_nml_templates = 15;

/// The configured model id per constituent slot (the control object's `wq_model_ids`).
struct fvwq_wq_models_ctrl {
  /// pelagic variant per slot; -1 when the constituent is not simulated
  fv::farray<int32_t> pelagic = fv::farray<int32_t>(n_constituents);
  fv::farray<int32_t> ptm = fv::farray<int32_t>(n_constituents);       ///< particle-bound variant per slot
  fv::farray<int32_t> ben_flux = fv::farray<int32_t>(n_constituents);  ///< benthic-flux variant per slot
  fv::farray<int32_t> ben = fv::farray<int32_t>(1);                    ///< benthic (seagrass) variant
  int32_t padsmod = 0;  ///< phosphate adsorption: 1 linear, 2 quadratic, 0 or less none
};

/// One constituent of the parsed configuration.
struct fvwq_wq_model_type {
  std::string name;  ///< constituent name (30 characters)
  /// surface Schmidt-number models (two gases at most); -1 not given
  fv::farray<int32_t> schmidt_model_id = fv::farray<int32_t>(2);
  /// surface piston-velocity models (two gases at most); -1 not given
  fv::farray<int32_t> piston_model_id = fv::farray<int32_t>(2);
  int32_t pelagic_model_id = 0;                  ///< pelagic variant
  fv::farray<float> pelagic_realparams;          ///< real parameters; NaN not given
  fv::farray<int32_t> pelagic_intflags;          ///< integer flags; -1 not given
  fv::farray<fv::flogical> pelagic_boolflags;    ///< logical flags
  int32_t ptmbgc_model_id = 0;                   ///< particle-bound variant
  fv::farray<float, 2> ptmbgc_realparams;        ///< (particle group, parameter)
  fv::farray<int32_t, 2> ptmbgc_intflags;        ///< (particle group, flag)
  fv::farray<fv::flogical, 2> ptmbgc_boolflags;  ///< (particle group, flag)
  fv::farray<std::string> ptmbgc_grp_names;      ///< particle-group names (30 characters)
  fv::farray<int32_t, 2> ptmfv_grp_ids;          ///< (particle group, 2): links to the host's groups
  int32_t benthic_ben_flx_model_id = 0;          ///< benthic-flux variant
  int32_t benthic_model_id = 0;                  ///< benthic variant
};

/// One phytoplankton group of the parsed configuration.
struct fvwq_phyto_model_type {
  std::string name;                          ///< group name (30 characters)
  int32_t phy_model_id = 0;                  ///< phytoplankton variant
  bool sim_internal_nutrients = false;       ///< internal nutrients simulated dynamically
  int32_t sim_settling_model = 0;            ///< settling option
  fv::farray<float> phyto_realparams;        ///< real parameters; NaN not given
  fv::farray<int32_t> phyto_intflags;        ///< option codes and flags; -1 not given
  fv::farray<fv::flogical> phyto_boolflags;  ///< logical flags
};

/// Benthic parameters of one constituent in a material block.  Per flux: the flux at 20 degrees
/// without oxygen limitation, its oxygen half-saturation and its temperature coefficient.
struct fvwq_sim_material_type {
  fv::farray<float> realparams;
  fv::farray<int32_t> intflags;
  fv::farray<fv::flogical> boolflags;
};

/// One material block (or the default material).
struct fvwq_material_ctrl {
  /// material ids the block applies to; 0 in id(1) marks the DEFAULT block, -9999 an empty position
  fv::farray<int32_t> id = fv::farray<int32_t>(max_material_ids);
  int32_t group = 0;  ///< group number of the block
  fvwq_sim_material_type oxygen;
  fvwq_sim_material_type carbon;
  fvwq_sim_material_type silica;
  fvwq_sim_material_type nitrogen;
  fvwq_sim_material_type phosphorus;
  fvwq_sim_material_type organics;
};

/// The parsed configuration (the control object's `model`).
struct fvwq_model_ctrl {
  int32_t wq_solution_method = 0;  ///< solution method of the biogeochemistry step
  bool wq_display_minmax = false;
  // Counts of the chosen class, copied from the catalogue at allocation.
  int32_t nwqpelvar = 0;
  int32_t nwqphyvar = 0;
  int32_t nwqptmvar = 0;
  int32_t nwqbenflxvar = 0;
  int32_t nwqbenvar = 0;
  int32_t nwqpeldiag = 0;
  int32_t nwqphydiag = 0;
  int32_t nwqphysumdiag = 0;
  int32_t nwqptmdiag = 0;
  int32_t nwqbenflxdiag = 0;
  int32_t nwqbendiag = 0;
  // Feedbacks of the water-quality model to the host.
  bool wq_link_bottom_drag = false;
  bool wq_link_surface_drag = false;
  bool wq_link_water_density = false;
  bool wq_link_water_clarity = false;
  bool wq_link_ext_par = false;
  bool wq_link_solar_shade = false;
  bool wq_link_rain_loss = false;
  bool wq_link_wave_stress = false;
  float wq_wave_factor = 0.0f;  ///< factor of the wave-stress link [nondim]
  bool wq_do_particle_bgc = false;
  bool wq_do_2d_atm_flux = false;
  bool wq_do_zone_averaging = false;
  bool wq_do_limiter = false;
  bool wq_no_glob_lim = false;
  float wq_glob_min = 0.0f;             ///< global lower limit
  float wq_glob_max = 0.0f;             ///< global upper limit
  float wq_base_par_extinction = 0.0f;  ///< background light extinction [m-1]
  bool wq_ext_tss_extinction = false;
  float wq_tss_par_extinction = 0.0f;  ///< light extinction per unit suspended solids
  std::string wq_init_values_file;     ///< (200 characters)
  std::string wq_route_table_file;     ///< (200 characters)
  int32_t wq_n_equil_substep = 0;      ///< equilibration sub-steps
  float wq_min_water_depth = 0.0f;     ///< minimum water depth [m]
  int32_t wq_delete_nmls = 0;          ///< 1: delete the written namelist files after reading
  fvwq_wq_model_type oxygen;
  fvwq_wq_model_type carbon;
  fvwq_wq_model_type silica;
  fvwq_wq_model_type nitrogen;
  fvwq_wq_model_type phosphorus;
  fvwq_wq_model_type organics;
  /// one element per phytoplankton group plus one spare last element, from 1
  fv::farray<fvwq_phyto_model_type> phytos;
};

/// One namelist block template: the group header, its member key prefixes and fixed lines, "/".
struct fvwq_nml_ctrl {
  int32_t block_id = 0;    ///< position 1 to 14 once filled; 0 while empty
  std::string block_name;  ///< group name without "&" (200 characters)
  /// the block's text lines (200 characters each), empty where the template has none
  fv::farray<std::string> block_data = fv::farray<std::string>(nml_block_lines);
};

}  // namespace fvwq_type_mod
