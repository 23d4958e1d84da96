// The .2dm mesh reader (two passes: count, then fill) and the coordinate check.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/exact_decimal.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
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

// The cards nearly every line of a mesh has.
enum class card_kind { node, triangle, quad, other };

// Split a line into its card (upper-cased, ending at the first blank) and the left-adjusted rest;
// the node and element cards as the mesh tools write them are told apart without a copy (card is
// then left as it was: only the other cards are read by their name).
card_kind split_card(std::string_view line, std::string& card, std::string_view& rest) {
  const auto common = [&](size_t n) {
    if (line.size() <= n || !is_sep(line[n])) return false;
    size_t e = n + 1;
    while (e < line.size() && is_sep(line[e])) ++e;
    rest = line.substr(e);
    return true;
  };
  if (line.starts_with("ND") && common(2)) return card_kind::node;
  if (line.starts_with("E3T") && common(3)) return card_kind::triangle;
  if (line.starts_with("E4Q") && common(3)) return card_kind::quad;
  size_t b = 0;
  while (b < line.size() && is_sep(line[b])) ++b;
  size_t e = b;
  while (e < line.size() && !is_sep(line[e])) ++e;
  card = gen_string::upper_s(line.substr(b, e - b));
  while (e < line.size() && is_sep(line[e])) ++e;
  rest = line.substr(e);
  if (card == "ND") return card_kind::node;
  if (card == "E3T") return card_kind::triangle;
  if (card == "E4Q") return card_kind::quad;
  return card_kind::other;
}

bool parse_double(std::string_view s, double& v) {
  // Plain decimal text only; a Fortran exponent letter (d, q), a repeat count or an infinity
  // takes the list-directed read.
  if (s.empty() || s[0] == '+') return false;
  if (fv::exact_decimal(s, v)) return true;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
  }
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool field_sep(char c) { return c == ' ' || c == '\t' || c == ','; }

// The next field of a text as split_fields gives them, from p (which it passes); false at the
// text's end.
bool next_field(const char*& p, const char* e, std::string_view& f) {
  while (p < e && field_sep(*p)) ++p;
  if (p >= e) return false;
  const char* b = p;
  while (p < e && !field_sep(*p)) ++p;
  f = std::string_view(b, static_cast<size_t>(p - b));
  return true;
}

// The next field as a whole number of at most nine plain digits, optionally negative (read_int's
// own fast path, which the threads may take: any other text is left to the reading in file
// order), its digits taken as they are passed: false when it is missing or not such a number.
bool next_plain_int(const char*& p, const char* e, int32_t& v) {
  while (p < e && field_sep(*p)) ++p;
  const char* b = p;
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  const char* d = p;
  const char* lim = std::min(e, b + 9);  // at most nine characters, the sign among them
  int32_t r = 0;
  while (p < lim && *p >= '0' && *p <= '9') r = r * 10 + (*p++ - '0');
  if (p == d || (p < e && !field_sep(*p))) return false;
  v = negative ? -r : r;
  return true;
}

// The next field read as parse_double reads it, a plain decimal in the same pass: false when it
// is missing or not a number.
bool next_double(const char*& p, const char* e, double& v) {
  while (p < e && field_sep(*p)) ++p;
  const size_t n = fv::exact_decimal_prefix(std::string_view(p, static_cast<size_t>(e - p)), v);
  if (n > 0 && (p + n == e || field_sep(p[n]))) {
    p += n;
    return true;
  }
  std::string_view f;
  return next_field(p, e, f) && parse_double(f, v);
}

// Read `ni` integers then `nd` doubles of plain text (digits, signs, points and exponents) from
// the start of a text, each field read as it is split off: a mesh of millions of lines is read
// at every start.  False when a field is missing or not plain.  In threads (in_threads) the
// integers are plain digits too.
bool plain_values(std::string_view rest, int32_t* iv, int ni, double* dv, int nd, bool in_threads) {
  const char* p = rest.data();
  const char* const e = p + rest.size();
  for (int k = 0; k < ni; ++k) {
    std::string_view f;
    const bool ok = in_threads ? next_plain_int(p, e, iv[k]) : next_field(p, e, f) && detail::read_int(f, iv[k]);
    if (!ok) return false;
  }
  for (int k = 0; k < nd; ++k) {
    if (!next_double(p, e, dv[k])) return false;
  }
  return true;
}

// Read `ni` integers then `nd` doubles from the start of a text, as a list-directed read does;
// false when any of them cannot be read.  Plain numbers take the fast path.
bool read_values(std::string_view rest, int32_t* iv, int ni, double* dv, int nd) {
  if (plain_values(rest, iv, ni, dv, nd, false)) return true;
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


// A node or element line, read by the threads when its values are plain and pass the checks.
struct entry {
  std::string_view rest;  // the line after its card
  int32_t line;           // its line number
  int32_t index;          // the node's or element's place in the mesh
  int32_t nv;             // 0 for a node, else the element's vertex count
  int32_t nmat;           // materials per element at that line
};

// Fill a node or an element from plain values that pass every check; false leaves it to fill,
// in file order, which gives the error of a bad line.
bool fill_plain(fvmesh& mesh, const entry& e) {
  if (e.nv == 0) {
    int32_t id = 0;
    double xyz[3];
    if (!plain_values(e.rest, &id, 1, xyz, 3, true) || id < 1) return false;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(xyz[k]) || std::fabs(xyz[k]) > max_abs_z) return false;
    }
    mesh.node.id(e.index) = id;
    mesh.src.node_line[static_cast<size_t>(e.index - 1)] = e.line;
    for (int k = 0; k < 3; ++k) mesh.node.x(k + 1, e.index) = xyz[k];
    return true;
  }
  int32_t iv[4 + 1 + 64];
  const int ni = 1 + e.nv + e.nmat;
  if (ni > static_cast<int>(std::size(iv)) || !plain_values(e.rest, iv, ni, nullptr, 0, true) || iv[0] < 1) return false;
  for (int k = 1; k <= e.nmat; ++k) {
    if (iv[e.nv + k] < 0) return false;
  }
  mesh.cell.id(e.index) = iv[0];
  mesh.src.cell_line[static_cast<size_t>(e.index - 1)] = e.line;
  mesh.cell.NV(e.index) = e.nv;
  for (int k = 1; k <= e.nv; ++k) mesh.cell.nd(k, e.index) = iv[k];
  for (int k = 1; k <= e.nmat; ++k) mesh.cell.mat(k, e.index) = iv[e.nv + k];
  return true;
}

// Fill a node or an element as a list-directed read takes its line; false after its error.
bool fill(fvmesh& mesh, const entry& e, std::string_view fname) {
  const std::string_view rest = e.rest;
  const int32_t lineno = e.line;
  if (e.nv == 0) {
    int32_t id = 0;
    double xyz[3];
    if (!read_values(rest, &id, 1, xyz, 3)) {
      fverror_mod::fverr(sub, "Error reading node (ND id x y z) on " + where(lineno, fname));
      return false;
    }
    // Ids from 1: elements and nodestrings name nodes by them, and 0 means none.
    if (id < 1) {
      fverror_mod::fverr(sub, "Node id " + gen_string::int2str_s(id) + " on " + where(lineno, fname) +
                                  ": node ids are whole numbers from 1");
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      // Coordinates beyond 1e9 m are no place on the Earth: their products overflow the areas.
      if (!std::isfinite(xyz[k]) || std::fabs(xyz[k]) > max_abs_z) {
        static constexpr const char* what[3] = {"x", "y", "elevation"};
        fverror_mod::fverr(sub, std::string("Node ") + gen_string::int2str_s(id) + " has " + what[k] + " " +
                                    value_text(rest, 1 + k, xyz[k]) +
                                    (std::isfinite(xyz[k]) ? ", beyond +/-1.0E+09 m," : ", not a finite number,") + " on " +
                                    where(lineno, fname));
        return false;
      }
    }
    mesh.node.id(e.index) = id;
    mesh.src.node_line[static_cast<size_t>(e.index - 1)] = lineno;
    for (int k = 0; k < 3; ++k) mesh.node.x(k + 1, e.index) = xyz[k];
    return true;
  }
  const int nv = e.nv, nmat = e.nmat;
  int32_t v[4 + 1 + 64];
  std::vector<int32_t> big;
  int32_t* iv = v;
  const int ni = 1 + nv + nmat;
  if (ni > static_cast<int>(std::size(v))) {
    big.resize(static_cast<size_t>(ni));
    iv = big.data();
  }
  if (!read_values(rest, iv, ni, nullptr, 0)) {
    fverror_mod::fverr(sub, "Incomplete element on " + where(lineno, fname) + ": " + (nv == 3 ? "E3T" : "E4Q") +
                                " needs an id, " + gen_string::int2str_s(nv) + " node ids and " +
                                gen_string::int2str_s(nmat) + " material id(s)");
    return false;
  }
  if (iv[0] < 1) {
    fverror_mod::fverr(sub, "Element id " + gen_string::int2str_s(iv[0]) + " on " + where(lineno, fname) +
                                ": element ids are whole numbers from 1");
    return false;
  }
  for (int k = 1; k <= nmat; ++k) {
    // A negative id matches no material block: the cell would take the global roughness unseen.
    if (iv[nv + k] < 0) {
      fverror_mod::fverr(sub, "Element " + gen_string::int2str_s(iv[0]) + " has the negative material id " +
                                  gen_string::int2str_s(iv[nv + k]) + " on " + where(lineno, fname));
      return false;
    }
  }
  mesh.cell.id(e.index) = iv[0];
  mesh.src.cell_line[static_cast<size_t>(e.index - 1)] = lineno;
  mesh.cell.NV(e.index) = nv;
  for (int k = 1; k <= nv; ++k) mesh.cell.nd(k, e.index) = iv[k];
  for (int k = 1; k <= nmat; ++k) mesh.cell.mat(k, e.index) = iv[nv + k];
  return true;
}

// Fill the batched nodes and elements: the threads take the plain lines, the others follow in
// file order, so that the first bad line gives the error.  False after an error.
bool fill_batch(fvmesh& mesh, std::vector<entry>& batch, std::string_view fname) {
  const int64_t n = static_cast<int64_t>(batch.size());
  std::vector<char> done(batch.size(), 0);
#pragma omp parallel for schedule(static) if (n > 4096)
  for (int64_t k = 0; k < n; ++k) done[static_cast<size_t>(k)] = fill_plain(mesh, batch[static_cast<size_t>(k)]);
  bool ok = true;
  for (size_t k = 0; k < batch.size() && ok; ++k) ok = done[k] || fill(mesh, batch[k], fname);
  batch.clear();
  return ok;
}

}  // namespace

void fvmesh_rd2dm(fvmesh& mesh, std::string_view fname, int32_t extra_ns) {
  fvlog_mod::message("Reading 2dm mesh file...", "(a)");
  detail::textfile tf;
  if (!detail::open_file(tf, fname, false)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  // The file is read whole, once: both passes walk its lines.
  fvfile_mod::file_text whole;
  const int32_t ios = fvfile_mod::read_text(tf.unit, whole);
  const std::string_view text = whole.view();
  if (ios != 0 && ios != fvfile_mod::ios_end) {
    fverror_mod::fverr(sub, "Error reading file: " + gen_string::trim_right(fname));
    return;
  }

  // Counting pass.  Both passes stop at BEGPARAMDEF and end a nodestring at the same values, so
  // every array is sized once and filled exactly.
  std::string card;
  std::string_view line, rest;
  size_t at = 0;
  int32_t nnode = 0, ncell = 0, nmat_now = 1, nmat_alloc = 0;
  std::vector<int32_t> ns_counts(1, 0);
  while (fvfile_mod::next_line(text, at, line)) {
    const card_kind kind = split_card(line, card, rest);
    if (kind == card_kind::node) {
      ++nnode;
    } else if (kind != card_kind::other) {
      ++ncell;
      nmat_alloc = std::max(nmat_alloc, nmat_now);
    } else if (card == "BEGPARAMDEF") {
      break;
    } else if (card == "NUM_MATERIALS_PER_ELEM") {
      int32_t v = 0;
      if (read_values(rest, &v, 1, nullptr, 0) && v >= 1 && v <= max_nmat) nmat_now = v;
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

  fvmesh_allocate(mesh, nnode, ncell, 0, nns, ns_counts, nmat_alloc);
  if (fverror_mod::failed(sub)) return;
  mesh.src.file = gen_string::trim_right(fname);
  mesh.src.node_line.assign(static_cast<size_t>(nnode), 0);
  mesh.src.cell_line.assign(static_cast<size_t>(ncell), 0);

  // Filling pass.  Nodes and elements gather in batches that are filled before the next other
  // line is taken, so that errors come in file order.
  constexpr size_t batch_size = size_t{1} << 16;
  std::vector<entry> batch;
  batch.reserve(std::min(batch_size, static_cast<size_t>(nnode) + static_cast<size_t>(ncell)));
  int32_t lineno = 0, i = 0, c = 0, s = 1, pos = 0;
  std::vector<int32_t> ns_line;  // the line ending each nodestring
  nmat_now = 1;
  at = 0;
  while (fvfile_mod::next_line(text, at, line)) {
    ++lineno;
    const card_kind kind = split_card(line, card, rest);
    if (kind != card_kind::other) {
      if (kind == card_kind::node) {
        batch.push_back({rest, lineno, ++i, 0, 0});
      } else {
        batch.push_back({rest, lineno, ++c, kind == card_kind::triangle ? 3 : 4, nmat_now});
      }
      if (batch.size() == batch_size && !fill_batch(mesh, batch, fname)) return;
      continue;
    }
    if (!fill_batch(mesh, batch, fname)) return;
    if (card == "MESH2D" || card == "MESHNAME") continue;
    if (card == "BEGPARAMDEF") break;
    if (card == "NUM_MATERIALS_PER_ELEM") {
      if (!read_nmat(rest, lineno, fname, nmat_now)) return;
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
  if (!fill_batch(mesh, batch, fname)) return;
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
