// The sediment control record outside its file reader: the process-model registry, model-name
// lookup, fraction-name lists, the checks of the chosen models, the material merge and the
// record's initialisation and teardown.
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/value_bounds.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

// Holds the run's one control record and the steps that turn parsed sediment settings into
// complete ones. The registry gives each process model an id, a name and a parameter count; a name
// lookup turns a chosen name into its id and files the count in npars, which later sizes the
// placeholder lists of the material merge. NaN marks a value not given throughout: the checks
// refuse lists that still hold one, and the merge fills them from the next source. So
// ctrl_initialise has to run before any lookup, and the lookups before the merge.
fvsed_ctrl ctrl;

namespace {

using fvlog_mod::message;

// The id serves both as array position and as stored id, so chosen() can index a category directly
// with the id that a name lookup returned. The id is not range checked here and must be below the
// array's size.
template <typename M, size_t N, typename P>
void entry(std::array<M, N>& cat, int32_t id, std::string_view name, int32_t np, P proc) {
  M& m = cat[static_cast<size_t>(id)];
  m.id = id;
  m.name = std::string(name);
  m.npars = np;
  m.proc = proc;
}

// One NaN anywhere makes the whole list count as incomplete. An empty list holds none and
// therefore counts as complete, which is right for a model without parameters.
bool any_nan(const std::vector<float>& v) {
  for (float x : v)
    if (std::isnan(x)) return true;
  return false;
}

// An incomplete list is replaced whole by its source (an empty source empties it).
void complete(std::vector<float>& target, const std::vector<float>& source) {
  // Values are not merged one by one: with a target of (0.5, NaN) and a source of (0.1, 0.2) the
  // result is (0.1, 0.2), and the given 0.5 is dropped. This keeps a parameter set from being
  // mixed out of two blocks. A list without NaN is left untouched, even when its length differs
  // from the source's.
  if (any_nan(target)) target = source;
}

std::string quoted(std::string_view s) { return "\"" + gen_string::trim_right(s) + "\""; }

// The names of one category with its count-table entry (fraction offset for fraction ones).
struct category {
  std::string_view key;
  std::vector<const fvsed_model_type*> entries;
  // Index into the parameter-count table. For a per-fraction category it is the place just before
  // the first fraction, because the 1-based fraction number is added to it.
  int32_t entry;
  bool per_fraction;
};

// Gives the differently typed registry arrays one common form through pointers to their base part,
// so that a single loop can search any category. The pointers refer into the library itself and
// hold only as long as it does.
template <typename M, size_t N>
std::vector<const fvsed_model_type*> bases(const std::array<M, N>& a) {
  std::vector<const fvsed_model_type*> v;
  for (const auto& m : a) v.push_back(&m);
  return v;
}

// The single entries take places 1 to 5 of the count table and each per-fraction category a block
// of 100 after them. For fraction 3 the settling count lies at 5 + 3 = 8 and the erosion count at
// 105 + 3 = 108. EXTERNALMODEL can share the number 5 with SETTLINGMODEL because fractions start
// at 1, so the first settling count is at 6. The material merge uses the same offsets as plain
// numbers, so a change here must be made there too.
std::vector<category> categories(const model_library& l) {
  return {{"CONCENTRATIONPROFILEMODEL", bases(l.profile), 1, false},
          {"BEDROUGHNESSMODEL", bases(l.bedrough), 2, false},
          {"BEDSHEARMODEL", bases(l.bedshear), 3, false},
          {"BEDSLUMPINGMODEL", bases(l.bedslump), 4, false},
          {"SETTLINGMODEL", bases(l.settling), 5, true},
          {"EROSIONMODEL", bases(l.erosion), 105, true},
          {"DEPOSITIONMODEL", bases(l.deposition), 205, true},
          {"BEDLOADMODEL", bases(l.bedload), 305, true},
          {"CONSOLIDATIONMODEL", bases(l.consolidation), 405, true},
          {"CRITICALSTRESSMODEL", bases(l.criticalstress), 505, true},
          {"EXTERNALMODEL", bases(l.external), 5, false}};
}

// The chosen record of a category: the one at the stored id (the first for an id out of range).
template <typename M, size_t N>
const M& chosen(const std::array<M, N>& cat, int32_t id) {
  // Id 0 is the fallback: NONE in most categories, DEFAULT for the profile and the bed shear, KS
  // for the bed roughness.
  return cat[id >= 0 && static_cast<size_t>(id) < N ? static_cast<size_t>(id) : 0];
}

// Log one choice; false (with the error raised) when its list holds a NaN.
bool check_choice(std::string_view sub, std::string_view prefix, const fvsed_model_type& m,
                  const std::vector<float>& pars, std::string_view error, std::string_view owner = {}) {
  message(std::string(prefix) + quoted(m.name) + ".", "(a)");
  // Only NaN is looked for; the list's length is not compared with m.npars. A short list is caught
  // when its absent values were stored as NaN.
  if (!any_nan(pars)) return true;
  message("Expecting " + gen_string::int2str_s(m.npars) + " parameters.", "(a)");
  fverror_mod::fverr(sub, fvsed_missing_parameters(error, m.name, m.npars, pars, owner, ctrl.ctrlfile));
  return false;
}

// Builds a list of n values not given, which complete() later replaces. A negative n yields an
// empty list; without the clamp the conversion to size_t would ask for an enormous one.
std::vector<float> nans(int32_t n) { return std::vector<float>(static_cast<size_t>(std::max(n, 0)), nan32); }

}  // namespace

// Writes each registry record at its fixed id and resets the counts, so it can be called again on
// a used library to restore the start state. Parameter counts here decide how many values a
// model's list must have, and names are what the control file is matched against. A new model
// needs a free id within its array; changing an existing id changes what stored choices mean.
void fvsed_initialise_model_library(model_library& l, npars_table& npars, int32_t& n_external_results) {
  entry(l.profile, 0, "DEFAULT", 0, profile_proc{});
  entry(l.profile, 1, "FIRST-ORDER", 0, profile_proc{});
  entry(l.profile, 2, "LEGACY", 0, profile_proc{});
  entry(l.bedrough, 0, "KS", 2, do_bedrough_ks);
  entry(l.bedrough, 1, "VANRIJN04", 0, do_bedrough_vanrijn04);
  entry(l.bedrough, 2, "D50", 2, do_bedrough_d50);
  entry(l.bedshear, 0, "DEFAULT", 0, do_bedshear_default);
  entry(l.bedshear, 1, "VANRIJN04", 0, do_bedshear_vanrijn04);
  entry(l.bedshear, 2, "BIJKER", 0, do_bedshear_bijker);
  entry(l.bedslump, 0, "NONE", 0, do_bedslump_none);
  entry(l.bedslump, 1, "SIMPLE", 2, do_bedslump_simple);
  entry(l.settling, 0, "NONE", 0, do_settling_none);
  entry(l.settling, 1, "CONSTANT", 1, do_settling_constant);
  entry(l.settling, 2, "FLOCCULATION", 6, do_settling_floc);
  entry(l.settling, 3, "FLOCCULATION-HINDERED", 7, do_settling_floc_hind);
  entry(l.settling, 4, "VANRIJN04", 0, do_settling_vanrijn04);
  entry(l.settling, 5, "VANRIJN84", 0, do_settling_vanrijn84);
  entry(l.erosion, 0, "NONE", 0, do_erosion_none);
  entry(l.erosion, 1, "MEHTA", 3, do_erosion_mehta);
  // Shares its routine with MEHTA, as KRONESTOCHASTIC does with KRONE below; only the id and the
  // name tell the two apart.
  entry(l.erosion, 2, "MEHTASTOCHASTIC", 3, do_erosion_mehta);
  entry(l.erosion, 3, "VANRIJN04", 0, do_erosion_vanrijn04);
  entry(l.erosion, 4, "VANRIJN84", 2, do_erosion_vanrijn84);
  entry(l.erosion, 5, "SOULSBY_VANRIJN", 0, do_erosion_soulsby_vanrijn);
  entry(l.erosion, 6, "BIJKER", 4, do_erosion_bijker);
  entry(l.deposition, 0, "NONE", 0, do_deposition_none);
  entry(l.deposition, 1, "WS0", 0, do_deposition_ws0);
  entry(l.deposition, 2, "KRONE", 1, do_deposition_krone);
  entry(l.deposition, 3, "KRONESTOCHASTIC", 1, do_deposition_krone);
  entry(l.bedload, 0, "NONE", 0, do_bedload_none);
  entry(l.bedload, 1, "MPM", 3, do_bedload_mpm);
  entry(l.bedload, 2, "VANRIJN04", 0, do_bedload_vanrijn04);
  entry(l.bedload, 3, "VANRIJN04_TOTAL", 0, do_bedload_vanrijn04_total);
  entry(l.bedload, 4, "MPM_SHIMIZU", 3, do_bedload_mpm_shimizu);
  entry(l.bedload, 5, "SOULSBY_VANRIJN", 0, do_bedload_soulsby_vanrijn);
  entry(l.bedload, 6, "SOULSBY_VANRIJN_TOTAL", 0, do_bedload_soulsby_vanrijn_total);
  entry(l.bedload, 7, "BIJKER", 4, do_bedload_bijker);
  entry(l.bedload, 8, "BIJKER_TOTAL", 4, do_bedload_bijker_total);
  entry(l.bedload, 9, "WILCOCK_CROWE", 0, do_bedload_wilcock_crowe);
  entry(l.consolidation, 0, "NONE", 0, do_consolidation_none);
  entry(l.consolidation, 1, "CONSTANT", 1, do_consolidation_constant);
  entry(l.consolidation, 2, "FIRST-ORDER", 1, do_consolidation_firstorder);
  entry(l.criticalstress, 0, "NONE", 0, do_criticalstress_none);
  entry(l.criticalstress, 1, "CONSTANT", 1, do_criticalstress_constant);
  entry(l.criticalstress, 2, "SOULSBY", 0, do_criticalstress_soulsby);
  entry(l.criticalstress, 3, "SOULSBY_EGIAZAROFF", 0, do_criticalstress_soulsby_egiazaroff);
  entry(l.external, 0, "NONE", 0, external_proc{});
  entry(l.external, 1, "VANRIJN04", 11, do_external_vanrijn04);
  npars.v.fill(0);
  // Before any name is looked up each category stands at id 0, and of those models only the bed
  // roughness KS takes parameters, namely two. Entry 2 is the bed roughness place in the count
  // table, so the cleared table matches the default choices.
  npars(2) = 2;
  n_external_results = 0;
}

// Finds the category by its keyword, then the model by its name within it, and returns at the
// first match. On success ierr is 0 and the count and id go to whichever of npars and model_id
// were passed; on failure both stay as they were and errmsg tells why. The codes are -1 for an
// unknown model name, -2 for an unknown category and -3 for a per-fraction category without a
// fraction number.
void fvsed_check_model(const model_library& lib, std::string_view model_type, std::string_view model_name,
                       int32_t& ierr, std::string& errmsg, const int32_t* ngrp, npars_table* npars,
                       int32_t* model_id) {
  ierr = -999;
  const std::string type = gen_string::fit(model_type, 80), name = gen_string::fit(model_name, 80);
  for (const category& c : categories(lib)) {
    if (!gen_string::equal(type, c.key)) continue;
    // Without the fraction number the count would land at the category's offset, which is the last
    // place of the preceding block.
    if (c.per_fraction && ngrp == nullptr) {
      errmsg = "Optional argument Ngrp must be specified for this model_type";
      ierr = -3;
      return;
    }
    for (const fvsed_model_type* m : c.entries) {
      // A name longer than a registry name never matches.
      if (gen_string::trim_right(name).size() > 30 || !gen_string::equal(name, m->name)) continue;
      if (npars != nullptr) {
        const int32_t e = c.per_fraction ? c.entry + *ngrp : c.entry;
        // The table runs from 1 to 605, the last place being critical stress for fraction 100 (505
        // + 100). An index outside is skipped without an error, and the id is still returned.
        if (e >= 1 && e <= 605) (*npars)(e) = m->npars;
      }
      if (model_id != nullptr) *model_id = m->id;
      ierr = 0;
      return;
    }
    // The category matched but none of its names did, so the search ends here rather than trying
    // further categories.
    errmsg = gen_string::trim_right(type) + " == " + gen_string::trim_right(name) + ", is not supported.";
    ierr = -1;
    return;
  }
  errmsg = "Specified model_type not supported.";
  ierr = -2;
}

// Returns the reason a value is refused, or an empty string when all are acceptable or the keyword
// has no rule. The keyword is compared exactly, so it must arrive in capitals and without padding.
// One bad value refuses the whole list: a D50 list of (0.0002, 200) is refused because 200 is
// above 10 m.
std::string fvsed_value_refusal(std::string_view key, std::span<const float> v) {
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), key) != names.end();
  };
  // a NaN is a value not given (a typed one is refused before)
  const auto any = [&](auto bad) {
    return std::any_of(v.begin(), v.end(), [&](float x) { return !std::isnan(x) && bad(x); });
  };
  if (key == "D50") {
    // The bounds are tested as a negated range, with zero excluded and the upper limit included;
    // an infinite value fails the upper limit.
    if (any([](float x) { return !(x > 0.0f && x <= 10.0f); })) return "a d50 must lie within 0 and 10 m";
  } else if (is({"PARTICLEDENSITY", "DRYDENSITY", "RHODRY"})) {
    if (any([](float x) { return !(x > 0.0f && x <= 1.0e5f); })) return "a density must lie within 0 and 1.0E+05 kg/m3";
  } else if (is({"HORIZONTALDISPERSIONPARAMETERS", "VERTICALDISPERSIONPARAMETERS"})) {
    if (any([](float x) { return !(x >= 0.0f && x <= value_bounds::mixing_max); }))
      return "a dispersion coefficient must lie within 0 and 1.0E+06";
  } else if (is({"WAVEGAMMA", "ZA"})) {
    if (any([](float x) { return !(x > 0.0f); })) return "the value must be greater than 0";
  } else if (is({"UPDATEDT", "MORFAC", "SUSPENDEDLOADSCALE", "BEDLOADSCALE", "ARMOURLAYERTHICKNESS",
                 "DEPOSITIONDEPTHLIMITS", "EROSIONDEPTHLIMITS", "WAVEDEPTHLIMITS", "NONERODABLEMASS",
                 "NONERODIBLEMASS", "LAGRANGIANTIMESTEP", "EULERIANTIMESTEP"})) {
    // Zero is accepted for these keywords, unlike for WAVEGAMMA and ZA above, which must be
    // strictly positive.
    if (any([](float x) { return x < 0.0f; })) return "the value must not be negative";
  }
  return {};
}

// Builds one sentence from the caller's text by dropping its closing full stop and appending the
// counts. With six parameters expected and two of the six entries NaN it reads "...: FLOCCULATION
// takes 6 parameters, 4 given", followed by the owner and the file when these are not empty.
std::string fvsed_missing_parameters(std::string_view error, std::string_view model, int32_t npars,
                                     std::span<const float> pars, std::string_view owner, std::string_view file) {
  std::string e(error);
  if (e.ends_with('.')) e.pop_back();
  const auto given = std::count_if(pars.begin(), pars.end(), [](float x) { return !std::isnan(x); });
  e += ": " + std::string(model) + " takes " + gen_string::int2str_s(npars) + " parameter" + (npars == 1 ? "" : "s") +
       ", " + gen_string::int2str_s(given) + " given";
  if (!owner.empty()) e += " for " + std::string(owner);
  if (!file.empty()) e += " in file " + std::string(file);
  return e;
}

// Turns a list of fraction names into 1-based fraction numbers, in the order given and with
// repeats kept. With fractions SAND and SILT, the list (SILT, SAND) gives (2, 1). An empty list,
// or one that starts with a blank, gives no indices and no error.
void fvsed_process_group_namelist(groups_t groups, std::span<const std::string> names,
                                  std::vector<int32_t>& indices, std::string_view where) {
  constexpr std::string_view sub = "fvsed_process_group_namelist";
  indices.clear();
  size_t count = 0;
  bool all = false;
  for (const std::string& s : names) {
    // The first blank name ends the list, so names after a gap are not read, not even an ALL.
    if (gen_string::is_blank(s)) break;
    if (gen_string::equal(s, "ALL")) all = true;
    ++count;
  }
  // ALL wins wherever it stands among the names, and the others beside it are then not checked.
  if (all) {
    for (size_t g = 1; g <= groups.size(); ++g) indices.push_back(static_cast<int32_t>(g));
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    int32_t found = 0;
    // The search stops at the first fraction of that name, so of two fractions with equal names
    // only the first can be reached.
    for (size_t g = 0; g < groups.size() && found == 0; ++g) {
      if (gen_string::equal(groups[g].name, names[k])) found = static_cast<int32_t>(g + 1);
    }
    if (found == 0) {
      std::string known;
      for (const auto& g : groups) known += (known.empty() ? "" : ", ") + gen_string::trim_right(g.name);
      fverror_mod::fverr(sub, "Incorrect group name specification, " + quoted(names[k]) + std::string(where) +
                                  ": the fractions are " + (known.empty() ? "none" : known) + " (or ALL)");
      // The indices found before the unknown name stay in the list, so after the error it is
      // partial.
      return;
    }
    indices.push_back(found);
  }
}

// Checks the models that belong to the run as a whole, one after the other, and stops at the first
// incomplete list so that one error is raised. The per-fraction models are left to
// fvsed_check_group_parameters.
void fvsed_check_model_parameters(const fvsed_model_ctrl& m, const model_library& l) {
  constexpr std::string_view sub = "fvsed_check_model_parameters";
  if (!check_choice(sub, "    Profile model is ", chosen(l.profile, m.profile_model), m.profile_pars,
                    "Profile model parameters have not been properly defined."))
    return;
  if (!check_choice(sub, "    Bed roughness model is ", chosen(l.bedrough, m.bedrough_model), m.bedrough_pars,
                    "Bed roughness model parameters have not been properly defined."))
    return;
  if (!check_choice(sub, "    Bedshear model is ", chosen(l.bedshear, m.bedshear_model), m.bedshear_pars,
                    "Bedshear model parameters have not been properly defined."))
    return;
  if (!check_choice(sub, "    Bed slumping model is ", chosen(l.bedslump, m.bedslump_model), m.bedslump_pars,
                    "Bed slumping model parameters have not been properly defined."))
    return;
  check_choice(sub, "    \"External\" model is ", chosen(l.external, m.external_model), m.external_pars,
               "\"External\" model parameters have not been properly defined.");
}

// Takes the registry from the module's own record, so the ids in the groups must come from that
// library. An unset d50 or grain density gives only a warning, since whether it is needed depends
// on the models chosen.
void fvsed_check_group_parameters(groups_t groups) {
  constexpr std::string_view sub = "fvsed_check_group_parameters";
  const model_library& l = ctrl.library;
  for (const fvsed_group_ctrl& g : groups) {
    message("  Processing group " + quoted(g.name) + "...", "(/a)");
    if (std::isnan(g.d50)) fverror_mod::fvwarn("Depending on group model selection, d50 parameter may need to be set.");
    if (std::isnan(g.rhos))
      fverror_mod::fvwarn("Depending on group model selection sediment grain density may need to be set.");
    const std::string owner = "fraction " + quoted(g.name);
    // The chain stops at the first failing check, so later models of that fraction are neither
    // logged nor checked, and the return below leaves out the remaining fractions.
    const bool ok =
        check_choice(sub, "    Settling model is ", chosen(l.settling, g.settling_model), g.settling_pars,
                     "Settling model parameters have not been properly defined.", owner) &&
        check_choice(sub, "    Erosion model is ", chosen(l.erosion, g.erosion_model), g.erosion_pars,
                     "Erosion model parameters have not been properly defined.", owner) &&
        check_choice(sub, "    Deposition model is ", chosen(l.deposition, g.deposition_model), g.deposition_pars,
                     "Deposition model parameters have not been properly defined.", owner) &&
        check_choice(sub, "    Bedload model is ", chosen(l.bedload, g.bedload_model), g.bedload_pars,
                     "Bedload model parameters have not been properly defined.", owner) &&
        check_choice(sub, "    Consolidation model is ", chosen(l.consolidation, g.consolidation_model),
                     g.consolidation_pars, "Consolidation model parameters have not been properly defined.", owner) &&
        check_choice(sub, "    Critical stress model is ", chosen(l.criticalstress, g.critical_stress_model),
                     g.critical_stress_pars, "Critical stress model parameters have not been properly defined.", owner);
    if (!ok) return;
    message("  Finished processing group " + quoted(g.name) + ".", "(a)");
  }
}

// Completes the material blocks in order of precedence: a block's own value first, then the
// default material, then the root model and the fractions, then fixed values. The default must be
// completed before the blocks, because they copy from it. The result goes to dm and back into
// materials, and the dry densities are checked last, once every source has been used.
void fvsed_check_material_parameters(fvsed_material_ctrl& dm, std::vector<fvsed_material_ctrl>& materials,
                                     const npars_table& npars, const fvsed_model_ctrl& model, groups_t groups) {
  const size_t ng = groups.size();
  message("  Processing material blocks...", "(/a)");
  // A first id of -1 marks the default block; if several have it, the last one is used. It is
  // copied into dm, so completing the default does not alter the block stored in materials.
  const fvsed_material_ctrl* def = nullptr;
  for (const auto& m : materials)
    if (m.ids[0] == -1) def = &m;
  if (def != nullptr) {
    message("    Processing default material.", "(a)");
    dm = *def;
  } else {
    fverror_mod::fvwarn("No default material has been specified.");
    message("    No default material means that all materials must be explicitly assigned properties.", "(a)");
    message("    A default material block can be specified using 'MATERIAL==DEFAULT'", "(a)");
    message("    Subsequent material blocks can partially overwrite the default material block specifications.",
            "(a)");
    // Without a default block one is built with every list at the length its chosen model needs
    // and filled with NaN, so the completion below treats it like a block that gave nothing. A
    // model without parameters gets an empty list, which already counts as complete.
    dm = fvsed_material_ctrl{};
    dm.ids.fill(-1);
    fvsed_bed_ctrl& b = dm.bed;
    b.bedrough_pars = nans(npars(2));
    b.bedslump_pars = nans(npars(4));
    b.external_pars = nans(npars(5));
    b.groups.resize(ng);
    for (size_t g = 0; g < ng; ++g) b.groups[g].deposition_pars = nans(npars(205 + static_cast<int32_t>(g) + 1));
    b.nlayers = 1;
    fvsed_bedlayer lay;
    lay.dry_density = nans(static_cast<int32_t>(ng));
    lay.mass = nans(static_cast<int32_t>(ng));
    lay.non_erodible_mass = nan32;
    lay.groups.resize(ng);
    for (size_t g = 0; g < ng; ++g) {
      const int32_t f = static_cast<int32_t>(g) + 1;
      // The offsets are those of erosion, bed load, consolidation and critical stress in
      // categories(), and the fraction number f starts at 1.
      lay.groups[g] = {nans(npars(105 + f)), nans(npars(305 + f)), nans(npars(405 + f)), nans(npars(505 + f))};
    }
    b.layers.push_back(lay);
  }
  // The default material from the root model, the fractions and fixed values.
  fvsed_bed_ctrl& d = dm.bed;
  if (dm.material_group < 0) dm.material_group = 1;
  if (std::isnan(d.za)) d.za = 0.01f;
  if (std::isnan(d.suspended_load_scale)) d.suspended_load_scale = 1.0f;
  if (std::isnan(d.bedload_scale)) d.bedload_scale = 1.0f;
  // The two thicknesses are taken as a pair: when either is absent both come from the model.
  if (std::isnan(d.armour_thickness[0]) || std::isnan(d.armour_thickness[1])) d.armour_thickness = model.armour_thickness;
  complete(d.bedrough_pars, model.bedrough_pars);
  complete(d.bedslump_pars, model.bedslump_pars);
  complete(d.external_pars, model.external_pars);
  for (size_t g = 0; g < ng && g < d.groups.size(); ++g) complete(d.groups[g].deposition_pars, groups[g].deposition_pars);
  if (d.nlayers < 2) d.nlayers = 1;
  // Fills a layer that has no default layer to draw on. Masses become zero and model parameters
  // come from the fractions, but the dry density is left alone because no general value exists for
  // it; a NaN there is caught by the check at the end.
  const auto fill_from_fractions = [&](fvsed_bedlayer& lay) {
    if (std::isnan(lay.non_erodible_mass)) lay.non_erodible_mass = 0.0f;
    for (size_t g = 0; g < ng; ++g) {
      if (g < lay.mass.size() && std::isnan(lay.mass[g])) lay.mass[g] = 0.0f;
      if (g >= lay.groups.size()) continue;
      fvsed_layer_group_ctrl& lg = lay.groups[g];
      complete(lg.erosion_pars, groups[g].erosion_pars);
      complete(lg.bedload_pars, groups[g].bedload_pars);
      complete(lg.consolidation_pars, groups[g].consolidation_pars);
      complete(lg.critical_stress_pars, groups[g].critical_stress_pars);
    }
  };
  for (int32_t l = 1; l <= d.nlayers && static_cast<size_t>(l) <= d.layers.size(); ++l) fill_from_fractions(d.layers[l - 1]);
  // Every block onto the default.
  for (fvsed_material_ctrl& m : materials) {
    if (m.material_group < 0) m.material_group = dm.material_group;
    // The ids run up to the first negative entry, at most ten. The default block has none and is
    // skipped, as its completed copy is already in dm.
    int32_t nid = 0;
    while (nid < 10 && m.ids[static_cast<size_t>(nid)] >= 0) ++nid;
    if (nid == 0) continue;
    std::string ids;
    for (int32_t k = 0; k < nid; ++k) ids += (k > 0 ? " " : "") + gen_string::int2str_s(m.ids[static_cast<size_t>(k)]);
    message("    Processing material ID/s: " + ids, "(a)");
    fvsed_bed_ctrl& b = m.bed;
    if (std::isnan(b.za)) b.za = d.za;
    if (std::isnan(b.suspended_load_scale)) b.suspended_load_scale = d.suspended_load_scale;
    if (std::isnan(b.bedload_scale)) b.bedload_scale = d.bedload_scale;
    if (std::isnan(b.armour_thickness[0]) || std::isnan(b.armour_thickness[1])) b.armour_thickness = d.armour_thickness;
    complete(b.bedrough_pars, d.bedrough_pars);
    complete(b.bedslump_pars, d.bedslump_pars);
    complete(b.external_pars, d.external_pars);
    for (size_t g = 0; g < ng && g < b.groups.size() && g < d.groups.size(); ++g)
      complete(b.groups[g].deposition_pars, d.groups[g].deposition_pars);
    if (b.nlayers < 2) b.nlayers = 1;
    for (int32_t l = 1; l <= b.nlayers && static_cast<size_t>(l) <= b.layers.size(); ++l) {
      fvsed_bedlayer& lay = b.layers[static_cast<size_t>(l - 1)];
      // A block may have more layers than the default. With one default layer and a block of
      // three, layer 1 takes the default's values, while layers 2 and 3 are filled straight from
      // the fractions and must give their own dry densities.
      if (static_cast<size_t>(l) > d.layers.size()) {
        fill_from_fractions(lay);
        continue;
      }
      const fvsed_bedlayer& dl = d.layers[static_cast<size_t>(l - 1)];
      if (std::isnan(lay.non_erodible_mass)) lay.non_erodible_mass = dl.non_erodible_mass;
      for (size_t g = 0; g < ng; ++g) {
        if (g < lay.dry_density.size() && g < dl.dry_density.size() && std::isnan(lay.dry_density[g]))
          lay.dry_density[g] = dl.dry_density[g];
        if (g < lay.mass.size() && g < dl.mass.size() && std::isnan(lay.mass[g])) lay.mass[g] = dl.mass[g];
        if (g >= lay.groups.size() || g >= dl.groups.size()) continue;
        complete(lay.groups[g].erosion_pars, dl.groups[g].erosion_pars);
        complete(lay.groups[g].bedload_pars, dl.groups[g].bedload_pars);
        complete(lay.groups[g].consolidation_pars, dl.groups[g].consolidation_pars);
        complete(lay.groups[g].critical_stress_pars, dl.groups[g].critical_stress_pars);
      }
    }
  }
  // A bed layer's thickness is its mass over its dry density: a fraction without one filled the
  // bed with NaN at the first update ("floating point error returned by bed mass update").
  const auto dry_densities = [&](const fvsed_bed_ctrl& b, const std::string& which) {
    for (int32_t l = 1; l <= b.nlayers && static_cast<size_t>(l) <= b.layers.size(); ++l) {
      const fvsed_bedlayer& lay = b.layers[static_cast<size_t>(l - 1)];
      for (size_t g = 0; g < ng && g < lay.dry_density.size(); ++g) {
        // The comparison is also false for NaN, so this one test catches densities that are
        // absent, zero or negative.
        if (lay.dry_density[g] > 0.0f) continue;
        fverror_mod::fverr("fvsed_check_material_parameters",
                           "Dry density of fraction " + quoted(groups[g].name) + " in layer " + gen_string::int2str_s(l) +
                               " of material " + which + " is not given (DRY DENSITY in its LAYER block of file " +
                               ctrl.ctrlfile + "): the layer's thickness is its mass over its dry density");
        return false;
      }
    }
    return true;
  };
  // Only a default block given by the user is checked. The built one has NaN densities by design,
  // and then each material must bring its own.
  if (def != nullptr && !dry_densities(dm.bed, "DEFAULT")) return;
  for (const fvsed_material_ctrl& m : materials) {
    if (m.ids[0] < 0) continue;
    std::string ids;
    for (int32_t k = 0; k < 10 && m.ids[static_cast<size_t>(k)] >= 0; ++k)
      ids += (k > 0 ? ", " : "") + gen_string::int2str_s(m.ids[static_cast<size_t>(k)]);
    if (!dry_densities(m.bed, ids)) return;
  }
  message("  Finished processing material blocks.", "(a)");
}

// Control operations ---------------------------------------------------------------------------

fvsed_ctrl::~fvsed_ctrl() = default;

// Works on the module's record by name rather than on this object, so the handle points to that
// record whichever object the call is made on. The record has static storage, so the handle needs
// no freeing.
void fvsed_ctrl::ctrl_initialise() {
  fvsed_class::ctrl = &fvsed_mod::ctrl;
  fvsed_initialise_model_library(fvsed_mod::ctrl.library, fvsed_mod::ctrl.npars, fvsed_mod::ctrl.n_external_results);
}

// Drops the fractions, materials and model choices and refills the registry, so that names can be
// looked up again without another ctrl_initialise. The handle in fvsed_class is not cleared and
// still points to the record, with activated false.
void fvsed_ctrl_final(fvsed_ctrl& r) {
  r.activated = false;
  r.ngroups = 0;
  r.nmaterials = 0;
  fvsed_initialise_model_library(r.library, r.npars, r.n_external_results);
  r.model = fvsed_model_ctrl{};
  r.groups.clear();
  r.default_material = fvsed_material_ctrl{};
  r.materials.clear();
}

void fvsed_ctrl::ctrl_destruct() { fvsed_ctrl_final(*this); }

bool fvsed_ctrl::ctrl_isactivated() const { return activated; }

bool fvsed_ctrl::ctrl_iscoupledbedrough() const { return bed_roughness_coupling; }

}  // namespace fvsed_mod
