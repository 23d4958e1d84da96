// Map builders: a grid onto target points (bisection of the axes for axis-aligned generated
// grids, a scan of the grid cells otherwise), map compression, and the element search shared by
// the mesh map (mesh cells onto grid points) and the scatter maps (TIN triangles onto cell
// centroids, mesh cells onto TIN points).
//
// Every search works in coordinates relative to the target point, so that the geometry tests and
// the weights keep their accuracy on large projected coordinates.  There is no spatial index: the
// first cell (element) in index order that holds the point wins, and the points are shared among
// the threads of a region of the builder's own in contiguous blocks (a handful of points is
// searched by the calling thread alone: waking a team costs more than it saves, and the result
// is the same).
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvstop_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_phys.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgrid_mod.hpp"

namespace fvgrid_mod {

using fvgrid_type::fvgridmap;
using fvgrid_type::fvmeshmap;
using fvgrid_type::fvscattermap;

namespace {

constexpr int64_t min_team_points = 256;

// Corner offsets of grid cell (i, j) from (px, py), corners in the weight order.
void cell_offsets(const fv::farray<double, 2>& x, const fv::farray<double, 2>& y, int64_t i, int64_t j, double px,
                  double py, std::array<double, 4>& cx, std::array<double, 4>& cy) {
  const int64_t ci[4] = {i, i + 1, i + 1, i};
  const int64_t cj[4] = {j, j, j + 1, j + 1};
  for (int k = 0; k < 4; ++k) {
    cx[k] = x(ci[k], cj[k]) - px;
    cy[k] = y(ci[k], cj[k]) - py;
  }
}

bool box_holds_origin(std::span<const double> cx, std::span<const double> cy) {
  const auto [x0, x1] = std::minmax_element(cx.begin(), cx.end());
  const auto [y0, y1] = std::minmax_element(cy.begin(), cy.end());
  return *x0 <= 0.0 && *x1 >= 0.0 && *y0 <= 0.0 && *y1 >= 0.0;
}

void store_cell(fvgridmap& map, int64_t k, int64_t i, int64_t j, const std::array<double, 4>& cx,
                const std::array<double, 4>& cy) {
  std::array<float, 4> w{};
  util_gen_mod::bilinear_interp_weights_quad(w, 0.0, 0.0, cx, cy);
  map.i(k) = static_cast<int32_t>(i);
  map.j(k) = static_cast<int32_t>(j);
  for (int c = 0; c < 4; ++c) map.w(c + 1, k) = w[c];
}

// Element search: the first element (in index order) whose vertex polygon holds (px, py), with
// its vertex list and weights.  Vertex lists end at the first 0; an element with fewer than three
// usable vertices, or naming a vertex that does not exist, holds no point.
int32_t find_element(double px, double py, const fv::farray<double, 2>& vert, const fv::farray<int32_t, 2>& elems,
                     std::array<int32_t, 4>& nodes, std::array<float, 4>& w) {
  const int64_t nvert = vert.allocated() ? vert.extent(2) : 0;
  const int64_t rows = std::min<int64_t>(elems.allocated() ? elems.extent(1) : 0, 4);
  const int64_t nel = elems.allocated() ? elems.extent(2) : 0;
  std::array<double, 4> dx{}, dy{};
  for (int64_t e = 1; e <= nel; ++e) {
    int m = 0;
    bool valid = true;
    for (int64_t r = 1; r <= rows; ++r) {
      const int32_t v = elems(r, e);
      if (v == 0) break;
      if (v < 0 || v > nvert) {
        valid = false;
        break;
      }
      nodes[m] = v;
      dx[m] = vert(1, v) - px;
      dy[m] = vert(2, v) - py;
      ++m;
    }
    if (!valid || m < 3) continue;
    const std::span<const double> sx(dx.data(), static_cast<size_t>(m)), sy(dy.data(), static_cast<size_t>(m));
    if (!box_holds_origin(sx, sy)) continue;
    if (!util_geo_mod::inpoly_d(0.0, 0.0, sx, sy)) continue;
    w = {};
    if (m == 3) {
      std::array<float, 3> w3{};
      util_gen_mod::bilinear_interp_weights_tri(w3, 0.0, 0.0, {dx[0], dx[1], dx[2]}, {dy[0], dy[1], dy[2]});
      std::copy(w3.begin(), w3.end(), w.begin());
      nodes[3] = 0;
    } else {
      util_gen_mod::bilinear_interp_weights_quad(w, 0.0, 0.0, dx, dy);
    }
    return static_cast<int32_t>(e);
  }
  return 0;
}

}  // namespace

void gridmap_construct(fvgridmap& map, const fv::farray<double, 2>& x, const fv::farray<double, 2>& y,
                       const fv::farray<double, 2>& points, const fvgrid_type::fvgridspecs& specs) {
  const int64_t npts = points.allocated() ? points.extent(2) : 0;
  const int64_t nx = x.allocated() ? x.extent(1) : 0, ny = x.allocated() ? x.extent(2) : 0;
  map.n = static_cast<int32_t>(npts);
  fv::farray_allocator alloc;
  alloc(map.i, npts);
  alloc(map.j, npts);
  alloc(map.w, 4, npts);
  alloc.with_bounds(map.mask, {fv::bounds{1, npts}}, fv::ftrue);
  if (alloc.failed) {
    fverror_mod::fverr("gridmap_construct", "allocate error");
    return;
  }
  map.compressed = false;
  if (nx < 2 || ny < 2) return;  // no grid cell at all

  const bool rectilinear = (specs.grid_type == 1 || specs.grid_type == 2) && std::abs(specs.angle) < 2.220446049250313e-16;
  // Axes of the lattice for the bisection: x along the first index, y along the second.
  std::vector<double> ay;
  if (rectilinear) {
    ay.resize(static_cast<size_t>(ny));
    for (int64_t j = 1; j <= ny; ++j) ay[static_cast<size_t>(j - 1)] = y(1, j);
  }
  const std::span<const double> ax(x.data(), static_cast<size_t>(nx));

#pragma omp parallel for schedule(static) if (npts >= min_team_points)
  for (int64_t k = 1; k <= npts; ++k) {
    const double px = points(1, k), py = points(2, k);
    // a signal stops the set-up: the points left are passed over (a point's search of a rotated
    // grid of millions of points takes long)
    if (!std::isfinite(px) || !std::isfinite(py) || fvstop_mod::setup_requested()) continue;
    std::array<double, 4> cx{}, cy{};
    if (rectilinear) {
      const int64_t i = util_gen_mod::locate_d(ax, px);
      const int64_t j = util_gen_mod::locate_d(ay, py);
      if (i < 1 || i >= nx || j < 1 || j >= ny) continue;
      cell_offsets(x, y, i, j, px, py, cx, cy);
      store_cell(map, k, i, j, cx, cy);
      continue;
    }
    for (int64_t j = 1; j < ny && !fvstop_mod::setup_requested(); ++j) {
      bool found = false;
      for (int64_t i = 1; i < nx; ++i) {
        cell_offsets(x, y, i, j, px, py, cx, cy);
        if (!box_holds_origin(cx, cy)) continue;
        if (!util_geo_mod::inpoly_d(0.0, 0.0, cx, cy)) continue;
        store_cell(map, k, i, j, cx, cy);
        found = true;
        break;
      }
      if (found) break;
    }
  }
  if (fvstop_mod::stop_setup("gridmap_construct")) return;
  if (specs.gridmap_compression) gridmap_compress(map);
}

void gridmap_compress(fvgridmap& map) {
  fvgridmap full = std::move(map);
  map = fvgridmap{};
  const int64_t npts = full.i.allocated() ? full.i.size() : 0;
  fv::farray_allocator alloc;
  alloc(map.mask, npts);
  int32_t n = 0;
  if (!alloc.failed) {
    for (int64_t k = 1; k <= npts; ++k) {
      map.mask(k) = fv::to_flogical(full.i(k) > 0);
      if (full.i(k) > 0) ++n;
    }
  }
  map.compressed = true;
  map.n = n;
  alloc(map.i, n);
  alloc(map.j, n);
  alloc(map.w, 4, n);
  if (alloc.failed) {
    fverror_mod::fverr("gridmap_compress", "allocate error");
    return;
  }
  int64_t e = 0;
  for (int64_t k = 1; k <= npts; ++k) {
    if (full.i(k) <= 0) continue;
    ++e;
    map.i(e) = full.i(k);
    map.j(e) = full.j(k);
    for (int c = 1; c <= 4; ++c) map.w(c, e) = full.w(c, k);
  }
}

void gridmap_destruct(fvgridmap& map) {
  if (!map.i.allocated()) return;
  map.mask.deallocate();
  map.i.deallocate();
  map.j.deallocate();
  map.w.deallocate();
  map.n = 0;
  map.compressed = false;
}

void meshmap_construct(fvmeshmap& map, const fv::farray<double, 2>& x, const fv::farray<double, 2>& y,
                       const fv::farray<int32_t, 2>& cells, const fv::farray<double, 2>& nodes) {
  meshmap_destruct(map);
  const int64_t nx = x.allocated() ? x.extent(1) : 0, ny = x.allocated() ? x.extent(2) : 0;
  fv::farray_allocator alloc;
  alloc(map.cell, nx, ny);
  alloc(map.nodes, 4, nx, ny);
  alloc(map.w, 4, nx, ny);
  if (alloc.failed) {
    fverror_mod::fverr("fvgrid_meshmap_construct", "allocate error");
    return;
  }
  map.nx = static_cast<int32_t>(nx);
  map.ny = static_cast<int32_t>(ny);

#pragma omp parallel for schedule(static) if (nx * ny >= min_team_points)
  for (int64_t j = 1; j <= ny; ++j) {
    std::array<int32_t, 4> nd{};
    std::array<float, 4> w{};
    for (int64_t i = 1; i <= nx; ++i) {
      const double px = x(i, j), py = y(i, j);
      if (!std::isfinite(px) || !std::isfinite(py)) continue;
      const int32_t c = find_element(px, py, nodes, cells, nd, w);
      if (c == 0) continue;
      map.cell(i, j) = c;
      for (int k = 0; k < 4; ++k) {
        map.nodes(k + 1, i, j) = nd[k];
        map.w(k + 1, i, j) = w[k];
      }
    }
  }
}

void meshmap_destruct(fvmeshmap& map) {
  map.cell.deallocate();
  map.nodes.deallocate();
  map.w.deallocate();
  map.nx = map.ny = 0;
}

void scattermap_construct(fvscattermap& map, const fv::farray<double, 2>& vertices,
                          const fv::farray<int32_t, 2>& elements, const fv::farray<double, 2>& targets) {
  scattermap_destruct(map);
  const int64_t n = targets.allocated() ? targets.extent(2) : 0;
  fv::farray_allocator alloc;
  alloc(map.elem, n);
  alloc(map.nodes, 4, n);
  alloc(map.w, 4, n);
  if (alloc.failed) {
    fverror_mod::fverr("scattermap_construct", "allocate error");
    return;
  }
  map.n = static_cast<int32_t>(n);

#pragma omp parallel for schedule(static) if (n >= min_team_points)
  for (int64_t k = 1; k <= n; ++k) {
    const double px = targets(1, k), py = targets(2, k);
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    std::array<int32_t, 4> nd{};
    std::array<float, 4> w{};
    const int32_t e = find_element(px, py, vertices, elements, nd, w);
    if (e == 0) continue;
    map.elem(k) = e;
    for (int c = 0; c < 4; ++c) {
      map.nodes(c + 1, k) = nd[c];
      map.w(c + 1, k) = w[c];
    }
  }
}

void scattermap_destruct(fvscattermap& map) {
  map.elem.deallocate();
  map.nodes.deallocate();
  map.w.deallocate();
  map.n = 0;
}

}  // namespace fvgrid_mod
