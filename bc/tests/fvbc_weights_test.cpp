// Vertical distribution weights against an independent integration: each layer's share is the
// mean of the table over the layer's coordinate interval (by fine midpoint quadrature here),
// normalised over the column.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bc/tests/bc_fixture.hpp"

namespace {

using bctest::BcTest;

/// The table (coordinate, value pairs) as a piecewise-linear function held constant beyond its ends.
double table_value(const std::vector<std::pair<double, double>>& tab, double z) {
  // Sorting a copy by coordinate lets a table listed downwards give the same function as one
  // listed upwards. The table needs at least one point, since the ends are read without a check.
  std::vector<std::pair<double, double>> s = tab;
  std::sort(s.begin(), s.end());
  if (z <= s.front().first) return s.front().second;
  if (z >= s.back().first) return s.back().second;
  // Here z lies strictly between the end points, and the first segment whose upper end reaches z
  // is used. Its lower end is then below z, so the divisor is positive even where two points share
  // a coordinate.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (z <= s[i + 1].first) {
      return s[i].second + (z - s[i].first) / (s[i + 1].first - s[i].first) * (s[i + 1].second - s[i].second);
    }
  }
  return s.back().second;
}

/// Reference weights: layer k spans depths [top, top + dz(k)] below the surface; its interval in
/// the coordinate type follows from the definitions of the four types.
std::vector<double> reference(const std::vector<std::pair<double, double>>& tab, int32_t vcoord, double zref,
                              const std::vector<float>& dz) {
  double H = 0.0;
  for (float d : dz) H += d;
  std::vector<double> w;
  double top = 0.0;
  for (float d : dz) {
    const double bot = top + d;
    double a = 0.0, b = 0.0;
    // Each case gives an interval with a < b. For the first layer, 0.5 thick in a column of H = 6
    // with the surface at 2, they are: elevation 1.5 to 2, depth 0 to 0.5, sigma 0.917 to 1,
    // height 5.5 to 6.
    switch (vcoord) {
      case 0:
        a = zref - bot;
        b = zref - top;
        break;
      case 1:
        a = top;
        b = bot;
        break;
      case 2:
        a = 1.0 - bot / H;
        b = 1.0 - top / H;
        break;
      default:
        a = H - bot;
        b = H - top;
        break;
    }
    const int n = 20000;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += table_value(tab, a + (b - a) * (i + 0.5) / n);
    // This is the mean over the layer, not the integral, so thickness does not enter: two layers
    // with the same mean get the same weight however thick they are.
    w.push_back(sum / n);
    top = bot;
  }
  // Only the ratios between layers matter after this division, so the table's values may have any
  // scale, but their means must not add up to zero.
  double W = 0.0;
  for (double v : w) W += v;
  for (double& v : w) v /= W;
  return w;
}

// Indices start at 1: row 1 holds the coordinate, row 2 the value, with one column per point. The
// points keep the order they were listed in, so the direction of a table reaches the code under
// test.
fv::farray<float, 2> as_table(const std::vector<std::pair<double, double>>& tab) {
  fv::farray<float, 2> t(2, static_cast<int64_t>(tab.size()));
  for (size_t p = 0; p < tab.size(); ++p) {
    t(1, static_cast<int64_t>(p + 1)) = static_cast<float>(tab[p].first);
    t(2, static_cast<int64_t>(p + 1)) = static_cast<float>(tab[p].second);
  }
  return t;
}

std::vector<float> weights(const std::vector<std::pair<double, double>>* tab, int32_t vcoord, float zref,
                           const std::vector<float>& dz) {
  // Every weight starts at -1, a value no test expects, so a layer the calculation leaves
  // unwritten shows up as a failure.
  std::vector<float> w(dz.size(), -1.0f);
  // Declared outside the condition because the call below takes its address; a null table is
  // passed on as a null pointer.
  fv::farray<float, 2> t;
  if (tab != nullptr) t = as_table(*tab);
  fvbc_mod::calculate_profile_weights(w, tab != nullptr ? &t : nullptr, vcoord, zref, dz);
  return w;
}

class Weights : public BcTest {};

TEST_F(Weights, FollowTheTableMeanOverEachLayerInEveryCoordinateType) {
  const std::vector<float> dz = {0.5f, 1.5f, 1.0f, 3.0f};  // H = 6, surface at 2 m
  const float zref = 2.0f;
  struct tcase {
    int32_t vcoord;
    std::vector<std::pair<double, double>> tab;
  };
  // The depth table ends at 4.5 while the column reaches 6, so the last layer also tests the
  // constant extension: depths 3 to 4.5 average 0.8 and 4.5 to 6 hold 0.2, a mean of 0.5. In the
  // height table only the bottom layer lies below height 2, so it takes the whole weight and the
  // other three take none.
  const std::vector<tcase> cases = {
      {0, {{2.0, 0.0}, {0.0, 2.0}, {-3.0, 1.0}, {-4.0, 0.5}}},  // elevation, listed downwards
      {1, {{0.0, 1.0}, {1.0, 3.0}, {4.5, 0.2}}},                // depth
      {2, {{0.0, 4.0}, {0.3, 1.0}, {0.9, 0.5}, {1.0, 0.0}}},    // sigma
      {3, {{0.0, 1.0}, {1.0, 1.0}, {2.0, 0.0}}},                // height above the bed
  };
  for (const auto& c : cases) {
    const auto got = weights(&c.tab, c.vcoord, zref, dz);
    const auto want = reference(c.tab, c.vcoord, zref, dz);
    float sum = 0.0f;
    for (size_t k = 0; k < dz.size(); ++k) {
      EXPECT_NEAR(got[k], want[k], 2e-5) << "type " << c.vcoord << " layer " << k + 1;
      sum += got[k];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << "type " << c.vcoord;
  }
}

// Both tables hold the same three depth points in opposite order, so a calculation that relied on
// rising coordinates would give different weights for one of them.
TEST_F(Weights, DoNotDependOnTheDirectionOfTheTable) {
  const std::vector<float> dz = {1.0f, 2.0f, 0.5f};
  const std::vector<std::pair<double, double>> down = {{0.0, 1.0}, {1.5, 4.0}, {3.5, 2.0}};
  const std::vector<std::pair<double, double>> up = {{3.5, 2.0}, {1.5, 4.0}, {0.0, 1.0}};
  const auto a = weights(&down, 1, 0.0f, dz), b = weights(&up, 1, 0.0f, dz);
  for (size_t k = 0; k < dz.size(); ++k) EXPECT_FLOAT_EQ(a[k], b[k]) << k;
}

TEST_F(Weights, FallBackToEqualOrThicknessSharesWhereTheTableCannotDecide) {
  const std::vector<float> dz = {1.0f, 3.0f};
  const std::vector<std::pair<double, double>> constant = {{0.0, 2.0}, {10.0, 2.0}};
  const std::vector<std::pair<double, double>> zeros = {{0.0, 0.0}, {10.0, 0.0}};
  const std::vector<std::pair<double, double>> above = {{10.0, 3.0},
                                                        {20.0, 1.0}};  // elevations over the column
  struct fcase {
    const char* what;
    const std::vector<std::pair<double, double>>* tab;
    int32_t vcoord;
    std::vector<float> dz;
    std::vector<float> want;
  };
  // By thickness, layers of 1 and 3 give 0.25 and 0.75; equal layer means give 0.5 each. The dry
  // column has a table of zeros, and thickness would give 0.4 and 0.6, so expecting 0.5 shows that
  // the dry rule wins over the one for zeros. Type 7 has a constant table, which would give 0.5 if
  // it were used.
  for (const fcase& c : std::vector<fcase>{
           {"no table: by thickness", nullptr, 1, dz, {0.25f, 0.75f}},
           {"constant table: equal", &constant, 1, dz, {0.5f, 0.5f}},
           {"constant table as heights: equal", &constant, 3, dz, {0.5f, 0.5f}},
           {"table of zeros: by thickness", &zeros, 2, dz, {0.25f, 0.75f}},
           {"elevations above the column: the lowest point's value", &above, 0, dz, {0.5f, 0.5f}},
           {"dry column: equal", &zeros, 1, {2e-6f, 3e-6f}, {0.5f, 0.5f}},
           {"one layer", &constant, 1, {4.0f}, {1.0f}},
           {"unknown coordinate type: by thickness", &constant, 7, dz, {0.25f, 0.75f}},
       }) {
    const auto got = weights(c.tab, c.vcoord, 0.0f, c.dz);
    for (size_t k = 0; k < c.want.size(); ++k)
      EXPECT_FLOAT_EQ(got[k], c.want[k]) << c.what << ", layer " << k + 1;
  }
}

TEST_F(Weights, ShapeALayeredPointSourceAndShareNothingAcrossLayers) {
  // A QC source in a three-layer column with a depth table putting twice as much in the top third.
  bctest::channel ch({0.0, 10.0}, {0.0, 10.0}, 3, 4);
  set_scalars(true, false, 0, 0);  // nu = 4: salinity
  ch.set_column(1, 3.0f, -3.0f);
  auto b = block("QC", "", write("q.csv", "TIME,Q,SAL\n0,8,30\n"));
  b.coordinates = {5.0, 5.0};
  // The points at 1 and 1.0001 make a near step without repeating a coordinate. The layer means
  // are about 2, 1 and 1, so the flow of 8 splits into 4, 2 and 2; the ramp shifts these by less
  // than 1e-4, well inside the tolerance.
  b.vertical_distribution_file = write("vd.csv", "DEPTH,WEIGHT\n0,2\n1,2\n1.0001,1\n3,1\n");
  b.vertical_coordinate_type = 1;
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  fvglobal_mod::t = 0.0;
  bool changed = false;
  fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
  const auto& x = bc(1).dat2d(1).x;
  EXPECT_NEAR(x(1, 1), 4.0f, 1e-3f);
  EXPECT_NEAR(x(1, 2), 2.0f, 1e-3f);
  EXPECT_NEAR(x(1, 3), 2.0f, 1e-3f);
  // The layer flows add up to the source's 8, but salinity describes the water itself, so each
  // layer carries the full 30.
  for (int32_t l = 1; l <= 3; ++l) EXPECT_FLOAT_EQ(x(2, l), 30.0f);  // the concentration is not shared
}

TEST_F(Weights, AVerticalDistributionFileWithoutItsWeightColumnIsAnError) {
  bctest::channel ch({0.0, 10.0}, {0.0, 10.0}, 2, 3);
  auto b = block("QC", "", write("q.csv", "TIME,Q\n0,8\n"));
  b.coordinates = {5.0, 5.0};
  // The second column is headed W instead of WEIGHT; the numbers themselves are valid, so the
  // heading alone has to cause the error.
  b.vertical_distribution_file = write("vd.csv", "DEPTH,W\n0,2\n1,2\n");
  construct(ch, {b});
  EXPECT_EQ(err(), "Error processing vertical distribution file. NaN detected.");
}

}  // namespace
