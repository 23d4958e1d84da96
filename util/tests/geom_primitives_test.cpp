// Planar primitives: tolerant comparison, distances, segment classes and line intersections,
// angles, areas, interpolation in triangles and elements, and section hydraulics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "util/geom_mod.hpp"

namespace {

using namespace geom_mod;

TEST(GeomCompare, TheToleranceIsTwoEpsilonOfTheLargerArgument) {
  for (float x : {-3.5f, 0.0f, 2.0f}) EXPECT_EQ(compare_real(x, x), 0);
  EXPECT_EQ(compare_real(1.0f + 1e-7f, 1.0f), 0);
  EXPECT_EQ(compare_real(1.001f, 1.0f), 1);
  EXPECT_EQ(compare_real(1.0f, 1.001f), -1);
  EXPECT_EQ(compare_real(-1e-30f, 0.0f), -1);
  EXPECT_EQ(compare_real(1e-30f, 0.0f), 1);
  EXPECT_EQ(compare_real8(1.0 + 2e-16, 1.0), 0);
  EXPECT_EQ(compare_real8(1.0 + 1e-15, 1.0), 1);
  EXPECT_EQ(compare_real8_2(-2.0, -2.0 - 1e-14), 1);
}

TEST(GeomDistance, TinyOffsetsCountAsNoDistance) {
  EXPECT_FLOAT_EQ(distance(0.0f, 0.0f, 5e-7f, 2e-6f), std::sqrt(5e-7f * 5e-7f + 2e-6f * 2e-6f));
  EXPECT_EQ(distance(0.0f, 0.0f, 5e-7f, 5e-7f), 0.0f);
  EXPECT_EQ(distance(1.0f, 1.0f, 4.0f, 5.0f), 5.0f);
  EXPECT_EQ(distance_8(1e9, 0.0, 1e9 + 3.0, 4.0), 5.0f);
  EXPECT_EQ(point_line_distance(0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 3.0f), 3.0f);
  EXPECT_EQ(point_line_distance(1.0f, 1.0f, 1.0f, 1.0f, 4.0f, 5.0f), 5.0f);
  EXPECT_EQ(vector_projection(0.0f, 0.0f, 2.0f, 0.0f, -1.0f, 3.0f), -1.0f);
  EXPECT_EQ(vector_magnitude(3.0f, 4.0f), 5.0f);
  EXPECT_EQ(vector_magnitude4(1e-7f, 0.0f), 0.0f);
}

TEST(GeomSides, CrossProductsAndSides) {
  EXPECT_GT(isleft(0, 0, 1, 0, 0.5f, 1), 0.0f);
  EXPECT_LT(isleft_8(0, 0, 1, 0, 0.5, -1), 0.0f);
  EXPECT_GT(same_side(0, 0, 1, 0, 0, 1, 2, 3), 0.0f);
  EXPECT_LT(same_side_8(0, 0, 1, 0, 0, 1, 2, -3), 0.0f);
  EXPECT_TRUE(intersect_point(0, 0, 1, 1, 3, 3));
  EXPECT_FALSE(intersect_point_8(0, 0, 1, 1, 3, 3.001));
  EXPECT_EQ(point_position_8(0.5, -1, 0, 0, 1, 0), 1);
  EXPECT_EQ(point_position_8(0.5, 0, 0, 0, 1, 0), -1);
}

TEST(GeomSegments, SegmentsAreClassifiedWithOpenStartsAndClosedEnds) {
  struct row {
    float s[8];
    bool touch;
    int32_t v2;
  };
  const std::vector<row> rows = {
      {{0, 0, 1, 0, 1, -1, 1, 1}, true, 3},      // crossing at the end of the first segment
      {{0, 0, 1, 0, 0, -1, 0, 1}, true, 2},      // crossing at its start does not count for it
      {{0, 0, 2, 2, 0, 2, 2, 0}, true, 3},       // a plain crossing
      {{0, 0, 1, 0, 0, 1, 1, 1}, false, 0},      // parallel, apart
      {{0, 0, 1, 0, 2, 0, 3, 0}, true, -1},      // collinear and disjoint: still "touching"
      {{0, 0, 2, 0, 1, 0, 3, 0}, true, -1},      // collinear overlapping
      {{0, 0, 1, 1, 1, 1, 2, 0}, true, 1},       // meeting at the end of one, the start of the other
      {{0, 0, 1, 0, 3, -1, 3, 1}, false, 2},     // the lines cross beyond the first segment
      {{0, 0, 1, 1, 5, 0, 6, 2}, false, 4},      // beyond both
  };
  for (const row& r : rows) {
    const float* s = r.s;
    EXPECT_EQ(intersect_line(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), r.touch) << s[0] << s[4] << s[5];
    EXPECT_EQ(intersect_line_8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), r.touch);
    EXPECT_EQ(intersect_line_v2(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), r.v2) << s[4] << s[5];
    EXPECT_EQ(intersect_line_v2_8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), r.v2);
    EXPECT_EQ(intersect_line_v3(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), r.v2);
  }
  // The tolerant form accepts an end reached only within rounding.
  EXPECT_EQ(intersect_line_v2_8(0, 0, 0.3, 0, 0.1 + 0.2, -1, 0.1 + 0.2, 1), 2);
  EXPECT_EQ(intersect_line_v3_8(0, 0, 0.3, 0, 0.1 + 0.2, -1, 0.1 + 0.2, 1), 3);
}

TEST(GeomSegments, InfiniteLinesMeetUnlessParallel) {
  float x = 9, y = 9;
  EXPECT_FALSE(intersection_point(0, 0, 0, 1, 2, 0, 2, 1, x, y));
  EXPECT_EQ(x, 9.0f) << "outputs untouched";
  EXPECT_FALSE(intersection_point(0, 0, 1, 1, 0, 1, 1, 2, x, y));
  EXPECT_TRUE(intersection_point(0, 0, 0, 1, -1, 2, 1, 4, x, y));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 3.0f);
  double xd = 0, yd = 0;
  EXPECT_TRUE(intersection_point_8(0, 0, 2, 2, 0, 2, 2, 0, xd, yd));
  EXPECT_EQ(xd, 1.0);
  EXPECT_EQ(yd, 1.0);
  EXPECT_TRUE(intersection_point_8(0, 1, 4, 1, 3, -5, 3, 7, xd, yd));
  EXPECT_EQ(xd, 3.0);
  EXPECT_EQ(yd, 1.0);
  EXPECT_TRUE(same_point(1, 1, 1.00005f, 1, 1e-4f));
  EXPECT_FALSE(same_point_8(1, 1, 1.0002, 1, 1e-4));
}

TEST(GeomAngles, AnglesBetweenDirectionsAndAreasOfRings) {
  const double d10 = 10.0 * std::acos(-1.0) / 180.0, d350 = 350.0 * std::acos(-1.0) / 180.0;
  EXPECT_NEAR(angle2d(0, 0, std::cos(d10), std::sin(d10), 0, 0, std::cos(d350), std::sin(d350)), 20.0f, 1e-4f);
  EXPECT_EQ(angle2d(0, 0, 0, 1, 0, 0, 1, 0), 0.0f) << "a vertical direction gives 0";
  EXPECT_NEAR(angle2d(0, 0, 1, 0, 0, 0, -1, 1e-9), 180.0f, 1e-4f);
  const std::vector<double> x = {0, 1, 1, 0}, y = {0, 0, 1, 1};
  EXPECT_EQ(polygon_area(x, y), 1.0f);
  const std::vector<double> xc = {0, 1, 1, 0, 0}, yc = {0, 0, 1, 1, 0};
  EXPECT_EQ(polygon_area(xc, yc), 1.0f);
  EXPECT_EQ(polygon_area(std::vector<double>{}, std::vector<double>{}), 0.0f);
  const std::vector<double> tx = {0, 4, 0}, ty = {0, 0, 3};
  EXPECT_EQ(polygon_area(tx, ty), 6.0f);
}

TEST(GeomInterpolation, TheCevianGivesLinearValuesInsideTheTriangle) {
  const std::array<float, 3> tx{0, 1, 0}, ty{0, 0, 1}, tz{0, 1, 0};
  const std::array<double, 3> dx{0, 1, 0}, dy{0, 0, 1};
  float z = 0;
  EXPECT_TRUE(interpolate_triangle(0.25f, 0.25f, tx, ty, tz, z));
  EXPECT_FLOAT_EQ(z, 0.25f);
  EXPECT_TRUE(interpolate_triangle_8(0.25, 0.25, dx, dy, tz, z));
  EXPECT_FLOAT_EQ(z, 0.25f);
  for (auto f : {interpolate_triangle_no_checks, interpolate_triangle_no_checks_ver2}) {
    f(0.25f, 0.25f, tx, ty, tz, z);
    EXPECT_FLOAT_EQ(z, 0.25f);
  }
  for (auto f : {interpolate_triangle_no_checks_8, interpolate_triangle_no_checks_8_ver2}) {
    f(0.25, 0.25, dx, dy, tz, z);
    EXPECT_FLOAT_EQ(z, 0.25f);
  }
  // A plane z = 2 + 3x - y is reproduced inside a general triangle.
  const std::array<double, 3> gx{1, 5, 2}, gy{1, 2, 6};
  std::array<float, 3> gz{};
  for (int k = 0; k < 3; ++k) gz[k] = static_cast<float>(2 + 3 * gx[k] - gy[k]);
  EXPECT_TRUE(interpolate_triangle_8(2.5, 2.5, gx, gy, gz, z));
  EXPECT_NEAR(z, 2 + 3 * 2.5 - 2.5, 1e-5);
  // At V3 the value is z3; on the line through V3 parallel to V1V2 there is no crossing.
  EXPECT_TRUE(interpolate_triangle(0, 1, tx, ty, {0, 1, 7}, z));
  EXPECT_EQ(z, 7.0f);
  EXPECT_FALSE(interpolate_triangle(2, 1, tx, ty, tz, z));
  EXPECT_EQ(z, -99999.0f);
  // V1 = V2: the value at Q is the mean of z1 and z2; P halfway from V3 to Q.
  EXPECT_TRUE(interpolate_triangle(1.0f, 1.0f, {0, 0, 2}, {0, 0, 2}, {2, 4, 10}, z));
  EXPECT_FLOAT_EQ(z, 6.5f);
}

TEST(GeomInterpolation, ElementsAreTrianglesOrTheMeanOfTwoTrianglesOfAQuadrilateral) {
  float z = 5;
  EXPECT_TRUE(interpolate_element_8(0.25, 0.5, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1, 2, 1}, 4, 0.0, z));
  EXPECT_FLOAT_EQ(z, 0.75f);
  EXPECT_FALSE(interpolate_element_8(1.5, 0.5, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1, 2, 1}, 4, 0.0, z));
  EXPECT_EQ(z, -99999.0f);
  z = 5;
  EXPECT_TRUE(interpolate_element_8(0.2, 0.2, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, 3, 0.0, z));
  EXPECT_FLOAT_EQ(z, 0.2f);
  z = 5;
  EXPECT_FALSE(interpolate_element_8(2, 2, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, 3, 0.0, z));
  EXPECT_EQ(z, 5.0f) << "a triangle leaves z when P is outside";
  EXPECT_FALSE(interpolate_element_8(0.2, 0.2, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, 5, 0.0, z));
}

TEST(GeomSections, WettedAreaWidthAndPerimeterOfASegment) {
  float a = 0, b = 0, p = 0;
  hyd_param(0, 2, 2, 0, 1, 1, a, b, p);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_FLOAT_EQ(p, std::sqrt(2.0f));
  hyd_param(0, 0, 2, 2, 1, 1, a, b, p);  // wet at P1 only
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  hyd_param(2, 0, 0, 0, 1, 1, a, b, p);  // fully wet, x running backwards
  EXPECT_EQ(b, -2.0f);
  EXPECT_EQ(a, -2.0f);
  EXPECT_EQ(p, 2.0f);
  hyd_param(0, 3, 1, 4, 1, 1, a, b, p);
  EXPECT_EQ(a + b + p, 0.0f) << "dry";
  hyd_param(0, 0, 1, 0, 1, 0, a, b, p);
  EXPECT_EQ(a + b + p, 0.0f) << "weight 0 takes the segment out";
  float a1, a2, b1, b2, p1, p2;
  hyd_param2(0, 0, 1, 2, 0, 0, 1, a1, a2, b1, b2, p1, p2);
  EXPECT_EQ(a1, 1.0f);
  EXPECT_EQ(b1, 1.0f);
  EXPECT_EQ(a2 + b2 + p2, 0.0f) << "the second half has weight 0";
  EXPECT_EQ(circle_width(1, 1), 2.0f);
  EXPECT_EQ(circle_width(1, 0), 0.0f);
  EXPECT_EQ(circle_width(1, 1.999995f), 0.0f);
  double xm, ym;
  line_halfway_point_8(1, 1, 3, 5, xm, ym);
  EXPECT_NEAR(xm, 2.0, 1e-12);
  EXPECT_NEAR(ym, 3.0, 1e-12);
}

}  // namespace
