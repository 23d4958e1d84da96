// The .2dm mesh reader (two passes: count, then fill) and the coordinate check.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

constexpr std::string_view sub = "fvmesh_rd2dm";

// More materials per element than any model uses: a larger count is a typing error that would
// ask for gigabytes.
constexpr int32_t max_nmat = 1000;

// Coordinates and bed elevations beyond this are typing or unit errors (and overflow single
// precision at 1e39).
constexpr double max_abs_z = 1.0e9;

bool is_sep(char c) { return c == ' ' || c == '\t'; }

// Split a line into its card (upper-cased, ending at the first blank) and the left-adjusted rest.
void split_card(const std::string& line, std::string& card, std::string_view& rest) {
  size_t b = 0;
  while (b < line.size() && is_sep(line[b])) ++b;
  size_t e = b;
  while (e < line.size() && !is_sep(line[e])) ++e;
  card = gen_string::upper_s(std::string_view(line).substr(b, e - b));
  while (e < line.size() && is_sep(line[e])) ++e;
  rest = std::string_view(line).substr(e);
}

bool parse_double(std::string_view s, double& v) {
  if (s.empty() || s[0] == '+' || s.find_first_of("dDqQ*/") != std::string_view::npos) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Read `ni` integers then `nd` doubles from the start of a text, as a list-directed read does;
// false when any of them cannot be read.  Plain numbers take a fast path.
bool read_values(std::string_view rest, int32_t* iv, int ni, double* dv, int nd) {
  const auto f = detail::split_fields(rest);
  if (static_cast<int>(f.size()) >= ni + nd) {
    bool ok = true;
    for (int k = 0; k < ni && ok; ++k) ok = detail::read_int(f[k], iv[k]);
    for (int k = 0; k < nd && ok; ++k) ok = parse_double(f[ni + k], dv[k]);
    if (ok) return true;
  }
  std::vector<fortran_io::target> t;
  for (int k = 0; k < ni; ++k) t.emplace_back(iv[k]);
  for (int k = 0; k < nd; ++k) t.emplace_back(dv[k]);
  const auto r = fortran_io::read_list(rest, t);
  return r.ok() && r.nread == ni + nd;
}

// A value as the file gives it (field k of the text), or as read when the fields are not plain.
std::string value_text(std::string_view rest, size_t k, double v) {
  const auto f = detail::split_fields(rest);
  if (k < f.size()) return std::string(f[k]);
  char b[32];
  std::snprintf(b, sizeof b, "%.9G", v);
  return b;
}

std::string where(int32_t line, std::string_view fname) {
  return "line " + gen_string::int2str_s(line) + " of file " + gen_string::trim_right(fname);
}

// Count of materials a NUM_MATERIALS_PER_ELEM card sets; false (error raised) when unreadable.
bool read_nmat(std::string_view rest, int32_t line, std::string_view fname, int32_t& nmat) {
  int32_t v = 0;
  if (!read_values(rest, &v, 1, nullptr, 0)) {
    fverror_mod::fverr(sub, "Error reading NUM_MATERIALS_PER_ELEM on " + where(line, fname));
    return false;
  }
  if (v < 1 || v > max_nmat) {
    fverror_mod::fverr(sub, "NUM_MATERIALS_PER_ELEM must lie within 1 and " + gen_string::int2str_s(max_nmat) +
                                ", not " + gen_string::int2str_s(v) + ", on " + where(line, fname));
    return false;
  }
  nmat = v;
  return true;
}

// Settle the id of a nodestring from the text after its ending value.
void settle_ns_id(fvmesh& mesh, int32_t s, std::string_view after) {
  auto& ns = mesh.ns[s - 1];
  ns.id = gen_string::int2str_s(s);
  size_t b = 0;
  const auto sep = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (b < after.size() && sep(after[b])) ++b;
  if (b >= after.size()) return;
  size_t e = b;
  while (e < after.size() && !sep(after[e])) ++e;
  int32_t num = 0;
  if (detail::read_int(after.substr(b, e - b), num)) ns.id = gen_string::int2str_s(num);
  while (e < after.size() && sep(after[e])) ++e;
  const std::string text = gen_string::fit(gen_string::trim_right(after.substr(e)), 30);
  if (!text.empty()) ns.id = text;
}

// A boundary names its nodestring by id: two nodestrings of one id would leave one of them out.
bool unique_ns_id(const fvmesh& mesh, int32_t s, std::vector<int32_t>& ns_line, int32_t line, std::string_view fname) {
  ns_line.push_back(line);
  for (int32_t o = 1; o < s; ++o) {
    if (gen_string::equal_nocase(mesh.ns[o - 1].id, mesh.ns[s - 1].id)) {
      fverror_mod::fverr(sub, "Duplicated nodestring ID in 2dm file: " + mesh.ns[s - 1].id + " (the nodestrings ending on " +
                                  where(ns_line[static_cast<size_t>(o - 1)], fname) + " and on " +
                                  where(line, fname) + ")");
      return false;
    }
  }
  return true;
}

}  // namespace

void fvmesh_rd2dm(fvmesh& mesh, std::string_view fname, int32_t extra_ns) {
  fvlog_mod::message("Reading 2dm mesh file...", "(a)");
  detail::textfile tf;
  if (!detail::open_file(tf, fname, false)) {
    fverror_mod::fverrchk(sub);
    return;
  }

  // Counting pass.  Both passes stop at BEGPARAMDEF and end a nodestring at the same values, so
  // every array is sized once and filled exactly.
  std::string line, card;
  std::string_view rest;
  int32_t nnode = 0, ncell = 0, nmat_now = 1, nmat_alloc = 0;
  std::vector<int32_t> ns_counts(1, 0);
  while (tf.read_line(line)) {
    split_card(line, card, rest);
    if (card == "BEGPARAMDEF") break;
    if (card == "NUM_MATERIALS_PER_ELEM") {
      int32_t v = 0;
      if (read_values(rest, &v, 1, nullptr, 0) && v >= 1 && v <= max_nmat) nmat_now = v;
    } else if (card == "ND") {
      ++nnode;
    } else if (card == "E3T" || card == "E4Q") {
      ++ncell;
      nmat_alloc = std::max(nmat_alloc, nmat_now);
    } else if (card == "NS") {
      for (const auto f : detail::split_fields(rest)) {
        int32_t v = 0;
        if (!detail::read_int(f, v)) break;
        ++ns_counts.back();
        if (v <= 0) {
          ns_counts.push_back(0);
          break;
        }
      }
    }
  }
  if (ncell == 0 || nmat_alloc == 0) nmat_alloc = nmat_now;
  const int32_t nns_file = static_cast<int32_t>(ns_counts.size()) - 1;
  ns_counts.resize(static_cast<size_t>(nns_file));
  const int32_t nns = nns_file + std::max(extra_ns, 0);
  ns_counts.resize(static_cast<size_t>(std::max(nns, 0)), 0);
  tf.rewind();

  fvmesh_allocate(mesh, nnode, ncell, 0, nns, ns_counts, nmat_alloc);
  if (fverror_mod::failed(sub)) return;
  mesh.src.file = gen_string::trim_right(fname);
  mesh.src.node_line.assign(static_cast<size_t>(nnode), 0);
  mesh.src.cell_line.assign(static_cast<size_t>(ncell), 0);

  // Filling pass.
  int32_t lineno = 0, i = 0, c = 0, s = 1, pos = 0;
  std::vector<int32_t> ns_line;  // the line ending each nodestring
  nmat_now = 1;
  while (tf.read_line(line)) {
    ++lineno;
    split_card(line, card, rest);
    if (card == "MESH2D" || card == "MESHNAME") continue;
    if (card == "BEGPARAMDEF") break;
    if (card == "NUM_MATERIALS_PER_ELEM") {
      if (!read_nmat(rest, lineno, fname, nmat_now)) return;
    } else if (card == "ND") {
      ++i;
      int32_t id = 0;
      double xyz[3];
      if (!read_values(rest, &id, 1, xyz, 3)) {
        fverror_mod::fverr(sub, "Error reading node (ND id x y z) on " + where(lineno, fname));
        return;
      }
      // Ids from 1: elements and nodestrings name nodes by them, and 0 means none.
      if (id < 1) {
        fverror_mod::fverr(sub, "Node id " + gen_string::int2str_s(id) + " on " + where(lineno, fname) +
                                    ": node ids are whole numbers from 1");
        return;
      }
      for (int k = 0; k < 3; ++k) {
        // Coordinates beyond 1e9 m are no place on the Earth: their products overflow the areas.
        if (!std::isfinite(xyz[k]) || std::fabs(xyz[k]) > max_abs_z) {
          static constexpr const char* what[3] = {"x", "y", "elevation"};
          fverror_mod::fverr(sub, std::string("Node ") + gen_string::int2str_s(id) + " has " + what[k] + " " +
                                      value_text(rest, 1 + k, xyz[k]) +
                                      (std::isfinite(xyz[k]) ? ", beyond +/-1.0E+09 m," : ", not a finite number,") + " on " +
                                      where(lineno, fname));
          return;
        }
      }
      mesh.node.id(i) = id;
      mesh.src.node_line[static_cast<size_t>(i - 1)] = lineno;
      for (int k = 0; k < 3; ++k) mesh.node.x(k + 1, i) = xyz[k];
    } else if (card == "E3T" || card == "E4Q") {
      ++c;
      const int nv = card == "E3T" ? 3 : 4;
      int32_t v[4 + 1 + 64];
      std::vector<int32_t> big;
      int32_t* iv = v;
      const int ni = 1 + nv + nmat_now;
      if (ni > static_cast<int>(std::size(v))) {
        big.resize(static_cast<size_t>(ni));
        iv = big.data();
      }
      if (!read_values(rest, iv, ni, nullptr, 0)) {
        fverror_mod::fverr(sub, "Incomplete element on " + where(lineno, fname) + ": " + card + " needs an id, " +
                                    gen_string::int2str_s(nv) + " node ids and " + gen_string::int2str_s(nmat_now) +
                                    " material id(s)");
        return;
      }
      if (iv[0] < 1) {
        fverror_mod::fverr(sub, "Element id " + gen_string::int2str_s(iv[0]) + " on " + where(lineno, fname) +
                                    ": element ids are whole numbers from 1");
        return;
      }
      for (int k = 1; k <= nmat_now; ++k) {
        // A negative id matches no material block: the cell would take the global roughness unseen.
        if (iv[nv + k] < 0) {
          fverror_mod::fverr(sub, "Element " + gen_string::int2str_s(iv[0]) + " has the negative material id " +
                                      gen_string::int2str_s(iv[nv + k]) + " on " + where(lineno, fname));
          return;
        }
      }
      mesh.cell.id(c) = iv[0];
      mesh.src.cell_line[static_cast<size_t>(c - 1)] = lineno;
      mesh.cell.NV(c) = nv;
      for (int k = 1; k <= nv; ++k) mesh.cell.nd(k, c) = iv[k];
      for (int k = 1; k <= nmat_now; ++k) mesh.cell.mat(k, c) = iv[nv + k];
    } else if (card == "E6T" || card == "E8Q" || card == "E9Q") {
      fverror_mod::fverr(sub, "Linear elements only expected");
      return;
    } else if (card == "NS") {
      for (const auto f : detail::split_fields(rest)) {
        int32_t v = 0;
        if (!detail::read_int(f, v)) break;
        if (v == 0) {
          fverror_mod::fverr(sub, "Node id 0 in nodestring on " + where(lineno, fname));
          return;
        }
        if (s > nns_file) {
          fverror_mod::fverr(sub, "Nodestring not ended by a negative node id, from " + where(lineno, fname));
          return;
        }
        auto& ns = mesh.ns[s - 1];
        if (pos == 0) ns.id = gen_string::int2str_s(s);
        ns.nd(++pos) = v > 0 ? v : -v;
        if (v < 0) {
          const size_t after = static_cast<size_t>(f.data() + f.size() - rest.data());
          settle_ns_id(mesh, s, rest.substr(after));
          if (!unique_ns_id(mesh, s, ns_line, lineno, fname)) return;
          ++s;
          pos = 0;
          break;
        }
      }
    } else {
      fverror_mod::fverr(sub, "Unexpected line encountered in file: " + gen_string::trim_right(fname) + ", Line " +
                                  gen_string::int2str_s(lineno));
      return;
    }
  }
  if (tf.failed) {
    fverror_mod::fverr(sub, "Error reading file: " + gen_string::trim_right(fname));
    return;
  }
  detail::close_file(tf);
  if (fverror_mod::failed(sub)) return;
  fvlog_mod::message("Finished reading 2dm mesh file.", "(a/ )");
}

void fvmesh_check_coordinates(const fvmesh& mesh) {
  static constexpr std::string_view csub = "fvmesh_check_coordinates";
  if (fvglobal_mod::spherical) {
    fvlog_mod::message("Checking spherical coordinates...", "(a)");
    for (int32_t i = 1; i <= mesh.NV2; ++i) {
      if (!(std::fabs(mesh.node.x(1, i)) <= 360.0)) {
        fverror_mod::fverr(csub, "Out-of-range longitude [-360.,360.] encountered at node:" + gen_string::int2str_s(i));
        return;
      }
      if (!(std::fabs(mesh.node.x(2, i)) <= 90.0)) {
        fverror_mod::fverr(csub, "Out-of-range latitude [-90.,90.] encountered at node:" + gen_string::int2str_s(i));
        return;
      }
    }
    fvlog_mod::message("Finished checking spherical coordinates.", "(a)");
  } else {
    fvlog_mod::message("Checking cartesian coordinates...", "(a)");
    if (look_like_degrees(mesh.node.x, mesh.NV2)) {
      fverror_mod::fvwarn(
          "Cartesian model specified with coordinates within range [-360.,360.], [-90.,90.]. Check if spherical "
          "coordinates should be specified.");
    }
    fvlog_mod::message("Finished checking cartesian coordinates.", "(a)");
  }
}

bool look_like_degrees(const fv::farray<double, 2>& xy, int64_t n) {
  if (fvglobal_mod::spherical || !xy.allocated() || xy.extent(1) < 2) return false;
  for (int64_t i = 1; i <= std::min<int64_t>(n, xy.extent(2)); ++i) {
    if (!(std::fabs(xy(1, i)) <= 360.0 && std::fabs(xy(2, i)) <= 90.0)) return false;
  }
  return true;
}

bool degree_mesh(const fv::farray<double, 2>& xy, int64_t n) {
  if (!look_like_degrees(xy, n) || n < 1) return false;
  const int64_t m = std::min<int64_t>(n, xy.extent(2));
  double x0 = xy(1, 1), x1 = x0, y0 = xy(2, 1), y1 = y0;
  for (int64_t i = 2; i <= m; ++i) {
    x0 = std::min(x0, xy(1, i));
    x1 = std::max(x1, xy(1, i));
    y0 = std::min(y0, xy(2, i));
    y1 = std::max(y1, xy(2, i));
  }
  // The mean spacing of the points over the box they fill (a side of the box at least one
  // spacing, so that a mesh one cell wide still counts).
  const double w = x1 - x0, h = y1 - y0;
  const double spacing = std::sqrt(std::max(w * h, std::max(w, h) * std::max(w, h) / static_cast<double>(m)) /
                                   static_cast<double>(m));
  return spacing < 0.01;
}

}  // namespace fvgeo_mod
