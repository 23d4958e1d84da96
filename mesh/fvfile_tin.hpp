// Reader of TIN surface files: a vertex list (x, y, z) and a triangle list over it.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvfile_mod {

/// Read a TIN surface file: vertices (3, n) as x, y, z and triangles (3, m) as 1-based vertex
/// numbers, both in file order.  Errors under "read_TIN".
void read_tin(std::string_view fname, fv::farray<double, 2>& vertices, fv::farray<int32_t, 2>& triangles);

}  // namespace fvfile_mod
