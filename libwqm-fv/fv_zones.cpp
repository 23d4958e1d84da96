// Material zones and the zone-averaged benthic pass.
#include "libwqm-fv/fv_zones.hpp"

#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_common.hpp"

namespace fv_zones {

// Groups the water columns by material id and runs the benthic calculation once per group on
// averaged conditions. init_zones has to come first, as it maps columns to zones and sizes the
// lists. A step then goes through calc_zone_areas, copy_to_zone, compute_zone_benthic_fluxes and
// copy_from_zone, in that order: copy_to_zone divides by the areas summed just before it, and the
// last pass hands the new benthic state back to the bottom cells. The passes communicate through
// the namespace-level arrays below, so there is one set of zones at a time.
fv::farray<double> zone;
int32_t nzones = 0, nwq_var = 0, nben_var = 0;
double zone_taub = 0.0;
fv::farray<int32_t> zm;
fv::farray<double> zone_mat;
fv::farray<int32_t> zone_count;
fv::farray<double> zone_area, zone_temp, zone_salt, zone_rho, zone_height, zone_extc, zone_tss, zone_par, zone_nir,
    zone_uva, zone_uvb, zone_wind, zone_rain, zone_rainloss, zone_air_temp, zone_humidity, zone_bathy, zone_i_0,
    zone_longwave;
fv::farray<double, 2> zone_cc, zone_cc_diag, flux_pelz, flux_benz;

namespace {

bool built = false;
bool benthic_started = false;  // the zones' benthic state is taken from the columns at the first step

// The averaged lists (means over a zone's active columns), in the order of their inputs.
fv::farray<double>* const averaged[] = {&zone_temp, &zone_salt,     &zone_rho,      &zone_extc,    &zone_tss,
                                        &zone_par,  &zone_wind,     &zone_rain,     &zone_rainloss, &zone_air_temp,
                                        &zone_humidity, &zone_bathy, &zone_i_0,     &zone_longwave};

}  // namespace

void stopit(std::string_view message) {
  // The precision argument bounds the print, because a string_view need not end in a null
  // character.
  std::printf(" %.*s\n", static_cast<int>(message.size()), message.data());
  bgm_core::bgm_stop("Fatal Error");
}

bool zones_built() { return built; }

void reset_for_tests() {
  built = benthic_started = false;
  nzones = nwq_var = nben_var = 0;
  zone_taub = 0.0;
  zone.deallocate();
}

// Zones are numbered in the order their material ids first appear along the columns. Ids 5, 5, 2,
// 5 give known = {5, 2}, zm = 1, 1, 2, 1 and nzones = 2. The first id is read before the loop, so
// at least one column is required.
void init_zones(int32_t ncols, const fv::farray<int32_t, 2>& mat_id, int32_t n_bgm_vars, int32_t n_vars,
                int32_t n_vars_ben) {
  std::vector<int32_t> known;
  zm.allocate(ncols);
  int32_t current = mat_id(1, 1), cur_zone = 1;
  known.push_back(current);
  for (int32_t c = 1; c <= ncols; ++c) {
    const int32_t m = mat_id(1, c);
    // The search runs only where the id differs from the previous column's; a run of equal ids
    // reuses cur_zone.
    if (m != current) {
      size_t z = 0;
      while (z < known.size() && known[z] != m) ++z;
      if (z == known.size()) known.push_back(m);
      current = m;
      cur_zone = static_cast<int32_t>(z) + 1;
    }
    zm(c) = cur_zone;
  }
  nzones = static_cast<int32_t>(known.size());
  zone_mat.allocate(nzones);
  for (int32_t z = 1; z <= nzones; ++z) zone_mat(z) = known[static_cast<size_t>(z - 1)];
  for (fv::farray<double>* l : {&zone_area, &zone_height, &zone_nir, &zone_uva, &zone_uvb}) l->allocate(nzones);
  for (fv::farray<double>* l : averaged) l->allocate(nzones);
  zone_count.allocate(nzones);
  const int32_t ndiag = n_bgm_vars - n_vars > 0 ? n_bgm_vars - n_vars : 0;
  zone_cc.allocate(n_vars + n_vars_ben, nzones);
  zone_cc_diag.allocate(ndiag, nzones);
  flux_pelz.allocate(n_vars, nzones);
  flux_benz.allocate(n_vars + n_vars_ben, nzones);
  nwq_var = n_vars;
  nben_var = n_vars_ben;
  built = true;
  // The new zone_cc holds no benthic state yet, so the next copy_to_zone must load it from the
  // columns.
  benthic_started = false;
}

void calc_zone_areas(int32_t ncols, const zone_inputs& in, double col_taub) {
  for (fv::farray<double>* l : averaged) l->fill(0.0);
  for (fv::farray<double>* l : {&zone_area, &zone_height, &zone_nir, &zone_uva, &zone_uvb}) l->fill(0.0);
  zone_count.fill(0);
  zone_taub = col_taub;
  const fv::farray<double>* per_column[] = {in.wnd, in.rain, in.rainloss, in.air_temp, in.humidity,
                                            in.bathy, in.i_0, in.longwave};
  for (int32_t c = 1; c <= ncols; ++c) {
    if (!fv::is_true((*in.active)(c))) continue;
    const int32_t z = zm(c);
    // Quantities held per cell are taken at the column's bottom cell, as the concentrations are.
    const int64_t b = (*in.benth_map)(c);
    zone_area(z) += (*in.area)(c);
    zone_height(z) += (*in.h)(b);
    const double per_cell[] = {(*in.temp)(b), (*in.salt)(b), (*in.rho)(b), (*in.extcoeff)(b), (*in.tss)(b),
                               in.light(b)};
    // Both loops pair inputs with `averaged` by position: entries 0 to 5 take per_cell and 6 to 13
    // take per_column. Reordering one list without the other would silently mix quantities.
    for (int k = 0; k < 6; ++k) (*averaged[k])(z) += per_cell[k];
    for (int k = 0; k < 8; ++k) (*averaged[6 + k])(z) += (*per_column[k])(c);
    ++zone_count(z);
  }
  for (int32_t z = 1; z <= nzones; ++z) {
    // A zone with no active column keeps its zeros and avoids a division by zero.
    if (zone_count(z) <= 0) continue;
    for (fv::farray<double>* l : averaged) (*l)(z) /= zone_count(z);
    // The other bands are fixed proportions of the mean PAR, so they are derived after the
    // division: a zone_par of 43 gives 52, 4.8 and 0.2.
    zone_nir(z) = (zone_par(z) / 0.43) * 0.52;
    zone_uva(z) = (zone_par(z) / 0.43) * 0.048;
    zone_uvb(z) = (zone_par(z) / 0.43) * 0.002;
  }
}

// Forms area-weighted means: columns of area 1 and 3 holding 8 and 4 give 2 + 3 = 5. The weights
// add up to one only if calc_zone_areas has just run with the same active flags and areas.
void copy_to_zone(int32_t ncols, const fv::farray<double, 2>& cc, const fv::farray<double>& area,
                  const fv::farray<fv::flogical>& active, const fv::farray<int32_t>& benth_map) {
  // The first call also loads the benthic rows. Later calls stop at nwq_var, so zone_cc carries
  // the benthic state from step to step and only the water rows are refreshed.
  const int32_t last = benthic_started ? nwq_var : nwq_var + nben_var;
  for (int32_t z = 1; z <= nzones; ++z)
    for (int32_t v = 1; v <= last; ++v) zone_cc(v, z) = 0.0;
  for (int32_t c = 1; c <= ncols; ++c) {
    if (!fv::is_true(active(c))) continue;
    const int64_t b = benth_map(c);
    const int32_t z = zm(c);
    for (int32_t v = 1; v <= last; ++v) zone_cc(v, z) += cc(v, b) * area(c) / zone_area(z);
  }
  benthic_started = true;
}

// Presents zone z to the models as a column of one cell. The entries point into the zone arrays,
// so what the models write lands there directly, and the arrays must stay allocated while `column`
// is in use. The counters v, sv and d number each kind separately, so rows follow the order in
// which the variables are registered.
void define_column_zone(bgm_core::column_list& column, int32_t z, int32_t n_bgm_vars) {
  int32_t v = 0, sv = 0, d = 0;
  auto one = [](double& x) { return bgm_core::col_view{&x, 1, 1}; };
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    bgm_core::bgm_variable_t* e = nullptr;
    if (!bgm_core::bgm_get_var(i, e)) bgm_core::bgm_stop("Error getting variable info");
    bgm_core::bgm_column_t& col = column(i);
    col = bgm_core::bgm_column_t{};
    if (e->extern_) {
      const std::string n = gen_string::trim_right(e->name);
      struct bind {
        const char* name;
        fv::farray<double>* list;
        bool layer;
      };
      // `layer` selects binding through cell or through cell_sheet. A null list marks taub, which
      // is one scalar shared by all zones.
      static const bind table[] = {
          {"temperature", &zone_temp, true}, {"salinity", &zone_salt, true},     {"density", &zone_rho, true},
          {"layer_ht", &zone_height, true},  {"layer_area", &zone_area, false},  {"rain", &zone_rain, false},
          {"rainloss", &zone_rainloss, false}, {"material", &zone_mat, false},   {"bathy", &zone_bathy, false},
          {"extc_coef", &zone_extc, true},   {"tss", &zone_tss, true},           {"par", &zone_par, true},
          {"nir", &zone_nir, true},          {"uva", &zone_uva, true},           {"uvb", &zone_uvb, true},
          {"sed_zone", &zone_mat, false},    {"wind_speed", &zone_wind, false},  {"par_sf", &zone_i_0, false},
          {"taub", nullptr, false},          {"air_temp", &zone_air_temp, false}, {"humidity", &zone_humidity, false},
          {"longwave", &zone_longwave, false}};
      const bind* hit = nullptr;
      for (const bind& b : table)
        if (n == b.name) hit = &b;
      // stopit does not return, so `hit` is non-null below.
      if (!hit) stopit("ERROR: external variable " + n + " not found.");
      if (!hit->list) {
        col.cell_sheet = &zone_taub;
      } else if (hit->layer) {
        col.cell = one((*hit->list)(z));
      } else {
        col.cell_sheet = hit->list->ptr(z);
      }
    } else if (e->diag) {
      ++d;
      if (e->sheet) {
        col.cell_sheet = zone_cc_diag.ptr(d, z);
      } else {
        col.cell = one(zone_cc_diag(d, z));
      }
    } else if (e->sheet) {
      ++sv;
      // Sheet variables sit after the water rows: with nwq_var = 10, the second one uses row 12 of
      // zone_cc and flux_benz.
      if (e->bot) col.cell_sheet = zone_cc.ptr(nwq_var + sv, z);
      col.flux_ben = flux_benz.ptr(nwq_var + sv, z);
    } else {
      ++v;
      col.cell = one(zone_cc(v, z));
      col.flux_pel = one(flux_pelz(v, z));
      col.flux_ben = flux_benz.ptr(v, z);
    }
  }
}

void compute_zone_benthic_fluxes(int32_t n_bgm_vars, double dt) {
  bgm_core::column_list column(n_bgm_vars);
  for (int32_t z = 1; z <= nzones; ++z) {
    define_column_zone(column, z, n_bgm_vars);
    for (int32_t v = 1; v <= nwq_var; ++v) flux_pelz(v, z) = 0.0;
    // Cleared over water and benthic rows alike, so nothing from the previous step enters the
    // update below.
    for (int32_t v = 1; v <= nwq_var + nben_var; ++v) flux_benz(v, z) = 0.0;
    bgm_common::bgm_calculate_benthic(column, 1);
    // An explicit step for the benthic rows only: a state of 100 with a flux of -0.5 and dt = 10
    // becomes 95. The fluxes of the water rows stay in flux_pelz and flux_benz.
    for (int32_t j = 1; j <= nben_var; ++j) zone_cc(nwq_var + j, z) += dt * flux_benz(nwq_var + j, z);
  }
}

// Every active column of a zone receives the same benthic values; water rows and inactive columns
// are left alone.
void copy_from_zone(int32_t ncols, fv::farray<double, 2>& cc, const fv::farray<fv::flogical>& active,
                    const fv::farray<int32_t>& benth_map) {
  for (int32_t c = 1; c <= ncols; ++c) {
    if (!fv::is_true(active(c))) continue;
    const int64_t b = benth_map(c);
    const int32_t z = zm(c);
    for (int32_t j = 1; j <= nben_var; ++j) cc(nwq_var + j, b) = zone_cc(nwq_var + j, z);
  }
}

}  // namespace fv_zones
