// Grid records: construction from a grid definition (generated lattice or NetCDF coordinates),
// the maps the definition asks for, the coverage report, grids on scatter points, and teardown.
#include "mesh/fvgrid_mod.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/alloc_failure.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvstop_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/restart_values.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgrid_detail.hpp"

namespace fvgrid_mod {

using fvgrid_type::fvgrid;
using fvgrid_type::fvgridmap;
using fvgrid_type::fvgridspecs;

namespace {

// Errors from both constructors and their helpers carry this name, so a failure while gridding
// scatter points is also reported under fvgrid_construct.
constexpr std::string_view sub_construct = "fvgrid_construct";

// A target counts as covered only when both its column and its row are positive. A map with n = 0
// gives 0, which the callers treat as no overlap at all.
int32_t count_inside(const fvgridmap& map) {
  int32_t count = 0;
  for (int32_t k = 1; k <= map.n; ++k) {
    if (map.i(k) > 0 && map.j(k) > 0) ++count;
  }
  return count;
}

// Coverage of a cell or node map: none is an error; partial cover a warning, or with
// compression a log line whatever the cover.
void check_coverage(const fvgridmap& map, int32_t ntarget, std::string_view word, bool compress) {
  // The zero case returns before the percentage is formed. With 30 of 48 cells covered, pct is
  // 62.5 and the text reads "30 model cells (  62.50 %) are within grid coverage."
  const int32_t count = count_inside(map);
  if (count == 0) {
    fverror_mod::fverr(sub_construct, "Specified grid is not coincident with model mesh.");
    return;
  }
  const float pct = 100.0f * static_cast<float>(count) / static_cast<float>(ntarget);
  const std::string text = detail::coverage_text(count, word, pct, " %) are within grid coverage.");
  if (compress) {
    fvlog_mod::message(text, "(a)");
  } else if (count < ntarget) {
    fverror_mod::fvwarn(text);
  }
}

// Steps shared by both constructors: empty the record, copy the definition's label and vertical
// type, and make the coordinates.
bool build_coordinates(fvgrid& grid, const fvgridspecs& specs) {
  // The record must be emptied before anything is copied into it, because fvgrid_destruct also
  // clears the label. It leaves z unallocated too, which is how a generated grid ends up with nz =
  // 0 below.
  fvgrid_destruct(grid);
  grid.label = gen_string::trim_right(gen_string::fit(specs.label, 30));
  grid.vert_typ = specs.vertical_coordinate_type;
  if (!gen_string::is_blank(specs.file)) {
    fvlog_mod::message("  Extracting grid definition from " + gen_string::trim_right(specs.file), "(a)");
    get_netcdf_coords(grid.x, grid.y, grid.z, specs);
  } else {
    const auto r = [](double v) { return gen_string::strtrim(gen_string::dbl2str_s(v)); };
    const auto i = [](int64_t v) { return gen_string::int2str_s(v); };
    fvlog_mod::message("    Grid definition: " + r(specs.x0) + "," + r(specs.y0) + "," + r(specs.angle) + "," +
                           i(specs.nx) + "," + i(specs.ny) + "," + r(specs.dx) + "," + r(specs.dy) + "," +
                           i(specs.grid_type),
                       "(a)");
    generate_grid_coords(grid.x, grid.y, specs);
  }
  // Neither coordinate maker returns a status; both leave their errors in fverror_mod, and this
  // one test catches either.
  if (fverror_mod::failed(sub_construct)) return false;
  // Sizes come from the arrays, not the definition, so they count points: a generated grid defined
  // with nx = 10 has grid.nx = 11.
  grid.nx = static_cast<int32_t>(grid.x.extent(1));
  grid.ny = static_cast<int32_t>(grid.x.extent(2));
  grid.nz = grid.z.allocated() ? static_cast<int32_t>(grid.z.size()) : 0;
  // Zero means "no such map". fvgrid_construct sets these once it knows which maps exist.
  grid.icell_map = 0;
  grid.ins_map = 0;
  return true;
}

/// Point (i, j) of a generated grid (from (1, 1)), in the definition's units (metres or degrees).
std::array<double, 2> grid_point(const fvgridspecs& s, int64_t i, int64_t j) {
  const double theta = s.angle / 180.0 * detail::pi;
  const double top = static_cast<double>(s.ny) * s.dy;
  // Offsets are rotated about the origin before x0 and y0 are added, so the pivot is point (1, 1).
  // That is (x0, y0 + top) for type 1 and (x0, y0) for the other type.
  double u = static_cast<double>(i - 1) * s.dx;
  double v = static_cast<double>(j - 1) * s.dy;
  // Type 1 numbers its rows from the top down. With ny = 3, dy = 10, y0 = 0 and no rotation, row 1
  // lies at y = 30 and row 4 at y = 0; in type 2 row 1 lies at y0 and rows go up by dy.
  if (s.grid_type == 1) v = -v;
  util_geo_mod::rotate_ds(u, v, 0.0, 0.0, theta);
  return {s.x0 + u, s.grid_type == 1 ? s.y0 + top + v : s.y0 + v};
}

// A generated grid of a size the model cannot mean: refused when its coordinates alone would
// take more than 1 GiB and more than 100 times the model's own arrays (about 2 kB a layer cell:
// 30,000 by 30,000 points took 14 GB of a 48-cell model), and warned of beyond 64 MiB and 10
// times the model's, or when it reaches beyond the mesh by more than 100 times the mesh's extent
// (100 million points at 10 m over a 1 km mesh); met grids of a region around a model are far
// inside.  On its line, with its size (docs/control-keys.md, "GRID DEFINITION").
bool grid_in_proportion(const fvgridspecs& specs, const fvgeo_type::fvmesh& mesh) {
  // Worked in double, since the product of two large counts would overflow a 32-bit integer. The
  // added 1 turns cells into points, as in generate_grid_coords.
  const double points = (static_cast<double>(specs.nx) + 1.0) * (static_cast<double>(specs.ny) + 1.0);
  // Each point takes two doubles, hence 16 bytes. The floor of 1 keeps the divisor in the message
  // above zero for a mesh without cells.
  const double need = 16.0 * points, model = 2048.0 * std::max({mesh.NC3, mesh.NC2, 1});
  const std::string grid = "GRID DEFINITION on " + specs.where + ", a grid of " +
                           gen_string::int2str_s(specs.nx) + " by " + gen_string::int2str_s(specs.ny) +
                           " cells, ";
  const std::string held = gen_string::int2str_s(std::llround(need / model)) +
                           " times what the model's own arrays take (about 2 kB a cell, " +
                           fv::bytes_text(model) + ")";
  constexpr double gib = 1024.0 * 1024.0 * 1024.0, mib = 1024.0 * 1024.0;
  // Both limits must be passed, so a large grid on an equally large model goes through. For
  // example, 2999 by 2999 cells make 9,000,000 points and need 144 MB: below 1 GiB, so never
  // refused, but warned of on a 5000-cell model (10.24 MB), being over ten times its size.
  if (need > gib && need > 100.0 * model) {
    fverror_mod::fverr(sub_construct,
                       grid + "needs " + fv::bytes_text(need) + " for its coordinates alone, " + held +
                           ": give it fewer points (larger cells), or the extent of the data it maps");
    return false;
  }
  if (need > 64.0 * mib && need > 10.0 * model) {
    fverror_mod::fvwarn(grid + "takes " + fv::bytes_text(need) + " for its coordinates alone, " + held);
  }
  // How far its corners lie beyond the mesh's box, against the box's larger side.
  const int32_t nv = mesh.node.x.allocated() ? static_cast<int32_t>(mesh.node.x.extent(2)) : 0;
  // Without nodes there is no box to measure against, so only the size limits apply.
  if (nv == 0) return true;
  double x0 = mesh.node.x(1, 1), x1 = x0, y0 = mesh.node.x(2, 1), y1 = y0;
  for (int32_t n = 2; n <= nv; ++n) {
    x0 = std::min(x0, mesh.node.x(1, n)), x1 = std::max(x1, mesh.node.x(1, n));
    y0 = std::min(y0, mesh.node.x(2, n)), y1 = std::max(y1, mesh.node.x(2, n));
  }
  // Node coordinates are in radians in spherical runs while grid_point answers in degrees. Corners
  // are multiplied by this factor for the comparison, and lengths are divided by it again for the
  // message.
  const double to_mesh = fvglobal_mod::spherical ? detail::pi / 180.0 : 1.0;
  const double size = std::max(x1 - x0, y1 - y0);
  // Testing the four corners is enough, because the lattice is a rectangle, rotated or not, and
  // its extreme coordinates lie at corners. Starting from 0 makes a grid wholly inside the box
  // count as no overreach.
  double beyond = 0.0;
  for (const int64_t i : {int64_t{1}, int64_t{specs.nx} + 1}) {
    for (const int64_t j : {int64_t{1}, int64_t{specs.ny} + 1}) {
      const std::array<double, 2> p = grid_point(specs, i, j);
      const double x = p[0] * to_mesh, y = p[1] * to_mesh;
      beyond = std::max({beyond, x0 - x, x - x1, y0 - y, y - y1});
    }
  }
  // For a mesh box from 0 to 1000 m, a corner at x = 101,500 lies 100,500 m beyond and is warned
  // of, while one at 100,500 lies 99,500 m beyond and is not. A box without extent has no scale to
  // compare with and is skipped. This test only warns; it does not refuse the grid.
  if (size > 0.0 && beyond > 100.0 * size) {
    fverror_mod::fvwarn(grid + "reaches " + restart_values::text(beyond / to_mesh) +
                        " beyond the mesh, whose extent is " + restart_values::text(size / to_mesh) +
                        ": is the grid meant for this model?");
  }
  return true;
}

bool allocate_maps(fvgrid& grid, int32_t nmaps) {
  try {
    grid.maps.allocate(nmaps);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub_construct, "allocate error");
    return false;
  }
  // Set only once the array exists, so nmaps does not claim maps after a failed allocation.
  grid.nmaps = nmaps;
  return true;
}

}  // namespace

// Builds the coordinates first, then the requested maps in a fixed order: cells, nodes, one per
// nodestring, and last the separate mesh-to-grid map. Errors are left in fverror_mod and end the
// work early, leaving the record part built; fvgrid_destruct clears such a record, as does the
// next construction.
void fvgrid_construct(fvgrid& grid, const fvgridspecs& specs, const fvgeo_type::fvmesh& mesh) {
  // Runs before build_coordinates, so a refused definition neither allocates coordinates nor
  // disturbs what the record already holds. Grids from a file are not tested here, as their size
  // is known only after reading.
  if (gen_string::is_blank(specs.file) && !grid_in_proportion(specs, mesh)) return;
  if (!build_coordinates(grid, specs)) return;

  // The lower of the declared count and the stored nodestrings, so that the loop below cannot
  // index past mesh.ns.
  const int32_t nns = std::min<int32_t>(mesh.Nns, static_cast<int32_t>(mesh.ns.size()));
  // The total must match the slots filled below. With cell and node maps and 3 nodestrings there
  // are 5 maps: cells in 1, nodes in 2, and ins_map = 3, so nodestring 2 sits in slot 3 + 2 - 1 =
  // 4.
  const int32_t nmaps = (specs.cell_gridmap ? 1 : 0) + (specs.node_gridmap ? 1 : 0) +
                        (specs.boundary_gridmap ? std::max(nns, 0) : 0);
  if (!allocate_maps(grid, nmaps)) return;

  int32_t built = 0;
  if (specs.cell_gridmap) {
    grid.icell_map = 1;
    built = 1;
    fvlog_mod::message("    Constructing grid to mesh-cells map", "(a)");
    gridmap_construct(grid.maps(1), grid.x, grid.y, mesh.cell.ctrd, specs);
    if (fverror_mod::failed(sub_construct)) return;
    check_coverage(grid.maps(1), mesh.NC2, " model cells (", specs.gridmap_compression);
    // check_coverage returns nothing; a grid that misses the mesh shows only in errstat.
    if (fverror_mod::errstat) return;
  }
  if (specs.node_gridmap) {
    ++built;
    fvlog_mod::message("    Constructing grid to mesh-nodes map", "(a)");
    // Slot 2 after a cell map, or slot 1 when icell_map is still 0.
    auto& map = grid.maps(grid.icell_map + 1);
    gridmap_construct(map, grid.x, grid.y, mesh.node.x, specs);
    if (fverror_mod::failed(sub_construct)) return;
    check_coverage(map, mesh.NV2, " model nodes (", specs.gridmap_compression);
    if (fverror_mod::errstat) return;
  }
  if (specs.boundary_gridmap) {
    grid.ins_map = built + 1;
    for (int32_t n = 1; n <= nns; ++n) {
      fvlog_mod::message("    Constructing grid to mesh-nodestring-" + gen_string::int2str_s(n) + " map", "(a)");
      const auto& ns = mesh.ns[static_cast<size_t>(n) - 1];
      // A nodestring is mapped by its segment midpoints: nnd nodes give nnd - 1 points, and point
      // k lies between nodes k and k + 1. Fewer than two nodes give an empty set. Unlike cells and
      // nodes, these maps get no coverage check, so an open boundary outside the grid raises no
      // message here.
      const int64_t nnd = ns.nd.allocated() ? ns.nd.size() : 0;
      fv::farray<double, 2> mid;
      try {
        mid.allocate(2, std::max<int64_t>(nnd - 1, 0));
      } catch (const std::bad_alloc&) {
        fverror_mod::fverr(sub_construct, "allocate error");
        return;
      }
      for (int64_t k = 1; k < nnd; ++k) {
        // Nodestrings hold node IDs, while the columns of mesh.node.x go by index, so each ID is
        // translated first.
        const int32_t a = fvgeo_mod::fvmesh_nd_idx(mesh, ns.nd(k));
        const int32_t b = fvgeo_mod::fvmesh_nd_idx(mesh, ns.nd(k + 1));
        // A nodestring node missing from this mesh leaves its segments outside every grid.
        if (a == 0 || b == 0) {
          mid(1, k) = mid(2, k) = std::nan("");
          continue;
        }
        mid(1, k) = (mesh.node.x(1, a) + mesh.node.x(1, b)) / 2.0;
        mid(2, k) = (mesh.node.x(2, a) + mesh.node.x(2, b)) / 2.0;
      }
      gridmap_construct(grid.maps(grid.ins_map + n - 1), grid.x, grid.y, mid, specs);
      if (fverror_mod::failed(sub_construct)) return;
    }
  }
  if (specs.nodes_to_grid_map) {
    fvlog_mod::message("    Constructing mesh-nodes to grid map", "(a)");
    fv::farray<int32_t, 2> cells;
    // This map runs the other way, from mesh to grid. It lives in its own optional member and is
    // not counted in nmaps.
    grid.meshmap.emplace();
    if (!detail::cell_node_indices(mesh, cells)) {
      fverror_mod::fverr(sub_construct, "allocate error");
      return;
    }
    // The cell table must already hold node indices, since it is passed together with mesh.node.x,
    // whose columns are numbered by index.
    meshmap_construct(*grid.meshmap, grid.x, grid.y, cells, mesh.node.x);
    fverror_mod::fverrchk(sub_construct);
  }
}

// The single map goes into slot 1, but icell_map and ins_map stay 0 because it belongs to neither
// cells nor nodestrings. The size and reach limits of fvgrid_construct do not apply, as there is
// no mesh to compare with.
void fvgrid_construct_points(fvgrid& grid, const fvgridspecs& specs, const fv::farray<double, 2>& points) {
  if (!build_coordinates(grid, specs)) return;
  if (!allocate_maps(grid, 1)) return;
  fvlog_mod::message("    Constructing grid to scatter points map", "(a)");
  gridmap_construct(grid.maps(1), grid.x, grid.y, points, specs);
  if (fverror_mod::failed(sub_construct)) return;
  const int32_t count = count_inside(grid.maps(1));
  const int32_t npts = points.allocated() ? static_cast<int32_t>(points.extent(2)) : 0;
  // Missing every point is only a warning here, whereas a grid that misses the model mesh is an
  // error in check_coverage.
  if (grid.maps(1).n == 0 || count == 0) {
    fverror_mod::fvwarn("Specified grid is not coincident with scatter point set.");
  } else if (count < npts) {
    const float pct = static_cast<float>(count) / static_cast<float>(npts) * 100.0f;
    fverror_mod::fvwarn(detail::coverage_text(count, " of scatter points (", pct, " %) are within grid coverage."));
  }
}

// Also works on an empty or part-built record, which build_coordinates relies on. The maps are
// torn down one by one before their array is released. The vertical type is left as it is;
// build_coordinates overwrites it.
void fvgrid_destruct(fvgrid& grid) {
  if (grid.maps.allocated()) {
    for (auto& m : grid.maps) gridmap_destruct(m);
    grid.maps.deallocate();
  }
  if (grid.meshmap) {
    meshmap_destruct(*grid.meshmap);
    grid.meshmap.reset();
  }
  grid.x.deallocate();
  grid.y.deallocate();
  grid.z.deallocate();
  grid.nmaps = grid.nx = grid.ny = grid.nz = 0;
  grid.icell_map = grid.ins_map = 0;
  grid.label.clear();
}

void generate_grid_coords(fv::farray<double, 2>& x, fv::farray<double, 2>& y, const fvgridspecs& s) {
  static constexpr std::string_view sub = "fvgrid_global_coords";
  x.deallocate();
  y.deallocate();
  // The definition counts cells and the arrays hold points, one more each way. Negative counts end
  // as empty arrays rather than a negative extent.
  const int64_t nx = std::max(s.nx + 1, 0), ny = std::max(s.ny + 1, 0);
  try {
    x.allocate(nx, ny);
    y.allocate(nx, ny);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  if (s.grid_type != 1 && s.grid_type != 2) {
    fverror_mod::fverr(sub, "unexpected grid type");
    return;
  }
  for (int64_t j = 1; j <= ny; ++j) {
    // Asked once a row, not once a point, to keep the cost small. Returning here leaves the
    // remaining rows unfilled.
    if (fvstop_mod::stop_setup(sub)) return;  // rows of millions of points
    for (int64_t i = 1; i <= nx; ++i) {
      const std::array<double, 2> p = grid_point(s, i, j);
      x(i, j) = p[0];
      y(i, j) = p[1];
    }
  }
  // Origin, spacing and rotation all work in degrees, so the conversion has to wait until every
  // point is made.
  if (fvglobal_mod::spherical) {
    for (auto& v : x) v = v / 180.0 * detail::pi;
    for (auto& v : y) v = v / 180.0 * detail::pi;
  }
}

namespace {

// Lengths of a variable's dimensions, fastest-varying first (the order of the array indices).
bool dim_lengths(int ncid, int varid, std::vector<size_t>& len) {
  int ndims = 0;
  int st = nc_inq_varndims(ncid, varid, &ndims);
  std::vector<int> dims(static_cast<size_t>(std::max(ndims, 0)));
  if (st == NC_NOERR && ndims > 0) st = nc_inq_vardimid(ncid, varid, dims.data());
  fvfile_mod::checkncstatus(st, true, "nf90_inquire_variable");
  if (st != NC_NOERR) return false;
  len.assign(dims.size(), 0);
  for (size_t k = 0; k < dims.size(); ++k) {
    // The netCDF C interface lists dimensions slowest first, so the list is walked backwards. A
    // variable declared (lat = 20, lon = 30) gives {30, 20}. A scalar gives an empty list.
    st = nc_inq_dimlen(ncid, dims[dims.size() - 1 - k], &len[k]);
    fvfile_mod::checkncstatus(st, true, "nf90_inquire_dimension");
    if (st != NC_NOERR) return false;
  }
  return true;
}

// The file stays open until the reader returns, on every path.
struct ncfile {
  int id = -1;
  ~ncfile() {
    if (id >= 0) nc_close(id);
  }
};

}  // namespace

// Finds the coordinate variables by name, accepts either two 1-D axes or two 2-D arrays, and
// always delivers full 2-D x and y, in radians in spherical runs. z stays unallocated when no name
// is given for it. Failures are left in fverror_mod for the caller to test.
void get_netcdf_coords(fv::farray<double, 2>& x, fv::farray<double, 2>& y, fv::farray<float>& z,
                       const fvgridspecs& specs) {
  static constexpr std::string_view sub = "get_netcdf_coords";
  x.deallocate();
  y.deallocate();
  z.deallocate();
  const std::string file = gen_string::trim_right(specs.file);
  fvlog_mod::message("Trying to open file: " + file + " ...", "(a\\)");
  const std::string path = gen_file_mod::fullfile(fvglobal_mod::path, file, "");
  if (const std::string cut = fvfile_mod::nc_cut_short(path, file); !cut.empty()) {
    fverror_mod::fverr(sub, cut);
    return;
  }
  ncfile nc;
  int st = nc_open(path.c_str(), NC_NOWRITE, &nc.id);
  // Keeps the destructor from closing a file that never opened.
  if (st != NC_NOERR) nc.id = -1;
  fvfile_mod::checkncstatus(st, true, "nf90_open");
  if (fverror_mod::failed(sub)) return;
  fvlog_mod::message("OK", "(a)");

  fv::farray<std::string> names;
  fvfile_mod::checkncstatus(fvfile_mod::nf90_get_varnames(nc.id, names), true, "nf90_get_varnames");
  if (fverror_mod::failed(sub)) return;
  const int64_t nvar = names.allocated() ? names.size() : 0;
  if (nvar == 0) {
    fverror_mod::fverr(sub, "Unable to find x-coordinate variable name in netcdf file");
    return;
  }
  // Both sides are trimmed and put in upper case, so the definition need not match the file's
  // spelling of case.
  const std::string want[3] = {gen_string::strtrim(gen_string::upper_s(specs.variables[0])),
                               gen_string::strtrim(gen_string::upper_s(specs.variables[1])),
                               gen_string::strtrim(gen_string::upper_s(specs.variables[2]))};
  int ix = -9999, iy = -9999, iz = -9999;  // C variable ids
  // Names are numbered from 1 and C variable ids from 0, hence k - 1. There is no early exit: of
  // two names that differ only in case, the later wins. A name given for both x and y is taken by
  // x alone, and the y search then fails.
  for (int64_t k = 1; k <= nvar; ++k) {
    const std::string nm = gen_string::strtrim(gen_string::upper_s(names(k)));
    if (nm == want[0]) {
      ix = static_cast<int>(k - 1);
    } else if (nm == want[1]) {
      iy = static_cast<int>(k - 1);
    } else if (nm == want[2]) {
      iz = static_cast<int>(k - 1);
    }
  }
  if (ix == -9999) {
    fverror_mod::fverr(sub, "Unable to find x-coordinate variable name in netcdf file");
    return;
  }
  if (iy == -9999) {
    fverror_mod::fverr(sub, "Unable to find y-coordinate variable name in netcdf file");
    return;
  }
  // Only z is optional: a blank name means no vertical coordinate, but a name that was given must
  // be found.
  if (!want[2].empty() && iz == -9999) {
    fverror_mod::fverr(sub, "Unable to find z-coordinate variable name in netcdf file");
    return;
  }
  std::vector<size_t> lx, ly;
  if (!dim_lengths(nc.id, ix, lx) || !dim_lengths(nc.id, iy, ly)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  size_t nx = 0, ny = 0;
  const bool axes = lx.size() == 1 && ly.size() == 1;
  if (axes) {
    nx = lx[0];
    ny = ly[0];
  } else if (lx.size() == 2 && ly.size() == 2) {
    nx = lx[0];
    ny = lx[1];
    // The y variable is read whole into the shape of x; a different size would overrun it.
    if (ly[0] * ly[1] != nx * ny) {
      fverror_mod::fverr(sub, "Error processing netcdf grid coordinate variables");
      return;
    }
  } else {
    fverror_mod::fverr(sub, "Error processing netcdf grid coordinate variables");
    return;
  }
  try {
    x.allocate(static_cast<int64_t>(nx), static_cast<int64_t>(ny));
    y.allocate(static_cast<int64_t>(nx), static_cast<int64_t>(ny));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  // Axes are spread over the whole grid, so later code sees one layout whatever the file held.
  // With ax = {0, 10, 20} and ay = {5, 15}, point (3, 2) becomes (20, 15).
  if (axes) {
    std::vector<double> ax(nx), ay(ny);
    // An axis of length zero is not read and counts as success.
    st = nx > 0 ? nc_get_var_double(nc.id, ix, ax.data()) : NC_NOERR;
    if (st == NC_NOERR && ny > 0) st = nc_get_var_double(nc.id, iy, ay.data());
    fvfile_mod::checkncstatus(st, true, "nf90_get_var");
    if (fverror_mod::failed(sub)) return;
    for (size_t j = 1; j <= ny; ++j) {
      for (size_t i = 1; i <= nx; ++i) {
        x(i, j) = ax[i - 1];
        y(i, j) = ay[j - 1];
      }
    }
  } else if (nx * ny > 0) {
    // Both arrays are read straight into place, which works because nx is the fastest-varying
    // length of x.
    st = nc_get_var_double(nc.id, ix, x.data());
    if (st == NC_NOERR) st = nc_get_var_double(nc.id, iy, y.data());
    fvfile_mod::checkncstatus(st, true, "nf90_get_var");
    if (fverror_mod::failed(sub)) return;
  }
  if (fvglobal_mod::spherical) {
    for (auto& v : x) v = v / 180.0 * detail::pi;
    for (auto& v : y) v = v / 180.0 * detail::pi;
  }
  // Generic because x and y are double and z is float. A NaN survives the conversion to radians,
  // so testing afterwards still finds one that came from the file.
  const auto has_nan = [](const auto& a) { return std::any_of(a.begin(), a.end(), [](auto v) { return std::isnan(v); }); };
  if (has_nan(x) || has_nan(y)) {
    fverror_mod::fverr(sub, "NaN detected in grid horizontal coordinates");
    return;
  }
  if (iz != -9999) {
    std::vector<size_t> lz;
    if (!dim_lengths(nc.id, iz, lz)) {
      fverror_mod::fverrchk(sub);
      return;
    }
    // A scalar variable counts as one level; otherwise the fastest-varying dimension gives the
    // number of levels.
    const size_t nz = lz.empty() ? 1 : lz[0];
    try {
      z.allocate(static_cast<int64_t>(nz));
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
    // Only the levels along the first dimension are read, whatever the variable's rank.
    std::vector<size_t> start(lz.size(), 0), count(lz.size(), 1);
    // start and count are in netCDF order, slowest first, so the last entry belongs to lz[0]. For
    // a variable (time = 5, level = 10), count is {1, 10} and the ten levels of the first time are
    // read.
    if (!lz.empty()) count.back() = nz;
    st = nz > 0 ? nc_get_vara_float(nc.id, iz, start.data(), count.data(), z.data()) : NC_NOERR;
    fvfile_mod::checkncstatus(st, true, "nf90_get_var");
    if (fverror_mod::failed(sub)) return;
    if (has_nan(z)) {
      fverror_mod::fverr(sub, "NaN detected in grid vertical coordinates");
      return;
    }
  }
  // Closed by hand so that the status can be checked. The id is then reset, or the destructor
  // would close the same file a second time.
  st = nc_close(nc.id);
  nc.id = -1;
  fvfile_mod::checkncstatus(st, false, "nf90_close");
  fvlog_mod::message("Closing file: " + file, "(a)");
}

}  // namespace fvgrid_mod
