/*
 * Holds the run's parameters as plain globals and fills them from the command line, the run
 * configuration or a small set of defaults. fvinitglobal copies switches and constants, while
 * fvinitparams works out where each constituent sits in the conserved-variable vector; neither
 * reads what the other sets. During the run the update routines change time, step count, air
 * density and pressure in place. There is no locking here, so readers see a new value as soon as
 * it is stored.
 */
#include "foundation/fvglobal_mod.hpp"

#include <unistd.h>

#include <cmath>
#include <ctime>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvglobal_mod {

std::string path, fvcfil, fvc, exedir, workdir, execution_timestamp, rstfil, sedrstfil;
bool test_mode = false;

int32_t hardware_target = 0;
bool is3d = false, disable_hydros = false, mode_split = false, external_mode_2d = false, transport_mode = false,
     restart_mode = false;
bool baroclinic = false, spherical = false, is_imperial = false, morph_coupled = false;
int32_t tform = 0;
double tzero = 0.0;
double t = 0.0;
bool tvar = false;
std::array<float, 2> cfl{};
float g = 0.0f, kappa = 0.0f, lat = 0.0f, radius = 0.0f, nuw = 0.0f, prandtl_0 = 0.0f;
float theta_m = 0.0f, alpha_bar = 0.0f, theta_bar = 0.0f;
float wl0 = 0.0f, sal0 = 0.0f, temp0 = 0.0f, rho0 = 0.0f, rho0_dbl = 0.0f, rhoa = 0.0f, mslpa = 0.0f;
std::array<int32_t, 2> spat_order{};
int32_t t_order = 0;
std::array<int32_t, 2> limiter{};
std::array<float, 6> alphar{};
float cfl_dx_min = 0.0f, hdry = 0.0f, hwet = 0.0f, h3d = 0.0f, h_transp = 0.0f, h_dsp = 0.0f, hwq = 0.0f,
      dzmin = 0.0f;
bool incl_bed_fric = false, incl_surf_fric = false, incl_invisc = false, incl_visc = false, incl_cor = false,
     incl_ptrans = false, incl_wind = false, incl_baroclinic_dp = false, incl_precip = false, incl_mslp = false,
     incl_wave = false, incl_wvstr = false, incl_stokes = false, incl_heat = false, incl_ice = false,
     incl_surf_temp_relax = false, incl_uprim_relax = false;
int32_t bot_drag_mod = 0, mom_mix_mod = 0, scal_mix_mod = 0, vert_mix_mod = 0, eqstate_mod = 0;
std::array<float, 6> autoweir_par{};
std::array<float, 5> culvert_par{};
std::array<float, 2> vert_mix_par{};
wave_param_type::wave_param wave_par = {0.0f, 0.0f, 0.0f, {}, false, 0};
int32_t vert_mesh_typ = 0;
bool debug = false;
int32_t gisf = 0;

float theta_s = 0.0f, theta_adv_flux = 0.0f;
int32_t nstep = 0;
float salmin = 0.0f, salmax = 0.0f, tempmin = 0.0f, tempmax = 0.0f, sedmin = 0.0f, sedmax = 0.0f;
float fcor = 0.0f;

// Element 0 is the header's (1), simulated, and element 1 its (2), coupled to density.
std::array<bool, 2> incl_sal{}, incl_temp{}, incl_sed{};
// The j values are one-based positions in the conserved-variable vector, and 0 marks a constituent
// that is not simulated.
int32_t jsal = 0, jtemp = 0, nsed = 0, jsed1 = 0, ntrace = 0, jtra1 = 0, nwq = 0, jwq1 = 0, nu = 0;

float fvcnullptrr;
double fvcnullptrd;

namespace {
constexpr size_t path_len = 200;
// Depth and two momentum components, then at most this many scalar constituents.
constexpr int32_t max_scalars = 100;
}

void set_execution_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm lt{};
  // The _r form fills the caller's own struct instead of a static one shared by the process; the
  // time is in the local zone.
  localtime_r(&now, &lt);
  // The text takes 19 characters and a terminator, so 32 bytes are enough.
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &lt);
  execution_timestamp = buf;
}

void set_exedir(std::string_view argv0) {
  std::string p;
  gen_file_mod::fileparts(argv0, &p, nullptr, nullptr);
  exedir = gen_string::fit(p, path_len);
}

void set_workdir() {
  char buf[4096];
  // getcwd returns null on failure, for instance when the folder's path does not fit in buf;
  // workdir is then empty.
  workdir = ::getcwd(buf, sizeof buf) ? gen_string::fit(buf, path_len) : std::string();
}

void set_path(std::string_view s) { path = gen_string::fit(s, path_len); }
void set_fvcfil(std::string_view s) { fvcfil = gen_string::fit(s, path_len); }
void set_fvc(std::string_view s) { fvc = gen_string::fit(s, path_len); }
void set_rstfil(std::string_view s) { rstfil = gen_string::fit(s, path_len); }
void set_sedrstfil(std::string_view s) { sedrstfil = gen_string::fit(s, path_len); }
void set_test_mode() { test_mode = true; }
void update_nstep() { ++nstep; }
void update_t(double tnew) { t = tnew; }
void update_rhoa(float v) { rhoa = v; }
void update_mslpa(float v) { mslpa = v; }

// Sets just the parameters listed; the other globals keep what they held, which is zero or false
// if nothing has set them since program start.
void init_global_link() {
  tform = 0;
  t = 0.0;
  spherical = true;
  radius = 6371007.0f;
  g = 9.81f;
  hwet = 0.01f;
  is3d = false;
  h3d = 0.1f;
  wl0 = 0.0f;
  rho0 = 1000.0f;
  kappa = 0.41f;
}

// Packs the constituents without gaps, n being the last position taken so far. With salinity,
// temperature, two sediment fractions, no tracers and three water-quality constituents: jsal 4,
// jtemp 5, jsed1 6, jtra1 0, jwq1 8 and nu 10. The order of the blocks below is the layout itself,
// so moving one shifts the positions after it.
void fvinitparams(const fvctrl_type::fvctrl& ctrl) {
  incl_sal = ctrl.incl_sal;
  incl_temp = ctrl.incl_temp;
  incl_sed = ctrl.incl_sed;
  // Positions 1 to 3 belong to depth and the two momentum components.
  int32_t n = 3;
  if (incl_sal[0]) {
    jsal = 4;
    n = 4;
  } else {
    jsal = 0;
  }
  if (incl_temp[0]) {
    // Incremented before use: temperature gets 5 after salinity, or 4 without it.
    jtemp = ++n;
  } else {
    jtemp = 0;
  }
  if (incl_sed[0]) {
    // The configured fraction count is used only when sediment is simulated; otherwise it is
    // ignored and nsed is 0.
    nsed = ctrl.nsed;
    // The first position is taken before n grows by the block's size.
    jsed1 = n + 1;
    n += nsed;
  } else {
    nsed = 0;
    jsed1 = 0;
  }
  // Tracers have no switch of their own: a positive count turns them on.
  if (ctrl.ntrace > 0) {
    ntrace = ctrl.ntrace;
    jtra1 = n + 1;
    n += ntrace;
  } else {
    ntrace = 0;
    jtra1 = 0;
  }
  if (ctrl.nwq > 0) {
    nwq = ctrl.nwq;
    jwq1 = n + 1;
    n += nwq;
  } else {
    jwq1 = 0;
  }
  // The total includes the three hydrodynamic variables, not just the scalars.
  nu = n;
  // A total of 103 passes and 104 raises the error. The layout is already stored by then, so the
  // caller has to check the error stack.
  if (n > 3 + max_scalars) {
    fverror_mod::fverr("fvinitparams", "More than the maximum number of scalar constituents (" +
                                           gen_string::int2str_s(max_scalars) + ") have been requested.");
  }
}

// Also puts the model time and step counter back to their starting values, so a call during a run
// would restart the clock. The constituent switches and positions are left to fvinitparams.
void fvinitglobal(const fvctrl_type::fvctrl& c) {
  hardware_target = c.hardware_target;
  is3d = c.is3d;
  disable_hydros = c.disable_hydros;
  mode_split = c.mode_split;
  external_mode_2d = c.external_mode_2d;
  transport_mode = c.transport_mode;
  restart_mode = c.restart_mode;
  baroclinic = c.baroclinic;
  spherical = c.spherical;
  is_imperial = c.is_imperial;
  morph_coupled = c.morph_coupled;
  tform = c.tform;
  tzero = c.tzero;
  // Starting time only; update_t moves it on afterwards.
  t = c.t;
  tvar = c.tvar;
  cfl = c.cfl;
  g = c.g;
  kappa = c.kappa;
  lat = c.lat;
  radius = c.radius;
  nuw = c.nuw;
  prandtl_0 = c.prandtl_0;
  theta_m = c.theta_m;
  alpha_bar = c.alpha_bar;
  theta_bar = c.theta_bar;
  wl0 = c.wl0;
  sal0 = c.sal0;
  temp0 = c.temp0;
  rho0 = c.rho0;
  // This and mslpa are initial values that update_rhoa and update_mslpa can replace during the
  // run.
  rhoa = c.rhoa;
  mslpa = c.mslpa;
  spat_order = c.spat_order;
  t_order = c.t_order;
  limiter = c.limiter;
  alphar = c.alphar;
  cfl_dx_min = c.cfl_dx_min;
  hdry = c.hdry;
  hwet = c.hwet;
  h3d = c.h3d;
  h_transp = c.h_transp;
  h_dsp = c.h_dsp;
  hwq = c.hwq;
  dzmin = c.dzmin;
  incl_bed_fric = c.incl_bed_fric;
  incl_surf_fric = c.incl_surf_fric;
  incl_invisc = c.incl_invisc;
  incl_visc = c.incl_visc;
  incl_cor = c.incl_cor;
  incl_ptrans = c.incl_ptrans;
  incl_wind = c.incl_wind;
  incl_baroclinic_dp = c.incl_baroclinic_dp;
  incl_precip = c.incl_precip;
  incl_mslp = c.incl_mslp;
  incl_wave = c.incl_wave;
  incl_wvstr = c.incl_wvstr;
  incl_stokes = c.incl_stokes;
  incl_heat = c.incl_heat;
  incl_ice = c.incl_ice;
  incl_surf_temp_relax = c.incl_surf_temp_relax;
  incl_uprim_relax = c.incl_uprim_relax;
  bot_drag_mod = c.bot_drag_mod;
  mom_mix_mod = c.mom_mix_mod;
  scal_mix_mod = c.scal_mix_mod;
  vert_mix_mod = c.vert_mix_mod;
  eqstate_mod = c.eqstate_mod;
  autoweir_par = c.autoweir_par;
  culvert_par = c.culvert_par;
  wave_par = c.wave_par;
  vert_mix_par = c.vert_mix_par;
  vert_mesh_typ = c.vert_mesh_typ;
  debug = c.debug;
  gisf = c.gisf;

  theta_s = 0.5f;
  theta_adv_flux = 0.5f;
  nstep = 0;
  salmin = 0.0f;
  salmax = 1000.0f;
  tempmin = 0.0f;
  tempmax = 100.0f;
  sedmin = 0.0f;
  sedmax = 100000.0f;
  // This and fcor are derived from globals copied above, so they must stay below those copies. A
  // later change to lat would not reach fcor by itself.
  rho0_dbl = rho0;
  fcor = coriolis_of_latitude(lat);
}

// The result carries the sign of the latitude: 0 at the equator, about 7.27e-5 at 30 degrees and
// -7.27e-5 at -30.
float coriolis_of_latitude(float lat_deg) {
  // twice the Earth's rotation rate [rad s-1]
  return 1.4544411e-4f * std::sin(lat_deg / 180.0f * 3.1415927f);
}

}  // namespace fvglobal_mod
