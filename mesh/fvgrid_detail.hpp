// Helpers shared by the sources of fvgrid_mod; not part of its public surface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <algorithm>
#include <new>

#include "foundation/farray.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgrid_mod::detail {

constexpr double pi = 3.141592653589793;

/// "<count><word><pct in F7.2, leading blanks kept><tail>", the coverage line of a map.
inline std::string coverage_text(int32_t count, std::string_view word, float pct, std::string_view tail) {
  return gen_string::int2str_s(count) + std::string(word) +
         gen_string::trim_right(fortran_io::edit_f(static_cast<double>(pct), 7, 2)) + std::string(tail);
}

/// The mesh cells' vertex lists (4, number of cells) as node indices, 0 staying 0; false when the
/// table cannot be allocated.
inline bool cell_node_indices(const fvgeo_type::fvmesh& mesh, fv::farray<int32_t, 2>& cells) {
  try {
    cells.allocate(4, std::max(mesh.NC2, 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    for (int k = 1; k <= 4; ++k) {
      const int32_t id = mesh.cell.nd(k, c);
      cells(k, c) = id == 0 ? 0 : fvgeo_mod::fvmesh_nd_idx(mesh, id);
    }
  }
  return true;
}

}  // namespace fvgrid_mod::detail
