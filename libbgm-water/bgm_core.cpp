// Variable registry and model-list state of the biogeochemistry framework.
#include "libbgm-water/bgm_core.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "foundation/gen_string.hpp"

namespace bgm_core {

// Keeps one process-wide registry through which models and the host share variables by name.
// Registrations and requests go through bgm_create_variable, which finds or appends an entry and
// returns its 1-based index; the caller then sets the flags that tell state, sheet, diagnostic and
// environment entries apart. The current model and prefix have to be set beforehand, since they
// decide the owner, the front of the name and the recorded requester. bgm_init_core empties the
// registry, so indices given earlier no longer hold.
int32_t n_bgm_vars = 0, a_vars = 0;
int32_t n_vars = 0, n_sheet_vars = 0, n_diags = 0, n_sheet_diags = 0;
bool host_has_cell_vel = false;
std::string base_bgm_directory;

bgm_model_data_t* model_list = nullptr;
bgm_model_data_t* last_model = nullptr;
int32_t n_bgm_models = 0;

namespace {

std::vector<bgm_variable_t> all_vars;  // entry i at all_vars[i - 1]; capacity a_vars
bool allocated = false;
bgm_model_data_t* current_model = nullptr;
const std::string* bgm_cur_prefix = nullptr;

constexpr size_t name_len = 64, longname_len = 128, units_len = 24, prefix_len = 4;

bgm_variable_t fresh_entry() {
  bgm_variable_t v;
  v.initial = v.minimum = v.maximum = v.mobility = v.light_extinction = nan_value();
  return v;
}

// The list grows by at least 10 entries, the old ones copied over unchanged.
void extend_allocated_variables(int32_t pcount) {
  // bgm_create_variable asks for one entry when the list is full, so a_vars goes 10, 20, 30.
  const int32_t add = pcount > 10 ? pcount : 10;
  std::vector<bgm_variable_t> grown;
  grown.reserve(static_cast<size_t>(a_vars + add));
  // The entries move to new storage, so a reference or pointer from entry or bgm_get_var must not
  // be held across a call that can add an entry.
  for (auto& v : all_vars) grown.push_back(std::move(v));
  all_vars = std::move(grown);
  a_vars += add;
  allocated = true;
}

void extend_requested(bgm_variable_t& v, const std::string& prefix) {
  const std::string p = gen_string::pad(prefix, prefix_len);
  for (const auto& r : v.req)
    if (r == p) return;
  v.req.push_back(p);
}

bgm_variable_t& entry(int32_t i) { return all_vars[static_cast<size_t>(i - 1)]; }

// Find or create: registrations put the current prefix in front (place false), requests use the
// name as it stands (place true).
int32_t bgm_create_variable(std::string_view name, std::string_view longname, std::string_view units, bool place) {
  std::string full;
  if (bgm_cur_prefix && !place) {
    // With prefix "OXY " a registration of "oxy" becomes "OXY_oxy", while a request has to spell
    // out "OXY_oxy" itself.
    full = gen_string::trim_right(*bgm_cur_prefix) + "_" + std::string(name);
  } else {
    full = std::string(name);
  }
  full = gen_string::fit(full, name_len);
  int32_t i = bgm_find_variable(full);
  // The first mention settles model, longname and units; a later mention of the same name just
  // gets the existing index.
  if (i == 0) {
    if (n_bgm_vars >= a_vars) extend_allocated_variables(n_bgm_vars - a_vars + 1);
    bgm_variable_t v = fresh_entry();
    v.name = full;
    v.model = current_model;
    v.longname = gen_string::fit(longname, longname_len);
    v.units = gen_string::fit(units, units_len);
    all_vars.push_back(std::move(v));
    i = ++n_bgm_vars;
  }
  if (bgm_cur_prefix) extend_requested(entry(i), *bgm_cur_prefix);
  return i;
}

// A given surf picks exactly one side, top for true and bot for false; without it the entry is
// marked bot and top keeps its value.
void set_surface_flags(bgm_variable_t& v, const bool* surf) {
  if (surf) {
    v.top = *surf;
    v.bot = !*surf;
  } else {
    v.bot = true;
  }
}

// NaN means not given and is skipped, so registering a name again without values keeps those
// stored before.
void set_values(bgm_variable_t& v, const var_values& x) {
  if (!std::isnan(x.initial)) v.initial = x.initial;
  if (!std::isnan(x.minimum)) v.minimum = x.minimum;
  if (!std::isnan(x.maximum)) v.maximum = x.maximum;
  if (!std::isnan(x.mobility)) v.mobility = x.mobility;
}

}  // namespace

double nan_value() { return std::numeric_limits<double>::quiet_NaN(); }

int32_t bgm_init_core(std::string_view dname, const bool* have_cell_vel) {
  base_bgm_directory = gen_string::trim_right(dname);
  n_bgm_vars = a_vars = 0;
  n_vars = n_sheet_vars = n_diags = n_sheet_diags = 0;
  all_vars.clear();
  allocated = false;
  // A null have_cell_vel leaves the flag from an earlier call in force.
  if (have_cell_vel) host_has_cell_vel = *have_cell_vel;
  return 0;
}

std::string bgm_working_file(std::string_view name) {
  std::string d = base_bgm_directory;
  if (!d.empty() && d.back() != '/') d += '/';
  return d + std::string(name);
}

void bgm_set_current_model(bgm_model_data_t* model) { current_model = model; }
// Keeps the address, not a copy, so the string must outlive its use as current prefix; null turns
// off both prefixing and the recording of requesters.
void bgm_set_prefix(const std::string* prefix) { bgm_cur_prefix = prefix; }
bgm_model_data_t* bgm_current_model() { return current_model; }

int32_t bgm_define_variable(std::string_view name, std::string_view units, std::string_view longname,
                            const var_values& v) {
  const int32_t i = bgm_create_variable(name, longname, units, false);
  set_values(entry(i), v);
  entry(i).found = true;
  return i;
}

int32_t bgm_define_sheet_variable(std::string_view name, std::string_view units, std::string_view longname,
                                  const var_values& v, const bool* surf) {
  const int32_t i = bgm_create_variable(name, longname, units, false);
  bgm_variable_t& e = entry(i);
  // The NaN makes set_values pass over mobility, so one given in v has no effect on a sheet entry.
  set_values(e, {v.initial, v.minimum, v.maximum, nan_value()});
  e.sheet = e.found = true;
  set_surface_flags(e, surf);
  return i;
}

int32_t bgm_define_diag_variable(std::string_view name, std::string_view units, std::string_view longname) {
  const int32_t i = bgm_create_variable(name, longname, units, false);
  entry(i).diag = entry(i).found = true;
  // Counts calls, not entries; bgm_core_status later overwrites it with a count taken from the
  // registry.
  ++n_diags;
  return i;
}

int32_t bgm_define_sheet_diag_variable(std::string_view name, std::string_view units, std::string_view longname,
                                       const bool* surf, const bool* zavg) {
  const int32_t i = bgm_create_variable(name, longname, units, false);
  bgm_variable_t& e = entry(i);
  e.sheet = e.diag = e.found = true;
  set_surface_flags(e, surf);
  e.zavg = zavg ? *zavg : false;
  e.zavg_req = false;
  ++n_sheet_diags;
  return i;
}

int32_t bgm_provide_global(std::string_view name, std::string_view longname, std::string_view units) {
  const int32_t i = bgm_create_variable(name, longname, units, false);
  entry(i).extern_ = entry(i).found = true;
  return i;
}

int32_t bgm_provide_sheet_global(std::string_view name, std::string_view longname, std::string_view units,
                                 const bool* surf) {
  const int32_t i = bgm_create_variable(name, longname, units, false);
  bgm_variable_t& e = entry(i);
  e.sheet = e.extern_ = e.found = true;
  set_surface_flags(e, surf);
  return i;
}

// A name not yet registered is added with found still false and its index is returned, so the
// request may come before the registration. An environment or sheet entry answers 0.
int32_t bgm_locate_variable(std::string_view name) {
  if (gen_string::is_blank(name)) return 0;
  const int32_t i = bgm_create_variable(name, "", "", true);
  return entry(i).extern_ || entry(i).sheet ? 0 : i;
}

int32_t bgm_locate_sheet_variable(std::string_view name, const bool* update_from_zone) {
  if (gen_string::is_blank(name)) return 0;
  const int32_t i = bgm_create_variable(name, "", "", true);
  // A name first mentioned here is a fresh entry without the sheet flag and also answers 0, so a
  // sheet variable has to be registered before it is requested.
  if (entry(i).extern_ || !entry(i).sheet) return 0;
  if (update_from_zone) entry(i).zavg_req = true;
  return i;
}

int32_t bgm_locate_global(std::string_view name) {
  if (gen_string::is_blank(name)) return 0;
  // The -1 is returned before bgm_create_variable runs, so this request leaves no entry behind.
  if (gen_string::trim_right(name) == "cell_vel" && !host_has_cell_vel) return -1;
  const int32_t i = bgm_create_variable(name, "", "", true);
  entry(i).extern_ = true;
  return i;
}

int32_t bgm_locate_sheet_global(std::string_view name) {
  if (gen_string::is_blank(name)) return 0;
  const int32_t i = bgm_create_variable(name, "", "", true);
  entry(i).sheet = entry(i).extern_ = true;
  return i;
}

int32_t bgm_link(std::string_view name, bool sheet) {
  if (gen_string::is_blank(name)) return 0;
  const std::string n = gen_string::fit(gen_string::trim_right(name), name_len);
  return sheet ? bgm_locate_sheet_variable(n) : bgm_locate_variable(n);
}

bool bgm_get_var(int32_t which, bgm_variable_t*& tvar) {
  if (which >= 1 && which <= n_bgm_vars) {
    tvar = &entry(which);
    return true;
  }
  tvar = nullptr;
  return false;
}

bool bgm_is_const_var(int32_t which) { return which >= 1 && which <= n_bgm_vars && entry(which).const_; }

void bgm_set_const_var(int32_t which) {
  if (which >= 1 && which <= n_bgm_vars) entry(which).const_ = true;
}

// Environment entries are left out of the four counts but not of the returned total: one of them,
// two 3-D states and one sheet diagnostic give n_v 2, n_sd 1 and a result of 4.
int32_t bgm_core_status(int32_t& n_v, int32_t& n_sv, int32_t& n_d, int32_t& n_sd, bool /*logit*/) {
  n_v = n_sv = n_d = n_sd = 0;
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    const bgm_variable_t& e = entry(i);
    if (e.extern_) continue;
    if (!e.diag) {
      ++(e.sheet ? n_sv : n_v);
    } else {
      ++(e.sheet ? n_sd : n_d);
    }
  }
  n_vars = n_v;
  n_sheet_vars = n_sv;
  n_diags = n_d;
  n_sheet_diags = n_sd;
  return n_bgm_vars;
}

// Searches in index order with trailing blanks ignored, so the lowest matching index wins. The
// owner's name is read through the stored pointer, so the models must still exist when this is
// called.
int32_t bgm_find_variable(std::string_view name) {
  if (!allocated) return 0;
  const std::string want = gen_string::trim_right(name);
  for (int32_t i = 1; i <= n_bgm_vars; ++i) {
    const bgm_variable_t& e = entry(i);
    if (gen_string::trim_right(e.name) == want) return i;
    if (e.model &&
        gen_string::trim_right(e.model->bgm_model_name) + "_" + gen_string::trim_right(e.name) == want) {
      return i;
    }
  }
  return 0;
}

std::vector<std::string> bgm_registry_listing() {
  std::vector<std::string> out;
  auto line = [&](const bgm_variable_t& e) {
    std::string l = gen_string::trim_right(e.name);
    l += e.found && e.model ? " " + gen_string::trim_right(e.model->bgm_model_name) : std::string(" ???");
    if (e.extern_) {
      l += "  ---";
    } else if (!e.sheet) {
      l += " 3D ";
    } else {
      l += e.model && e.model->bgm_model_zone_avg ? " SZ " : " 2D ";
    }
    for (const auto& r : e.req) l += " " + gen_string::trim_right(r);
    if (e.zavg_req && !(e.model && e.model->bgm_model_zone_avg)) l += "     (zavg req)";
    out.push_back(l);
  };
  for (int32_t i = 1; i <= n_bgm_vars; ++i)
    if (entry(i).extern_) line(entry(i));
  for (int32_t i = 1; i <= n_bgm_vars; ++i)
    if (!entry(i).extern_ && !entry(i).diag) line(entry(i));
  for (int32_t i = 1; i <= n_bgm_vars; ++i)
    if (!entry(i).extern_ && entry(i).diag) line(entry(i));
  return out;
}

void bgm_stop(std::string_view text) {
  // Flushing the standard output first keeps earlier messages ahead of the STOP text.
  std::fflush(stdout);
  if (!text.empty()) std::fprintf(stderr, "STOP %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(nullptr);
  std::exit(EXIT_FAILURE);
}

}  // namespace bgm_core
