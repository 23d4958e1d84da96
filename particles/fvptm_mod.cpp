// The particle-tracking module: the process-model registry, the control record's initialisation,
// checks and teardown.
#include "particles/fvptm_mod.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "particles/fvptm_detail.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvptm_mod {

// Keeps the table of process models (name, parameter count, routine) and the control record that
// uses it. ctrl_initialise publishes this record through fvptm_class::ctrl and fills the registry.
// fvptm_check_model then turns a category key and a model name into an id and notes the expected
// parameter count, and group_model, root_model and motility_model turn a stored id back into its
// entry. Once groups hold their ids and parameters, fvptm_check_group_parameters logs each choice
// and raises an error where a parameter is still NaN. ctrl_destruct empties the record and returns
// the expected counts to their starting state.
fvptm_ctrl ctrl;

namespace {

using fvlog_mod::message;

// A category of the registry: its key, first entry and entry count, and the base of its slots in
// the expected-parameter table (per group: base + g; motility: base + 20 g + m).
struct category {
  const char* key;
  // Equals the sum of the counts of the categories before it: SETTLINGMODEL starts at 3 + 3 + 3 +
  // 2 = 11.
  int32_t first;
  int32_t count;
  int32_t base;
  // When set, fvptm_check_model needs a group number to find the slot; otherwise base is itself
  // the slot.
  bool per_group;
};

// Flat list in which a model sits at its category's first plus its id. A refill clears it, so
// references handed out by entry must not be kept across ctrl_initialise or ctrl_destruct.
std::vector<fvptm_model_type> registry;

// The sediment catalogue (47 entries), then the particle one, each category's entries in order.
// Settling is called per particle, so its entries carry particle routines (the sediment laws
// through do_settling_sediment); the bed categories' routines are taken from the sediment
// registry by the particle bed.
void fill_registry() {
  // Clearing first makes a repeated call rebuild the same 70 entries instead of appending a second
  // set, which the fixed offsets in categories() would not reach.
  registry.clear();
  const auto add = [](const char* name, int32_t npars, int32_t id, model_proc proc = nullptr, bool w = false,
                      bool l = false) { registry.push_back({id, name, npars, proc, w, l}); };
  // Numbers the entries of one category from 0 and pairs them with routines by position. Once the
  // routines run out, or when none are given, the remaining entries get a null routine, so a
  // routine cannot be left out in the middle of the list without shifting those after it.
  const auto cat = [&](std::initializer_list<std::pair<const char*, int32_t>> list,
                       std::initializer_list<model_proc> procs = {}) {
    int32_t id = 0;
    auto it = procs.begin();
    for (const auto& [n, k] : list) {
      add(n, k, id++, it != procs.end() ? *it : nullptr);
      if (it != procs.end()) ++it;
    }
  };
  cat({{"DEFAULT", 0}, {"FIRST-ORDER", 0}, {"LEGACY", 0}});
  cat({{"KS", 2}, {"VANRIJN04", 0}, {"D50", 2}});
  cat({{"DEFAULT", 0}, {"VANRIJN04", 0}, {"BIJKER", 0}});
  cat({{"NONE", 0}, {"SIMPLE", 2}});
  // Four laws share do_settling_sediment, so the routine alone does not tell which law was chosen;
  // the entry's id does (2 to 5).
  cat({{"NONE", 0}, {"CONSTANT", 1}, {"FLOCCULATION", 6}, {"FLOCCULATION-HINDERED", 7}, {"VANRIJN04", 0},
       {"VANRIJN84", 0}},
      {detail::do_settling_none, detail::do_settling_constant, detail::do_settling_sediment,
       detail::do_settling_sediment, detail::do_settling_sediment, detail::do_settling_sediment});
  cat({{"NONE", 0}, {"MEHTA", 3}, {"MEHTASTOCHASTIC", 3}, {"VANRIJN04", 0}, {"VANRIJN84", 2},
       {"SOULSBY_VANRIJN", 0}, {"BIJKER", 4}});
  cat({{"NONE", 0}, {"WS0", 0}, {"KRONE", 1}, {"KRONESTOCHASTIC", 1}});
  cat({{"NONE", 0}, {"MPM", 3}, {"VANRIJN04", 0}, {"VANRIJN04_TOTAL", 0}, {"MPM_SHIMIZU", 3},
       {"SOULSBY_VANRIJN", 0}, {"SOULSBY_VANRIJN_TOTAL", 0}, {"BIJKER", 4}, {"BIJKER_TOTAL", 4},
       {"WILCOCK_CROWE", 0}});
  cat({{"NONE", 0}, {"CONSTANT", 1}, {"FIRST-ORDER", 1}});
  cat({{"NONE", 0}, {"CONSTANT", 1}, {"SOULSBY", 0}, {"SOULSBY_EGIAZAROFF", 0}});
  cat({{"NONE", 0}, {"VANRIJN04", 11}});
  using namespace detail;
  cat({{"NONE", 0}, {"LOGARITHMIC", 0}}, {do_vel_profile_none, do_vel_profile_log});
  cat({{"NONE", 0}, {"CONSTANT", 1}}, {do_h_dispersion_none, do_h_dispersion_constant});
  cat({{"NONE", 0}, {"CONSTANT", 1}, {"PARABOLIC", 1}, {"HDMODEL", 1}},
      {do_v_dispersion_none, do_v_dispersion_constant, do_v_dispersion_parabolic, do_v_dispersion_hd});
  cat({{"NONE", 0}, {"SIMPLE", 2}}, {do_winddrift_none, do_winddrift_simple});
  cat({{"NONE", 0}, {"STOKES", 2}, {"STOKES_LAGRANGIAN", 2}},
      {do_wavedrift_none, do_wavedrift_stokes, do_wavedrift_stokes_lagrangian});
  // Motility entries are added one by one because they also carry the two flags, which cat leaves
  // false. Their ids are therefore written by hand and must run from 0 in list order, since entry
  // uses the id as an offset.
  add("NONE", 0, 0, do_motility_none, true, true);
  add("VELOCITY", 2, 1, do_motility_vel, true, false);
  add("SPEED,WAVES", 4, 2, do_motility_spdwav, true, false);
  add("SPEED,CURRENTS", 4, 3, do_motility_spdcur, true, false);
  add("SPEED,TARGET", 3, 4, do_motility_spdtarg, true, false);
  // Shares its routine and parameter count with VELOCITY; only the name, the id and the two flags
  // differ.
  add("CRAWL,VELOCITY", 2, 5, do_motility_vel, false, true);
  add("SPEED,PHYSICALS", 6, 6, do_motility_phys, true, false);
  add("SPEED,STAGED", 11, 7, do_motility_staged, true, false);
  cat({{"NONE", 0}, {"LINEAR", 3}}, {do_decay_none, do_decay_linear});
}

// Categories in registry order: the five root ones, the six sediment per-group ones, the particle
// ones (motility after wave drift, decay last).
const std::vector<category>& categories() {
  // Must mirror fill_registry exactly. Adding a model to a category raises its count and shifts
  // the first of every later category; WAVEDRIFTMODEL at 57 with 3 entries puts MOTILITYMODEL at
  // 60. Inserting a category also shifts the positions used by group_cat_index, root_cat_index and
  // motility_model. Per-group bases lie 100 apart, so groups 1 to 100 of SETTLINGMODEL take slots
  // 5 to 104 and EROSIONMODEL begins at 105.
  static const std::vector<category> c = {
      {"CONCENTRATIONPROFILEMODEL", 0, 3, 0, false},
      {"BEDROUGHNESSMODEL", 3, 3, 1, false},
      {"BEDSHEARMODEL", 6, 3, 2, false},
      {"BEDSLUMPINGMODEL", 9, 2, 3, false},
      {"SETTLINGMODEL", 11, 6, 4, true},
      {"EROSIONMODEL", 17, 7, 104, true},
      {"DEPOSITIONMODEL", 24, 4, 204, true},
      {"BEDLOADMODEL", 28, 10, 304, true},
      {"CONSOLIDATIONMODEL", 38, 3, 404, true},
      {"CRITICALSTRESSMODEL", 41, 4, 504, true},
      {"EXTERNALMODEL", 45, 2, 4, false},
      {"VELOCITYPROFILEMODEL", 47, 2, 605, true},
      {"HORIZONTALDISPERSIONMODEL", 49, 2, 705, true},
      {"VERTICALDISPERSIONMODEL", 51, 4, 805, true},
      {"WINDDRIFTMODEL", 55, 2, 905, true},
      {"WAVEDRIFTMODEL", 57, 3, 1005, true},
      {"MOTILITYMODEL", 60, 8, 1185, true},
      {"DECAYMODEL", 68, 2, 1105, true},
  };
  return c;
}

// The match is exact, with no trimming or case folding; null means the key is unknown. The pointer
// stays valid for the whole run because the table is a static constant.
const category* find_category(std::string_view key) {
  for (const auto& c : categories()) {
    if (key == c.key) return &c;
  }
  return nullptr;
}

// Index into categories() of each group category and root category.
constexpr std::array<int32_t, NGROUPCAT> group_cat_index = {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 17};
// The last root category, EXTERNALMODEL, is at 10 because the six per-group sediment categories
// lie between it and the other four. MOTILITYMODEL (16) is in neither index table, as a group can
// hold several motility models.
constexpr std::array<int32_t, NROOTCAT> root_cat_index = {0, 1, 2, 3, 10};

const fvptm_model_type& entry(int32_t cat_index, int32_t id) {
  // Filling on first use lets a lookup work even before ctrl_initialise has run.
  if (registry.empty()) fill_registry();
  const category& c = categories()[cat_index];
  // An id outside the category falls back to its first entry, so the lookup cannot stray into a
  // neighbouring category. For SETTLINGMODEL, id 6 would otherwise read registry[17], the first
  // erosion entry. cat_index itself is not checked.
  if (id < 0 || id >= c.count) id = 0;
  return registry[c.first + id];
}

}  // namespace

const fvptm_model_type& group_model(int32_t cat, int32_t id) { return entry(group_cat_index[cat], id); }
const fvptm_model_type& root_model(int32_t cat, int32_t id) { return entry(root_cat_index[cat], id); }
// 16 is the position of MOTILITYMODEL in categories().
const fvptm_model_type& motility_model(int32_t id) { return entry(16, id); }

const char* group_category_key(int32_t cat) { return categories()[group_cat_index[cat]].key; }

// Looks up the category, then the name within it. Status is 0 when found, -1 for an unknown name,
// -2 for an unknown key and -3 for a missing group or motility number. On failure msg holds the
// reason and exp_npars and id are left untouched; on success msg is not changed.
void fvptm_check_model(std::string_view key, std::string_view name, int32_t& status, std::string& msg,
                       std::optional<int32_t> ngrp, std::optional<int32_t> nmot, std::vector<int32_t>* exp_npars,
                       int32_t* id) {
  if (registry.empty()) fill_registry();
  const category* c = find_category(key);
  if (c == nullptr) {
    status = -2;
    msg = "Specified model_type not supported.";
    return;
  }
  const bool motility = std::string_view(c->key) == "MOTILITYMODEL";
  // Tested before the name because the slot computation below dereferences both optionals.
  // Motility needs the group number as well as the model's number within the group.
  if (c->per_group && (!ngrp || (motility && !nmot))) {
    status = -3;
    msg = motility ? "Optional argument Ngrp_mot must be specified for this model_type"
                   : "Optional argument Ngrp must be specified for this model_type";
    return;
  }
  // Trailing blanks in the given name do not matter, but letter case must agree with the registry.
  const std::string want = gen_string::trim_right(name);
  for (int32_t k = 0; k < c->count; ++k) {
    const fvptm_model_type& e = registry[c->first + k];
    if (e.name != want) continue;
    int32_t slot = c->base;
    // For erosion (base 104), group 2 gives slot 106. For motility (base 1185), group 1 and model
    // 1 give 1185 + 20 + 1 = 1206, just past slot 1205, which is decay's for group 100.
    if (c->per_group) slot += motility ? max_motility * *ngrp + *nmot : *ngrp;
    // A slot outside the table is not recorded, yet the model still counts as found and its id is
    // returned.
    if (exp_npars != nullptr && slot >= 0 && slot < static_cast<int32_t>(exp_npars->size())) {
      (*exp_npars)[slot] = e.npars;
    }
    if (id != nullptr) *id = e.id;
    status = 0;
    return;
  }
  status = -1;
  msg = std::string(key) + " == " + want + ", is not supported.";
}

void fvptm_initialise_model_library(std::vector<int32_t>& exp_npars) {
  fill_registry();
  // Drops counts recorded by earlier fvptm_check_model calls. Slot 1 is the base of
  // BEDROUGHNESSMODEL and registry[3] its first entry, KS, so that slot starts at 2 while the
  // others start at 0.
  exp_npars.assign(exp_npars_size, 0);
  // The root choices start at their first entries: KS roughness expects its two parameters.
  exp_npars[1] = registry[3].npars;
}

// Control ------------------------------------------------------------------------------------

void fvptm_ctrl::ctrl_initialise() {
  // The handle is null until this has run, so the first call has to be made on the record itself
  // and not through the handle.
  fvptm_class::ctrl = &fvptm_mod::ctrl;
  fvptm_initialise_model_library(fvptm_mod::ctrl.exp_npars);
}

bool fvptm_ctrl::ctrl_isactivated() const { return activated; }

// The handle is not reset, so ctrl_isactivated can still be asked through it afterwards and
// answers false.
void fvptm_ctrl::ctrl_destruct() {
  activated = false;
  ngroup = nmat = nscalar = nseed = noutput = 0;
  dtlag = dteul = 0.0f;
  rstfile.clear();
  fvptm_initialise_model_library(exp_npars);
  bedmodel = {};
  groups.clear();
  defmat = {};
  materials.clear();
  seeds.clear();
  outputs.clear();
  // Everything the record owns goes, the group names and nodestrings included.
  groupnames.deallocate();
  obcns.clear();
}

fvptm_ctrl::~fvptm_ctrl() = default;

// Turns group names into 1-based group numbers, in the order given and with repeats kept. Reading
// stops at the first blank name, so "A", "", "B" yields only A. The groups must already be in
// ctrl.groups, and an unknown name raises an error and returns an empty list.
std::vector<int32_t> process_group_namelist(std::span<const std::string> names, std::string_view sub,
                                            std::string_view where) {
  std::vector<int32_t> ids;
  size_t n = 0;
  while (n < names.size() && !gen_string::is_blank(names[n])) ++n;
  // ALL is looked for in a pass of its own, so it wins wherever it stands, and names beside it are
  // not checked.
  for (size_t k = 0; k < n; ++k) {
    if (gen_string::trim_right(names[k]) == "ALL") {
      ids.clear();
      for (int32_t g = 1; g <= static_cast<int32_t>(ctrl.groups.size()); ++g) ids.push_back(g);
      return ids;
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const std::string want = gen_string::trim_right(names[k]);
    int32_t found = 0;
    // Stops at the first match, so of two groups with the same name the earlier one is taken.
    for (size_t g = 0; g < ctrl.groups.size() && found == 0; ++g) {
      if (ctrl.groups[g].name == want) found = static_cast<int32_t>(g) + 1;
    }
    if (found == 0) {
      // Lists the defined groups in the message, so that a misspelt name can be corrected from the
      // log.
      std::string known;
      for (const auto& g : ctrl.groups) known += (known.empty() ? "" : ", ") + g.name;
      fverror_mod::fverr(sub, "Incorrect group name specification, \"" + want + "\"" + std::string(where) +
                                  ": the groups are " + (known.empty() ? "none" : known) + " (or ALL)");
      return {};
    }
    ids.push_back(found);
  }
  return ids;
}

// Checks -------------------------------------------------------------------------------------

namespace {

// NaN marks a parameter that has not been set; an empty vector therefore passes.
bool any_nan(const std::vector<float>& v, size_t n) {
  for (size_t k = 0; k < std::min(n, v.size()); ++k) {
    if (std::isnan(v[k])) return true;
  }
  return false;
}

// Log one category line and test its parameters; false after raising the category's error.
bool check_category(const fvptm_group_ctrl& g, int32_t cat, std::string_view line, std::string_view err) {
  constexpr std::string_view sub = "fvptm_check_group_parameters";
  const fvptm_model_type& m = group_model(cat, g.model_id[cat]);
  message(std::string(line) + "\"" + m.name + "\".", "(a)");
  // Tests the whole vector, not just the first m.npars values, so a NaN beyond the model's own
  // count also fails. The vector has to be sized to the chosen model beforehand.
  if (any_nan(g.pars[cat], g.pars[cat].size())) {
    message("Expecting " + gen_string::int2str_s(m.npars) + " parameters.", "(a)");
    fverror_mod::fverr(sub, fvsed_mod::fvsed_missing_parameters(err, m.name, m.npars, g.pars[cat],
                                                                "group \"" + g.name + "\"", ctrl.ctrlfile));
    return false;
  }
  return true;
}

}  // namespace

// Runs in two passes over the groups, sediment categories first, then particle ones. An error ends
// the pass it occurs in, so at most one sediment and one particle error are raised per call.
void fvptm_check_group_parameters(std::vector<fvptm_group_ctrl>& groups) {
  constexpr std::string_view sub = "fvptm_check_group_parameters";
  // The sediment categories of every group first.
  struct line {
    int32_t cat;
    const char* text;
    const char* err;
  };
  static const line sed_lines[] = {
      {SETTLING, "    Settling model is ", "Settling model parameters have not been properly defined."},
      {EROSION, "    Erosion model is ", "Erosion model parameters have not been properly defined."},
      {DEPOSITION, "    Deposition model is ", "Deposition model parameters have not been properly defined."},
      {BEDLOAD, "    Bedload model is ", "Bedload model parameters have not been properly defined."},
      {CONSOLIDATION, "    Consolidation model is ",
       "Consolidation model parameters have not been properly defined."},
      {CRITICALSTRESS, "    Critical stress model is ",
       "Critical stress model parameters have not been properly defined."},
  };
  for (auto& g : groups) {
    message("", "(a)");
    message("  Processing group \"" + g.name + "\"...", "(a)");
    // Only a warning, since whether the value is needed depends on the models chosen; the checks
    // carry on.
    if (std::isnan(g.d50)) fverror_mod::fvwarn("Depending on group model selection, d50 parameter may need to be set.");
    if (std::isnan(g.rhos)) {
      fverror_mod::fvwarn("Depending on group model selection sediment grain density may need to be set.");
    }
    bool ok = true;
    for (const auto& l : sed_lines) {
      if (!check_category(g, l.cat, l.text, l.err)) {
        ok = false;
        break;
      }
    }
    // Leaves the sediment pass for the remaining groups too, but not the function.
    if (!ok) break;
    message("  Finished processing group \"" + g.name + "\".", "(a)");
  }
  // A sediment-category error stands; the particle categories are still checked and logged.
  for (const auto& g : groups) {
    // Id 0 is NONE in both categories, so one group with a real erosion or deposition model is
    // enough to switch the bed on. With no such group the flag keeps its value.
    if (g.model_id[EROSION] > 0 || g.model_id[DEPOSITION] > 0) ctrl.bed_on = true;
  }
  static const line ptm_lines[] = {
      {VELPROFILE, "    Velocity profile model is ", "Velocity profile model parameters have not been properly defined."},
      {HDISP, "    Horizontal dispersion model is ",
       "Horizontal dispersion model parameters have not been properly defined."},
      {VDISP, "    Vertical dispersion model is ", "Vertical dispersion model parameters have not been properly defined."},
      {WINDDRIFT, "    Wind drift model is ", "Wind drift model parameters have not been properly defined."},
      {WAVEDRIFT, "    Wave drift model is ", "Wave drift model parameters have not been properly defined."},
  };
  for (auto& g : groups) {
    message("", "(a)");
    message("  Processing group \"" + g.name + "\"...", "(a)");
    for (const auto& l : ptm_lines) {
      if (!check_category(g, l.cat, l.text, l.err)) return;
    }
    // k is 1-based because it is both the number shown in the log and the column of mot_pars;
    // mot_ids is 0-based, hence k - 1.
    for (size_t k = 1; k <= g.mot_ids.size(); ++k) {
      const fvptm_model_type& m = motility_model(g.mot_ids[k - 1]);
      message("    " + gen_string::int2str_s(static_cast<int64_t>(k)) + ". Motility model is \"" + m.name + "\".",
              "(a)");
      // Only the rows the model uses are tested, unlike in check_category: for VELOCITY rows 1 and
      // 2 count, and NaN in later rows is ignored.
      for (int32_t i = 1; i <= std::min(m.npars, max_motility); ++i) {
        if (std::isnan(g.mot_pars(i, static_cast<int32_t>(k)))) {
          message("Expecting " + gen_string::int2str_s(m.npars) + " parameters.", "(a)");
          // Collects all the model's values, the NaN ones included, in the vector form that
          // fvsed_missing_parameters takes.
          std::vector<float> given;
          for (int32_t p = 1; p <= std::min(m.npars, max_motility); ++p) {
            given.push_back(g.mot_pars(p, static_cast<int32_t>(k)));
          }
          fverror_mod::fverr(sub, fvsed_mod::fvsed_missing_parameters(
                                      "Motility model (" + gen_string::int2str_s(static_cast<int64_t>(k)) +
                                          ") parameters have not been properly defined.",
                                      m.name, m.npars, given, "group \"" + g.name + "\"", ctrl.ctrlfile));
          return;
        }
      }
    }
    // Decay is checked apart from ptm_lines so that its log line follows the group's motility
    // models.
    if (!check_category(g, DECAY, "    Decay model is ", "decay model parameters have not been properly defined.")) {
      return;
    }
    message("  Finished processing group \"" + g.name + "\".", "(a)");
  }
}

}  // namespace fvptm_mod
