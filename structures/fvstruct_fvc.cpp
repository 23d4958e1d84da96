// The structures' part in the compute-library hand-over: the arrays the library's kernels read
// are registered once, and the "struct_update" subset names the cell and face values that the
// host-side structure routines read, so that only those cross between device and host.
#include <cstdint>
#include <vector>

#include "main/fvdomain_fvc_objects.hpp"
#include "main/fvfieldsubset_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvdomain_type::fvfieldsubset;
using fvdomain_type::fvfieldsubset_member;
using fvdomain_type::member_r;
using fvdomain_type::member_rnu;

}  // namespace

void fvstruct_fvcregisterobject(struct_array& structs, int32_t& status) {
  if (!structs.allocated()) return;
  // The library tells fields apart by address, so every part is registered under the same
  // literal name.
  fvdomain_fvc_objects::registrar g("struct(i)%", status);
  for (int64_t i = 1; i <= structs.size(); ++i) {
    fvstruct& s = structs(i);
    for (int64_t j = 1; j <= s.ns.size(); ++j) {
      fvstruct_type::fvstruct_nodestring& p = s.ns(j);
      g.i("ns(j)%faces", p.faces);
      g.i("ns(j)%NL", p.NL);
      g.r("ns(j)%fsign", p.fsign);
    }
    if (s.flux) {
      g.r("flux%FA", s.flux->FA);
      g.r("flux%FB", s.flux->FB);
    }
  }
}

void construct_fvfs_struct_update(struct_array& structs, fvcell_type::fvcell& cell, fvface_type::fvface& face,
                                  fvfieldsubset& subset) {
  if (!structs.allocated() || structs.size() < 1) return;
  std::vector<int32_t> c2, c3, f2, f3;
  for (int64_t i = 1; i <= structs.size(); ++i) {
    fvstruct& s = structs(i);
    for (int64_t j = 1; j <= s.ns.size(); ++j) {
      const fvstruct_type::fvstruct_nodestring& p = s.ns(j);
      for (int64_t m = 1; m <= p.cell.size(); ++m) c2.push_back(p.cell(m));
    }
    for (int64_t j = 1; j <= s.zn.size(); ++j) {
      const fvstruct_type::fvstruct_zone& z = s.zn(j);
      for (int64_t m = 1; m <= z.cells.size(); ++m) c2.push_back(z.cells(m));
    }
    for (int64_t j = 1; j <= s.ns.size(); ++j) {
      const fvstruct_type::fvstruct_nodestring& p = s.ns(j);
      for (int64_t m = 1; m <= p.faces.size(); ++m) f2.push_back(p.faces(m));
    }
  }
  for (int32_t c : c2) fvdomain_type::append_layers(c3, c, cell.layered, cell.idx3, cell.NL);
  for (int32_t f : f2) fvdomain_type::append_layers(f3, f, face.is3d, face.idx3, face.NL);

  if (!c2.empty()) {
    fvdomain_type::assign_list(subset.cell_idx2, c2);
    fvdomain_type::assign_list(subset.cell_idx3, c3);
  }
  if (!f2.empty()) {
    fvdomain_type::assign_list(subset.face_idx2, f2);
    fvdomain_type::assign_list(subset.face_idx3, f3);
  }

  // The structure routines only read these values; what they write (FA, FB) is flagged on the
  // host by themselves, so the subset has nothing to send back.
  const bool waves = cell.wave.allocated();
  std::vector<fvfieldsubset_member>& list = subset.inputs;
  list.assign(waves ? 8 : 7, fvfieldsubset_member{});
  size_t k = 0;
  if (!c2.empty()) {
    list[k++] = member_r(subset.cell_idx3, cell.dZ);
    list[k++] = member_rnu(subset.cell_idx3, cell.U);
    list[k++] = member_rnu(subset.cell_idx3, cell.Uprim);
    if (waves) list[k++] = member_rnu(subset.cell_idx2, cell.wave);
  }
  if (!f2.empty()) {
    list[k++] = member_rnu(subset.face_idx3, face.FL);
    list[k++] = member_rnu(subset.face_idx3, face.FR);
    list[k++] = member_rnu(subset.face_idx2, face.Zb);
    list[k++] = member_r(subset.face_idx3, face.dZb);
  }

  fvdomain_type::size_buffer(subset);
}

}  // namespace fvstruct_mod
