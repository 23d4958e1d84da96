// Structure list construction, the scheduling skeleton of the per-step update, and teardown.
// The flux functions, controls, bed adjustment and destratification units that fill a due
// structure's update come with the structure readers; this build holds only the empty list.
#include "structures/fvstruct_mod.hpp"

#include <algorithm>
#include <new>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_type.hpp"

namespace fvstruct_mod {

bool logging = false;
int32_t slfid = 0;

namespace {

using fvstruct_type::fvstruct;

bool is_flow_structure(const fvstruct& s) {
  return s.loc_type == fvstruct_type::LOC_NODESTRING || s.loc_type == fvstruct_type::LOC_LINKEDNODESTRINGS ||
         s.loc_type == fvstruct_type::LOC_LINKEDZONES;
}

// Inside the external sub-loop only the flow structures that asked for it take part, and never
// the zone structures.
bool takes_part(const fvstruct& s, bool external) {
  if (!external) return true;
  switch (s.loc_type) {
    case fvstruct_type::LOC_NODESTRING:
    case fvstruct_type::LOC_LINKEDNODESTRINGS:
      return s.ext_update > 0;
    case fvstruct_type::LOC_ZB_ADJUST:
    case fvstruct_type::LOC_DESTRAT:
    case fvstruct_type::LOC_LINKEDZONES:
      return false;
    default:
      return true;
  }
}

bool list_is_empty(const struct_array& structs) { return !structs.allocated() || structs.extent() == 0; }

}  // namespace

void fvstruct_construct(struct_array& structs, const fvctrl_type::fvctrl& ctrl,
                        const fvgeo_type::fvmesh& /*mesh*/, const fvface_type::fvface& /*face*/,
                        const fvcell_type::fvcell& /*cell*/, const fvnode_type::fvnode& /*node*/) {
  constexpr std::string_view sub = "fvstruct_construct";
  fvstruct_destruct(structs);
  const int32_t n = std::max(ctrl.nstruct, 0);
  if (n == 0) {
    // No structures: an empty list, no geometry echo and no structure log.
    try {
      structs.allocate(0);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
    }
    return;
  }
  // The structure readers are not part of this build: refuse rather than run without them.
  const auto& first = ctrl.structur(1);
  std::string where = first.location_type;
  if (!first.nodestring_ids[0].empty()) where += " " + first.nodestring_ids[0];
  fverror_mod::fverr(sub, "hydraulic structures are not available in this build (" +
                              gen_string::int2str_s(n) + " STRUCTURE block(s), the first of type " + where +
                              ")");
}

void fvstruct_destruct(struct_array& structs) {
  structs.deallocate();
  if (slfid != 0 && fvfile_mod::is_open(slfid)) fvfile_mod::fvclose(slfid);
  slfid = 0;
}

void fvstruct_update(struct_array& structs, const fvcell_type::fvcell& cell,
                     const fvface_type::fvface& /*face*/, const fvatmos_type::fvatmos& /*atmos*/) {
  if (list_is_empty(structs) || fvglobal_mod::disable_hydros) return;
#pragma omp master
  {
    const double t = fvglobal_mod::t;
    // The 4-byte due tolerance widened to 8 bytes.
    const double tol = static_cast<double>(1.0e-5f);
    for (auto& s : structs) {
      if (!takes_part(s, cell.is_ext)) continue;
      if (s.t_next > t + tol) {
        s.stat = false;
        continue;
      }
      s.stat = true;
      if (s.flux) {
        s.flux->fraction_open = 1.0f;
        s.flux->min_flow = -3.4028235e38f;
      }
      // Controls, fluxes, bed adjustment and destratification act here once they are built.
      s.t_next = std::max(s.t_next + s.dt, t);
    }
    fverror_mod::fverrchk("fvstruct_update");
  }
}

void fvstruct_limit_flux(struct_array& structs, const fvcell_type::fvcell& /*cell*/,
                         const fvface_type::fvface& /*face*/, float /*dt*/) {
  if (list_is_empty(structs) || fvglobal_mod::disable_hydros) return;
  // No flow structure has a flux part in this build.
}

void fvstruct_integrate_mass_flux(struct_array& structs, float /*dt_ext*/) {
  if (list_is_empty(structs)) return;
}

void fvstruct_correct_mass_flux(struct_array& structs, float /*dt*/) {
  if (list_is_empty(structs)) return;
}

void fvstruct_flux_scalar(struct_array& structs) {
  if (list_is_empty(structs) || fvglobal_mod::disable_hydros) return;
}

std::vector<int32_t> fvstruct_locations(const struct_array& structs) {
  std::vector<int32_t> codes;
  if (list_is_empty(structs)) return codes;
  for (const auto& s : structs) codes.push_back(s.loc_type);
  return codes;
}

std::vector<int32_t> fvstruct_attached_cells(const struct_array& structs) {
  std::vector<int32_t> cells;
  if (list_is_empty(structs)) return cells;
  for (const auto& s : structs) {
    if (!is_flow_structure(s) || !s.ns.allocated()) continue;
    for (const auto& p : s.ns) {
      if (!p.cell.allocated()) continue;
      for (int32_t c : p.cell) {
        if (c > 0) cells.push_back(c);
      }
    }
  }
  return cells;
}

}  // namespace fvstruct_mod
