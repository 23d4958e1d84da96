// The cells' side of the hydraulic structures: zone structures' flows and destratification
// sources into the cell sources, and the bed levels that bed-adjustment structures impose.
#include "fvc/RAVLEN_FVC.h"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvsource_mod.hpp"
#include "structures/fvstruct_type.hpp"

namespace fvcell_mod {

// Every thread that calls this walks the whole structure list. The barrier at the end holds the
// team until all source additions are made, and the early return skips it, so all threads of a
// team must see the same switch and list.
void fvcell_struct_source(fvcell_type::fvcell& cell, const fv::farray<fvstruct_type::fvstruct>& structs) {
  if (fvglobal_mod::disable_hydros || !structs.allocated() || structs.extent() == 0) return;
  for (const fvstruct_type::fvstruct& s : structs) {
    if (!s.zn.allocated() || s.zn.extent() < 1) continue;
    if (s.flux) {
      const fvstruct_type::fvstruct_flux& f = *s.flux;
      // An unallocated concentration array becomes an empty span, so the calls below need no
      // separate case for it.
      auto conc = [](const fv::farray<float>& c) {
        return c.allocated() ? std::span<const float>(c.data(), static_cast<size_t>(c.size())) : std::span<const float>();
      };
      // Nodestring structures carry empty zone parts: nothing to spread.
      if (f.FA.allocated() && s.zn(1).ncells > 0) {
        // The sides cross here: FA is spread over zone 1 with A's weights but B's concentrations;
        // the second zone below mirrors this.
        fvsource_mod::struct_source_zwts(cell.S, cell.stat, f.FA, conc(f.B.Cm), s.zn(1).cells, f.A.vwts, cell.U,
                                         cell.idx3, cell.NL, cell.A);
      }
      if (f.FB.allocated() && s.zn.extent() >= 2 && s.zn(2).ncells > 0) {
        fvsource_mod::struct_source_zwts(cell.S, cell.stat, f.FB, conc(f.A.Cm), s.zn(2).cells, f.B.vwts, cell.U,
                                         cell.idx3, cell.NL, cell.A);
      }
    } else if (s.ss) {
      fvsource_mod::struct_source_sink(cell.S, cell.stat, s.ss->src, s.zn(1).cells, cell.U, cell.idx3, cell.NL,
                                       cell.A);
    }
  }
#pragma omp barrier
}

void fvcell_update_bathy(fvcell_type::fvcell& cell, std::span<const float> deltazb) {
  // deltazb must cover all NC2 real cells; a shorter span leaves every bed as it was.
  if (!fvglobal_mod::morph_coupled || !cell.sed.Zb0.allocated() || !cell.sed.dZb0.allocated() ||
      !cell.sed.dZb.allocated() || deltazb.size() < static_cast<size_t>(cell.NC2))
    return;
  const int32_t nc2 = cell.NC2, ng2 = cell.NG2;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    // Rebuilt from the stored bases, so repeated calls do not accumulate: Zb0 = -5, dZb0 = 0.2 and
    // deltazb = 0.1 give dZb = 0.3 and Zb = -4.7.
    cell.sed.dZb(i) = cell.sed.dZb0(i) + deltazb[static_cast<size_t>(i - 1)];
    cell.Zb(i) = cell.sed.Zb0(i) + cell.sed.dZb(i);
  }
  // The ghosts stand beside their real cells: the open boundaries' depths and the boundary
  // faces' beds read their bed.
#pragma omp for schedule(static)
  for (int32_t k = nc2 + 1; k <= nc2 + ng2; ++k) {
    const std::optional<int32_t>& c = cell.ghost(k).cell;
    // Reads real cells other threads may have set, so it relies on the implied barrier ending the
    // loop above. A ghost without a valid related cell keeps its bed.
    if (c && *c >= 1 && *c <= nc2) cell.Zb(k) = cell.Zb(*c);
  }
#pragma omp master
  // master has no barrier of its own, hence the one that follows.
  fvcFlagFieldHostModifiedR(cell.Zb.data());
#pragma omp barrier
}

// Returns true once an active structure was applied, even if its levels equal the old ones.
bool fvcell_struct_update_bathy(fvcell_type::fvcell& cell, const fv::farray<fvstruct_type::fvstruct>& structs) {
  bool changed = false;
  if (!structs.allocated()) return false;
  for (const fvstruct_type::fvstruct& s : structs) {
    if (!s.adjust_zb || !s.stat || !s.zn.allocated() || s.zn.extent() < 1) continue;
    const fvstruct_type::fvstruct_zone& z = s.zn(1);
    // zb1 is an absolute level, indexed by position in the zone; where zones overlap, the later
    // structure wins.
    for (int32_t j = 1; j <= z.ncells; ++j) cell.Zb(z.cells(j)) = s.adjust_zb->zb1(j);
    changed = true;
  }
  if (changed && cell.Zb.allocated()) fvcFlagFieldHostModifiedR(cell.Zb.data());
  return changed;
}

}  // namespace fvcell_mod
