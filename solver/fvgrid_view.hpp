// What the gridded boundary conditions and the cell terms fed by them need of the domain's grids
// (one per GRID DEFINITION block, in block order) and of their maps onto the mesh: the grid's
// label and sizes, and the mappings of gridded values onto mesh points and of mesh-vertex values
// onto the grid.  The domain implements this view over its grid maps; the boundaries and cells
// see the grids only through it, so neither depends on how the maps are built.
//
// Map numbers: map 1 maps the grid onto the mesh's 2-D cells; a grid built with boundary
// nodestring maps holds one map per mesh nodestring, in mesh order, from first_ns_map().
//
// Threading: the mapping operations share their loops among the threads of the innermost
// parallel region (static schedule) and end with a barrier, so every thread of that region must
// call them with the same arguments; the boundary updates call them from a region of one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/farray.hpp"

namespace fvgrid_view {

class grid_list {
 public:
  virtual ~grid_list() = default;
  /// Number of grids.
  virtual int32_t size() const = 0;
  /// Label of grid g (upper case, 30 characters at most).
  virtual std::string label(int32_t g) const = 0;
  /// Grid points in x and in y; vertical levels (0 for a grid without vertical coordinate).
  virtual int32_t nx(int32_t g) const = 0;
  virtual int32_t ny(int32_t g) const = 0;
  virtual int32_t nz(int32_t g) const = 0;
  /// Vertical coordinate type of the grid's levels (0 elevation, 1 depth, 2 sigma, 3 height).
  virtual int32_t vcoord(int32_t g) const = 0;
  /// Index of the first grid-to-nodestring map of grid g; 0 when it has none.
  virtual int32_t first_ns_map(int32_t g) const = 0;
  /// Target points of map m of grid g.
  virtual int32_t map_points(int32_t g, int32_t m) const = 0;
  /// Whether map m keeps only the covered targets; then covered(g, m, c) tells, per 2-D cell c,
  /// whether the cell is one of them (the targets are the covered cells in cell order).
  virtual bool map_compressed(int32_t g, int32_t m) const = 0;
  virtual bool covered(int32_t g, int32_t m, int32_t c) const = 0;
  /// out(p), one per target point of map m: the bilinear mean of the corner values of plane 1
  /// of values (nx, ny, >= 1), NaN corners left out and the weights renormalised, NaN when all
  /// four are NaN; points outside the grid are not written.
  virtual void grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 3>& values, int32_t g,
                               int32_t m) const = 0;
  /// out(first(p) .. first(p) + nl(p) - 1): the levels of values (nx, ny, nz) interpolated
  /// horizontally at target point p as above, then vertically onto the point's layers from its
  /// water level wl(p) and the layer thicknesses dz (one per position of out); points outside
  /// the grid are not written.
  virtual void grid_to_mesh_3d(std::span<float> out, const fv::farray<float, 3>& values, int32_t g, int32_t m,
                               std::span<const float> wl, std::span<const int32_t> first,
                               std::span<const int32_t> nl, std::span<const float> dz) const = 0;
  /// Plane `plane` of out (nx, ny, planes): every grid point inside the mesh takes the weighted
  /// sum of its three or four vertex values; points outside the mesh are not written.
  virtual void mesh_to_grid(fv::farray<float, 3>& out, int32_t plane, std::span<const float> vertex_values,
                            int32_t g) const = 0;
};

/// The view of a run without grids.
class no_grids final : public grid_list {
 public:
  int32_t size() const override { return 0; }
  std::string label(int32_t) const override { return {}; }
  int32_t nx(int32_t) const override { return 0; }
  int32_t ny(int32_t) const override { return 0; }
  int32_t nz(int32_t) const override { return 0; }
  int32_t vcoord(int32_t) const override { return 0; }
  int32_t first_ns_map(int32_t) const override { return 0; }
  int32_t map_points(int32_t, int32_t) const override { return 0; }
  bool map_compressed(int32_t, int32_t) const override { return false; }
  bool covered(int32_t, int32_t, int32_t) const override { return false; }
  void grid_to_mesh_2d(std::span<float>, const fv::farray<float, 3>&, int32_t, int32_t) const override {}
  void grid_to_mesh_3d(std::span<float>, const fv::farray<float, 3>&, int32_t, int32_t, std::span<const float>,
                       std::span<const int32_t>, std::span<const int32_t>, std::span<const float>) const override {}
  void mesh_to_grid(fv::farray<float, 3>&, int32_t, std::span<const float>, int32_t) const override {}
};

/// grid_to_mesh_2d onto every target of map m in target order (out: one entry per target, the
/// cells of map 1 or the faces of a nodestring map), whether or not the map keeps only its
/// covered targets: a compressed map's entries are the covered targets in order.  Targets the
/// map does not cover keep their values.  For callers in a team of one.
inline void to_targets_2d(const grid_list& grids, std::span<float> out, const fv::farray<float, 3>& values,
                          int32_t g, int32_t m) {
  if (!grids.map_compressed(g, m)) {
    grids.grid_to_mesh_2d(out, values, g, m);
    return;
  }
  std::vector<int32_t> idx;
  for (size_t k = 1; k <= out.size(); ++k) {
    if (grids.covered(g, m, static_cast<int32_t>(k))) idx.push_back(static_cast<int32_t>(k));
  }
  std::vector<float> buf(idx.size());
  for (size_t e = 0; e < idx.size(); ++e) buf[e] = out[static_cast<size_t>(idx[e] - 1)];
  grids.grid_to_mesh_2d(buf, values, g, m);
  for (size_t e = 0; e < idx.size(); ++e) out[static_cast<size_t>(idx[e] - 1)] = buf[e];
}

/// to_targets_2d onto row `row` of a (rows, targets): the targets outside the grid keep their
/// values.
inline void to_targets_2d_row(const grid_list& grids, fv::farray<float, 2>& a, int64_t row,
                              const fv::farray<float, 3>& values, int32_t g, int32_t m) {
  const int64_t n = a.extent(2);
  std::vector<float> v(static_cast<size_t>(n));
  for (int64_t i = 1; i <= n; ++i) v[static_cast<size_t>(i - 1)] = a(row, i);
  to_targets_2d(grids, v, values, g, m);
  for (int64_t i = 1; i <= n; ++i) a(row, i) = v[static_cast<size_t>(i - 1)];
}

/// grid_to_mesh_3d onto every target of map m in target order, as to_targets_2d: target p has
/// the water level wl(p) and the layers out(first(p) .. first(p) + nl(p) - 1) with thicknesses
/// dz at the same positions.
inline void to_targets_3d(const grid_list& grids, std::span<float> out, const fv::farray<float, 3>& values,
                          int32_t g, int32_t m, std::span<const float> wl, std::span<const int32_t> first,
                          std::span<const int32_t> nl, std::span<const float> dz) {
  if (!grids.map_compressed(g, m)) {
    grids.grid_to_mesh_3d(out, values, g, m, wl, first, nl, dz);
    return;
  }
  std::vector<int32_t> idx;
  for (size_t k = 1; k <= first.size(); ++k) {
    if (grids.covered(g, m, static_cast<int32_t>(k))) idx.push_back(static_cast<int32_t>(k));
  }
  std::vector<float> cw, cbuf, cdz;
  std::vector<int32_t> cf, cn;
  for (const int32_t k : idx) {
    const size_t p = static_cast<size_t>(k - 1);
    cw.push_back(wl[p]);
    cf.push_back(static_cast<int32_t>(cbuf.size()) + 1);
    cn.push_back(nl[p]);
    for (int32_t l = 0; l < nl[p]; ++l) {
      const size_t q = static_cast<size_t>(first[p] - 1 + l);
      cbuf.push_back(out[q]);
      cdz.push_back(dz[q]);
    }
  }
  grids.grid_to_mesh_3d(cbuf, values, g, m, cw, cf, cn, cdz);
  for (size_t e = 0; e < idx.size(); ++e) {
    const size_t p = static_cast<size_t>(idx[e] - 1);
    for (int32_t l = 0; l < nl[p]; ++l)
      out[static_cast<size_t>(first[p] - 1 + l)] = cbuf[static_cast<size_t>(cf[e] - 1 + l)];
  }
}

}  // namespace fvgrid_view
