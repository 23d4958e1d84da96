// Cell elevations from TIN files and raster grids: each builds a temporary scatter set or grid over
// the mesh, samples the surface at the cell centroids (and for ESRI ASCII or float grids at the
// nodes too) and frees it again.  In imperial runs coordinates, spacings and levels are feet.
#include "mesh/fvgeo_elev_raster.hpp"

#include <cmath>
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvfile_grd.hpp"
#include "mesh/fvfile_tin.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgrid_mod.hpp"

namespace fvgeo_mod::detail {

namespace {

// Raster definitions and values from feet to metres (the single-precision 0.3048 widened).
void raster_to_metres(fvgrid_type::fvgridspecs& specs, fv::farray<float, 2>& values) {
  specs.x0 *= ft_to_m;
  specs.y0 *= ft_to_m;
  specs.dx *= ft_to_m;
  specs.dy *= ft_to_m;
  for (auto& v : values) v = static_cast<float>(static_cast<double>(v) * ft_to_m);
}

// The grid of a raster lives for one entry and is freed on every way out.
struct temp_grid {
  fvgrid_type::fvgrid grid;
  ~temp_grid() { fvgrid_mod::fvgrid_destruct(grid); }
};

}  // namespace

void set_elev_tin(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok) {
  ok = false;
  fv::farray<double, 2> vert;
  fv::farray<int32_t, 2> tri;
  fvfile_mod::read_tin(entry.file, vert, tri);
  if (fverror_mod::errstat) return;
  if (fvglobal_mod::is_imperial) {
    for (auto& v : vert) v *= ft_to_m;
  }
  const int64_t n = vert.extent(2);
  fv::farray<double, 2> xy;
  std::vector<float> z;
  try {
    xy.allocate(2, n);
    z.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("set_elev_tin", "Allocate error");
    return;
  }
  for (int64_t k = 1; k <= n; ++k) {
    xy(1, k) = vert(1, k);
    xy(2, k) = vert(2, k);
    z[static_cast<size_t>(k - 1)] = static_cast<float>(vert(3, k));
  }
  fvgrid_type::fvscatter set;
  fvgrid_mod::fvscatter_construct(set, xy, tri, mesh);
  if (!fverror_mod::errstat) {
    fvgrid_mod::fvgrid_scatter_to_mesh(cell, z, set);
    ok = true;
  }
  fvgrid_mod::fvscatter_destruct(set);
}

namespace {

using raster_reader = void (*)(std::string_view, fvgrid_type::fvgridspecs&, fv::farray<float, 2>&);

// Read a raster, map it onto the cell centroids (and, when node levels are asked for, the nodes)
// and sample it there.
void set_from_raster(raster_reader read, const fvgeo_type::fvmesh& mesh, const zfile_input& entry,
                     std::span<float> cell, std::span<float>* node, bool& ok) {
  ok = false;
  fvgrid_type::fvgridspecs specs;
  fv::farray<float, 2> values;
  read(entry.file, specs, values);
  if (fverror_mod::errstat) return;
  if (fvglobal_mod::is_imperial) raster_to_metres(specs, values);
  specs.node_gridmap = node != nullptr;
  temp_grid g;
  fvgrid_mod::fvgrid_construct(g.grid, specs, mesh);
  if (fverror_mod::errstat) return;
  fvgrid_mod::fvgrid_grid_to_mesh_2d(cell, values, g.grid, 1);
  if (node != nullptr) fvgrid_mod::fvgrid_grid_to_mesh_2d(*node, values, g.grid, 2);
  ok = true;
}

}  // namespace

void set_elev_grd(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok) {
  // Users hand this key the rasters their GIS writes; only the node levels stay READ GRID ZPTS's.
  set_from_raster(fvfile_mod::read_elevation_grid, mesh, entry, cell, nullptr, ok);
}

void set_elev_grdzpts(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell,
                      std::span<float> node, bool& ok) {
  set_from_raster(fvfile_mod::read_grdzpts, mesh, entry, cell, &node, ok);
}

}  // namespace fvgeo_mod::detail
