#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_reset_fixture.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/util_geo_mod.hpp"

using namespace util_geo_mod;

namespace {

using vec = std::vector<double>;

struct Ring {
  std::string name;
  vec x, y;
};

vec shifted(const vec& v, double d) {
  vec out(v);
  for (double& a : out) a += d;
  return out;
}

vec reversed(const vec& v) { return vec(v.rbegin(), v.rend()); }

vec closed(const vec& v) {
  vec out(v);
  out.push_back(v.front());
  return out;
}

const vec sq_x{0, 1, 1, 0}, sq_y{0, 0, 1, 1};  // unit square, counter-clockwise
// An L-shape: the unit square [0,2]² without its upper right quarter.
const vec l_x{0, 2, 2, 1, 1, 0}, l_y{0, 0, 1, 1, 2, 2};

using Planar = testutil::ErrorResetTest;

}  // namespace

TEST_F(Planar, AreaAndCentroidOfATableOfRings) {
  struct Case {
    Ring r;
    double area, cx, cy;
  };
  // L-shape: three unit squares with centres (0.5, 0.5), (1.5, 0.5), (0.5, 1.5).
  const double lc = (0.5 + 1.5 + 0.5) / 3, lcy = (0.5 + 0.5 + 1.5) / 3;
  const std::vector<Case> cases{
      {{"square ccw", sq_x, sq_y}, 1, 0.5, 0.5},
      {{"square cw", reversed(sq_x), reversed(sq_y)}, 1, 0.5, 0.5},
      {{"square closed", closed(sq_x), closed(sq_y)}, 1, 0.5, 0.5},
      {{"triangle", {0, 4, 0}, {0, 0, 3}}, 6, 4.0 / 3, 1.0},
      {{"L-shape", l_x, l_y}, 3, lc, lcy},
      {{"L-shape cw", reversed(l_x), reversed(l_y)}, 3, lc, lcy},
      {{"far square", shifted(sq_x, 500000.0), shifted(sq_y, 7000000.0)}, 1, 500000.5, 7000000.5},
      {{"far L-shape", shifted(l_x, 500000.0), shifted(l_y, 7000000.0)}, 3, 500000 + lc, 7000000 + lcy},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(polyarea_d(c.r.x, c.r.y), c.area, 1e-9) << c.r.name;
    std::array<double, 2> ctr;
    polycentre_d(ctr, c.r.x, c.r.y);
    EXPECT_NEAR(ctr[0], c.cx, 1e-9) << c.r.name;
    EXPECT_NEAR(ctr[1], c.cy, 1e-9) << c.r.name;
  }
}

TEST_F(Planar, SignedAreaIsNegativeForCounterClockwiseRings) {
  EXPECT_EQ(polyarea_d(sq_x, sq_y, false), -1.0);
  EXPECT_EQ(polyarea_d(reversed(sq_x), reversed(sq_y), false), 1.0);
  EXPECT_EQ(polyarea_r(std::vector<float>{0, 1, 1, 0}, std::vector<float>{0, 0, 1, 1}, false), -1.0f);
  // Fewer than three vertices: no area, no finite centroid.
  EXPECT_EQ(polyarea_d(vec{0, 1}, vec{0, 1}), 0.0);
  std::array<double, 2> c;
  polycentre_d(c, vec{0, 1}, vec{0, 1});
  EXPECT_FALSE(std::isfinite(c[0]));
}

TEST_F(Planar, NormalsAndRotations) {
  std::array<double, 2> n;
  unitnormal_ds(n, 1, 0);
  EXPECT_EQ(n, (std::array<double, 2>{0, -1}));
  unitnormal_ds(n, 0, 0);
  EXPECT_EQ(n, (std::array<double, 2>{1, 0}));
  unitnormal_ds(n, 3, 4);
  EXPECT_DOUBLE_EQ(n[0], 0.8);
  EXPECT_DOUBLE_EQ(n[1], -0.6);

  double x = 1, y = 0;
  rotate_ds(x, y, 0, 0, M_PI / 2);
  EXPECT_NEAR(x, 0, 1e-15);
  EXPECT_NEAR(y, 1, 1e-15);
  vec xs{2, 3}, ys{1, 1};
  rotate_dv(xs, ys, 1, 1, M_PI);  // half a turn about (1, 1)
  EXPECT_NEAR(xs[0], 0, 1e-15);
  EXPECT_NEAR(xs[1], -1, 1e-15);
  EXPECT_NEAR(ys[1], 1, 1e-15);
}

TEST_F(Planar, SegmentIntersectionsOfATableOfPairs) {
  const double nan = NAN;
  struct Case {
    std::array<double, 2> p1, p2, q1, q2;
    int32_t flag;
    double t, s, px, py;
  };
  const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 0.5, 0.5, 1, 1},                        // crossing
      {{0, 0}, {4, 0}, {3, 1}, {5, -1}, 1, 1, 0.5, 4, 0},                         // at an end
      {{0, 0}, {4, 4}, {0, 4}, {1, 3.5}, 0, 2.0 / 3, 8.0 / 3, 8.0 / 3, 8.0 / 3},  // beyond q
      {{0, 0}, {1, 0}, {2, 1}, {3, 1}, 0, nan, nan, nan, nan},                    // boxes apart
      {{0, 0}, {2, 0}, {1, 1}, {1, 0.5}, 0, nan, nan, nan, nan},                  // apart in y
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 2, nan, nan, nan, nan},                    // collinear
      {{0, 0}, {2, 2}, {1, 0}, {3, 2}, 0, nan, nan, nan, nan},                    // parallel
      {{0, 0}, {1, 1}, {1, 1}, {2, 0}, 1, 1, 0, 1, 1},                            // shared vertex
  };
  for (const auto& c : cases) {
    int32_t flag;
    std::array<double, 2> pt;
    double t, s;
    intersect_2lines(c.p1, c.p2, c.q1, c.q2, flag, pt, t, s);
    const std::string what = std::to_string(c.q1[0]) + "," + std::to_string(c.q1[1]);
    EXPECT_EQ(flag, c.flag) << what;
    auto same = [](double a, double b) { return std::isnan(b) ? std::isnan(a) : std::abs(a - b) < 1e-12; };
    EXPECT_TRUE(same(t, c.t)) << what << " t=" << t;
    EXPECT_TRUE(same(s, c.s)) << what << " s=" << s;
    EXPECT_TRUE(same(pt[0], c.px) && same(pt[1], c.py)) << what;
  }
}

TEST_F(Planar, AllPairwiseIntersectionsOfTwoPolylines) {
  // Polyline A (0,0)-(2,0)-(2,2) against the segment B (1,-1)-(3,1).
  fv::farray<double, 2> a1(2, 2), a2(2, 2), b1(2, 1), b2(2, 1);
  const double ax[] = {0, 2, 2}, ay[] = {0, 0, 2};
  for (int i = 1; i <= 2; ++i) {
    a1(1, i) = ax[i - 1];
    a1(2, i) = ay[i - 1];
    a2(1, i) = ax[i];
    a2(2, i) = ay[i];
  }
  b1(1, 1) = 1;
  b1(2, 1) = -1;
  b2(1, 1) = 3;
  b2(2, 1) = 1;
  fv::farray<int32_t, 2> flags(7, 7);  // storage on entry is replaced
  fv::farray<double, 3> pts;
  fv::farray<double, 2> t, s;
  intersect_line_segments(a1, a2, b1, b2, flags, &pts, &t, &s);
  ASSERT_EQ(flags.extent(1), 2);
  ASSERT_EQ(flags.extent(2), 1);
  // B crosses y = 0 at x = 2: the end of the first leg and the start of the second.
  EXPECT_EQ(flags(1, 1), 1);
  EXPECT_EQ(flags(2, 1), 1);
  EXPECT_NEAR(pts(1, 1, 1), 2.0, 1e-12);
  EXPECT_NEAR(pts(2, 1, 1), 0.0, 1e-12);
  EXPECT_NEAR(t(1, 1), 1.0, 1e-12);
  EXPECT_NEAR(s(2, 1), 0.5, 1e-12);
  // Without the optional outputs only the flags are made.
  intersect_line_segments(a1, a2, b1, b2, flags);
  EXPECT_EQ(flags.size(), 2);
}

TEST_F(Planar, PointInPolygonOnATableOfPointsWithEdgesAndVertices) {
  struct Case {
    double x, y;
    bool in_default, in_strict;
  };
  // Unit square: points on the left and bottom edges (and the lower-left corner) belong to it
  // in the strict form, points on the right and top edges and the other corners do not.
  const Case square[] = {{0.5, 0.5, true, true}, {1.5, 0.5, false, false}, {0.5, -0.1, false, false},
                         {1, 0.5, true, false},  {0, 0.5, true, true},     {0.5, 0, true, true},
                         {0.5, 1, true, false},  {0, 0, true, true},       {1, 0, true, false},
                         {1, 1, true, false},    {0, 1, true, false}};
  const std::vector<Ring> rings{
      {"ccw", sq_x, sq_y}, {"cw", reversed(sq_x), reversed(sq_y)}, {"closed", closed(sq_x), closed(sq_y)}};
  for (const auto& r : rings) {
    for (const auto& c : square) {
      EXPECT_EQ(inpoly_d(c.x, c.y, r.x, r.y), c.in_default) << r.name << " (" << c.x << ", " << c.y << ")";
      EXPECT_EQ(inpoly_d(c.x, c.y, r.x, r.y, false), c.in_strict)
          << r.name << " (" << c.x << ", " << c.y << ")";
    }
  }
  // L-shape: the notch is inside the bounding box but outside the ring; its inner corner and
  // edges are on the boundary.
  const Case ell[] = {{1.5, 1.5, false, false}, {0.5, 1.5, true, true}, {1.5, 0.5, true, true},
                      {1, 1, true, false},      {1.5, 1, true, false},  {1, 1.5, true, false}};
  for (const auto& c : ell) {
    EXPECT_EQ(inpoly_d(c.x, c.y, l_x, l_y), c.in_default) << "L (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(inpoly_d(c.x, c.y, reversed(l_x), reversed(l_y)), c.in_default);
  }
  // Far from the origin the edge tolerance scales with the coordinates.
  const vec fx = shifted(sq_x, 500000.0), fy = shifted(sq_y, 7000000.0);
  EXPECT_TRUE(inpoly_d(500001.0, 7000000.5, fx, fy));
  EXPECT_FALSE(inpoly_d(500001.0, 7000000.5, fx, fy, false));
  EXPECT_TRUE(inpoly_d(500000.5, 7000000.5, fx, fy, false));
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(Planar, PointsOnSharedEdgesBelongToExactlyOneSquareInTheStrictForm) {
  // A 2 × 2 block of unit squares; points on every shared edge and the shared vertex.
  std::vector<Ring> cells;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) cells.push_back({"", shifted(sq_x, i), shifted(sq_y, j)});
  const std::array<double, 2> pts[] = {{1, 0.5}, {1, 1.5}, {0.5, 1}, {1.5, 1}, {1, 1}, {0.25, 1}, {1, 0.75}};
  for (const auto& p : pts) {
    int owners = 0;
    for (const auto& c : cells) owners += inpoly_d(p[0], p[1], c.x, c.y, false);
    EXPECT_EQ(owners, 1) << "(" << p[0] << ", " << p[1] << ")";
  }
}

TEST_F(Planar, PointInPolygonRejectsVertexArraysOfDifferentLengths) {
  EXPECT_FALSE(inpoly_d(0.5, 0.5, sq_x, vec{0, 0, 1}));
  EXPECT_EQ(fverror_mod::errstr(), "xvi and yvi must be same size");
  EXPECT_EQ(fverror_mod::errstack(), "inpoly_d:xvi and yvi must be same size");
  EXPECT_FALSE(inpoly_d(0.0, 0.0, vec{}, vec{}));
  fverror_mod::reset_for_tests();
  EXPECT_FALSE(inpoly_r(0.5f, 0.5f, std::vector<float>{0, 1}, std::vector<float>{0}));
  EXPECT_EQ(fverror_mod::errstack(), "inpoly_r:xvi and yvi must be same size");
  EXPECT_TRUE(inpoly_r(1.0f, 0.5f, std::vector<float>{0, 1, 1, 0}, std::vector<float>{0, 0, 1, 1}));
}

TEST(EarthRoutines, DistancesBearingsAndRadii) {
  constexpr double R = 6371007.0;
  EXPECT_NEAR(greatcircledist(0, 0, M_PI / 2, 0, R), M_PI / 2 * R, 1e-6);
  EXPECT_NEAR(greatcircledist(0, 0, M_PI, 0, R), M_PI * R, 1e-6);  // antipodal: finite
  EXPECT_NEAR(greatcircleaz(0, 0, 0.1, 0), M_PI / 2, 1e-15);
  EXPECT_EQ(greatcircleaz(0, -M_PI / 2, 1, 0.3), 0.0);
  EXPECT_NEAR(rhumbdist(0, 0, 0.1, 0, R), 0.1 * R, 1e-6);
  EXPECT_NEAR(rhumbaz(0, 0, 0, 0.2), 0.0, 1e-15);
  EXPECT_NEAR(rhumbdist(0, 0, 0, 0.2, R), 0.2 * R, 1e-6);  // along a meridian

  double x, y, z, lon, lat, r;
  sph2cart(x, y, z, 0.3, -0.4, 2.0);
  cart2sph(lon, lat, r, x, y, z);
  EXPECT_NEAR(lon, 0.3, 1e-15);
  EXPECT_NEAR(lat, -0.4, 1e-15);
  EXPECT_NEAR(r, 2.0, 1e-15);

  // WGS 84: the authalic radius is 6371007.181 m; at the equator the meridional radius is
  // a(1 - e²) and the prime-vertical radius a.
  const std::array<double, 2> wgs84{6378137.0, 0.0818191908426};
  EXPECT_NEAR(rauth(0.0, wgs84), 6371007.181, 1e-3);
  const double e2 = wgs84[1] * wgs84[1];
  EXPECT_NEAR(rcurve(0.0, wgs84), (wgs84[0] * (1 - e2) + wgs84[0]) / 2, 1e-6);
  EXPECT_EQ(rauth(0.0, {6371000.0, 0.0}), 6371000.0);
}
