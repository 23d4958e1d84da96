// Global run parameters: constants, thresholds, switches, model choices, the conserved-variable
// layout, the run's names and folders, and the model time.  The numerical modules read them
// directly, many times per step; they are written only by the setters below, by the copy from the
// run configuration, and by the four update routines of the time loop and the atmosphere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/wave_param_type.hpp"

// The run configuration is a plain record; only its declaration is needed here.
namespace fvctrl_type {
struct fvctrl;
}

namespace fvglobal_mod {

// Run identity and folders (set from the command line) -----------------------------------
extern std::string path;                 ///< control file's folder, ending in "/", or empty
extern std::string fvcfil;               ///< control file name and extension, no folder
extern std::string fvc;                  ///< run name: control file name without folder and extension
extern std::string exedir;               ///< folder of the program as invoked, ending in "/"
extern std::string workdir;              ///< working folder at start
extern std::string execution_timestamp;  ///< "dd/mm/yyyy hh:mm:ss" at start
extern std::string rstfil;               ///< restart file from the command line
extern std::string sedrstfil;            ///< sediment restart file from the command line
extern bool test_mode;                   ///< test mode requested on the command line

// Copied from the run configuration ---------------------------------------------------------
extern int32_t hardware_target;  ///< 0 CPU, 1 GPU, 2 GPU and CPU
extern bool is3d, disable_hydros, mode_split, external_mode_2d, transport_mode, restart_mode;
extern bool baroclinic, spherical, is_imperial, morph_coupled;
extern int32_t tform;  ///< time format: 0 hours, 1 dates
extern double tzero;   ///< reference time [s]
extern double t;       ///< model time [s]
extern bool tvar;      ///< variable time step
extern std::array<float, 2> cfl;  ///< Courant limits, external and internal mode
extern float g;         ///< gravitational acceleration [m s-2]
extern float kappa;     ///< von Karman constant [nondim]
extern float lat;       ///< latitude for the Coriolis parameter [deg]
extern float radius;    ///< Earth radius [m]
extern float nuw;       ///< kinematic viscosity of water [m2 s-1]
extern float prandtl_0; ///< neutral turbulent Prandtl number [nondim]
extern float theta_m, alpha_bar, theta_bar;
extern float wl0;       ///< reference water level [m]
extern float sal0;      ///< reference salinity [psu]
extern float temp0;     ///< reference temperature [degC]
extern float rho0;      ///< reference water density [kg m-3]
extern float rho0_dbl;  ///< same as rho0 (single precision despite its name)
extern float rhoa;      ///< air density [kg m-3]
extern float mslpa;     ///< ambient mean-sea-level pressure [Pa]
extern std::array<int32_t, 2> spat_order;  ///< spatial order, horizontal and vertical
extern int32_t t_order;                    ///< temporal order
extern std::array<int32_t, 2> limiter;     ///< limiter codes, horizontal and vertical
extern std::array<float, 6> alphar;        ///< reconstruction alpha coefficients
extern float cfl_dx_min;                   ///< smallest cell size in the Courant check [m]
extern float hdry, hwet;                   ///< dry and wet depths [m]
extern float h3d;                          ///< depth above which layers are computed [m]
extern float h_transp;                     ///< transport-mode depth threshold [m]
extern float h_dsp;                        ///< depth below which outputs show a cell dry [m]
extern float hwq;                          ///< minimum depth for water-quality updates [m]
extern float dzmin;                        ///< minimum bottom layer thickness [m]
extern bool incl_bed_fric, incl_surf_fric, incl_invisc, incl_visc, incl_cor, incl_ptrans, incl_wind,
    incl_baroclinic_dp, incl_precip, incl_mslp, incl_wave, incl_wvstr, incl_stokes, incl_heat, incl_ice,
    incl_surf_temp_relax, incl_uprim_relax;
extern int32_t bot_drag_mod, mom_mix_mod, scal_mix_mod, vert_mix_mod, eqstate_mod;
extern std::array<float, 6> autoweir_par;
extern std::array<float, 5> culvert_par;
extern std::array<float, 2> vert_mix_par;
extern wave_param_type::wave_param wave_par;  ///< wave-forcing constants
extern int32_t vert_mesh_typ;
extern bool debug;
extern int32_t gisf;  ///< GIS file format code

// Fixed values --------------------------------------------------------------------------------
extern float theta_s, theta_adv_flux;
extern int32_t nstep;  ///< step counter
extern float salmin, salmax, tempmin, tempmax, sedmin, sedmax;
extern float fcor;     ///< Coriolis parameter [s-1]

// Conserved-variable layout -------------------------------------------------------------------
extern std::array<bool, 2> incl_sal, incl_temp, incl_sed;  ///< (1) simulated, (2) coupled to density
extern int32_t jsal, jtemp, nsed, jsed1, ntrace, jtra1, nwq, jwq1, nu;

/// Addresses that stand for absent arrays in calls of the compute library.
extern float fvcnullptrr;
extern double fvcnullptrd;

// Setters -------------------------------------------------------------------------------------
void set_execution_timestamp();
/// argv0: the program's path as invoked (the first word of the command line).
void set_exedir(std::string_view argv0);
void set_workdir();
void set_path(std::string_view s);
void set_fvcfil(std::string_view s);
void set_fvc(std::string_view s);
void set_rstfil(std::string_view s);
void set_sedrstfil(std::string_view s);
void set_test_mode();
void update_nstep();
void update_t(double tnew);
void update_rhoa(float v);
void update_mslpa(float v);
/// Defaults for using the numerical modules without a control file (tests, tools).
void init_global_link();

// Copy of the run configuration ----------------------------------------------------------------
/// Lay out the conserved-variable vector: depth, two momentum components, salinity,
/// temperature, sediment fractions, tracers, water-quality constituents.  More than 100 scalar
/// constituents raise an error (the layout stays as computed).
void fvinitparams(const fvctrl_type::fvctrl& ctrl);
/// Copy the run configuration into the globals and set the fixed values; raises no error.
void fvinitglobal(const fvctrl_type::fvctrl& ctrl);

/// Coriolis parameter of a latitude in degrees, in single precision.
float coriolis_of_latitude(float lat_deg);

}  // namespace fvglobal_mod
