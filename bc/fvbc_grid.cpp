// Gridded boundaries: NetCDF fields on a grid of a GRID DEFINITION block (waves, atmosphere,
// hydrodynamic state), their refresh in time, the source grids that spread a flow or scalar
// fluxes over the covered cells, and the open-boundary grids that give their nodestrings a
// layered state, with the relaxation part.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_nc.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

namespace {

using detail::nan_bc;
using fvbc_type::fvbc;
using gen_string::int2str_s;
using gen_string::trim_right;

/// Tie the boundary to the grid of its label; false (error under sub) when none matches.
bool match_grid(fvbc& bc, const fvctrl_type::boundary& block, const fvgrid_view::grid_list& grids,
                std::string_view sub) {
  try {
    bc.grid.emplace();
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  bc.grid->label = gen_string::fit(block.id, 30);
  fvlog_mod::message("BC grid label = " + trim_right(bc.grid->label), "(a)");
  // Grid numbers start at 1 and the first matching label wins, which leaves 0 free to mean no
  // match after the loop. Both labels go through the same fit to 30 before they are compared.
  for (int32_t g = 1; g <= grids.size(); ++g) {
    if (gen_string::fit(grids.label(g), 30) == bc.grid->label) {
      bc.grid->map = g;
      break;
    }
  }
  if (bc.grid->map == 0) {
    std::string known;
    for (int32_t g = 1; g <= grids.size(); ++g) known += (g > 1 ? ", " : "") + trim_right(grids.label(g));
    fverror_mod::fverr(sub, "Could not find a matching grid id/label: the BC block on " + block.header_at +
                                " names grid \"" + trim_right(bc.grid->label) + "\", and the GRID DEFINITION LABELs are " +
                                (known.empty() ? std::string("none (the control file defines no grid)") : known));
    return false;
  }
  fvlog_mod::message("BC grid id = " + int2str_s(bc.grid->map), "(a)");
  return true;
}

void incompatible(std::string_view sub) {
  fverror_mod::fverr(sub, "netcdf file variables and grid dimensions are not compatible");
}

/// Shapes the refresh can read: (x, y[, level], time) when timed, (x, y[, level]) when not.
bool grid_shapes_ok(const fvbc& bc, const detail::nc_tables& nc, std::string_view sub) {
  // Three numberings meet here: position k counts from TIME at 0, nc.tstat leaves TIME out and so
  // uses k - 1, and bc.header starts at 1 and so uses k + 1. A name with id 0 has no shape to
  // check, because grid_update fills it from its default.
  for (size_t k = 1; k < static_cast<size_t>(bc.header.size()); ++k) {
    if (nc.varid[k] == 0) continue;
    const int32_t nd = nc.ndims(k);
    const bool timed = nc.tstat[k - 1] == 0;
    if (timed ? (nd == 3 || nd == 4) : (nd == 2 || nd == 3)) continue;
    fverror_mod::fverr(sub, trim_right(bc.header(static_cast<int64_t>(k + 1))) + " variable of file " +
                                trim_right(bc.file) + " has " + int2str_s(nd) +
                                " dimensions; gridded boundary variables are (x, y[, level][, time])");
    return false;
  }
  return true;
}

/// The weight shares of one layered point set: s(p) per flattened layer position.
std::vector<float> work(size_t n, float v) { return std::vector<float>(n, v); }

}  // namespace

// Gridded fields ------------------------------------------------------------------------------

void init_bc_grid(fvbc& bc, const fvctrl_type::boundary& block, const fvgrid_view::grid_list& grids) {
  // Chooses the variable names from the boundary code, checks the file against the grid and
  // allocates the fields. No field values are read here; grid_update does that on each refresh and
  // relies on the names, shapes and stationary flags settled now.
  constexpr std::string_view sub = "init_bc_grid";
  if (!match_grid(bc, block, grids, sub)) return;
  const int32_t g = bc.grid->map;
  const int32_t nzg = grids.nz(g);
  std::vector<std::string> names;
  std::vector<int32_t> levels;
  // TIME goes first, so data variable k sits at names[k], levels[k], bc.header(k + 1) and
  // dat3d(k). TIME gets level count 0 so that it never raises the maximum taken for bc.nz.
  auto one = [&](std::initializer_list<const char*> v) {
    names = {"TIME"};
    for (const char* s : v) names.push_back(s);
    levels.assign(names.size(), 1);
    levels[0] = 0;
  };
  switch (bc.code) {
    case 501:
      one({"HSIGN", "TPS", "DIR", "UBOT", "TMBOT", "FORCE_X", "FORCE_Y", "DEPTH"});
      break;
    case 502:
      one({"W10_X", "W10_Y"});
      break;
    case 503:
      one({"MSLP"});
      break;
    case 504:
      one({"PRECIP", "PRECIP_TEMP"});
      break;
    case 505:
      one({"AIR_TEMP"});
      break;
    case 506:
      one({"REL_HUM"});
      break;
    case 507:
      one({"SW_RAD"});
      break;
    case 508:
      one({"LW_RAD"});
      break;
    case 509:
      one({"CLOUD"});
      break;
    case 510:
      one({"LW_NET"});
      break;
    case 511:
      one({"SURF_TEMP"});
      break;
    case 512:
      one({"SNOW"});
      break;
    case 110:
    case 521:
      // The order is fixed: obc_grid_update picks these fields by position, 1 for the water level
      // up to 5 for temperature. The water level keeps one level, and the four behind it take the
      // level count of the grid.
      one({"SSH", "U", "V", "SALINITY", "TEMPERATURE"});
      for (size_t k = 2; k < levels.size(); ++k) levels[k] = nzg;
      break;
    default:
      fverror_mod::fverr(sub, "Unexpected bc type");
      return;
  }
  if (!detail::nc_block_setup(bc, block, names, true, sub)) return;
  detail::nc_tables nc;
  if (!detail::nc_resolve(bc, nc)) return;
  // The largest extent over the variables is compared with the grid, so a single variable that is
  // wider than the grid is enough to stop the set-up.
  bc.nx = bc.ny = 0;
  for (const auto& d : nc.dimlen) {
    bc.nx = std::max(bc.nx, d[0]);
    bc.ny = std::max(bc.ny, d[1]);
  }
  // A grid without levels gives the layered names a count of 0. The floor of 1 keeps the work
  // buffers of grid_update large enough for the one-level fields.
  bc.nz = std::max(1, *std::max_element(levels.begin(), levels.end()));
  if (bc.nx != grids.nx(g) || bc.ny != grids.ny(g)) {
    incompatible(sub);
    return;
  }
  if (!grid_shapes_ok(bc, nc, sub)) return;
  const int64_t n = static_cast<int64_t>(names.size());
  try {
    bc.dat3d.allocate(n - 1);
    for (int64_t k = 1; k <= n - 1; ++k) {
      bc.dat3d(k).name = bc.header(k + 1);
      bc.dat3d(k).stationary = nc.tstat[static_cast<size_t>(k - 1)] == -1;
      // The third extent may be 0 for a layered name; grid_update then passes over the field.
      bc.dat3d(k).x.allocate(bc.nx, bc.ny, levels[static_cast<size_t>(k)]);
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  if (!detail::nc_shift_time(bc, nc, sub)) return;
  detail::nc_log_found(bc, nc.found);
}

// Reads the two records around the current time, blends them with weight w on the later one, then
// applies scale and offset. With w = 0.25, values 2 and 4 blend to 2.5. A failed lookup or read
// returns at once, leaving the remaining fields as they were.
void grid_update(fvbc& bc) {
  constexpr std::string_view sub = "grid_update";
  int32_t i1 = 1, i2 = 1;
  float w = 0.0f;
  detail::bracket_now(bc, i1, i2, w);
  const size_t plane = static_cast<size_t>(bc.nx) * static_cast<size_t>(bc.ny);
  // Both buffers are sized for the deepest field and reused, so a field with fewer levels occupies
  // just the front of them.
  std::vector<float> A(plane * static_cast<size_t>(bc.nz)), B(A.size());
  for (int64_t k = 1; k <= bc.dat3d.size(); ++k) {
    fvbc_type::data_3d& it = bc.dat3d(k);
    const int64_t L = it.x.extent(3);
    if (L < 1) continue;  // a layered name on a grid without levels holds nothing
    int v = 0;
    int32_t nd = 0;
    if (!detail::lookup(bc, it.name, sub, v, nd)) return;
    if (v == 0) {
      // The default is stored as given: the continue skips the scale and offset at the end of the
      // loop.
      it.x.fill(bc.defaults(k));
      continue;
    }
    const float f = bc.fills(k);
    // One record (or the untimed field) into buf; a field without levels holds at every level.
    auto read = [&](std::vector<float>& buf, size_t rec) -> bool {
      // Whether the file variable has a level dimension follows from its rank alone: 3 without
      // time or 4 with it. A timed variable of rank 3 is therefore one plane per record.
      const bool layered = nd == (it.stationary ? 3 : 4);
      std::vector<size_t> start(static_cast<size_t>(nd), 1), count(static_cast<size_t>(nd), 1);
      count[0] = static_cast<size_t>(bc.nx);
      count[1] = static_cast<size_t>(bc.ny);
      if (layered) count[2] = static_cast<size_t>(L);
      // Starts count from 1 and time is the last dimension. For record 7 of a layered field this
      // gives start 1, 1, 1, 7 and count nx, ny, L, 1.
      if (!it.stationary) start.back() = rec;
      if (!detail::get_slab(bc.ncid, v, start, count, buf.data())) return false;
      if (!layered) {
        for (int64_t l = 1; l < L; ++l)
          std::copy_n(buf.begin(), plane, buf.begin() + static_cast<long>(static_cast<size_t>(l) * plane));
      }
      // Fill values have to be marked before the caller blends two records, since a raw fill
      // number mixed with real data could no longer be recognised.
      detail::mark_fills(std::span<float>(buf.data(), plane * static_cast<size_t>(L)), f);
      return true;
    };
    const size_t n = plane * static_cast<size_t>(L);
    if (it.stationary) {
      if (!read(A, 1)) return;
      std::copy_n(A.begin(), n, it.x.data());
    } else {
      if (!read(A, static_cast<size_t>(i1)) || !read(B, static_cast<size_t>(i2))) return;
      for (size_t q = 0; q < n; ++q) it.x.data()[q] = A[q] * (1.0f - w) + B[q] * w;
    }
    const float sc = bc.scales(k), of = bc.offsets(k);
    // Scaling after the blend gives the same result as scaling both records first, because the two
    // time weights add up to 1, and it needs one pass instead of two.
    for (size_t q = 0; q < n; ++q) it.x.data()[q] = it.x.data()[q] * sc + of;
  }
}

// Source grids --------------------------------------------------------------------------------

void init_bc_source_grid(fvbc& bc, const fvctrl_type::boundary& block, const fvgrid_view::grid_list& grids,
                         const fvcell_type::fvcell& cell) {
  // Prepares what source_grid_update combines: the list of covered cells, the weight field in
  // dat3d(1), the time series in dat2d(2), and the result array in dat2d(1) with one column per
  // layer of the covered cells.
  constexpr std::string_view sub = "init_bc_source_grid";
  if (!match_grid(bc, block, grids, sub)) return;
  const int32_t g = bc.grid->map;
  const int32_t nzg = grids.nz(g);
  std::vector<std::string> names = {"TIME", "WEIGHT"};
  // Code 551 brings a flow Q with the scalar values it carries. The other codes bring scalar
  // fluxes and have no Q, which shifts the meaning of every series row by one.
  const bool qc = bc.code == 551;
  if (qc) names.push_back("Q");
  for (auto& s : qc ? detail::nc_scalar_names("", "SAL", "TEMP") : detail::nc_scalar_names("FLUX_", "SAL", "HEAT"))
    names.push_back(s);
  if (!detail::nc_block_setup(bc, block, names, true, sub)) return;
  detail::nc_tables nc;
  if (!detail::nc_resolve(bc, nc)) return;
  bc.nx = nc.dimlen[0][0];
  bc.ny = nc.dimlen[0][1];
  // The level count comes from the grid, and a value above 1 later selects the layered mapping of
  // the weights.
  bc.nz = std::max(1, nzg);
  if (bc.nx != grids.nx(g) || bc.ny != grids.ny(g)) {
    incompatible(sub);
    return;
  }
  {
    // Only WEIGHT is a field; the others are series read whole below.
    const int32_t nd = nc.ndims(1);
    const bool timed = nc.tstat[0] == 0;
    if (!(timed ? (nd == 3 || nd == 4) : (nd == 2 || nd == 3))) {
      fverror_mod::fverr(sub, trim_right(bc.header(2)) + " variable of file " + trim_right(bc.file) +
                                  " must be (x, y[, level][, time])");
      return;
    }
  }

  // Source cells: the cells that grid map 1 covers, in cell order.
  const int32_t npts = grids.map_points(g, 1);
  const bool compressed = grids.map_compressed(g, 1);
  std::vector<int32_t> cells;
  for (int32_t c = 1; c <= cell.NC2 && static_cast<int32_t>(cells.size()) < npts; ++c) {
    // An uncompressed map takes cells from number 1 until npts is reached; a compressed one takes
    // just those it covers. The order matters, because the mapping calls later exchange values
    // with this list by position.
    if (!compressed || grids.covered(g, 1, c)) cells.push_back(c);
  }
  try {
    bc.cell.emplace();
    fvbc_type::bc_cell& part = *bc.cell;
    const int32_t n = static_cast<int32_t>(cells.size());
    part.ncell = n;
    part.cells.allocate(n);
    part.idx3.allocate(n);
    part.first.allocate(n);
    part.nl.allocate(n);
    part.area.allocate(n);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t c = cells[static_cast<size_t>(k - 1)];
      part.cells(k) = c;
      part.idx3(k) = cell.idx3(c);
      part.nl(k) = cell.NL(c);
      part.area(k) = cell.A(c);
      // Layers of all source cells lie end to end, and first(k) is the starting position counted
      // from 1. Layer counts 3, 2 and 4 give starts 1, 4 and 6, and nlay becomes 9.
      part.first(k) = k == 1 ? 1 : part.first(k - 1) + part.nl(k - 1);
      part.total_area += part.area(k);
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  int64_t nlay = 0;
  for (int64_t k = 1; k <= bc.cell->nl.size(); ++k) nlay += bc.cell->nl(k);
  const int64_t n = static_cast<int64_t>(names.size());
  try {
    bc.dat2d.allocate(3);
    bc.dat2d(1).name = "source_array";
    // A flow needs one row more than fluxes do, for Q in row 1.
    bc.dat2d(1).x.allocate(qc ? fvglobal_mod::nu - 2 : fvglobal_mod::nu - 3, nlay);
    bc.dat3d.allocate(1);
    bc.dat3d(1).name = bc.header(2);
    // With a grid that has no levels this extent is 0, which source_grid_update takes as having no
    // weight field.
    bc.dat3d(1).x.allocate(bc.nx, bc.ny, nzg);
    bc.dat3d(1).stationary = nc.tstat[0] == -1;
    bc.dat2d(2).x.allocate(n - 2, bc.nt);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  fv::farray<float, 2>& series = bc.dat2d(2).x;
  // TIME and WEIGHT fill names 1 and 2, so the series begin at 3. For i = 3 the data go to row 1,
  // the file id is varid[2], the lengths are dimlen[1], and default, scale and offset use index 2.
  for (int64_t i = 3; i <= n; ++i) {
    const int64_t j = i - 2;
    const int32_t v = nc.varid[static_cast<size_t>(i - 1)];
    if (v == 0) {
      for (int64_t r = 1; r <= bc.nt; ++r) series(j, r) = bc.defaults(i - 1);
      continue;
    }
    const auto& d = nc.dimlen[static_cast<size_t>(i - 2)];
    // A series must have exactly one value per time record, since source_grid_update interpolates
    // it against bc.time by index.
    if (nc.ndims(static_cast<size_t>(i - 1)) != 1 || d[0] != bc.nt) {
      fverror_mod::fverr(sub, trim_right(bc.header(i)) + " variable of file " + trim_right(bc.file) +
                                  " must be a series along " + trim_right(bc.header(1)));
      return;
    }
    std::vector<float> s(static_cast<size_t>(bc.nt));
    const size_t start[1] = {1}, count[1] = {s.size()};
    if (!detail::get_slab(bc.ncid, v, start, count, s.data())) return;
    for (int64_t r = 1; r <= bc.nt; ++r)
      series(j, r) = s[static_cast<size_t>(r - 1)] * bc.scales(i - 1) + bc.offsets(i - 1);
  }
  if (!detail::nc_shift_time(bc, nc, sub)) return;
  detail::nc_log_found(bc, nc.found);
}

// Turns the weights into shares of the total that add up to 1 over all source layers, then
// multiplies the series values at the current time by them. The flow or flux released thus keeps
// its total however the weights are scaled.
void source_grid_update(fvbc& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell) {
  // The grid mapping shares its loop among the innermost team: run the body in a team of one.
#pragma omp parallel num_threads(1)
  {
    grid_update(bc);
    if (!fverror_mod::errstat.load() && bc.cell) {
      const fvbc_type::bc_cell& part = *bc.cell;
      const int32_t g = bc.grid->map;
      const size_t N = static_cast<size_t>(bc.dat2d(1).x.extent(2));
      std::vector<float> wl = work(N, 0.0f), dz = work(N, 0.0f), s = work(N, 0.0f);
      for (int32_t k = 1; k <= part.ncell; ++k) {
        for (int32_t l = 0; l < part.nl(k); ++l) {
          const size_t p = static_cast<size_t>(part.first(k) + l - 1);
          wl[p] = cell.Uprim(1, part.idx3(k) + l);
          dz[p] = cell.dZ(part.idx3(k) + l);
        }
      }
      const fv::farray<float, 3>& weight = bc.dat3d(1).x;
      if (bc.nz > 1) {
        std::vector<float> wl1 = work(static_cast<size_t>(part.ncell), 0.0f);
        for (int32_t k = 1; k <= part.ncell; ++k) wl1[static_cast<size_t>(k - 1)] = cell.Uprim(1, part.idx3(k));
        grids.grid_to_mesh_3d(s, weight, g, 1, wl1,
                              std::span<const int32_t>(part.first.data(), static_cast<size_t>(part.ncell)),
                              std::span<const int32_t>(part.nl.data(), static_cast<size_t>(part.ncell)), dz);
        // A layer without weight data gets no share; one NaN left in would spoil the sum S and
        // with it every share.
        for (float& v : s) v = std::isnan(v) ? 0.0f : v;
      } else {
        // A weight field of one level weights the cells horizontally; without a weight field
        // every covered cell counts alike.  Within a column the layers share by thickness.
        std::vector<float> wc = work(static_cast<size_t>(part.ncell), weight.extent(3) >= 1 ? 0.0f : 1.0f);
        if (weight.extent(3) >= 1) grids.grid_to_mesh_2d(wc, weight, g, 1);
        for (int32_t k = 1; k <= part.ncell; ++k) {
          const size_t f0 = static_cast<size_t>(part.first(k) - 1), nl = static_cast<size_t>(part.nl(k));
          // A cell without layers must be left before wl[f0] is read: if it is the last cell, f0
          // points one past the end of the layer arrays.
          if (nl == 0) continue;
          std::span<float> sw(s.data() + f0, nl);
          calculate_profile_weights(sw, nullptr, bc.vcoord, wl[f0], std::span<const float>(dz.data() + f0, nl));
          const float c = std::isnan(wc[static_cast<size_t>(k - 1)]) ? 0.0f : wc[static_cast<size_t>(k - 1)];
          for (float& v : sw) v *= c;
        }
      }
      float S = 0.0f;
      for (int32_t k = 1; k <= part.ncell; ++k) {
        for (int32_t l = 0; l < part.nl(k); ++l) {
          const size_t p = static_cast<size_t>(part.first(k) + l - 1);
          // Weight times area times thickness makes the share follow volume. Two layers of weight
          // 1 over an area of 100, with thicknesses 0.5 and 1.5, give 50 and 150, hence S = 200
          // and shares 0.25 and 0.75.
          s[p] = s[p] * part.area(k) * dz[p];
          S += s[p];
        }
      }
      // With no weight anywhere S is 0; the test avoids dividing 0 by 0, and the zero shares then
      // release nothing.
      if (S > 0.0f) {
        for (float& v : s) v /= S;
      }
      const fv::farray<float, 2>& series = bc.dat2d(2).x;
      const int64_t nrow = series.extent(1);
      std::vector<float> val(static_cast<size_t>(nrow)), row(static_cast<size_t>(bc.nt));
      const std::span<const double> tt(bc.time.data(), static_cast<size_t>(bc.time.size()));
      for (int64_t j = 1; j <= nrow; ++j) {
        for (int64_t r = 1; r <= bc.nt; ++r) row[static_cast<size_t>(r - 1)] = series(j, r);
        val[static_cast<size_t>(j - 1)] = static_cast<float>(util_gen_mod::interp1_ms(tt, row, fvglobal_mod::t));
      }
      fv::farray<float, 2>& out = bc.dat2d(1).x;
      const bool qc = bc.code == 551;
      for (size_t p = 0; p < N; ++p) {
        const int64_t col = static_cast<int64_t>(p + 1);
        for (int64_t r = 1; r <= out.extent(1) && r <= nrow; ++r) {
          const float v = val[static_cast<size_t>(r - 1)];
          // With a flow, row 1 alone is split: Q = 8 at share 0.25 gives 2, while a scalar value
          // of 35 stays 35 in every layer. Without a flow each row is a flux and is split by
          // share.
          out(r, col) = qc ? (r == 1 ? s[p] * v : v) : v * s[p];
        }
      }
    }
  }
}

// Open-boundary grids -------------------------------------------------------------------------

void init_bc_obc_grid(fvbc& bc, const fvctrl_type::boundary& block, const fvgrid_view::grid_list& grids,
                      const fvgeo_type::fvmesh& mesh) {
  // Expects the grid tie from init_bc_grid and filled nodestring parts, since it sizes its arrays
  // by their count and by nface3, the layer positions of all faces of one nodestring.
  constexpr std::string_view sub = "init_bc_obc_grid";
  const int32_t g = bc.grid->map;
  const int32_t first_map = grids.first_ns_map(g);
  if (first_map == 0) {
    fverror_mod::fverr(sub,
                       "OBC_GRID and SCALAR_GRID boundary conditions must be linked with a grid with boundary "
                       "nodestrings mapped (use command \"BOUNDARY GRIDMAP == 1\")");
    return;
  }
  const int64_t nns = bc.ns.size();
  try {
    bc.objs.allocate(2);
    bc.objs(1).name = "nodestring_ids";
    bc.objs(1).ids.allocate(nns);
    bc.objs(2).name = "gridmap_ids";
    bc.objs(2).ids.allocate(nns);
    bc.dat1d.allocate(nns);
    bc.dat2d.allocate(nns);
    for (int64_t j = 1; j <= nns; ++j) {
      const std::string L = trim_right(block.bc_nodestrings[static_cast<size_t>(j - 1)]);
      bc.dat1d(j).name = "ns" + L + "_dZ";
      bc.dat1d(j).x.allocate(bc.ns(j).nface3);
      bc.dat2d(j).name = "ns" + L + "_Uprim";
      bc.dat2d(j).x.allocate(fvglobal_mod::nu, bc.ns(j).nface3);
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  for (int64_t j = 1; j <= nns; ++j) {
    const int32_t k = fvgeo_mod::fvmesh_ns_idx(mesh, block.bc_nodestrings[static_cast<size_t>(j - 1)]);
    bc.objs(1).ids(j) = k;
    // Nodestring maps follow each other in mesh order from first_map on: with first_map 2, the
    // third nodestring of the mesh uses map 4.
    bc.objs(2).ids(j) = first_map - 1 + k;
  }
  if (!block.include_relaxation) return;
  try {
    bc.relax.emplace();
    fvbc_type::bc_relax& r = *bc.relax;
    r.h = block.bc_flag[0];
    r.uv = block.bc_flag[1];
    r.sal = block.bc_flag[2];
    r.temp = block.bc_flag[3];
    r.stat.allocate(fvglobal_mod::nu);
    // Entries of stat follow the rows of the state: 1 for the level, 2 and 3 for the velocity
    // components, then the salinity and temperature rows. An index of 0 means that the run has no
    // such row, hence the tests.
    if (r.h) r.stat(1) = 1.0f;
    if (r.uv && fvglobal_mod::nu >= 3) r.stat(2) = r.stat(3) = 1.0f;
    if (r.sal && fvglobal_mod::jsal > 0) r.stat(fvglobal_mod::jsal) = 1.0f;
    if (r.temp && fvglobal_mod::jtemp > 0) r.stat(fvglobal_mod::jtemp) = 1.0f;
    r.dt.allocate(mesh.NC2);
    // NaN marks cells that the relaxation file does not name.
    r.dt.fill(nan_bc);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  fv::farray<double, 2> tab;
  fvfile_mod::csvread_options<double> opt;
  opt.required = true;
  fvfile_mod::csvread_d(block.relaxation_timestep_file, {"ID", "RELAX_DT"}, tab, opt);
  if (fverror_mod::failed(sub)) return;
  for (int64_t row = 1; row <= tab.extent(2); ++row) {
    const double idv = tab(1, row);
    if (!std::isfinite(idv)) continue;
    // The file gives cell IDs, which are translated to cell indices before use; an ID that yields
    // no index in range is passed over. If an ID is repeated the later row wins, and a RELAX_DT of
    // 0.5 is stored as 1800.
    const int32_t c = fvgeo_mod::fvmesh_cell_idx(mesh, static_cast<int32_t>(std::trunc(idv)));
    if (c >= 1 && c <= mesh.NC2) bc.relax->dt(c) = static_cast<float>(tab(2, row)) * 3600.0f;
  }
}

// Refreshes the grid fields and maps them to the faces of each nodestring. The order counts: water
// levels and layer thicknesses come first because the layered mapping needs both, and the gaps are
// filled after all rows are mapped.
void obc_grid_update(fvbc& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell) {
#pragma omp parallel num_threads(1)
  {
    grid_update(bc);
    const int32_t g = bc.grid->map;
    const int64_t nns = bc.objs.size() >= 1 ? bc.objs(1).ids.size() : 0;
    for (int64_t j = 1; j <= nns && !fverror_mod::errstat.load(); ++j) {
      const fvbc_type::bc_nodestring& ns = bc.ns(j);
      const int32_t n = ns.nface, M = bc.objs(2).ids(j);
      fv::farray<float, 2>& X = bc.dat2d(j).x;
      fv::farray<float>& Z = bc.dat1d(j).x;
      // Faces the map does not cover stay NaN, so the end copies below give them a state.
      std::vector<float> wl = work(static_cast<size_t>(n), nan_bc);
      fvgrid_view::to_targets_2d(grids, wl, bc.dat3d(1).x, g, M);
      for (int32_t k = 1; k <= n; ++k) {
        if (ns.nl(k) < 1) continue;
        const int32_t k3 = cell.idx3(ns.cells(k));
        for (int32_t m = 0; m < ns.nl(k); ++m) {
          const int32_t p = ns.first(k) + m;
          // Each layer of a face carries the same water level, and its thickness is taken from the
          // cell beside the face.
          X(1, p) = wl[static_cast<size_t>(k - 1)];
          Z(p) = cell.dZ(k3 + m);
        }
      }
      const std::span<const int32_t> first(ns.first.data(), static_cast<size_t>(n));
      const std::span<const int32_t> nl(ns.nl.data(), static_cast<size_t>(n));
      const std::span<const float> dz(Z.data(), static_cast<size_t>(Z.size()));
      // One row of X at a time through a contiguous buffer.
      auto row = [&](int32_t r, int64_t item) {
        if (r < 1 || r > X.extent(1) || item > bc.dat3d.size()) return;
        std::vector<float> buf(static_cast<size_t>(X.extent(2)));
        // The buffer starts from the present row, so a position that the mapping leaves unwritten
        // keeps its value when the row is copied back.
        for (int64_t p = 1; p <= X.extent(2); ++p) buf[static_cast<size_t>(p - 1)] = X(r, p);
        fvgrid_view::to_targets_3d(grids, buf, bc.dat3d(item).x, g, M, wl, first, nl, dz);
        for (int64_t p = 1; p <= X.extent(2); ++p) X(r, p) = buf[static_cast<size_t>(p - 1)];
      };
      row(2, 2);
      row(3, 3);
      if (fvglobal_mod::jsal > 0) row(fvglobal_mod::jsal, 4);
      if (fvglobal_mod::jtemp > 0) row(fvglobal_mod::jtemp, 5);
      // Ends without data take the columns of the nearest face with a water level.
      int32_t wf = 1, bf = n;
      while (wf <= n && std::isnan(wl[static_cast<size_t>(wf - 1)])) ++wf;
      // If no face has a water level, wf returns to 1 and bf to n, which leaves both copy loops
      // below empty. Otherwise, with 6 faces and data on 3 to 5, faces 1 and 2 copy face 3 and
      // face 6 copies face 5.
      if (wf > n) wf = 1;
      while (bf >= 1 && std::isnan(wl[static_cast<size_t>(bf - 1)])) --bf;
      if (bf < 1) bf = n;
      auto copy_from = [&](int32_t src, int32_t dst) {
        // Layers are matched from the top, and those of the target below the source's last layer
        // are not touched. The copy covers all rows of X, but the thicknesses in Z remain those of
        // the target's own cell.
        const int32_t m = std::min(ns.nl(dst), ns.nl(src));
        for (int32_t l = 0; l < m; ++l)
          for (int64_t r = 1; r <= X.extent(1); ++r) X(r, ns.first(dst) + l) = X(r, ns.first(src) + l);
      };
      for (int32_t k = 1; k < wf; ++k) copy_from(wf, k);
      for (int32_t k = bf + 1; k <= n; ++k) copy_from(bf, k);
      // Below a surface layer with a velocity, a layer without one lies under the grid's deepest
      // level and is taken as still water.  A component without data at the surface has none in
      // the column: it stays unprescribed in every layer, so the ghost carries the interior
      // velocity throughout, as under a level boundary.  Holding only the lower layers at rest
      // under a free surface layer drives that layer through the boundary without bound.
      for (int32_t k = 1; k <= n; ++k) {
        if (ns.nl(k) < 2) continue;
        const int32_t top = ns.first(k);
        // Rows 2 and 3 are the velocity components, judged separately; missing salinity or
        // temperature stays NaN.
        for (int32_t r = 2; r <= 3; ++r) {
          if (std::isnan(X(r, top))) continue;
          for (int32_t p = top + 1; p < top + ns.nl(k); ++p) {
            if (std::isnan(X(r, p))) X(r, p) = 0.0f;
          }
        }
      }
    }
  }
}

}  // namespace fvbc_mod
