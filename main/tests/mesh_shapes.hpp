// Meshes of a rectangular basin in the shapes users make them: square quadrilaterals, squares
// cut into right triangles along either diagonal, equilateral triangles, a Delaunay
// triangulation of scattered points, quadrilaterals beside triangles, and a mesh with a few very
// thin cells.  Written as .2dm text with the bed level of each node from a function of (x, y).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

enum class shape { quads, right_sw, right_se, alternating, equilateral, delaunay, mixed, thin };

inline const char* shape_name(shape s) {
  switch (s) {
    case shape::quads: return "Quads";
    case shape::right_sw: return "RightTrianglesSWtoNE";
    case shape::right_se: return "RightTrianglesSEtoNW";
    case shape::alternating: return "RightTrianglesAlternating";
    case shape::equilateral: return "EquilateralTriangles";
    case shape::delaunay: return "DelaunayScattered";
    case shape::mixed: return "QuadsAndTriangles";
    case shape::thin: return "ThinCells";
  }
  return "?";
}

/// A plane mesh: node coordinates and cells of 3 or 4 node indices (0-based, anticlockwise).
struct plan_mesh {
  using xy = std::array<double, 2>;
  std::vector<xy> nodes;
  std::vector<std::vector<int>> cells;

  struct cell {
    double x, y, area;  ///< centroid [m], plan area [m2]
  };
  /// Centroid and area of every cell, in cell order.
  std::vector<cell> geometry() const {
    std::vector<cell> g;
    g.reserve(cells.size());
    for (const auto& c : cells) {
      double a = 0.0, cx = 0.0, cy = 0.0;
      for (size_t k = 0; k < c.size(); ++k) {
        const xy& p = nodes[static_cast<size_t>(c[k])];
        const xy& q = nodes[static_cast<size_t>(c[(k + 1) % c.size()])];
        const double w = p[0] * q[1] - q[0] * p[1];
        a += w;
        cx += (p[0] + q[0]) * w;
        cy += (p[1] + q[1]) * w;
      }
      g.push_back({cx / (3.0 * a), cy / (3.0 * a), 0.5 * a});
    }
    return g;
  }

  /// The .2dm text: E3T/E4Q cards (material 1), then the nodes with their bed levels zb(x, y).
  std::string text(const std::function<double(double, double)>& zb) const {
    std::ostringstream s;
    s << "MESH2D\n";
    for (size_t k = 0; k < cells.size(); ++k) {
      s << (cells[k].size() == 3 ? "E3T " : "E4Q ") << k + 1;
      for (int n : cells[k]) s << ' ' << n + 1;
      s << " 1\n";
    }
    s.precision(12);
    for (size_t k = 0; k < nodes.size(); ++k)
      s << "ND " << k + 1 << ' ' << nodes[k][0] << ' ' << nodes[k][1] << ' ' << zb(nodes[k][0], nodes[k][1]) << '\n';
    return s.str();
  }
};

namespace shapes_detail {

// Twice the signed area of the triangle p, q, r (positive when anticlockwise).
inline double cross(const plan_mesh::xy& p, const plan_mesh::xy& q, const plan_mesh::xy& r) {
  return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
}

// Positive when s lies inside the circumcircle of the anticlockwise triangle p, q, r.
inline double incircle(const plan_mesh::xy& p, const plan_mesh::xy& q, const plan_mesh::xy& r,
                       const plan_mesh::xy& s) {
  const double ax = p[0] - s[0], ay = p[1] - s[1], bx = q[0] - s[0], by = q[1] - s[1];
  const double cx = r[0] - s[0], cy = r[1] - s[1];
  return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
         (cx * cx + cy * cy) * (ax * by - bx * ay);
}

// Lawson's edge flips until every interior edge is locally Delaunay, which makes the
// triangulation the Delaunay triangulation of its nodes (Lawson 1977).
inline void make_delaunay(plan_mesh& m) {
  for (int pass = 0; pass < 1000; ++pass) {
    std::map<std::pair<int, int>, std::pair<int, int>> edge;  // directed edge -> (triangle, slot)
    for (size_t t = 0; t < m.cells.size(); ++t)
      for (int k = 0; k < 3; ++k) edge[{m.cells[t][k], m.cells[t][(k + 1) % 3]}] = {static_cast<int>(t), k};
    bool flipped = false;
    std::vector<bool> touched(m.cells.size(), false);
    for (const auto& [e, tk] : edge) {
      const auto other = edge.find({e.second, e.first});
      if (other == edge.end() || e.first > e.second) continue;
      const int t1 = tk.first, t2 = other->second.first;
      if (touched[static_cast<size_t>(t1)] || touched[static_cast<size_t>(t2)]) continue;
      const int p = e.first, q = e.second;
      const int r = m.cells[static_cast<size_t>(t1)][(tk.second + 2) % 3];
      const int s = m.cells[static_cast<size_t>(t2)][(other->second.second + 2) % 3];
      const auto& n = m.nodes;
      if (incircle(n[p], n[q], n[r], n[s]) <= 1e-9) continue;
      m.cells[static_cast<size_t>(t1)] = {p, s, r};
      m.cells[static_cast<size_t>(t2)] = {s, q, r};
      touched[static_cast<size_t>(t1)] = touched[static_cast<size_t>(t2)] = true;
      flipped = true;
    }
    if (!flipped) return;
  }
  throw std::runtime_error("edge flips did not end");
}

// Triangles between two rows of nodes, advancing on the row whose next node lies further west
// (the strip of an equilateral mesh).
inline void strip(plan_mesh& m, const std::vector<int>& below, const std::vector<int>& above) {
  size_t i = 0, k = 0;
  while (i + 1 < below.size() || k + 1 < above.size()) {
    const bool on_below = k + 1 >= above.size() ||
                          (i + 1 < below.size() && m.nodes[below[i + 1]][0] < m.nodes[above[k + 1]][0]);
    if (on_below) {
      m.cells.push_back({below[i], below[i + 1], above[k]});
      ++i;
    } else {
      m.cells.push_back({below[i], above[k + 1], above[k]});
      ++k;
    }
  }
}

// A lattice of columns at the x positions xs and rows at the y positions ys; cut(i) tells how
// column i is cut: 0 quadrilaterals, 1 triangles along the SW-NE diagonal, 2 along SE-NW.
inline plan_mesh lattice(const std::vector<double>& xs, const std::vector<double>& ys, const std::function<int(int)>& cut) {
  plan_mesh m;
  const int nx = static_cast<int>(xs.size()) - 1, ny = static_cast<int>(ys.size()) - 1;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) m.nodes.push_back({xs[static_cast<size_t>(i)], ys[static_cast<size_t>(j)]});
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      switch (cut(i)) {
        case 0: m.cells.push_back({a, b, c, d}); break;
        case 1:
          m.cells.push_back({a, b, c});
          m.cells.push_back({a, c, d});
          break;
        default:
          m.cells.push_back({a, b, d});
          m.cells.push_back({b, c, d});
      }
    }
  }
  return m;
}

inline std::vector<double> even(double from, double length, int n) {
  std::vector<double> v;
  for (int k = 0; k <= n; ++k) v.push_back(from + length * k / n);
  return v;
}

}  // namespace shapes_detail

/// A basin width by height [m] with its south-west corner at (x0, y0), of cells about d [m]
/// across, in the given shape.  Equilateral rows of height d·sqrt(3)/2 fill the height as
/// nearly as whole rows can, every cell equilateral: the east and west walls zigzag (half
/// triangles there would set the step and leave the equilateral cells below their own limit).
inline plan_mesh make_mesh(shape s, double width, double height, double d, double x0, double y0) {
  using namespace shapes_detail;
  const int nx = static_cast<int>(std::lround(width / d)), ny = static_cast<int>(std::lround(height / d));
  const std::vector<double> xs = even(x0, width, nx), ys = even(y0, height, ny);
  switch (s) {
    case shape::quads: return lattice(xs, ys, [](int) { return 0; });
    case shape::right_sw: return lattice(xs, ys, [](int) { return 1; });
    case shape::right_se: return lattice(xs, ys, [](int) { return 2; });
    case shape::alternating: {
      // the diagonals alternate from square to square (the union-jack pattern): the SW-NE cut of
      // a lattice, each square whose column and row differ in parity cut the other way
      plan_mesh m = lattice(xs, ys, [](int) { return 1; });
      for (int j = 0; j < ny; ++j) {
        for (int i = (j + 1) % 2; i < nx; i += 2) {
          const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
          const size_t k = 2 * static_cast<size_t>(j * nx + i);
          m.cells[k] = {a, b, d};
          m.cells[k + 1] = {b, c, d};
        }
      }
      return m;
    }
    case shape::mixed: return lattice(xs, ys, [nx](int i) { return i < nx / 2 ? 0 : 1; });
    case shape::thin: {
      // Two columns split into a wide one and a thin one: in the west part a column of
      // quadrilaterals a tenth of a cell wide (aspect 10), in the east one a fifth of a cell wide
      // cut into slivers (aspect 5, angles of 11 degrees).  Both have about the same CFL length,
      // so either may set the step.
      const int q = nx / 3, t = (2 * nx) / 3;
      std::vector<double> x2;
      for (int i = 0; i <= nx; ++i) {
        x2.push_back(xs[static_cast<size_t>(i)]);
        if (i == q) x2.push_back(xs[static_cast<size_t>(i)] + 0.1 * d);
        if (i == t) x2.push_back(xs[static_cast<size_t>(i)] + 0.2 * d);
      }
      const int thin_tri = t + 1;  // index of the thin column of the east split
      return lattice(x2, ys, [thin_tri](int i) { return i == thin_tri ? 1 : 0; });
    }
    case shape::equilateral: {
      const double h = d * std::sqrt(3.0) / 2.0;
      const int rows = std::max(1, static_cast<int>(std::lround(height / h)));
      plan_mesh m;
      std::vector<std::vector<int>> row(static_cast<size_t>(rows) + 1);
      for (int j = 0; j <= rows; ++j) {
        const double y = y0 + j * h;
        auto add = [&](double x) {
          row[static_cast<size_t>(j)].push_back(static_cast<int>(m.nodes.size()));
          m.nodes.push_back({x, y});
        };
        if (j % 2 == 0) {
          for (int i = 0; i <= nx; ++i) add(x0 + i * d);
        } else {
          for (int i = 0; i < nx; ++i) add(x0 + (i + 0.5) * d);
        }
      }
      for (int j = 0; j < rows; ++j) strip(m, row[static_cast<size_t>(j)], row[static_cast<size_t>(j) + 1]);
      return m;
    }
    case shape::delaunay: {
      // Points scattered about a lattice by up to a quarter of a cell (a fixed pseudo-random
      // sequence, the same on every machine), those of the walls along the wall only, the
      // corners fixed; triangulated, then flipped to the Delaunay triangulation.
      uint64_t state = 0x9E3779B97F4A7C15ull;
      auto jitter = [&state, d]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.5 * d;
      };
      plan_mesh m = lattice(xs, ys, [](int) { return 1; });
      for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
          const double ex = jitter(), ey = jitter();
          auto& p = m.nodes[static_cast<size_t>(j * (nx + 1) + i)];
          if (i > 0 && i < nx) p[0] += ex;
          if (j > 0 && j < ny) p[1] += ey;
        }
      }
      for (const auto& c : m.cells)
        if (cross(m.nodes[c[0]], m.nodes[c[1]], m.nodes[c[2]]) <= 0.0) throw std::runtime_error("inverted triangle");
      make_delaunay(m);
      return m;
    }
  }
  return {};
}

}  // namespace e2e
