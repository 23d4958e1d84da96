/*
 * Checks table lookup in one and two dimensions: finding the interval that holds a query, and
 * linear interpolation that holds the end values outside the table. Expected values come from hand
 * calculation, from an independent double-precision reference, or from a sibling routine that must
 * agree exactly. Rising and falling tables are both covered. The random tests use fixed seeds, so
 * a failing query can be reproduced.
 */
#include "foundation/util_gen_mod_interp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace util_gen_mod;

namespace {

const float nanf_ = std::numeric_limits<float>::quiet_NaN();

// Clamped linear interpolation written independently: the bracketing pair found with the
// standard library on a rising table, computed in double precision.
double reference_interp(const std::vector<double>& x, const std::vector<double>& y, double q) {
  // The table must be non-empty and rising and q a number. These two clamps leave only q strictly
  // inside, so k below lies in 1..n-1 and both k-1 and k are valid. For x = {1, 2, 3}, y = {10,
  // 20, 40}, q = 2.5: k = 2 and the result is 20 + 0.5 * 20 / 1 = 30.
  if (q <= x.front()) return y.front();
  if (q >= x.back()) return y.back();
  const size_t k = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
  return y[k - 1] + (q - x[k - 1]) * (y[k] - y[k - 1]) / (x[k] - x[k - 1]);
}

}  // namespace

TEST(TableSearch, LinearInterpolationClampsAtTheEndsOfRisingAndFallingTables) {
  const std::vector<float> x = {1, 2, 3}, y = {10, 20, 40};
  // The same three points in reverse order, so each query must give the same value as in the
  // rising table.
  const std::vector<float> xr = {3, 2, 1}, yr = {40, 20, 10};
  struct Case {
    float q, expected;
  } cases[] = {{0.5f, 10}, {1, 10}, {2.5f, 30}, {3, 40}, {7, 40}, {1.5f, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(interp1_rs(x, y, c.q), c.expected) << c.q;
    EXPECT_EQ(interp1_rs(xr, yr, c.q), c.expected) << "falling table, " << c.q;
  }
  EXPECT_EQ(interp1_rs(std::vector<float>{5}, std::vector<float>{7}, -3), 7.0f) << "one entry";
  EXPECT_EQ(interp1_rs(std::vector<float>{5}, std::vector<float>{7}, 5), 7.0f);
  EXPECT_EQ(interp1_rs(x, y, nanf_), 10.0f) << "NaN query in a rising table gives y(1)";
  EXPECT_EQ(interp1_rs(xr, yr, nanf_), 10.0f) << "NaN query in a falling table gives y(n)";
  // An empty table has no end value to clamp to, so the result is NaN.
  EXPECT_TRUE(std::isnan(interp1_rs({}, {}, 1.0f)));
}

TEST(TableSearch, LocateGivesTheIntervalWithTheEndEntriesInside) {
  const std::vector<float> x = {1, 2, 3};
  struct Case {
    float q;
    // 1-based position of the entry that starts the interval: 0 means before the table and n = 3
    // beyond it. The last entry itself gives 2, not 3, so that j and j + 1 both exist for a query
    // on the table's end.
    int32_t j;
  } cases[] = {{0.5f, 0}, {1, 1}, {1.5f, 1}, {2, 2}, {3, 2}, {3.5f, 3}};
  for (const auto& c : cases) EXPECT_EQ(locate_r(x, c.q), c.j) << c.q;
  const std::vector<double> xr = {3, 2, 1};
  EXPECT_EQ(locate_d(xr, 3.5), 0);
  EXPECT_EQ(locate_d(xr, 3.0), 1);
  EXPECT_EQ(locate_d(xr, 1.0), 2);
  EXPECT_EQ(locate_d(xr, 0.5), 3);
  // NaN lands before a rising table and beyond a falling one, which matches the y(1) and y(n)
  // results of the interpolation test.
  EXPECT_EQ(locate_r(x, nanf_), 0);
  EXPECT_EQ(locate_d(xr, std::nan("")), 3);
}

TEST(TableSearch, HuntFromAnyGuessGivesTheSameIndexAsBisection) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> step(0.1, 2.0);
  for (int rep = 0; rep < 40; ++rep) {
    // Sizes run from 1 to 13. As 13 is odd, 40 repetitions meet each size both rising and falling.
    const int n = 1 + rep % 13;
    std::vector<double> xx(static_cast<size_t>(n));
    double v = -5;
    // Steps of at least 0.1 keep the table strictly monotone, so an index is unambiguous.
    for (auto& e : xx) e = (v += step(gen));
    if (rep % 2) std::reverse(xx.begin(), xx.end());
    // NaN and exact table entries are the cases where comparisons fail or tie; the random queries
    // reach 3 past the largest entry.
    std::vector<double> queries = {std::nan(""), xx.front(), xx.back(), xx[static_cast<size_t>(n / 2)]};
    std::uniform_real_distribution<double> qd(-8, v + 3);
    for (int k = 0; k < 30; ++k) queries.push_back(qd(gen));
    for (double q : queries) {
      const int32_t expected = locate_d(xx, q);
      // Guesses outside 0..n are included, so a useless starting point must still lead to the
      // right interval. j carries the guess in and the answer out.
      for (int32_t guess = -1; guess <= n + 2; ++guess) {
        int32_t j = guess;
        hunt_d(xx, q, j);
        ASSERT_EQ(j, expected) << "n " << n << " query " << q << " guess " << guess;
      }
    }
  }
}

TEST(TableSearch, Interp1AgreesWithClampedLinearInterpolationOnRandomQueries) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> step(0.01, 1.0), val(-50, 50);
  for (int rep = 0; rep < 20; ++rep) {
    const size_t n = 2 + static_cast<size_t>(rep) * 5;
    std::vector<double> x(n), y(n);
    double v = val(gen);
    for (size_t k = 0; k < n; ++k) {
      x[k] = (v += step(gen));
      y[k] = val(gen);
    }
    // Reaching 2 beyond both ends makes some queries clamp.
    std::uniform_real_distribution<double> qd(x.front() - 2, x.back() + 2);
    std::vector<double> q(200);
    for (auto& e : q) e = qd(gen);
    const std::vector<double> got = interp1_dv(x, y, q);
    std::vector<float> xf(x.begin(), x.end()), yf(y.begin(), y.end()), qf(q.begin(), q.end());
    const std::vector<float> gotf = interp1_rv(xf, yf, qf);
    // The falling table gives the same values.
    std::vector<double> xr(x.rbegin(), x.rend()), yr(y.rbegin(), y.rend());
    for (size_t k = 0; k < q.size(); ++k) {
      const double ref = reference_interp(x, y, q[k]);
      // The factor 1 + |ref| makes the tolerance relative for large values and absolute near zero.
      ASSERT_NEAR(got[k], ref, 1e-11 * (1 + std::fabs(ref))) << "query " << q[k];
      ASSERT_EQ(got[k], interp1_ds(x, y, q[k])) << "array member equals the one-query member";
      ASSERT_NEAR(interp1_ds(xr, yr, q[k]), ref, 1e-11 * (1 + std::fabs(ref)));
      // The reference uses the table and query already rounded to float, so the tolerance covers
      // the interpolation arithmetic and not the rounding of the input.
      const double reff = reference_interp(std::vector<double>(xf.begin(), xf.end()),
                                           std::vector<double>(yf.begin(), yf.end()), qf[k]);
      ASSERT_NEAR(gotf[k], reff, 2e-5 * (1 + std::fabs(reff))) << "single precision, query " << qf[k];
      ASSERT_EQ(gotf[k], interp1_rs(xf, yf, qf[k]));
    }
    // Time series: double abscissa, single values.
    const std::vector<double> gotm = interp1_mv(x, yf, q);
    for (size_t k = 0; k < q.size(); ++k) {
      const double ref = reference_interp(x, std::vector<double>(yf.begin(), yf.end()), q[k]);
      ASSERT_NEAR(gotm[k], ref, 1e-5 * (1 + std::fabs(ref)));
      ASSERT_EQ(gotm[k], interp1_ms(x, yf, q[k]));
    }
  }
}

TEST(TableSearch, BilinearInterpolationReproducesBilinearFieldsAndClampsToTheEdges) {
  // z = 1 + 2x + 3y + 0.5xy is bilinear, so it is reproduced exactly inside every cell.
  const std::vector<double> x = {0, 1, 3, 4}, y = {10, 8, 5};  // y falls
  fv::farray<double, 2> z(4, 3);
  auto f = [](double a, double b) { return 1 + 2 * a + 3 * b + 0.5 * a * b; };
  // The array counts from 1 and the vectors from 0, hence the shifts by one.
  for (int i = 1; i <= 4; ++i)
    for (int k = 1; k <= 3; ++k) z(i, k) = f(x[static_cast<size_t>(i - 1)], y[static_cast<size_t>(k - 1)]);
  struct Case {
    // For a point outside the table the expected value is f at the nearest edge point: (-5, 7)
    // gives f(0, 7) = 1 + 21 = 22.
    double xi, yi, expected;
  } cases[] = {
      {0, 10, f(0, 10)},       {4, 5, f(4, 5)},  {2.2, 6.1, f(2.2, 6.1)},
      {0.3, 9.9, f(0.3, 9.9)}, {-5, 7, f(0, 7)}, {9, 7, f(4, 7)},
      {2, 20, f(2, 10)},       {2, -1, f(2, 5)}, {-1, -1, f(0, 5)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(interp2_d(x, y, z, c.xi, c.yi), c.expected, 1e-12 * std::fabs(c.expected))
        << c.xi << ", " << c.yi;
  }
  fv::farray<float, 2> zf(2, 2);
  zf(1, 1) = 1;
  zf(2, 1) = 2;
  zf(1, 2) = 3;
  zf(2, 2) = 4;
  // A query on the last entry of both axes must use the last cell, not one past it.
  EXPECT_EQ(interp2_r(std::vector<float>{0, 1}, std::vector<float>{0, 1}, zf, 1, 1), 4.0f) << "corner";
  EXPECT_EQ(interp2_r(std::vector<float>{0, 1}, std::vector<float>{0, 1}, zf, 0.5f, 0.5f), 2.5f);
  // An axis of one entry: constant along it.
  fv::farray<float, 2> z1(2, 1);
  z1(1, 1) = 5;
  z1(2, 1) = 7;
  // Halfway between 5 and 7 along x is 6; y = 100 has no effect.
  EXPECT_EQ(interp2_r(std::vector<float>{0, 1}, std::vector<float>{3}, z1, 0.5f, 100), 6.0f);
}
