// The boundaries' part in the compute-library hand-over: their data arrays registered once, and
// the cell fields that the due gridded updates read on the host put on the domain's pull list.
#include <algorithm>
#include <cstdint>
#include <string>

#include "bc/fvbc_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

// Hands the library the start address and byte size of the arrays that are allocated at this
// moment. An array without storage is skipped, so the set of registered fields follows what the
// boundary set-up allocated.
void fvbc_fvcregisterobject(bc_array& bc, int32_t& status) {
  if (!bc.allocated()) return;
  // One literal name per kind of array: the library tells the fields apart by their addresses.
  auto reg = [&](const char* name, float* p, int64_t n) {
    const auto cname = ravlen_fvc::fvccstr(name);
    const uint64_t bytes = static_cast<uint64_t>(n) * 4u;
    fvcRegisterFieldR(cname.data(), p, &bytes, &status);
  };
  for (int64_t i = 1; i <= bc.size(); ++i) {
    fvbc_type::fvbc& b = bc(i);
    if (b.code == 110 && b.relax) {
      if (b.relax->dt.allocated()) reg("dmn%bc(i)%relax%dt", b.relax->dt.data(), b.relax->dt.size());
      if (b.relax->stat.allocated()) reg("dmn%bc(i)%relax%stat", b.relax->stat.data(), b.relax->stat.size());
    }
    for (int64_t j = 1; j <= b.dat1d.size(); ++j) {
      if (b.dat1d(j).x.allocated()) reg("dmn%bc(i)%dat1d(j)%x", b.dat1d(j).x.data(), b.dat1d(j).x.size());
    }
    for (int64_t j = 1; j <= b.dat2d.size(); ++j) {
      // The whole block goes over as one flat run of rows times columns: 5 rows by 100 layer
      // positions give 500 values, registered as 2000 bytes.
      fv::farray<float, 2>& x = b.dat2d(j).x;
      if (x.allocated()) reg("dmn%bc(i)%dat2d(j)%x", x.data(), x.extent(1) * x.extent(2));
    }
  }
}

// The return value is the number of slots filled from the front of list; slots beyond it are left
// untouched, and it is 0 for a hardware target other than 1.
int32_t fvbc_pullfieldlist(const bc_array& bc, fvcell_type::fvcell& cell, std::span<float*> list) {
  if (fvglobal_mod::hardware_target != 1) return 0;
  size_t n = 0;
  // Each field is listed once however many due boundaries read it, so the 16 slots always hold
  // everything the updates need.
  auto add = [&](float* p) {
    // The search stops at slot n because later slots still hold whatever the caller left there. A
    // null pointer stands for a field that has no storage.
    if (p == nullptr || std::find(list.begin(), list.begin() + static_cast<long>(n), p) != list.begin() + static_cast<long>(n))
      return;
    if (n < list.size()) list[n++] = p;
  };
  for (int64_t i = 1; i <= bc.size(); ++i) {
    const fvbc_type::fvbc& b = bc(i);
    if (!is_due(b.tnext, fvglobal_mod::t, fvglobal_mod::nstep)) continue;
    // obc_grid_update takes layer thicknesses from the cells but no state, while
    // source_grid_update also reads the water level in row 1 of Uprim.
    if (b.code == 110) {
      add(cell.dZ.allocated() ? cell.dZ.data() : nullptr);
    } else if (b.code >= 551 && b.code <= 600) {
      add(cell.Uprim.allocated() ? cell.Uprim.data() : nullptr);
      add(cell.dZ.allocated() ? cell.dZ.data() : nullptr);
    }
  }
  return static_cast<int32_t>(n);
}

void fvbc_cell_lists(const bc_array& bc, const fvcell_type::fvcell& c, std::vector<int32_t>& c2,
                     std::vector<int32_t>& c3) {
  c2.clear();
  c3.clear();
  if (!bc.allocated()) return;
  const size_t m = static_cast<size_t>(std::max(c.NL_max, 0));
  // A cell number below 1 adds no layers here, though its entry in c2 is kept so that positions
  // still line up with the boundary's cells.
  const auto layers = [&](int32_t cell) {
    if (cell < 1) return;
    for (int32_t k = 0; k < c.NL(cell); ++k) c3.push_back(c.idx3(cell) + k);
  };
  for (int64_t i = 1; i <= bc.size(); ++i) {
    const fvbc_type::fvbc& b = bc(i);
    for (int64_t j = 1; j <= b.ns.size(); ++j) {
      for (int32_t cell : b.ns(j).cells) {
        c2.push_back(cell);
        layers(cell);
      }
    }
    if (!b.cell) continue;
    for (int32_t cell : b.cell->cells) {
      c2.push_back(cell);
      // Cells of a cell part take a fixed stride of NL_max entries: with NL_max 5, a cell of 3
      // layers starting at 10 gives 10, 11, 12, 0, 0. Nodestring cells above are packed without
      // padding.
      const size_t start = c3.size();
      layers(cell);
      while (c3.size() < start + m) c3.push_back(0);
    }
  }
}

void update_fvfs_bc_update(const bc_array& bc, const fvcell_type::fvcell& cell, update_lists lists) {
  if (lists.cell_idx2 == nullptr || !lists.cell_idx2->allocated()) return;
  std::vector<int32_t> c2, c3;
  fvbc_cell_lists(bc, cell, c2, c3);
  const auto put = [](fv::farray<int32_t>* to, const std::vector<int32_t>& from) {
    if (to == nullptr || !to->allocated()) return;
    // The shorter length wins, so a longer target keeps its old tail.
    const size_t n = std::min(from.size(), static_cast<size_t>(to->size()));
    std::copy_n(from.begin(), n, to->data());
  };
  put(lists.cell_idx2, c2);
  put(lists.cell_idx3, c3);
}

}  // namespace fvbc_mod
