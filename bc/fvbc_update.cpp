// Update scheduler: once per time step, on the master thread, every due boundary is refreshed
// to the model time by the updater of its type, its next time advanced, its data flagged as
// changed on the host for the compute library, and a moving source that changed cell reported.
#include <algorithm>
#include <cstdint>

#include "bc/fvbc_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

namespace {

/// The due-time tolerance: the single-precision 1e-4 s, widened.
constexpr double due_tolerance = static_cast<double>(1.0e-4f);

bool profile_read(int32_t code) {
  return code == 106 || code == 107 || code == 311 || code == 312 || code == 314 || code == 315 || code == 361 ||
         code == 362 || code == 364 || code == 365;
}

bool csv_read(int32_t code) {
  return (code >= 101 && code <= 105) || code == 113 || (code >= 201 && code <= 299) ||
         (code >= 301 && code <= 399 && !profile_read(code)) || (code >= 401 && code <= 499) ||
         (code >= 701 && code <= 799);
}

/// The updater of the boundary's type; codes without one are marked updated only.  The profile
/// sources that nothing applies are refreshed with the others so that their items stay current.
void dispatch(fvbc_type::fvbc& b, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell,
              const fvnode_type::fvnode& node) {
  if (b.code == 110) {
    obc_grid_update(b, grids, cell);
  } else if (b.code >= 501 && b.code <= 550) {
    grid_update(b);
  } else if (b.code >= 551 && b.code <= 600) {
    source_grid_update(b, grids, cell);
  } else if (b.code == 1201) {
    transport_update(b);
  } else if (b.code == 1101) {
    iw_update(b, grids, node);
  } else if (profile_read(b.code)) {
    profile_update(b, cell);
  } else if (b.code == 108 || b.code == 109 || b.code == 112) {
    curtain_update(b, cell);
  } else if (csv_read(b.code)) {
    csv_update(b, cell, node);
  }
}

}  // namespace

bool is_due(double tnext, double t, int32_t nstep) { return tnext <= t + due_tolerance || nstep < 2; }

void fvbc_update(bc_array& bc, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                 bool& changed) {
  fvbc_update(bc, fvgrid_view::no_grids{}, cell, node, changed);
}

void fvbc_update(bc_array& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell,
                 const fvnode_type::fvnode& node, bool& changed) {
  fvbc_update(bc, grids, cell, node, update_lists{}, changed);
}

void fvbc_update(bc_array& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell,
                 const fvnode_type::fvnode& node, update_lists lists, bool& changed) {
  changed = false;
  const bool pending = fverror_mod::errstat.load();
  for (int64_t i = 1; i <= bc.size(); ++i) {
    fvbc_type::fvbc& b = bc(i);
    if (!is_due(b.tnext, fvglobal_mod::t, fvglobal_mod::nstep)) {
      b.updated = false;
      continue;
    }
    b.updated = true;
    const bool moving = b.code >= 701 && b.code <= 799;
    const int32_t before = (moving && b.cell) ? b.cell->cells(1) : 0;
    dispatch(b, grids, cell, node);
    fverror_mod::fverrhold();
    if (moving && b.cell) {
      const int32_t now = b.cell->cells(1);
      if (now == 0) {
        fverror_mod::fvwarn("Moving BC (bc_id=" + gen_string::int2str_s(i) +
                            ") is currently outside model domain.");
      }
      if (now != before) changed = true;
    }
    b.tnext = std::max(b.tnext + b.update_dt, fvglobal_mod::t);
    for (int64_t j = 1; j <= b.dat1d.size(); ++j) {
      if (b.dat1d(j).x.allocated()) fvcFlagFieldHostModifiedR(b.dat1d(j).x.data());
    }
    for (int64_t j = 1; j <= b.dat2d.size(); ++j) {
      if (b.dat2d(j).x.allocated()) fvcFlagFieldHostModifiedR(b.dat2d(j).x.data());
    }
  }
  if (changed) update_fvfs_bc_update(bc, cell, lists);
  if (!pending) {
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk("fvbc_update");
  }
}

}  // namespace fvbc_mod
