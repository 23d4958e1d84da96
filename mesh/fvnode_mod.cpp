// Vertex record construction and the per-step vertex values.  The output interpolation, the
// library registration, the geometry echo and the debug dump are in fvnode_mod_output.cpp.
#include "mesh/fvnode_mod.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include <new>
#include <numbers>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/cpu_lanes.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvnode_means_avx2.hpp"

namespace fvnode_mod {

using fvgeo_type::fvmesh;
using fvnode_type::fvnode;
using fvnode_type::fvnode_cell_typ;

namespace {

constexpr std::string_view construct_sub = "fvnode_construct";

// Cells (and rows) from which the construction shares its per-cell and per-row passes among the
// OpenMP team.
constexpr int32_t team_cells = 8192;

void release(fvnode_cell_typ& l) {
  l.weights.deallocate();
  l.idx.deallocate();
  l.ptr.deallocate();
  l.NVC.deallocate();
  l.col.deallocate();
}

/// Row starts from the row counts: ptr(1) = 1, ptr(v) = ptr(v-1) + NVC(v-1).
void set_rows(fvnode_cell_typ& l, const fv::farray<int32_t>& counts) {
  int32_t p = 1;
  for (int64_t v = 1; v <= counts.size(); ++v) {
    l.ptr(v) = p;
    l.NVC(v) = counts(v);
    p += counts(v);
  }
}

void allocate_list(fvnode_cell_typ& l, int32_t n, int32_t s, bool with_col) {
  l.ptr.allocate(n);
  l.NVC.allocate(n);
  l.idx.allocate(s);
  l.weights.allocate(s);
  if (with_col) l.col.allocate(s);
}

/// Layers cell c contributes to the column of vertex a: the cell's own count, limited to the
/// vertex column so that an inconsistent count can never reach the next vertex's entries.
int32_t layers_at(const fvmesh& mesh, const fvnode& node, int32_t c, int32_t a) {
  if (!node.is3d) return 1;
  return std::max(0, std::min(mesh.cell.NL(c), node.NL(a)));
}

/// Node index of vertex k of cell c and the first entry of its vertex column (the same value
/// the node map's second index holds, taken from the record so that it always fits the record);
/// false, after raising the error, when the cell names a node id the mesh does not hold.
bool vertex_of(const fvmesh& mesh, const fvnode& node, int32_t c, int32_t k, int32_t& a, int32_t& a3) {
  const int32_t id = mesh.cell.nd(k, c);
  a = fvgeo_mod::fvmesh_nd_idx(mesh, id);
  if (a >= 1 && a <= node.NV2) {
    a3 = node.idx3(a);
    return true;
  }
  fverror_mod::fverr(construct_sub, "Cell " + gen_string::int2str_s(mesh.cell.id(c)) + " refers to node id " +
                                        gen_string::int2str_s(id) + ", which is not a node of the mesh");
  return false;
}

int32_t vertex_count(const fvmesh& mesh, int32_t c) {
  return std::min<int32_t>(mesh.cell.NV(c), static_cast<int32_t>(mesh.cell.nd.extent(1)));
}

/// Unit tangent of the mesh's boundary at each vertex, zero inside the mesh: the sum of the
/// vertex's boundary edges (those of one cell only), oriented alike.
std::vector<std::array<double, 2>> boundary_tangents(const fvmesh& mesh, const fvnode& node,
                                                     const std::vector<int32_t>& cv) {
  const auto edges = [&](const auto& visit) {
    for (int32_t c = 1; c <= mesh.NC2; ++c) {
      const int32_t n = vertex_count(mesh, c);
      if (n < 2) continue;
      const int32_t* a = cv.data() + 4 * static_cast<size_t>(c - 1);
      for (int32_t k = 0; k < n; ++k) visit(a[k], a[k + 1 < n ? k + 1 : 0]);
    }
  };
  // The cells' edges listed at their lower vertex (a row per vertex, a few entries each): an edge
  // is on the boundary where its upper vertex occurs once in its lower vertex's row.
  std::vector<int32_t> start(static_cast<size_t>(node.NV2) + 2, 0);
  edges([&](int32_t a, int32_t b) { ++start[static_cast<size_t>(std::min(a, b)) + 1]; });
  for (size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<int32_t> upper(static_cast<size_t>(start.back()));
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  edges([&](int32_t a, int32_t b) { upper[static_cast<size_t>(fill[static_cast<size_t>(std::min(a, b))]++)] = std::max(a, b); });
  const auto held = [&](int32_t a, int32_t b) {
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    int32_t n = 0;
    for (int32_t e = start[static_cast<size_t>(lo)]; e < start[static_cast<size_t>(lo) + 1]; ++e) n += upper[static_cast<size_t>(e)] == hi;
    return n;
  };
  std::vector<std::array<double, 2>> t(static_cast<size_t>(node.NV2) + 1, {0.0, 0.0});
  edges([&](int32_t a, int32_t b) {
    if (held(a, b) != 1) return;
    double ex = node.coord(1, b) - node.coord(1, a), ey = node.coord(2, b) - node.coord(2, a);
    const double len = std::hypot(ex, ey);
    if (!(len > 0.0)) return;
    ex /= len;
    ey /= len;
    for (const int32_t v : {a, b}) {
      auto& tv = t[static_cast<size_t>(v)];
      const double sgn = tv[0] * ex + tv[1] * ey < 0.0 ? -1.0 : 1.0;
      tv[0] += sgn * ex;
      tv[1] += sgn * ey;
    }
  });
  for (auto& tv : t) {
    // inside the mesh the sum stays zero, and so does its unit vector
    if (tv[0] == 0.0 && tv[1] == 0.0) {
      tv = {0.0, 0.0};
      continue;
    }
    const double len = std::hypot(tv[0], tv[1]);
    tv = len > 1e-6 ? std::array<double, 2>{tv[0] / len, tv[1] / len} : std::array<double, 2>{0.0, 0.0};
  }
  return t;
}

/// Turn the normalised angle weights w of row v into weights as near them as a linear field
/// allows, w (a + l . d) with d a cell's centroid less the vertex: the weighted mean of a linear
/// field is then its value at the vertex (inside the mesh), or its value at the vertex's foot on
/// the line through the centroids along the boundary (a boundary vertex, tangent t).  Angle
/// weights alone lean a vertex's value towards its larger cells' side: by a twelfth of the side
/// along a wall of right triangles, so that a level or a bed sloping along the wall reached the
/// wall's faces a twelfth of a cell's fall too low or high, and a uniform flow down a channel of
/// triangles came out 0.07 % shallow on 100 m cells (0.03 % on 50 m), an error halving with the
/// cells.  The angle weights stay where any weight would become negative.
void linear_weights(fvnode_cell_typ& l, int64_t v, const std::array<double, 2>& t, const fv::farray<float, 2>& dxy) {
  constexpr int32_t most = 64;  // a row of more cells keeps its angle weights
  const int32_t n = l.NVC(v), e0 = l.ptr(v);
  if (n < 2 || n > most) return;
  double w[most];
  const bool boundary = t[0] != 0.0 || t[1] != 0.0;
  double m0 = 0.0, m1 = 0.0, a00 = 0.0, a01 = 0.0, a11 = 0.0, sw = 0.0;
  for (int32_t e = e0; e < e0 + n; ++e) {
    const double we = l.weights(e), dx = -static_cast<double>(dxy(1, e)), dy = -static_cast<double>(dxy(2, e));
    if (boundary) {
      const double s = dx * t[0] + dy * t[1];
      m0 += we * s;
      a00 += we * s * s;
    } else {
      m0 += we * dx;
      m1 += we * dy;
      a00 += we * dx * dx;
      a01 += we * dx * dy;
      a11 += we * dy * dy;
    }
    sw += we;
  }
  if (!(sw > 0.0)) return;
  m0 /= sw;
  m1 /= sw;
  a00 /= sw;
  a01 /= sw;
  a11 /= sw;
  double l0 = 0.0, l1 = 0.0, q = 0.0;
  if (boundary) {
    if (!(a00 > 0.0)) return;
    l0 = m0 / a00;
    q = m0 * l0;
  } else {
    const double det = a00 * a11 - a01 * a01;
    if (!(det > 1e-12 * (a00 + a11) * (a00 + a11))) return;
    l0 = (a11 * m0 - a01 * m1) / det;
    l1 = (a00 * m1 - a01 * m0) / det;
    q = m0 * l0 + m1 * l1;
  }
  if (!(q < 1.0 - 1e-9)) return;
  const double alpha = 1.0 / (1.0 - q);
  double sum = 0.0;
  for (int32_t e = e0; e < e0 + n; ++e) {
    const double dx = -static_cast<double>(dxy(1, e)), dy = -static_cast<double>(dxy(2, e));
    const double proj = boundary ? l0 * (dx * t[0] + dy * t[1]) : l0 * dx + l1 * dy;
    const double we = static_cast<double>(l.weights(e)) / sw * alpha * (1.0 - proj);
    if (!(we >= 0.0)) return;
    w[e - e0] = we;
    sum += we;
  }
  for (int32_t e = e0; e < e0 + n; ++e) l.weights(e) = static_cast<float>(w[e - e0] / sum);
}

/// Divide each row's weights by their single-precision sum in list order.  A row whose angles
/// all vanished (every edge at the vertex no longer than the tolerance) would become 0/0; its
/// cells are weighted equally instead, so the vertex still takes a mean of its cells.  Then the
/// weights keep linear fields (linear_weights; t: the boundary tangent of each vertex; empty: the
/// angle weights stay).
void normalise(fvnode_cell_typ& l, const fvnode& node, bool warn, const std::vector<std::array<double, 2>>& t,
               const fv::farray<float, 2>& dxy) {
  const int32_t nv = static_cast<int32_t>(l.NVC.size());
  // Every row by itself, shared by a team on a large mesh; the rows left without weights are
  // warned about afterwards, in vertex order.
  std::vector<uint8_t> unweighted(static_cast<size_t>(nv) + 1, 0);
#pragma omp parallel for schedule(static) if (nv >= team_cells)
  for (int32_t v = 1; v <= nv; ++v) {
    const int32_t n = l.NVC(v), e0 = l.ptr(v);
    if (n < 1) continue;
    float s = 0.0f;
    for (int32_t e = e0; e < e0 + n; ++e) s = s + l.weights(e);
    if (s > 0.0f) {
      for (int32_t e = e0; e < e0 + n; ++e) l.weights(e) = l.weights(e) / s;
      if (!t.empty()) linear_weights(l, v, t[static_cast<size_t>(v)], dxy);
    } else {
      for (int32_t e = e0; e < e0 + n; ++e) l.weights(e) = 1.0f / static_cast<float>(n);
      unweighted[static_cast<size_t>(v)] = 1;
    }
  }
  if (!warn) return;
  for (int32_t v = 1; v <= nv; ++v)
    if (unweighted[static_cast<size_t>(v)])
      fverror_mod::fvwarn("Interpolation weights sum to zero at node " + gen_string::int2str_s(node.id(v)) +
                          "; its cells are weighted equally");
}

/// Interior angles of cell c (0 .. pi) at its n vertices P(1..n), from the edge vectors; the
/// degenerate corners are warned about (unless quiet) and given exactly 0 or pi; true when the
/// cell has something to warn about.
bool cell_angles(const double (&px)[4], const double (&py)[4], int32_t n, double tol, int32_t c,
                 double (&angle)[4], bool quiet) {
  bool odd = false;
  const auto warn = [&](const char* what) {
    odd = true;
    if (!quiet) fverror_mod::fvwarn(std::string(what) + gen_string::int2str_s(c));
  };
  double ex[5], ey[5], len[5];
  for (int32_t k = 0; k < n; ++k) {
    const int32_t prev = k == 0 ? n - 1 : k - 1;
    ex[k] = px[k] - px[prev];
    ey[k] = py[k] - py[prev];
    len[k] = std::sqrt(ex[k] * ex[k] + ey[k] * ey[k]);
    if (len[k] < tol) warn("Very small edge length encountered at cell ");
  }
  ex[n] = ex[0];
  ey[n] = ey[0];
  len[n] = len[0];
  for (int32_t k = 0; k < n; ++k) {
    angle[k] = 0.0;
    if (!(len[k] > tol && len[k + 1] > tol)) continue;
    const double cs = -(ex[k] * ex[k + 1] + ey[k] * ey[k + 1]) / (len[k] * len[k + 1]);
    if (cs > 1.0 - tol) {
      warn("Very small angle encountered at cell ");
    } else if (cs < tol - 1.0) {
      warn("Very large angle encountered at cell ");
      angle[k] = std::numbers::pi;
    } else {
      angle[k] = std::acos(cs);
    }
  }
  return odd;
}

/// Sizes of the rows: every occurrence of a vertex in a cell's vertex list is one entry of the
/// vertex's 2D row and of the rows of the layers the cell reaches.  cv takes the node index of
/// vertex k of cell c at 4 (c - 1) + k - 1, looked up once for the passes after this one.
bool count_entries(const fvmesh& mesh, const fvnode& node, fv::farray<int32_t>& n2, fv::farray<int32_t>& n3,
                   std::vector<int32_t>& cv) {
  n2.allocate(node.NV2);
  if (node.is3d) n3.allocate(node.NV3);
  const int32_t nc = std::max(mesh.NC2, 0);
  cv.assign(4 * static_cast<size_t>(nc), 0);
  // The lookups cell by cell, shared by a team on a large mesh; the first cell (in order) naming
  // a node the mesh does not hold then gives the error, as one pass in order would.
  int32_t first_bad = nc + 1;
#pragma omp parallel for schedule(static) reduction(min : first_bad) if (nc >= team_cells)
  for (int32_t c = 1; c <= nc; ++c) {
    int32_t* a = cv.data() + 4 * static_cast<size_t>(c - 1);
    for (int32_t k = 1; k <= vertex_count(mesh, c); ++k) {
      a[k - 1] = fvgeo_mod::fvmesh_nd_idx(mesh, mesh.cell.nd(k, c));
      if (a[k - 1] < 1 || a[k - 1] > node.NV2) first_bad = std::min(first_bad, c);
    }
  }
  if (first_bad <= nc) {
    for (int32_t k = 1, a = 0, a3 = 0; k <= vertex_count(mesh, first_bad); ++k)
      if (!vertex_of(mesh, node, first_bad, k, a, a3)) break;
    return false;
  }
  for (int32_t c = 1; c <= nc; ++c) {
    const int32_t* a = cv.data() + 4 * static_cast<size_t>(c - 1);
    for (int32_t k = 0; k < vertex_count(mesh, c); ++k) {
      n2(a[k]) += 1;
      if (!node.is3d) continue;
      const int32_t a3 = node.idx3(a[k]);
      for (int32_t j = 0; j < layers_at(mesh, node, c, a[k]); ++j) n3(a3 + j) += 1;
    }
  }
  return true;
}

void fill_vertices(const fvmesh& mesh, fvnode& node) {
  int32_t r = 1;
  for (int32_t i = 1; i <= node.NV2; ++i) {
    node.id(i) = mesh.node.id(i);
    node.NL(i) = node.is3d ? mesh.node.NL(i) : 1;
    node.NLmax = std::max(node.NLmax, node.NL(i));
    node.idx3(i) = r;
    for (int32_t k = 0; k < node.NL(i); ++k) node.idx2(r + k) = i;
    r += node.NL(i);
    node.coord(1, i) = mesh.node.x(1, i);
    node.coord(2, i) = mesh.node.x(2, i);
    node.Zb(i) = static_cast<float>(mesh.node.x(3, i));
    node.Zmesh(i) = node.Zb(i);
  }
}

/// Place each cell's entries: its angle at the vertex, in the vertex's 2D row and in the rows of
/// the layers the cell reaches, and the 2D entries' vertex-to-centroid offsets in dxy (when
/// allocated).  A row lists its cells in cell order.
bool fill_entries(const fvmesh& mesh, fvnode& node, double tol, const std::vector<int32_t>& cv,
                  fv::farray<float, 2>& dxy) {
  const int32_t nc = std::max(mesh.NC2, 0);
  // Where each cell's vertex k goes in its vertex's 2D row (slot 4 (c - 1) + k): the rows
  // filled in cell order.
  std::vector<int32_t> slot(4 * static_cast<size_t>(nc), 0);
  {
    fv::farray<int32_t> next2(node.NV2);  // entries already placed per row
    for (int32_t c = 1; c <= nc; ++c) {
      const size_t c4 = 4 * static_cast<size_t>(c - 1);
      for (int32_t k = 0; k < vertex_count(mesh, c); ++k) {
        const int32_t a = cv[c4 + static_cast<size_t>(k)];
        slot[c4 + static_cast<size_t>(k)] = node.cell2D.ptr(a) + next2(a);
        next2(a) += 1;
      }
    }
  }
  // Each cell by itself, shared by a team on a large mesh; then, in cell order, the first cell
  // missing from the id map gives the error and the odd corners before it their warnings, as one
  // pass in order would.
  enum : uint8_t { fine = 0, odd = 1, unmapped = 2 };
  std::vector<uint8_t> state(static_cast<size_t>(nc) + 1, fine);
#pragma omp parallel for schedule(static) if (nc >= team_cells)
  for (int32_t c = 1; c <= nc; ++c) {
    const int32_t n = vertex_count(mesh, c);
    if (n < 1) continue;
    const int32_t c2 = fvgeo_mod::fvmesh_cell_idx(mesh, mesh.cell.id(c));
    const int32_t c3 = fvgeo_mod::fvmesh_cell_idx(mesh, mesh.cell.id(c), node.is3d);
    if (c2 < 1 || c3 < 1) {
      state[static_cast<size_t>(c)] = unmapped;
      continue;
    }
    const size_t c4 = 4 * static_cast<size_t>(c - 1);
    double px[4], py[4], angle[4];
    for (int32_t k = 0; k < n; ++k) {
      px[k] = node.coord(1, cv[c4 + static_cast<size_t>(k)]);
      py[k] = node.coord(2, cv[c4 + static_cast<size_t>(k)]);
    }
    if (cell_angles(px, py, n, tol, c, angle, true)) state[static_cast<size_t>(c)] = odd;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t e = slot[c4 + static_cast<size_t>(k)];
      node.cell2D.idx(e) = c2;
      node.cell2D.weights(e) = static_cast<float>(angle[k]);
      if (dxy.allocated()) {
        dxy(1, e) = static_cast<float>(px[k] - mesh.cell.ctrd(1, c));
        dxy(2, e) = static_cast<float>(py[k] - mesh.cell.ctrd(2, c));
      }
    }
  }
  for (int32_t c = 1; c <= nc; ++c) {
    if (state[static_cast<size_t>(c)] == unmapped) {
      fverror_mod::fverr(construct_sub, "Cell id " + gen_string::int2str_s(mesh.cell.id(c)) +
                                            " is missing from the cell id map");
      return false;
    }
    if (state[static_cast<size_t>(c)] == odd) {
      const size_t c4 = 4 * static_cast<size_t>(c - 1);
      const int32_t n = vertex_count(mesh, c);
      double px[4], py[4], angle[4];
      for (int32_t k = 0; k < n; ++k) {
        px[k] = node.coord(1, cv[c4 + static_cast<size_t>(k)]);
        py[k] = node.coord(2, cv[c4 + static_cast<size_t>(k)]);
      }
      cell_angles(px, py, n, tol, c, angle, false);
    }
  }
  if (!node.is3d) return true;
  // The layers' rows take each cell's 2D weight, in cell order.
  fv::farray<int32_t> next3(node.NV3);
  for (int32_t c = 1; c <= nc; ++c) {
    const size_t c4 = 4 * static_cast<size_t>(c - 1);
    const int32_t c2 = fvgeo_mod::fvmesh_cell_idx(mesh, mesh.cell.id(c));
    const int32_t c3 = fvgeo_mod::fvmesh_cell_idx(mesh, mesh.cell.id(c), true);
    for (int32_t k = 0; k < vertex_count(mesh, c); ++k) {
      const int32_t a = cv[c4 + static_cast<size_t>(k)];
      const float w = node.cell2D.weights(slot[c4 + static_cast<size_t>(k)]);
      for (int32_t j = 0; j < layers_at(mesh, node, c, a); ++j) {
        const int32_t row = node.idx3(a) + j;
        const int32_t e3 = node.cell3D.ptr(row) + next3(row);
        next3(row) += 1;
        node.cell3D.idx(e3) = c3 + j;
        node.cell3D.col(e3) = c2;
        node.cell3D.weights(e3) = w;
      }
    }
  }
  return true;
}

}  // namespace

void fvnode_destruct(fvnode& node) {
  node.Uprim.deallocate();
  node.U.deallocate();
  node.Zb.deallocate();
  node.Zmesh.deallocate();
  node.coord.deallocate();
  release(node.cell3D);
  release(node.cell2D);
  node.idx3.deallocate();
  node.idx2.deallocate();
  node.NL.deallocate();
  node.id.deallocate();
  node.is3d = false;
  node.ext = false;
  node.NV2 = 0;
  node.NV3 = 0;
  node.NU = 0;
  node.NLmax = 0;
}

void fvnode_construct(fvnode& node, const fvmesh& mesh, int32_t nu, bool ext, bool vertex_states) {
  fvnode_destruct(node);
  if (!mesh.node.id.allocated()) {
    fverror_mod::fverr(construct_sub, "one or more subroutine arguments not constructed");
    return;
  }
  // Edge-length limit and margin on the angle cosines; coordinates are radians on the sphere.
  const double tol = fvglobal_mod::spherical ? 1e-10 : 1e-4;

  node.NV2 = mesh.NV2;
  node.NV3 = ext && fvglobal_mod::external_mode_2d ? mesh.NV2 : mesh.NV3;
  node.is3d = node.NV2 < node.NV3;
  if (!node.is3d) node.NV3 = node.NV2;
  node.ext = ext;
  node.NU = nu;
  node.NLmax = 0;
  if (node.is3d) {
    int64_t total = 0;
    for (int32_t i = 1; i <= node.NV2; ++i) total += mesh.node.NL(i);
    if (total != node.NV3) {
      fverror_mod::fverr(construct_sub, "Node layer counts add up to " + gen_string::int2str_s(total) +
                                            ", not to the mesh's " + gen_string::int2str_s(node.NV3) +
                                            " 3D nodes");
      return;
    }
  }

  const bool with_u = fvglobal_mod::spat_order[0] > 1;
  const bool with_uprim = fvglobal_mod::incl_visc || with_u || vertex_states;
  fv::farray<int32_t> n2, n3;
  std::vector<int32_t> cv;
  // Vertex-to-centroid offsets of the 2D entries: they make the weights of a depth-averaged mesh
  // linear (normalise) and serve nothing after.
  fv::farray<float, 2> dxy;
  try {
    node.id.allocate(node.NV2);
    node.NL.allocate(node.NV2);
    node.idx2.allocate(node.NV3);
    node.idx3.allocate(node.NV2);
    node.coord.allocate(2, node.NV2);
    node.Zb.allocate(node.NV2);
    node.Zmesh.allocate(node.NV2);
    fill_vertices(mesh, node);  // the NL counts bound the layers a cell may reach
    if (!count_entries(mesh, node, n2, n3, cv)) return;
    int64_t s2 = 0, s3 = 0;
    for (int64_t v = 1; v <= n2.size(); ++v) s2 += n2(v);
    for (int64_t v = 1; v <= n3.size(); ++v) s3 += n3(v);
    allocate_list(node.cell2D, node.NV2, static_cast<int32_t>(s2), false);
    if (node.is3d) allocate_list(node.cell3D, node.NV3, static_cast<int32_t>(s3), true);
    if (with_u) node.U.allocate(node.NU, node.NV3);
    if (with_uprim) node.Uprim.allocate(node.NU, node.NV3);
    set_rows(node.cell2D, n2);
    if (node.is3d) set_rows(node.cell3D, n3);
    if (!node.is3d) dxy.allocate(2, static_cast<int32_t>(s2));
    if (!fill_entries(mesh, node, tol, cv, dxy)) return;  // its row counters are allocated too
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "allocate error");
    return;
  }
  // Layered records keep the angle weights: their vertex values place the layers of the result
  // files and the columns' vertex ranges, and with the linear weights a sigma-layered dam break
  // onto a dry slope on right triangles ran away at the wet front.
  const std::vector<std::array<double, 2>> tangents =
      node.is3d ? std::vector<std::array<double, 2>>{} : boundary_tangents(mesh, node, cv);
  normalise(node.cell2D, node, true, tangents, dxy);
  if (node.is3d) normalise(node.cell3D, node, false, tangents, dxy);
}

// Per-step values ----------------------------------------------------------------------------

namespace {

/// out(:, i) = mean of values(:, c) over the wet cells c of row i, weighted; the loop is shared
/// statically among the calling threads, without a barrier of its own.  The order of the sums is
/// that of the library's CPU kernel, so both give the same bits.
template <int NUC>
void wet_means_rows(float* const* outs, const float* const* vals, int nout, const fvnode_cell_typ& rows, int32_t n,
                    int64_t nun_rt, int64_t nuc, const float* depth) {
  const int64_t nun = NUC > 0 ? NUC : nun_rt;
  const int64_t nm = std::min(nun, nuc);
  const float hdry = fvglobal_mod::hdry;
  const int32_t* ptr = rows.ptr.data();
  const int32_t* nvc = rows.NVC.data();
  const int32_t* idx = rows.idx.data();
  const float* w = rows.weights.data();
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= n; ++i) {
    for (int o = 0; o < nout; ++o) {
      float* ui = outs[o] + (i - 1) * nun;
      for (int64_t m = 0; m < nun; ++m) ui[m] = 0.0f;
    }
    float s = 0.0f;
    int64_t r0 = -1;  // the first wet cell's row: the values' differences from it are summed
    const int32_t e0 = ptr[i - 1];
    for (int32_t e = e0; e < e0 + nvc[i - 1]; ++e) {
      const int64_t c0 = (static_cast<int64_t>(idx[e - 1]) - 1) * nuc;
      if (depth[c0] > hdry) {
        const float we = w[e - 1];
        if (!(s > 0.0f)) r0 = c0;
        s = s + we;
        for (int o = 0; o < nout; ++o) {
          float* ui = outs[o] + (i - 1) * nun;
          const float* val = vals[o];
          for (int64_t m = 0; m < nm; ++m) ui[m] = ui[m] + we * (val[c0 + m] - val[r0 + m]);
        }
      }
    }
    if (s > 0.0f) {
      for (int o = 0; o < nout; ++o) {
        float* ui = outs[o] + (i - 1) * nun;
        const float* val = vals[o];
        for (int64_t m = 0; m < nun; ++m) ui[m] = (m < nm ? val[r0 + m] : 0.0f) + ui[m] / s;
      }
    }
  }
}

/// wet_means_rows for two outputs of three values each from cells of three values: each output's
/// sums in the lanes of one four-value vector (the fourth lane takes the value after the row and
/// serves nothing), the same operations in the same order lane by lane; a shared loop over the
/// team.  A row whose four values would reach past the cells' values (rows4: the rows read with
/// the value after them) takes its fourth as zero.
void wet_means_rows_2x3(float* const* outs, const float* const* vals, const fvnode_cell_typ& rows, int32_t n,
                        const float* depth, int64_t rows4) {
  using v4 = float __attribute__((vector_size(16)));
  // the same at any address, for loads and stores of a row and the value after it
  using v4u = float __attribute__((vector_size(16), aligned(4), may_alias));
  const float hdry = fvglobal_mod::hdry;
  const int32_t* ptr = rows.ptr.data();
  const int32_t* nvc = rows.NVC.data();
  const int32_t* idx = rows.idx.data();
  const float* w = rows.weights.data();
  float *out0 = outs[0], *out1 = outs[1];
  const float *val0 = vals[0], *val1 = vals[1];
  const auto row = [rows4](const float* p, int64_t c) {
    const float* r = p + 3 * c;
    return c < rows4 ? v4(*reinterpret_cast<const v4u*>(r)) : v4{r[0], r[1], r[2], 0.0f};
  };
#if defined(RAVLEN_MEANS_AVX2)
  const bool lanes = fv::avx2_lanes();
#else
  constexpr bool lanes = false;
#endif
  const means8_arrays a8{.ptr = ptr, .nvc = nvc, .idx = idx, .w = w, .val0 = val0, .val1 = val1,
                         .out0 = out0, .out1 = out1, .rows4 = rows4, .hdry = hdry};
  static fv::share_site site;
  fv::shared_loop<int32_t>(site, 1, n, 256, [&](int32_t i0, int32_t i1) {
    // both sets in one eight-value vector where the processor allows (the same operations)
    if (lanes && val0 == depth) return wet_means8(a8, i0, i1);
    for (int32_t i = i0; i <= i1; ++i) {
      v4 a = {}, b = {}, ra = {}, rb = {};  // sums of the differences from the first wet cell's rows
      float s = 0.0f;
      const int32_t e0 = ptr[i - 1], e1 = e0 + nvc[i - 1];
      for (int32_t e = e0; e < e1; ++e) {
        const int64_t c = static_cast<int64_t>(idx[e - 1]) - 1;
        if (depth[3 * c] > hdry) {
          const float we = w[e - 1];
          const v4 p = row(val0, c), q = row(val1, c);
          if (!(s > 0.0f)) {
            ra = p;
            rb = q;
          }
          s = s + we;
          a = a + we * (p - ra);
          b = b + we * (q - rb);
        }
      }
      if (s > 0.0f) {
        a = ra + a / s;
        b = rb + b / s;
      }
      // the fourth value onto the next vertex's first, which that vertex sets after, within the
      // thread's own rows
      float* u0 = out0 + static_cast<int64_t>(i - 1) * 3;
      float* u1 = out1 + static_cast<int64_t>(i - 1) * 3;
      if (i < i1) {
        *reinterpret_cast<v4u*>(u0) = a;
        *reinterpret_cast<v4u*>(u1) = b;
      } else {
        u0[0] = a[0], u0[1] = a[1], u0[2] = a[2];
        u1[0] = b[0], u1[1] = b[1], u1[2] = b[2];
      }
    }
  });
}

/// outs[o](:, i) = mean of vals[o](:, c) over the wet cells c of row i, weighted, for one or two
/// outputs of the same layout in one pass over the rows, shared among the calling threads and
/// closed by the caller's barrier (two outputs of three values: a shared loop, which begins with
/// a barrier; otherwise a static share without one).  The order of the sums is that of the
/// library's CPU kernel, so both give the same bits.
void wet_means(float* const* outs, const float* const* vals, int nout, int64_t nun, const fvnode_cell_typ& rows,
               int32_t n, const cell_fields& cell) {
  const int64_t nuc = cell.NU;
  if (nun == 3 && nuc == 3 && nout == 2) {
    // rows read as four values only within the cells' own arrays (other values: rows of three)
    const bool cells_own = (vals[0] == cell.U.data() || vals[0] == cell.Uprim.data()) &&
                           (vals[1] == cell.U.data() || vals[1] == cell.Uprim.data());
    const int64_t values = static_cast<int64_t>(std::min(cell.U.size(), cell.Uprim.size()));
    wet_means_rows_2x3(outs, vals, rows, n, cell.U.data(), cells_own ? (values - 1) / 3 : 0);
  } else if (nun == 3 && nuc == 3) {
    wet_means_rows<3>(outs, vals, nout, rows, n, nun, nuc, cell.U.data());
  } else {
    wet_means_rows<0>(outs, vals, nout, rows, n, nun, nuc, cell.U.data());
  }
}

void wet_means(fv::farray<float, 2>& out, const fvnode_cell_typ& rows, int32_t n, const cell_fields& cell,
               std::span<const float> values) {
  float* outs[1] = {out.data()};
  const float* vals[1] = {values.data()};
  wet_means(outs, vals, 1, out.extent(1), rows, n, cell);
}

}  // namespace

void fvnode_setu(fvnode& node, const cell_fields& cell) {
  const fvnode_cell_typ& l = fvnode_type::fvnode_rows3d(node);
  // The library kernel lays the vertex values out with the cells' vector length, so it serves
  // only records built with that length.
  const bool same_nu = node.NU == cell.NU;
  const bool both = node.U.allocated() && !cell.U.empty() && node.Uprim.allocated() && !cell.Uprim.empty() &&
                    !ravlen_fvc::fvckernelactive(301) && !ravlen_fvc::fvckernelactive(302) &&
                    node.U.extent(1) == node.Uprim.extent(1);
  if (both) {
    // Both means in one pass over the rows: the same sums, half the index and depth reads.
    float* outs[2] = {node.U.data(), node.Uprim.data()};
    const float* vals[2] = {cell.U.data(), cell.Uprim.data()};
    wet_means(outs, vals, 2, node.U.extent(1), l, node.NV3, cell);
  } else if (node.U.allocated() && !cell.U.empty()) {
    if (ravlen_fvc::fvckernelactive(301) && same_nu) {
      fvcNodeSetu(node.U.data(), l.ptr.data(), l.NVC.data(), l.idx.data(), l.weights.data(), cell.U.data(),
                  &cell.NU, &node.NV3);
    } else {
      wet_means(node.U, l, node.NV3, cell, cell.U);
    }
  }
  if (!both && node.Uprim.allocated() && !cell.U.empty() && !cell.Uprim.empty()) {
    if (ravlen_fvc::fvckernelactive(302) && same_nu) {
      fvcNodeSetuprim(node.Uprim.data(), l.ptr.data(), l.NVC.data(), l.idx.data(), l.weights.data(),
                      cell.U.data(), cell.Uprim.data(), &cell.NU, &node.NV3);
    } else {
      wet_means(node.Uprim, l, node.NV3, cell, cell.Uprim);
    }
  }
#pragma omp barrier
}

void fvnode_update_bathy(fvnode& node, const cell_fields& cell) {
  if (!node.Zb.allocated() || cell.Zb.empty()) return;
  const fvnode_cell_typ& l = node.cell2D;
  if (ravlen_fvc::fvckernelactive(303)) {
    fvcNodeUpdateBathy(node.Zb.data(), l.ptr.data(), l.NVC.data(), l.idx.data(), l.weights.data(),
                       cell.Zb.data(), &node.NV2);
    return;
  }
#pragma omp single
  {
    for (int32_t i = 1; i <= node.NV2; ++i) {
      float s = 0.0f, sz = 0.0f;
      const int32_t e0 = l.ptr(i);
      for (int32_t e = e0; e < e0 + l.NVC(i); ++e) {
        s = s + l.weights(e);
        sz = sz + l.weights(e) * cell.Zb[static_cast<size_t>(l.idx(e) - 1)];
      }
      node.Zb(i) = s > 0.0f ? sz / s : 0.0f;
    }
  }
}

void fvnode_copy_bathy(fvnode& dst, const fvnode& src) {
  if (!dst.Zb.allocated() || !src.Zb.allocated()) return;
  // The library copies as many values as the source holds; a shorter destination takes the
  // host copy, which resizes it.
  if (ravlen_fvc::fvckernelactive(4) && dst.Zb.size() == src.Zb.size()) {
    const int32_t first = 1, last = static_cast<int32_t>(src.Zb.size());
    fvcVectorCopy(dst.Zb.data(), src.Zb.data(), &first, &last);
    return;
  }
#pragma omp single
  dst.Zb = src.Zb;
}

}  // namespace fvnode_mod
