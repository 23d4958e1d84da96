// Bathymetry database of a BATHY_DATABASE bed-adjustment structure: a CSV file listing bed
// surfaces (raster files) with the control value of each, sampled at the zone cells' centroids.
//
// The rasters are read by the shared raster reader and sampled through one grid map built from
// the first raster onto the centroids, so every raster of a database must share the first one's
// geometry.  Cells the grid does not cover, and cells whose surrounding values are all no data,
// keep their own bed level: a missing bed would poison the run once the control selects it.
#include <cmath>
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvfile_grd.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvgrid_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/fvstruct_detail.hpp"

namespace fvstruct_detail {

namespace {

constexpr std::string_view sub = "process_zb_adjust";

// Read one raster; imperial rasters are feet in both geometry and values.
bool read_raster(const std::string& fname, fvgrid_type::fvgridspecs& specs, fv::farray<float, 2>& values) {
  fvfile_mod::read_grdzpts(fname, specs, values);
  if (fverror_mod::failed(sub)) return false;
  if (fvglobal_mod::is_imperial) {
    const double f = static_cast<double>(ft_to_m);
    specs.x0 *= f;
    specs.y0 *= f;
    specs.dx *= f;
    specs.dy *= f;
    for (float& v : values) v = metric_length(v);
  }
  return true;
}

bool same_geometry(const fvgrid_type::fvgridspecs& a, const fvgrid_type::fvgridspecs& b) {
  return a.nx == b.nx && a.ny == b.ny && a.x0 == b.x0 && a.y0 == b.y0 && a.dx == b.dx && a.dy == b.dy;
}

// The map lives from the first raster to the last and is freed on every way out.
struct points_grid {
  fvgrid_type::fvgrid grid;
  ~points_grid() { fvgrid_mod::fvgrid_destruct(grid); }
};

}  // namespace

void read_bathy_database(fvstruct_type::fvstruct_adjust_zb& a, std::string_view fname,
                         const fvstruct_type::fvstruct_zone& zone, const fvcell_type::fvcell& cell,
                         const fvgeo_type::fvmesh& mesh) {
  fv::farray<float, 2> keys;
  fvfile_mod::csvread_r(fname, {"BATHY_CONTROL"}, keys);
  if (fverror_mod::failed(sub)) return;
  fv::farray<std::string, 2> files;
  fvfile_mod::csvread_str(fname, {"BATHY_FILE"}, files, 200);
  if (fverror_mod::failed(sub)) return;
  const int32_t n = std::min(count_of(keys), count_of(files));
  // The control value picks two neighbouring surfaces and blends them: there must be one at
  // least, and no two neighbours may share a control value (the blend would divide by zero).
  if (n < 1) {
    fverror_mod::fverr(sub, "Bathymetry database " + std::string(fname) + " lists no bed surfaces");
    return;
  }
  for (int32_t j = 2; j <= n; ++j) {
    const float a0 = keys(1, j - 1), a1 = keys(1, j);
    const bool turns = j > 2 && (a1 - a0) * (a0 - keys(1, j - 2)) <= 0.0f;
    if (!(a1 != a0) || turns) {
      fverror_mod::fverr(sub, "Bathymetry database " + std::string(fname) + ": BATHY_CONTROL values must rise or " +
                                  "fall strictly, row " + gen_string::int2str_s(j) + " has " +
                                  gen_string::real2str_s(a1) + " after " + gen_string::real2str_s(a0));
      return;
    }
  }
  std::string folder;
  gen_file_mod::fileparts(fname, &folder, nullptr, nullptr);

  const int32_t nc = zone.ncells;
  fv::farray<double, 2> points;
  std::vector<float> z;
  try {
    a.bathy_control = table_row(keys, 1);
    a.bathy_control.resize_last(n);
    a.zb_db.allocate(nc, n);
    points.allocate(2, nc);
    z.resize(static_cast<size_t>(nc));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  for (int32_t i = 1; i <= nc; ++i) {
    points(1, i) = mesh.cell.ctrd(1, zone.cells(i));
    points(2, i) = mesh.cell.ctrd(2, zone.cells(i));
  }

  fvgrid_type::fvgridspecs first;
  points_grid g;
  for (int32_t j = 1; j <= n; ++j) {
    const std::string gname = gen_file_mod::fullpath(folder, gen_string::strtrim(files(1, j)));
    fvgrid_type::fvgridspecs specs;
    fv::farray<float, 2> values;
    if (!read_raster(gname, specs, values)) return;
    if (j == 1) {
      first = specs;
      fvgrid_mod::fvgrid_construct_points(g.grid, first, points);
      if (fverror_mod::failed(sub)) return;
    } else if (!same_geometry(specs, first)) {
      fverror_mod::fverr(sub, "Bathymetry grid " + gname +
                                  " does not have the geometry of the first grid of " + std::string(fname));
      return;
    }
    for (int32_t i = 1; i <= nc; ++i) z[static_cast<size_t>(i - 1)] = cell.Zb(zone.cells(i));
    fvgrid_mod::fvgrid_grid_to_mesh_2d(z, values, g.grid, 1);
    if (fverror_mod::failed(sub)) return;
    int32_t holes = 0;
    for (int32_t i = 1; i <= nc; ++i) {
      float& v = z[static_cast<size_t>(i - 1)];
      if (std::isnan(v)) {
        v = cell.Zb(zone.cells(i));
        ++holes;
      }
      a.zb_db(i, j) = v;
    }
    if (holes > 0) {
      fverror_mod::fvwarn("Bathymetry grid " + gname + " has no data around " + gen_string::int2str_s(holes) +
                          " zone cell centroids; those cells keep their bed level.");
    }
  }
}

}  // namespace fvstruct_detail
