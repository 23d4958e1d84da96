/*
 * Supplies mesh sources with file, text and geometry helpers, mostly by converting arguments for
 * the foundation modules; the plane quadrilateral tests, the ray test and the node-to-cell table
 * are worked out here. A textfile gets its unit from open_file, reads or writes lines while that
 * unit is non-zero, and gives it back in close_file or its destructor. The geometry shims wrap raw
 * pointers in spans, so callers must supply as many values as the count says.
 */
#include "mesh/fvgeo_detail.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/fortran_io.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod::detail {

// Files ---------------------------------------------------------------------------------------

textfile::~textfile() {
  if (unit != 0 && fvfile_mod::is_open(unit)) fvfile_mod::fvclose(unit);
}

bool textfile::read_line(std::string& line) {
  if (unit == 0) return false;
  const int32_t ios = fvfile_mod::read_line(unit, line);
  // The end of the file leaves failed alone, so after a false return the caller can tell a
  // finished file from a broken one. The flag stays set until open_file clears it.
  if (ios != 0 && ios != fvfile_mod::ios_end) failed = true;
  return ios == 0;
}

bool textfile::write_line(std::string_view text) { return unit != 0 && fvfile_mod::write_line(unit, text) == 0; }

void textfile::rewind() {
  if (unit != 0) fvfile_mod::rewind(unit);
}

bool open_file(textfile& tf, std::string_view name, bool write) {
  fvfile_mod::open_settings st;
  st.status = write ? "REPLACE" : "OLD";
  st.action = write ? "WRITE" : "READ";
  st.form = "FORMATTED";
  int32_t u = 0;
  fvfile_mod::fvopen(u, name, st);
  if (fverror_mod::errstat || u == 0) return false;
  tf.unit = u;
  tf.writing = write;
  tf.name = fvfile_mod::unit_name(u);
  tf.failed = false;
  return true;
}

void close_file(textfile& tf) {
  if (tf.unit == 0) return;
  const int32_t u = tf.unit;
  // Dropping the unit from tf before the close means a second call, or the destructor, finds 0 and
  // does not close it again.
  tf.unit = 0;
  // A read that met the end of the file leaves the stream's fail state set, which the unit
  // module's close takes for a failed close; rewinding a read unit clears it first.
  if (!tf.writing) fvfile_mod::rewind(u);
  fvfile_mod::fvclose(u);
}

// CSV -------------------------------------------------------------------------------------------

bool csv_read(std::string_view fname, std::span<const std::string> cols, std::vector<std::vector<double>>& dat) {
  dat.assign(cols.size(), {});
  fv::farray<double, 2> a;
  fvfile_mod::csvread_options<double> opt;
  opt.required = true;
  fvfile_mod::csvread_d(fname, std::vector<std::string>(cols.begin(), cols.end()), a, opt);
  if (fverror_mod::errstat) return false;
  const int64_t nrow = a.allocated() ? a.extent(2) : 0;
  for (size_t j = 0; j < cols.size(); ++j) {
    dat[j].resize(static_cast<size_t>(nrow));
    for (int64_t i = 1; i <= nrow; ++i) dat[j][i - 1] = a(static_cast<int64_t>(j) + 1, i);
  }
  return true;
}

// Text ------------------------------------------------------------------------------------------

std::vector<std::string_view> split_fields(std::string_view s) {
  // The fields are views into s, so its text must outlive them. A run of separators counts as one:
  // "1,,2" gives two fields.
  std::vector<std::string_view> out;
  size_t i = 0;
  const auto sep = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (i < s.size()) {
    while (i < s.size() && sep(s[i])) ++i;
    if (i >= s.size()) break;
    size_t j = i;
    while (j < s.size() && !sep(s[j])) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool read_int(std::string_view s, int32_t& v) {
  // Fast path for plain digits; anything else goes through the list-directed reader.
  if (!s.empty() && s.size() <= 9) {
    // Nine characters at most keep r within 999999999, so int32_t cannot overflow. A lone "-" has
    // no digit after it and falls through to the reader.
    size_t k = (s[0] == '-') ? 1 : 0;
    if (k < s.size() && std::all_of(s.begin() + k, s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      int32_t r = 0;
      for (size_t j = k; j < s.size(); ++j) r = r * 10 + (s[j] - '0');
      v = k ? -r : r;
      return true;
    }
  }
  // In list-directed input these characters stand for repeat counts, an early end and quoted text,
  // so "2*5" is refused before the reader sees it.
  if (s.find_first_of("*/'\"") != std::string_view::npos) return false;
  int32_t t = 0;
  const auto res = fortran_io::read_list(s, {t});
  if (!res.ok() || res.nread != 1) return false;
  v = t;
  return true;
}

// Geometry ------------------------------------------------------------------------------------------

double polyarea_d(const double* x, const double* y, int n) {
  return util_geo_mod::polyarea_d({x, static_cast<size_t>(n)}, {y, static_cast<size_t>(n)});
}

void polycentre_d(const double* x, const double* y, int n, double& cx, double& cy) {
  std::array<double, 2> c{};
  util_geo_mod::polycentre_d(c, {x, static_cast<size_t>(n)}, {y, static_cast<size_t>(n)});
  cx = c[0];
  cy = c[1];
}

int reflex_vertex(const double* x, const double* y) {
  // On coordinates relative to the first vertex, so that far-off meshes keep their digits.
  double u[4], v[4];
  for (int k = 0; k < 4; ++k) u[k] = x[k] - x[0], v[k] = y[k] - y[0];
  double twice_area = 0.0;
  for (int k = 0; k < 4; ++k) twice_area += u[k] * v[(k + 1) % 4] - u[(k + 1) % 4] * v[k];
  for (int k = 0; k < 4; ++k) {
    const int p = (k + 3) % 4, n = (k + 1) % 4;
    const double turn = (u[k] - u[p]) * (v[n] - v[k]) - (v[k] - v[p]) * (u[n] - u[k]);
    // The sign of the area makes the test work for either direction of the vertex order. For
    // (0,0), (4,0), (1,1), (0,4) twice_area is 8 and the turn at the third vertex is -8; the
    // product -64 is below the tolerance, so 3 is returned.
    if (turn * twice_area < -1e-9 * twice_area * twice_area) return k + 1;
  }
  return 0;
}

int crossing_side(const double* x, const double* y) {
  double u[4], v[4];
  for (int k = 0; k < 4; ++k) u[k] = x[k] - x[0], v[k] = y[k] - y[0];
  // which way vertex c lies from the line through a and b
  const auto side = [&](int a, int b, int c) { return (u[b] - u[a]) * (v[c] - v[a]) - (v[b] - v[a]) * (u[c] - u[a]); };
  // Four sides form two opposite pairs, so two passes are enough. For (0,0), (1,1), (1,0), (0,1)
  // both products are -1 at k = 0 and the result is 1.
  for (int k = 0; k < 2; ++k) {
    const int a = k, b = k + 1, c = k + 2, d = (k + 3) % 4;
    // each side's ends strictly on both sides of the other's line (a touch is no crossing)
    if (side(a, b, c) * side(a, b, d) < 0.0 && side(c, d, a) * side(c, d, b) < 0.0) return k + 1;
  }
  return 0;
}

bool inside_polygon(const double* x, const double* y, int n, double px, double py) {
  bool in = false;
  for (int k = 0, j = n - 1; k < n; j = k++) {
    // The first test holds only when the edge's ends lie on different sides of py, which skips
    // horizontal edges and keeps the divisor y[j] - y[k] from being zero.
    if ((y[k] > py) != (y[j] > py) && px < (x[j] - x[k]) * (py - y[k]) / (y[j] - y[k]) + x[k]) in = !in;
  }
  return in;
}

double polyarea_sph_d(const double* lon, const double* lat, int n, double r) {
  return util_geo_mod::polyarea_sph_d({lon, static_cast<size_t>(n)}, {lat, static_cast<size_t>(n)}, r);
}

void tricentre_sph_d(const double* lon, const double* lat, double& clon, double& clat) {
  std::array<double, 2> c{};
  util_geo_mod::tricentre_sph_d(c, {lon, 3}, {lat, 3});
  clon = c[0];
  clat = c[1];
}

void quadcentre_sph_d(const double* lon, const double* lat, double& clon, double& clat) {
  std::array<double, 2> c{};
  util_geo_mod::quadcentre_sph_d(c, {lon, 4}, {lat, 4});
  clon = c[0];
  clat = c[1];
}

double distance_d(double x1, double y1, double x2, double y2, double r) {
  return util_geo_mod::distance_d(x1, y1, x2, y2, r);
}

bool inpoly_d(double x, double y, const double* xv, const double* yv, int n) {
  return util_geo_mod::inpoly_d(x, y, {xv, static_cast<size_t>(n)}, {yv, static_cast<size_t>(n)});
}

int32_t total(const fv::farray<int32_t>& a) {
  int64_t s = 0;
  if (a.allocated())
    for (int32_t x : a) s += x;
  return static_cast<int32_t>(s);
}

// Mesh adjacency --------------------------------------------------------------------------------------

void node_cells::build(const fvgeo_type::fvmesh& mesh) {
  const int32_t nv = mesh.NV2;
  // Counts go one place up, into start[n + 1], so that the running sum turns start[n] into the
  // first slot of node n. With two cells at node 1 and one at node 2, start ends as 0, 0, 2, 3.
  start.assign(static_cast<size_t>(nv) + 2, 0);
  cells.clear();
  std::vector<int32_t> idx(4 * static_cast<size_t>(std::max(mesh.NC2, 0)), 0);
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    for (int k = 1; k <= 4; ++k) {
      const int32_t id = mesh.cell.nd(k, c);
      const int32_t n = id == 0 ? 0 : fvmesh_nd_idx(mesh, id);
      // A vertex listed twice in one cell counts once.
      bool dup = false;
      for (int j = 1; j < k; ++j) dup = dup || idx[4 * (c - 1) + j - 1] == n;
      // idx keeps the positions for the second pass, where 0 means skip; both passes must accept
      // the same entries or the rows would not fit their counts.
      idx[4 * (c - 1) + k - 1] = dup ? 0 : n;
      if (n > 0 && !dup) ++start[n + 1];
    }
  }
  for (int32_t k = 1; k <= nv + 1; ++k) start[k] += start[k - 1];
  cells.assign(static_cast<size_t>(start[nv + 1]), 0);
  // fill advances as cells are stored while start stays intact; taking c in rising order keeps
  // each node's cells sorted.
  std::vector<int32_t> fill(start.begin(), start.end());
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    for (int k = 0; k < 4; ++k) {
      const int32_t n = idx[4 * (c - 1) + k];
      if (n > 0) cells[fill[n]++] = c;
    }
  }
}

}  // namespace fvgeo_mod::detail
