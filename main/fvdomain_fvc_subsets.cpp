/*
 * Fills field subsets, each in the same order: index lists first, then input and output members
 * that pair a list with a field array, and size_buffer last, once the members are complete. A
 * builder that finds no cells or faces returns before it touches the subset. build_structflux
 * takes its faces from the structure-update subset and build_cellbc its cells from the
 * boundary-update subset, so those two must be filled beforehand.
 */
#include "main/fvdomain_fvc_subsets.hpp"

#include <cstdint>
#include <vector>

#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvdomain_fvc_subsets {

namespace {

using fvdomain_type::assign_list;
using fvdomain_type::member_l;
using fvdomain_type::member_r;
using fvdomain_type::member_rnu;

/// A copy of an index list, or nothing when it does not exist.
void copy_list(fv::farray<int32_t>& to, const fv::farray<int32_t>& from) {
  // An unallocated source leaves the target as it was; it does not clear it.
  if (from.allocated()) to = from;
}

}  // namespace

void build_structflux(fvface_type::fvface& f, const fvfieldsubset& su, fvfieldsubset& s) {
  if (!su.face_idx2.allocated()) return;
  copy_list(s.face_idx2, su.face_idx2);
  copy_list(s.face_idx3, su.face_idx3);
  fv::farray<int32_t>& i3 = s.face_idx3;
  s.inputs = {member_rnu(i3, f.dZ), member_rnu(i3, f.UL),  member_rnu(i3, f.UR), member_rnu(i3, f.FiL),
              member_rnu(i3, f.FiR), member_rnu(i3, f.FL), member_rnu(i3, f.FR)};
  s.outputs = {member_rnu(i3, f.FiL), member_rnu(i3, f.FiR), member_rnu(i3, f.FL), member_rnu(i3, f.FR)};
  if (f.Fv.allocated()) {
    s.inputs.push_back(member_rnu(i3, f.Fv));
    s.outputs.push_back(member_rnu(i3, f.Fv));
  }
  // The pressure term joins the outputs alone, while the fluxes are listed both as inputs and as
  // outputs.
  if (f.dP.allocated()) s.outputs.push_back(member_r(i3, f.dP));
  fvdomain_type::size_buffer(s);
}

void build_struct_source(fvcell_type::fvcell& c, const fvstruct_mod::struct_array& structs, fvfieldsubset& s) {
  if (!structs.allocated()) return;
  std::vector<int32_t> c2, c3;
  for (int64_t i = 1; i <= structs.size(); ++i) {
    const fvstruct_type::fvstruct& st = structs(i);
    for (int64_t j = 1; j <= st.zn.size(); ++j) {
      // Nothing here filters repeats: a cell that belongs to two zone parts enters c2 twice.
      for (int32_t cell : st.zn(j).cells) c2.push_back(cell);
    }
  }
  if (c2.empty()) return;
  // Columns are expanded one by one in c2 order, so the layered list follows the column list.
  for (int32_t cell : c2) fvdomain_type::append_layers(c3, cell, c.layered, c.idx3, c.NL);
  assign_list(s.cell_idx2, c2);
  assign_list(s.cell_idx3, c3);
  s.inputs = {member_l(s.cell_idx2, c.stat), member_rnu(s.cell_idx3, c.U), member_rnu(s.cell_idx3, c.S)};
  s.outputs = {member_l(s.cell_idx2, c.stat), member_rnu(s.cell_idx3, c.S)};
  fvdomain_type::size_buffer(s);
}

void build_bc_update(const fvbc_mod::bc_array& bc, fvcell_type::fvcell& c, fvfieldsubset& s) {
  std::vector<int32_t> c2, c3;
  fvbc_mod::fvbc_cell_lists(bc, c, c2, c3);
  if (c2.empty()) return;
  assign_list(s.cell_idx2, c2);
  assign_list(s.cell_idx3, c3);
  // Only inputs are set, so this subset names nothing to be written back.
  s.inputs = {member_r(s.cell_idx3, c.dZ), member_rnu(s.cell_idx3, c.U), member_rnu(s.cell_idx3, c.Uprim)};
  fvdomain_type::size_buffer(s);
}

void build_cellbc(fvcell_type::fvcell& c, const fvfieldsubset& bcu, fvfieldsubset& s) {
  if (!bcu.cell_idx2.allocated()) return;
  copy_list(s.cell_idx2, bcu.cell_idx2);
  copy_list(s.cell_idx3, bcu.cell_idx3);
  fv::farray<int32_t>& i2 = s.cell_idx2;
  fv::farray<int32_t>& i3 = s.cell_idx3;
  s.inputs = {member_l(i2, c.stat), member_r(i3, c.dZ), member_rnu(i3, c.U), member_rnu(i3, c.Uprim),
              member_rnu(i3, c.S)};
  s.outputs = {member_l(i2, c.stat), member_rnu(i3, c.U), member_rnu(i3, c.S)};
  // Sb goes with the column list, not the layered one, and is added only when the array exists.
  if (c.sed.Sb.allocated()) {
    s.inputs.push_back(member_rnu(i2, c.sed.Sb));
    s.outputs.push_back(member_rnu(i2, c.sed.Sb));
  }
  fvdomain_type::size_buffer(s);
}

void build_ghostbc(fvcell_type::fvcell& c, fvfieldsubset& s) {
  fvcell_mod::ghost_subset g;
  fvcell_mod::construct_fvfs_ghostbc(c, g);
  if (!g.idx2.allocated()) return;
  // The lists are moved before the members are made, because the members must be built on the
  // subset's own lists and g's are given up here.
  s.cell_idx2 = std::move(g.idx2);
  s.cell_idx3 = std::move(g.idx3);
  s.inputs = {member_r(s.cell_idx3, c.dZ), member_rnu(s.cell_idx3, c.U)};
  s.outputs = s.inputs;
  fvdomain_type::size_buffer(s);
}

}  // namespace fvdomain_fvc_subsets
