// Cell elevations from CSV files of levelled points, levelled polylines and level polygons.
//
// Each kind reads its columns by name, converts its own inputs (degrees to radians in spherical
// runs, then feet to metres in imperial ones) and fills the driver's pending levels.  Cells are
// searched in index order without a spatial index; a box test in front of the exact tests only
// skips cells that could not give a result.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_elev_vector.hpp"

namespace fvgeo_mod::detail {

namespace {

constexpr std::string_view sub = "fvmesh_setelev";

using table = std::vector<std::vector<double>>;

std::string num(int64_t v) { return gen_string::int2str_s(v); }

// A blank or non-finite field would become a silent NaN level or a point nowhere: refuse it
// with the file, its line (the header is line 1) and the column.  Columns flagged false in
// `check` are not used by this entry and may hold anything.
bool finite_columns(const zfile_input& entry, std::span<const std::string> cols, const table& dat,
                    std::span<const bool> check) {
  for (size_t r = 0; r < (dat.empty() ? 0 : dat[0].size()); ++r) {
    for (size_t j = 0; j < cols.size(); ++j) {
      if (!check[j] || std::isfinite(dat[j][r])) continue;
      fverror_mod::fverr(sub, "Elevation file " + gen_string::trim_right(entry.file) + ", line " +
                                  num(static_cast<int64_t>(r) + 2) + ": " + cols[j] + " value " +
                                  gen_string::strtrim(gen_string::dbl2str_s(dat[j][r])) +
                                  " is empty or not a finite number");
      return false;
    }
  }
  return true;
}

bool read_table(const zfile_input& entry, std::span<const std::string> cols, std::span<const bool> check,
                table& dat) {
  if (!csv_read(entry.file, cols, dat)) {
    fverror_mod::fverrchk(sub);
    return false;
  }
  return finite_columns(entry, cols, dat, check);
}

// The rows of a CSV table whose ID, cut to a whole number, is the entry's option (all rows for
// option 0), in file order, logged for the shape named (upper and lower case); none is warned of.
std::vector<size_t> selected_rows(const std::vector<double>& ids, int32_t option, const char* Shape,
                                  const char* shape) {
  std::vector<size_t> rows;
  for (size_t r = 0; r < ids.size(); ++r)
    if (option == 0 || std::trunc(ids[r]) == static_cast<double>(option)) rows.push_back(r);
  const std::string n = num(static_cast<int64_t>(rows.size()));
  if (option != 0) {
    fvlog_mod::message(std::string(Shape) + " ID = " + num(option) + ". Found " + n + " points in " + shape + ".",
                       "(a)");
  } else {
    fvlog_mod::message(std::string("No ") + Shape + " ID. Using all " + n + " " + shape + " points.", "(a)");
  }
  if (rows.empty()) fverror_mod::fvwarn(std::string("No points found in elevation ") + shape + "!");
  return rows;
}

// The vertex polygons of all cells, built once for a search over many points.
struct cell_rings {
  struct ring {
    std::array<double, 4> x{}, y{};
    int nv = 0;
    double xmin = 0.0, xmax = -1.0, ymin = 0.0, ymax = -1.0;  // empty box: the cell is skipped
  };
  std::vector<ring> rings;
  explicit cell_rings(const fvgeo_type::fvmesh& mesh) : rings(static_cast<size_t>(std::max(mesh.NC2, 0))) {
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      ring& r = rings[static_cast<size_t>(c - 1)];
      if (!cell_polygon(mesh, c, r.x, r.y, r.nv)) continue;
      r.xmin = *std::min_element(r.x.begin(), r.x.begin() + r.nv);
      r.xmax = *std::max_element(r.x.begin(), r.x.begin() + r.nv);
      r.ymin = *std::min_element(r.y.begin(), r.y.begin() + r.nv);
      r.ymax = *std::max_element(r.y.begin(), r.y.begin() + r.nv);
    }
  }
  /// The first cell in index order containing (x, y) (edges and vertices count); 0 when none.
  int32_t find(double x, double y) const {
    for (size_t k = 0; k < rings.size(); ++k) {
      const ring& r = rings[k];
      if (x < r.xmin || x > r.xmax || y < r.ymin || y > r.ymax) continue;
      if (inpoly_d(x, y, r.x.data(), r.y.data(), r.nv)) return static_cast<int32_t>(k) + 1;
    }
    return 0;
  }
};

}  // namespace

void to_model_units(double& x, double& y) {
  if (fvglobal_mod::spherical) {
    x = x / 180.0 * pi;
    y = y / 180.0 * pi;
  }
  if (fvglobal_mod::is_imperial) {
    x *= ft_to_m;
    y *= ft_to_m;
  }
}

bool report_found(int64_t count, std::string_view what) {
  const std::string text = "Found " + num(count) + std::string(what);
  if (count < 1) {
    fverror_mod::fvwarn(text);
    return false;
  }
  fvlog_mod::message(text, "(a)");
  return true;
}

bool cell_polygon(const fvgeo_type::fvmesh& mesh, int32_t c, std::array<double, 4>& x, std::array<double, 4>& y,
                  int& nv) {
  nv = std::clamp(mesh.cell.NV(c), 0, 4);
  for (int k = 0; k < nv; ++k) {
    const int32_t n = fvmesh_nd_idx(mesh, mesh.cell.nd(k + 1, c));
    if (n < 1 || n > mesh.NV2) return false;
    x[static_cast<size_t>(k)] = mesh.node.x(1, n);
    y[static_cast<size_t>(k)] = mesh.node.x(2, n);
  }
  return nv >= 3;
}

bool polyline_cell_level(const std::array<double, 4>& vx, const std::array<double, 4>& vy, int nv,
                         const levelled_line& line, int64_t& contributions, float& level) {
  const size_t n = std::min({line.x.size(), line.y.size(), line.z.size()});
  double sum = 0.0;
  int64_t count = 0;
  for (size_t w = 0; w < n; ++w) {
    if (!inpoly_d(line.x[w], line.y[w], vx.data(), vy.data(), nv)) continue;
    sum += line.z[w];
    ++count;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const std::array<double, 2> p1{line.x[i], line.y[i]}, p2{line.x[i + 1], line.y[i + 1]};
    for (int e = 0; e < nv; ++e) {
      const int f = (e + 1) % nv;
      int32_t flag = 0;
      std::array<double, 2> pt{};
      double t = 0.0, s = 0.0;
      util_geo_mod::intersect_2lines(p1, p2, {vx[static_cast<size_t>(e)], vy[static_cast<size_t>(e)]},
                                     {vx[static_cast<size_t>(f)], vy[static_cast<size_t>(f)]}, flag, pt, t, s);
      // A segment lying along an edge (flag 2) has no crossing parameter; its ends are counted by
      // the edges that meet it there, so the overlap itself adds nothing.
      if (flag != 1) continue;
      sum += line.z[i] + (line.z[i + 1] - line.z[i]) * t;
      ++count;
    }
  }
  contributions += count;
  if (count < 1) return false;
  level = static_cast<float>(sum / static_cast<double>(count));
  return true;
}

void set_elev_coord(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok) {
  ok = false;
  const std::string cols[3] = {"X", "Y", "Z"};
  const bool check[3] = {true, true, true};
  table dat;
  if (!read_table(entry, cols, check, dat)) return;
  const cell_rings rings(mesh);
  for (size_t i = 0; i < dat[0].size(); ++i) {
    double x = dat[0][i], y = dat[1][i], z = dat[2][i];
    to_model_units(x, y);
    if (fvglobal_mod::is_imperial) z *= ft_to_m;
    const int32_t c = rings.find(x, y);
    if (c >= 1) {
      cell[static_cast<size_t>(c - 1)] = static_cast<float>(z);
    } else {
      fverror_mod::fvwarn("Point " + num(static_cast<int64_t>(i) + 1) + " (" + gen_string::dbl2str_s(x) + ", " +
                          gen_string::dbl2str_s(y) + ") is not located within model domain.");
    }
  }
  ok = true;
}

void set_elev_polyline(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell, bool& ok) {
  ok = false;
  const std::string cols[4] = {"X", "Y", "Z", "ID"};
  const bool check[4] = {true, true, true, entry.option != 0};
  table dat;
  if (!read_table(entry, cols, check, dat)) return;
  const size_t nrow = dat[0].size();
  for (size_t r = 0; r < nrow; ++r) {
    to_model_units(dat[0][r], dat[1][r]);
    if (fvglobal_mod::is_imperial) dat[2][r] *= ft_to_m;
  }
  const std::vector<size_t> rows = selected_rows(dat[3], entry.option, "Polyline", "polyline");
  if (rows.empty()) return;
  std::vector<double> x, y, z;
  for (size_t r : rows) x.push_back(dat[0][r]), y.push_back(dat[1][r]), z.push_back(dat[2][r]);
  const int64_t total = polyline_cell_levels(mesh, {x, y, z}, [&](int32_t c, float level) {
    cell[static_cast<size_t>(c - 1)] = level;
  });
  ok = report_found(total, " cell-centroids along polyline");
}

void set_elev_polygon(const fvgeo_type::fvmesh& mesh, const zfile_input& entry, std::span<float> cell,
                      std::span<float> node, bool& ok) {
  ok = false;
  const std::string cols[3] = {"X", "Y", "ID"};
  const bool check[3] = {true, true, entry.option != 0};
  table dat;
  if (!read_table(entry, cols, check, dat)) return;
  const std::vector<size_t> rows = selected_rows(dat[2], entry.option, "Polygon", "polygon");
  if (rows.empty()) return;
  std::vector<double> px, py;
  for (size_t r : rows) {
    double x = dat[0][r], y = dat[1][r];
    to_model_units(x, y);
    px.push_back(x);
    py.push_back(y);
  }
  // Cells by their centroids, then the mesh nodes; each set reports its own count.
  const auto fill = [&](int32_t count, auto position, std::span<float> target, const char* what) {
    int64_t found = 0;
    for (int32_t k = 1; k <= count; ++k) {
      const auto [x, y] = position(k);
      if (!util_geo_mod::inpoly_d(x, y, px, py)) continue;
      target[static_cast<size_t>(k - 1)] = entry.value;
      ++found;
    }
    if (report_found(found, what)) ok = true;
  };
  fill(mesh.NC2, [&](int32_t c) { return std::pair{mesh.cell.ctrd(1, c), mesh.cell.ctrd(2, c)}; }, cell,
       " cell-centroids in polygon");
  fill(mesh.NV2, [&](int32_t k) { return std::pair{mesh.node.x(1, k), mesh.node.x(2, k)}; }, node,
       " cell-vertexes in polygon");
}

}  // namespace fvgeo_mod::detail
