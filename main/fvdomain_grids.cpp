// The view of the domain's grids for the boundaries: each call names a grid by its number and a
// map by its index in that grid's list, and forwards to the grid-map appliers.  A grid or map
// number that does not exist answers 0 or false, and its mappings write nothing.
#include "main/fvdomain_grids.hpp"

#include "mesh/fvgrid_mod.hpp"

namespace fvdomain_mod {

namespace {

using fvgrid_type::fvgrid;
using fvgrid_type::fvgridmap;

class domain_grids final : public fvgrid_view::grid_list {
 public:
  explicit domain_grids(const fv::farray<fvgrid>& grids) : grids_(grids) {}

  int32_t size() const override { return grids_.allocated() ? static_cast<int32_t>(grids_.size()) : 0; }
  std::string label(int32_t g) const override { return has(g) ? grids_(g).label : std::string(); }
  int32_t nx(int32_t g) const override { return has(g) ? grids_(g).nx : 0; }
  int32_t ny(int32_t g) const override { return has(g) ? grids_(g).ny : 0; }
  int32_t nz(int32_t g) const override { return has(g) ? grids_(g).nz : 0; }
  int32_t vcoord(int32_t g) const override { return has(g) ? grids_(g).vert_typ : 0; }
  int32_t first_ns_map(int32_t g) const override { return has(g) ? grids_(g).ins_map : 0; }
  int32_t map_points(int32_t g, int32_t m) const override {
    const fvgridmap* map = map_of(g, m);
    return map ? map->n : 0;
  }
  bool map_compressed(int32_t g, int32_t m) const override {
    const fvgridmap* map = map_of(g, m);
    return map && map->compressed;
  }
  bool covered(int32_t g, int32_t m, int32_t c) const override {
    const fvgridmap* map = map_of(g, m);
    return map && map->mask.allocated() && c >= 1 && c <= map->mask.size() && fv::is_true(map->mask(c));
  }
  void grid_to_mesh_2d(std::span<float> out, const fv::farray<float, 3>& values, int32_t g,
                       int32_t m) const override {
    if (map_of(g, m)) fvgrid_mod::fvgrid_grid_to_mesh_2d(out, values, grids_(g), m);
  }
  void grid_to_mesh_3d(std::span<float> out, const fv::farray<float, 3>& values, int32_t g, int32_t m,
                       std::span<const float> wl, std::span<const int32_t> first, std::span<const int32_t> nl,
                       std::span<const float> dz) const override {
    if (!map_of(g, m)) return;
    fvgrid_mod::fvgrid_grid_to_mesh_3d(out, values, grids_(g), m, wl, static_cast<int32_t>(first.size()), first, nl,
                                       dz);
  }
  void mesh_to_grid(fv::farray<float, 3>& out, int32_t plane, std::span<const float> vertex_values,
                    int32_t g) const override {
    if (has(g) && grids_(g).meshmap) fvgrid_mod::fvgrid_mesh_to_grid_sgl(out, plane, vertex_values, *grids_(g).meshmap);
    // The view's mappings end with a barrier; the mesh-to-grid applier leaves it to its caller.
#pragma omp barrier
  }

 private:
  bool has(int32_t g) const { return g >= 1 && g <= size(); }
  const fvgridmap* map_of(int32_t g, int32_t m) const {
    if (!has(g) || !grids_(g).maps.allocated() || m < 1 || m > grids_(g).maps.size()) return nullptr;
    return &grids_(g).maps(m);
  }
  const fv::farray<fvgrid>& grids_;
};

}  // namespace

std::unique_ptr<fvgrid_view::grid_list> grid_view(const fv::farray<fvgrid_type::fvgrid>& grids) {
  return std::make_unique<domain_grids>(grids);
}

}  // namespace fvdomain_mod
