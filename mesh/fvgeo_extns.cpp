// Nodestrings given as polylines (CSV files and GIS line layers): the driver that reads them and
// stores the node chains, the interior path engine (a greedy walk across the faces that the
// straight line between two waypoints crosses, relaxing predecessor links as a shortest-path
// search does) and the boundary engine (a walk along a closed loop of boundary faces).
//
// The engines work on node positions (1..NV2); face end nodes are mapped from ids to positions
// once per call and the chain is stored back as node ids, so meshes whose node ids are not
// 1..NV2 in order are handled too.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_geo_mod.hpp"
#include "gis/fvgis_mod.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

constexpr std::string_view sub = "external_nodestring";
constexpr std::string_view err_id = "#ERR";
constexpr float big = 3.4028235e38f;
constexpr double csv_default = -99999.0;
constexpr float ext_profile = -99999.0f;

const char* const msg_one_node = "ERROR: Nodestring points all map to one node only";
const char* const msg_wrap = "ERROR: Could not solve nodestring. Nearest nodes wrap around on themselves";
const char* const msg_two = "ERROR: Could not solve nodestring. Nodestring does not select 2 or more nodes.";
const char* const msg_leave = "ERROR: NODESTRING NOT FOUND. Nodestring attempts to leave mesh and re-enter.";
const char* const msg_more = "ERROR: NODESTRING NOT FOUND. Try adding more waypoints.";

using waypoints_t = fv::farray<double, 2>;  // (2, np) x, y
using ivec = std::vector<int32_t>;          // 0-based storage of 1-based node positions

bool is_err(const std::string& id) { return gen_string::trim_right(id) == err_id; }

void fail(std::string& id, std::string_view msg) {
  fvlog_mod::message(msg, "(a)");
  id = std::string(err_id);
}

bool contains(const ivec& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Geometry helpers ------------------------------------------------------------------------------

/// Face end nodes as node positions (2, NF2); a face whose node id is unknown keeps 0.
fv::farray<int32_t, 2> face_positions(const fvmesh& mesh) {
  fv::farray<int32_t, 2> e(2, std::max(mesh.NF2, 0));
  for (int32_t f = 1; f <= mesh.NF2; ++f)
    for (int r = 1; r <= 2; ++r) e(r, f) = fvmesh_nd_idx(mesh, mesh.face.nd(r, f));
  return e;
}

/// The other end of every edge that holds node, in edge order; none is the error "failed to
/// find path".
ivec external_nodestring_nearest_points(int32_t node, const fv::farray<int32_t, 2>& edges) {
  ivec nb;
  const int64_t k = edges.allocated() ? edges.extent(2) : 0;
  for (int64_t e = 1; e <= k; ++e) {
    if (edges(2, e) == node) nb.push_back(edges(1, e));
    if (edges(1, e) == node) nb.push_back(edges(2, e));
  }
  if (nb.empty()) fverror_mod::fverr("nearest_points", "failed to find path");
  return nb;
}

float planar(const fv::farray<double, 2>& xy, int32_t a, int32_t b) {
  const double dx = xy(1, a) - xy(1, b), dy = xy(2, a) - xy(2, b);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

/// Distances of every node in nodes to node.
void external_nodestring_distance(std::span<const int32_t> nodes, int32_t node, const fv::farray<double, 2>& xy,
                                  std::span<float> dist) {
  for (size_t i = 0; i < nodes.size(); ++i) dist[i] = planar(xy, nodes[i], node);
}

/// Crossings of the segments of sega (4, n) with those of segb (4, m): cross(j, i) for segment j
/// of segb and i of sega; pos(i, j) the parameter along segment i (collinear overlaps: the
/// distance of segment j's midpoint from the start of i, relative to the length of i).
void external_nodestring_line_intersect(const fv::farray<double, 2>& sega, const fv::farray<double, 2>& segb,
                                        fv::farray<uint8_t, 2>& cross, fv::farray<double, 2>& pos) {
  const int64_t n = sega.extent(2), m = segb.extent(2);
  fv::farray<double, 2> a1, a2, b1, b2;
  fv::farray<int32_t, 2> code;
  try {
    a1.allocate(2, n);
    a2.allocate(2, n);
    b1.allocate(2, m);
    b2.allocate(2, m);
    cross.allocate(m, n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("line_intersect", "Allocate error");
    return;
  }
  for (int64_t i = 1; i <= n; ++i)
    for (int r = 1; r <= 2; ++r) a1(r, i) = sega(r, i), a2(r, i) = sega(r + 2, i);
  for (int64_t j = 1; j <= m; ++j)
    for (int r = 1; r <= 2; ++r) b1(r, j) = segb(r, j), b2(r, j) = segb(r + 2, j);
  util_geo_mod::intersect_line_segments(a1, a2, b1, b2, code, nullptr, &pos);
  if (fverror_mod::errstat) return;
  for (int64_t i = 1; i <= n; ++i) {
    const double lx = sega(3, i) - sega(1, i), ly = sega(4, i) - sega(2, i);
    const double len = std::sqrt(lx * lx + ly * ly);
    for (int64_t j = 1; j <= m; ++j) {
      cross(j, i) = code(i, j) == 1 || code(i, j) == 2;
      if (code(i, j) == 2) {
        const double mx = 0.5 * (segb(1, j) + segb(3, j)) - sega(1, i);
        const double my = 0.5 * (segb(2, j) + segb(4, j)) - sega(2, i);
        pos(i, j) = std::sqrt(mx * mx + my * my) / len;
      }
    }
  }
}

/// For every point the nearest column of xy (lowest on ties); the point moves onto it.
ivec external_nodestring_nearest_node(waypoints_t& points, const fv::farray<double, 2>& xy) {
  const int64_t np = points.extent(2), n = xy.allocated() ? xy.extent(2) : 0;
  ivec near(static_cast<size_t>(np), 1);
  for (int64_t p = 1; p <= np; ++p) {
    double best = std::numeric_limits<double>::infinity();
    int32_t k = 1;
    for (int64_t c = 1; c <= n; ++c) {
      const double dx = xy(1, c) - points(1, p), dy = xy(2, c) - points(2, p);
      const double d2 = dx * dx + dy * dy;
      if (d2 < best) best = d2, k = static_cast<int32_t>(c);
    }
    near[static_cast<size_t>(p - 1)] = k;
    if (n > 0) points(1, p) = xy(1, k), points(2, p) = xy(2, k);
  }
  return near;
}

/// Successive waypoints on one node merge; a node met again later, or by three successive
/// waypoints, and fewer than two distinct nodes fail.  Returns false after logging.
bool distinct_waypoints(const ivec& near, ivec& wn, std::string& id) {
  const size_t np = near.size();
  if (np == 1) {
    fail(id, msg_one_node);
    return false;
  }
  std::vector<bool> keep(np, true);
  for (size_t i = 0; i < np; ++i) {
    for (size_t j = i + 1; j < np; ++j) {
      if (near[j] != near[i]) continue;
      keep[j] = false;
      if (j - i >= 2) {
        fail(id, msg_wrap);
        return false;
      }
    }
  }
  wn.clear();
  for (size_t i = 0; i < np; ++i)
    if (keep[i]) wn.push_back(near[i]);
  if (wn.size() < 2) {
    fail(id, msg_two);
    return false;
  }
  return true;
}

// Interior engine --------------------------------------------------------------------------------

struct path_state {
  fv::farray<float, 2> cost;  // (NV2, 2): path cost g, distance to target h
  fv::farray<int32_t> pred;   // (NV2)
};

void external_nodestring_costupdate(int32_t node, const ivec& nb, const fv::farray<double, 2>& xy, path_state& ps) {
  for (int32_t j : nb) {
    const float L = ps.cost(node, 1) + planar(xy, node, j);
    if (ps.cost(j, 1) > L && j != ps.pred(node)) {
      ps.cost(j, 1) = L;
      ps.pred(j) = node;
    } else if (ps.pred(j) == 0) {
      ps.pred(j) = node;
    }
  }
}

/// Path cost 0 along the predecessor chain from node back to start.  The walk is bounded by the
/// node count: a chain that never comes back to start is a path that cannot be solved.
bool external_nodestring_backtrack_segment(int32_t node, path_state& ps, int32_t start) {
  const int64_t nv = ps.pred.size();
  ps.cost(node, 1) = 0.0f;
  for (int64_t k = 0; node != start; ++k) {
    node = ps.pred(node);
    if (node == 0 || k > nv) return false;
    ps.cost(node, 1) = 0.0f;
  }
  return true;
}

/// The chain from start to endnode along the predecessor links, at most npath + 1 nodes.
bool external_nodestring_backtrack_nodestring(const path_state& ps, int32_t endnode, int32_t start, ivec& chain,
                                              int32_t npath, std::string& id) {
  ivec back{endnode};
  while (back.back() != start) {
    const int32_t p = ps.pred(back.back());
    if (static_cast<int64_t>(back.size()) >= static_cast<int64_t>(npath) + 1 || p == 0) {
      fail(id, msg_more);
      return false;
    }
    back.push_back(p);
  }
  chain.assign(back.rbegin(), back.rend());
  return true;
}

/// The interior engine; chain (node positions) is left empty on failure or when the polyline is
/// given up to the boundary engine (boundary set).
void external_nodestring_meshengine(std::string& id, waypoints_t& wp, const fvmesh& mesh, ivec& chain, ivec& wn,
                                    bool& boundary) {
  chain.clear();
  wn.clear();
  const ivec near = external_nodestring_nearest_node(wp, mesh.node.x);
  if (!distinct_waypoints(near, wn, id)) return;

  path_state ps;
  fv::farray<int32_t, 2> edges;
  fv::farray<double, 2> fseg;
  std::vector<int32_t> nodes;
  std::vector<float> h;
  try {
    ps.cost.allocate(mesh.NV2, 2);
    ps.pred.allocate(mesh.NV2);
    edges = face_positions(mesh);
    fseg.allocate(4, std::max(mesh.NF2, 0));
    nodes.resize(static_cast<size_t>(mesh.NV2));
    h.resize(static_cast<size_t>(mesh.NV2));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("external_nodestring_meshengine", "Allocate error");
    return;
  }
  ps.cost.fill(big);
  ps.pred.fill(0);
  for (int32_t i = 1; i <= mesh.NV2; ++i) nodes[static_cast<size_t>(i - 1)] = i;
  for (int32_t f = 1; f <= mesh.NF2; ++f) {
    for (int r = 0; r < 2; ++r) {
      const int32_t p = std::max(edges(r + 1, f), 1);
      fseg(2 * r + 1, f) = mesh.node.x(1, p);
      fseg(2 * r + 2, f) = mesh.node.x(2, p);
    }
  }
  const auto& xy = mesh.node.x;
  int32_t npath = 1, cur = wn[0];
  for (size_t s = 0; s + 1 < wn.size(); ++s) {
    const int32_t A = wn[s], B = wn[s + 1];
    if (s == 0) {
      ps.cost(A, 1) = 0.0f;
    } else if (!external_nodestring_backtrack_segment(cur, ps, wn[s - 1])) {
      fail(id, msg_more);
      return;
    }
    // Faces that the straight line A-B meets, ordered along it.
    fv::farray<double, 2> seg(4, 1);
    seg(1, 1) = xy(1, A), seg(2, 1) = xy(2, A), seg(3, 1) = xy(1, B), seg(4, 1) = xy(2, B);
    fv::farray<uint8_t, 2> cross;
    fv::farray<double, 2> pos;
    external_nodestring_line_intersect(seg, fseg, cross, pos);
    if (fverror_mod::errstat) return;
    ivec crossed;
    std::vector<float> at;
    for (int32_t f = 1; f <= mesh.NF2; ++f) {
      if (cross(f, 1)) crossed.push_back(f), at.push_back(static_cast<float>(pos(1, f)));
    }
    ivec order(crossed.size());
    util_gen_mod::indexx_sp(at, order);
    external_nodestring_distance(nodes, B, xy, h);
    for (int32_t i = 1; i <= mesh.NV2; ++i) ps.cost(i, 2) = h[static_cast<size_t>(i - 1)];

    // A segment starts unreached; a flag left over from the previous segment would link B to a
    // current node that shares no face with it.
    bool reached = false;
    for (size_t k = 0; k < order.size(); ++k) {
      const int32_t F = crossed[static_cast<size_t>(order[k] - 1)];
      const int32_t P = edges(1, F), Q = edges(2, F);
      if (cur == P || cur == Q) {
        if (B == P || B == Q) {
          reached = true;
          npath += 2;
          break;
        }
        continue;
      }
      if (B == P || B == Q) {
        reached = false;
        npath += 2;
        break;
      }
      const ivec nb = external_nodestring_nearest_points(cur, edges);
      if (contains(nb, B)) {
        reached = true;
        break;
      }
      external_nodestring_costupdate(cur, nb, xy, ps);
      const bool inP = contains(nb, P), inQ = contains(nb, Q);
      if (inP || inQ) {
        const float sp = ps.cost(P, 1) + ps.cost(P, 2), sq = ps.cost(Q, 1) + ps.cost(Q, 2);
        const int32_t better = sq < sp ? Q : P, worse = sq < sp ? P : Q;
        const int32_t next = contains(nb, better) ? better : worse;
        if (inP && inQ) {
          const int32_t other = next == P ? Q : P;
          external_nodestring_costupdate(other, external_nodestring_nearest_points(other, edges), xy, ps);
        }
        cur = next;
        npath += 1;
        continue;
      }
      if (k + 1 == order.size()) {
        fail(id, msg_leave);
        return;
      }
    }
    if (reached) {
      ps.pred(B) = cur;
      cur = B;
      npath += 2;
      continue;
    }
    const ivec nb = external_nodestring_nearest_points(cur, edges);
    external_nodestring_costupdate(cur, nb, xy, ps);
    const ivec nbB = external_nodestring_nearest_points(B, edges);
    if (contains(nb, B)) {
      ps.pred(B) = cur;
      cur = B;
      npath += 1;
      continue;
    }
    npath += 2;
    int32_t M = 0;
    float best = 0.0f;
    for (int32_t c : nb) {
      if (!contains(nbB, c)) continue;
      const float score = ps.cost(c, 1) + ps.cost(c, 2);
      if (M == 0 || score < best) M = c, best = score;
    }
    if (M == 0) {
      boundary = true;
      return;
    }
    ps.pred(M) = cur;
    ps.pred(B) = M;
    cur = B;
  }
  external_nodestring_backtrack_nodestring(ps, wn.back(), wn[0], chain, npath, id);
}

// Boundary engine --------------------------------------------------------------------------------

/// Positions of the faces that are not between two cells, in face order.
ivec external_nodestring_find_boundaryfaces(const fvmesh& mesh) {
  ivec list;
  for (int32_t f = 1; f <= mesh.NF2; ++f)
    if (mesh.face.typ(f) != 1) list.push_back(f);
  return list;
}

void boundary_engine(std::string& id, waypoints_t& wp, const fvmesh& mesh, ivec& chain, ivec& wpos) {
  chain.clear();
  wpos.clear();
  const char* const msg_open = "Boundary nodestring loop does not meet, try removing boundary flag";
  const ivec faces = external_nodestring_find_boundaryfaces(mesh);
  const int32_t nb = static_cast<int32_t>(faces.size());
  if (nb == 0) {
    fail(id, msg_open);
    return;
  }
  fv::farray<int32_t, 2> bn(2, nb);
  fv::farray<int32_t> loopstart(nb);
  fv::farray<double> loopch(nb);
  for (int32_t k = 1; k <= nb; ++k)
    for (int r = 1; r <= 2; ++r) bn(r, k) = fvmesh_nd_idx(mesh, mesh.face.nd(r, faces[static_cast<size_t>(k - 1)]));
  loopstart.fill(0);
  loopch.fill(0.0);
  const auto& xy = mesh.node.x;
  const auto face_len = [&](int32_t k) {
    const double dx = xy(1, bn(2, k)) - xy(1, bn(1, k)), dy = xy(2, bn(2, k)) - xy(2, bn(1, k));
    return std::sqrt(dx * dx + dy * dy);
  };
  int32_t L = 1;
  for (int32_t i = 1; i < nb; ++i) {
    loopstart(i) = L;
    const int32_t M = bn(2, i);
    int32_t hit = 0;
    for (int32_t j = i + 1; j <= nb && hit == 0; ++j) {
      if (bn(1, j) == M) {
        hit = j;
        std::swap(bn(1, j), bn(1, i + 1));
        std::swap(bn(2, j), bn(2, i + 1));
      } else if (bn(2, j) == M) {
        hit = j;
        const int32_t o1 = bn(1, i + 1), o2 = bn(2, i + 1), far = bn(1, j);
        bn(1, j) = o2, bn(2, j) = o1;
        bn(1, i + 1) = M, bn(2, i + 1) = far;
      }
    }
    if (hit != 0) {
      loopstart(i + 1) = L;
      loopch(i + 1) = loopch(i) + face_len(i);
      continue;
    }
    if (M != bn(1, L)) {
      fail(id, msg_open);
      return;
    }
    L = i + 1;
    loopstart(i + 1) = i + 1;
  }
  loopstart(nb) = L;
  // The last loop must close as well: walking an open chain as a loop would join its two ends.
  if (bn(2, nb) != bn(1, L)) {
    fail(id, msg_open);
    return;
  }

  fv::farray<double, 2> bxy(2, nb);
  for (int32_t k = 1; k <= nb; ++k) bxy(1, k) = xy(1, bn(1, k)), bxy(2, k) = xy(2, bn(1, k));
  const ivec near = external_nodestring_nearest_node(wp, bxy);
  if (!distinct_waypoints(near, wpos, id)) return;
  const ivec& w = wpos;
  const size_t nw = w.size();
  for (int32_t p : w) {
    if (loopstart(p) != loopstart(w[0])) {
      fail(id,
           "ERROR: Coult not solve nodestring. Nearest nodes are not on contiguous boundary loop. Try removing "
           "boundary flag");
      return;
    }
  }
  const int32_t first = loopstart(w[0]);
  int32_t last = first;
  while (last < nb && loopstart(last + 1) == first) ++last;
  const int32_t len = last - first + 1;
  // Length of the loop, its closing face included.
  const double total = loopch(last) + face_len(last);

  int32_t up = 0, down = 0;
  for (size_t k = 0; k + 1 < nw; ++k) (w[k + 1] > w[k] ? up : down) += 1;
  int32_t dir = 1;
  if (up >= 2 && down >= 2) {
    fail(id, "ERROR: could not solve nodestring. Nearest boundary nodes overlap");
    return;
  } else if (up <= 1 && down >= 2) {
    dir = -1;
  } else if (up >= 2 && down <= 1) {
    dir = 1;
  } else if (up == 1 && down == 1) {
    dir = w[0] > w[nw - 1] ? 1 : -1;
  } else if (up == 1) {
    dir = loopch(w[1]) - loopch(w[0]) <= loopch(w[0]) + total - loopch(w[1]) ? 1 : -1;
  } else {
    dir = loopch(w[0]) - loopch(w[1]) <= loopch(w[1]) + total - loopch(w[0]) ? -1 : 1;
  }

  int32_t pos = w[0];
  chain.push_back(bn(1, pos));
  while (pos != w[nw - 1]) {
    pos += dir;
    if (pos > last) pos -= len;
    if (pos < first) pos += len;
    chain.push_back(bn(1, pos));
  }
}

// Driver -----------------------------------------------------------------------------------------

/// The rows of entry's CSV file whose ID matches the entry's id, as (3, n) x, y, z in model units.
void external_nodestring_readpolyline(const nsfile_input& entry, fv::farray<double, 2>& poly, std::string& id) {
  static constexpr std::string_view rsub = "readpolyline";
  poly.deallocate();
  const std::string file = gen_string::trim_right(entry.file);
  fvfile_mod::csv_checkhead(file, {"X"}, true);
  if (fverror_mod::errstat) return;
  // A nodestring needs no levels: a file of X, Y and ID alone (as documented) is read without the
  // warning of a missing Z column, whose points take the no-level default.
  std::vector<bool> has_z;
  fvfile_mod::csv_checkhead(file, {"Z"}, false, &has_z);
  if (fverror_mod::errstat) return;
  const bool z_given = !has_z.empty() && has_z[0];
  fv::farray<double, 2> dat;
  const double defaults[3] = {csv_default, csv_default, csv_default};
  fvfile_mod::csvread_options<double> opt;
  opt.defaults = std::span<const double>(defaults, z_given ? 3 : 2);
  if (z_given) {
    fvfile_mod::csvread_d(file, {"X", "Y", "Z"}, dat, opt);
  } else {
    fv::farray<double, 2> xy;
    fvfile_mod::csvread_d(file, {"X", "Y"}, xy, opt);
    if (!fverror_mod::errstat && xy.allocated()) {
      dat.allocate(3, xy.extent(2));
      for (int64_t i = 1; i <= xy.extent(2); ++i) {
        dat(1, i) = xy(1, i);
        dat(2, i) = xy(2, i);
        dat(3, i) = csv_default;
      }
    }
  }
  if (fverror_mod::errstat) return;
  if (!dat.allocated() || dat.extent(2) < 1) {
    fverror_mod::fverr(rsub, "Error reading csv file " + file);
    return;
  }
  fv::farray<std::string, 2> ids;
  fvfile_mod::csvread_str(file, {"ID"}, ids, 30);
  if (fverror_mod::errstat) return;
  if (!ids.allocated() || ids.extent(2) < 1) {
    fverror_mod::fverr(rsub, "Error reading csv file " + file);
    return;
  }
  const int64_t n = std::min(dat.extent(2), ids.extent(2));
  for (int64_t i = 1; i <= n; ++i) {
    if (fvglobal_mod::spherical) {
      for (int r = 1; r <= 2; ++r) dat(r, i) = dat(r, i) / 180.0 * detail::pi;
    }
    if (fvglobal_mod::is_imperial) {
      for (int r = 1; r <= 3; ++r) dat(r, i) *= detail::ft_to_m;
    }
  }
  if (gen_string::is_blank(entry.id)) {
    fverror_mod::fverr(rsub, "Unexpected nodestring id");
    return;
  }
  std::vector<int64_t> rows;
  for (int64_t i = 1; i <= n; ++i)
    if (gen_string::equal_nocase(gen_string::trim_right(ids(1, i)), gen_string::trim_right(entry.id))) rows.push_back(i);
  if (rows.size() < 2) {
    fail(id, "ERROR: NODESTRING NOT FOUND. Not enough points specified.");
    return;
  }
  try {
    poly.allocate(3, static_cast<int64_t>(rows.size()));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(rsub, "Allocate error");
    return;
  }
  for (size_t k = 0; k < rows.size(); ++k)
    for (int r = 1; r <= 3; ++r) poly(r, static_cast<int64_t>(k) + 1) = dat(r, rows[k]);
}

/// Store a chain of node positions as nodestring slot (1-based) with its node ids.
void allocate_mesh_nodestring(fvmesh& mesh, const ivec& chain, int32_t slot, const std::string& id) {
  const int64_t n = static_cast<int64_t>(chain.size());
  auto& ns = mesh.ns[static_cast<size_t>(slot - 1)];
  try {
    ns.nd.allocate(n);
    ns.cl.allocate(2, std::max<int64_t>(n - 1, 0));
    ns.ch.allocate(n);
    ns.zs.allocate(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("allocate_mesh_nodestring", "Allocate error");
    return;
  }
  ns.id = gen_string::trim_right(id);
  for (int64_t k = 1; k <= n; ++k) ns.nd(k) = mesh.node.id(chain[static_cast<size_t>(k - 1)]);
  ns.cl.fill(0);
  ns.ch.fill(0.0f);
  ns.zs.fill(ext_profile);
  fvlog_mod::message("Vertices in nodestring, " + gen_string::int2str_s(n) + ".", "(a)");
  fvlog_mod::message("External nodestring " + gen_string::int2str_s(slot) + " (ID = " + ns.id + ") is OK.", "(a/)");
}

/// Copy rows 1-2 of a polyline into a waypoint table.
waypoints_t xy_rows(const fv::farray<double, 2>& poly) {
  waypoints_t wp(2, poly.extent(2));
  for (int64_t k = 1; k <= poly.extent(2); ++k) wp(1, k) = poly(1, k), wp(2, k) = poly(2, k);
  return wp;
}

}  // namespace

int32_t external_nodestring_reserve(std::span<const int32_t> counts) {
  int32_t r = static_cast<int32_t>(counts.size());
  for (int32_t c : counts) r += c > 0 ? c - 1 : 0;
  return r;
}

void external_nodestring(fvmesh& mesh, std::span<const nsfile_input> entries, std::span<const int32_t> counts) {
  fvlog_mod::message("Processing external nodestrings...", "(a)");
  const int32_t nslots = static_cast<int32_t>(mesh.ns.size());
  int32_t slot = nslots - external_nodestring_reserve(counts);
  if (slot < 0) {
    fverror_mod::fverr(sub, "Fewer nodestring slots than external nodestrings");
    return;
  }
  bool failed = false;
  ivec chain, wn;
  for (size_t h = 0; h < entries.size(); ++h) {
    const nsfile_input& e = entries[h];
    const std::string file = gen_string::trim_right(e.file);
    if (e.gis) {
      fvlog_mod::message("External Nodestring GIS File = " + file + ".", "(a\\)");
      std::vector<fvgis_mod::fvgis_poly> list;
      const int32_t nl = h < counts.size() ? std::max(counts[h], 0) : 0;
      try {
        list.resize(static_cast<size_t>(nl));
      } catch (const std::bad_alloc&) {
        fverror_mod::fverr(sub, "allocate error");
        return;
      }
      fvgis_mod::fvgis_read_nsfile(file, nl, list);
      if (fverror_mod::failed(sub)) return;
      for (auto& obj : list) {
        ++slot;
        std::string id = obj.id;
        bool boundary = obj.boundary;
        waypoints_t wp = xy_rows(obj.xy);
        if (wp.extent(2) < 1) {
          fail(id, msg_one_node);
        } else if (boundary) {
          boundary_engine(id, wp, mesh, chain, wn);
        } else {
          external_nodestring_meshengine(id, wp, mesh, chain, wn, boundary);
        }
        if (fverror_mod::failed(sub)) return;
        if (!is_err(id) && !chain.empty()) {
          allocate_mesh_nodestring(mesh, chain, slot, obj.id);
          if (fverror_mod::failed(sub)) return;
        } else {
          failed = true;
          fvlog_mod::message("External nodestring gis file: " + file + " has failed to build successfully.", "(a/)");
          if (obj.xy.allocated() && obj.xy.extent(2) >= 1) {
            double x = obj.xy(1, 1), y = obj.xy(2, 1);
            fvgis_mod::fvgis_add_message(x, y, "External GIS nodestring has failed to build successfully.");
          }
        }
        chain.clear();
      }
      continue;
    }
    fvlog_mod::message("External nodestring " + gen_string::int2str_s(static_cast<int64_t>(h) + 1) + ".", "(a)");
    fvlog_mod::message("File = " + file + ".", "(a\\)");
    const std::string eid = gen_string::trim_right(e.id);
    fvlog_mod::message(" ID = " + eid + ".", "(a)");
    std::string id = e.id;
    bool boundary = e.boundary;
    ++slot;
    fv::farray<double, 2> poly;
    external_nodestring_readpolyline(e, poly, id);
    if (fverror_mod::failed(sub)) return;
    if (is_err(id)) {
      failed = true;
      continue;
    }
    waypoints_t wp = xy_rows(poly);
    if (boundary) {
      boundary_engine(id, wp, mesh, chain, wn);
    } else {
      external_nodestring_meshengine(id, wp, mesh, chain, wn, boundary);
      if (fverror_mod::failed(sub)) return;
      if (boundary && !is_err(id)) boundary_engine(id, wp, mesh, chain, wn);
    }
    if (fverror_mod::failed(sub)) return;
    if (is_err(id) || chain.empty()) {
      failed = true;
      fvlog_mod::message("External nodestring " + gen_string::int2str_s(static_cast<int64_t>(h) + 1) +
                             " (ID = " + eid + ") is NOT OK.",
                         "(a/)");
    } else {
      allocate_mesh_nodestring(mesh, chain, slot, e.id);
      if (fverror_mod::failed(sub)) return;
    }
    chain.clear();
  }
  if (failed) {
    fverror_mod::fverr(sub, "Some nodestrings have failed to be built. See previous ERROR messages.");
    return;
  }
  fvlog_mod::message("Finished processing external nodestrings.", "(a/)");
}

}  // namespace fvgeo_mod
