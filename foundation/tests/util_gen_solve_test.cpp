/*
 * Checks the small numerical routines against hand-worked values: vector norms and cross products,
 * bracketing and Brent root finding, and LU solution of linear systems. The root-finding tests
 * count function calls as well as results, which pins down when a routine gives up. The LU tests
 * run in a fixed order: ludcmp overwrites the matrix with its factors and fills indx, and lubksb
 * then needs both to turn a right-hand side into the solution in place. Failures of ludcmp are
 * read from the shared state in fverror_mod.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "error_reset_fixture.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/util_gen_mod_solve.hpp"

using namespace util_gen_mod;

namespace {

using Solve = testutil::ErrorResetTest;

// Column-major n×n matrix with column length np from rows.
std::vector<float> colmajor(const std::vector<std::vector<float>>& rows, int np) {
  const int n = static_cast<int>(rows.size());
  // Rows n to np-1 of each column keep the filler -999, so a routine that strides by n instead of
  // np picks up wrong numbers.
  std::vector<float> a(static_cast<size_t>(np) * n, -999.0f);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i + static_cast<size_t>(j) * np] = rows[i][j];
  return a;
}

}  // namespace

TEST_F(Solve, NormsAndCrossProductsMatchHandValues) {
  const std::vector<double> v{3.0, 4.0};
  EXPECT_DOUBLE_EQ(norm2_d(v), 5.0);
  EXPECT_EQ(norm2_d(std::vector<double>{}), 0.0);
  EXPECT_FLOAT_EQ(norm2_s(std::vector<float>{1.0f, 2.0f, 2.0f}), 3.0f);
  const auto c = cross_d({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(c, (std::array<double, 3>{0, 0, 1}));
  const auto r = cross_r({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(r, (std::array<float, 3>{-3, 6, -3}));
}

TEST_F(Solve, BracketingFailsOnAnEmptyIntervalWithoutCallingTheFunction) {
  int calls = 0;
  float x1 = 2.0f, x2 = 2.0f;
  EXPECT_FALSE(zbrac_sgl(
      [&](float x) {
        ++calls;
        return x;
      },
      x1, x2));
  EXPECT_EQ(calls, 0);
}

TEST_F(Solve, BracketingWidensTheEndWithTheSmallerValue) {
  float x1 = 0.0f, x2 = 1.0f;
  // Here f(0) = -10 and f(1) = -9, so x2 has the smaller magnitude and is the end that moves,
  // until it passes the root at 10.
  ASSERT_TRUE(zbrac_sgl([](float x) { return x - 10.0f; }, x1, x2));
  EXPECT_EQ(x1, 0.0f);
  EXPECT_GT(x2, 10.0f);
  // A function without a root is given up after 50 widenings.
  double a = 1.0, b = 2.0;
  int calls = 0;
  EXPECT_FALSE(zbrac_dbl(
      [&](double x) {
        ++calls;
        return 1.0 + x * x;
      },
      a, b));
  // Two evaluations at the starting ends plus one for each of the 50 widenings.
  EXPECT_EQ(calls, 52);
}

TEST_F(Solve, BrentFindsTheSquareRootOfTwo) {
  // 99 is none of the expected outcomes, so a status that is never written shows up.
  int32_t status = 99;
  const double r = fzero_dbl([](double x) { return x * x - 2.0; }, 0.0, 2.0, 1e-12, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(r, std::sqrt(2.0), 1e-12);
  const float rs = fzero_sgl([](float x) { return x * x - 2.0f; }, 0.0f, 2.0f, 1e-6f, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(rs, std::sqrt(2.0f), 2e-6f);
}

TEST_F(Solve, BrentReportsItsThreeOutcomes) {
  int32_t status = 99;
  // A root at the first end is returned at once.
  EXPECT_EQ(fzero_sgl([](float x) { return x - 1.0f; }, 1.0f, 3.0f, 1e-6f, status), 1.0f);
  EXPECT_EQ(status, 0);
  // No sign change: the second end, after two evaluations.
  int calls = 0;
  EXPECT_EQ(fzero_sgl(
                [&](float x) {
                  ++calls;
                  return x * x + 1.0f;
                },
                -1.0f, 3.0f, 1e-6f, status),
            3.0f);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(calls, 2);
  // A jump at 0 with no absolute tolerance cannot be resolved in 100 steps.
  fzero_dbl([](double x) { return x < 0 ? -1.0 : 1.0; }, -1.0, 2.0, 0.0, status);
  // The jump sits at 0, where doubles are very dense: even 100 halvings of the width 3 leave about
  // 2.4e-30, so the bracket never closes to nothing.
  EXPECT_EQ(status, -2);
}

TEST_F(Solve, LuSolvesAKnownSystemWithALeadingDimensionLargerThanTheOrder) {
  // A·(1, 2, 3) = b, A chosen to need pivoting.
  const std::vector<std::vector<float>> A{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
  const int n = 3, np = 5;
  auto a = colmajor(A, np);
  std::vector<int32_t> indx(n);
  float d = 0;
  ludcmp(a, n, np, indx, d);
  ASSERT_FALSE(fverror_mod::errstat);
  // Each first-column entry is divided by the largest entry of its row: 1/3, 4/6 and 7/10, so row
  // 3 wins. Indices in indx count from 1.
  EXPECT_EQ(indx[0], 3);  // the row of largest scaled pivot comes first
  std::vector<float> b{14, 32, 53};
  lubksb(a, n, np, indx, b);
  EXPECT_NEAR(b[0], 1.0f, 1e-5f);
  EXPECT_NEAR(b[1], 2.0f, 1e-5f);
  EXPECT_NEAR(b[2], 3.0f, 1e-5f);
  // The same factors serve another right-hand side: A·(1, 0, 0) = first column.
  std::vector<float> b2{1, 4, 7};
  lubksb(a, n, np, indx, b2);
  EXPECT_NEAR(b2[0], 1.0f, 1e-5f);
  EXPECT_NEAR(b2[1], 0.0f, 1e-5f);
  EXPECT_NEAR(b2[2], 0.0f, 1e-5f);
}

TEST_F(Solve, LuPermutationAndSignFollowTheScaledPivots) {
  auto a = colmajor({{0, 1}, {1, 0}}, 2);
  std::vector<int32_t> indx(2);
  float d = 0;
  ludcmp(a, 2, 2, indx, d);
  EXPECT_EQ(indx, (std::vector<int32_t>{2, 2}));
  // One row exchange flips the sign once.
  EXPECT_EQ(d, -1.0f);
  std::vector<float> b{3, 4};
  lubksb(a, 2, 2, indx, b);
  EXPECT_EQ(b, (std::vector<float>{4, 3}));

  // Equal scaled pivots: the lower row wins.
  auto a2 = colmajor({{2, 1}, {1, 0.25f}}, 2);
  ludcmp(a2, 2, 2, indx, d);
  // Both rows scale to 1 (2/2 and 1/1). d enters as -1 from the call above, so a sign carried over
  // would come out as +1.
  EXPECT_EQ(indx[0], 2);
  EXPECT_EQ(d, -1.0f);
}

TEST_F(Solve, LuHasNoFixedOrderLimit) {
  const int n = 600;
  std::vector<float> a(static_cast<size_t>(n) * n, 0.0f);
  std::vector<float> b(n);
  for (int i = 0; i < n; ++i) {
    // The diagonal 4 outweighs its neighbours' sum of at most 2, which keeps the large system well
    // conditioned in single precision.
    a[i + static_cast<size_t>(i) * n] = 4.0f;
    if (i > 0) a[i + static_cast<size_t>(i - 1) * n] = 1.0f;
    if (i + 1 < n) a[i + static_cast<size_t>(i + 1) * n] = 1.0f;
  }
  // Solution all ones: b = row sums.
  for (int i = 0; i < n; ++i) b[i] = 4.0f + (i > 0 ? 1.0f : 0.0f) + (i + 1 < n ? 1.0f : 0.0f);
  std::vector<int32_t> indx(n);
  float d;
  ludcmp(a, n, n, indx, d);
  ASSERT_FALSE(fverror_mod::errstat);
  lubksb(a, n, n, indx, b);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(b[i], 1.0f, 1e-5f) << "row " << i + 1;
}

TEST_F(Solve, LuReportsAZeroRowAndToleratesALaterZeroPivot) {
  // The second row has no nonzero entry to scale by.
  auto a = colmajor({{1, 2}, {0, 0}}, 2);
  std::vector<int32_t> indx(2);
  float d;
  ludcmp(a, 2, 2, indx, d);
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), "singular matrix in ludcmp");
  EXPECT_EQ(fverror_mod::errstack(), "ludcmp:singular matrix in ludcmp");

  // Clears the first error so that the check below judges the second call alone.
  fverror_mod::reset_for_tests();
  auto s = colmajor({{1, 2}, {2, 4}}, 2);  // singular, no zero row
  ludcmp(s, 2, 2, indx, d);
  EXPECT_FALSE(fverror_mod::errstat);
  // s[3] is element (2,2). The scaled pivots tie at 1/2, row 2 moves up, and elimination leaves 2
  // - 0.5*4 = 0.
  EXPECT_EQ(s[3], 1.0e-20f);  // the zero pivot replaced
}
