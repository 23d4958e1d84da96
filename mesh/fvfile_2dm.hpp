// Writer of the mesh as a .2dm file (the mesh echo).
#pragma once

#include <string_view>

#include "mesh/fvgeo_type.hpp"

namespace fvfile_mod {

/// Write the mesh to fname (replacing it); spherical: node x, y held in radians, written in degrees.
/// The name is used as given (the caller builds it from the log folder).
void wrt2dm(std::string_view fname, const fvgeo_type::fvmesh& mesh, bool spherical);

}  // namespace fvfile_mod
