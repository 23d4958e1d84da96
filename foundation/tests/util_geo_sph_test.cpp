#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/util_geo_mod.hpp"

using namespace util_geo_mod;

namespace {
using vec = std::vector<double>;
constexpr double R = 6371007.0;
}  // namespace

TEST(SphericalGeometry, HaversineDistanceOfAQuarterCircumference) {
  EXPECT_NEAR(distance_d(0, 0, 90, 0, R, true), M_PI / 2 * R, 1e-6);
  // Without the flag the same numbers are radians: 90 rad = 14 turns + 1.9646 rad.
  const double expected = std::fmod(90.0, 2 * M_PI);
  EXPECT_NEAR(distance_d(0, 0, 90, 0, 1.0), std::min(expected, 2 * M_PI - expected), 1e-12);
  EXPECT_NEAR(distance_r(0, 0, 90, 0, static_cast<float>(R), true), static_cast<float>(M_PI / 2 * R), 2.0f);
  // Along a meridian the distance is the latitude difference.
  EXPECT_NEAR(distance_d(10, -30, 10, 45, 1.0, true), 75 * M_PI / 180, 1e-14);
}

TEST(SphericalGeometry, BearingsAreRadiansClockwiseFromNorth) {
  EXPECT_NEAR(azimuth_d(0, 0, 1, 0, true), M_PI / 2, 1e-15);
  EXPECT_FLOAT_EQ(azimuth_r(0, 0, 1, 0, true), 90.0f);
  EXPECT_NEAR(azimuth_d(0, 0, 0, 1, true), 0.0, 1e-15);
  EXPECT_NEAR(azimuth_d(0, 0, -1, 0, true), -M_PI / 2, 1e-15);
  EXPECT_EQ(azimuth_d(0, -90, 40, 10, true), 0.0);
  EXPECT_EQ(azimuth_d(0, 10, 40, 90, true), 0.0);
  EXPECT_EQ(azimuth_d(0, 90, 40, 10, true), M_PI);
  EXPECT_FLOAT_EQ(azimuth_r(0, 90, 40, 10, true), 180.0f);
}

TEST(SphericalGeometry, MeanPositionFollowsTheSphereAcrossTheDateLine) {
  double lon, lat;
  mean_sph_d(lon, lat, vec{10, 20}, vec{0, 0}, true);
  EXPECT_NEAR(lon, 15, 1e-12);
  EXPECT_NEAR(lat, 0, 1e-12);
  mean_sph_d(lon, lat, vec{170, -170}, vec{0, 0}, true);
  EXPECT_NEAR(std::abs(lon), 180, 1e-12);
  float lf, af;
  mean_sph_r(lf, af, std::vector<float>{0, 0}, std::vector<float>{10, 30}, true);
  EXPECT_NEAR(af, 20.0f, 1e-5f);
}

TEST(SphericalGeometry, TriangleCentresKeepTheVerticesLongitudeRange) {
  std::array<double, 2> c;
  tricentre_sph_d(c, vec{350, 355, 359}, vec{0, 5, 0}, true);
  EXPECT_NEAR(c[0], 354.7, 0.05);
  EXPECT_GT(c[1], 0);
  tricentre_sph_d(c, vec{0, 1, 2, 3}, vec{0, 1, 0, 1}, true);
  EXPECT_TRUE(std::isnan(c[0]) && std::isnan(c[1]));
  // A small triangle's centre is close to the planar centroid.
  tricentre_sph_d(c, vec{0, 0.003, 0}, vec{0, 0, 0.003});
  EXPECT_NEAR(c[0], 0.001, 1e-8);
  EXPECT_NEAR(c[1], 0.001, 1e-8);
}

TEST(SphericalGeometry, PolygonAreasBySphericalExcess) {
  // The octant triangle covers an eighth of the unit sphere: 4π/8.
  EXPECT_NEAR(polyarea_sph_d(vec{0, 90, 0}, vec{0, 0, 90}, 1.0, true), M_PI / 2, 1e-12);
  // A face of the inscribed cube projected on the sphere covers a sixth: 4π/6.
  const double lat = std::atan(1 / std::sqrt(2.0)) * 180 / M_PI;
  EXPECT_NEAR(polyarea_sph_d(vec{45, 135, 225, 315}, vec{lat, lat, lat, lat}, 1.0, true), 2 * M_PI / 3,
              1e-12);
  // The ring must be open: repeating the first vertex gives another value.
  EXPECT_GT(std::abs(polyarea_sph_d(vec{0, 90, 0, 0}, vec{0, 0, 90, 0}, 1.0, true) - M_PI / 2), 0.1);
  // A small cell approaches its planar area, scaled by the radius squared.
  const double h = 1e-4;
  EXPECT_NEAR(polyarea_sph_d(vec{0, h, h, 0}, vec{0, 0, h, h}, R) / (R * R * h * h), 1.0, 1e-6);
  EXPECT_NEAR(polyarea_sph_r(std::vector<float>{0, 90, 0}, std::vector<float>{0, 0, 90}, 1.0f, true),
              static_cast<float>(M_PI / 2), 1e-6f);
}

TEST(SphericalGeometry, QuadCentreIsTheAreaWeightedMeanOfItsTwoTriangles) {
  const vec lon{0, 1, 1, 0}, lat{0, 0, 1, 1};
  std::array<double, 2> c;
  quadcentre_sph_d(c, lon, lat, true);
  EXPECT_NEAR(c[0], 0.5, 5e-7);
  EXPECT_NEAR(c[1], 0.500006, 5e-7);
  const double whole = polyarea_sph_d(lon, lat, R, true);
  const double t1 = polyarea_sph_d(vec{0, 1, 1}, vec{0, 0, 1}, R, true);
  const double t2 = polyarea_sph_d(vec{1, 0, 0}, vec{1, 1, 0}, R, true);
  EXPECT_NEAR(whole, t1 + t2, 1e-6 * whole);
  quadcentre_sph_d(c, vec{356, 358, 358, 356}, vec{0, 0, 2, 2}, true);  // stays on 0..360
  EXPECT_NEAR(c[0], 357.0, 1e-3);
  std::array<float, 2> cf;
  quadcentre_sph_r(cf, std::vector<float>{0, 1, 1}, std::vector<float>{0, 0, 1}, true);
  EXPECT_TRUE(std::isnan(cf[0]));
}

TEST(SphericalGeometry, EdgeNormalsPointToTheLeft) {
  std::array<double, 2> n;
  unitnormal_sph_d(n, 0, 0, 1, 0, true);
  EXPECT_NEAR(n[0], 0, 1e-12);
  EXPECT_NEAR(n[1], 1, 1e-12);
  unitnormal_sph_d(n, 0, 0, 0, 1, true);
  EXPECT_NEAR(n[0], -1, 1e-12);
  EXPECT_NEAR(n[1], 0, 1e-12);
  // Same as the planar normal of node1 - node2 for a short edge.
  std::array<double, 2> p;
  unitnormal_ds(p, 0.0 - 0.002, 0.0 - 0.001);
  unitnormal_sph_d(n, 0, 0, 0.002, 0.001);
  EXPECT_NEAR(n[0], p[0], 1e-6);
  EXPECT_NEAR(n[1], p[1], 1e-6);
}

TEST(SphericalGeometry, HaversineInvertsAndAnglesWrapByWholeTurns) {
  for (double a = 0; a <= M_PI; a += M_PI / 16) EXPECT_NEAR(invhav(hav(a)), a, 1e-7) << a;
  EXPECT_NEAR(origin_d(-0.1, 6.2), 2 * M_PI - 0.1, 1e-15);
  EXPECT_NEAR(origin_d(7.0, 0.0), 7.0 - 2 * M_PI, 1e-15);
  EXPECT_NEAR(origin_d(1e6, 0.0), std::remainder(1e6, 2 * M_PI), 1e-6);
  EXPECT_TRUE(std::isinf(origin_d(INFINITY, 0.0)));  // returns, does not loop
}
