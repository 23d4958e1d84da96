// Host side of the water-quality coupling: creation and filling of the domain's coupling record
// for the configured model, the copy-in of the host's cell and atmosphere fields before each
// water-quality step, the timed update on the master thread, and the small routines that derive
// or check one coupling array at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/farray.hpp"
#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace fvctrl_type {
struct fvctrl;
}
namespace fvcell_type {
struct fvcell;
}
namespace fvatmos_type {
struct fvatmos;
}
namespace fvptm_class {
class fvptm_;
}

namespace fvwq_mod {

/// Due tolerance of the timed update: the double-precision value of the single-precision 1e-5 [s].
constexpr double due_tolerance = static_cast<double>(1.0e-5f);

/// Create wq for the configuration's water-quality model (1 the external plug-in, 2 the
/// water-quality library, anything else the stubs, which get no arrays), size and fill its arrays,
/// link it to particle tracking, construct the model and log its variables.  Errors under
/// "fvwq_construct".
void fvwq_mod_construct(std::unique_ptr<ravlenfv_wq_api::fvwq_class>& wq, const fvcell_type::fvcell& cell,
                        const fvatmos_type::fvatmos& atmos, fvptm_class::fvptm_* ptm,
                        const fvctrl_type::fvctrl& ctrl);

/// The model takes part in the run: it exists, its control object is active and DISABLE WATER
/// QUALITY MODEL is off.  Only then is it updated and do its results reach the cells.
bool fvwq_mod_active(const ravlenfv_wq_api::fvwq_class* wq, const fvctrl_type::fvctrl& ctrl);
/// Per-step update: every thread of the time loop calls it (once more at initialisation, outside
/// any parallel region); when the model is active and a step is due, the master thread fills the
/// record, runs the model once for every update interval that has come due (once, when the time
/// step is no longer than the interval) and scans its constituents for NaN.  Errors under
/// "fvwq_do_extern_wq" and "check_for_nans".
void fvwq_mod_update(ravlenfv_wq_api::fvwq_class* wq, const fvcell_type::fvcell& cell,
                     const fvatmos_type::fvatmos& atmos, fvptm_class::fvptm_* ptm,
                     const fvctrl_type::fvctrl& ctrl);

/// Destruct and release the model object, unless an error is recorded.
void fvwq_mod_destruct(std::unique_ptr<ravlenfv_wq_api::fvwq_class>& wq);

/// Cell-derived arrays of the record: thickness, layer-centre depth, wet flags, friction
/// velocities, wave orbital velocity and period, constituents, speed, salinity, temperature,
/// suspended sediment, vertical velocity and density.  An array whose source is absent is kept.
void copyin_cell(ravlenfv_wq_api::fvwq_class& wq, const fvcell_type::fvcell& cell);
/// Atmosphere-derived arrays: wind speed, air temperature, short wave, rain, PAR at each layer's
/// upper face, long wave, humidity; each only when the atmosphere has its source.
void copyin_atmos(ravlenfv_wq_api::fvwq_class& wq, const fvatmos_type::fvatmos& atmos,
                  const fvcell_type::fvcell& cell);

// Auxiliary routines.  Columns c = 1..n hold the 3D cells start(c) .. start(c) + layers(c) - 1,
// surface first; a column with layers(c) <= 0 is skipped.  Entries of start and layers count from
// 1 (element 0 of the span is column 1).  Two-dimensional arrays are (row, entry) from 1.

/// Depth of each layer centre below the surface [m], summed from the surface in single precision.
void calculate_depth(std::span<double> depth, std::span<const float> dz, int32_t n, std::span<const int32_t> start,
                     std::span<const int32_t> layers);
/// density = (sigma + 1) × rho0 [kg m-3].
void calculate_density(std::span<double> density, std::span<const float> sigma);
/// Speed of the two components in rows row and row + 1 of w [m s-1].
void calculate_windspeed(std::span<double> speed, const fv::farray<float, 2>& w, int64_t row = 1);
/// Total suspended sediment: the sediment rows of the state summed in double precision.
void calculate_tss(std::span<double> tss, const fv::farray<float, 2>& state);
/// Each layer cell gets the layer-face value at its upper face.
void calculate_par(fv::farray<double, 2>& par, std::span<const float> face, int32_t n,
                   std::span<const int32_t> start, std::span<const int32_t> layers);
/// A column is active when its depth (row 1 of the state at its surface cell) exceeds hwq.
void set_active(std::span<fv::flogical> active, const fv::farray<float, 2>& state, int32_t n,
                std::span<const int32_t> start);
/// Record an error for every NaN constituent, scanned column by column from the surface down.
void check_for_nans(const fv::farray<double, 2>& cc, int32_t n, std::span<const int32_t> start,
                    std::span<const int32_t> layers);
/// Clamp salinity and temperature to their limits and the constituents to 0 or more.
void wq_filter(fv::farray<float, 2>& state);

}  // namespace fvwq_mod
