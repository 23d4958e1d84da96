// A regular grid for the gridded-boundary tests: points (x0 + (i-1) dx, y0 + (j-1) dy), map 1
// onto the given cell centres, and optional maps onto nodestring face midpoints.  The mapping is
// the plain bilinear one (NaN corners left out, weights renormalised) followed, for layered
// fields, by linear interpolation in depth below the surface between the grid's levels.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "solver/fvgrid_view.hpp"

namespace bctest {

class test_grid final : public fvgrid_view::grid_list {
 public:
  std::string lbl = "G";
  int32_t px = 2, py = 2;
  double x0 = 0.0, y0 = 0.0, dx = 1.0, dy = 1.0;
  std::vector<float> depths;                                 ///< level depths below the surface [m]
  std::vector<std::vector<std::pair<double, double>>> maps;  ///< target points of each map
  int32_t first_ns = 0;
  std::vector<int32_t> covered_cells;  ///< compressed map 1: the covered cells (empty: not compressed)

  int32_t size() const override { return 1; }
  std::string label(int32_t) const override { return lbl; }
  int32_t nx(int32_t) const override { return px; }
  int32_t ny(int32_t) const override { return py; }
  int32_t nz(int32_t) const override { return static_cast<int32_t>(depths.size()); }
  int32_t vcoord(int32_t) const override { return 1; }
  int32_t first_ns_map(int32_t) const override { return first_ns; }
  int32_t map_points(int32_t, int32_t m) const override { return static_cast<int32_t>(maps[size_t(m - 1)].size()); }
  bool map_compressed(int32_t, int32_t m) const override { return m == 1 && !covered_cells.empty(); }
  bool covered(int32_t, int32_t, int32_t c) const override {
    for (int32_t k : covered_cells) {
      if (k == c) return true;
    }
    return false;
  }
  /// Value of level l of values at point (x, y); false outside the grid.
  bool at(const fv::farray<float, 3>& v, int64_t l, double x, double y, float& out) const {
    const double fi = (x - x0) / dx, fj = (y - y0) / dy;
    if (fi < 0 || fj < 0 || fi > px - 1 || fj > py - 1) return false;
    const int32_t i = std::min(static_cast<int32_t>(fi), px - 2), j = std::min(static_cast<int32_t>(fj), py - 2);
    const double u = fi - i, w = fj - j;
    const double wt[4] = {(1 - u) * (1 - w), u * (1 - w), (1 - u) * w, u * w};
    const float c[4] = {v(i + 1, j + 1, l), v(i + 2, j + 1, l), v(i + 1, j + 2, l), v(i + 2, j + 2, l)};
    double s = 0, W = 0;
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(c[k])) continue;
      s += wt[k] * c[k];
      W += wt[k];
    }
    out = W > 0 ? static_cast<float>(s / W) : std::nanf("");
    return true;
  }
  void grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 3>& v, int32_t, int32_t m) const override {
    const auto& pts = maps[size_t(m - 1)];
    for (size_t p = 0; p < pts.size() && p < out.size(); ++p) {
      float r;
      if (at(v, 1, pts[p].first, pts[p].second, r)) out[p] = r;
    }
  }
  void grid_to_mesh_3d(std::span<float> out, const fv::farray<float, 3>& v, int32_t, int32_t m,
                       std::span<const float>, std::span<const int32_t> first, std::span<const int32_t> nl,
                       std::span<const float> dz) const override {
    const auto& pts = maps[size_t(m - 1)];
    for (size_t p = 0; p < pts.size() && p < first.size(); ++p) {
      std::vector<float> col(depths.size());
      bool inside = true;
      for (size_t l = 0; l < depths.size(); ++l)
        inside = at(v, static_cast<int64_t>(l + 1), pts[p].first, pts[p].second, col[l]) && inside;
      if (!inside || nl[p] < 1) continue;
      const size_t f0 = static_cast<size_t>(first[p] - 1), n = static_cast<size_t>(nl[p]);
      std::vector<float> z(n);
      fvbc_mod::calculate_profile_z(z, 1, 0.0f, dz.subspan(f0, n));
      const std::vector<float> r = util_gen_mod::interp1_rv(depths, col, z);
      for (size_t l = 0; l < n; ++l) out[f0 + l] = r[l];
    }
  }
  void mesh_to_grid(fv::farray<float, 3>&, int32_t, std::span<const float>, int32_t) const override {}
};

}  // namespace bctest
