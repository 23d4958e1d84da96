// Cell-elevation kinds given as points, lines and areas: levelled points by coordinate, levelled
// polylines and level polygons from CSV files, and the breakline points, breaklines and regions of
// GIS z-line layers.  Internal to fvgeo_mod: the elevation driver calls them with its pending
// levels (NaN = not set by this entry), which they fill for the cells (and nodes) they determine.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod::detail {

/// "COORDINATE": each point's level to the first cell (in index order) that contains it.
void set_elev_coord(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok);
/// "POLYLINE": the cells a levelled line touches take the mean of its levels found in them.
void set_elev_polyline(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok);
/// "POLYGON": the entry's level to the cells whose centroid and the nodes that lie inside.
void set_elev_polygon(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell,
                      std::span<float> node, bool& ok);
/// "GISZLINE": breaklines levelled by snapped breakline points, and level regions, from up to ten
/// GIS layers separated by "|" in the entry's file.
void set_elev_gis_zline(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok,
                        double snap_tolerance);

// Shared by the polyline and z-line kinds ----------------------------------------------------------

/// Input coordinates to the mesh's units in place: degrees to radians in spherical runs, then
/// feet to metres in imperial ones.
void to_model_units(double& x, double& y);

/// Log "Found <count><what>" when count is at least 1 (result true), else warn it.
bool report_found(int64_t count, std::string_view what);

/// The x and y of a cell's vertices (3 or 4) in the order of its vertex list; false when a vertex
/// names no node.
bool cell_polygon(const fvgeo_type::fvmesh& mesh, int32_t c, std::array<double, 4>& x, std::array<double, 4>& y,
                  int& nv);

/// A line of n points P1..Pn with levels Z1..Zn [m], in the mesh's units.
struct levelled_line {
  std::span<const double> x, y, z;
};

/// One cell's mean level from the line: false when the line contributes nothing to it.
bool polyline_cell_level(const std::array<double, 4>& vx, const std::array<double, 4>& vy, int nv,
                         const levelled_line& line, int64_t& contributions, float& level);

/// Cell levels from a line: in every cell, the mean of the levels of the line points inside it
/// and of the line's levels where its segments cross the cell's edges.  on_level(c, level) is
/// called for each cell that gets a level, in index order.  Result: the number of contributions
/// over all cells.
template <typename F>
int64_t polyline_cell_levels(const fvgeo_type::fvmesh& mesh, const levelled_line& line, F&& on_level) {
  const size_t n = std::min({line.x.size(), line.y.size(), line.z.size()});
  if (n == 0) return 0;
  // The line's box: a cell outside it can neither hold a point nor meet a segment.
  double xmin = line.x[0], xmax = line.x[0], ymin = line.y[0], ymax = line.y[0];
  for (size_t k = 1; k < n; ++k) {
    xmin = std::min(xmin, line.x[k]), xmax = std::max(xmax, line.x[k]);
    ymin = std::min(ymin, line.y[k]), ymax = std::max(ymax, line.y[k]);
  }
  int64_t total = 0;
  std::array<double, 4> vx{}, vy{};
  int nv = 0;
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    if (!cell_polygon(mesh, c, vx, vy, nv)) continue;
    const auto [cx0, cx1] = std::minmax_element(vx.begin(), vx.begin() + nv);
    const auto [cy0, cy1] = std::minmax_element(vy.begin(), vy.begin() + nv);
    if (*cx0 > xmax || *cx1 < xmin || *cy0 > ymax || *cy1 < ymin) continue;
    float level = 0.0f;
    if (polyline_cell_level(vx, vy, nv, line, total, level)) on_level(c, level);
  }
  return total;
}

}  // namespace fvgeo_mod::detail
