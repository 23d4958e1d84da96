// Nodestring membership of the 2D faces, and the marking of open-boundary and structure faces.
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {
namespace {

constexpr const char* not_constructed = "one or more subroutine arguments not constructed";

/// Boundaries whose ghost column copies the interior's layer velocities: flows (QN, Q, HQ) and
/// water levels without velocities (WL, WLS, WL_CURT).
bool uniform_inflow(int32_t type) {
  return type == 4 || type == 101 || type == 102 || type == 103 || type == 112 || type == 113;
}
/// Boundaries that set only scalars (SCALAR and its profile, curtain and grid forms).
bool scalar_only(int32_t type) { return type == 105 || type == 107 || type == 109 || type == 111; }

}  // namespace

// Works in two passes. The first matches nodestring segments to faces by their end nodes, using
// scratch arrays; the second stores an entry in face.ns only for faces that matched. fvface_setbc
// reads those entries, so this has to run before boundaries are applied.
void fvface_getnodestr(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh,
                       const fv::farray<int32_t>& node_idx2) {
  static constexpr const char* sub = "fvface_getnodestr";
  if (!face.ns.allocated() || !mesh.node.x.allocated()) {
    fverror_mod::fverr(sub, not_constructed);
    return;
  }
  // Node 0 passes through unchanged so it never indexes the map, and without a map the vertex
  // numbers are taken as 2D nodes already.
  auto node2 = [&](int32_t v) { return v != 0 && node_idx2.allocated() ? node_idx2(v) : v; };
  const int32_t nf2 = face.NF2;
  // One element longer than the face count, so the 1-based face number indexes directly; slot 0
  // stays unused.
  std::vector<int32_t> a(nf2 + 1), b(nf2 + 1), nsid(nf2 + 1, 0), seg(nf2 + 1, 0);
  for (int32_t j = 1; j <= nf2; ++j) {
    a[j] = node2(face.vert(1, face.idx3(j)));
    b[j] = node2(face.vert(2, face.idx3(j)));
  }
  // Compare every segment with every face (once per run); the last nodestring found wins.
  const int32_t nns = static_cast<int32_t>(mesh.ns.size());
  for (int32_t s = 1; s <= nns; ++s) {
    const auto& nd = mesh.ns[s - 1].nd;
    const int32_t nn = nd.allocated() ? static_cast<int32_t>(nd.extent()) : 0;
    // Segment m joins nodes m and m + 1, so a string of 4 nodes has segments 1 to 3, and one with
    // a single node or none matches nothing.
    for (int32_t m = 1; m < nn; ++m) {
      const int32_t p = fvgeo_mod::fvmesh_nd_idx(mesh, nd(m));
      const int32_t q = fvgeo_mod::fvmesh_nd_idx(mesh, nd(m + 1));
      for (int32_t j = 1; j <= nf2; ++j) {
        // Either direction counts as a match, so the stored segment says nothing about which way
        // the face runs along the string.
        if ((a[j] == p && b[j] == q) || (a[j] == q && b[j] == p)) {
          nsid[j] = s;
          seg[j] = m;
        }
      }
    }
  }
  for (int32_t j = 1; j <= nf2; ++j) {
    if (nsid[j] == 0) continue;
    try {
      face.ns(j).p = fvface_type::ns_typ{nsid[j], seg[j]};
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
  }
}

// Either bcs or other must be given, and bcs wins if both are; structures alone end in an error.
// Structures are applied after the boundaries so that their marking overrides a boundary's on the
// same face.
void fvface_setbc(fvface_type::fvface& face, const std::vector<bc_input>* bcs, const fvface_type::fvface* other,
                  const std::vector<struct_input>* structs, int32_t nc3) {
  static constexpr const char* sub = "fvface_setbc";
  try {
    if (bcs != nullptr) {
      if (!face.bc.allocated() || !face.ns.allocated()) {
        fverror_mod::fverr(sub, not_constructed);
        return;
      }
      std::vector<int32_t> list;
      for (int32_t j = 1; j <= face.NF2; ++j) {
        if (!face.ns(j).p) continue;
        const int32_t s = face.ns(j).p->nsid;
        list.clear();
        bool diffuse = true, pressure = true, carries = false, sets_layers = false;
        for (size_t ib = 0; ib < bcs->size(); ++ib) {
          const bc_input& bc = (*bcs)[ib];
          // Skipped types still occupy their place in bcs, so the stored ids remain positions in
          // the full list.
          if (bc.type >= 200) continue;
          bool holds = false;
          for (int32_t ns : bc.ns) {
            if (ns != s) continue;
            // Ids are 1-based. Where several boundaries hold the nodestring, the last one decides
            // diffusion, whereas a single type 101 switches pressure off whatever the order.
            list.push_back(static_cast<int32_t>(ib) + 1);
            diffuse = bc.diffusion;
            holds = true;
          }
          if (holds && bc.type == 101) pressure = false;
          if (holds) {
            carries = carries || uniform_inflow(bc.type);
            sets_layers = sets_layers || !(uniform_inflow(bc.type) || scalar_only(bc.type));
          }
        }
        if (list.empty()) continue;
        face.bcstat(j) = fvface_type::ltrue;
        fvface_type::bc_typ entry;
        entry.bcid.allocate(static_cast<int32_t>(list.size()));
        for (size_t m = 0; m < list.size(); ++m) entry.bcid(static_cast<int32_t>(m) + 1) = list[m];
        entry.incl_dp = pressure;
        // Types 101 and 105 together qualify, since 105 sets only scalars; adding a type in
        // neither group, such as 106, rules the face out.
        if (carries && !sets_layers && nc3 > 0) {
          const int32_t k = face.idx3(j);
          // A cell number above nc3 marks the ghost side: with nc3 = 1000, cells (1004, 37) give
          // side 1, (37, 1004) give side 2, and two interior cells give 0.
          entry.uniform_inflow_side = face.cell(1, k) > nc3 ? 1 : face.cell(2, k) > nc3 ? 2 : 0;
        }
        face.bc(j).p = std::move(entry);
        if (!diffuse) {
          // no scalar diffusion across a flow boundary
          if (face.Ds.allocated())
            for (int32_t k = face.idx3(j); k < face.idx3(j) + face.NL(j); ++k)
              for (int32_t c = 1; c <= 3; ++c) face.Ds(c, k) = 0.0f;
          if (face.Ds_coef.allocated()) face.Ds_coef(1, j) = face.Ds_coef(2, j) = 0.0f;
        }
        face.incldP(j) = pressure ? fvface_type::ltrue : fvface_type::lfalse;
      }
    } else if (other != nullptr) {
      if (!face.bcstat.allocated() || !other->bcstat.allocated()) {
        fverror_mod::fverr(sub, not_constructed);
        return;
      }
      // Only the flags are copied, not the boundary entries.
      face.bcstat = other->bcstat;
    } else {
      fverror_mod::fverr(sub, not_constructed);
      return;
    }

    if (structs != nullptr) {
      for (const struct_input& st : *structs) {
        for (const auto& part : st.ns_faces) {
          for (int32_t f : part) {
            // Face numbers come from the caller's lists, so they are checked before they index any
            // array.
            if (f < 1 || f > face.bcstat.ubound()) {
              fverror_mod::fverr(sub, "structure face " + gen_string::int2str_s(f) + " is not a face of the mesh");
              return;
            }
            face.bcstat(f) = fvface_type::ltrue;
            if (face.bc.allocated()) {
              // Replaces any entry a boundary left here with one whose id list is empty.
              face.bc(f).p = fvface_type::bc_typ{fv::farray<int32_t>{}, false};
              face.incldP(f) = fvface_type::lfalse;
            }
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  // Comes last so that it sees the flags from boundaries, the copied set and structures alike;
  // each flagged face has its autoweir turned off.
  if (face.autoweir)
    for (int32_t j = 1; j <= face.NF2; ++j)
      if ((face.bcstat(j) & 1) != 0) face.autoweir->stat(j) = fvface_type::lfalse;
}

}  // namespace fvface_mod
