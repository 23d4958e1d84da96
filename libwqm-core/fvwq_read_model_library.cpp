// The build of the model catalogue and the derivation of each simulation class's models,
// variables and diagnostics from the configured variants.
#include "libwqm-core/fvwq_read_model_library.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_catalogue_tables.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq {

namespace {

namespace tables = fvwq_catalogue_tables;
using fvwq_type_mod::fvwq_library_model_type;
using fvwq_type_mod::fvwq_model_library;
using fvwq_type_mod::fvwq_sim_type;
using strings = fv::farray<std::string>;

constexpr float no_factor = -1.0f;  // the catalogue's mark of an entry without a factor

/// The phytoplankton variant of group g, or null for an id outside the table.
const fvwq_library_model_type* group_variant(const fvwq_ctrl_ravlen& ctrl, const fvwq_sim_type* s, int32_t g) {
  // A null class is passed while the catalogue is still being built, and the id then comes from
  // the group's configured setup. Within a class its own list decides, where -1 keeps the group
  // out.
  const int32_t id = s ? s->phyto_model_ids(g) : ctrl.nwq_phy_setup(3, g);
  const auto& t = ctrl.model_library.pelagic_phyto_model;
  if (id < t.lbound() || id > t.ubound()) return nullptr;
  return &t(id);
}

// One class list built from a master list: up to four text fields (codes, names, two unit
// labels; the sediment flux variables have no labels) and their master counterparts.
struct masked_list {
  // Entry i of fields belongs to entry i of master, and entry 1 must be the names in both, because
  // finish looks there to see which positions are taken.
  std::vector<strings*> fields;
  std::vector<const strings*> master;

  void blank() const {
    // Needed before the first copy: finish treats any text that is not empty as a present entry,
    // so leftovers of an earlier build would be counted.
    for (strings* f : fields) f->fill(std::string());
  }
  // Copy the master elements a variant provides to their master positions.
  void copy(const fv::farray<int32_t>& provided) const {
    // Only the sign of an entry matters. The index k serves the variant, the master list and the
    // class list alike, so several constituents can be copied into one list, each at its own
    // positions.
    for (int64_t k = 1; k <= provided.size(); ++k) {
      if (provided(k) < 0) continue;
      for (size_t i = 0; i < fields.size(); ++i) (*fields[i])(k) = (*master[i])(k);
    }
  }
  // Positions of the present entries, then every field compacted to the front in order.
  void finish(int32_t count, fv::farray<int32_t>& pos) const {
    // The positions must be taken before the fields are compacted, since compaction loses the
    // master index. With entries at master positions 1 and 4 and a count of 2, pos becomes 1, 4
    // and the two texts move to places 1 and 2.
    const strings& names = *fields[1];
    int32_t j = 0;
    for (int64_t k = 1; k <= names.size() && j < count; ++k) {
      if (!names(k).empty()) pos(++j) = static_cast<int32_t>(k);
    }
    for (strings* f : fields) {
      // Each field is compacted by its own empty texts. The fields stay aligned only as long as a
      // present entry has text in all of them, so a master entry must not leave a label empty.
      std::stable_partition(f->begin(), f->end(), [](const std::string& s) { return !s.empty(); });
      for (int64_t k = count + 1; k <= f->size(); ++k) (*f)(k).clear();
    }
  }
};

// The classes' procedures, sharing the builder's context: the control object and its catalogue.
struct class_builder {
  // The builder owns neither object, and both must outlive it. As these are references, const
  // methods can still write through them, which phyto_vars does with the factor tables.
  fvwq_ctrl_ravlen& ctrl;
  fvwq_model_library& lib;

  // Pelagic and benthic-flux variant tables by constituent slot.
  const fv::farray<fvwq_library_model_type>& pelagic_table(int slot) const {
    switch (slot) {
      case 1: return lib.pelagic_oxygen_model;
      case 2: return lib.pelagic_carbon_model;
      case 3: return lib.pelagic_silica_model;
      case 4: return lib.pelagic_nitrogen_model;
      case 5: return lib.pelagic_phosphorus_model;
      default: return lib.pelagic_organics_model;
    }
  }
  const fv::farray<fvwq_library_model_type>& flux_table(int slot) const {
    switch (slot) {
      case 1: return lib.benthic_oxygen_flux_model;
      case 2: return lib.benthic_carbon_flux_model;
      case 3: return lib.benthic_silica_flux_model;
      case 4: return lib.benthic_nitrogen_flux_model;
      case 5: return lib.benthic_phosphorus_flux_model;
      default: return lib.benthic_organics_flux_model;
    }
  }
  // The variant in a slot, or null when the slot is out of the class (or names no variant).
  static const fvwq_library_model_type* in_slot(const fv::farray<fvwq_library_model_type>& t, int32_t id) {
    // A negative id means that the slot is closed and is refused whatever the table's lower bound;
    // the bounds then catch an id that no variant has.
    if (id < 0 || id < t.lbound() || id > t.ubound()) return nullptr;
    return &t(id);
  }
  const fvwq_library_model_type* pelagic(const fvwq_sim_type& s, int slot) const {
    return in_slot(pelagic_table(slot), s.pelagic_model_ids(slot));
  }
  const fvwq_library_model_type* flux(const fvwq_sim_type& s, int slot) const {
    return in_slot(flux_table(slot), s.benthic_ben_flux_model_ids(slot));
  }
  // Constituent slots in the order their lists are copied: oxygen; carbon (class 1 on); silica,
  // nitrogen, phosphorus (class 2 on); organics (class 3).
  static int first_class(int slot) { return slot == 1 ? 0 : slot == 2 ? 1 : slot <= 5 ? 2 : 3; }

  void set_nwqsimmodels(fvwq_sim_type& s) const {
    auto take = [](fv::farray<int32_t>& slot_ids, const fv::farray<int32_t>& configured) {
      // A 0 in the template means that the slot belongs to the class and takes the configured
      // variant, while -1 stays. With nitrogen configured as 2, the nitrogen slot of INORGANICS
      // turns from 0 into 2 and its organics slot remains -1. A configured -1 closes an open slot
      // too.
      for (int64_t k = 1; k <= slot_ids.size(); ++k)
        if (slot_ids(k) == 0) slot_ids(k) = configured(k);
    };
    take(s.pelagic_model_ids, ctrl.wq_model_ids.pelagic);
    take(s.ptmbgc_model_ids, ctrl.wq_model_ids.ptm);
    take(s.benthic_ben_flux_model_ids, ctrl.wq_model_ids.ben_flux);
    take(s.benthic_model_ids, ctrl.wq_model_ids.ben);
  }

  static int32_t present(const fv::farray<int32_t>& ids) {
    int32_t n = 0;
    // Variant 0 is a real model, so the test is >= 0 and only negative ids are left out.
    for (int32_t v : ids) n += v >= 0;
    return n;
  }

  void get_nwqsimmodels(fvwq_sim_type& s) const {
    s.nwqpelmods = present(s.pelagic_model_ids);
    // This is the number of configured groups in each class, also in those below class 2 whose
    // group ids are all -1.
    s.nwqphymods = ctrl.nwq_phy;
    s.nwqptmmods = present(s.ptmbgc_model_ids);
    s.nwqbenflxmods = present(s.benthic_ben_flux_model_ids);
    s.nwqbenmods = present(s.benthic_model_ids);
  }

  void get_nwqsimmodelnames(fvwq_sim_type& s) const {
    for (auto* f : {&s.wqpelmodnames, &s.wqptmmodnames, &s.wqbenflxmodnames, &s.wqbenmodnames}) f->fill(std::string());
    s.wqphymodnames.allocate(ctrl.nwq_phy);
    for (int k = 1; k <= fvwq_type_mod::n_slots; ++k) {
      // Each name is first put at its constituent's slot. Gaps left by closed slots are removed
      // further down, with the counts from get_nwqsimmodels, which therefore has to run first.
      if (s.pelagic_model_ids(k) >= 0) s.wqpelmodnames(k) = lib.ordered_pel_model_names(k);
      if (s.ptmbgc_model_ids(k) >= 0) s.wqptmmodnames(k) = lib.ordered_ptm_model_names(k);
      if (s.benthic_ben_flux_model_ids(k) >= 0) s.wqbenflxmodnames(k) = lib.ordered_ben_flux_model_names(k);
    }
    if (s.benthic_model_ids(1) >= 0) s.wqbenmodnames(1) = lib.ordered_ben_model_names(1);
    // The group names are the same for every class and must have been filled in the catalogue
    // before the classes are built.
    if (lib.ordered_phy_model_names.allocated()) {
      s.wqphymodnames = lib.ordered_phy_model_names;
    } else {
      s.wqphymodnames.deallocate();
    }
    auto compact = [](strings& f, int32_t count) {
      std::stable_partition(f.begin(), f.end(), [](const std::string& x) { return !x.empty(); });
      for (int64_t k = count + 1; k <= f.size(); ++k) f(k).clear();
    };
    compact(s.wqpelmodnames, s.nwqpelmods);
    // This list has no fixed length, so instead of clearing its tail it is rebuilt with exactly as
    // many elements as there are names.
    if (s.wqphymodnames.allocated()) {
      strings kept;
      int32_t n = 0;
      for (const auto& x : s.wqphymodnames) n += !x.empty();
      kept.allocate(n);
      int32_t j = 0;
      for (const auto& x : s.wqphymodnames)
        if (!x.empty()) kept(++j) = x;
      s.wqphymodnames = std::move(kept);
    }
    compact(s.wqptmmodnames, s.nwqptmmods);
    compact(s.wqbenflxmodnames, s.nwqbenflxmods);
    if (s.nwqbenmods == 0) s.wqbenmodnames(1).clear();
  }

  // Phytoplankton variables of the groups (classes 2 and 3).
  void phyto_vars(fvwq_sim_type& s) const {
    int32_t j = 0;
    for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
      const fvwq_library_model_type* m = group_variant(ctrl, &s, g);
      // A group without a usable variant adds no variables, and the numbering of the following
      // groups closes up over it.
      if (m == nullptr) continue;
      // A setup value of 3 adds the density variable. The diagnostics below test for 3 or more, so
      // a group with a higher value gets a vertical velocity but no density.
      const int32_t c = m->nwqphyvars + (ctrl.nwq_phy_setup(1, g) == 3 ? 1 : 0);
      // Concentration, then the density of a Stokes group, then the internal nutrients.
      static constexpr int order[5][4] = {{0}, {1}, {1, 4}, {1, 2, 3}, {1, 4, 2, 3}};
      // The order table has rows up to 4, so any other count is skipped before it is used as an
      // index.
      if (c < 1 || c > 4) continue;
      const std::string group = "PHYTO_" + gen_string::trim_right(ctrl.nwq_phy_names(g));
      for (int i = 0; i < c; ++i) {
        // Row c gives the master entry for each place. A variant with three variables plus density
        // has c = 4 and takes entries 1, 4, 2, 3, which puts the density second, ahead of the
        // nutrients.
        const int t = order[c][i];
        ++j;
        s.wqphyvarcodes(j) = group + gen_string::trim_right(lib.ordered_phy_var_codes(t));
        s.wqphyvarnames(j) = group + gen_string::trim_right(lib.ordered_phy_var_names(t));
        s.wqphyvarunitsug(j) = gen_string::trim_right(lib.ordered_phy_var_unit_labels_ug(t));
        s.wqphyvarunitsmm(j) = gen_string::trim_right(lib.ordered_phy_var_unit_labels_mm(t));
      }
      // The factor tables are shared by all classes, so the shift may happen only once, here in
      // class 2. A row a, n, p becomes a, 1, n, p; repeating it in class 3 would give a, 1, 1, n
      // and lose p.
      if (s.id == 2 && (c == 2 || c == 4)) {
        // The group's factor rows follow its variables: the density needs no conversion.
        for (auto* row : {&lib.ordered_phy_var_conv_mm_to_ug, &lib.ordered_phy_var_conv_ug_to_mm}) {
          if (c == 2) {
            (*row)(g, 2) = 1.0f;
          } else {
            // Both factors are saved first, because the assignments below overwrite places 2 and 3
            // before they are moved.
            const float n = (*row)(g, 2), p = (*row)(g, 3);
            (*row)(g, 2) = 1.0f;
            (*row)(g, 3) = n;
            (*row)(g, 4) = p;
          }
        }
      }
    }
    s.nwqphyvars = j;
    // The group list is built without gaps, so its positions simply count up and no compaction is
    // needed.
    for (int32_t k = 1; k <= j; ++k) s.wqphyvarpos(k) = k;
  }

  void get_nwqsimvars(fvwq_sim_type& s) const {
    const masked_list pel{{&s.wqpelvarcodes, &s.wqpelvarnames, &s.wqpelvarunitsmg, &s.wqpelvarunitsmm},
                          {&lib.ordered_pel_var_codes, &lib.ordered_pel_var_names,
                           &lib.ordered_pel_var_unit_labels_mg, &lib.ordered_pel_var_unit_labels_mm}};
    const masked_list flx{{&s.wqbenflxvarcodes, &s.wqbenflxvarnames},
                          {&lib.ordered_ben_flux_var_codes, &lib.ordered_ben_flux_var_names}};
    // The counts are sums and the lists are filled piece by piece, so everything is emptied before
    // the loop over the slots; a repeated build then starts afresh.
    pel.blank();
    for (auto* f : {&s.wqphyvarcodes, &s.wqphyvarnames}) f->fill(std::string());
    flx.blank();
    s.wqbenvarcodes(1).clear();
    s.wqbenvarnames(1).clear();
    s.nwqpelvars = s.nwqphyvars = s.nwqbenflxvars = s.nwqbenvars = 0;

    for (int slot = 1; slot <= fvwq_type_mod::n_slots; ++slot) {
      if (s.id < first_class(slot)) continue;
      // A null variant here is a closed slot, such as carbon when it is switched off. Neither
      // texts nor counts are added for it.
      if (const auto* m = pelagic(s, slot)) {
        pel.copy(m->pelagic_var_ids);
        // The variant's count must equal the number of its ids that are not negative, because
        // finish records that many positions and clears everything behind them.
        s.nwqpelvars += m->nwqpelvars;
      }
      if (const auto* m = flux(s, slot)) {
        flx.copy(m->benthic_ben_flux_var_ids);
        s.nwqbenflxvars += m->nwqbenflxvars;
      }
    }
    if (s.id >= 2) phyto_vars(s);
    if (s.benthic_model_ids(1) >= 0) s.nwqbenvars = lib.benthic_seagrass_model(0).nwqbenvars;

    // Compaction has to wait for the last slot, since copy works with master positions. The final
    // order is therefore that of the master list and not that of the loop.
    pel.finish(s.nwqpelvars, s.wqpelvarpos);
    flx.finish(s.nwqbenflxvars, s.wqbenflxvarpos);
  }

  void get_nwqsimdiag(fvwq_sim_type& s) const {
    const masked_list pel{
        {&s.wqpeldiagvarcodes, &s.wqpeldiagvarnames, &s.wqpeldiagvarunitsmg, &s.wqpeldiagvarunitsmm},
        {&lib.ordered_pel_diag_codes, &lib.ordered_pel_diag_names, &lib.ordered_pel_diag_unit_labels_mg,
         &lib.ordered_pel_diag_unit_labels_mm}};
    const masked_list flx{
        {&s.wqbenflxdiagvarcodes, &s.wqbenflxdiagvarnames, &s.wqbenflxdiagvarunitsmg, &s.wqbenflxdiagvarunitsmm},
        {&lib.ordered_ben_flux_diag_codes, &lib.ordered_ben_flux_diag_names,
         &lib.ordered_ben_flux_diag_unit_labels_mg, &lib.ordered_ben_flux_diag_unit_labels_mm}};
    pel.blank();
    for (auto* f : {&s.wqphydiagvarcodes, &s.wqphydiagvarnames, &s.wqphysumdiagvarcodes, &s.wqphysumdiagvarnames}) {
      f->fill(std::string());
    }
    flx.blank();
    s.wqbendiagvarcodes(1).clear();
    s.wqbendiagvarnames(1).clear();
    s.nwqpeldiag = s.nwqphydiag = s.nwqbenflxdiag = s.nwqbendiag = 0;

    for (int slot = 1; slot <= fvwq_type_mod::n_slots; ++slot) {
      if (s.id < first_class(slot)) continue;
      if (const auto* m = pelagic(s, slot)) {
        pel.copy(m->pelagic_diag_ids);
        s.nwqpeldiag += m->nwqpeldiag;
      }
      // The flux variant is looked up separately, so its slot may be open or closed independently
      // of the pelagic one.
      if (const auto* m = flux(s, slot)) {
        flx.copy(m->benthic_ben_flux_diag_ids);
        s.nwqbenflxdiag += m->nwqbenflxdiag;
      }
    }
    if (s.id >= 2) {
      int32_t j = 0;
      for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
        const fvwq_library_model_type* m = group_variant(ctrl, &s, g);
        if (m == nullptr) continue;
        // Stokes and motile groups add their vertical velocity, the last template entry.
        const int32_t t = std::min(m->nwqphydiag + (ctrl.nwq_phy_setup(1, g) >= 3 ? 1 : 0), fvwq_type_mod::n_phy_diags);
        const std::string group = "PHYTO_" + gen_string::trim_right(ctrl.nwq_phy_names(g));
        // The first t template entries are used, so the extra velocity entry is reached only if
        // the variant's own count ends just before it. The cap keeps k inside the template.
        for (int k = 1; k <= t; ++k) {
          ++j;
          s.wqphydiagvarcodes(j) = group + gen_string::trim_right(lib.ordered_phy_diag_codes(k));
          s.wqphydiagvarnames(j) = group + gen_string::trim_right(lib.ordered_phy_diag_names(k));
          s.wqphydiagvarunitsug(j) = gen_string::trim_right(lib.ordered_phy_diag_unit_labels_ug(k));
          s.wqphydiagvarunitsmm(j) = gen_string::trim_right(lib.ordered_phy_diag_unit_labels_mm(k));
        }
      }
      s.nwqphydiag = j;
      for (int32_t k = 1; k <= j; ++k) s.wqphydiagpos(k) = k;

      // The community diagnostics come from variant 0, which stands for all groups together, and
      // they are listed once per class without a group prefix.
      const int32_t n = lib.pelagic_phyto_model(0).nwqphysumdiag;
      const int32_t listed = std::min(n, fvwq_type_mod::n_phy_sum_diags);
      for (int32_t k = 1; k <= listed; ++k) {
        s.wqphysumdiagvarcodes(k) = gen_string::trim_right(lib.ordered_phy_sum_diag_codes(k));
        s.wqphysumdiagvarnames(k) = gen_string::trim_right(lib.ordered_phy_sum_diag_names(k));
        s.wqphysumdiagvarunitsug(k) = gen_string::trim_right(lib.ordered_phy_sum_diag_unit_labels_ug(k));
        s.wqphysumdiagvarunitsmm(k) = gen_string::trim_right(lib.ordered_phy_sum_diag_unit_labels_mm(k));
        s.wqphysumdiagpos(k) = k;
      }
      s.nwqphysumdiag = n;
    }
    if (s.benthic_model_ids(1) >= 0) s.nwqbendiag = lib.benthic_seagrass_model(0).nwqbendiag;

    pel.finish(s.nwqpeldiag, s.wqpeldiagpos);
    flx.finish(s.nwqbenflxdiag, s.wqbenflxdiagpos);
    // The flux diagnostics join the total only after both lists are finished, as pel.finish needs
    // the pelagic count alone. With 10 pelagic and 3 flux entries the total is 13, while
    // wqpeldiagpos has received ten positions and the other three are in wqbenflxdiagpos.
    s.nwqpeldiag += s.nwqbenflxdiag;
  }
};

void set_row(fv::farray<float, 2>& table, int32_t g, float value) {
  for (int64_t k = 1; k <= table.extent(2); ++k) table(g, k) = value;
}

}  // namespace

void fvwq_read_model_library(fvwq_ctrl_ravlen& ctrl) {
  auto& lib = ctrl.model_library;
  open_log();
  write_msg(" ");
  write_msg("Reading ravlenfv wq model libraries...");

  // The variants have to be in place before anything below calls group_variant, which returns
  // pointers into these tables.
  tables::fill_surface_tables(lib);
  tables::fill_variants(lib, ctrl.nwqphysummassdiag);
  tables::fill_pelagic_factors(lib);

  // Per-group factors, copied from each group's variant.
  for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
    // Whole rows are marked first, so entries beyond a variant's own count, and all entries of a
    // group without a variant, keep the mark.
    for (auto* t : {&lib.ordered_phy_var_conv_mm_to_ug, &lib.ordered_phy_var_conv_ug_to_mm,
                    &lib.ordered_phy_diag_conv_mm_to_ug, &lib.ordered_phy_diag_conv_mm_to_mm}) {
      set_row(*t, g, no_factor);
    }
    const fvwq_library_model_type* m = group_variant(ctrl, nullptr, g);
    if (m == nullptr) continue;
    // The variant's count is capped by the table width, since k indexes both the variant's factors
    // and the row.
    for (int k = 1; k <= std::min<int32_t>(m->nwqphyvars, fvwq_type_mod::n_phy_vars); ++k) {
      lib.ordered_phy_var_conv_mm_to_ug(g, k) = m->convert_phy_mm_to_ug(k);
      lib.ordered_phy_var_conv_ug_to_mm(g, k) = m->convert_phy_ug_to_mm(k);
    }
    for (int k = 1; k <= std::min<int32_t>(m->nwqphydiag, fvwq_type_mod::n_phy_diags); ++k) {
      lib.ordered_phy_diag_conv_mm_to_ug(g, k) = m->convert_phy_diag_mm_to_ug(k);
      lib.ordered_phy_diag_conv_mm_to_mm(g, k) = m->convert_phy_diag_mm_to_mm(k);
    }
  }
  // Community factors, only with at least one group.
  lib.ordered_phy_sum_diag_conv_mm_to_ug.fill(no_factor);
  // Without groups the community factors keep the mark set just above.
  if (ctrl.nwq_phy >= 1) {
    const auto& community = lib.pelagic_phyto_model(0);
    const int32_t n = std::min(community.nwqphysumdiag, fvwq_type_mod::n_phy_sum_diags);
    for (int k = 1; k <= n; ++k) lib.ordered_phy_sum_diag_conv_mm_to_ug(k) = community.convert_phy_sum_diag_mm_to_ug(k);
  }
  tables::fill_ben_flux_factors(lib);

  tables::fill_model_names(lib);
  lib.ordered_phy_model_names.allocate(ctrl.nwq_phy);
  for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
    const fvwq_library_model_type* m = group_variant(ctrl, nullptr, g);
    // A group without a variant still gets a name, with nothing between the two underscores, so
    // the list has one entry per group.
    const std::string variant = m ? gen_string::trim_right(m->name) : std::string();
    lib.ordered_phy_model_names(g) =
        gen_string::fit("PHYTO_" + variant + "_" + gen_string::trim_right(ctrl.nwq_phy_names(g)), text_len);
  }
  for (int k = 0; k < fvwq_type_mod::n_classes; ++k) {
    // All classes get an id list of the same length. Classes 0 and 1 are closed to every group
    // here; the upper two are filled from the setup in the loop below.
    auto& s = lib.wq_simulation(k);
    s.phyto_model_ids.allocate(ctrl.nwq_phy);
    if (k <= 1) s.phyto_model_ids.fill(-1);
  }
  tables::fill_master_lists(lib);

  // The classes: DO holds oxygen; CARBON adds carbon; INORGANICS silica, nitrogen, phosphorus
  // and the phytoplankton groups; ORGANICS organic matter.  Without a configured carbon model the
  // upper classes leave the carbon slot out.
  static constexpr std::string_view names[] = {"DO", "CARBON", "INORGANICS", "ORGANICS"};
  // The same carbon entry goes into the pelagic and the benthic flux slots, so switching off
  // pelagic carbon closes both in the upper classes.
  const int32_t c = ctrl.wq_model_ids.pelagic(2) == -1 ? -1 : 0;
  const int32_t templates[4][6] = {{0, -1, -1, -1, -1, -1}, {0, 0, -1, -1, -1, -1}, {0, c, 0, 0, 0, -1},
                                   {0, c, 0, 0, 0, 0}};
  const class_builder b{ctrl, lib};
  for (int k = 0; k < fvwq_type_mod::n_classes; ++k) {
    auto& s = lib.wq_simulation(k);
    s.name = names[k];
    for (int slot = 1; slot <= fvwq_type_mod::n_slots; ++slot) {
      s.pelagic_model_ids(slot) = templates[k][slot - 1];
      s.benthic_ben_flux_model_ids(slot) = templates[k][slot - 1];
    }
    // With -1 in every place, the take step of set_nwqsimmodels finds nothing to replace in these
    // two lists.
    s.ptmbgc_model_ids.fill(-1);
    s.benthic_model_ids.fill(-1);
    if (k >= 2) {
      for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) s.phyto_model_ids(g) = ctrl.nwq_phy_setup(3, g);
    }
    // The id must be set before the builder runs: it selects the constituent slots, admits the
    // phytoplankton groups and limits the factor shift to class 2.
    s.id = k;
    // The order matters: the variants are settled first, then counted, and the names are compacted
    // with those counts. Variables and diagnostics look up the settled variants.
    b.set_nwqsimmodels(s);
    b.get_nwqsimmodels(s);
    b.get_nwqsimmodelnames(s);
    b.get_nwqsimvars(s);
    b.get_nwqsimdiag(s);
  }

  write_msg("Successfully read WQ Module model libraries");
  close_log();
}

}  // namespace ravlenfv_wq
