// Material zones: the columns grouped by material id, and the zone-averaged alternative to the
// per-column benthic calculation.  Also the driver's fatal stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/farray.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace fv_zones {

/// Material ids: per column in the driver's per-column mode (entry c for column c).
extern fv::farray<double> zone;
extern int32_t nzones, nwq_var, nben_var;
extern double zone_taub;
extern fv::farray<int32_t> zm;           ///< zone of each column
extern fv::farray<double> zone_mat;      ///< material id of each zone
extern fv::farray<int32_t> zone_count;   ///< active columns of each zone in this step
extern fv::farray<double> zone_area, zone_temp, zone_salt, zone_rho, zone_height, zone_extc, zone_tss, zone_par,
    zone_nir, zone_uva, zone_uvb, zone_wind, zone_rain, zone_rainloss, zone_air_temp, zone_humidity, zone_bathy,
    zone_i_0, zone_longwave;
extern fv::farray<double, 2> zone_cc, zone_cc_diag, flux_pelz, flux_benz;

/// One line on the standard output (a blank, then the message), then the stop "Fatal Error".
[[noreturn]] void stopit(std::string_view message);

void init_zones(int32_t ncols, const fv::farray<int32_t, 2>& mat_id, int32_t n_bgm_vars, int32_t n_vars,
                int32_t n_vars_ben);
bool zones_built();
void reset_for_tests();

/// Per-column inputs of the zone means, each read at the column's bottom cell (`cell_of`) or at
/// the column (2-D lists).
struct zone_inputs {
  const fv::farray<fv::flogical>* active;
  const fv::farray<int32_t>* benth_map;
  const fv::farray<double>*temp, *salt, *h, *area, *wnd, *rho, *extcoeff, *i_0, *longwave, *tss, *rain, *rainloss,
      *air_temp, *humidity, *bathy;
  /// Light of cell j (the host's radiation row or the driver's own list).
  double (*light)(int64_t j);
};
void calc_zone_areas(int32_t ncols, const zone_inputs& in, double col_taub);
void copy_to_zone(int32_t ncols, const fv::farray<double, 2>& cc, const fv::farray<double>& area,
                  const fv::farray<fv::flogical>& active, const fv::farray<int32_t>& benth_map);
void compute_zone_benthic_fluxes(int32_t n_bgm_vars, double dt);
void define_column_zone(bgm_core::column_list& column, int32_t zon, int32_t n_bgm_vars);
void copy_from_zone(int32_t ncols, fv::farray<double, 2>& cc, const fv::farray<fv::flogical>& active,
                    const fv::farray<int32_t>& benth_map);

}  // namespace fv_zones
