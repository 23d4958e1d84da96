// Atmosphere: construction of the atmosphere record and its settings, the per-step update that
// copies the refreshed boundary forcing into it, the parametric (Holland) cyclone, and the
// surface sources of rain and wind stress.
//
// Call order (driver): fvatmos_construct during domain construction (after the mesh, node, cell
// and face objects, before structures and boundary conditions); in the priming sequence
// fvatmos_update with do_bc true and do_source false; then every step, after the boundary
// update and the cell source reset, fvatmos_update on every thread followed by the cells'
// fvcell_atmos with cell_view(atmos); fvatmos_destruct at teardown.
//
// Threading: fvatmos_update, update_bc, holland, update_source, precipitation and wind are
// called by every thread of the time loop's parallel region (or from serial code): they share
// the cells out in orphaned `omp for schedule(static)` loops that end with barriers and write
// single values in `omp single` sections.  Each 2D cell writes only its own surface cell, so no
// locks are taken and the results do not depend on the number of threads.
//
// The surface heat budget, the surface temperature relaxation and ice belong to later work:
// construction refuses a run that switches them on, naming the switch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "atmosphere/fvatmos_type.hpp"
#include "bc/fvbc_type.hpp"
#include "foundation/farray.hpp"
#include "solver/fvcell_mod.hpp"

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
                           std::span<float*> list);
/// The fields the cells read of the atmosphere.
fvcell_mod::atmos_view cell_view(const fvatmos_type::fvatmos& atmos);

// Per step (every thread) ----------------------------------------------------------------------

/// When due: copy the refreshed forcing (do_bc), rebuild the sources (do_source), check them for
/// NaN and advance the next time.  rainloss: rain intercepted per 2D cell [m day-1] from the
/// water-quality model, or null.  Errors under "fvatmos_update".  Ends with a barrier.
void fvatmos_update(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                    const fv::farray<fvbc_type::fvbc>& bc, const fv::farray<double>* rainloss = nullptr,
                    bool do_bc = true, bool do_source = true);
/// Copy the forcing of every boundary refreshed in this step, in list order.
void update_bc(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
               const fv::farray<fvbc_type::fvbc>& bc);
/// Holland cyclone from the 14 current track values: pressure [Pa] and 10 m wind [m s-1] of every
/// cell centroid; a null field is not written.  Sets the run's air density and ambient pressure.
void holland(const fv::farray<double, 2>& ctrd, int32_t nc2, std::span<const float> values,
             fv::farray<float>* mslp, fv::farray<float, 2>* w10);
/// Sources of the surface in order: rain, then wind stress.  Errors under "update_source".
void update_source(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                   const fv::farray<double>* rainloss);
/// Rain into the surface cells of the ice-free columns.
void precipitation(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                   const fv::farray<double>* rainloss);
/// Wind stress on the surface cells of the wet, ice-free columns; surface friction velocity.
void wind(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell);

/// Drag coefficient of the Kondo transfer coefficients for the wind speed W [m s-1], times the
/// first wind-stress parameter; with ch and ce, the heat and moisture coefficients too.
float get_transf_coef_kondo(float W, float* ch = nullptr, float* ce = nullptr);

}  // namespace fvatmos_mod
