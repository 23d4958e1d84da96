// Grid records: a structured lattice of points (generated or read from a NetCDF file) with its
// maps onto mesh cells, nodes, nodestring segments or scatter points; the mesh map that samples
// node values at grid points; and scatter sets (a TIN) with their maps to and from the mesh.
//
// The grid definition `fvgridspecs` is filled by the control-file reader and lives with it.
// Every record owns its arrays; stored indices are 1-based and 0 means "none" (a target outside
// the grid, a grid point outside the mesh).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control/fvgrid_type.hpp"
#include "foundation/farray.hpp"

namespace fvgrid_type {

/// A grid onto a list of target points: the grid cell holding each point and its corner weights.
struct fvgridmap {
  bool compressed = false;         ///< only the points inside the grid keep entries
  fv::farray<fv::flogical> mask;   ///< (targets) point k has an entry; all true before compression
  int32_t n = 0;                   ///< entries in i, j and w
  fv::farray<int32_t> i;           ///< (n) first grid index of the holding cell; 0 outside
  fv::farray<int32_t> j;           ///< (n) second grid index of the holding cell; 0 outside
  fv::farray<float, 2> w;          ///< (4, n) weights of corners (i,j), (i+1,j), (i+1,j+1), (i,j+1)
};

/// Mesh nodes onto the points of a grid: the containing cell and its vertex weights.
struct fvmeshmap {
  int32_t nx = 0;                  ///< grid points along the first index
  int32_t ny = 0;                  ///< grid points along the second index
  fv::farray<int32_t, 2> cell;     ///< (nx, ny) containing mesh cell; 0 outside the mesh
  fv::farray<int32_t, 3> nodes;    ///< (4, nx, ny) its vertex node indices; 4th 0 for a triangle
  fv::farray<float, 3> w;          ///< (4, nx, ny) barycentric or bilinear vertex weights
};

/// One grid with its maps.
struct fvgrid {
  std::string label;               ///< first 30 characters of the definition's label
  int32_t vert_typ = 0;            ///< 0 elevation, 1 depth, 2 sigma, 3 height
  int32_t nx = 0;                  ///< points along the first index
  int32_t ny = 0;                  ///< points along the second index
  int32_t nz = 0;                  ///< vertical levels (0 without a vertical coordinate)
  fv::farray<double, 2> x;         ///< (nx, ny) point x [m, or rad in spherical runs]
  fv::farray<double, 2> y;         ///< (nx, ny) point y [m, or rad in spherical runs]
  fv::farray<float> z;             ///< (nz) vertical levels, as the file gives them
  int32_t nmaps = 0;               ///< maps held
  int32_t icell_map = 0;           ///< index of the cell-centroid map (1) or 0; the node map follows it
  int32_t ins_map = 0;             ///< index of the first nodestring's map, or 0
  fv::farray<fvgridmap> maps;      ///< (nmaps) cell map, node map, one map per nodestring
  std::optional<fvmeshmap> meshmap;  ///< mesh nodes to grid points, when asked for
};

/// One element set (triangles or mesh cells) onto a set of target points.
struct fvscattermap {
  int32_t n = 0;                   ///< target points
  fv::farray<int32_t> elem;        ///< (n) containing element; 0 in none
  fv::farray<int32_t, 2> nodes;    ///< (4, n) its vertex indices; 4th 0 for a triangle
  fv::farray<float, 2> w;          ///< (4, n) barycentric or bilinear vertex weights
};

/// A TIN (points and triangles) with its map onto the mesh cell centroids and, on request, the
/// map of the mesh cells onto its points.
struct fvscatter {
  int32_t np = 0;                  ///< points
  int32_t ne = 0;                  ///< triangles
  fv::farray<double, 2> xy;        ///< (2, np) point x, y [m, or rad in spherical runs]
  fv::farray<int32_t, 2> elements; ///< (3, ne) point indices of each triangle
  std::optional<fvscattermap> to_mesh;     ///< triangles onto the cell centroids, in cell order
  std::optional<fvscattermap> to_scatter;  ///< mesh cells onto the points, in point order
};

}  // namespace fvgrid_type
