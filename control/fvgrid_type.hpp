// Grid definitions: regular rotated grids that the program generates, or grids read from the
// coordinate variables of a NetCDF file, onto which gridded inputs are mapped.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fvgrid_type {

struct fvgridspecs {
  std::string file;                      ///< NetCDF file of a grid read from a file; blank for a generated grid
  std::string label;                     ///< name other inputs refer to the grid by (80 characters)
  std::string where;                     ///< its header line, "line 8 of run.fvc"
  std::array<std::string, 3> variables;  ///< x, y and z coordinate variables in `file` (80 characters each)
  int32_t grid_type = 1;                 ///< 0 read from file, 1 rows downwards from the top, 2 rows upwards from the origin
  int32_t nx = 0;                        ///< cells along a row of a generated grid
  int32_t ny = 0;                        ///< cells along a column of a generated grid
  int32_t vertical_coordinate_type = 1;  ///< 0 elevation, 1 depth, 2 sigma, 3 height
  double x0 = 0.0;                       ///< origin x [m or deg]
  double y0 = 0.0;                       ///< origin y [m or deg]
  double angle = 0.0;                    ///< rotation [deg]
  double dx = 0.0;                       ///< cell size along a row [m or deg]
  double dy = 0.0;                       ///< cell size along a column [m or deg]
  bool cell_gridmap = true;              ///< map from the grid to the mesh cells
  bool node_gridmap = false;             ///< map from the grid to the mesh nodes
  bool boundary_gridmap = false;         ///< one map from the grid to each nodestring
  bool gridmap_compression = false;      ///< keep only covered points, no coverage warning
  bool nodes_to_grid_map = false;        ///< map from the mesh nodes to the grid (coupled waves)
};

}  // namespace fvgrid_type
