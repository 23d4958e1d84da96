// Generation of a regular, optionally rotated grid of quadrilateral cells.
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

// Fills the mesh with nx by ny quadrilaterals, numbering cells along the grid's own x direction
// first and the nodes the same way on a lattice one wider in each direction. Unusable sizes are
// reported and leave the mesh untouched. Otherwise the record is sized first, the cells are then
// linked to node ids by arithmetic alone, and the nodes are placed last, turned about origin,
// which is the first node.
void fvmesh_fixedgrid(fvgeo_type::fvmesh& mesh, std::array<double, 2> origin, double rotation_deg,
                      std::array<double, 2> cell_size, std::array<double, 2> grid_size, int32_t reserve) {
  static constexpr std::string_view sub = "fvmesh_fixedgrid";
  const double dx = cell_size[0], dy = cell_size[1], lx = grid_size[0], ly = grid_size[1];
  if (dx == 0.0 || dy == 0.0) {
    fverror_mod::fverr(sub, "Fixed Grid Cellsize has not been specified");
    return;
  }
  if (lx == 0.0 || ly == 0.0) {
    fverror_mod::fverr(sub, "Fixed Grid Gridsize has not been specified");
    return;
  }
  const double th = rotation_deg / 180.0 * 3.141592653589793;
  // Rounding up covers the requested size with whole cells: 105 by cells of 10 gives 11 cells, a
  // grid 110 long.
  const double fx = std::ceil(lx / dx), fy = std::ceil(ly / dy);
  // A negative ratio gives a grid without cells, which construction refuses as all inactive.
  const double nxd = std::isfinite(fx) ? std::max(fx, 0.0) : -1.0, nyd = std::isfinite(fy) ? std::max(fy, 0.0) : -1.0;
  // The node count is tested in double, before the casts below, so neither the casts nor the int32
  // products can overflow; -1 marks a ratio that is not finite.
  if (nxd < 0.0 || nyd < 0.0 || (nxd + 1.0) * (nyd + 1.0) > std::numeric_limits<int32_t>::max()) {
    fverror_mod::fverr(sub, "Fixed grid too large: " + gen_string::dbl2str_s(fx) + " by " + gen_string::dbl2str_s(fy) +
                                " cells");
    return;
  }
  const int32_t nx = static_cast<int32_t>(nxd), ny = static_cast<int32_t>(nyd);
  const std::vector<int32_t> counts(static_cast<size_t>(std::max(reserve, 0)), 0);
  const int32_t ncell = nx * ny, nnode = ncell > 0 ? (nx + 1) * (ny + 1) : 0;
  fvmesh_allocate(mesh, nnode, ncell, 0, std::max(reserve, 0), counts, 1);
  if (fverror_mod::failed(sub)) return;
  if (ncell == 0) return;
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const int32_t c = (j - 1) * nx + i;
      // n is the cell's first corner. With nx = 3, cell 4 (i = 1, j = 2) has n = 5 and the nodes
      // 5, 6, 10, 9, which run round the cell.
      const int32_t n = (j - 1) * (nx + 1) + i;
      mesh.cell.id(c) = c;
      mesh.cell.NV(c) = 4;
      mesh.cell.mat(1, c) = 1;
      mesh.cell.nd(1, c) = n;
      mesh.cell.nd(2, c) = n + 1;
      mesh.cell.nd(3, c) = n + nx + 2;
      mesh.cell.nd(4, c) = n + nx + 1;
    }
  }
  const double ct = std::cos(th), st = std::sin(th);
  for (int32_t j = 0; j <= ny; ++j) {
    for (int32_t i = 0; i <= nx; ++i) {
      const int32_t k = j * (nx + 1) + i + 1;
      mesh.node.id(k) = k;
      mesh.node.x(1, k) = (ct * i) * dx + origin[0] - (st * j) * dy;
      mesh.node.x(2, k) = (j * ct) * dy + ((i * st) * dx + origin[1]);
      mesh.node.x(3, k) = 0.0;
    }
  }
}

}  // namespace fvgeo_mod
