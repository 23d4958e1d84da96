// The biogeochemistry's column driver: reads the driver settings and the model list from
// "bgm.nml" and has the models defined, binds the host's state, diagnostic, environment and
// feedback arrays, runs every model over every column once per water-quality step, and releases
// its work lists at the end.  The five entry routines are declared in
// libwqm-core/fvwq_column_driver.hpp; this header adds the driver state that the zones and the
// tests read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libwqm-core/fvwq_column_driver.hpp"

namespace fv_wq {

/// The driver's settings, group &bgm_bio of "bgm.nml".
struct bgm_bio_settings {
  int32_t solution_method = 1;
  bool link_bottom_drag = false, link_surface_drag = false, link_water_density = false;
  bool link_water_clarity = false, link_ext_par = true, ext_tss_extinction = true;
  std::string bgm_nml_file;
  double base_par_extinction = 0.1;  ///< background light extinction [m-1]
  double tss_par_extinction = 0.02;
  bool do_particle_bgc = false, do_2d_atm_flux = true, do_zone_averaging = false;
  bool link_solar_shade = false, link_rain_loss = false;
  std::string init_values_file;
  bool do_limiter = false;
  double glob_min = -1e38, glob_max = 1e38;
  bool no_glob_lim = false;
  std::string route_table_file;
  int32_t n_equil_substep = 1;
  double min_water_depth = 0.0401;  ///< [m]
  bool link_wave_stress = false;
  double wave_factor = 1.0;
  bool display_minmax = false;
};

extern bgm_bio_settings bio;
extern int32_t n_bgm_vars, n_vars, n_vars_ben, n_vars_diag, n_vars_diag_sheet;
extern double kw, ksed, dt;
extern bool request_nearest;
extern double col_taub;  ///< bed shear stress of the column being worked on [N m-2]
extern int32_t thisstep;
extern bool reinited;

// Work lists.
extern fv::farray<double> min_, max_;
extern fv::farray<double, 2> ws;  ///< vertical velocity per cell and registry entry [m s-1]
extern fv::farray<double> par, nir, uva, uvb, fsed_setl;
extern fv::farray<double, 2> flux;
extern fv::farray<double> nearest_active, nearest_depth;

/// Back to the state at load: settings, counters, work lists, views, zones and the model list
/// (the process keeps one driver for its life; tests start afresh).
void reset_for_tests();

/// The names of the environment variables the driver supplies.
bool is_environment_name(std::string_view name);

// The physical procedures of the step.
/// Moves y (n layers, surface first) by the velocities w through the thicknesses h over dt;
/// material leaving through the bed is removed.
void settling(int32_t n, double dt, const bgm_core::col_view& h, const bgm_core::col_view& wvel,
              const bgm_core::col_view& y);
/// Bed shear stress [N m-2] from the current (ρ u*²) and, when both are given, the waves.
double stress(double h, double rho, double ustar, const double* uorb = nullptr, const double* wvperiod = nullptr);

}  // namespace fv_wq
