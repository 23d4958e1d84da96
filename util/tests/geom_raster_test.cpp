// Polygons onto regular grids: the node fill against an independent node count, value writing,
// the TIN-outline cells against an independent overlap test, the frame transform and cell points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "util/geom_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace geom_mod;
using ::testing::ExitedWithCode;

using ring = std::vector<std::array<double, 2>>;

// The vertex list of one ring (closed, then its second vertex repeated), in single precision.
struct flist {
  std::vector<float> x, y;
  // One-based position of the closing vertex. A four-cornered ring stores 6 entries in x and y and
  // has pe = {5}.
  std::vector<int32_t> pe;
};

// The ring comes without its closing vertex and must not be empty, since its first corner is read
// back to close it. Rounding to float happens here, so the fill and the reference see the same
// polygon.
flist make(const ring& r) {
  flist v;
  for (const auto& p : r) {
    v.x.push_back(static_cast<float>(p[0]));
    v.y.push_back(static_cast<float>(p[1]));
  }
  v.x.push_back(v.x[0]);
  v.y.push_back(v.y[0]);
  // Read after the closing vertex and before the extra copy, the size equals the position that pe
  // needs; one push later it would be one too high.
  v.pe.push_back(static_cast<int32_t>(v.x.size()));
  v.x.push_back(v.x[1]);
  v.y.push_back(v.y[1]);
  return v;
}

// Even-odd rule: a ray runs from the point towards larger x, and an edge it meets flips the
// answer. For the square (1,1) to (3,3), the point (2,2) meets the right side alone and is inside,
// while (0,2) meets both sides and ends up outside. On the boundary, x = 1 counts as inside and x
// = 3 as outside.
bool reference_inside(const flist& v, double px, double py) {
  bool in = false;
  const size_t n = v.x.size() - 2;  // the ring without its closing vertex and the extra copy
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = v.x[i], yi = v.y[i], xj = v.x[j], yj = v.y[j];
    // A vertex level with the point counts as below it, so a ray through a vertex is not counted
    // twice when the outline passes through there. Horizontal edges fail the first test, which
    // keeps the divisor yj - yi from being zero.
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Corners sit at equal angles around the centre with random distances, so for the 4 or more
// corners used here the outline does not cross itself. The ring is left open for make to close.
ring star(std::mt19937& g, double cx, double cy, double rmin, double rmax, int n) {
  std::uniform_real_distribution<double> r(rmin, rmax);
  ring out;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::acos(-1.0) * k / n, rr = r(g);
    out.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return out;
}

struct grids {
  fv::farray<int8_t, 2> mask, cnt;
  fv::farray<int32_t, 2> ig;
  fv::farray<float, 2> rg;
  grids(int nrow, int ncol) : mask(nrow, ncol), cnt(nrow, ncol), ig(nrow, ncol), rg(nrow, ncol) {}
};

TEST(GridFill, TheNodesOfASquareAreItsInteriorAndItsRightAndTopSides) {
  grids g(10, 10);
  const flist sq = make({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
  fill_settings st;
  st.rm = st.cm = 1;
  grid_window w;
  // With a spacing of 1, node (j, i) lies at x = i, y = j. The nodes at 2 and 3 are set in both
  // directions: 3 is on the right or top side and counts, 1 is on the left or bottom side and does
  // not. The window is wider than that and reaches 4.
  const int32_t count = fill_grid_inside_polygon(g.mask, g.cnt, g.ig, g.rg, 10, 10, 1.0f, 1.0f, st, w, sq.x, sq.y, {}, sq.pe);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(w.j1, 2);
  EXPECT_EQ(w.j2, 4);
  EXPECT_EQ(w.i1, 2);
  EXPECT_EQ(w.i2, 4);
  for (int j = 1; j <= 10; ++j)
    for (int i = 1; i <= 10; ++i)
      EXPECT_EQ(g.mask(j, i), (j == 2 || j == 3) && (i == 2 || i == 3) ? 1 : 0) << j << "," << i;
}

TEST(GridFill, RandomPolygonsSetExactlyTheNodesAnIndependentCountFindsInside) {
  std::mt19937 gen(77);
  const int nrow = 60, ncol = 50;
  const float dx = 0.37f, dy = 0.53f;
  for (int shape = 0; shape < 25; ++shape) {
    const flist p = make(star(gen, 9.0, 15.0, 2.0, 8.0, 4 + shape % 13));
    grids g(nrow, ncol);
    fill_settings st;
    st.rm = st.cm = 1;
    grid_window w;
    const int32_t count = fill_grid_inside_polygon(g.mask, g.cnt, g.ig, g.rg, nrow, ncol, dx, dy, st, w, p.x, p.y, {}, p.pe);
    // The same polygon through the double-precision fill.
    const std::vector<double> xd(p.x.begin(), p.x.end()), yd(p.y.begin(), p.y.end());
    // A second set of arrays, so that flags left by the single-precision fill cannot hide a node
    // the double one misses.
    grids g8(nrow, ncol);
    const int32_t count8 = fill_grid_inside_polygon_8(g8.mask, g8.cnt, g8.ig, g8.rg, nrow, ncol, dx, dy, st, w, xd, yd,
                                                      {}, p.pe);
    int32_t expected = 0;
    for (int j = 1; j <= nrow; ++j) {
      for (int i = 1; i <= ncol; ++i) {
        // Node positions are multiplied in float and then widened, so the reference tests the
        // rounded position i * dx rather than a slightly different double product.
        const bool in = reference_inside(p, static_cast<double>(static_cast<float>(i) * dx),
                                         static_cast<double>(static_cast<float>(j) * dy));
        expected += in ? 1 : 0;
        ASSERT_EQ(g.mask(j, i) == 1, in) << "shape " << shape << " node " << j << "," << i;
        ASSERT_EQ(g8.mask(j, i) == 1, in) << "shape " << shape << " node " << j << "," << i << " (double)";
      }
    }
    EXPECT_EQ(count, expected) << "shape " << shape;
    EXPECT_EQ(count8, expected) << "shape " << shape;
    // Keeps the counts from agreeing merely because nothing was inside.
    EXPECT_GT(expected, 0);
  }
}

TEST(GridFill, ValuesAreWrittenAddedOrInterpolatedAtTheNodesSet) {
  const flist tri = make({{0.5, 0.5}, {6.5, 0.5}, {0.5, 6.5}});
  const std::vector<float> z = {1.0f, 7.0f, 1.0f};  // z = u + 0.5 at u = 0.5..6.5
  grids g(8, 8);
  fill_settings st;
  st.assign = true;
  grid_window w;
  // Counted by columns, u = 1 allows v from 1 to 6, u = 2 from 1 to 5, down to one node at u = 6:
  // 6 + 5 + 4 + 3 + 2 + 1 = 21.
  const int32_t n = fill_grid_inside_polygon(g.mask, g.cnt, g.ig, g.rg, 8, 8, 1.0f, 1.0f, st, w, tri.x, tri.y, z, tri.pe);
  EXPECT_EQ(n, 21) << "nodes with 1 <= u, v and u + v <= 7 (those on the long side included)";
  for (int j = 1; j <= 8; ++j)
    for (int i = 1; i <= 8; ++i)
      if (g.mask(j, i) == 1) {
        EXPECT_NEAR(g.rg(j, i), i + 0.5f, 1e-5f) << j << "," << i;
      }

  // A square does not interpolate: it flags and writes nothing.
  grids s(8, 8);
  const flist sq = make({{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 3.5}});
  fill_grid_inside_polygon(s.mask, s.cnt, s.ig, s.rg, 8, 8, 1.0f, 1.0f, st, w, sq.x, sq.y, z, sq.pe);
  EXPECT_EQ(s.mask(2, 2), 1);
  EXPECT_EQ(s.rg(2, 2), 0.0f);

  st.how.is_integer = true;
  st.how.value = 2.5f;
  fill_grid_inside_polygon(s.mask, s.cnt, s.ig, s.rg, 8, 8, 1.0f, 1.0f, st, w, sq.x, sq.y, {}, sq.pe);
  // The value 2.5 is rounded to 3 before it is stored. The call above writes 3 and the next one
  // adds 3, hence 6; adding first and rounding later would give 5.
  st.how.add = true;
  fill_grid_inside_polygon(s.mask, s.cnt, s.ig, s.rg, 8, 8, 1.0f, 1.0f, st, w, sq.x, sq.y, {}, sq.pe);
  EXPECT_EQ(s.ig(3, 3), 6);
  // Puts how back to its defaults, dropping is_integer and add, so the constant goes to the real
  // array. The flag assign is still on from the triangle.
  st.how = apply_value{};
  st.how.is_constant = true;
  st.how.value = 1.5f;
  fill_grid_inside_polygon(s.mask, s.cnt, s.ig, s.rg, 8, 8, 1.0f, 1.0f, st, w, sq.x, sq.y, {}, sq.pe);
  EXPECT_EQ(s.rg(1, 1), 1.5f);
  EXPECT_EQ(s.rg(4, 4), 0.0f);
}

TEST(GridFill, WithoutResetMasksGatherAndAPolygonOffTheGridTouchesNothing) {
  grids g(10, 10);
  fill_settings st;
  grid_window w;
  const flist a = make({{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}});
  const flist b = make({{5.5, 5.5}, {6.5, 5.5}, {6.5, 6.5}, {5.5, 6.5}});
  EXPECT_EQ(fill_grid_inside_polygon(g.mask, g.cnt, g.ig, g.rg, 10, 10, 1, 1, st, w, a.x, a.y, {}, a.pe), 4);
  // With reset off, flags of the earlier polygon stay in the mask, but the returned count covers
  // the current polygon alone: 1, not 5.
  st.reset = false;
  EXPECT_EQ(fill_grid_inside_polygon(g.mask, g.cnt, g.ig, g.rg, 10, 10, 1, 1, st, w, b.x, b.y, {}, b.pe), 1);
  EXPECT_EQ(g.mask(1, 1) + g.mask(6, 6), 2);
  const flist left = make({{-9, 1}, {-5, 1}, {-5, 3}, {-9, 3}});
  grids e(10, 10);
  EXPECT_EQ(fill_grid_inside_polygon(e.mask, e.cnt, e.ig, e.rg, 10, 10, 1, 1, st, w, left.x, left.y, {}, left.pe), 0);
  // An empty window is told by i2 < i1, so a loop from i1 to i2 makes no pass.
  EXPECT_LT(w.i2, w.i1);
  for (int j = 1; j <= 10; ++j)
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(e.mask(j, i) + e.cnt(j, i), 0);
}

class GridFaultTest : public utiltest::UtilTest {};

TEST_F(GridFaultTest, AnAbsentArrayThatASettingNeedsEndsTheRun) {
  fv::farray<int8_t, 2> mask(5, 5), cnt(5, 5);
  const flist sq = make({{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}});
  fill_settings st;
  grid_window w;
  EXPECT_EQ(fill_grid_inside_polygon_op(mask, cnt, 5, 5, 1, 1, st, w, sq.x, sq.y, sq.pe), 4) << "masks alone";
  st.assign = true;
  st.how.is_integer = true;
  const std::string out = dir_.file("child.out");
  // The run ends in a child process and its message is looked up in the file, so the empty pattern
  // leaves stderr unchecked.
  EXPECT_EXIT(utiltest::in_child(out, dir_, "",
                                 [&] { fill_grid_inside_polygon_op(mask, cnt, 5, 5, 1, 1, st, w, sq.x, sq.y, sq.pe); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("Should not be here!! Trying to modify an undifined array 'ig' in subroutine "
                                          "fill_grid_inside_polygon_op."),
            std::string::npos);
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [] { geom_rl_cell_coords(1, 1, 0, 0, 0, 0, 1, 0, "X", {}, {}); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("should not be here [geom_rl_cell_coords].  Contact support@ravlenfv.org."),
            std::string::npos);
}

// Whether the closed cell rectangle and the closed polygon share a point.
bool overlaps(const flist& p, double x0, double y0, double x1, double y1) {
  // Three tests cover the ways to overlap. A polygon lying wholly in the cell is found by its
  // vertices, a cell lying wholly in the polygon by its centre, and the remaining cases by an edge
  // of one meeting a side of the other.
  const size_t n = p.x.size() - 2;
  for (size_t k = 0; k < n; ++k)
    if (p.x[k] >= x0 && p.x[k] <= x1 && p.y[k] >= y0 && p.y[k] <= y1) return true;
  if (reference_inside(p, 0.5 * (x0 + x1), 0.5 * (y0 + y1))) return true;
  const double rx[5] = {x0, x1, x1, x0, x0}, ry[5] = {y0, y0, y1, y1, y0};
  auto cross = [](double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  };
  for (size_t k = 0; k < n; ++k) {
    const double ax = p.x[k], ay = p.y[k], bx = p.x[k + 1], by = p.y[k + 1];
    for (int s = 0; s < 4; ++s) {
      const double d1 = cross(ax, ay, bx, by, rx[s], ry[s]), d2 = cross(ax, ay, bx, by, rx[s + 1], ry[s + 1]);
      const double d3 = cross(rx[s], ry[s], rx[s + 1], ry[s + 1], ax, ay);
      const double d4 = cross(rx[s], ry[s], rx[s + 1], ry[s + 1], bx, by);
      // Segments meet when the ends of either lie on different sides of the other. For the edge
      // (0,0)-(2,0) and the side (1,-1)-(1,1), d1 to d4 are -2, 2, 2, -2 and both products are -4.
      // Zero is accepted too, so touching counts as overlap.
      if (d1 * d2 <= 0 && d3 * d4 <= 0) return true;
    }
  }
  return false;
}

TEST(TinCells, TheCellsATinOutlineTouchesAreThoseThatOverlapIt) {
  std::mt19937 gen(5);
  const int nrow = 40, ncol = 40;
  for (int shape = 0; shape < 10; ++shape) {
    const flist p = make(star(gen, 10.0, 10.0, 2.0, 6.0, 5 + shape));
    fv::farray<int8_t, 2> cells, nodes;
    // Index 0 is needed because the lower left corner of cell (j, i) is node (j - 1, i - 1), which
    // is 0 in the first row or column.
    cells.allocate_bounds({{{0, nrow + 1}, {0, ncol + 1}}});
    nodes.allocate_bounds({{{0, nrow + 1}, {0, ncol + 1}}});
    grid_window w;
    const int32_t count = find_sgs_grid_inside_tin(cells, nodes, nrow, ncol, 0.7f, 0.6f, 1, 1, true, w, p.x, p.y, p.pe);
    int32_t expected = 0;
    for (int j = 1; j <= nrow; ++j) {
      for (int i = 1; i <= ncol; ++i) {
        const bool touch = overlaps(p, (i - 1) * 0.7f, (j - 1) * 0.6f, i * 0.7f, j * 0.6f);
        expected += touch ? 1 : 0;
        ASSERT_EQ(cells(j, i) == 1, touch) << "shape " << shape << " cell " << j << "," << i;
        // A cell whose centre is inside must have its four corner nodes flagged, even corners that
        // lie outside the outline.
        if (reference_inside(p, (i - 0.5) * 0.7f, (j - 0.5) * 0.6f)) {
          ASSERT_EQ(nodes(j, i) + nodes(j - 1, i) + nodes(j, i - 1) + nodes(j - 1, i - 1), 4)
              << "corner nodes of cell " << j << "," << i;
        }
      }
    }
    EXPECT_EQ(count, expected);
  }
}

TEST(GridFrame, MapPointsTurnIntoGridCoordinatesAndCellRanges) {
  const std::vector<double> x = {11.0}, y = {5.0};
  std::vector<float> u(1), v(1);
  // Relative to the origin (10, 5) the point is (1, 0); seen from axes turned by 90 degrees it is
  // (0, -1).
  geo_shift(x, y, 10.0, 5.0, static_cast<float>(std::acos(-1.0) / 2), u, v);
  EXPECT_NEAR(u[0], 0.0f, 1e-6f);
  EXPECT_NEAR(v[0], -1.0f, 1e-6f);
  int32_t j1, i1, j2, i2;
  float xmin, ymin, xmax, ymax;
  const std::vector<float> px = {-5, 3, 1}, py = {1, 2, 7.5f};
  // With cells 2 wide, x = 3 falls in cell 2 and y = 7.5 in cell 4, which the 3 rows cut to 3. On
  // the low side x = -5 is cut to 0, not 1. The extremes returned with the ranges are not cut.
  set_sub_grid_area(px, py, 2.0f, 3, 10, j1, i1, j2, i2, xmin, ymin, xmax, ymax);
  EXPECT_EQ(i1, 0);
  EXPECT_EQ(i2, 2);
  EXPECT_EQ(j1, 1);
  EXPECT_EQ(j2, 3) << "limited to nrow";
  EXPECT_EQ(xmin, -5.0f);
  EXPECT_EQ(ymax, 7.5f);
  set_sub_grid_area(std::vector<float>{4}, std::vector<float>{4}, 2.0f, 9, 9, j1, i1, j2, i2, xmin, ymin, xmax, ymax);
  EXPECT_EQ(i1 + i2 + j1 + j2, 12) << "one point: cell 3 both ways";
}

TEST(GridFrame, CellPointsByLocationCode) {
  std::vector<double> x(5), y(5);
  // Row 3, column 2 with spacing 10 from (100, 200) spans 110 to 120 in x and 220 to 230 in y. The
  // outline starts at the upper right corner, runs clockwise and repeats its start, which is why x
  // and y have five entries.
  geom_rl_cell_coords(3, 2, 0, 0, 100.0, 200.0, 10.0, 0.0, "GRD", x, y);
  EXPECT_EQ(x, (std::vector<double>{120, 120, 110, 110, 120}));
  EXPECT_EQ(y, (std::vector<double>{230, 220, 220, 230, 230}));
  geom_rl_cell_coords(3, 2, 0, 0, 100.0, 200.0, 10.0, 0.0, "C", x, y);
  EXPECT_EQ(x[0], 115.0);
  EXPECT_EQ(y[0], 225.0);
  geom_rl_cell_coords(3, 2, 0, 0, 100.0, 200.0, 10.0, 0.0, "U", x, y);
  EXPECT_EQ(x[0], 120.0);
  EXPECT_EQ(y[0], 225.0);
  geom_rl_cell_coords(3, 2, 1, 1, 0.0, 0.0, 0.0, 1.0, "H", x, y);  // a grid turned by 90 degrees
  // A quarter turn takes (u, v) to (-v, u), so this is the grid point (1, 2).
  EXPECT_EQ(x[0], -2.0);
  EXPECT_EQ(y[0], 1.0);
  geom_rl_cell_coords(3, 2, 0, 0, 0.0, 0.0, 1.0, 0.0, "V-FACE", x, y);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 2.0);
  EXPECT_EQ(y[1], 3.0);
}

}  // namespace
