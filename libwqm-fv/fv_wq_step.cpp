// Column driver: one water-quality step over all columns (settling and light in a first pass;
// bed stress, wet/dry/riparian work, equilibration, rates, one explicit update, feedback and
// limits in a second), with the one-time re-initialisation and optional zone averaging.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_common.hpp"
#include "libwqm-fv/fv_wq.hpp"
#include "libwqm-fv/fv_wq_detail.hpp"
#include "libwqm-fv/fv_zones.hpp"

namespace fv_wq {

namespace {

using bgm_core::bgm_variable_t;
using bgm_core::col_view;
using bgm_core::column_list;
using darray = fv::farray<double>;
using detail::host;

// Runs the models on views into the host arrays, not on copies. For each call take_roles sorts the
// registry entries by kind; for each column column_cells finds the cell range and define_column
// points the views at it, after which the model routines read and write through them. Layer 1 is
// the surface and layer n the bed. Rates gather in flux and the per-column flux lists, and update
// applies them once. Because col_taub, flux and the single call_state are reused, columns must be
// worked one after another, and the host arrays must be bound before the first call.
enum class role { env, diag, sheet_diag, sheet_state, state };

// What the step needs of one registry entry, taken once per call.
struct entry_role {
  role r = role::env;
  int32_t row = 0;  // row of cc (state), of cc_diag (diagnostics)
  // Chooses the cell that holds a sheet state: the bottom cell if true, the surface cell if false.
  bool bot = false;
  std::string name;
};

// Scratch data reused from column to column. column_cells sets top, bot and n, and define_column
// relies on them, so the two are called in that order.
struct call_state {
  std::vector<entry_role> roles;  // roles[i - 1] for entry i
  column_list column;
  // Indexed by state row and holding one column's values only, so they must be cleared before the
  // next column adds to them.
  darray flux_atm, flux_ben, flux_rip;
  int64_t top = 0, bot = 0;
  int32_t n = 0;
};

// Dereferences without a test; fvwq_do_models checks the pointers before anything here is reached.
fv::farray<double, 2>& cc() { return *host.cc; }
fv::farray<double, 2>& cc_diag() { return *host.cc_diag; }

[[noreturn]] void no_host_data(const std::string& name, int64_t from, int64_t to) {
  fv_zones::stopit("ERROR: the host supplies no values of environment variable " + name + " for " +
                   (from == to ? "entry " + std::to_string(from)
                               : "cells " + std::to_string(from) + " to " + std::to_string(to)));
}

// A host list, checked to cover entries from..to.
darray& covered(darray* a, const std::string& name, int64_t from, int64_t to) {
  // The null and allocation tests come first, so bounds are asked only of a list that exists.
  if (!a || !a->allocated() || from < a->lbound() || to > a->ubound()) no_host_data(name, from, to);
  return *a;
}

col_view cells_of(darray* a, const std::string& name, int64_t top, int32_t n) {
  darray& x = covered(a, name, top, top + n - 1);
  // Layer k of the view is cell top + k - 1: with top 11 and n 3, layers 1 to 3 are cells 11 to
  // 13.
  return col_view{x.ptr(top), 1, n};
}

// The "par" a model sees: the host's first radiation band, or the driver's own profile.
col_view light_cells(int64_t top, int32_t n) {
  if (!bio.link_ext_par) return cells_of(&par, "par", top, n);
  fv::farray<double, 2>* rad = host.env.par;
  if (!rad || !rad->allocated() || rad->extent(1) < 1 || top < rad->lbound(2) || top + n - 1 > rad->ubound(2)) {
    no_host_data("par", top, top + n - 1);
  }
  // The band index varies fastest in memory, so the stride is the number of bands: with 3 bands,
  // the first band of the next cell lies 3 elements on.
  return col_view{rad->ptr(rad->lbound(1), top), rad->extent(1), n};
}

double host_light(int64_t j) { return light_cells(j, 1)(1); }

// Points a view at the host's values: "three" binds the n cells of the column, "two" the single
// value of column c. Both go through covered, so a list that is absent or too short stops the run
// with the variable's name.
void bind_environment(bgm_core::bgm_column_t& v, const std::string& name, int64_t top, int32_t n, int64_t c) {
  const env_links& e = host.env;
  auto three = [&](darray* a) { v.cell = cells_of(a, name, top, n); };
  auto two = [&](darray* a) { v.cell_sheet = &covered(a, name, c, c)(c); };
  if (name == "temperature") return three(e.temp);
  if (name == "salinity") return three(e.sal);
  if (name == "density") return three(e.density);
  if (name == "layer_ht") return three(e.thick);
  if (name == "layer_area") return two(e.area);
  if (name == "rain") return two(e.precip);
  if (name == "rainloss") return two(e.rainloss);
  if (name == "material" || name == "sed_zone") return two(&fv_zones::zone);
  if (name == "bathy") return two(e.bathy);
  // The same list that bioextinction writes, so models read back the coefficients last worked out
  // for these cells.
  if (name == "extc_coef") return three(e.bioshade);
  if (name == "tss") return three(e.tss);
  if (name == "par") {
    v.cell = light_cells(top, n);
    return;
  }
  if (name == "cell_vel") return three(e.hvel);
  if (name == "nir") return three(&nir);
  if (name == "uva") return three(&uva);
  if (name == "uvb") return three(&uvb);
  if (name == "wind_speed") return two(e.wind);
  if (name == "par_sf") return two(e.i_0);
  if (name == "taub") {
    // Binds the address, not the value: models see what column_stress last stored in col_taub.
    v.cell_sheet = &col_taub;
    return;
  }
  if (name == "air_temp") return two(e.air_temp);
  if (name == "humidity") return two(e.humidity);
  if (name == "longwave") return two(e.longwave);
  if (name == "nearest_active") return two(&nearest_active);
  if (name == "nearest_depth") return two(&nearest_depth);
  if (name == "depth") return three(e.depth);
  fv_zones::stopit("ERROR: external variable " + name + " not found.");
}

// The tests run in a fixed order: environment first, then diagnostics, then sheet, and what
// remains is a 3D state. The row counters must advance as in the set-up routines, otherwise
// values, names and limits would no longer share a row.
std::vector<entry_role> take_roles() {
  std::vector<entry_role> roles(static_cast<size_t>(n_bgm_vars));
  int32_t v = 0, s = 0, d = 0;
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_variable_t* e = nullptr;
    if (!bgm_core::bgm_get_var(i, e)) bgm_core::bgm_stop("ERROR getting variable info");
    entry_role& r = roles[static_cast<size_t>(i - 1)];
    r.name = gen_string::trim_right(e->name);
    r.bot = e->bot;
    if (e->extern_) {
      r.r = role::env;
    } else if (e->diag) {
      r.r = e->sheet ? role::sheet_diag : role::diag;
      r.row = ++d;
    } else if (e->sheet) {
      r.r = role::sheet_state;
      r.row = n_vars + ++s;
    } else {
      r.r = role::state;
      r.row = ++v;
    }
  }
  return roles;
}

// Points every element of the view list at column c (cells top..bot).
void define_column(call_state& st, int64_t c) {
  fv::farray<double, 2>& a = cc();
  fv::farray<double, 2>& g = cc_diag();
  const int64_t top = st.top, bot = st.bot;
  const int32_t n = st.n;
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    const entry_role& r = st.roles[static_cast<size_t>(i - 1)];
    bgm_core::bgm_column_t& v = st.column(i);
    // Starts from an empty element, so no pointer from the previous column survives in a field
    // this role does not set.
    v = bgm_core::bgm_column_t{};
    switch (r.r) {
      case role::env: bind_environment(v, r.name, top, n, c); break;
      case role::sheet_diag: v.cell_sheet = g.ptr(r.row, bot); break;
      // Variables vary fastest in cc and cc_diag, so stepping one cell down means skipping a full
      // set of rows, hence extent(1) as the stride.
      case role::diag: v.cell = col_view{g.ptr(r.row, top), g.extent(1), n}; break;
      case role::sheet_state:
        v.cell_sheet = r.bot ? a.ptr(r.row, bot) : a.ptr(r.row, top);
        v.flux_atm = st.flux_atm.ptr(r.row);
        v.flux_ben = st.flux_ben.ptr(r.row);
        v.flux_rip = st.flux_rip.ptr(r.row);
        break;
      case role::state:
        v.cell = col_view{a.ptr(r.row, top), a.extent(1), n};
        v.flux_pel = col_view{flux.ptr(r.row, top), flux.extent(1), n};
        v.flux_atm = st.flux_atm.ptr(r.row);
        v.flux_ben = st.flux_ben.ptr(r.row);
        v.flux_rip = st.flux_rip.ptr(r.row);
        break;
    }
  }
}

void check_states(const call_state& st) {
  fv::farray<double, 2>& a = cc();
  fv::farray<double, 2>& g = cc_diag();
  for (int64_t j = st.top; j <= st.bot; ++j) {
    for (const entry_role& r : st.roles) {
      if (r.r == role::env) continue;
      if (r.r == role::diag || r.r == role::sheet_diag) {
        if (bio.no_glob_lim) continue;
        double& x = g(r.row, j);
        // A NaN fails both comparisons and is left as it is.
        if (x < bio.glob_min || x > bio.glob_max) x = -9999.0;
        continue;
      }
      if (!bio.do_limiter) continue;
      double& x = a(r.row, j);
      const double lo = min_(r.row), hi = max_(r.row);
      // A NaN minimum or maximum means the variable has no limit of its own, and the global limit
      // is used instead. With a minimum of 0, a value of -0.2 becomes 0; without one, a value
      // below glob_min becomes -9999.
      if (!std::isnan(lo)) {
        // std::max(lo, x) would return lo for a NaN x and hide the failed value, so NaN is passed
        // over here and in the upper limit below.
        if (!std::isnan(x)) x = std::max(lo, x);
      } else if (!bio.no_glob_lim && x < bio.glob_min) {
        x = -9999.0;
      }
      if (!std::isnan(hi)) {
        if (!std::isnan(x)) x = std::min(hi, x);
      } else if (!bio.no_glob_lim && x > bio.glob_max) {
        x = -9999.0;
      }
    }
  }
}

void bioextinction(call_state& st, darray& extc) {
  for (int32_t k = 1; k <= st.n; ++k) {
    double x = 0.0;
    bgm_common::bgm_light_extinction(st.column, k, x);
    // The background kw is added only while link_water_clarity is off: a model value of 0.3 with
    // kw at 0.1 gives 0.4, or 0.3 with the link on.
    extc(st.top + k - 1) = bio.link_water_clarity ? x : x + kw;
  }
}

void light(call_state& st, int64_t c, darray& extc) {
  const darray& h = *host.env.thick;
  bioextinction(st, extc);
  const double io = covered(host.env.i_0, "par_sf", c, c)(c);
  par(st.top) = 0.45 * io * std::exp(-0.001 * extc(st.top));
  // Each cell takes the light of the cell above, dimmed over its own thickness, so the loop must
  // run downwards. With extinction 0.5 and thickness 2 the factor is exp(-1), about 0.37.
  for (int64_t j = st.top + 1; j <= st.bot; ++j) par(j) = par(j - 1) * std::exp(-extc(j) * h(j));
}

// Derives the other bands as fixed shares of par: a value of 43 gives nir 52, uva 4.8 and uvb 0.2.
// With the driver's own profile, light must have filled par for this column first.
void light_bands(const call_state& st) {
  for (int64_t j = st.top; j <= st.bot; ++j) {
    const double p = bio.link_ext_par ? host_light(j) : par(j);
    nir(j) = (p / 0.43) * 0.52;
    uva(j) = (p / 0.43) * 0.048;
    uvb(j) = (p / 0.43) * 0.002;
  }
}

void settle_column(call_state& st) {
  const darray& h = *host.env.thick;
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    const entry_role& r = st.roles[static_cast<size_t>(i - 1)];
    if (r.r != role::state) continue;
    bgm_variable_t* e = nullptr;
    bgm_core::bgm_get_var(i, e);
    // An entry without a mobility starts from rest; the models may then replace the value through
    // bgm_mobility.
    const double w = std::isnan(e->mobility) ? 0.0 : e->mobility;
    for (int64_t j = st.top; j <= st.bot; ++j) ws(j, i) = w;
  }
  for (int32_t k = 1; k <= st.n; ++k) {
    // The view runs across ws for one cell, so its element i belongs to registry entry i.
    bgm_common::bgm_mobility(st.column, k, col_view{ws.ptr(st.top + k - 1, 1), ws.extent(1), n_bgm_vars});
  }
  const col_view hv{const_cast<double*>(h.ptr(st.top)), 1, st.n};
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    if (st.roles[static_cast<size_t>(i - 1)].r != role::state) continue;
    double sum = 0.0;
    // Absolute values keep upward and downward velocities from cancelling out; only a state that
    // stands still in every layer is skipped.
    for (int64_t j = st.top; j <= st.bot; ++j) sum += std::fabs(ws(j, i));
    if (sum > 0.0) settling(st.n, dt, hv, col_view{ws.ptr(st.top, i), 1, st.n}, st.column(i).cell);
  }
}

void calculate_fluxes(call_state& st) {
  const darray& h = *host.env.thick;
  // Only this column's cells are cleared; the other columns' entries in flux are left as they are.
  for (int64_t j = st.top; j <= st.bot; ++j)
    for (int32_t v = 1; v <= n_vars; ++v) flux(v, j) = 0.0;
  st.flux_atm.fill(0.0);
  st.flux_ben.fill(0.0);
  st.flux_rip.fill(0.0);
  bgm_common::bgm_calculate_surface(st.column, 1);
  // Dividing by the thickness turns a flux per area into a rate per volume: 2 over a layer of 0.5
  // gives 4. In a single-layer column the surface exchange counts only if do_2d_atm_flux is on.
  if (bio.do_2d_atm_flux || st.n > 1) {
    for (int32_t v = 1; v <= n_vars; ++v) flux(v, st.top) += st.flux_atm(v) / h(st.top);
  }
  // With zone averaging on, bed fluxes are not worked out per column; fvwq_do_models has them
  // computed per zone between its two passes.
  if (!bio.do_zone_averaging) {
    std::vector<double> before(static_cast<size_t>(n_vars) + 1);
    // Only what the benthic call adds is per area and must be divided by the thickness. With 1
    // before, 5 after and a thickness of 2, the result is 1 + 4 / 2 = 3. In a single-layer column
    // this keeps the surface share from being divided twice.
    for (int32_t v = 1; v <= n_vars; ++v) before[v] = flux(v, st.bot);
    bgm_common::bgm_calculate_benthic(st.column, st.n);
    for (int32_t v = 1; v <= n_vars; ++v) flux(v, st.bot) = before[v] + (flux(v, st.bot) - before[v]) / h(st.bot);
  }
  // Runs after the scaling, so that what the models put into flux here is not divided by a layer
  // thickness.
  for (int32_t k = 1; k <= st.n; ++k) bgm_common::bgm_calculate(st.column, k);
}

// One explicit step from rates taken at the old state: 10 with a rate of -0.001 and dt 900 becomes
// 9.1. The rates must therefore be complete for the column before this is called.
void update(const call_state& st) {
  fv::farray<double, 2>& a = cc();
  for (int64_t j = st.top; j <= st.bot; ++j)
    for (int32_t v = 1; v <= n_vars; ++v) a(v, j) = a(v, j) + dt * flux(v, j);
  for (int32_t r = n_vars + 1; r <= n_vars + n_vars_ben; ++r) a(r, st.bot) = a(r, st.bot) + dt * st.flux_ben(r);
}

// Handles the work that wet and dry columns share and returns wet unchanged, which the caller uses
// to end a dry column's turn.
bool riparian(call_state& st, int64_t c, bool wet) {
  double pc_wet = 1.0;
  if (!wet) {
    bgm_common::bgm_calculate_dry(st.column, 1);
    pc_wet = 0.0;
  }
  bgm_common::bgm_calculate_riparian(st.column, 1, pc_wet);
  double infil = 0.0, shade = 1.0;
  bgm_common::bgm_rain_loss(st.column, 1, infil);
  // With the link off, the host's list keeps the neutral value the step stored beforehand: 0 for
  // rain loss, and likewise 1 for shade.
  if (bio.link_rain_loss) (*host.env.rainloss)(c) = infil;
  bgm_common::bgm_light_shading(st.column, 1, shade);
  if (bio.link_solar_shade) (*host.env.solarshade)(c) = shade;
  return wet;
}

double column_stress(const call_state& st, int64_t c) {
  const env_links& e = host.env;
  const double hb = covered(e.thick, "layer_ht", st.bot, st.bot)(st.bot);
  const double rho = covered(e.density, "density", st.bot, st.bot)(st.bot);
  const double us = covered(e.ustar_bed, "ustar_bed", c, c)(c);
  // Waves count only if both lists are present; otherwise the stress comes from the current alone.
  const bool waves = bio.link_wave_stress && e.wv_uorb && e.wv_t && e.wv_uorb->allocated() && e.wv_t->allocated();
  if (!waves) return stress(hb, rho, us);
  const double u = covered(e.wv_uorb, "wv_uorb", c, c)(c), t = covered(e.wv_t, "wv_t", c, c)(c);
  return stress(hb, rho, us, &u, &t);
}

// The column's cells, checked against the host's cell numbering.
bool column_cells(call_state& st, int64_t c) {
  const fv::farray<int32_t>& sm = *host.surf_map;
  const fv::farray<int32_t>& bm = *host.benth_map;
  st.top = sm(c);
  st.bot = bm(c);
  st.n = static_cast<int32_t>(st.bot - st.top + 1);
  const int64_t cells = std::min(cc().extent(2), ws.extent(1));
  // The views built later are raw pointers with a stride, so a bad cell range has to be stopped
  // here. The limit is the smaller of the cell counts of cc and ws.
  if (st.top < 1 || st.bot < st.top || st.bot > cells) {
    fv_zones::stopit("ERROR: column " + std::to_string(c) + " has surface cell " + std::to_string(st.top) +
                     " and bottom cell " + std::to_string(st.bot) + ", outside the " + std::to_string(cells) +
                     " cells of the water-quality arrays");
  }
  return true;
}

void re_initialize(call_state& st) {
  // Covers every column that all three lists hold, active or not, rather than just the ncols of
  // this step, because it runs only once until the driver is reset.
  const int64_t ncol = std::min({host.env.active->size(), host.surf_map->size(), host.benth_map->size()});
  for (int64_t c = 1; c <= ncol; ++c) {
    column_cells(st, c);
    define_column(st, c);
    for (int32_t k = 1; k <= st.n; ++k) bgm_common::bgm_initialize(st.column, k);
  }
  reinited = true;
}

void fill_nearest(int32_t /*ncols*/) {
  // Without a route table no column has a known nearest wet column.
  nearest_active.fill(0.0);
}

bool is_active(int64_t c) { return fv::is_true((*host.env.active)(c)); }

}  // namespace

// Settling and light finish for all active columns before the second pass begins, so that zone
// averaging sees a consistent state. Inactive columns skip the first pass but still get the dry
// and riparian work of the second.
void fvwq_do_models(int32_t /*ncells*/, int32_t ncols) {
  const env_links& e = host.env;
  if (!host.cc || !host.cc_diag || !host.surf_map || !host.benth_map || !e.active || !e.rainloss || !e.solarshade ||
      !e.biodrag || !e.bioshade || !e.thick) {
    fv_zones::stopit("ERROR: the water-quality step was called before the host arrays were handed over");
  }
  if (ncols > host.surf_map->size() || ncols > host.benth_map->size() || ncols > e.active->size() ||
      ncols > e.rainloss->size() || ncols > e.solarshade->size() || ncols > e.biodrag->size()) {
    fv_zones::stopit("ERROR: the water-quality step was asked for " + std::to_string(ncols) +
                     " columns, more than the host's column lists hold");
  }
  call_state st;
  st.roles = take_roles();
  st.column.allocate(n_bgm_vars);
  st.flux_atm.allocate(n_vars + n_vars_ben);
  st.flux_ben.allocate(n_vars + n_vars_ben);
  st.flux_rip.allocate(n_vars + n_vars_ben);
  darray& extc = *e.bioshade;

  e.rainloss->fill(0.0);
  if (request_nearest) fill_nearest(ncols);
  if (!reinited) re_initialize(st);
  ++thisstep;
  const bool zones = bio.do_zone_averaging && fv_zones::zones_built();
  if (zones) {
    // host_light is passed as a function, so the zones can ask for the light of a cell without
    // knowing how the bands are stored.
    const fv_zones::zone_inputs in{e.active, host.benth_map, e.temp,     e.sal,      e.thick,    e.area,
                                   e.wind,   e.density,      e.bioshade, e.i_0,      e.longwave, e.tss,
                                   e.precip, e.rainloss,     e.air_temp, e.humidity, e.bathy,    &host_light};
    fv_zones::calc_zone_areas(ncols, in, col_taub);
  }

  for (int64_t c = 1; c <= ncols; ++c) {
    if (!is_active(c)) continue;
    column_cells(st, c);
    define_column(st, c);
    settle_column(st);
    check_states(st);
    if (!bio.link_ext_par) light(st, c, covered(&extc, "extc_coef", st.top, st.bot));
    light_bands(st);
  }
  if (zones) {
    fv_zones::copy_to_zone(ncols, cc(), *e.area, *e.active, *host.benth_map);
    fv_zones::compute_zone_benthic_fluxes(n_bgm_vars, dt);
  }

  for (int64_t c = 1; c <= ncols; ++c) {
    column_cells(st, c);
    // Must precede the model calls of this column, since "taub" points at this one shared value.
    col_taub = column_stress(st, c);
    define_column(st, c);
    // Needed here because the riparian work comes before calculate_fluxes clears the lists, and
    // would otherwise start from the previous column's values.
    st.flux_rip.fill(0.0);
    (*e.solarshade)(c) = 1.0;
    (*e.rainloss)(c) = 0.0;
    // A dry column ends here: no rates, no update and no new extinction.
    if (!riparian(st, c, is_active(c))) continue;
    // With n_equil_substep at 3 the counter reads 1, 2, 3, so every third call equilibrates; the
    // last line of this method then sets it back to 0.
    if (thisstep >= bio.n_equil_substep) {
      for (int32_t k = 1; k <= st.n; ++k) bgm_common::bgm_equilibrate(st.column, k);
    }
    calculate_fluxes(st);
    update(st);
    double drag = 0.0;
    bgm_common::bgm_bio_drag(st.column, st.n, drag);
    (*e.biodrag)(c) = bio.link_bottom_drag ? drag : 0.0;
    // Worked out again after the update, so the host receives extinction that matches the new
    // concentrations.
    bioextinction(st, covered(&extc, "extc_coef", st.top, st.bot));
    check_states(st);
  }
  if (zones) fv_zones::copy_from_zone(ncols, cc(), *e.active, *host.benth_map);
  if (thisstep >= bio.n_equil_substep) thisstep = 0;
}

// Upwind transport in equal sub-steps, with positive velocities pointing to the surface. What
// leaves one layer enters its neighbour through the same interface flux, so material is lost only
// through the bed.
void settling(int32_t n, double dt_, const col_view& h, const col_view& w, const col_view& y) {
  double cmax = 0.0;
  for (int32_t k = 1; k <= n - 1; ++k) {
    // Finds the largest share of the distance between layer centres that is crossed in dt. A
    // single layer has no such distance, so cmax stays 0 and one sub-step is used.
    const double hm = 0.5 * (h(k) + h(k + 1));
    cmax = std::max({cmax, std::fabs(w(k)) * dt_ / hm, std::fabs(w(k + 1)) * dt_ / hm});
  }
  // An infinite ratio, as when material moves between two layers of zero thickness, leaves y
  // unchanged.
  if (!std::isfinite(cmax)) return;
  // A ratio of 2.3 gives 3 sub-steps of about 0.77 each. From 99 up the count is held at 100,
  // which also bounds the work and keeps the cast in range.
  const int32_t m = cmax >= 99.0 ? 100 : static_cast<int32_t>(std::floor(cmax)) + 1;
  const double tau = dt_ / m;
  std::vector<double> f(static_cast<size_t>(n) + 1, 0.0);
  for (int32_t s = 1; s <= m; ++s) {
    // f[k - 1] is the flux between layers k - 1 and k, positive upwards, and takes its
    // concentration from the layer the material comes from. All fluxes are set before any y
    // changes, so the result does not depend on the order of layers.
    for (int32_t k = n; k >= 2; --k) f[k - 1] = w(k) > 0.0 ? w(k) * y(k) : w(k) * y(k - 1);
    f[0] = 0.0;
    // Downward motion carries material out through the bed; upward motion brings none in.
    f[n] = w(n) > 0.0 ? 0.0 : w(n) * y(n);
    for (int32_t k = 1; k <= n; ++k) y(k) = y(k) - tau * (f[k - 1] - f[k]) / h(k);
  }
}

double stress(double h, double rho, double ustar, const double* uorb, const double* wvperiod) {
  const double tc = rho * ustar * ustar;
  // Very shallow water or negligible waves give the current stress alone. The limits on velocity
  // and period also keep a above 0, which the division and powers below need.
  if (!uorb || !wvperiod || h < 0.05 || *uorb < 0.001 || *wvperiod < 0.01) return tc;
  const double u = *uorb, t = *wvperiod;
  const double a = u * t / 6.283185307179586;
  const double re = u * a / 1.05e-6;
  const double fws = 0.035 * std::pow(re, -0.16);
  const double fwr = std::exp(5.21 * std::pow(0.001 / a, 0.194) - 5.98);
  // The larger of the two friction factors applies, one falling with re and the other depending on
  // a alone.
  const double fw = std::max(fws, fwr);
  const double tw = 0.5 * rho * fw * u * u * bio.wave_factor;
  // The small constant keeps the quotient defined when both stresses are 0. For tc = 1 and tw = 1
  // the quotient is 0.5, tm about 1.13 and the returned stress about 1.33.
  const double tm = tc * (1.0 + 1.2 * std::pow(tw / (tc + 1e-10 + tw), 3.2));
  return std::sqrt(tm * tm + 0.5 * tw * tw);
}

}  // namespace fv_wq
