// Applying maps: gridded values onto map targets in 2D and onto the layers of mesh columns in 3D,
// the depth of grid levels by vertical coordinate type, mesh node values onto grid points, and
// TIN point values onto cells (and node values onto TIN points).
//
// Each is an orphaned worksharing loop (static schedule): called inside a parallel region every
// thread of it takes one contiguous block; outside any region the caller does all the work.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_rand.hpp"
#include "mesh/fvgrid_mod.hpp"

namespace fvgrid_mod {

using fvgrid_type::fvgrid;

namespace {

// NaN with the bit pattern 0xFFC00000, for values these routines mark as missing themselves.
inline float missing() {
  constexpr uint32_t bits = 0xFFC00000u;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Weighted mean of the non-NaN corners of grid cell (i, j) of map entry e; NaN when those
// corners carry no weight.
template <typename V>
inline float corner_mean(const V& at, const fvgrid_type::fvgridmap& map, int64_t e, int32_t i, int32_t j) {
  const int32_t ci[4] = {i, i + 1, i + 1, i};
  const int32_t cj[4] = {j, j, j + 1, j + 1};
  float s = 0.0f, ws = 0.0f;
  for (int c = 0; c < 4; ++c) {
    const float v = at(ci[c], cj[c]);
    if (std::isnan(v)) continue;
    const float wc = map.w(c + 1, e);
    s += wc * v;
    ws += wc;
  }
  return ws > 0.0f ? s / ws : missing();
}

// The map a caller names must exist and the values must cover the grid; every thread sees the
// same answer, so all leave together.
const fvgrid_type::fvgridmap* map_of(const fvgrid& grid, int32_t imap, std::string_view sub, int64_t vnx,
                                     int64_t vny) {
  if (!grid.maps.allocated() || imap < 1 || imap > grid.maps.extent()) {
#pragma omp master
    fverror_mod::fverr(sub, "grid map " + gen_string::int2str_s(imap) + " does not exist in grid " + grid.label);
    return nullptr;
  }
  if (vnx < grid.nx || vny < grid.ny) {
#pragma omp master
    fverror_mod::fverr(sub, "values of " + gen_string::int2str_s(vnx) + " by " + gen_string::int2str_s(vny) +
                                " points do not cover grid " + grid.label + " of " + gen_string::int2str_s(grid.nx) +
                                " by " + gen_string::int2str_s(grid.ny));
    return nullptr;
  }
  return &grid.maps(imap);
}

template <typename A, typename V>
void grid_to_mesh_2d(std::span<float> out, const A& values, const V& at, const fvgrid& grid, int32_t imap) {
  const auto* map = map_of(grid, imap, "fvgrid_grid_to_mesh_2d", values.extent(1), values.extent(2));
  if (map == nullptr) return;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(out.size()), map->n);
#pragma omp for schedule(static)
  for (int64_t k = 1; k <= n; ++k) {
    const int32_t i = map->i(k), j = map->j(k);
    if (i == 0 || j == 0) continue;
    out[static_cast<size_t>(k - 1)] = corner_mean(at, *map, k, i, j);
  }
}

}  // namespace

void fvgrid_grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 2>& values, const fvgrid& grid,
                            int32_t imap) {
  grid_to_mesh_2d(out, values, [&](int32_t i, int32_t j) { return values(i, j); }, grid, imap);
}

void fvgrid_grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 3>& values, const fvgrid& grid,
                            int32_t imap) {
  if (values.extent(3) < 1) return;
  grid_to_mesh_2d(out, values, [&](int32_t i, int32_t j) { return values(i, j, 1); }, grid, imap);
}

void fvgrid_grid_to_mesh_3d(std::span<float> out, const fv::farray<float, 3>& values, const fvgrid& grid,
                            int32_t imap, std::span<const float> wl, int32_t ncol, std::span<const int32_t> top,
                            std::span<const int32_t> nl, std::span<const float> dz) {
  const auto* map = map_of(grid, imap, "fvgrid_grid_to_mesh_3d", values.extent(1), values.extent(2));
  if (map == nullptr) return;
  // Levels beyond those of the values (or of the grid's coordinate) are not there to use.
  const int32_t nz = static_cast<int32_t>(std::min<int64_t>({grid.nz, values.extent(3), grid.z.size()}));
  const int64_t n = std::min<int64_t>({static_cast<int64_t>(ncol), map->n, static_cast<int64_t>(wl.size()),
                                       static_cast<int64_t>(top.size()), static_cast<int64_t>(nl.size())});
  // Per-thread profile and level depths, kept between calls.
  thread_local std::vector<float> p, depth;
#pragma omp for schedule(static)
  for (int64_t e = 1; e <= n; ++e) {
    const int32_t i = map->i(e), j = map->j(e);
    if (i == 0 || j == 0) continue;
    const size_t e0 = static_cast<size_t>(e - 1);
    const int64_t first = top[e0], count = nl[e0];
    // Layers outside the output or thickness lists are not this column's to write.
    if (first < 1 || count < 0 || first - 1 + count > static_cast<int64_t>(std::min(out.size(), dz.size()))) continue;
    p.resize(static_cast<size_t>(nz));
    depth.resize(static_cast<size_t>(nz));
    bool filled = false;
    for (int32_t k = 1; k <= nz; ++k) {
      const auto at = [&](int32_t ii, int32_t jj) { return values(ii, jj, k); };
      const float v = corner_mean(at, *map, e, i, j);
      if (!std::isnan(v) || k == 1 || filled) {
        p[static_cast<size_t>(k - 1)] = v;
      } else {
        // The first missing level below the top takes the level above: a grid that ends at the
        // sea bed reaches one level further down.
        p[static_cast<size_t>(k - 1)] = p[static_cast<size_t>(k - 2)];
        filled = true;
      }
    }
    const float eta = wl[e0];
    if (std::isnan(eta)) {
      for (int64_t l = 0; l < count; ++l) out[static_cast<size_t>(first - 1 + l)] = missing();
      continue;
    }
    float h = 0.0f;
    for (int64_t l = 0; l < count; ++l) h += dz[static_cast<size_t>(first - 1 + l)];
    h = std::max(fvglobal_mod::hdry, h);
    convert_to_depth(depth, grid.vert_typ, std::span<const float>(grid.z.data(), static_cast<size_t>(nz)), h, eta);
    float ztop = 0.0f;
    for (int64_t l = 0; l < count; ++l) {
      const size_t c = static_cast<size_t>(first - 1 + l);
      const float zbot = ztop + dz[c];
      const float integral = util_gen_mod::trapz_r(depth, p, std::array<float, 2>{ztop, zbot});
      out[c] = integral / std::max(dz[c], fvglobal_mod::hdry);
      ztop = zbot;
    }
  }
}

void convert_to_depth(std::span<float> depth, int32_t vtyp, std::span<const float> z, float h, float eta) {
  const size_t n = std::min(depth.size(), z.size());
  for (size_t k = 0; k < n; ++k) {
    switch (vtyp) {
      case 0: depth[k] = eta - z[k]; break;
      case 1: depth[k] = z[k]; break;
      case 2: depth[k] = h - z[k] * h; break;
      case 3: depth[k] = h - z[k]; break;
      default: return;
    }
  }
}

namespace {

template <typename T, typename S>
void mesh_to_grid(const S& store, std::span<const T> node, const fvgrid_type::fvmeshmap& map) {
  const int64_t nx = map.nx, ny = map.ny;
#pragma omp for schedule(static) nowait
  for (int64_t j = 1; j <= ny; ++j) {
    for (int64_t i = 1; i <= nx; ++i) {
      if (map.cell(i, j) == 0) continue;
      T s = 0;
      for (int c = 1; c <= 3; ++c) s += static_cast<T>(map.w(c, i, j)) * node[static_cast<size_t>(map.nodes(c, i, j) - 1)];
      if (map.nodes(4, i, j) != 0) s += static_cast<T>(map.w(4, i, j)) * node[static_cast<size_t>(map.nodes(4, i, j) - 1)];
      store(i, j, s);
    }
  }
}

void scatter_apply(std::span<float> out, std::span<const float> in, const fvgrid_type::fvscattermap& map) {
  const int64_t n = std::min<int64_t>(map.n, static_cast<int64_t>(out.size()));
#pragma omp for schedule(static)
  for (int64_t k = 1; k <= n; ++k) {
    if (map.elem(k) == 0) continue;
    float s = 0.0f;
    for (int c = 1; c <= 3; ++c) s += map.w(c, k) * in[static_cast<size_t>(map.nodes(c, k) - 1)];
    if (map.nodes(4, k) != 0) s += map.w(4, k) * in[static_cast<size_t>(map.nodes(4, k) - 1)];
    out[static_cast<size_t>(k - 1)] = s;
  }
}

}  // namespace

void fvgrid_mesh_to_grid_sgl(fv::farray<float, 2>& values, std::span<const float> node_values,
                             const fvgrid_type::fvmeshmap& map) {
  mesh_to_grid([&](int64_t i, int64_t j, float v) { values(i, j) = v; }, node_values, map);
}

void fvgrid_mesh_to_grid_sgl(fv::farray<float, 3>& values, int32_t plane, std::span<const float> node_values,
                             const fvgrid_type::fvmeshmap& map) {
  mesh_to_grid([&](int64_t i, int64_t j, float v) { values(i, j, plane) = v; }, node_values, map);
}

void fvgrid_mesh_to_grid_dbl(fv::farray<double, 2>& values, std::span<const double> node_values,
                             const fvgrid_type::fvmeshmap& map) {
  mesh_to_grid([&](int64_t i, int64_t j, double v) { values(i, j) = v; }, node_values, map);
}

void fvgrid_scatter_to_mesh(std::span<float> cell_values, std::span<const float> point_values,
                            const fvgrid_type::fvscatter& set) {
  if (set.to_mesh) scatter_apply(cell_values, point_values, *set.to_mesh);
}

void fvgrid_mesh_to_scatter(std::span<float> point_values, std::span<const float> node_values,
                            const fvgrid_type::fvscatter& set) {
  if (set.to_scatter) scatter_apply(point_values, node_values, *set.to_scatter);
}

}  // namespace fvgrid_mod
