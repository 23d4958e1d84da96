// Column driver: set-up (settings, model list, registry counts and names, environment check),
// binding of the host arrays and sizing of the work lists, and clean-up.
#include "libwqm-fv/fv_wq.hpp"

#include <cstdio>
#include <new>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libwqm-fv/fv_wq_detail.hpp"
#include "libwqm-fv/fv_zones.hpp"

namespace fv_wq {

// Prepares what the water-quality step works on, in three calls that must run in order.
// fvwq_init_models reads the settings, has the listed models defined, and takes counts, names and
// limits from the registry. fvwq_init_var_models uses those counts to check and clear the host
// arrays and to size the work lists, and fvwq_set_env_models keeps the environment links and the
// time step. The calls share the namespace variables below and detail::host, which the step reads
// directly. State rows are numbered with the 3D states first and the sheet states after them.
bgm_bio_settings bio;
int32_t n_bgm_vars = 0, n_vars = 0, n_vars_ben = 0, n_vars_diag = 0, n_vars_diag_sheet = 0;
double kw = 0.1, ksed = 0.02, dt = 0.0;
bool request_nearest = false;
double col_taub = 0.0;
// Goes up by one in each step and is set back to 0 by the step once it has reached
// bio.n_equil_substep.
int32_t thisstep = 0;
bool reinited = false;

fv::farray<double> min_, max_;
// Indexed by cell, then registry entry; flux below is the other way round, by state row, then
// cell.
fv::farray<double, 2> ws;
fv::farray<double> par, nir, uva, uvb, fsed_setl;
fv::farray<double, 2> flux;
fv::farray<double> nearest_active, nearest_depth;

namespace detail {
// Holds addresses of the caller's arrays and owns none of them, so those arrays must outlive the
// steps that use them.
host_views host;
}

namespace {

using bgm_core::bgm_variable_t;

// The 25 names of the host's environment, and "depth", the cell depth below the surface that
// the host hands over as well (the carbon model asks for it).
constexpr const char* environment_names[] = {
    "temperature", "salinity", "density",  "layer_ht",   "layer_area", "rain",     "rainloss",
    "material",    "bathy",    "extc_coef", "tss",       "par",        "cell_vel", "nir",
    "uva",         "uvb",      "sed_zone", "wind_speed", "par_sf",     "taub",     "air_temp",
    "humidity",    "longwave", "nearest_active", "nearest_depth", "depth"};

// Must run after set_bio_defaults, which would otherwise overwrite the values read here.
void read_bgm_bio(int32_t namlst) {
  bgm_bio_settings& b = bio;
  bgm_nml::read_group(namlst, "bgm_bio",
                      {{"solution_method", b.solution_method},
                       {"link_bottom_drag", b.link_bottom_drag},
                       {"link_surface_drag", b.link_surface_drag},
                       {"link_water_density", b.link_water_density},
                       {"link_water_clarity", b.link_water_clarity},
                       {"bgm_nml_file", b.bgm_nml_file},
                       {"link_ext_par", b.link_ext_par},
                       {"base_par_extinction", b.base_par_extinction},
                       {"ext_tss_extinction", b.ext_tss_extinction},
                       {"tss_par_extinction", b.tss_par_extinction},
                       {"do_particle_bgc", b.do_particle_bgc},
                       {"do_2d_atm_flux", b.do_2d_atm_flux},
                       {"do_zone_averaging", b.do_zone_averaging},
                       {"link_solar_shade", b.link_solar_shade},
                       {"link_rain_loss", b.link_rain_loss},
                       {"init_values_file", b.init_values_file},
                       {"do_limiter", b.do_limiter},
                       {"glob_min", b.glob_min},
                       {"glob_max", b.glob_max},
                       {"no_glob_lim", b.no_glob_lim},
                       {"route_table_file", b.route_table_file},
                       {"n_equil_substep", b.n_equil_substep},
                       {"min_water_depth", b.min_water_depth},
                       {"link_wave_stress", b.link_wave_stress},
                       {"wave_factor", b.wave_factor},
                       {"display_minmax", b.display_minmax}});
}

// Resets the switches and light constants before each read. The zone averaging switch, global
// limits, equilibration interval, wave factor and file names are not touched here and rest on
// their member initialisers.
void set_bio_defaults() {
  bgm_bio_settings& b = bio;
  b.solution_method = 1;
  b.link_bottom_drag = b.link_surface_drag = b.link_water_clarity = b.link_rain_loss = b.link_solar_shade = false;
  b.do_limiter = b.link_water_density = b.no_glob_lim = b.do_particle_bgc = b.link_wave_stress = false;
  b.display_minmax = false;
  b.link_ext_par = b.ext_tss_extinction = b.do_2d_atm_flux = true;
  b.base_par_extinction = 0.1;
  b.tss_par_extinction = 0.02;
  b.min_water_depth = 0.0401;
}

// Every environment entry must be one the driver supplies, and every linked name one that a
// model registered.
void check_data() {
  // Problems are counted and printed one by one, and the stop comes after the loop, so a single
  // run lists every unresolved name.
  int32_t missing = 0;
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_variable_t* v = nullptr;
    if (!bgm_core::bgm_get_var(i, v)) bgm_core::bgm_stop("ERROR getting variable info");
    if (v->extern_ && is_environment_name(v->name)) {
      v->found = true;
      // This flag makes fvwq_set_env_models size the two nearest-column lists; bind_environment
      // hands out pointers into them, so they must exist once a model asks for either name.
      if (v->name == "nearest_active" || v->name == "nearest_depth") request_nearest = true;
    }
    if (!v->found) {
      ++missing;
      std::string by;
      for (const auto& r : v->req) by += " " + gen_string::trim_right(r);
      std::printf(" %s \"%s\" (asked for by%s) is %s\n", v->extern_ ? "environment variable" : "variable",
                  v->name.c_str(), by.c_str(),
                  v->extern_ ? "not one the host supplies" : "not defined by any listed model");
    }
  }
  if (missing > 0) fv_zones::stopit("*** ERRORs in configuration");
}

// Allocates n elements and sets each to T{}. Only a failed allocation becomes false, which lets
// the caller report its own error code; other exceptions pass through.
template <typename T>
bool size_list(fv::farray<T>& a, int64_t n) {
  try {
    a.allocate(n);
    a.fill(T{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// Trailing blanks are dropped first, so a blank-padded registry name still matches. The comparison
// is otherwise exact, including case. A name added to the table also needs a branch in
// bind_environment, or the step stops on it.
bool is_environment_name(std::string_view name) {
  const std::string n = gen_string::trim_right(name);
  for (const char* e : environment_names)
    if (n == e) return true;
  return false;
}

// Writes err and errmsg on failure only, so a caller that tests err must clear it beforehand.
// Configuration faults found by check_data do not come back through err but end in stopit.
void fvwq_init_models(int32_t namlst, std::string_view dname, int32_t& nwq_var, int32_t& nben_var, int32_t& ndiag_var,
                      fv::farray<std::string>& names, fv::farray<std::string>& bennames,
                      fv::farray<std::string>& diagnames, int32_t& err, std::string& errmsg, int32_t del_nmls) {
  names.deallocate();
  bennames.deallocate();
  diagnames.deallocate();
  set_bio_defaults();
  const bool have_vel = true;
  if (bgm_core::bgm_init_core(dname, &have_vel) != 0) {
    err = -17;
    errmsg = "INITIALISATION OF RAVLEN WQ CORE ROUTINES FAILED";
    return;
  }
  // The file name is appended directly, so dname must bring its own separator: "run/" gives
  // "run/bgm.nml", while "run" would give "runbgm.nml".
  const std::string path = gen_string::trim_right(dname) + "bgm.nml";
  bgm_nml::open_old(namlst, path);
  read_bgm_bio(namlst);
  kw = bio.base_par_extinction;
  ksed = bio.tss_par_extinction;

  std::vector<std::string> models(64);
  bgm_nml::read_group(namlst, "bgm_models", {{"models", std::span<std::string>(models)}});
  for (const std::string& m : models) {
    // The first blank entry ends the list, so a model named after a gap is not defined. Each
    // definition gets the unit of the still open file, which is why the file is closed only at the
    // end of this method.
    if (gen_string::is_blank(m)) break;
    bgm_common::bgm_define_model(gen_string::fit(m, 64), namlst);
  }

  int32_t n_d = 0, n_sd = 0;
  n_bgm_vars = bgm_core::bgm_core_status(nwq_var, nben_var, n_d, n_sd);
  n_vars = nwq_var;
  n_vars_ben = nben_var;
  n_vars_diag_sheet = n_sd;
  // Plain and sheet diagnostics share one block of rows: 5 plain and 2 sheet ones make 7 rows of
  // cc_diag.
  ndiag_var = n_vars_diag = n_d + n_sd;
  check_data();

  if (!size_list(names, nwq_var)) {
    err = -18;
    errmsg = "ALLOCATION OF MEMORY FOR RAVLEN WQ PELAGIC VARIABLE NAMES FAILED";
    return;
  }
  if (!size_list(bennames, nben_var)) {
    err = -18;
    errmsg = "ALLOCATION OF MEMORY FOR RAVLEN WQ BENTHIC VARIABLE NAMES FAILED";
    return;
  }
  size_list(diagnames, ndiag_var);
  // One limit per state row, in the row order of cc, so check_states can use the same index for a
  // value and its limits.
  size_list(min_, nwq_var + nben_var);
  size_list(max_, nwq_var + nben_var);

  int32_t v = 0, s = 0, d = 0;
  // Each kind is numbered in its own pass, in registry order. For the entries 3D state, sheet
  // state, 3D state, nwq_var is 2, the names fill names(1), bennames(1), names(2), and the limits
  // go to rows 1, 3 and 2.
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_variable_t* e = nullptr;
    bgm_core::bgm_get_var(i, e);
    if (e->is_state3d()) {
      ++v;
      names(v) = gen_string::fit(e->name, 30);
      min_(v) = e->minimum;
      max_(v) = e->maximum;
    }
  }
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_variable_t* e = nullptr;
    bgm_core::bgm_get_var(i, e);
    if (e->is_sheet_state()) {
      ++s;
      bennames(s) = gen_string::fit(e->name, 30);
      min_(nwq_var + s) = e->minimum;
      max_(nwq_var + s) = e->maximum;
    }
  }
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_variable_t* e = nullptr;
    bgm_core::bgm_get_var(i, e);
    // Sheet and plain diagnostics are counted together here just as in take_roles, so diagnames(d)
    // names row d of cc_diag. Changing one order without the other would mislabel the output.
    if (!e->extern_ && e->diag) diagnames(++d) = gen_string::fit(e->name, 30);
  }

  if (del_nmls == 1) {
    bgm_nml::close(namlst, true);
    // The 7 characters cut off are "bgm.nml", which leaves the folder prefix: "run/bgm.nml"
    // becomes "run/phyto_pars_fv.nml".
    const std::string second = path.substr(0, path.size() - 7) + "phyto_pars_fv.nml";
    bgm_nml::open_new(666, second);
    bgm_nml::close(666, true);
  } else {
    bgm_nml::close(namlst, false);
  }
}

// Relies on the counts set by fvwq_init_models. Each failure returns at once with its own code
// from -19 to -28; as before, err is left alone on success.
void fvwq_init_var_models(int32_t ncells, fv::farray<double, 2>& cc_, fv::farray<double, 2>& cc_diag_,
                          int32_t /*nwq*/, int32_t /*nwqben*/, fv::farray<int32_t>& sm, fv::farray<int32_t>& bm,
                          int32_t& err, std::string& errmsg) {
  detail::host_views& h = detail::host;
  // The views are stored before the checks, so they are set even when this method returns an
  // error; a caller must go by err, not by the views.
  h.cc = &cc_;
  h.cc_diag = &cc_diag_;
  h.surf_map = &sm;
  h.benth_map = &bm;
  if (!cc_.allocated()) {
    err = -19;
    errmsg = "RAVLEN WQ CONSTITUENTS ARRAY IS NOT ASSOCIATED";
    return;
  }
  // The driver writes rows 1 to n_vars + n_vars_ben of every cell: a smaller array is refused
  // rather than written past its end.
  if (cc_.extent(1) < n_vars + n_vars_ben || cc_.extent(2) < ncells) {
    err = -19;
    errmsg = "RAVLEN WQ CONSTITUENTS ARRAY HAS " + std::to_string(cc_.extent(1)) + " ROWS AND " +
             std::to_string(cc_.extent(2)) + " CELLS, THE MODELS NEED " + std::to_string(n_vars + n_vars_ben) +
             " ROWS AND " + std::to_string(ncells) + " CELLS";
    return;
  }
  cc_.fill(0.0);
  if (!cc_diag_.allocated()) {
    err = -20;
    errmsg = "RAVLEN WQ DIAGNOSTICS ARRAY IS NOT ASSOCIATED";
    return;
  }
  // The cell count matters only when some model has diagnostics; with n_vars_diag at 0 an
  // allocated array of any size passes.
  if (cc_diag_.extent(1) < n_vars_diag || (n_vars_diag > 0 && cc_diag_.extent(2) < ncells)) {
    err = -20;
    errmsg = "RAVLEN WQ DIAGNOSTICS ARRAY HAS " + std::to_string(cc_diag_.extent(1)) + " ROWS, THE MODELS NEED " +
             std::to_string(n_vars_diag);
    return;
  }
  cc_diag_.fill(0.0);
  try {
    // There is a column for every registry entry, not just the states, so the step can index ws by
    // entry number and hand a whole row of it to the models.
    ws.allocate(ncells, n_bgm_vars);
  } catch (const std::bad_alloc&) {
    err = -21;
    errmsg = "ALLOCATION OF MEMORY FOR RAVLEN WQ SETTLING RATES FAILED";
    return;
  }
  struct list {
    fv::farray<double>* a;
    int32_t code;
    const char* what;
  };
  for (const list& l : {list{&par, -22, "PAR"}, list{&nir, -23, "NIR"}, list{&uva, -24, "UVA"},
                        list{&uvb, -25, "UVB"}, list{&fsed_setl, -26, "SEDIMENTATION FLUXES"}}) {
    // Lists sized before a failure stay allocated.
    if (!size_list(*l.a, ncells)) {
      err = l.code;
      errmsg = std::string("ALLOCATION OF MEMORY FOR RAVLEN WQ ") + l.what + " FAILED";
      return;
    }
  }
  int32_t v = 0, s = 0;
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_variable_t* e = nullptr;
    if (!bgm_core::bgm_get_var(i, e)) {
      err = -27;
      errmsg = "ERROR RETRIEVING RAVLEN WQ VARIABLE";
      return;
    }
    // Row 0 marks entries that are not states, which are skipped. The numbering repeats that of
    // fvwq_init_models: with n_vars at 4, the first sheet state gets row 5.
    int32_t row = 0;
    if (e->is_state3d()) row = ++v;
    if (e->is_sheet_state()) row = n_vars + ++s;
    if (row == 0) continue;
    // A sheet state's initial value is written to every cell too, so it is present in whichever
    // cell of a column define_column picks for it.
    for (int32_t j = 1; j <= ncells; ++j) cc_(row, j) = e->initial;
  }
  try {
    flux.allocate(n_vars, ncells);
  } catch (const std::bad_alloc&) {
    err = -28;
    errmsg = "ALLOCATION OF MEMORY FOR RAVLEN WQ PELAGIC FLUXES FAILED";
  }
}

void fvwq_set_env_models(double dt_, const env_links& env) {
  dt = dt_;
  detail::host.env = env;
  // Only the driver's copy of the links is cleared. With both pointers null, column_stress works
  // from the current alone.
  if (!bio.link_wave_stress) detail::host.env.wv_uorb = detail::host.env.wv_t = nullptr;
  const fv::farray<int32_t, 2>* mat = env.mat_id;
  // The number of columns comes from the second dimension of mat_id; without that array it is 0
  // and the zone list is empty. Row 1 supplies each column's zone number.
  const int64_t ncol = mat && mat->allocated() ? mat->ubound(2) : 0;
  fv::farray<double>& zone = fv_zones::zone;
  zone.allocate(ncol);
  zone.fill(1.0);
  for (int64_t c = 1; c <= ncol; ++c) zone(c) = static_cast<double>((*mat)(1, c));
  // No route table is ever loaded: every column's nearest wet column is "none".
  if (request_nearest) {
    nearest_active.allocate(ncol);
    nearest_depth.allocate(ncol);
  }
  // ncol is above 0 only if mat is set and allocated, so this test also protects the dereference
  // of mat.
  if (bio.do_zone_averaging && ncol >= 1) {
    fv_zones::init_zones(static_cast<int32_t>(ncol), *mat, n_bgm_vars, n_vars, n_vars_ben);
  }
}

void reset_for_tests() {
  bio = bgm_bio_settings{};
  n_bgm_vars = n_vars = n_vars_ben = n_vars_diag = n_vars_diag_sheet = 0;
  kw = 0.1;
  ksed = 0.02;
  dt = 0.0;
  request_nearest = reinited = false;
  col_taub = 0.0;
  thisstep = 0;
  for (fv::farray<double>* a : {&min_, &max_, &par, &nir, &uva, &uvb, &fsed_setl, &nearest_active, &nearest_depth})
    a->deallocate();
  ws.deallocate();
  flux.deallocate();
  // Forgets the host's arrays without freeing them; they belong to the caller.
  detail::host = detail::host_views{};
  fv_zones::reset_for_tests();
  bgm_common::reset_for_tests();
  bgm_core::bgm_init_core(".");
}

// Frees lists the step writes to, so fvwq_init_var_models must size them again before another
// step. Settings, counts and host views are kept.
void fvwq_clean_models() {
  ws.deallocate();
  nir.deallocate();
  par.deallocate();
  uva.deallocate();
  uvb.deallocate();
}

}  // namespace fv_wq
