// The simulation report at the end of the control check and the allocation of the parsed
// configuration at the start of the construction.
#include <new>
#include <string>

#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq {

namespace {

using fvwq_type_mod::fvwq_library_model_type;
using fvwq_type_mod::fvwq_sim_material_type;
using fvwq_type_mod::fvwq_sim_type;
using fvwq_type_mod::fvwq_wq_model_type;

// The variant record of an id, or null when the id names none (a slot out of the class).
const fvwq_library_model_type* variant(const fv::farray<fvwq_library_model_type>& table, int32_t id) {
  // A table that runs from 0 to 2 gives null for id -1 as well as for id 3. size_params turns that
  // null into zero-length arrays, so its callers need no test of their own.
  if (id < table.lbound() || id > table.ubound()) return nullptr;
  return &table(id);
}

// The three parameter arrays of one variant (empty for none).
template <typename R, typename I, typename B>
void size_params(fv::farray_allocator& alloc, const fvwq_library_model_type* m, R& reals, I& ints, B& bools) {
  alloc(reals, m ? m->nrealpars : 0);
  alloc(ints, m ? m->nintflags : 0);
  alloc(bools, m ? m->nboolflags : 0);
}

// Which constituents the class simulates: oxygen always; carbon from CARBON on while a carbon
// model is configured; silica, nitrogen, phosphorus from INORGANICS on; organics in ORGANICS.
struct simulated {
  // Index 0 is unused and stays false, because slots count from 1. Class id 2 without a carbon
  // model, for example, switches on slots 1, 3, 4 and 5 and leaves 2 and 6 off.
  bool slot[7] = {};
  simulated(const fvwq_ctrl_ravlen& ctrl) {
    const int32_t c = ctrl.ravlen_wq_model_id;
    slot[1] = true;
    slot[2] = c >= 1 && ctrl.wq_model_ids.pelagic(2) != -1;
    slot[3] = slot[4] = slot[5] = c >= 2;
    slot[6] = c == 3;
  }
};

}  // namespace

// Takes its totals from the catalogue entry of the chosen class, so the class id and the catalogue
// counts must be final before the call. wqmod is both read and overwritten: a second call would
// put the prefix in front of the first result. err is always 0 on return.
void fvwq_report_sim_config(fvwq_ctrl_ravlen& ctrl, int32_t& err, std::string& errmsg) {
  err = 0;
  errmsg.clear();
  const fvwq_sim_type& s = ctrl.model_library.wq_simulation(ctrl.ravlen_wq_model_id);
  ctrl.nwat = s.nwqpelvars + s.nwqphyvars;
  ctrl.nben = s.nwqbenvars;
  ctrl.ndiag = s.nwqpeldiag + s.nwqphydiag + s.nwqphysumdiag;
  const std::string cls = gen_string::is_blank(ctrl.wqmod) ? std::string("DO") : gen_string::trim_right(ctrl.wqmod);
  ctrl.wqmod = gen_string::fit("WQ Module sim class " + cls, ravlenfv_wq_api::model_name_len);
}

// Works in two halves with their own error codes: -6 for the pelagic and particle arrays, -7 for
// the material arrays. The lengths come from the catalogue variants that the class entry names;
// the starting values are set later by fvwq_set_defaults. err and errmsg are written only on
// failure, and what was allocated up to then stays in ctrl.
void fvwq_allocate_wq_model(fvwq_ctrl_ravlen& ctrl, std::string_view /*fvwqfil*/, int32_t n_ptm_gps, int32_t& err,
                            std::string& errmsg) {
  open_log();
  write_msg(" ");
  write_msg("Allocating ravlenfv wq model...");
  // Every early exit goes through here, so that the log opened above is closed on failure as well
  // as at the normal end.
  auto fail = [&](int32_t code, std::string_view message) {
    errmsg = message;
    write_msg(errmsg);
    err = code;
    close_log();
  };

  const fvwq_sim_type& s = ctrl.model_library.wq_simulation(ctrl.ravlen_wq_model_id);
  const auto& lib = ctrl.model_library;
  // One selection drives both the pelagic loop and the material loop, so the two halves size
  // arrays for the same constituents.
  const simulated sim(ctrl);
  try {
    ctrl.model = std::make_unique<fvwq_type_mod::fvwq_model_ctrl>();
  } catch (const std::bad_alloc&) {
    return fail(-6, "ERROR: allocating pelagic WQ Module variables");
  }
  auto& m = *ctrl.model;
  m.nwqpelvar = s.nwqpelvars;
  m.nwqphyvar = s.nwqphyvars;
  m.nwqptmvar = s.nwqptmvars;
  m.nwqbenflxvar = s.nwqbenflxvars;
  m.nwqbenvar = s.nwqbenvars;
  m.nwqpeldiag = s.nwqpeldiag;
  m.nwqphydiag = s.nwqphydiag;
  m.nwqphysumdiag = s.nwqphysumdiag;
  m.nwqptmdiag = s.nwqptmdiag;
  m.nwqbenflxdiag = s.nwqbenflxdiag;
  m.nwqbendiag = s.nwqbendiag;

  fv::farray_allocator alloc;
  // Positions in this table and the two below are slot numbers and must agree with simulated::slot
  // and with the id arrays of the class entry. Position 0 is a filler that the loops, starting at
  // 1, do not touch; n_slots may not exceed 6.
  fvwq_wq_model_type* const constituents[7] = {nullptr,      &m.oxygen,     &m.carbon,  &m.silica,
                                               &m.nitrogen, &m.phosphorus, &m.organics};
  const fv::farray<fvwq_library_model_type>* const pelagic[7] = {
      nullptr, &lib.pelagic_oxygen_model, &lib.pelagic_carbon_model, &lib.pelagic_silica_model,
      &lib.pelagic_nitrogen_model, &lib.pelagic_phosphorus_model, &lib.pelagic_organics_model};
  const fv::farray<fvwq_library_model_type>* const flux[7] = {
      nullptr, &lib.benthic_oxygen_flux_model, &lib.benthic_carbon_flux_model, &lib.benthic_silica_flux_model,
      &lib.benthic_nitrogen_flux_model, &lib.benthic_phosphorus_flux_model, &lib.benthic_organics_flux_model};

  for (int k = 1; k <= fvwq_type_mod::n_slots; ++k) {
    if (!sim.slot[k]) continue;
    auto& c = *constituents[k];
    size_params(alloc, variant(*pelagic[k], s.pelagic_model_ids(k)), c.pelagic_realparams, c.pelagic_intflags,
                c.pelagic_boolflags);
    if (k == 5 && ctrl.ravlen_wq_model_id >= 2) {
      // Phytoplankton groups sit between phosphorus and organics, plus one spare last element.
      const int32_t n = ctrl.nwq_phy;
      try {
        m.phytos.allocate(n + 1);
      } catch (const std::bad_alloc&) {
        // Only recorded here: the allocated() test guards the loop below, and the check after the
        // particle part ends the call with -6.
        alloc.failed = true;
      }
      for (int32_t j = 1; j <= n + 1 && m.phytos.allocated(); ++j) {
        // With two groups, elements 1 and 2 take the ids of the class entry, and element 3, the
        // spare, is sized from id 0.
        const int32_t id = j <= n ? s.phyto_model_ids(j) : 0;
        auto& g = m.phytos(j);
        size_params(alloc, variant(lib.pelagic_phyto_model, id), g.phyto_realparams, g.phyto_intflags,
                    g.phyto_boolflags);
      }
    }
  }
  if (n_ptm_gps > 0) {
    // Every class leaves its particle-bound slot out, so the particle groups are sized from the
    // one particle-bound oxygen variant, the one BIOPARTICLEDO lines name.
    const int32_t id = s.ptmbgc_model_ids(1) >= 0 ? s.ptmbgc_model_ids(1) : 0;
    const fvwq_library_model_type* v = variant(lib.ptm_bgc_oxygen_model, id);
    auto& o = m.oxygen;
    // The particle group is the first dimension: 3 groups and a variant of 10 reals give a 3 by 10
    // array. Without a variant the second extent is 0, while the names and links below are still
    // sized per group.
    alloc(o.ptmbgc_realparams, n_ptm_gps, v ? v->nrealpars : 0);
    alloc(o.ptmbgc_intflags, n_ptm_gps, v ? v->nintflags : 0);
    alloc(o.ptmbgc_boolflags, n_ptm_gps, v ? v->nboolflags : 0);
    alloc(o.ptmbgc_grp_names, n_ptm_gps);
    alloc(o.ptmfv_grp_ids, n_ptm_gps, 2);
  }
  if (alloc.failed) return fail(-6, "ERROR: allocating pelagic WQ Module variables");
  write_msg("    Successfully allocated pelagic WQ Module variables");

  try {
    // The default material has a record of its own beside the blocks in mat, so it exists even
    // when there are no blocks.
    ctrl.default_mat = std::make_unique<fvwq_type_mod::fvwq_material_ctrl>();
    ctrl.mat.allocate(ctrl.nwq_mat_blocks);
  } catch (const std::bad_alloc&) {
    return fail(-7, "ERROR: allocating material WQ Module variables");
  }
  // All materials get arrays of the same lengths, since the flux ids come from the class entry and
  // not from the block.
  auto size_material = [&](fvwq_type_mod::fvwq_material_ctrl& mat) {
    fvwq_sim_material_type* const parts[7] = {nullptr,       &mat.oxygen,     &mat.carbon,  &mat.silica,
                                              &mat.nitrogen, &mat.phosphorus, &mat.organics};
    for (int k = 1; k <= fvwq_type_mod::n_slots; ++k) {
      if (!sim.slot[k]) continue;
      size_params(alloc, variant(*flux[k], s.benthic_ben_flux_model_ids(k)), parts[k]->realparams,
                  parts[k]->intflags, parts[k]->boolflags);
    }
  };
  size_material(*ctrl.default_mat);
  for (auto& mat : ctrl.mat) size_material(mat);
  if (alloc.failed) return fail(-7, "ERROR: allocating material WQ Module variables");
  write_msg("    Successfully allocated material WQ Module variables");
  write_msg("Successfully allocated WQ Module");
  close_log();
}

}  // namespace ravlenfv_wq
