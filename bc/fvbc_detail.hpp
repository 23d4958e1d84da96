// Internal helpers of module fvbc_mod shared by its source files: the locators that boundary
// construction calls for one block (nodestrings, cells, polygons, moving sources).  Not part of
// the module's public surface; the tests reach the locators through fvbc_construct.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_type.hpp"

namespace fvbc_mod::detail {

/// Routine name under which construction and its point and nodestring locators raise errors.
inline constexpr std::string_view construct_sub = "fvbc_construct";

/// Fill one nodestring part from the mesh nodestring of that name; ibc is the boundary's number.
void process_nodestring(fvbc_type::bc_nodestring& ns, std::string_view name, const fvgeo_type::fvmesh& mesh,
                        int32_t ibc, std::string_view where = {});
/// One nodestring part per non-blank name of the list, taken in order from the first slot.
void process_obc_grid_nodestrings(fv::farray<fvbc_type::bc_nodestring>& ns,
                                  const std::array<std::string, 500>& names, const fvgeo_type::fvmesh& mesh,
                                  int32_t ibc);
/// The WL boundary's cell part: one entry per face of the nodestring part.
void process_nodestring_cells(std::optional<fvbc_type::bc_cell>& part, const fvbc_type::bc_nodestring& ns,
                              const fvcell_type::fvcell& cell);
/// The cell containing a named GIS point, or the block's coordinates (x, y) when name is blank.
void process_bc_cell(std::optional<fvbc_type::bc_cell>& part, std::string_view name, double x, double y,
                     const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                     const fvgeo_type::fvmesh& mesh, int32_t ibc);
/// The cells whose centroids lie in the named polygon of a CSV polygon file or the GIS layers.
void process_bc_polygon(std::optional<fvbc_type::bc_cell>& part, std::string_view polygon_file,
                        std::string_view name, const fvcell_type::fvcell& cell,
                        const fvgeo_type::fvmesh& mesh);
/// An empty one-entry cell part that the CSV update fills as the source moves.
void allocate_single_cell_object(std::optional<fvbc_type::bc_cell>& part);

/// Degrees to radians as the boundary inputs convert them.
inline double deg_to_rad(double v) { return v / 180.0 * 3.141592653589793; }
/// The single-precision foot in metres, widened.
inline constexpr double ft_to_m = static_cast<double>(0.3048f);

}  // namespace fvbc_mod::detail
