#include "foundation/fvglobal_mod.hpp"

#include <unistd.h>

#include <cmath>
#include <ctime>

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
int32_t vert_mesh_typ = 0;
bool debug = false;
int32_t gisf = 0;

float theta_s = 0.0f, theta_adv_flux = 0.0f;
int32_t nstep = 0;
float salmin = 0.0f, salmax = 0.0f, tempmin = 0.0f, tempmax = 0.0f, sedmin = 0.0f, sedmax = 0.0f;
float fcor = 0.0f;

std::array<bool, 2> incl_sal{}, incl_temp{}, incl_sed{};
int32_t jsal = 0, jtemp = 0, nsed = 0, jsed1 = 0, ntrace = 0, jtra1 = 0, nwq = 0, jwq1 = 0, nu = 0;

float fvcnullptrr;
double fvcnullptrd;

namespace {
constexpr size_t path_len = 200;
}

void set_execution_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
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

float coriolis_of_latitude(float lat_deg) {
  // twice the Earth's rotation rate [rad s-1]
  return 1.4544411e-4f * std::sin(lat_deg / 180.0f * 3.1415927f);
}

}  // namespace fvglobal_mod
