// Bathymetry database of a BATHY_DATABASE bed-adjustment structure: a CSV file listing bed
// surfaces (grid files) with the control value of each, sampled at the zone cells' centroids.
//
// The grids are ESRI ASCII grids (".asc") or float grids (".flt" with an ESRI ".hdr" header),
// read here and sampled by bilinear weights of the four surrounding cell-centre values, leaving
// out missing values and dividing by the sum of the weights used.  Every grid of a database must
// share the first grid's geometry.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/fvstruct_detail.hpp"

namespace fvstruct_detail {

namespace {

constexpr std::string_view sub = "process_zb_adjust";
constexpr float nan_r = std::numeric_limits<float>::quiet_NaN();

struct grid {
  int32_t nx = 0, ny = 0;
  double x0 = 0.0, y0 = 0.0, dx = 1.0;  // lower-left corner and cell size
  std::vector<float> v;                 // ny rows from the north, nx values each; NaN missing
  float at(int32_t i, int32_t j) const { return v[static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i)]; }
  bool same_geometry(const grid& o) const { return nx == o.nx && ny == o.ny && x0 == o.x0 && y0 == o.y0 && dx == o.dx; }
};

bool fail(std::string_view fname, std::string_view what) {
  fverror_mod::fverr(sub, "Error reading grid file " + std::string(fname) + ": " + std::string(what));
  return false;
}

// Header lines "key value" of an ESRI grid: ncols, nrows, xllcorner/xllcenter, yllcorner/
// yllcenter, cellsize, nodata_value, byteorder.
struct header {
  double ncols = -1, nrows = -1, x = NAN, y = NAN, cell = NAN, nodata = -9999.0;
  bool centre = false, msb = false;
  bool take(const std::string& key, const std::string& val) {
    const std::string k = gen_string::upper_s(key);
    double d = 0.0;
    std::istringstream in(val);
    if (k == "BYTEORDER") {
      msb = gen_string::upper_s(gen_string::strtrim(val)).rfind("M", 0) == 0;
      return true;
    }
    if (!(in >> d)) return false;
    if (k == "NCOLS") ncols = d;
    else if (k == "NROWS") nrows = d;
    else if (k == "XLLCORNER") x = d;
    else if (k == "YLLCORNER") y = d;
    else if (k == "XLLCENTER") { x = d; centre = true; }
    else if (k == "YLLCENTER") { y = d; centre = true; }
    else if (k == "CELLSIZE") cell = d;
    else if (k == "NODATA_VALUE") nodata = d;
    else return false;
    return true;
  }
  bool complete() const { return ncols >= 1 && nrows >= 1 && !std::isnan(x) && !std::isnan(y) && cell > 0.0; }
};

bool open_read(int32_t& unit, std::string_view fname, std::string_view form) {
  fvfile_mod::open_settings o;
  o.status = "OLD";
  o.action = "READ";
  o.form = std::string(form);
  int32_t ios = 0;
  fvfile_mod::fvopen(unit, fname, o, &ios);
  return ios == 0 && unit > 0;
}

void finish_header(grid& g, const header& h) {
  g.nx = static_cast<int32_t>(h.ncols);
  g.ny = static_cast<int32_t>(h.nrows);
  g.dx = h.cell;
  g.x0 = h.centre ? h.x - 0.5 * h.cell : h.x;
  g.y0 = h.centre ? h.y - 0.5 * h.cell : h.y;
}

bool read_asc(std::string_view fname, grid& g) {
  int32_t u = 0;
  if (!open_read(u, fname, "FORMATTED")) return fail(fname, "cannot open it");
  header h;
  std::string line, all;
  // Header lines begin with a letter; the values follow.
  while (fvfile_mod::read_line(u, line) == 0) {
    std::istringstream in(line);
    std::string key, val;
    in >> key;
    if (key.empty()) continue;
    if (std::isalpha(static_cast<unsigned char>(key[0]))) {
      std::getline(in, val);
      if (!h.take(key, val)) {
        fvfile_mod::fvclose(u);
        return fail(fname, "bad header line \"" + line + "\"");
      }
      continue;
    }
    all += line;
    all += ' ';
  }
  fvfile_mod::fvclose(u);
  if (!h.complete()) return fail(fname, "incomplete header");
  finish_header(g, h);
  std::istringstream in(all);
  g.v.resize(static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny));
  for (float& x : g.v) {
    double d = 0.0;
    if (!(in >> d)) return fail(fname, "fewer values than ncols x nrows");
    x = d == h.nodata ? nan_r : static_cast<float>(d);
  }
  return true;
}

bool read_flt(std::string_view fname, grid& g) {
  std::string folder, name, ext;
  gen_file_mod::fileparts(fname, &folder, &name, &ext);
  const std::string hdr = gen_file_mod::fullfile(folder, name, ".hdr");
  int32_t u = 0;
  if (!open_read(u, hdr, "FORMATTED")) return fail(fname, "cannot open its header " + hdr);
  header h;
  std::string line;
  while (fvfile_mod::read_line(u, line) == 0) {
    std::istringstream in(line);
    std::string key, val;
    in >> key;
    if (key.empty()) continue;
    std::getline(in, val);
    if (!h.take(key, val)) {
      fvfile_mod::fvclose(u);
      return fail(hdr, "bad header line \"" + line + "\"");
    }
  }
  fvfile_mod::fvclose(u);
  if (!h.complete()) return fail(hdr, "incomplete header");
  finish_header(g, h);
  if (!open_read(u, fname, "BINARY")) return fail(fname, "cannot open it");
  const size_t n = static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny);
  std::vector<unsigned char> bytes(4 * n);
  const int32_t ios = fvfile_mod::read_bytes(u, bytes.data(), bytes.size());
  fvfile_mod::fvclose(u);
  if (ios != 0) return fail(fname, "fewer values than ncols x nrows");
  g.v.resize(n);
  for (size_t k = 0; k < n; ++k) {
    unsigned char b[4];
    std::memcpy(b, &bytes[4 * k], 4);
    if (h.msb) {
      std::swap(b[0], b[3]);
      std::swap(b[1], b[2]);
    }
    float x = 0.0f;
    std::memcpy(&x, b, 4);
    g.v[k] = static_cast<double>(x) == h.nodata ? nan_r : x;
  }
  return true;
}

bool read_grid(std::string_view fname, grid& g) {
  const std::string u = gen_string::upper_s(std::string(fname));
  const bool ok = u.size() > 4 && u.compare(u.size() - 4, 4, ".ASC") == 0   ? read_asc(fname, g)
                  : u.size() > 4 && u.compare(u.size() - 4, 4, ".FLT") == 0 ? read_flt(fname, g)
                                                                              : fail(fname, "not an .asc or .flt grid");
  if (!ok) return false;
  if (fvglobal_mod::is_imperial) {
    const double f = static_cast<double>(ft_to_m);
    g.x0 *= f;
    g.y0 *= f;
    g.dx *= f;
    for (float& x : g.v) x = metric_length(x);
  }
  return true;
}

// Bilinear value at (x, y) from the four surrounding cell centres; NaN outside or when no
// surrounding value is there.
float sample(const grid& g, double x, double y) {
  const double fx = (x - g.x0) / g.dx - 0.5;
  const double fy = (y - g.y0) / g.dx - 0.5;  // rows counted from the south
  if (fx < -0.5 || fy < -0.5 || fx > g.nx - 0.5 || fy > g.ny - 0.5) return nan_r;
  const int32_t i0 = static_cast<int32_t>(std::floor(fx)), j0 = static_cast<int32_t>(std::floor(fy));
  const double tx = fx - i0, ty = fy - j0;
  double sum = 0.0, wsum = 0.0;
  for (int32_t di = 0; di <= 1; ++di) {
    for (int32_t dj = 0; dj <= 1; ++dj) {
      const int32_t i = i0 + di, j = j0 + dj;
      if (i < 0 || i >= g.nx || j < 0 || j >= g.ny) continue;
      const float v = g.at(i, g.ny - 1 - j);
      if (std::isnan(v)) continue;
      const double w = (di ? tx : 1.0 - tx) * (dj ? ty : 1.0 - ty);
      sum += w * v;
      wsum += w;
    }
  }
  return wsum > 0.0 ? static_cast<float>(sum / wsum) : nan_r;
}

}  // namespace

void read_bathy_database(fvstruct_type::fvstruct_adjust_zb& a, std::string_view fname,
                         const fvstruct_type::fvstruct_zone& zone, const fvcell_type::fvcell& cell,
                         const fvgeo_type::fvmesh& /*mesh*/) {
  fv::farray<float, 2> keys;
  fvfile_mod::csvread_r(fname, {"BATHY_CONTROL"}, keys);
  if (fverror_mod::errstat.load()) return;
  fv::farray<std::string, 2> files;
  fvfile_mod::csvread_str(fname, {"BATHY_FILE"}, files, 200);
  if (fverror_mod::errstat.load()) return;
  const int32_t n = std::min(count_of(keys), count_of(files));
  std::string folder;
  gen_file_mod::fileparts(fname, &folder, nullptr, nullptr);
  try {
    a.bathy_control = table_row(keys, 1);
    a.bathy_control.resize_last(n);
    a.zb_db.allocate(zone.ncells, n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  grid first;
  int32_t outside = 0;
  for (int32_t j = 1; j <= n; ++j) {
    const std::string gname = gen_file_mod::fullpath(folder, gen_string::strtrim(files(1, j)));
    grid g;
    if (!read_grid(gname, g)) return;
    if (j == 1) {
      first = g;
    } else if (!g.same_geometry(first)) {
      fverror_mod::fverr(sub, "Bathymetry grid " + gname + " does not have the geometry of the first grid of " +
                                  std::string(fname));
      return;
    }
    for (int32_t i = 1; i <= zone.ncells; ++i) {
      const int32_t c = zone.cells(i);
      float z = sample(g, cell.ctrd(1, c), cell.ctrd(2, c));
      // A cell the surface does not cover keeps its own bed level.
      if (std::isnan(z)) {
        z = cell.Zb(c);
        ++outside;
      }
      a.zb_db(i, j) = z;
    }
  }
  if (outside > 0) {
    fverror_mod::fvwarn("Bathymetry database " + std::string(fname) + ": " + gen_string::int2str_s(outside) +
                        " zone cell values lie outside the grids or on missing values; the cells keep their bed "
                        "level there");
  }
}

}  // namespace fvstruct_detail
