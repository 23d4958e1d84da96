// Views of the boundary array for the solver: the ghost cells' condition list, the faces'
// boundary marking, and the cell and face terms' per-condition items.  Each view points into
// the boundary records, which keep their addresses from construction to teardown.
#include <cstdint>
#include <string>

#include "bc/fvbc_mod.hpp"
#include "foundation/fvglobal_mod.hpp"

namespace fvbc_mod {

int32_t ghost_list::size() const { return static_cast<int32_t>(bc_->size()); }
// Boundary b and part k count from 1 and index the records directly, so the caller keeps b within
// 1..size() and k within 1..nparts(b).
int32_t ghost_list::code(int32_t b) const { return (*bc_)(b).code; }
int32_t ghost_list::nparts(int32_t b) const { return static_cast<int32_t>((*bc_)(b).ns.size()); }
std::string ghost_list::part_id(int32_t b, int32_t k) const { return (*bc_)(b).ns(k).id; }
int32_t ghost_list::part_ns_idx(int32_t b, int32_t k) const { return (*bc_)(b).ns(k).nsidx; }

// Fills v in two stages: boundary-wide fields first, then those of face p of part k. v is reset
// first, so whatever a return or break skips keeps its default instead of a value from an earlier
// call. The array members are views into the record, not copies.
void ghost_list::values(int32_t b, int32_t k, int32_t p, fvghostbc_mod::bc_values& v) const {
  const fvbc_type::fvbc& r = (*bc_)(b);
  v = fvghostbc_mod::bc_values{};
  v.code = r.code;
  v.subtype = r.subtype;
  v.index = b;
  v.includes_mslp = r.mslp;
  if (r.varmask.allocated()) v.bc_flag = std::span<const fv::flogical>(r.varmask.data(), r.varmask.size());
  // With k or p out of range the caller still gets the boundary-wide fields set above, without
  // face data.
  if (k < 1 || k > r.ns.size()) return;
  const fvbc_type::bc_nodestring& ns = r.ns(k);
  if (p < 1 || p > ns.nface) return;
  v.width = ns.flen(p);
  v.nl = ns.nl(p);
  switch (r.code) {
    case 4:  // QN: slope and the face's bed roughness
      // The slope is one value for the whole boundary, while the roughness is looked up per face;
      // both are read only when the two items exist.
      if (r.dat1d.size() >= 2 && r.dat1d(1).x.size() >= 1) v.slope = r.dat1d(1).x(1);
      if (r.dat1d.size() >= 2 && r.dat1d(2).x.size() >= p) v.roughness = r.dat1d(2).x(p);
      break;
    case 101:
    case 113:  // flow of the face, then its concentrations
      if (r.dat2d.size() >= 1 && r.dat2d(1).x.extent(2) >= p) {
        // Column p holds the face's values, so qcol points at its first row and qrow tells how
        // many rows follow.
        v.qcol = r.dat2d(1).x.ptr(1, p);
        v.qrow = static_cast<int32_t>(r.dat2d(1).x.extent(1));
      }
      break;
    default: {  // levels, velocities and concentrations per (face, layer) column of part k
      // Code 110 has one 2-D item per nodestring part, so part 2 reads item 2; the other codes
      // read item 1 whatever the part.
      const int64_t item = r.code == 110 ? k : 1;
      if (r.code < 102 || r.code > 112 || r.dat2d.size() < item) break;
      const fv::farray<float, 2>& x = r.dat2d(item).x;
      // The whole column range of the face must lie in the table: with first = 4 and nl = 3 it
      // uses columns 4 to 6, so the second extent must be at least 6. A face without layers gets
      // no columns.
      if (!x.allocated() || ns.nl(p) < 1 || x.extent(2) < ns.first(p) + ns.nl(p) - 1) break;
      v.cols = x.ptr(1, ns.first(p));
      v.ld = static_cast<int32_t>(x.extent(1));
      v.nrow = v.ld;
      break;
    }
  }
}

namespace {

/// One view per boundary, in list order, filled from its record.
template <typename T, typename F>
std::vector<T> per_boundary(const bc_array& bc, F fill) {
  // The result counts from 0 and the records from 1, so record i fills entry i - 1.
  std::vector<T> out(static_cast<size_t>(bc.size()));
  for (int64_t i = 1; i <= bc.size(); ++i) fill(bc(i), out[static_cast<size_t>(i - 1)]);
  return out;
}

}  // namespace

std::vector<fvface_mod::bc_input> face_bc_inputs(const bc_array& bc) {
  return per_boundary<fvface_mod::bc_input>(bc, [](const fvbc_type::fvbc& b, fvface_mod::bc_input& in) {
    in.type = b.code;
    in.diffusion = b.diffuse;
    for (int64_t k = 1; k <= b.ns.size(); ++k) in.ns.push_back(b.ns(k).nsidx);
  });
}

std::vector<fvcell_mod::cellbc_item> cellbc_items(const bc_array& bc) {
  return per_boundary<fvcell_mod::cellbc_item>(bc, [](const fvbc_type::fvbc& b, fvcell_mod::cellbc_item& it) {
    it.code = b.code;
    it.subtype = b.subtype;
    it.layer = b.layer;
    // A pointer to the flag, not its value, so a later change in the record shows without
    // rebuilding the view.
    it.updated = &b.updated;
    // Code 101 takes its cells from its first nodestring, one per face, and leaves first at its
    // default; the other codes use the cell part when there is one.
    if (b.code == 101 && b.ns.size() >= 1) {
      it.cells = &b.ns(1).cells;
    } else if (b.cell) {
      it.cells = &b.cell->cells;
      it.first = &b.cell->first;
    }
    if (b.dat1d.size() >= 1) it.x1 = &b.dat1d(1).x;
    if (b.dat2d.size() >= 1) it.x2 = &b.dat2d(1).x;
  });
}

std::vector<fvcellbc_mod::grid_item> grid_items(const bc_array& bc) {
  return per_boundary<fvcellbc_mod::grid_item>(bc, [](const fvbc_type::fvbc& b, fvcellbc_mod::grid_item& it) {
    it.code = b.code;
    it.updated = &b.updated;
    if (b.grid) it.grid = b.grid->map;
    it.relax = b.relax.has_value();
    for (int64_t k = 1; k <= b.dat3d.size(); ++k) it.fields.push_back(&b.dat3d(k).x);
    // The four pointers are set together or not at all, so the required items are checked before
    // the first is taken.
    if (b.code == 1201 && b.objs.size() >= 2 && b.dat2d.size() >= 2) {
      it.time = &b.time;
      it.nrec = &b.objs(2).ids;
      it.r1 = &b.dat2d(1).x;
      it.r2 = &b.dat2d(2).x;
    }
  });
}

fvcell_mod::relax_view relax_item(const bc_array& bc) {
  // Walking backwards makes the last boundary of code 110 decide. If its relaxation arrays are not
  // allocated the result is empty, and no earlier boundary is tried.
  for (int64_t i = bc.size(); i >= 1; --i) {
    const fvbc_type::fvbc& b = bc(i);
    if (b.code != 110) continue;
    if (!b.relax || !b.relax->stat.allocated() || !b.relax->dt.allocated()) return {};
    return {&b.relax->stat, &b.relax->dt};
  }
  return {};
}

fvcell_mod::transport_view transport_item(const bc_array& bc) {
  for (int64_t i = 1; i <= bc.size(); ++i) {
    const fvbc_type::fvbc& b = bc(i);
    if (b.code != 1201) continue;
    fvcell_mod::transport_view v;
    v.time = &b.time;
    // The record number and the diffusivities are optional on their own; each stays at its default
    // when the record lacks the item.
    if (b.objs.size() >= 2) v.nrec = &b.objs(2).ids;
    if (b.dat1d.size() >= 3) {
      v.diff1 = &b.dat1d(2).x;
      v.diff2 = &b.dat1d(3).x;
    }
    // Returning inside the loop keeps the first boundary of code 1201; later ones are ignored.
    return v;
  }
  return {};
}

std::vector<fvface_mod::bcflux_item> bcflux_items(const bc_array& bc) {
  return per_boundary<fvface_mod::bcflux_item>(bc, [](const fvbc_type::fvbc& b, fvface_mod::bcflux_item& it) {
    it.code = b.code;
    it.updated = &b.updated;
    if (b.dat1d.size() >= 1) it.x1 = &b.dat1d(1).x;
  });
}

}  // namespace fvbc_mod
