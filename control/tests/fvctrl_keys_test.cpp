// Every run, time, constant, scheme, depth, switch and mixing key on a real control file: what
// it stores, what it echoes, how a bad value is reported, and its imperial conversion.
#include <cmath>

#include "control/tests/ctrl_fixture.hpp"

namespace {

using ctrltest::bad_case;
using ctrltest::CtrlFile;
using ctrltest::key_case;
using ctrltest::times;

// Each line is read on its own after the two time lines, so it is line 3 of its file.
const std::vector<key_case> key_cases = {
    // Run, file and hardware
    {"Hardware == gpu", {{"hardware_target", "1"}, {"hardware_gpu", ".TRUE."}}, {"HARDWARE TARGET == GPU"}},
    {"Hardware == GPUCPU", {{"hardware_target", "2"}, {"hardware_gpu", ".FALSE."}}, {"HARDWARE TARGET == GPUCPU"}},
    {"Kernel Limits == 100 200", {{"kernel_limits", "100, 200"}}, {"KERNEL LIMITS == 100 200"}},
    {"Spherical == 1", {{"spherical", ".TRUE."}, {"snap_tolerance", "1e-06"}}, {"SPHERICAL == .TRUE."}},
    {"Disable Hydros == 1", {{"disable_hydros", ".TRUE."}}, {"DISABLE HYDROS == .TRUE."}},
    {"Mode Split == 0", {{"mode_split", ".FALSE."}}, {"MODE SPLIT == .FALSE."}},
    {"External Mode 2D == 0", {{"external_mode_2d", ".FALSE."}}, {"EXTERNAL MODE 2D == .FALSE."}},
    {"Include Salinity == 1, 1",
     {{"incl_sal", "2*.TRUE."}, {"incl_scalars", ".TRUE."}, {"baroclinic", ".TRUE."}},
     {"INCLUDE SALINITY == .TRUE.", "COUPLE SALINITY DENSITY == .TRUE."}},
    {"Include Temperature == 1, 0",
     {{"incl_temp", ".TRUE., .FALSE."}, {"baroclinic", ".FALSE."}},
     {"INCLUDE TEMPERATURE == .TRUE.", "COUPLE TEMPERATURE DENSITY == .FALSE."}},
    {"Include Sediment == 0, 1", {{"incl_sed", "2*.FALSE."}}, {"INCLUDE SEDIMENT == .FALSE."}},
    {"NTracer == 4", {{"ntrace", "4"}, {"incl_scalars", ".TRUE."}, {"trace%ws", "4*0"}}, {"NTRACER == 4"}},
    {"NTracer == -3", {{"ntrace", "0"}, {"incl_scalars", ".FALSE."}}, {"NTRACER == 0"}},
    // Time and time steps
    {"Time Step == 2", {{"timestep", "2"}, {"tvar", ".FALSE."}}, {"CONSTANT TIMESTEP ==    2.000000"}},
    {"Constant Time Step == 2", {{"timestep", "2"}}, {"CONSTANT TIMESTEP ==    2.000000"}},
    {"Time Step Limits == 0.5, 30",
     {{"timestep_limits", "0.5, 30"}, {"tvar", ".TRUE."}},
     {"TIMESTEP LIMITS ==   0.5000000,    30.00000"}},
    {"CFL == 0.9", {{"cfl", "2*0.9"}}, {"CFL ==   0.9000000"}},
    {"CFL External == 0.9", {{"cfl", "0.9, 1"}}, {"CFL EXTERNAL ==   0.9000000"}},
    {"CFL Internal == 0.9", {{"cfl", "1, 0.9"}}, {"CFL INTERNAL ==   0.9000000"}},
    {"Output CFL Stats == 0", {{"output_cfl_stats", ".FALSE."}}, {"OUTPUT CFL STATS == .FALSE."}},
    {"Turbulence Update DT == 30", {{"turbulence_update_dt", "30"}}, {"TURBULENCE UPDATE DT ==    30.00000"}},
    {"Atmospheric Update DT == 30", {{"atmospheric_update_dt", "30"}}, {"ATMOS UPDATE DT ==    30.00000"}},
    {"Atmos Update DT == 30", {{"atmospheric_update_dt", "30"}}, {"ATMOS UPDATE DT ==    30.00000"}},
    {"Use Restart File Time == 0", {{"use_restart_file_time", ".FALSE."}}, {"USE RESTART FILE TIME == .FALSE."}},
    {"Write Restart DT == 2", {{"write_restart_dt", "7200"}}, {"WRITE RESTART DT ==    2.000000"}},
    {"Restart Overwrite == 0", {{"restart_overwrite", ".FALSE."}}, {"RESTART OVERWRITE == .FALSE."}},
    {"Display DT == 30", {{"display_dt", "30"}}, {"DISPLAY DT ==    30.00000"}},
    {"Screen/Log Display Interval == 30", {{"display_dt", "30"}}, {"DISPLAY DT ==    30.00000"}},
    {"Stability Limits == 50, 5",
     {{"stability_limits", "50, 5"}, {"use_stability_limits", ".TRUE."}},
     {"STABILITY LIMITS ==    50.00000,    5.000000"}},
    // Physical constants, scheme and depths
    {"G == 9.7", {{"g", "9.7"}}, {"G ==    9.700000"}},
    {"Latitude == 30", {{"lat", "30"}}, {"LATITUDE ==    30.00000"}},
    {"Theta_Momentum == 0.5", {{"theta_m", "0.5"}}, {"THETA_MOMENTUM ==   0.5000000"}},
    {"Alpha_Baroclinic == 0.5", {{"alpha_bar", "0.5"}}, {"ALPHA_BAROCLINIC ==   0.5000000"}},
    {"Theta_Baroclinic == 0.5", {{"theta_bar", "0.5"}}, {"THETA_BAROCLINIC ==   0.5000000"}},
    {"Reference Water Level == 0.5", {{"wl0", "0.5"}}, {"REFERENCE WATER LEVEL ==   0.5000000"}},
    {"Reference Salinity == 30", {{"sal0", "30"}}, {"REFERENCE SALINITY ==    30.00000"}},
    {"Reference Temperature == 30", {{"temp0", "30"}}, {"REFERENCE TEMPERATURE ==    30.00000"}},
    {"Reference Density == 1013.25", {{"rho0", "1013.25"}}, {"REFERENCE DENSITY ==    1013.250"}},
    {"Density Air == 0.9", {{"rhoa", "0.9"}}, {"DENSITY AIR ==   0.9000000"}},
    {"Reference MSLP == 1013.25", {{"mslpa", "101325"}}, {"REFERENCE MSLP ==    1013.250"}},
    {"Spatial Order == 2, 1", {{"spat_order", "2, 1"}}, {"SPATIAL ORDER == 2, 1"}},
    {"Spatial Order == 2", {{"spat_order", "2*2"}}, {"SPATIAL ORDER == 2, 2"}},
    {"Horizontal Gradient Limiter == mlg", {{"limiter", "2*2"}}, {"HORIZONTALGRADIENTLIMITER == MLG"}},
    {"Vertical Gradient Limiter == superbee", {{"limiter", "1, 3"}}, {"VERTICAALGRADIENTLIMITER == SUPERBEE"}},
    {"Vertical Gradient Limiter == MinMod", {{"limiter", "2*1"}}, {"VERTICALGRADIENTLIMITER == MINMOD"}},
    {"Horizontal AlphaR == 0.5",
     {{"alphar", "3*0.5, 3*1"}},
     {"HORIZONTAL ALPHAR ==   0.5000000,   0.5000000,   0.5000000"}},
    {"Horizontal AlphaR == 0.5, 0.9", {{"alphar", "0.5, 2*0.9, 3*1"}}, {}},
    {"Vertical AlphaR == 0.5, 0.9", {{"alphar", "4*1, 0.5, 0.9"}}, {"VERTICAL ALPHAR ==   0.5000000,   0.9000000"}},
    {"CFL_DXMIN == 2", {{"cfl_dx_min", "2"}}, {"CFL_DX MIN ==    2.000000"}},
    {"CFL Limiter DT == 30", {{"cfl_limiter_dt", "30, 9999.9"}}, {"CFL LIMITER DT ==    30.00000"}},
    {"CFL Limiter DT == 30, 60", {{"cfl_limiter_dt", "30, 60"}}, {"CFL LIMITER DT ==    30.00000,    60.00000"}},
    {"Cell Wet/Dry Depths == 0.2, 0.5",
     {{"hdry", "0.2"}, {"hwet", "0.5"}},
     {"CELL DRY/WET DEPTHS ==   0.2000000,   0.5000000"}},
    {"Cell Dry/Wet Depths == 0.2, 0.5", {{"hdry", "0.2"}}, {}},
    {"Cell Wet/Dry Depth == 0.2, 0.5", {{"hdry", "0.2"}}, {}},
    {"Cell 3D Depth == 0.5", {{"h3d", "0.5"}}, {"CELL 3D DEPTH ==   0.5000000"}},
    {"Cell WQ Depth == 0.5", {{"hwq", "0.5"}}, {"CELL WQ DEPTH ==   0.5000000"}},
    {"Cell Water Quality Depth == 0.5", {{"hwq", "0.5"}}, {}},
    {"Transport Mode Depth == 0.5", {{"h_transp", "0.5"}}, {"TRANSPORT MODE DEPTH ==   0.5000000"}},
    {"Display Depth == 0.5", {{"h_dsp", "0.5"}}, {"DISPLAY DEPTH ==   0.5000000"}},
    // Term switches
    {"Include Bed Friction == 0", {{"incl_bed_fric", ".FALSE."}}, {"INCLUDE BED FRICTION == .FALSE."}},
    {"Include Inviscid == 0", {{"incl_invisc", ".FALSE."}}, {"INCLUDE INVISCID == .FALSE."}},
    {"Include Viscous == 1", {{"incl_visc", ".TRUE."}}, {"INCLUDE VISCOUS == .TRUE."}},
    {"Include Coriolis == 0", {{"incl_cor", ".FALSE."}}, {"INCLUDE COR == .FALSE."}},
    {"Include Parallel Transport == 1", {{"incl_ptrans", ".TRUE."}}, {"INCLUDE PARALLEL TRANSPORT == .TRUE."}},
    {"Include Baroclinic Pressure == 0", {{"incl_baroclinic_dp", ".FALSE."}}, {"INCLUDE BAROCLINIC PRESSURE == .FALSE."}},
    {"Include Wind == 1", {{"incl_wind", ".TRUE."}}, {"INCLUDE WIND == .TRUE."}},
    {"Include MSLP == 1", {{"incl_mslp", ".TRUE."}}, {"INCLUDE MSLP == .TRUE."}},
    {"Include Wave Stress == 1", {{"incl_wvstr", ".TRUE."}}, {"INCLUDE WAVE STRESS == .TRUE."}},
    {"Include Stokes Drift == 1", {{"incl_stokes", ".TRUE."}}, {"INCLUDE STOKES DRIFT == .TRUE."}},
    {"Include Heat == 1", {{"incl_heat", ".TRUE."}, {"incl_scalars", ".TRUE."}}, {"INCLUDE HEAT == .TRUE."}},
    {"Include Ice == 1", {{"incl_ice", ".TRUE."}}, {"INCLUDE ICE == .TRUE."}},
    {"Zero Dry Mass == 0", {{"zero_dry_mass", ".FALSE."}}, {"ZERO DRY MASS == .FALSE."}},
    {"Conserve Dry Mass == 1", {{"zero_dry_mass", ".FALSE."}}, {"CONSERVE DRY MASS == .TRUE."}},
    {"Autoweir == 1", {{"autoweir", ".TRUE."}}, {"AUTOWEIR == .TRUE."}},
    {"Wave Depth Correction == 0", {{"wave_par%depth_correction", ".FALSE."}}, {"WAVE DEPTH CORRECTION == .FALSE."}},
    // Model choices
    {"Units == Metric", {{"is_imperial", ".FALSE."}}, {}},
    {"Units == USCustomary", {{"is_imperial", ".TRUE."}}, {"UNITS == US CUSTOMARY(ft)"}},
    {"Bottom Drag Model == ks", {{"bot_drag_mod", "2"}}, {"BOTTOM DRAG MODEL == KS"}},
    {"Bottom Drag Model == Mannings", {{"bot_drag_mod", "1"}}, {"BOTTOM DRAG MODEL == MANNING"}},
    {"Momentum Mixing Model == sdsmag",
     {{"mom_mix_mod", "3"}, {"incl_visc", ".TRUE."}},
     {"MOMENTUM MIXING MODEL == SUBDEPTH_SMAGORINSKY"}},
    {"Momentum Mixing Model == None", {{"mom_mix_mod", "0"}, {"incl_visc", ".FALSE."}}, {"MOMENTUM MIXING MODEL == NONE"}},
    {"Momentum Mixing Model == Wu", {{"mom_mix_mod", "4"}}, {"MOMENTUM MIXING MODEL == WU"}},
    {"Scalar Mixing Model == Elder", {{"scal_mix_mod", "3"}, {"incl_visc", ".TRUE."}}, {"SCALAR MIXING MODEL == ELDER"}},
    {"Scalar Mixing Model == SDMAG", {{"scal_mix_mod", "4"}}, {"SCALAR MIXING MODEL == SUBDEPTH_SMAGORINSKY"}},
    {"Scalar Mixing Model == Warmup", {{"scal_mix_mod", "-1"}, {"incl_visc", ".TRUE."}}, {}},
    {"Vertical Mixing Model == Parametric",
     {{"vert_mix_mod", "1"}, {"vert_mix_par", "0.41, 0"}},
     {"VERTICAL MIXING MODEL == PARAMETRIC"}},
    {"Vertical Mixing Model == external", {{"vert_mix_mod", "2"}}, {"VERTICAL MIXING MODEL == EXTERNAL"}},
    {"Equation Of State == Direct", {{"eqstate_mod", "0"}}, {"EQUATION OF STATE == DIRECT"}},
    // Coefficients
    {"Kinematic Viscosity == 2", {{"nuw", "2"}}, {"KINEMATIC VISCOSITY ==    2.000000"}},
    {"Global Vertical Eddy Viscosity Limits == 0.5, 30",
     {{"global_vertical_eddy_viscosity_limits", "0.5, 30"}},
     {"GLOBAL VERTICAL EDDY VISCOSITY LIMITS ==   0.5000000,    30.00000"}},
    {"Global Vertical Scalar Diffusivity Limits == 0.5, 30",
     {{"global_vertical_scalar_diffusivity_limits", "0.5, 30"}},
     {"GLOBAL VERTICAL SCALAR DIFFUSIVITY LIMITS ==   0.5000000,    30.00000"}},
    {"Vertical Mixing Parameters == 0.5",
     {{"vert_mix_par", "0.5, 0"}},
     {"VERTICAL MIXING PARAMETERS (CONSTANT) ==   0.5000000"}},
    {"Global Bottom Roughness == 0.5", {{"global_bottom_roughness", "0.5"}}, {"GLOBAL BOTTOM ROUGHNESS ==   0.5000000"}},
    {"Global Horizontal Eddy Viscosity Limits == 0.5, 30",
     {{"global_horizontal_eddy_viscosity_limits", "0.5, 30"}},
     {"GLOBAL HORIZONTAL EDDY VISCOSITY LIMITS ==   0.5000000,    30.00000"}},
    {"Global Horizontal Scalar Diffusivity Limits == 0.5, 30",
     {{"global_horizontal_scalar_diffusivity_limits", "0.5, 30"}},
     {"GLOBAL HORIZONTAL SCALAR DIFFUSIVITY LIMITS ==   0.5000000,    30.00000"}},
    {"Diffusivity Limiter DT == 30", {{"diffusivity_limiter_dt", "30"}}, {"DIFFUSIVITY LIMITER DT ==    30.00000"}},
    {"Autoweir Parameters == 1 2 3 4 5 6",
     {{"autoweir_par", "1, 2, 3, 4, 5, 6"}},
     {"AUTOWEIR PARAMETERS ==     1.000000    2.000000    3.000000    4.000000    5.000000    6.000000"}},
    {"Culvert Parameters == 5*0.5",
     {{"culvert_par", "1.2, 2*1, 2*0.5"}},
     {"CULVERT PARAMETERS ==     1.200000    1.000000    1.000000   0.5000000   0.5000000"}},
    {"Culvert Parameters == 99998, 0.5, 99999, 2, 3", {{"culvert_par", "99998, 1, 99999, 2, 3"}}, {}},
    {"Wave Parameters == 0.5 0.1",
     {{"wave_par%hs_depth_ratio", "0.5"}, {"wave_par%hmin", "0.1"}},
     {"WAVE PARAMETERS ==    0.5000000   0.1000000"}},
    {"Wave Params == 0.5 0.1", {{"wave_par%hs_depth_ratio", "0.5"}}, {}},
    {"Surfzone Undertow Factor == 0.5", {{"wave_par%undertow_factor", "0.5"}}, {"SURFZONE UNDERTOW FACTOR ==   0.5000000"}},
    {"Stokes Drift Factor == 0.5, 0.7",
     {{"wave_par%stokes_factor", "0.5, 0.7, 98*1"}},
     {"STOKES DRIFT FACTOR ==   0.5000000,  0.7000000"}},
    {"Stokes Transport Factor == 0.5", {{"wave_par%stokes_factor", "0.5, 99*1"}}, {}},
    {"Wave Stress Scheme == 2", {{"wave_par%stress_scheme", "2"}}, {"WAVE STRESS SCHEME == 2 (FACE-CENTRED STRESS TERM)"}},
    {"External Turbulence Model Directory == turb/",
     {{"external_turbulence_model_dir", "\"turb/\""}},
     {"EXTERNAL TURBULENCE MODEL DIR == turb/"}},
    {"External Turbulence Model Dir == /opt/turb", {{"external_turbulence_model_dir", "\"/opt/turb\""}}, {}},
};

TEST_F(CtrlFile, EveryKeyStoresAndEchoesItsValue) { expect_keys(key_cases); }

// Each row gives the faulty line, the message it must produce, and fields as they must stand
// afterwards. Where a key has two faults there are two rows, because text that cannot be read and
// a number out of range take different messages: Autoweir == x reports the "auto weir switch",
// Autoweir == 3 the "autoweir switch". The number in the message is the line in the control file,
// so a row that needed a line before it would have to expect 4.
const std::vector<bad_case> bad_cases = {
    {"Mode Split == 2", "Error reading mode split switch on line 3", {{"mode_split", ".TRUE."}}},
    {"Mode Split == 1.0", "Error reading mode split switch on line 3", {{"mode_split", ".TRUE."}}},
    {"Disable Hydros == yes",
     "Error reading disable hydros switch on line 3",
     {{"disable_hydros", ".FALSE."}}},
    {"External Mode 2D == ,",
     "Error reading external mode 2d switch on line 3",
     {{"external_mode_2d", ".TRUE."}}},
    {"Spherical == 2", "Error reading spherical coordinate switch on line 3", {{"spherical", ".FALSE."}}},
    {"Include Bed Friction == 2",
     "Error reading include bed friction status on line 3",
     {{"incl_bed_fric", ".TRUE."}}},
    {"Include Salinity == 1",
     "Error reading include salinity switches on line 3",
     {{"incl_sal", "2*.FALSE."}}},
    {"Include Temperature == 1, 2",
     "Error reading include temperature switch on line 3",
     {{"incl_temp", ".TRUE., .FALSE."}}},
    {"Include Sediment == 3, 0",
     "Error reading include sediment switch on line 3",
     {{"incl_sed", "2*.FALSE."}}},
    {"Autoweir == x", "Error reading auto weir switch on line 3", {{"autoweir", ".FALSE."}}},
    {"Autoweir == 3", "Error reading autoweir switch on line 3", {{"autoweir", ".FALSE."}}},
    {"Wave Depth Correction == 2",
     "Error reading include wave depth correction on line 3",
     {{"wave_par%depth_correction", ".TRUE."}}},
    {"Wave Depth Correction == no",
     "Error reading wave depth correction flag on line 3",
     {{"wave_par%depth_correction", ".TRUE."}}},
    {"NTracer == 101", "Number of tracers must not be greater than 100 on line 3", {{"ntrace", "101"}}},
    {"NTracer == two", "Error reading number of tracers on line 3", {{"ntrace", "0"}}},
    {"Hardware == TPU", "Unexpected hardware selection on line 3", {{"hardware_target", "0"}}},
    {"Device ID == -1", "device id cannot be negative 3", {{"hardware_target", "0"}}},
    {"Device ID == first", "Error reading device id on line 3", {{"hardware_target", "0"}}},
    {"Kernel Limits == 1", "Error reading kernel limits on line 3", {{"kernel_limits", "1, 1000"}}},
    {"Time Step Limits == 0.5", "Error reading timestep limits on line 3", {{"tvar", ".TRUE."}}},
    {"Constant Time Step == x", "Error reading constant timestep on line 3", {{"tvar", ".FALSE."}}},
    {"CFL == fast", "Error reading CFL limit on line 3", {{"cfl", "2*1"}}},
    {"CFL External == x", "Error reading external mode CFL limit on line 3", {{"cfl", "2*1"}}},
    {"CFL Internal == x", "Error reading internal mode CFL limit on line 3", {{"cfl", "2*1"}}},
    {"Output CFL Stats == 2", "Error reading output cfl stats on line 3", {{"output_cfl_stats", ".TRUE."}}},
    {"Turbulence Update DT == x",
     "Error reading turbulence update timestep on line 3",
     {{"turbulence_update_dt", "0"}}},
    {"Atmos Update DT == x",
     "Error reading atmospheric exchange object update timestep on line 3",
     {{"atmospheric_update_dt", "900"}}},
    {"Use Restart File Time == 2",
     "Error reading use restart file time switch on line 3",
     {{"use_restart_file_time", ".TRUE."}}},
    {"Write Restart DT == x",
     "Error reading restart file timestep on line 3",
     {{"write_restart_dt", "9.99e+09"}}},
    {"Restart Overwrite == 2",
     "Error reading restart overwrite switch on line 3",
     {{"restart_overwrite", ".TRUE."}}},
    {"Display DT == x", "Error reading display timestep on line 3", {{"display_dt", "300"}}},
    {"Stability Limits == 5",
     "Error reading stability limits on line 3",
     {{"use_stability_limits", ".FALSE."}}},
    {"G == nine", "Error reading g on line 3", {{"g", "9.81"}}},
    {"Latitude == N", "Error reading latitude on line 3", {{"lat", "0"}}},
    {"Theta_Momentum == x", "Error reading theta_momentum on line 3", {{"theta_m", "1"}}},
    {"Alpha_Baroclinic == x", "Error reading alpha_baroclinic on line 3", {{"alpha_bar", "1"}}},
    {"Theta_Baroclinic == x", "Error reading theta_baroclinic on line 3", {{"theta_bar", "0.1"}}},
    {"Reference Water Level == x", "Error reading reference water level on line 3", {{"wl0", "0"}}},
    {"Reference Salinity == x", "Error reading reference salinity on line 3", {{"sal0", "0"}}},
    {"Reference Temperature == x", "Error reading reference temperature on line 3", {{"temp0", "20"}}},
    {"Reference Density == x", "Error reading reference density on line 3", {{"rho0", "1000"}}},
    {"Density Air == x", "Error reading density air on line 3", {{"rhoa", "1.2"}}},
    {"Reference MSLP == x", "Error reading reference mslp on line 3", {{"mslpa", "101325"}}},
    {"Spatial Order == 3, 1",
     "Unexpected spatial order for horizontal reconstruction on line 3",
     {{"spat_order", "3, 1"}}},
    {"Spatial Order == 1, 3",
     "Unexpected spatial order for vertical reconstruction on line 3",
     {{"spat_order", "1, 3"}}},
    {"Spatial Order == x", "Error reading spatial order on line 3", {{"spat_order", "2*1"}}},
    {"Vertical Gradient Limiter == MUSCL", "Unexpected limiter on line 3", {{"limiter", "1, 2"}}},
    {"Horizontal Gradient Limiter == MC", "Unexpected limiter on line 3", {{"limiter", "1, 2"}}},
    {"Horizontal AlphaR == x", "Error reading horizontal alphaR on line 3", {{"alphar", "6*1"}}},
    {"Vertical AlphaR == x", "Error reading vertical alphaR on line 3", {{"alphar", "6*1"}}},
    {"CFL_DXMIN == x", "Error reading CFL_dx min on line 3", {{"cfl_dx_min", "0"}}},
    {"CFL Limiter DT == x, 5",
     "Error reading cfl limiter timestep on line 3",
     {{"cfl_limiter_dt", "0, 9999.9"}}},
    {"Cell Wet/Dry Depths == 0.1", "Error reading cell dry/wet depths on line 3", {{"hdry", "1e-05"}}},
    {"Cell 3D Depth == x", "Error reading cell 3D depth on line 3", {{"h3d", "0.1"}}},
    {"Cell WQ Depth == x", "Error reading cell WQ depth on line 3", {{"hwq", "0.01"}}},
    {"Transport Mode Depth == x", "Error reading transport mode depth on line 3", {{"h_transp", "0.1"}}},
    {"Display Depth == x", "Error reading display depth on line 3", {{"h_dsp", "0.01"}}},
    {"Include Inviscid == 2",
     "Error reading include inviscid flux status on line 3",
     {{"incl_invisc", ".TRUE."}}},
    {"Include Viscous == 2",
     "Error reading include viscous flux status on line 3",
     {{"incl_visc", ".FALSE."}}},
    {"Include Coriolis == 2",
     "Error reading include coriolis term status on line 3",
     {{"incl_cor", ".TRUE."}}},
    {"Include Parallel Transport == 2",
     "Error reading include parallel transport status on line 3",
     {{"incl_ptrans", ".FALSE."}}},
    {"Include Baroclinic Pressure == 2",
     "Error reading include baroclinic pressure status on line 3",
     {{"incl_baroclinic_dp", ".TRUE."}}},
    {"Include Wind == 2", "Error reading include wind stress status on line 3", {{"incl_wind", ".FALSE."}}},
    {"Include MSLP == 2", "Error reading include mslp term status on line 3", {{"incl_mslp", ".FALSE."}}},
    {"Include Wave Stress == 2",
     "Error reading include wave stress term status on line 3",
     {{"incl_wvstr", ".FALSE."}}},
    {"Include Stokes Drift == 2",
     "Error reading include stokes drift status on line 3",
     {{"incl_stokes", ".FALSE."}}},
    {"Include Heat == 2", "Error reading include heat status on line 3", {{"incl_heat", ".FALSE."}}},
    {"Include Ice == 2", "Error reading include ice status on line 3", {{"incl_ice", ".FALSE."}}},
    {"Zero Dry Mass == 2", "Error reading zero dry mass switch on line 3", {{"zero_dry_mass", ".TRUE."}}},
    {"Conserve Dry Mass == 2",
     "Error reading conserve dry mass switch on line 3",
     {{"zero_dry_mass", ".TRUE."}}},
    {"Momentum Mixing Model == SDMAG",
     "Unrecognised momentum mixing model on line 3",
     {{"mom_mix_mod", "0"}}},
    {"Scalar Mixing Model == SDSMAG", "Unrecognised scalar mixing model on line 3", {{"scal_mix_mod", "0"}}},
    {"Vertical Mixing Model == k-eps",
     "Unrecognised vertical mixing model on line 3",
     {{"vert_mix_mod", "0"}}},
    {"Equation Of State == ideal", "Unrecognised equation of state on line 3", {{"eqstate_mod", "1"}}},
    {"Bottom Drag Model == chezy", "Unrecognised bottom drag model on line 3", {{"bot_drag_mod", "1"}}},
    {"Kinematic Viscosity == x", "Error reading background viscosity on line 3", {{"nuw", "1.05e-06"}}},
    {"Global Vertical Eddy Viscosity Limits == 1",
     "Error reading global vertical eddy viscosity limits on line 3",
     {{"global_vertical_eddy_viscosity_limits", "0, 9.99e+09"}}},
    {"Global Vertical Scalar Diffusivity Limits == 1",
     "Error reading global vertical scalar diffusivity limits on line 3",
     {{"global_vertical_scalar_diffusivity_limits", "0, 9.99e+09"}}},
    {"Vertical Mixing Parameters == x",
     "Error reading vertical mixing parameters on line 3",
     {{"vert_mix_par", "2*0"}}},
    {"Global Bottom Roughness == x",
     "Error reading global bottom roughness on line 3",
     {{"global_bottom_roughness", "1e-06"}}},
    {"Global Horizontal Eddy Viscosity == 1",
     "Momentum mixing model must be specified prior to eddy viscosity on line 3",
     {{"global_horizontal_eddy_viscosity", "0"}}},
    {"Global Horizontal Eddy Viscosity Limits == 1",
     "Error reading global horizontal eddy viscosity limits on line 3",
     {{"global_horizontal_eddy_viscosity_limits", "0, 9.99e+09"}}},
    {"Global Horizontal Scalar Diffusivity == 1",
     "Scalar mixing model must be specified prior to eddy viscosity on line 3",
     {{"global_horizontal_scalar_diffusivity", "2*0"}}},
    {"Global Horizontal Scalar Diffusivity Limits == 1",
     "Error reading global horizontal diffusivity limits on line 3",
     {{"global_horizontal_scalar_diffusivity_limits", "0, 9.99e+09"}}},
    {"Diffusivity Limiter DT == x",
     "Error reading diffusivity limiter timestep on line 3",
     {{"diffusivity_limiter_dt", "0"}}},
    {"Autoweir Parameters == 1 2 3",
     "Error reading autoweir parameters on line 3",
     {{"autoweir_par", "0.05, 1.705, 1.5, 8.55, 0.556, 0.7"}}},
    {"Culvert Parameters == 1 2",
     "Error reading culvert parameters on line 3",
     {{"culvert_par", "3*99999, 1, 0"}}},
    {"Wave Parameters == 1",
     "Error reading wave parameters on line 3",
     {{"wave_par%hs_depth_ratio", "0.35"}}},
    {"Surfzone Undertow Factor == x",
     "Error reading wave parameters on line 3",
     {{"wave_par%undertow_factor", "1"}}},
    {"Stokes Drift Factor == x",
     "Error reading stokes drift factor on line 3",
     {{"wave_par%stokes_factor", "100*1"}}},
    // The factor is stored before its range is checked, and the list ends there.
    {"Stokes Drift Factor == 0.5, 1.5, 0.2",
     "Stokes factor values must be between 0. and 1. 3",
     {{"wave_par%stokes_factor", "0.5, 1.5, 98*1"}}},
    {"Wave Stress Scheme == 3", "Unexpected wave stress scheme on line 3", {{"wave_par%stress_scheme", "3"}}},
    {"Wave Stress Scheme == x",
     "Error reading wave stress scheme on line 3",
     {{"wave_par%stress_scheme", "1"}}},
};

// A field is not always untouched after an error. A value that cannot be read leaves the earlier
// setting, so Spatial Order == x keeps 2*1, but several range checks run after the store: Spatial
// Order == 3, 1 leaves 3, 1, NTracer == 101 leaves 101 and Wave Stress Scheme == 3 leaves 3. Side
// effects stay too, as Time Step Limits == 0.5 fails with tvar already .TRUE. Moving a check ahead
// of its store changes these expectations.
TEST_F(CtrlFile, EveryBadValueIsReportedAndLeavesItsField) { expect_bad_lines(bad_cases); }

// Values that read as numbers but are no setting: NaN and infinities, a date where the run counts
// hours, and values the model has no meaning for (a clock that cannot advance, a roughness or a
// mixing coefficient that would feed energy in).
const std::vector<bad_case> meaningless_cases = {
    {"CFL == NaN", "Error reading CFL limit on line 3 (NaN and infinite values are not accepted)", {{"cfl", "2*1"}}},
    {"G == 1e400", "Error reading g on line 3 (NaN and infinite values are not accepted)", {{"g", "9.81"}}},
    {"End Time == Infinity", "error reading end time on line 3", {}},
    {"Start Time == 01/01/2020 00:00:00",
     "error reading start time on line 3 (dates need TIME FORMAT == ISODATE in the control file)",
     {}},
    {"CFL == 0", "CFL must be greater than 0 on line 3", {{"cfl", "2*1"}}},
    {"CFL Internal == -0.5", "CFL must be greater than 0 on line 3", {{"cfl", "2*1"}}},
    // Beyond 2 the scheme runs stably on no mesh: such a run only blows up.
    {"CFL == 100", "CFL must not be greater than 2 (the scheme is stable up to 1 on every mesh, docs/solver.md) on line 3",
     {{"cfl", "2*1"}}},
    {"CFL External == 2.5",
     "CFL must not be greater than 2 (the scheme is stable up to 1 on every mesh, docs/solver.md) on line 3",
     {{"cfl", "2*1"}}},
    {"Constant Time Step == 0", "CONSTANT TIMESTEP must be greater than 0 on line 3", {{"timestep", "0"}}},
    {"Timestep Limits == 5, 0.5",
     "TIMESTEP LIMITS must be the smallest and the largest time step, both greater than 0, on line 3",
     {{"timestep_limits", "2*0"}}},
    {"Timestep Limits == 0, 5",
     "TIMESTEP LIMITS must be the smallest and the largest time step, both greater than 0, on line 3",
     {}},
    {"Global Bottom Roughness == -0.03", "A roughness must not be negative on line 3", {}},
    {"Momentum Mixing Model == Constant\nGlobal Horizontal Eddy Viscosity == -1",
     "A viscosity, a diffusivity or a mixing coefficient must not be negative on line 4",
     {}},
    {"Global Vertical Scalar Diffusivity Limits == -1e-6, 1",
     "A viscosity, a diffusivity or a mixing coefficient must not be negative on line 3",
     {}},
    {"Material == 1\nBottom Roughness == -0.02\nEnd Material", "A roughness must not be negative on line 4", {}},
    {"Output == netcdf\nOutput Interval == -60\nEnd Output", "Output interval must not be negative on line 4", {}},
    {"BC == WL, 1, wl.csv\nBC Default == inf\nEnd BC",
     "Error reading bc default values on line 4 (NaN and infinite values are not accepted)",
     {}},
};

TEST_F(CtrlFile, ValuesThatAreNoSettingAreRefusedOnTheirLine) { expect_bad_lines(meaningless_cases); }

// These are the exceptions to the refusals above, and a stricter general check would break them.
// BC Default takes NaN but refuses inf, Output Interval takes 0 but refuses -60, and a negative
// tracer count is corrected with a warning where a negative roughness stops the read. All three
// are read from one file, so none of them may end the read early.
TEST_F(CtrlFile, ValuesWithAMeaningOfTheirOwnAreKept) {
  // A BC DEFAULT of NaN is a column without a default, an output interval of 0 writes every step,
  // and a tracer count below 1 is no tracer (with a warning when it is negative).
  ASSERT_TRUE(read(times +
                   "NTracer == -2\nBC == WL, 1, wl.csv\nBC Default == 1, NaN\nEnd BC\n"
                   "Output == netcdf\nOutput Interval == 0\nEnd Output\n"))
      << log;
  // NaN compares unequal even to itself, so this needs isnan where the next check can use plain
  // equality. The file holds a single BC block, reached as number 1, while its defaults are
  // indexed from 0: "1, NaN" puts 1 at index 0 and NaN at index 1.
  EXPECT_TRUE(std::isnan(c.boundary(1).bc_default[1]));
  EXPECT_EQ(c.boundary(1).bc_default[0], 1.0f);
  EXPECT_EQ(c.output(1).output_interval, 0.0f);
  // The count is raised from -2 to 0, so code that loops over tracers or sizes arrays by ntrace
  // does not meet a negative number.
  EXPECT_EQ(c.ntrace, 0);
  // The warning must quote the number from the file, -2, and not the corrected 0, so it has to be
  // built from the value as read.
  EXPECT_TRUE(logged("WARNING: NTRACER == -2 is below 0: the run has no tracers")) << log;
}

// This checks both sides of the limit: 101 factors are refused and exactly 100 are accepted. An
// off-by-one slip in the reader's bound fails one half or the other.
TEST_F(CtrlFile, AStokesListLongerThanTheRecordIsRefused) {
  std::string list = "0.5";
  // The string already holds one value, so counting from 1 to 100 appends a hundred more and makes
  // 101, one above the limit.
  for (int i = 1; i < 101; ++i) list += ", 0.5";
  EXPECT_FALSE(read(times + "Stokes Drift Factor == " + list + "\n"));
  EXPECT_TRUE(logged("More than 100 Stokes drift factors on line 3"));
  // GoogleTest runs SetUp once before the test body, so a test that reads a second file calls it
  // by hand. The second read then begins from the fixture as it is at the start of a test, and not
  // from what the refused read left behind.
  SetUp();
  // The list still holds 101 values here and has to be started again. The loop below appends 99 to
  // the first one, which makes exactly 100.
  list = "0.5";
  for (int i = 1; i < 100; ++i) list += ", 0.5";
  ASSERT_TRUE(read(times + "Stokes Drift Factor == " + list + "\n")) << log;
  // Equal neighbours are written as one repeat count, so this single string proves that all
  // hundred entries were stored. A shorter list would show its unset tail, as "0.5, 99*1" does in
  // the key table.
  EXPECT_EQ(field("wave_par%stokes_factor"), "100*0.5");
}

// All lines go through one read, so each acts on the state the earlier ones left. The order of the
// lines is the subject of the test, and sorting or regrouping them changes the expected results.
// The model lines stand ahead of their coefficients because the reader decides what to do with a
// coefficient from the model already chosen; without a momentum or scalar model the horizontal
// coefficients are refused, as the bad cases show.
TEST_F(CtrlFile, KeysThatDependOnEarlierLinesFollowFileOrder) {
  ASSERT_TRUE(read(times +
                   "CFL Internal == 0.5\nCFL == 0.9\n"           // CFL sets both
                   "CFL External == 0.7\n"                       // then only the first
                   "Zero Dry Mass == 0\nConserve Dry Mass == 0\n"  // the last wins
                   "Time Step Limits == 1, 10\nConstant Time Step == 5\n"
                   "Scalar Mixing Model == Warmup\nGlobal Horizontal Scalar Diffusivity == 7\n"
                   "Momentum Mixing Model == Constant\nGlobal Horizontal Eddy Viscosity == 3\n"
                   "Vertical Mixing Model == Parametric\nVertical Mixing Parameters == 0.3, 0.6\n"
                   "Include Salinity == 1, 0\nInclude Salinity == 0, 0\n"
                   "Include Sediment == 1, 0\nInclude Sediment == 0, 0\n"))
      << log;
  // The first entry is the external limit and the second the internal one. CFL Internal == 0.5
  // sets the second to 0.5, CFL == 0.9 overwrites both to give 0.9, 0.9, and CFL External == 0.7
  // replaces only the first, which leaves 0.7, 0.9.
  EXPECT_EQ(field("cfl"), "0.7, 0.9");
  // Both keys write the same field with opposite sense. Zero Dry Mass == 0 makes it .FALSE., then
  // Conserve Dry Mass == 0 means that mass is not conserved and turns it back to .TRUE.
  EXPECT_EQ(field("zero_dry_mass"), ".TRUE.");
  // Time Step Limits switches tvar on and Constant Time Step switches it off again, so whichever
  // of the two keys comes last decides between a variable and a constant step.
  EXPECT_EQ(field("tvar"), ".FALSE.");
  // The 7 is dropped without an error because a scalar model, Warmup, is already chosen. With no
  // model line before it, the same key would stop the read.
  EXPECT_EQ(field("global_horizontal_scalar_diffusivity"), "2*0");  // ignored under warm-up
  // The value 3 is accepted only because the momentum model was named on the line before.
  EXPECT_EQ(field("global_horizontal_eddy_viscosity"), "3");
  EXPECT_EQ(field("vert_mix_par"), "0.3, 0.6");
  // The label and the number of values follow the vertical model in force when the line is read.
  // After Parametric, both 0.3 and 0.6 are echoed under (PARAMETRIC); in the key table, with no
  // model line, a single 0.5 is echoed under (CONSTANT) and the second value stays 0.
  EXPECT_TRUE(logged("VERTICAL MIXING PARAMETERS (PARAMETRIC) ==   0.3000000,   0.6000000"));
  // The first line stores .TRUE., .FALSE. and the second, 0, 0, does not clear the first flag. A
  // file therefore cannot switch salinity off again once an earlier line has switched it on.
  EXPECT_EQ(field("incl_sal"), ".TRUE., .FALSE.");  // salinity switched to 0 keeps an earlier inclusion
  // Sediment differs from salinity here: its later 0, 0 does clear the inclusion made by 1, 0. The
  // two keys must not be merged into one shared routine without keeping this difference.
  EXPECT_EQ(field("incl_sed"), "2*.FALSE.");
}

// Depths that make no physical sense are warned about and the run goes on, unlike the refused
// values above, so every read in this test must succeed. The three reads cover a wet depth below
// the dry depth, zero depths, and a dry depth just under the floor.
TEST_F(CtrlFile, DepthsBelowTheirLimitsWarnAndAreRaised) {
  ASSERT_TRUE(read(times + "Cell Wet/Dry Depths == 0.05, 0.01\n")) << log;
  // The line gives dry 0.05 and wet 0.01, in that order despite the Wet/Dry name, so the wet depth
  // is the one that is too small.
  EXPECT_TRUE(logged("WARNING: Wet depth is less than dry depth. Momentum will never be switched off"));
  EXPECT_EQ(field("hdry"), "0.05");
  // The wet depth is raised from 0.01 to the dry depth and the dry depth keeps its value, so hwet
  // is never below hdry after this correction.
  EXPECT_EQ(field("hwet"), "0.05");
  SetUp();
  ASSERT_TRUE(read(times + "Cell Wet/Dry Depths == 0, 0.01\nCell 3D Depth == 0\n")) << log;
  EXPECT_TRUE(logged("WARNING: Dry depth will never make dry cells"));
  EXPECT_TRUE(logged("WARNING: Cell 3D Depth is below zero. It will not have any effect"));
  // A dry depth of 0 is replaced by the floor, the same 1.192E-05 that the log text further down
  // names. The wet depth of 0.01 is above that floor and keeps its value.
  EXPECT_EQ(c.hdry, 1.1920929e-5f);
  EXPECT_EQ(c.hwet, 0.01f);
  // The 3D depth only gets a warning. It stays at 0 and is not raised to a floor as the dry depth
  // is.
  EXPECT_EQ(c.h3d, 0.0f);
  // The documented default dry depth, given on the line, is raised with a word.
  SetUp();
  // 1e-5 lies just under the floor of 1.1920929e-5, so it is positive and still gets raised. The
  // message differs from the one for 0 because such a depth would dry cells, only not at the value
  // asked for, and it names both the value given and the value used.
  ASSERT_TRUE(read(times + "Cell Wet/Dry Depths == 1e-5, 0.01\n")) << log;
  EXPECT_TRUE(logged("WARNING: Dry depth 1.000E-05 of CELL WET/DRY DEPTHS is below the least dry depth the "
                     "model resolves; 1.192E-05 is used"))
      << log;
  EXPECT_EQ(c.hdry, 1.1920929e-5f);
}

// The device number is a global in ravlen_fvc and not a field of the control record, so it can be
// set before the file is read. The test covers both orders of precedence: with no earlier choice
// the file decides, and with one the file's number is ignored. Each half uses a different spelling
// of the key, Device ID and GPU Device IDs.
TEST_F(CtrlFile, TheCommandLineDeviceWinsOverTheFile) {
  ASSERT_TRUE(read(times + "Device ID == 3\n")) << log;
  EXPECT_EQ(ravlen_fvc::fvcdeviceid, 3);
  EXPECT_TRUE(logged("DEVICE ID == 3"));
  SetUp();
  // This plays the part of the command line. It comes after SetUp and before the read so that 1 is
  // the value in place when the reader meets the key. It differs from the 3 in the file, otherwise
  // an overwrite would go unnoticed.
  ravlen_fvc::fvcdeviceid = 1;
  ASSERT_TRUE(read(times + "GPU Device IDs == 3\n")) << log;
  EXPECT_EQ(ravlen_fvc::fvcdeviceid, 1);
  // The echo reports the override in place of a number, so a user whose file says 3 can see from
  // the log why it was not used.
  EXPECT_TRUE(logged("DEVICE ID == OVERRIDDEN AT COMMAND LINE"));
}

// Choosing the GPU also changes the OpenMP setting, which is held outside the control record. The
// thread count is therefore asked from fvctrl_mod and not read from a field.
TEST_F(CtrlFile, AGpuRunLeavesOneThread) {
  ASSERT_TRUE(read(times + "Hardware == GPU\n")) << log;
  EXPECT_EQ(fvctrl_mod::fvctrl_omp_get_num_threads(), 1);
}

// An imperial run converts lengths by 0.3048, areas per time by its square, densities by
// 515.3788 and pressures by 68.94757, each a single-precision constant, the product formed in
// double precision.
struct imperial_case {
  // May hold several lines joined by \n, for keys whose meaning depends on a model. Bottom Drag
  // Model == KS, for example, has to come before the roughness, or the roughness is not treated as
  // a length.
  std::string lines;
  std::string metric_line;  // start of the log line of the conversion
  // The pointers are taken once, when the table is built, and are read again after every SetUp and
  // read. This works only while the fixture keeps the same record object and refills it in place;
  // a record that is allocated anew for each read would leave them dangling.
  std::vector<std::pair<float*, float>> stored;  // field, value as written in the file
  // Held in double although it starts from a single-precision constant, so that the expected
  // product is formed in double and rounded once.
  double factor;
};

// Each case reads its own file under imperial units and compares the stored fields with the value
// times the factor, then looks for the log line of the conversion. The table stands beside the
// test that follows it, which lists the keys that must not be converted; a key that gains or loses
// a conversion has to move between the two.
TEST_F(CtrlFile, AnImperialRunConvertsToMetricAndLogsIt) {
  // The f suffix matters: 0.3048 is first rounded to single precision and then widened, which is
  // not the same number as the double 0.3048. The square is taken from the widened value in
  // double. Dropping the suffix could shift the last bit of a result and break the exact
  // comparison below.
  const double ft = 0.3048f, ft2 = ft * ft;
  fvctrl_type::fvctrl& r = c;
  // The number beside each pointer is the value before the imperial factor, which for the pressure
  // is not the number on the line: 14.7 is first multiplied by 100, as in a metric file, giving
  // 1470, and then by 68.94757, about 101353. Viscosities and diffusivities take the squared
  // factor, so 1 becomes about 0.0929. Some limit rows check just one of their two values.
  const std::vector<imperial_case> cases = {
      {"G == 32.17", "G in metric units =", {{&r.g, 32.17f}}, ft},
      {"Stability Limits == 50, 5", "Stability limits in metric units =", {{&r.stability_limits[0], 50.0f},
                                                                           {&r.stability_limits[1], 5.0f}}, ft},
      {"Reference Water Level == 2", "Reference water level in metric units =", {{&r.wl0, 2.0f}}, ft},
      {"Reference Density == 1.94", "Reference water density in metric units =", {{&r.rho0, 1.94f}}, 515.3788f},
      {"Density Air == 0.00233", "Reference air density in metric units =", {{&r.rhoa, 0.00233f}}, 515.3788f},
      {"Reference MSLP == 14.7", "Reference mean sea level pressure in metric units =", {{&r.mslpa, 1470.0f}},
       68.94757f},
      {"Cell Wet/Dry Depths == 0.01, 0.1", "Cell dry/wet depths in metric units =", {{&r.hdry, 0.01f}, {&r.hwet, 0.1f}},
       ft},
      {"Cell 3D Depth == 1", "Cell 3d depth in metric units =", {{&r.h3d, 1.0f}}, ft},
      {"Transport Mode Depth == 1", "Transport mode depth in metric units =", {{&r.h_transp, 1.0f}}, ft},
      {"Display Depth == 1", "Display depth =", {{&r.h_dsp, 1.0f}}, ft},
      {"Kinematic Viscosity == 1e-5", "Kinematic viscosity in metric units =", {{&r.nuw, 1e-5f}}, ft2},
      {"Global Vertical Eddy Viscosity Limits == 0.1, 10", "Global vertical eddy viscosity limits in metric units =",
       {{&r.global_vertical_eddy_viscosity_limits[0], 0.1f}, {&r.global_vertical_eddy_viscosity_limits[1], 10.0f}}, ft2},
      {"Vertical Mixing Parameters == 0.1", "Vertical mixing parameters (constant) in metric units =",
       {{&r.vert_mix_par[0], 0.1f}}, ft2},
      {"Bottom Drag Model == KS\nGlobal Bottom Roughness == 0.1", "Global bottom roughness in metric units =",
       {{&r.global_bottom_roughness, 0.1f}}, ft},
      {"Momentum Mixing Model == Constant\nGlobal Horizontal Eddy Viscosity == 1",
       "Global horizontal eddy viscosity in metric units =", {{&r.global_horizontal_eddy_viscosity, 1.0f}}, ft2},
      {"Global Horizontal Eddy Viscosity Limits == 1, 2", "Global horizontal eddy viscosity limits in metric units =",
       {{&r.global_horizontal_eddy_viscosity_limits[1], 2.0f}}, ft2},
      {"Scalar Mixing Model == Constant\nGlobal Horizontal Scalar Diffusivity == 1",
       "Global horizontal scalar diffusivity in metric units =", {{&r.global_horizontal_scalar_diffusivity[0], 1.0f}},
       ft2},
      {"Global Horizontal Scalar Diffusivity Limits == 1, 2",
       "Global horizontal scalar diffusivity limits in metric units =",
       {{&r.global_horizontal_scalar_diffusivity_limits[0], 1.0f}}, ft2},
  };
  for (const imperial_case& k : cases) {
    // Every case starts from a fresh fixture, so a model or unit chosen by one case cannot affect
    // the next.
    SetUp();
    // The units line goes first, ahead of the time lines, so it is already in force when the key
    // under test is read.
    ASSERT_TRUE(read("Units == Imperial\n" + times + k.lines + "\n")) << k.lines << "\n" << log;
    for (const auto& [p, written] : k.stored) {
      // The comparison is exact on purpose. Multiplying in single precision, or rounding between
      // two steps, can differ from this in the last bit and would fail.
      EXPECT_EQ(*p, static_cast<float>(static_cast<double>(written) * k.factor)) << k.lines;
    }
    // Exactly one line is required, so a conversion that is logged twice fails as well as one that
    // is not logged.
    EXPECT_EQ(log_lines(k.metric_line).size(), 1u) << k.lines << "\n" << log;
  }
  // English is accepted as another word for the same unit system, and the echo further down still
  // reads US CUSTOMARY(ft).
  SetUp();
  ASSERT_TRUE(read("Units == English\n" + times + "G == 32.17\n")) << log;
  // An independent check with a number worked out by hand: 32.17 times 0.3048 is about 9.8054,
  // within 0.001 of 9.805. The cases above share their factors with the expectation, so a wrong
  // constant in the table would not stand out there.
  EXPECT_NEAR(c.g, 9.805, 1e-3);
  EXPECT_TRUE(logged("G in metric units =    9.805415"));
  EXPECT_TRUE(logged("UNITS == US CUSTOMARY(ft)"));
}

// The counterpart of the conversion table: these keys keep the written number under imperial
// units. For two of them the reason lies in the model. The roughness is a Manning's n because no
// drag model is given, and the horizontal eddy viscosity is a dimensionless Smagorinsky
// coefficient; with KS or Constant the same keys are converted.
TEST_F(CtrlFile, AnImperialRunLeavesOtherSettingsAsWritten) {
  ASSERT_TRUE(read("Units == Imperial\n" + times +
                   "Reference Temperature == 68\nReference Salinity == 35\nCell WQ Depth == 0.1\n"
                   "Global Bottom Roughness == 0.03\n"  // Manning's n has no length unit
                   "Global Vertical Scalar Diffusivity Limits == 0.1, 10\n"
                   "Momentum Mixing Model == Smagorinsky\nGlobal Horizontal Eddy Viscosity == 0.2\n"))
      << log;
  // The reference temperature is not rescaled under imperial units, so 68 stays 68.
  EXPECT_EQ(c.temp0, 68.0f);
  EXPECT_EQ(c.sal0, 35.0f);
  EXPECT_EQ(c.hwq, 0.1f);
  EXPECT_EQ(c.global_bottom_roughness, 0.03f);
  // The vertical scalar limits stay as written, whereas the vertical eddy viscosity limits and
  // both horizontal sets are converted in the table above.
  EXPECT_EQ(c.global_vertical_scalar_diffusivity_limits[1], 10.0f);
  EXPECT_EQ(c.global_horizontal_eddy_viscosity, 0.2f);
  // Conversion lines begin with "Global" in mixed case while the ordinary echo lines are in
  // capitals, as in GLOBAL BOTTOM ROUGHNESS. The search therefore has to be case sensitive: it
  // finds conversions only, and none may appear for these keys.
  EXPECT_TRUE(log_lines("Global").empty()) << log;
  SetUp();
  // This file has no units line, which also shows that metric is the default. The same Stability
  // Limits line is converted in the imperial table, so the difference comes from the units alone.
  ASSERT_TRUE(read(times + "Stability Limits == 50, 5\n")) << log;  // metric: nothing converted
  EXPECT_EQ(c.stability_limits[0], 50.0f);
  EXPECT_TRUE(log_lines("Stability limits in metric units").empty());
}

}  // namespace
