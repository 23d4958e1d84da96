// Benthic fluxes: completion of the default and user materials, the material id list, and the
// report's global parameters, default fluxes and per-material fluxes.
#include <algorithm>
#include <array>

#include "libwqm-core/fvwq_report.hpp"

namespace ravlenfv_wq::fvwq_report {
namespace {

using fvwq_type_mod::fvwq_material_ctrl;
using fvwq_type_mod::fvwq_sim_material_type;

/// Largest material id the sediment fluxes of the biogeochemistry configuration hold.
constexpr int32_t max_zone = 100;

// Conditions that the flux and pair tables name, so that one table row serves the completion, the
// default list and the material list alike. active() resolves a tag against the class and the
// model choices of the call.
enum class when { always, carbon, methane, inorganics, n2o, nitrite, organics };

// The class tests are cumulative, so a higher class keeps the fluxes of the lower ones. Class 2
// with carbon choice 0 and nitrogen choice 1, for example, has the carbon, inorganics and n2o
// fluxes, but not methane (needs carbon choice above 0), nitrite (needs nitrogen choice above 1)
// or organics (needs class 3).
bool active(const report_ctx& rc, when w) {
  switch (w) {
    case when::always:
      return true;
    case when::carbon:
      return rc.cls >= 1 && rc.p(2) != -1;
    case when::methane:
      return rc.cls >= 1 && rc.p(2) != -1 && rc.p(2) > 0;
    case when::inorganics:
      return rc.cls >= 2;
    case when::n2o:
      return rc.cls >= 2 && rc.p(4) > 0;
    case when::nitrite:
      return rc.cls >= 2 && rc.p(4) > 1;
    case when::organics:
      return rc.cls >= 3;
  }
  return false;
}

// Maps a constituent number to its record inside the material. The result is a reference, so
// writes through it land in the block itself. Numbers outside 1 to 5 give the organics record,
// which the tables use as number 6.
fvwq_sim_material_type& part(fvwq_material_ctrl& m, int c) {
  switch (c) {
    case 1:
      return m.oxygen;
    case 2:
      return m.carbon;
    case 3:
      return m.silica;
    case 4:
      return m.nitrogen;
    case 5:
      return m.phosphorus;
    default:
      return m.organics;
  }
}

/// One sediment flux: constituent record and slot, the mass factor that converts a catalogue
/// default, when it is simulated, and its report labels.
struct flux_def {
  // Numbered 1 to 6 as part() and flux_variant() read it.
  int constituent;
  // The same position serves the material's realparams and the catalogue variant's default_params,
  // so both must keep one layout.
  int slot;
  // A pointer to member, because the table is constexpr while the factors depend on the unit mode
  // of the call; it is applied as rc.f.*mass.
  float unit_factors::*mass;
  when cond;
  const char* default_label;
  const char* material_label;
};

// Row order is the print order of both flux lists and the index of the per-material table in
// section_benthic. Slots skipped here hold the half-saturations and temperature coefficients of
// the pairs table: nitrogen fluxes sit at 1, 4, 7 and 10 with a pair after each.
constexpr flux_def fluxes[] = {
    {1, 1, &unit_factors::mO, when::always,
     "        Benthic flux of oxygen == ", "            Benthic flux of oxygen == "},
    {2, 1, &unit_factors::mC, when::carbon,
     "        Benthic flux of DIC == ", "            Benthic flux of carbon dioxide == "},
    {2, 4, &unit_factors::mC, when::methane,
     "        Benthic flux of methane == ", "            Benthic flux methane == "},
    {3, 1, &unit_factors::mSi, when::inorganics,
     "        Benthic flux of silica == ", "            Benthic flux silica == "},
    {4, 1, &unit_factors::mN, when::inorganics,
     "        Benthic flux of ammonium == ", "            Benthic flux ammonium == "},
    {4, 4, &unit_factors::mN, when::inorganics,
     "        Benthic flux of nitrate == ", "            Benthic flux nitrate == "},
    {4, 7, &unit_factors::mN2O, when::n2o,
     "        Benthic flux of nitrous oxide == ", "            Benthic flux nitrous oxide == "},
    {4, 10, &unit_factors::mN, when::nitrite,
     "        Benthic flux of nitrite == ", "            Benthic flux nitrite == "},
    {5, 1, &unit_factors::mP, when::inorganics,
     "        Benthic flux of FRP == ", "            Benthic flux FRP == "},
    {6, 1, &unit_factors::mC, when::organics, "        Benthic flux of particulate organic carbon == ",
     "            Benthic flux particulate organic carbon == "},
    {6, 2, &unit_factors::mC, when::organics, "        Benthic flux of dissolved organic carbon == ",
     "            Benthic flux dissolved organic carbon == "},
    {6, 3, &unit_factors::mN, when::organics, "        Benthic flux of particulate organic nitrogen == ",
     "            Benthic flux particulate organic nitrogen == "},
    {6, 4, &unit_factors::mN, when::organics, "        Benthic flux of dissolved organic nitrogen == ",
     "            Benthic flux dissolved organic nitrogen == "},
    {6, 5, &unit_factors::mP, when::organics, "        Benthic flux of particulate organic phosphorus == ",
     "            Benthic flux particulate organic phosphorus == "},
    {6, 6, &unit_factors::mP, when::organics, "        Benthic flux of dissolved organic phosphorus == ",
     "            Benthic flux dissolved organic phosphorus == "},
};

/// The oxygen half-saturation and temperature coefficient of one or more fluxes; the
/// half-saturation default is converted with the concentration factor named (the carbon fluxes'
/// with the carbon factor, with which the carbon group of "bgm.nml" converts them back).
struct pair_def {
  int constituent;
  // Slots hs and tc are completed as a unit: when either value is missing, both are replaced.
  int hs;
  int tc;
  float unit_factors::*conc;
  when cond;
};

// The six organic fluxes share the single pair in slots 7 and 8, while the carbon and nitrogen
// records have one pair per flux. A condition here must match that of the flux it belongs to, or
// the report would show a pair that was not completed.
constexpr pair_def pairs[] = {
    {1, 2, 3, &unit_factors::cO, when::always},     {2, 2, 3, &unit_factors::cC, when::carbon},
    {2, 5, 6, &unit_factors::cC, when::methane},    {3, 2, 3, &unit_factors::cO, when::inorganics},
    {4, 2, 3, &unit_factors::cO, when::inorganics}, {4, 5, 6, &unit_factors::cO, when::inorganics},
    {4, 8, 9, &unit_factors::cO, when::n2o},        {4, 11, 12, &unit_factors::cO, when::nitrite},
    {5, 2, 3, &unit_factors::cO, when::inorganics}, {6, 7, 8, &unit_factors::cO, when::organics},
};

/// The catalogue's benthic-flux variant of a constituent for the class.
const fvwq_type_mod::fvwq_library_model_type& flux_variant(const report_ctx& rc, int c) {
  const auto& lib = rc.ctrl.model_library;
  const int32_t id = rc.sim().benthic_ben_flux_model_ids(c);
  // The explicit reference return type is needed: a deduced one would copy the record, and the
  // function would then return a reference to a temporary.
  const auto pick = [&](const fv::farray<fvwq_type_mod::fvwq_library_model_type>& t)
      -> const fvwq_type_mod::fvwq_library_model_type& {
    // An id outside the table takes the nearest end instead of reading out of bounds: with bounds
    // 0 to 2, id 5 gives record 2 and id -1 gives record 0. The table must hold at least one
    // record, since clamp needs ordered bounds.
    return t(std::clamp<int64_t>(id, t.lbound(), t.ubound()));
  };
  switch (c) {
    case 1:
      return pick(lib.benthic_oxygen_flux_model);
    case 2:
      return pick(lib.benthic_carbon_flux_model);
    case 3:
      return pick(lib.benthic_silica_flux_model);
    case 4:
      return pick(lib.benthic_nitrogen_flux_model);
    case 5:
      return pick(lib.benthic_phosphorus_flux_model);
    default:
      return pick(lib.benthic_organics_flux_model);
  }
}

/// Whether a constituent of the material records is simulated in the class.
bool constituent_active(const report_ctx& rc, int c) {
  // Works per whole record, where active() works per flux; methane, nitrous oxide and nitrite
  // therefore have no case of their own. Silica, nitrogen and phosphorus share the default branch.
  switch (c) {
    case 1:
      return true;
    case 2:
      return active(rc, when::carbon);
    case 6:
      return active(rc, when::organics);
    default:
      return active(rc, when::inorganics);
  }
}

/// Steps 9a to 9e of the completion; false after a refused material id.
bool complete_materials(report_ctx& rc, std::vector<int32_t>& ids) {
  auto& ctrl = rc.ctrl;
  auto& def = *ctrl.default_mat;
  // Stands for no block with id 0; afterwards it only selects the wording of the message.
  int64_t def_id = -9999;
  bool user_mats = false;

  // First pass: the fluxes given in a block whose first id is 0 move into the default record, and
  // the presence of a positive id is noted. With several such blocks the last given value of a
  // flux wins.
  for (int64_t k = 1; k <= ctrl.mat.size(); ++k) {
    auto& blk = ctrl.mat(k);
    if (blk.id(1) == 0) {
      def_id = k;
      for (const auto& fd : fluxes) {
        if (!active(rc, fd.cond)) continue;
        const float v = get(part(blk, fd.constituent).realparams, fd.slot);
        // A missing value is passed over, so it cannot erase one that an earlier block or the
        // default record already holds.
        if (fvwq_cfg_util::given(v)) set(part(def, fd.constituent).realparams, fd.slot, v);
      }
    } else if (blk.id(1) > 0) {
      user_mats = true;
    }
  }

  // Has to follow the block pass, so that the control file's values take precedence over the
  // catalogue's.
  for (const auto& fd : fluxes) {
    if (!active(rc, fd.cond)) continue;
    const auto& v = flux_variant(rc, fd.constituent);
    // The mass factor turns mg into mmol, so dividing by it brings a catalogue value into the
    // user's units. With a factor of 0.03125, 10 mmol/m2/d becomes 320 mg/m2/d; in model-unit mode
    // the factor is 1 and the value stays.
    fill(part(def, fd.constituent).realparams, fd.slot, v.default_params(fd.slot) / rc.f.*fd.mass);
  }
  for (const auto& pd : pairs) {
    if (!active(rc, pd.cond)) continue;
    auto& a = part(def, pd.constituent).realparams;
    // One missing member is enough to take both from the catalogue, so a half-saturation given
    // without its temperature coefficient is replaced too.
    if (!any_missing(a, {pd.hs, pd.tc})) continue;
    const auto& v = flux_variant(rc, pd.constituent);
    set(a, pd.hs, v.default_params(pd.hs) / rc.f.*pd.conc);
    set(a, pd.tc, v.default_params(pd.tc));
  }

  blank();
  if (user_mats) {
    line(def_id == -9999 ? "    WARNING: no default material specified" : "    Default material specified");
    for (int64_t k = 1; k <= ctrl.mat.size(); ++k) {
      auto& blk = ctrl.mat(k);
      // Default blocks were merged above. Blocks with a negative first id are not skipped and are
      // completed along with the user materials.
      if (blk.id(1) == 0) continue;
      // Fluxes are completed one by one, so a block may give some and inherit the rest. After this
      // a flux equal to the default counts as inherited, which section_benthic relies on.
      for (const auto& fd : fluxes)
        if (active(rc, fd.cond))
          fill(part(blk, fd.constituent).realparams, fd.slot,
               get(part(def, fd.constituent).realparams, fd.slot));
      // Pairs pass in both directions, so block order matters. A block with a gap takes the
      // default pair; a block with both values writes them to the default record, where later
      // blocks and the global parameter lines find them. If block 1 has no pair, block 2 gives 60
      // and 1.05 and block 3 has none, block 1 keeps the earlier default while block 3 gets 60 and
      // 1.05.
      for (const auto& pd : pairs) {
        if (!active(rc, pd.cond)) continue;
        auto& a = part(blk, pd.constituent).realparams;
        auto& da = part(def, pd.constituent).realparams;
        if (any_missing(a, {pd.hs, pd.tc})) {
          set(a, pd.hs, get(da, pd.hs));
          set(a, pd.tc, get(da, pd.tc));
        } else {
          set(da, pd.hs, get(a, pd.hs));
          set(da, pd.tc, get(a, pd.tc));
        }
      }
    }
    for (int64_t k = 1; k <= ctrl.mat.size(); ++k) {
      const auto& blk = ctrl.mat(k);
      if (blk.id(1) <= 0) continue;
      // The id list of a block ends at its first negative entry or when the array is full.
      for (int i = 1; i <= fvwq_type_mod::max_material_ids && blk.id(i) >= 0; ++i) {
        const int32_t id = blk.id(i);
        // The per-material table in section_benthic is indexed by id and ends at 100. A refusal
        // returns before wq_mat_ids is rebuilt, but the blocks have been completed by then.
        if (id > max_zone)
          return rc.fail(
              -3, "ERROR: material id " + fvwq_cfg_util::int_txt(id) + " of MATERIAL block " +
                      fvwq_cfg_util::int_txt(k) +
                      " of WQ Module control file is above 100, the largest material id of the sediment "
                      "fluxes");
        // Keeps first-seen order without duplicates: blocks with ids 3, 5 and 5, 7 give 3, 5, 7.
        // The report lists materials in this order.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
    }
  } else {
    line(def_id == -9999 ? "    WARNING: no default or user materials specified"
                         : "    WARNING: no user materials other than default specified");
    // With no positive id present, the blocks left to complete are those with a negative first id.
    // They receive whole default arrays, which replace their own contents.
    for (int64_t k = 1; k <= ctrl.mat.size(); ++k) {
      auto& blk = ctrl.mat(k);
      if (blk.id(1) >= 0) continue;
      // Records of constituents that are not simulated, or whose default array was never
      // allocated, stay as they are.
      for (int c = 1; c <= fvwq_type_mod::n_constituents; ++c)
        if (constituent_active(rc, c) && part(def, c).realparams.allocated())
          part(blk, c).realparams = part(def, c).realparams;
    }
  }
  // Rebuilt from scratch on every successful completion; without user materials the list has
  // length zero.
  ctrl.wq_mat_ids.deallocate();
  ctrl.wq_mat_ids.allocate(static_cast<int64_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) ctrl.wq_mat_ids(static_cast<int64_t>(i) + 1) = ids[i];
  return true;
}

// Must run after complete_materials, because a user block can still change the default record's
// pairs there.
void global_parameters(const report_ctx& rc) {
  const auto& def = *rc.ctrl.default_mat;
  const auto& m = rc.m;
  const char* conc = rc.mgl ? "mg/L" : "mmol/m3";
  auto hs = [&](const char* label, const fv::farray<float>& a, int i) {
    line(label, short_val(get(a, i), conc));
  };
  auto tc = [&](const char* label, const fv::farray<float>& a, int i) { line(label, short_val(get(a, i))); };

  blank();
  line("    Global parameters (specified in constituent model block):");
  hs("        Oxygen half saturation oxygen concentration == ", def.oxygen.realparams, 2);
  tc("        Oxygen temperature coefficient == ", def.oxygen.realparams, 3);
  if (active(rc, when::carbon)) {
    hs("        Carbon dioxide half saturation oxygen concentration == ", def.carbon.realparams, 2);
    tc("        Carbon dioxide temperature coefficient == ", def.carbon.realparams, 3);
  }
  if (active(rc, when::methane)) {
    hs("        Methane half saturation oxygen concentration == ", def.carbon.realparams, 5);
    tc("        Methane temperature coefficient == ", def.carbon.realparams, 6);
  }
  if (active(rc, when::inorganics)) {
    // With the oxygen flag off the half-saturation has no effect, so a note replaces its value;
    // the temperature coefficient is shown either way.
    if (getb(m.silica.pelagic_boolflags, 1))
      hs("        Silica half saturation oxygen concentration == ", def.silica.realparams, 2);
    else
      line("        Silica half saturation oxygen concentration is ignored");
    tc("        Silica temperature coefficient == ", def.silica.realparams, 3);
    // One flag governs both the ammonium and the nitrate line. The nitrous oxide and nitrite
    // half-saturations below are shown without consulting it.
    const bool n_o2 = getb(m.nitrogen.pelagic_boolflags, 5);
    if (n_o2)
      hs("        Ammonium half saturation oxygen concentration == ", def.nitrogen.realparams, 2);
    else
      line("        Ammonium half saturation oxygen concentration is ignored");
    tc("        Ammonium temperature coefficient == ", def.nitrogen.realparams, 3);
    if (n_o2)
      hs("        Nitrate half saturation oxygen concentration == ", def.nitrogen.realparams, 5);
    else
      line("        Nitrate half saturation oxygen concentration is ignored");
    tc("        Nitrate temperature coefficient == ", def.nitrogen.realparams, 6);
    if (active(rc, when::n2o)) {
      hs("        Nitrous oxide half saturation oxygen concentration == ", def.nitrogen.realparams, 8);
      tc("        Nitrous oxide temperature coefficient == ", def.nitrogen.realparams, 9);
    }
    if (active(rc, when::nitrite)) {
      hs("        Nitrite half saturation oxygen concentration == ", def.nitrogen.realparams, 11);
      tc("        Nitrite temperature coefficient == ", def.nitrogen.realparams, 12);
    }
    if (getb(m.phosphorus.pelagic_boolflags, 4))
      hs("        FRP half saturation oxygen concentration == ", def.phosphorus.realparams, 2);
    else
      line("        FRP half saturation concentration is ignored");
    tc("        FRP temperature coefficient == ", def.phosphorus.realparams, 3);
  }
  if (active(rc, when::organics)) {
    if (getb(m.organics.pelagic_boolflags, 4))
      hs("        Organic matter half saturation oxygen concentration == ", def.organics.realparams, 7);
    else
      line("        Organic matter half saturation concentration is ignored");
    tc("        Organic matter temperature coefficient == ", def.organics.realparams, 8);
  }
}

}  // namespace

bool section_benthic(report_ctx& rc) {
  auto& ctrl = rc.ctrl;
  auto& def = *ctrl.default_mat;
  const char* flux_unit = rc.mgl ? "mg/m2/d" : "mmol/m2/d";

  blank();
  line("Benthic flux parameters:");
  std::vector<int32_t> ids;
  // Comes before any parameter line, since those read the completed default record and this call
  // also fills ids. On false the error is already set and the report ends.
  if (!complete_materials(rc, ids)) return false;
  global_parameters(rc);

  blank();
  line("    Default benthic fluxes:");
  line("    Fluxes listed are at 20oC with no influence of oxygen");
  for (const auto& fd : fluxes) {
    if (!active(rc, fd.cond)) continue;
    const float v = get(part(def, fd.constituent).realparams, fd.slot);
    line(fd.default_label, fd.constituent == 1
                               ? fvwq_cfg_util::with_unit(fvwq_cfg_util::flux_num(v), flux_unit)
                               : short_val(v, flux_unit));
  }
  blank();

  // Per flux, the flux of each material id 0 to 100: the default, or the value of the last
  // block that names the id with a flux of its own.
  constexpr size_t n_fluxes = std::size(fluxes);
  std::array<std::vector<float>, n_fluxes> table;
  // 101 entries per flux let a material id serve directly as the index. Rows of inactive fluxes
  // are filled too, but they are neither updated nor printed.
  for (size_t j = 0; j < n_fluxes; ++j)
    table[j].assign(max_zone + 1, get(part(def, fluxes[j].constituent).realparams, fluxes[j].slot));
  for (int64_t k = 1; k <= ctrl.mat.size(); ++k) {
    auto& blk = ctrl.mat(k);
    if (blk.id(1) <= 0) continue;
    // Here the id list ends at the first entry of zero or below.
    for (int i = 1; i <= fvwq_type_mod::max_material_ids && blk.id(i) > 0; ++i) {
      const int32_t id = blk.id(i);
      if (id > max_zone) continue;
      for (size_t j = 0; j < n_fluxes; ++j) {
        if (!active(rc, fluxes[j].cond)) continue;
        const float mv = get(part(blk, fluxes[j].constituent).realparams, fluxes[j].slot);
        const float dv = get(part(def, fluxes[j].constituent).realparams, fluxes[j].slot);
        // Equality marks a flux inherited from the default, so such a block leaves an earlier
        // block's value in place. With default 10, a first block giving 20 for id 5 and a second
        // naming id 5 without this flux, the entry stays 20. The negated comparison also lets a
        // NaN count as different.
        if (!(mv == dv)) table[j][static_cast<size_t>(id)] = mv;
      }
    }
  }

  line("    Materials:");
  line("        Materials not listed below have the default fluxes applied");
  line("        If blank, default fluxes are applied everywhere ");
  line("        Fluxes listed are at 20oC with no influence of oxygen ");
  blank();
  for (int32_t id : ids) {
    line("        Material " + fvwq_cfg_util::int_txt(id) + ": ");
    for (size_t j = 0; j < n_fluxes; ++j)
      if (active(rc, fluxes[j].cond))
        line(fluxes[j].material_label,
             short_val(table[j][static_cast<size_t>(std::clamp(id, 0, max_zone))], flux_unit));
  }
  return true;
}

}  // namespace ravlenfv_wq::fvwq_report
