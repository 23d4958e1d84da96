// The field subset: the sparse cells and faces whose values one host routine exchanges with the
// compute library, the fields involved and the packed buffer they travel in.  The structure,
// face, cell and boundary subsystems build subsets; the driver registers and moves them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/farray.hpp"

namespace fvdomain_type {

/// One member of a field subset: an index list (entries below 1 are skipped) and exactly one
/// field: logical or real with one value per index, or real with all values of its first
/// dimension per index.
struct fvfieldsubset_member {
  fv::farray<int32_t>* idx = nullptr;
  fv::farray<fv::flogical>* fieldL = nullptr;
  fv::farray<float>* fieldR = nullptr;
  fv::farray<float, 2>* fieldRNU = nullptr;
};

/// The sparse cell and face set that one host routine exchanges with the compute library.
struct fvfieldsubset {
  fv::farray<int32_t> cell_idx2;
  fv::farray<int32_t> cell_idx3;
  fv::farray<int32_t> face_idx2;
  fv::farray<int32_t> face_idx3;
  fv::farray<float> dataR;                    ///< packed transfer buffer; allocated only while in use
  std::vector<fvfieldsubset_member> inputs;   ///< pulled before the host routine
  std::vector<fvfieldsubset_member> outputs;  ///< pushed after it
};

// Helpers of the subset builders --------------------------------------------------------------

/// A member over idx, or an empty slot when the host array does not exist.
inline fvfieldsubset_member member_l(fv::farray<int32_t>& idx, fv::farray<fv::flogical>& f) {
  fvfieldsubset_member m;
  if (f.allocated()) {
    m.idx = &idx;
    m.fieldL = &f;
  }
  return m;
}
inline fvfieldsubset_member member_r(fv::farray<int32_t>& idx, fv::farray<float>& f) {
  fvfieldsubset_member m;
  if (f.allocated()) {
    m.idx = &idx;
    m.fieldR = &f;
  }
  return m;
}
inline fvfieldsubset_member member_rnu(fv::farray<int32_t>& idx, fv::farray<float, 2>& f) {
  fvfieldsubset_member m;
  if (f.allocated()) {
    m.idx = &idx;
    m.fieldRNU = &f;
  }
  return m;
}

/// Values a member moves: its index count times the values per index.
inline int64_t member_values(const fvfieldsubset_member& m) {
  if (m.idx == nullptr) return 0;
  return m.idx->size() * (m.fieldRNU != nullptr ? m.fieldRNU->extent(1) : 1);
}

inline int64_t list_values(const std::vector<fvfieldsubset_member>& list) {
  int64_t n = 0;
  for (const fvfieldsubset_member& m : list) n += member_values(m);
  return n;
}

/// Allocate the packed buffer for the larger of the two transfer lists, when it holds anything.
inline void size_buffer(fvfieldsubset& s) {
  const int64_t n = std::max(list_values(s.inputs), list_values(s.outputs));
  if (n >= 1) s.dataR.allocate(n);
}

/// Append the layer entries of a 2D entry c: first(c) .. first(c) + nl(c) - 1 in a layered set,
/// c itself in a flat one.  An entry below 1 (no cell) has no layers.
inline void append_layers(std::vector<int32_t>& out, int32_t c, bool layered, const fv::farray<int32_t>& first,
                          const fv::farray<int32_t>& nl) {
  if (!layered) {
    out.push_back(c);
    return;
  }
  if (c < 1) return;
  for (int32_t k = 0; k < nl(c); ++k) out.push_back(first(c) + k);
}

/// An index list holding v.
inline void assign_list(fv::farray<int32_t>& a, const std::vector<int32_t>& v) {
  a.allocate(static_cast<int64_t>(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
}

}  // namespace fvdomain_type
