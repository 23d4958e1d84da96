// Line outputs: the signed faces of every nodestring segment (FLUX outputs) and the section of a
// curtain polyline through the mesh (CURTAIN outputs): its crossings of the mesh faces in order
// along the line, their chainage, and the cell of every interval between them.
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

namespace {

using gen_string::int2str_s;

/// Mesh coordinates (x, y) of a node id; false when the mesh has no such node.
bool node_xy(const fvgeo_type::fvmesh& mesh, int32_t id, double& x, double& y) {
  const auto e = mesh.node.map.find(id);
  if (!e || (*e)[0] < 1) return false;
  x = mesh.node.x(1, (*e)[0]);
  y = mesh.node.x(2, (*e)[0]);
  return true;
}

}  // namespace

void process_nodestring(fvout_type::object_list& list, int32_t s, const fvgeo_type::fvmesh& mesh,
                        const fvnode_type::fvnode& node, const fvface_type::fvface& face) {
  constexpr std::string_view sub = "process_nodestring";
  list.ids.fill(0);
  if (s < 1 || s > static_cast<int32_t>(mesh.ns.size())) return;
  const fvgeo_type::nodestring& ns = mesh.ns[static_cast<size_t>(s - 1)];
  const int32_t N = static_cast<int32_t>(ns.nd.extent());
  if (N < 2) return;
  const int32_t nseg = std::min<int32_t>(N - 1, static_cast<int32_t>(list.ids.extent()));

  // Segments by their node pair; one pass over the faces finds, for every segment, the first face
  // in index order that joins its two nodes.
  std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> segments;
  for (int32_t g = 1; g <= nseg; ++g) {
    const int32_t a = ns.nd(g), b = ns.nd(g + 1);
    segments[{std::min(a, b), std::max(a, b)}].push_back(g);
  }
  std::vector<int32_t> found(static_cast<size_t>(nseg) + 1, 0);
  for (int32_t j = 1; j <= face.NF2; ++j) {
    const int32_t m = face.idx3(j);
    const int32_t v1 = fvnode_type::fvnode_idx2(node, face.vert(1, m));
    const int32_t v2 = fvnode_type::fvnode_idx2(node, face.vert(2, m));
    if (v1 < 1 || v2 < 1) continue;
    const int32_t a = node.id(v1), b = node.id(v2);
    const auto it = segments.find({std::min(a, b), std::max(a, b)});
    if (it == segments.end()) continue;
    for (int32_t g : it->second)
      if (found[static_cast<size_t>(g)] == 0) found[static_cast<size_t>(g)] = j;
  }

  for (int32_t g = 1; g <= nseg; ++g) {
    const int32_t j = found[static_cast<size_t>(g)];
    if (j == 0) {
      fverror_mod::fverr(sub, "Nodestring " + int2str_s(s) + ", segment " + int2str_s(g) +
                                  " does not correspond to any model face.");
      return;
    }
    const int32_t m = face.idx3(j);
    double xa = 0, ya = 0, xb = 0, yb = 0;
    node_xy(mesh, ns.nd(g), xa, ya);
    node_xy(mesh, ns.nd(g + 1), xb, yb);
    std::array<double, 2> nrm{};
    util_geo_mod::unitnormal_ds(nrm, xb - xa, yb - ya);
    const float nx = static_cast<float>(nrm[0]), ny = static_cast<float>(nrm[1]);
    const float d = face.n(1, m) * nx + face.n(2, m) * ny;
    list.ids(g) = d > 0.0f ? j : -j;
  }
}

void fvout_get_curtain(fv::farray<float, 2>& data) { data.deallocate(); }

namespace {

// The section of a curtain polyline: its points and the cell of each interval between them.  The
// message of the fault when the line gives no section; "" when it does (or an error was raised).
// With on_sides_fails, a line that meets a side at its end or runs along it gives the message
// "on the mesh sides".
std::string trace_curtain(fvout_type::fvout& out, const std::vector<std::array<double, 2>>& line,
                          const fvgeo_type::fvmesh& mesh, std::string_view sub, bool on_sides_fails) {
  const int32_t count = static_cast<int32_t>(line.size());
  // 5. One segment per mesh face, from its first end node to its second.
  const int32_t nf = mesh.NF2;
  fv::farray<double, 2> b1(2, nf), b2(2, nf);
  for (int32_t f = 1; f <= nf; ++f) {
    node_xy(mesh, mesh.face.nd(1, f), b1(1, f), b1(2, f));
    node_xy(mesh, mesh.face.nd(2, f), b2(1, f), b2(2, f));
  }

  // 6. The crossings of each polyline segment, found one segment at a time (the pair tables
  // of the whole line against every face would grow with both).
  struct crossing {
    double ua;
    int32_t face;
  };
  std::vector<std::vector<crossing>> per_segment(static_cast<size_t>(std::max(count - 1, 0)));
  int32_t o = 0;
  for (int32_t k = 1; k <= count - 1; ++k) {
    fv::farray<double, 2> a1(2, 1), a2(2, 1);
    a1(1, 1) = line[k - 1][0], a1(2, 1) = line[k - 1][1];
    a2(1, 1) = line[k][0], a2(2, 1) = line[k][1];
    fv::farray<int32_t, 2> flags;
    fv::farray<double, 2> ua, ub;
    util_geo_mod::intersect_line_segments(a1, a2, b1, b2, flags, nullptr, &ua, &ub);
    if (fverror_mod::failed(sub)) return "";
    for (int32_t f = 1; f <= nf && on_sides_fails; ++f) {
      constexpr double at_end = 1.0e-9;
      if (flags(1, f) == 2 || (flags(1, f) == 1 && (ub(1, f) <= at_end || ub(1, f) >= 1.0 - at_end)))
        return "on the mesh sides";
    }
    for (int32_t f = 1; f <= nf; ++f) {
      if (flags(1, f) == 1) per_segment[static_cast<size_t>(k - 1)].push_back({ua(1, f), f});
    }
    o += static_cast<int32_t>(per_segment[static_cast<size_t>(k - 1)].size());
  }

  // 7-9. Points along the line: the first vertex, the crossings in order, the last vertex.
  fv::farray<double, 2>& pts = out.data2d(1).dat;
  fv::farray<int32_t>& cells = out.lists(1).ids;
  pts.allocate(3, o + 2);
  pts.fill(std::nan(""));
  cells.allocate(o + 1);
  cells.fill(-9999);
  std::vector<int32_t> cross_face(static_cast<size_t>(o) + 1, -9999);
  pts(1, 1) = 0.0, pts(2, 1) = line[0][0], pts(3, 1) = line[0][1];
  double c = 0.0;
  int32_t r = 0;
  for (int32_t k = 1; k <= count - 1; ++k) {
    std::vector<crossing>& cs = per_segment[static_cast<size_t>(k - 1)];
    std::vector<double> u(cs.size());
    std::vector<int32_t> perm(cs.size());
    for (size_t i = 0; i < cs.size(); ++i) u[i] = cs[i].ua, perm[i] = static_cast<int32_t>(i + 1);
    util_gen_mod::sortind_d(u, perm);
    const double Px = line[k - 1][0], Py = line[k - 1][1], Qx = line[k][0], Qy = line[k][1];
    const double L = std::sqrt((Qx - Px) * (Qx - Px) + (Qy - Py) * (Qy - Py));
    for (size_t i = 0; i < cs.size(); ++i) {
      const double ua = u[i];
      const int32_t p = r + static_cast<int32_t>(i) + 2;
      pts(1, p) = c + L * ua;
      pts(2, p) = Px + (Qx - Px) * ua;
      pts(3, p) = Py + (Qy - Py) * ua;
      cross_face[static_cast<size_t>(r) + i + 1] = cs[static_cast<size_t>(perm[i] - 1)].face;
    }
    r += static_cast<int32_t>(cs.size());
    c += L;
  }
  pts(1, o + 2) = c, pts(2, o + 2) = line[count - 1][0], pts(3, o + 2) = line[count - 1][1];

  // 11-12 (first). The end intervals that lie in a cell: the interval after a zero-length
  // one at the line's start then takes a known cell, and a line of one crossing finds the
  // cell of whichever end lies inside.
  const int32_t c_first = fvgeo_mod::fvmesh_find_containing_cell(pts(2, 1), pts(3, 1), mesh);
  const int32_t c_last = fvgeo_mod::fvmesh_find_containing_cell(pts(2, o + 2), pts(3, o + 2), mesh);
  if (c_first > 0) cells(1) = c_first;
  if (c_last > 0) cells(o + 1) = c_last;

  // 10. Inner intervals: the cell that the two faces of consecutive crossings share.
  for (int32_t k = 1; k <= o - 1; ++k) {
    const int32_t f1 = cross_face[static_cast<size_t>(k)], f2 = cross_face[static_cast<size_t>(k) + 1];
    if (f1 == f2) {
      cells(k + 1) = cells(k);
      continue;
    }
    const int32_t cc[4] = {mesh.face.cl(1, f1), mesh.face.cl(2, f1), mesh.face.cl(1, f2), mesh.face.cl(2, f2)};
    int32_t shared = -9999;
    for (int a = 0; a < 4 && shared == -9999; ++a)
      for (int b = 0; b < 4; ++b)
        if (a != b && cc[a] != 0 && cc[a] == cc[b]) {
          shared = cc[a];
          break;
        }
    cells(k + 1) = fvgeo_mod::fvmesh_cell_idx(mesh, shared);
  }

  // 11-12. Ends outside the mesh: the section begins or ends at the nearest crossing.
  if (c_first <= 0) {
    if (o == 0) {
      return "Curtain polyline does not intersect mesh.";
    }
    cells(1) = cells(std::min(2, o + 1));
    for (int i = 1; i <= 3; ++i) pts(i, 1) = pts(i, 2);
  }
  if (c_last <= 0) {
    if (o == 0) {
      return "Curtain polyline ends outside the mesh without crossing a mesh face.";
    }
    cells(o + 1) = cells(o);
    for (int i = 1; i <= 3; ++i) pts(i, o + 2) = pts(i, o + 1);
  }

  // 13-14. Checks.
  for (int64_t k = 1; k <= cells.extent(); ++k) {
    if (cells(k) < 1 || cells(k) > mesh.NC2) {
      return "Error processing output curtain object. Inadmissable cell index.";
    }
  }
  for (double v : pts) {
    if (std::isnan(v)) {
      return "Error processing output curtain object. NaN detected in curtain coordinates.";
    }
  }
  return "";
}

// The polyline moved a small distance to its left: a line drawn along mesh sides (snapped to the
// nodes) crosses them at their ends, where no cell lies between two crossings; moved off the
// sides it takes the cells on its left.
std::vector<std::array<double, 2>> moved_left(const std::vector<std::array<double, 2>>& line) {
  double lo[2] = {line[0][0], line[0][1]}, hi[2] = {lo[0], lo[1]};
  for (const auto& p : line) {
    for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
  }
  const double eps = 1.0e-6 * std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
  std::vector<std::array<double, 2>> moved(line);
  const size_t n = line.size();
  for (size_t k = 0; k < n; ++k) {
    // The mean of the left normals of the segments either side of the vertex.
    double nx = 0.0, ny = 0.0;
    for (size_t j : {k == 0 ? k : k - 1, k}) {
      if (j + 1 >= n) continue;
      const double dx = line[j + 1][0] - line[j][0], dy = line[j + 1][1] - line[j][1];
      const double len = std::hypot(dx, dy);
      if (len > 0.0) nx += -dy / len, ny += dx / len;
    }
    const double len = std::hypot(nx, ny);
    if (len > 0.0) moved[k] = {line[k][0] + eps * nx / len, line[k][1] + eps * ny / len};
  }
  return moved;
}

}  // namespace

void process_curtain(fvout_type::fvout& out, std::string_view path, int32_t id, const fvgeo_type::fvmesh& mesh) {
  constexpr std::string_view sub = "process_curtain";
  const std::string file = gen_string::trim_right(path);
  if (!out.lists.allocated() || out.lists.extent() < 1 || !out.data2d.allocated() || out.data2d.extent() < 1) {
    fverror_mod::fverr(sub, "curtain object has no section lists");
    return;
  }

  // 1-2. The file's rows in model coordinates.
  fv::farray<double, 2> rows;
  const double zeros[3] = {0.0, 0.0, 0.0};
  fvfile_mod::csvread_options<double> opts;
  opts.defaults = std::span<const double>(zeros, 3);
  fvfile_mod::csv_checkhead(file, {"X"}, true);
  if (fverror_mod::failed(sub)) return;
  fvfile_mod::csvread_d(file, {"X", "Y", "ID"}, rows, opts);
  if (fverror_mod::errstat.load() || !rows.allocated()) {
    fverror_mod::fverr(sub, "Error reading csv file " + file);
    return;
  }
  for (int64_t r = 1; r <= rows.extent(2); ++r) {
    for (int i = 1; i <= 2; ++i) {
      if (fvglobal_mod::spherical) rows(i, r) = rows(i, r) / 180.0 * detail::pi;
      if (fvglobal_mod::is_imperial) rows(i, r) = rows(i, r) * detail::ft;
    }
  }

  // 3-4. The polyline of the curtain id.
  if (id == 0) {
    fverror_mod::fverr(sub, "Unexpected curtain id");
    return;
  }
  std::vector<std::array<double, 2>> line;
  for (int64_t r = 1; r <= rows.extent(2); ++r) {
    if (std::trunc(rows(3, r)) == static_cast<double>(id)) line.push_back({rows(1, r), rows(2, r)});
  }
  rows.deallocate();
  if (line.empty()) {
    fverror_mod::fverr(sub, "Curtain id " + int2str_s(id) + " matches no row of " + file);
    return;
  }
  try {
    std::string why = trace_curtain(out, line, mesh, sub, true);
    if (!why.empty() && !fverror_mod::failed(sub)) why = trace_curtain(out, moved_left(line), mesh, sub, false);
    if (!why.empty() && !fverror_mod::failed(sub)) fverror_mod::fverr(sub, why);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
  }
}

}  // namespace fvout_mod
