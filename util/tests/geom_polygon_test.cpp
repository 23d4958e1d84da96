// Point-in-polygon tests over multi-part vertex lists: a table of cases on edges and vertices,
// and random polygons against an independent crossing-number count.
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

// A vertex list built from open rings: each ring closed, then its second vertex repeated.
struct vertex_list {
  std::vector<double> x, y;
  std::vector<int32_t> pe;
  std::vector<float> xf() const { return {x.begin(), x.end()}; }
  std::vector<float> yf() const { return {y.begin(), y.end()}; }
  double xmin() const { return *std::min_element(x.begin(), x.end()); }
  double ymin() const { return *std::min_element(y.begin(), y.end()); }
};

vertex_list make_list(const std::vector<std::vector<std::array<double, 2>>>& rings) {
  vertex_list v;
  for (const auto& r : rings) {
    for (const auto& p : r) {
      v.x.push_back(p[0]);
      v.y.push_back(p[1]);
    }
    v.x.push_back(r[0][0]);
    v.y.push_back(r[0][1]);
    v.pe.push_back(static_cast<int32_t>(v.x.size()));
    v.x.push_back(r[1][0]);
    v.y.push_back(r[1][1]);
  }
  return v;
}

const vertex_list square = make_list({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
const vertex_list diamond = make_list({{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}});
const vertex_list holed = make_list({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}});
const vertex_list ell = make_list({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}});

struct case_row {
  const vertex_list* poly;
  const char* name;
  double px, py;
  bool ray, batch, sgs, sgs82;  // inside_polygon(_8), find_points, inside_polygon_sgs(_8), _sgs_8_2
};

TEST(PointInPolygon, EdgesVerticesHolesAndRaysThroughVertices) {
  const std::vector<case_row> rows = {
      {&square, "centre", 0.5, 0.5, true, true, true, true},
      {&square, "outside right", 1.5, 0.5, false, false, false, false},
      {&square, "left side", 0.0, 0.5, true, false, true, true},
      {&square, "right side", 1.0, 0.5, false, true, true, false},
      {&square, "bottom side", 0.5, 0.0, false, false, true, false},
      {&square, "top side", 0.5, 1.0, false, true, true, false},
      {&square, "corner (1,0)", 1.0, 0.0, false, false, true, true},
      {&square, "corner (1,1)", 1.0, 1.0, false, true, true, true},
      {&diamond, "ray through both side vertices, inside right", 0.5, 0.0, true, true, true, true},
      {&diamond, "inside left", -0.5, 0.0, true, true, true, true},
      {&diamond, "outside on the vertex line", 1.5, 0.0, false, false, false, false},
      {&holed, "in the hole", 2.0, 2.0, false, false, false, false},
      {&holed, "in the ring, left", 0.5, 2.0, true, true, true, true},
      {&holed, "in the ring, right", 3.5, 2.0, true, true, true, true},
      {&holed, "beyond", 5.0, 2.0, false, false, false, false},
      {&ell, "ray along a horizontal run, inside", 0.5, 1.0, true, true, true, true},
      {&ell, "ray along a horizontal run, outside", 3.0, 1.0, false, false, false, false},
      {&ell, "notch", 1.5, 1.5, false, false, false, false},
      {&ell, "upper arm", 0.5, 1.5, true, true, true, true},
  };
  for (const case_row& r : rows) {
    const vertex_list& v = *r.poly;
    const auto xf = v.xf(), yf = v.yf();
    const float fx = static_cast<float>(r.px), fy = static_cast<float>(r.py);
    EXPECT_EQ(inside_polygon(fx, fy, xf, yf, static_cast<float>(v.xmin()), v.pe), r.ray) << r.name;
    EXPECT_EQ(inside_polygon_8(r.px, r.py, v.x, v.y, v.xmin(), v.pe), r.ray) << r.name;
    EXPECT_EQ(inside_polygon_sgs(fx, fy, xf, yf, static_cast<float>(v.xmin()), 0.0f, v.pe), r.sgs) << r.name;
    EXPECT_EQ(inside_polygon_sgs_8(r.px, r.py, v.x, v.y, v.xmin(), v.ymin(), v.pe), r.sgs) << r.name;
    EXPECT_EQ(inside_polygon_sgs_8_2(r.px, r.py, v.x, v.y, v.xmin(), v.ymin(), v.pe), r.sgs82) << r.name;
    int32_t flag = -1, nin = -1;
    const double px[1] = {r.px}, py[1] = {r.py};
    find_points_inside_polygon_8(std::span<int32_t>(&flag, 1), px, py, nin, v.x, v.y, v.pe);
    EXPECT_EQ(flag == 1, r.batch) << r.name;
    EXPECT_EQ(nin, r.batch ? 1 : 0) << r.name;
    const float pfx[1] = {fx}, pfy[1] = {fy};
    find_points_inside_polygon(std::span<int32_t>(&flag, 1), pfx, pfy, nin, xf, yf, v.pe);
    EXPECT_EQ(flag == 1, r.batch) << r.name;
  }
}

// Crossing number by the classic half-open rule, written independently of the library.
bool reference_inside(const std::vector<std::vector<std::array<double, 2>>>& rings, double px, double py) {
  bool in = false;
  for (const auto& r : rings) {
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      const double xi = r[i][0], yi = r[i][1], xj = r[j][0], yj = r[j][1];
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

std::vector<std::array<double, 2>> star(std::mt19937& g, double cx, double cy, double rmin, double rmax, int n) {
  std::uniform_real_distribution<double> r(rmin, rmax);
  std::vector<std::array<double, 2>> ring;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::acos(-1.0) * k / n, rr = r(g);
    ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return ring;
}

TEST(PointInPolygon, RandomPolygonsWithHolesAgreeWithAnIndependentCrossingCount) {
  std::mt19937 g(20240305);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  int checked = 0;
  for (int shape = 0; shape < 30; ++shape) {
    std::vector<std::vector<std::array<double, 2>>> rings = {star(g, 0, 0, 1.5, 3.0, 5 + shape % 17)};
    if (shape % 2 == 1) rings.push_back(star(g, 0.1, -0.1, 0.3, 1.2, 4 + shape % 7));  // a hole
    const vertex_list v = make_list(rings);
    std::vector<double> px(400), py(400);
    for (size_t k = 0; k < px.size(); ++k) {
      px[k] = u(g);
      py[k] = u(g);
    }
    std::vector<int32_t> flag(px.size());
    int32_t nin = 0;
    find_points_inside_polygon_8(flag, px, py, nin, v.x, v.y, v.pe);
    int32_t expected_in = 0;
    for (size_t k = 0; k < px.size(); ++k) {
      const bool ref = reference_inside(rings, px[k], py[k]);
      expected_in += ref ? 1 : 0;
      ASSERT_EQ(flag[k] == 1, ref) << "shape " << shape << " point " << px[k] << " " << py[k];
      ASSERT_EQ(inside_polygon_8(px[k], py[k], v.x, v.y, v.xmin(), v.pe), ref) << "shape " << shape;
      ASSERT_EQ(inside_polygon_sgs_8(px[k], py[k], v.x, v.y, v.xmin(), v.ymin(), v.pe), ref) << "shape " << shape;
      ASSERT_EQ(inside_polygon_sgs_8_2(px[k], py[k], v.x, v.y, v.xmin(), v.ymin(), v.pe), ref) << "shape " << shape;
      ++checked;
    }
    EXPECT_EQ(nin, expected_in);
  }
  EXPECT_EQ(checked, 30 * 400);
}

TEST(PointInPolygon, ConvexRingTestAcceptsItsBoundary) {
  const std::vector<float> x = {0, 1, 1, 0, 0}, y = {0, 0, 1, 1, 0};
  EXPECT_TRUE(inside_polygon_wt(0.5f, 0.5f, x, y));
  EXPECT_TRUE(inside_polygon_wt(1.0f, 0.5f, x, y));
  EXPECT_TRUE(inside_polygon_wt(0.0f, 0.0f, x, y));
  EXPECT_FALSE(inside_polygon_wt(2.0f, 0.5f, x, y));
  EXPECT_FALSE(inside_polygon_wt(0.5f, -0.1f, x, y));
}

TEST(PointInPolygon, PartsAreRecognisedByTheirIndexRanges) {
  const std::vector<int32_t> pe = {4, 9};
  EXPECT_TRUE(same_poly(2, 5, pe));
  EXPECT_TRUE(same_poly(6, 10, pe));
  EXPECT_FALSE(same_poly(2, 6, pe));
  EXPECT_TRUE(same_poly(3, 3, pe));
  EXPECT_FALSE(same_poly(-1, 3, pe));
  EXPECT_TRUE(same_poly(11, 12, pe)) << "no range holds the smaller index";
  const std::vector<double> y = {0, 0, 1, 0, 0, 5, 5, 7, 5, 5};
  EXPECT_EQ(find_yl_8(2, pe, 0.0, y), 1.0) << "scanned down from the part's end";
  EXPECT_EQ(find_yl_8(7, pe, 5.0, y), 7.0);
  const std::vector<double> flat = {0, 0, 0, 0, 0};
  EXPECT_EQ(find_yl_8(2, std::vector<int32_t>{4}, 0.0, flat), -99999.0);
}

class PolygonFaultTest : public utiltest::UtilTest {};

TEST_F(PolygonFaultTest, APartListShorterThanTheVerticesEndsTheRun) {
  const vertex_list v = holed;
  const std::vector<int32_t> short_pe = {v.pe[0]};
  const std::string out = dir_.file("child.out");
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [&] { inside_polygon_8(2, 2, v.x, v.y, 0, short_pe); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find(
                "Invalid number of polygons in region sent to inside_polygon routine [2] - contact support@ravlenfv.org"),
            std::string::npos);
  EXPECT_EXIT(utiltest::in_child(out, dir_, "",
                                 [&] {
                                   std::vector<int32_t> flag(1);
                                   int32_t nin = 0;
                                   const double p[1] = {2};
                                   find_points_inside_polygon_8(flag, p, p, nin, v.x, v.y, short_pe);
                                 }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("grid_inside_polygon routine [5]"), std::string::npos);
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [&] { find_yl_8(20, v.pe, 0.0, v.y); }), ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("Should not be here [find_yl_8 - ip = -1]. Please contact "),
            std::string::npos);
}

TEST(PointValues, FlaggedPointsTakeTheValueTheirSettingsSay) {
  const std::vector<int32_t> flag = {1, 0, 1};
  const std::vector<double> px = {0.25, 0.5, 0.5}, py = {0.25, 0.5, 0.25};
  std::vector<int32_t> ival = {1, 1, 1};
  std::vector<float> rval = {1, 1, 1};
  const std::array<double, 3> tx{0, 1, 0}, ty{0, 0, 1};
  const std::array<float, 3> tz{0, 4, 0};
  apply_value how;
  how.is_integer = true;
  how.value = 2.5f;
  update_points_inside_polygon_8(flag, px, py, ival, rval, how, tx, ty, tz, 5);
  EXPECT_EQ(ival, (std::vector<int32_t>{3, 1, 3}));
  how.value = -2.5f;
  how.add = true;
  update_points_inside_polygon_8(flag, px, py, ival, rval, how, tx, ty, tz, 5);
  EXPECT_EQ(ival, (std::vector<int32_t>{0, 1, 0}));
  how = apply_value{};
  how.is_constant = true;
  how.value = 7;
  update_points_inside_polygon_8(flag, px, py, ival, rval, how, tx, ty, tz, 5);
  EXPECT_EQ(rval, (std::vector<float>{7, 1, 7}));
  how = apply_value{};
  update_points_inside_polygon_8(flag, px, py, ival, rval, how, tx, ty, tz, 5);
  EXPECT_FLOAT_EQ(rval[0], 1.0f);
  EXPECT_FLOAT_EQ(rval[2], 2.0f);
  EXPECT_EQ(rval[1], 1.0f);
  update_points_inside_polygon_8(flag, px, py, ival, rval, how, tx, ty, tz, 6);
  EXPECT_FLOAT_EQ(rval[2], 2.0f) << "a polygon other than a triangle applies nothing";
}

}  // namespace
