// Atmosphere: construction of the atmosphere record and its settings, the per-step update that
// copies the refreshed boundary forcing into it, the parametric (Holland) cyclone, and the
// surface sources of rain and wind stress.
//
// Call order (driver): fvatmos_construct during domain construction (after the mesh, node, cell
// and face objects, before structures and boundary conditions); in the priming sequence
// fvatmos_update with do_bc true and do_source false; then every step, before the outputs,
// fvatmos_update with do_bc true and do_source false (so that the outputs of the step record the
// forcing that acts in it), and after the cell source reset fvatmos_update with do_bc false and
// do_source true, on every thread, followed by the cells' fvcell_atmos with cell_view(atmos);
// fvatmos_destruct at teardown.
//
// Threading: fvatmos_update, update_bc, holland, update_source, precipitation and wind are
// called by every thread of the time loop's parallel region (or from serial code): they share
// the cells out in orphaned `omp for schedule(static)` loops that end with barriers and write
// single values in `omp single` sections.  Each 2D cell writes only its own surface cell, so no
// locks are taken and the results do not depend on the number of threads.
//
// With heat exchange the sources also hold the open-water heat budget and the short wave absorbed
// down the column, or with ice the heat budget of the ice cover; then the surface temperature
// relaxation.  The ice state starts from the ice restart and the ice initial conditions
// (fvatmos_initialise, fvatmos_setic, in the priming), forms on water at freezing
// (check_ice_formation, every step) and is saved with every hydrodynamic restart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <string>
#include <string_view>

#include "atmosphere/fvatmos_type.hpp"
#include "bc/fvbc_type.hpp"
#include "foundation/farray.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvgrid_view.hpp"

namespace fvctrl_type {
struct fvctrl;
}
namespace fvcell_type {
struct fvcell;
}

namespace fvatmos_mod {

// Module parameters, set by construction from the run configuration -------------------------------

extern int32_t lhmodel;                        ///< latent heat model, 1 or 2
extern int32_t lwinput;                        ///< long-wave model, 1 to 5
extern int32_t swinput;                        ///< short-wave model, 1 or 2
extern int32_t wind_cd_model;                  ///< drag coefficient model, 1 to 3
extern int32_t atm_stab_model;                 ///< 1 applies the stability correction
extern std::array<float, 4> wind_cd_param;     ///< W1 [m s-1], C1, W2 [m s-1], C2 (model 3: a factor first)
extern float wind_cd_hmin;                     ///< depth below which the drag is reduced [m]
extern float cp, cpa;                          ///< specific heat of water and air [J kg-1 K-1]
extern float cln, csn, cdn;                    ///< bulk latent, sensible and momentum coefficients
extern float alb_lw, eps_w;                    ///< long-wave albedo, emissivity of water
extern std::array<float, 4> sw_frac, sw_ksed;  ///< short-wave band fractions, sediment extinction
extern std::array<float, 2> sw_bed_abs;        ///< bed absorption fractions
extern float alb_swo;                          ///< mean short-wave albedo at the equator
extern std::array<float, 3> vp_salinity_params;
extern float sw_frac_ice1, sw_frac_ice2, lambda_i1, lambda_i2, lambda_e1, lambda_e2, lambda_s1, lambda_s2;
extern float k_i, k_e, k_w;         ///< conductivities of blue ice, white ice, water [W m-1 K-1]
extern float rho_i, rho_e;          ///< densities of blue and white ice [kg m-3]
extern float lfusion, tm;           ///< latent heat of fusion [J kg-1], freezing temperature [degC]
extern float rho_s_max, rho_s_min;  ///< snow density limits [kg m-3]
extern float lv_ct, sboltz, c_eps, zrefa, c_gas, mwrw2a;  ///< constants
/// Per position of the conserved-variable vector: evaporation leaves the constituent's mass.
extern std::array<bool, 100> evapo_conc_flag;
/// The ice state has been consolidated once.
extern bool initialised;

// Record ------------------------------------------------------------------------------------

/// Build the record from the configuration.  Errors under "fvatmos_construct" (and
/// "check_atmos_forcing"); the caller checks after the call.
void fvatmos_construct(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                       const fvctrl_type::fvctrl& ctrl);
/// Model choices of the heat budget against the boundary types of the configuration.
void check_atmos_forcing(const fvctrl_type::fvctrl& ctrl);
/// Free the record's arrays.
void fvatmos_destruct(fvatmos_type::fvatmos& atmos);
/// Register mslp, precip, S and utau_s with the compute library (those present).
void fvatmos_fvcregisterobject(fvatmos_type::fvatmos& atmos, int32_t& status);
/// On the GPU target with an update due, put U, Uprim and dZ into entries 1 to 3 of the list.
void fvatmos_pullfieldlist(const fvatmos_type::fvatmos& atmos, fvcell_type::fvcell& cell,
                           const fv::farray<fvbc_type::fvbc>& bc, std::span<float*> list);
/// The fields the cells read of the atmosphere.
fvcell_mod::atmos_view cell_view(const fvatmos_type::fvatmos& atmos);

/// The water-quality model's fields that the heat budgets read; a null pointer (or an unallocated
/// array) stands for a field the model does not provide.
struct light_view {
  const fv::farray<double>* rainloss = nullptr;    ///< (NC2) rain intercepted [m day-1]
  const fv::farray<double>* solarshade = nullptr;  ///< (NC2) factor on the net short wave
  const fv::farray<double>* bioshade = nullptr;    ///< (NC3) added band-2 extinction [m-1]
};

// Per step (every thread) ----------------------------------------------------------------------

/// Whether the atmosphere is due in this step: its own interval (ATMOS UPDATE DT) has come round,
/// or a forcing boundary with an update interval of its own was refreshed for this step.
bool fvatmos_due(const fvatmos_type::fvatmos& atmos, const fv::farray<fvbc_type::fvbc>& bc);
/// When due: copy the refreshed forcing (do_bc), rebuild the sources (do_source), check them for
/// NaN and, when its own interval came round, advance the next time.  rainloss: rain intercepted per 2D cell [m day-1] from the
/// water-quality model, or null.  Errors under "fvatmos_update".  Ends with a barrier.
/// light: the water-quality model's shading (and its rain loss, which rainloss overrides).
/// grids: the domain's grids and their maps onto the cells, through which the gridded forcing
/// reaches the cells (null: no grids, the gridded forcing is passed over).
void fvatmos_update(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                    const fv::farray<fvbc_type::fvbc>& bc, const fv::farray<double>* rainloss = nullptr,
                    bool do_bc = true, bool do_source = true, const light_view& light = {},
                    const fvgrid_view::grid_list* grids = nullptr);
/// Copy the forcing of every boundary refreshed in this step, in list order; the gridded forcing
/// through the grid map of its grid onto the cells, cells outside the grid keeping their values.
void update_bc(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
               const fv::farray<fvbc_type::fvbc>& bc, const fvgrid_view::grid_list* grids = nullptr);
/// Holland cyclone from the 14 current track values: pressure [Pa] and 10 m wind [m s-1] of every
/// cell centroid; a null field is not written.  Sets the run's air density and ambient pressure.
void holland(const fv::farray<double, 2>& ctrd, int32_t nc2, std::span<const float> values,
             fv::farray<float>* mslp, fv::farray<float, 2>* w10);
/// Sources of the surface in order: rain, the heat budget (open water and short wave, or the ice
/// budget), the surface temperature relaxation, the wind stress.  Errors under "update_source".
void update_source(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const light_view& light);
/// Rain into the surface cells of the ice-free columns.
void precipitation(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                   const fv::farray<double>* rainloss);
/// Wind stress on the surface cells of the wet, ice-free columns; surface friction velocity.
void wind(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell);

/// Drag coefficient of the Kondo transfer coefficients for the wind speed W [m s-1], times the
/// first wind-stress parameter; with ch and ce, the heat and moisture coefficients too.
float get_transf_coef_kondo(float W, float* ch = nullptr, float* ce = nullptr);

// Surface heat budget (every thread; static loops over the 2D cells ending with barriers) ----------

/// Open-water budget of every 2D cell: drag coefficient cd (every cell), and in cells deeper than
/// hdry the evaporation (evap, depth source, constituents that leave with the water), and the
/// latent, sensible and net long-wave fluxes as the temperature source of the surface cell.
void heat_2d(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell);
/// Net short wave of the wet columns, split into four bands and absorbed down the column and at
/// the bed; par holds the band-2 light at every layer interface.  Needs dates (tform 1).
void heat_sw(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const light_view& light);
/// Heat budget with ice: covered cells evolve their cover, open cells take the open-water budget
/// without its cold-water limit; then the short wave through covers and open water is absorbed.
void heat_ice(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const light_view& light);
/// Relaxation of the surface temperature towards surf_temp over relax_dt (temperature coupled to
/// the density only), in cells deeper than hwet.
void surf_temp_relax(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell);

/// Net short wave entering the surface of every 2D cell (only the wet ones when wet_only; cell
/// then gives the depths) into sw0, with the ice albedo on covered cells.  False, with the error
/// "day_of_the_year requires tform == 1", when the model time is not a date.
bool get_net_sw0(fv::farray<float>& sw0, const fvatmos_type::fvatmos& atmos, int32_t nc2,
                 const fv::farray<double>* solarshade, bool wet_only, const fvcell_type::fvcell* cell);
/// Absorb the net short wave sw (per 2D cell) down every wet column.
void distribute_sw(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const fv::farray<float>& sw,
                   const fv::farray<double>* bioshade);
/// Per-cell scratch arrays of the short-wave operations (two of them, which = 0 or 1), sized by
/// one thread and shared by the team.
fv::farray<float>& sw_scratch(int32_t n, int which);
/// Extraterrestrial irradiance [W m-2] of a day of the year.
float get_s_e(float doy, bool leap);
/// Albedo of an ice cover (snow on white on blue ice [m]) at surface temperature T [degC].
float ice_albedo(float H_S, float H_E, float H_I, float T);

/// Net long wave [W m-2] into a surface at Tsurf [degC] of cell i by the long-wave model; a model
/// outside 1 to 5 returns QLW unchanged.  No clipping.
float calculate_lw(const fvatmos_type::fvatmos& atmos, int32_t i, float Tsurf, float QLW);

// Bulk formulas: pressures [Pa], temperatures [degC], humidities as mass ratios.
/// Saturation vapour pressure, Magnus form [Pa]; and the polynomial form [hPa].
float sat_vp_magnus(float T);
float sat_vp_poly(float T);
/// Wet-bulb temperature of air at Ta, P, RH [%] by Newton iteration; eA and eSA of the air.
float get_wet_bulb(float Ta, float P, float RH, float& eA, float& eSA);
/// Vapour pressures of the air (eA), of saturated air (eSA) and at the surface (eS) by the latent
/// heat model; over ice eSA is the saturation over ice and eS = 0.
void calculate_vapour_pressure(float& eA, float& eSA, float& eS, float Ta, float RH, float P, float Ts, float sal,
                               bool ice = false);
/// Specific humidities of the surface (qS, with the salinity reduction) and of the air (qA).
void calculate_specific_humidity(float& qS, float& qA, float RH, float P, float Ts, float sal, float& eSA,
                                 float& eA, float eS, bool ice = false);
/// Salinity reduction factor of the surface saturation humidity.
float salinity_factor(float sal);
/// Density of moist air [kg m-3]; vp_form: from the vapour pressure (over ice).
float calculate_rhoair(float Ta, float P, float qA, float eA, bool vp_form = false);
/// Latent heat of vaporisation at the air temperature [J kg-1].
float calculate_latent_heat(float Ta);
/// Latent heat flux (no condensation) and sensible heat flux [W m-2].
float calculate_qlat(float rho_a, float ce, float lv, float W, float qS, float qA);
float calculate_qsen(float cpa, float ch, float rho_a, float W, float Ta, float Ts);
/// Drag coefficient of drag model 1: piecewise linear in the wind speed.
float get_transf_coef_wu(float W);
/// Stability correction of the Kondo coefficients for surface Ts and air Ta, qS, qA.
void kondo_stability(float W, float Ts, float Ta, float qS, float qA, float& cd, float& ch, float& ce);

/// The transfer coefficients and air properties of one cell's surface.
struct bulk_state {
  float cd = 0.0f, ce = 0.0f, ch = 0.0f;  ///< drag, moisture and heat transfer coefficients
  float rho_a = 0.0f, lv = 0.0f, cpa = 0.0f;  ///< air density, latent heat, specific heat of air
  float qS = 0.0f, qA = 0.0f;             ///< surface and air specific humidities
  float eSA = 0.0f;                       ///< saturation vapour pressure of the air [Pa]
  float W = 0.0f;                         ///< wind speed [m s-1]
};
/// Bulk coefficients of cell i for surface temperature Ts and salinity sal (over ice: covered).
bulk_state bulk_fluxes(const fvatmos_type::fvatmos& atmos, int32_t i, float Ts, float sal, bool covered);
/// The open-water budget of one wet cell from its bulk state; cold_limit (no ice model) keeps
/// water from cooling below the freezing point.
void open_water_budget(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, int32_t i,
                       const bulk_state& b, float Ts, float sal, bool cold_limit);

/// Column terms of an ice cover for conduction and short-wave absorption (per band).
struct qo_terms {
  float as1 = 0.0f, ae1 = 0.0f, as2 = 0.0f, ae2 = 0.0f, K = 0.0f, ai1 = 0.0f, ai2 = 0.0f;
};
qo_terms get_qo_terms(float H_S, float H_E, float H_I, float ks);

// Ice state --------------------------------------------------------------------------------------

/// Read the ice restart of the configuration's restart file (warning when there is none).
/// Errors under "fvatmos_initialise".
void fvatmos_initialise(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                        const fvctrl_type::fvctrl& ctrl);
/// Ice initial conditions, then once per run the consolidation: snow densities into their range,
/// covers thinner than 0.05 m melted into the water (at the next source update), flags set.
/// One thread.
void fvatmos_setic(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                   const fvctrl_type::fvctrl& ctrl);
/// A cover on open water that has cooled to freezing and can hold the minimum cover (0.05 m of
/// blue ice, frozen out of the water by the next ice budget); a cover's own growth is the budget's.
void check_ice_formation(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell);
/// Write the ice restart that belongs to the hydrodynamic restart of this time.  One thread.
void fvatmos_write_restart(const fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, bool overwrite);
/// The ice restart file name of a hydrodynamic restart file name.
std::string ice_restart_file_name(std::string_view fname);
/// In a step in which the atmosphere was updated, add to the cells' sources the water the ice
/// took or gave at that update (S_step), over the step's dt, so that water and ice change in the
/// same step.  Every thread, after the step is chosen; ends with a barrier when it adds.
void fvatmos_add_step_exchange(const fvatmos_type::fvatmos& atmos, fvcell_type::fvcell& cell, float dt);
/// Add the consolidation's melt water to the water the cells take in the step of the first
/// source update.
void add_pending_melt(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell);
/// Whether water of depth h [m] holds the minimum cover frozen out of it.
bool holds_cover(float h);

}  // namespace fvatmos_mod
