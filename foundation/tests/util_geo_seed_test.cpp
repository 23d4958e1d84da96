#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "error_reset_fixture.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/util_geo_mod.hpp"

using namespace util_geo_mod;
using util_gen_mod::rand_uni;
using util_gen_mod::rng_state;

namespace {

using vec = std::vector<double>;

rng_state seeded_state(int32_t s1, int32_t s2) {
  rng_state st;
  st.seeded = true;
  st.seed = {s1, s2, 0, 0};
  return st;
}

// Number of uniform draws that take state a to state b (b reached from a within limit draws).
int draws_between(rng_state a, const rng_state& b, int limit) {
  for (int k = 0; k <= limit; ++k) {
    if (a.seed == b.seed) return k;
    rand_uni(a);
  }
  return -1;
}

using Seeding = testutil::ErrorResetTest;

}  // namespace

TEST_F(Seeding, NothingIsDrawnForNoPointsAndOnlyTheShorterOutputIsFilled) {
  rng_state st = seeded_state(3, 4);
  const rng_state start = st;
  vec none;
  polygon_seed_d(none, none, vec{0, 1, 1, 0}, vec{0, 0, 1, 1}, &st);
  polyline_seed_d(none, none, vec{0, 1}, vec{0, 0}, &st);
  EXPECT_EQ(st.seed, start.seed);

  vec xs(5, -9.0), ys(3, -9.0);
  polygon_seed_d(xs, ys, vec{0, 1, 1, 0}, vec{0, 0, 1, 1}, &st);
  EXPECT_EQ(xs[3], -9.0);
  EXPECT_EQ(xs[4], -9.0);
  EXPECT_NE(xs[2], -9.0);
}

TEST_F(Seeding, ASquareAcceptsEveryTrialAtTwoDrawsEach) {
  rng_state st = seeded_state(11, 12);
  const rng_state start = st;
  const int n = 200;
  vec xs(n), ys(n);
  polygon_seed_d(xs, ys, vec{2, 5, 5, 2}, vec{1, 1, 4, 4}, &st);
  EXPECT_EQ(draws_between(start, st, 4 * n), 2 * n);
  rng_state ref = start;
  for (int i = 0; i < n; ++i) {
    EXPECT_DOUBLE_EQ(xs[i], 2 + rand_uni(ref) * 3);
    EXPECT_DOUBLE_EQ(ys[i], 1 + rand_uni(ref) * 3);
  }
}

TEST_F(Seeding, SeededPointsFallInsideTheirPolygons) {
  struct Poly {
    vec x, y;
    bool (*inside)(double, double);  // independent membership test
    double box_fraction;             // polygon area / bounding-box area
    double unit_fraction;            // share of the area in the unit square [0,1]²
  };
  const Poly polys[] = {
      {{0, 1, 0}, {0, 0, 1}, [](double x, double y) { return x >= 0 && y >= 0 && x + y <= 1; }, 0.5, 1.0},
      // L-shape: [0,2]² without [1,2]×[1,2], given clockwise.
      {{0, 0, 1, 1, 2, 2},
       {0, 2, 2, 1, 1, 0},
       [](double x, double y) { return x >= 0 && y >= 0 && x <= 2 && y <= 2 && (x <= 1 || y <= 1); },
       0.75,
       1.0 / 3},
  };
  for (const auto& p : polys) {
    rng_state st = seeded_state(123, 456);
    const rng_state start = st;
    const int n = 4000;
    vec xs(n), ys(n);
    polygon_seed_d(xs, ys, p.x, p.y, &st);
    ASSERT_FALSE(fverror_mod::errstat);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(p.inside(xs[i], ys[i])) << xs[i] << ", " << ys[i];
    const int trials = draws_between(start, st, 4 * n * 4) / 2;
    EXPECT_NEAR(static_cast<double>(n) / trials, p.box_fraction, 0.03);
    // Uniform over the area.
    int in_unit = 0;
    for (int i = 0; i < n; ++i) in_unit += xs[i] <= 1 && ys[i] <= 1;
    EXPECT_NEAR(static_cast<double>(in_unit) / n, p.unit_fraction, 0.03);
  }
  // The same starting state gives the same points.
  rng_state a = seeded_state(5, 5), b = seeded_state(5, 5);
  vec xa(10), ya(10), xb(10), yb(10);
  polygon_seed_d(xa, ya, polys[1].x, polys[1].y, &a);
  polygon_seed_d(xb, yb, polys[1].x, polys[1].y, &b);
  EXPECT_EQ(xa, xb);
  EXPECT_EQ(ya, yb);
  // Without a state the points are still inside.
  std::vector<float> xf(50), yf(50);
  polygon_seed_r(xf, yf, std::vector<float>{0, 1, 0}, std::vector<float>{0, 0, 1});
  for (int i = 0; i < 50; ++i) EXPECT_LE(xf[i] + yf[i], 1.0f + 1e-6f);
}

TEST_F(Seeding, PolygonsWithoutAreaStopWithAnErrorInsteadOfLooping) {
  vec xs(3), ys(3);
  // Flat bounding box.
  polygon_seed_d(xs, ys, vec{0, 1, 2}, vec{1, 1, 1});
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack(),
            "polygon_seed_d:polygon has zero area or invalid coordinates: no point can be seeded in it");
  // Collinear vertices along a diagonal: the box has area but no trial lands on the line.
  fverror_mod::reset_for_tests();
  rng_state st = seeded_state(8, 9);
  polygon_seed_d(xs, ys, vec{0, 1, 2}, vec{0, 1, 2}, &st);
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), "no random point fell inside the polygon in 1000000 successive trials");
  // Vertex arrays of different lengths.
  fverror_mod::reset_for_tests();
  polygon_seed_d(xs, ys, vec{0, 1, 1}, vec{0, 0});
  EXPECT_TRUE(fverror_mod::errstat);
}

TEST_F(Seeding, PolylinePointsAreUniformInArcLength) {
  // Segments of lengths 1 and 3: a draw u below 1/4 lands on the first at (4u, 0), above it on
  // the second at (1, 4u - 1).
  rng_state st = seeded_state(31, 41);
  rng_state ref = st;
  const int n = 4000;
  vec xs(n), ys(n);
  polyline_seed_d(xs, ys, vec{0, 1, 1}, vec{0, 0, 3}, &st);
  int first = 0;
  for (int i = 0; i < n; ++i) {
    const double u = rand_uni(ref);
    if (u < 0.25) {
      ASSERT_NEAR(xs[i], 4 * u, 1e-12);
      ASSERT_EQ(ys[i], 0.0);
      ++first;
    } else {
      ASSERT_EQ(xs[i], 1.0);
      ASSERT_NEAR(ys[i], 4 * u - 1, 1e-12);
    }
  }
  EXPECT_NEAR(static_cast<double>(first) / n, 0.25, 0.03);
  EXPECT_EQ(st.seed, ref.seed);

  std::vector<float> xf(20), yf(20);
  polyline_seed_r(xf, yf, std::vector<float>{0, 2}, std::vector<float>{1, 1});
  for (int i = 0; i < 20; ++i) {
    EXPECT_GE(xf[i], 0.0f);
    EXPECT_LE(xf[i], 2.0f);
    EXPECT_EQ(yf[i], 1.0f);
  }
}

TEST_F(Seeding, DegeneratePolylines) {
  vec xs(4), ys(4);
  polyline_seed_d(xs, ys, vec{3}, vec{7});  // zero length: every point at the one location
  EXPECT_FALSE(fverror_mod::errstat);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(xs[i] == 3 && ys[i] == 7);
  polyline_seed_d(xs, ys, vec{}, vec{});
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack(), "polyline_seed_d:polyline has no vertices");
}
