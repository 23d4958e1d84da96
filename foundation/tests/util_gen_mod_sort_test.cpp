/*
 * Checks the sorting helpers on vectors and on matrix rows and columns, together with the monotone
 * test, arithmetic progressions and swaps they sit beside. Index sorts return a 1-based
 * permutation p, where p[k] is the input position of the entry that comes k-th in the output. The
 * caller supplies p at the right length. The error state is global, so the fixture clears it
 * around each test, and several tests read it afterwards to confirm success or the exact error
 * text.
 */
#include "foundation/util_gen_mod_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "foundation/fverror_mod.hpp"

using namespace util_gen_mod;

namespace {

class Sorting : public ::testing::Test {
 protected:
  // A leftover error would change results as well as messages: sortrows_i stops early when one is
  // already set.
  void SetUp() override { fverror_mod::reset_for_tests(); }
  void TearDown() override { fverror_mod::reset_for_tests(); }
};

using ivec = std::vector<int32_t>;
const float nanf_ = std::nanf("");

// Sorting a copy exposes both repeated and missing positions: {1, 1, 3} fails at the second entry.
// An empty vector passes.
bool is_permutation_of_1_to_n(const ivec& p) {
  ivec s = p;
  std::sort(s.begin(), s.end());
  for (size_t k = 0; k < s.size(); ++k)
    if (s[k] != static_cast<int32_t>(k + 1)) return false;
  return true;
}

}  // namespace

TEST_F(Sorting, MonotoneTestAllowsEqualNeighboursAndHonoursTheDirectionFlag) {
  struct Case {
    std::vector<float> x;
    // plain is the answer without a direction flag, where either direction will do: {3, 2, 2}
    // passes plain and desc but fails asc. An empty vector and a lone NaN fail in each column,
    // while a lone number passes.
    bool plain, asc, desc;
  } cases[] = {
      {{}, false, false, false},
      {{4}, true, true, true},
      {{nanf_}, false, false, false},
      {{1, 1, 1}, true, true, true},
      {{3, 2, 2}, true, false, true},
      {{1, 3, 2}, false, false, false},
      {{1, nanf_, 2}, false, false, false},
      {{-1, 0, 1e30f, INFINITY, INFINITY}, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(issorted_r(c.x), c.plain);
    EXPECT_EQ(issorted_r(c.x, true), c.asc);
    EXPECT_EQ(issorted_r(c.x, false), c.desc);
    std::vector<double> d(c.x.begin(), c.x.end());
    EXPECT_EQ(issorted_d(d), c.plain);
  }
  // Integer differences that would overflow 32 bits.
  EXPECT_TRUE(issorted_i(ivec{INT32_MIN, 0, INT32_MAX}, true));
  // The first step is -(2^32 - 1), which would wrap to +1 in 32 bits and look like a rise.
  EXPECT_FALSE(issorted_i(ivec{INT32_MAX, INT32_MIN, 0}));
}

TEST_F(Sorting, IndexSortsGiveThePermutationThatOrdersTheVector) {
  ivec p(3);
  indexx_sp(std::vector<float>{3, 1, 2}, p);
  // The smallest value, 1, is at position 2, then 2 at position 3, then 3 at position 1.
  EXPECT_EQ(p, (ivec{2, 3, 1}));
  std::vector<float> x = {3, 1, 2};
  // Unlike indexx_sp, this also reorders the vector itself, so x and p are both checked.
  sortind_r(x, p);
  EXPECT_EQ(x, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(p, (ivec{2, 3, 1}));
  std::vector<double> xd = {0.5, -1, 0.25};
  sortind_d(xd, p);
  EXPECT_EQ(xd, (std::vector<double>{-1, 0.25, 0.5}));
  indexx_i4b(ivec{9, -4, 7}, p);
  EXPECT_EQ(p, (ivec{2, 3, 1}));
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(Sorting, QuicksortsOrderLargeRandomVectorsWithManyTiesAndPutNaNLast) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> d(0, 40);
  for (size_t n : {0u, 1u, 15u, 16u, 17u, 1000u, 20000u}) {
    std::vector<float> x(n);
    // Just 41 different values, 0 to 20 in halves, so large vectors are full of ties; halves are
    // exact in float.
    for (auto& e : x) e = static_cast<float>(d(gen)) * 0.5f;
    // Two NaNs at different places, in the larger vectors only.
    if (n > 10) x[3] = x[n - 2] = nanf_;
    ivec p(n);
    indexx_sp(x, p);
    ASSERT_TRUE(is_permutation_of_1_to_n(p));
    std::vector<float> sorted(n);
    for (size_t k = 0; k < n; ++k) sorted[k] = x[static_cast<size_t>(p[k] - 1)];
    std::vector<float> r = x;
    sort_r(r);
    const size_t nn = n > 10 ? n - 2 : n;
    // NaN breaks the strict ordering std::sort requires, so the reference is built from the
    // numbers alone.
    std::vector<float> numbers;
    for (float v : x)
      if (!std::isnan(v)) numbers.push_back(v);
    std::sort(numbers.begin(), numbers.end());
    for (size_t k = 0; k < nn; ++k) {
      ASSERT_EQ(sorted[k], numbers[k]) << "n " << n << " k " << k;
      ASSERT_EQ(r[k], numbers[k]);
    }
    for (size_t k = nn; k < n; ++k) {
      ASSERT_TRUE(std::isnan(sorted[k]));
      ASSERT_TRUE(std::isnan(r[k]));
    }
    if (n > 10) {
      // x[3] is position 4 counted from 1, the earlier of the two NaNs.
      EXPECT_EQ(p[nn], 4) << "NaN entries in input order";
    }
  }
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(Sorting, IntegerSortsAreStable) {
  ivec x = {2, 1, 2, 1}, p(4);
  sortind_i(x, p);
  EXPECT_EQ(x, (ivec{1, 1, 2, 2}));
  // The ones stand at positions 2 and 4 and the twos at 1 and 3; equal values keep that order.
  EXPECT_EQ(p, (ivec{2, 4, 1, 3}));
  ivec y = {5, -3, 0, 5, -3};
  sort_i(y);
  EXPECT_EQ(y, (ivec{-3, -3, 0, 5, 5}));
}

TEST_F(Sorting, RowSortOrdersRowsLexicographicallyKeepingEqualRowsInOrder) {
  fv::farray<int32_t, 2> a(4, 2);
  const int rows[4][2] = {{2, 5}, {1, 9}, {2, 3}, {1, 9}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) a(i + 1, j + 1) = rows[i][j];
  ivec p(4);
  sortrows_i(a, p);
  // Rows 2 and 4 are both (1, 9) and stay in input order; then (2, 3) from row 3 precedes (2, 5)
  // from row 1.
  EXPECT_EQ(p, (ivec{2, 4, 3, 1}));
  const int expect[4][2] = {{1, 9}, {1, 9}, {2, 3}, {2, 5}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(a(i + 1, j + 1), expect[i][j]);
}

TEST_F(Sorting, ColumnSortOfAnEdgeTableBringsEqualNodePairsTogetherInStableLexicographicOrder) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> node(1, 60);
  // 60 nodes allow 3600 ordered pairs, so 5000 columns must contain repeats and stability is
  // really tested.
  const int n = 5000;
  fv::farray<int32_t, 2> e(2, n);
  for (int k = 1; k <= n; ++k) {
    e(1, k) = node(gen);
    e(2, k) = node(gen);
  }
  // The sort rearranges e in place while p refers to input columns, so the input has to be kept.
  const fv::farray<int32_t, 2> orig = e;
  // A stable order is unique, which allows p to be compared entry by entry with the standard
  // library's result.
  ivec ref(n);
  std::iota(ref.begin(), ref.end(), 1);
  std::stable_sort(ref.begin(), ref.end(), [&](int a, int b) {
    return std::make_pair(orig(1, a), orig(2, a)) < std::make_pair(orig(1, b), orig(2, b));
  });
  ivec p(n);
  sortcols_i(e, p);
  EXPECT_EQ(p, ref);
  for (int k = 1; k <= n; ++k) {
    ASSERT_EQ(e(1, k), orig(1, p[static_cast<size_t>(k - 1)]));
    ASSERT_EQ(e(2, k), orig(2, p[static_cast<size_t>(k - 1)]));
  }
  // The real variant orders by the first row.
  fv::farray<float, 2> r(2, 4);
  const float v[2][4] = {{3, 1, 2, 0.5f}, {0, 1, 2, 3}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) r(i + 1, k + 1) = v[i][k];
  ivec q(4);
  sortcols_r(r, q);
  EXPECT_EQ(q, (ivec{4, 2, 3, 1}));
  // The 3 that stood under 0.5 in column 4 has moved with it to column 1.
  EXPECT_EQ(r(2, 1), 3.0f);
}

TEST_F(Sorting, PermutationsOfTheWrongLengthAreErrorsThatLeaveThemUntouched) {
  struct Case {
    // Lambdas without captures convert to plain function pointers, so calls with different
    // argument types share one table.
    void (*call)(ivec&);
    const char* stack;
  } cases[] = {
      {[](ivec& p) {
         indexx_sp(std::vector<float>{1, 2, 3}, p);
       },
       "index_sp:input arguments arr & index not same size"},
      {[](ivec& p) {
         indexx_dp(std::vector<double>{1, 2, 3}, p);
       },
       "indexx_dp:input arguments arr & index not same size"},
      {[](ivec& p) {
         indexx_i4b(ivec{1, 2, 3}, p);
       },
       "index_i4b:input arguments iarr & index not same size"},
      {[](ivec& p) {
         fv::farray<int32_t, 2> a(3, 2);
         sortrows_i(a, p);
       },
       "sortrows_i:input arguments mat & index not same size"},
  };
  for (const auto& c : cases) {
    fverror_mod::reset_for_tests();
    // Two entries where three are needed; 7 is no valid position here, so a partial write would
    // show.
    ivec p = {7, 7};
    c.call(p);
    EXPECT_EQ(fverror_mod::errstack(), c.stack);
    EXPECT_EQ(p, (ivec{7, 7}));
  }
}

TEST_F(Sorting, RowSortAfterAnEarlierErrorStopsWithTheMatrixUnchanged) {
  fverror_mod::fverr("elsewhere", "earlier");
  fv::farray<int32_t, 2> a(2, 2);
  a(1, 1) = 2;
  a(2, 1) = 1;
  a(1, 2) = 0;
  a(2, 2) = 9;
  ivec p(2);
  // Columns are sorted from last to first. The last column (0, 9) is already in order, giving {1,
  // 2}; the earlier error then stops the work before the first column (2, 1) would swap the rows.
  sortrows_i(a, p);
  EXPECT_EQ(a(1, 1), 2);
  EXPECT_EQ(p, (ivec{1, 2})) << "the pass over the last column ordered (0, 9)";
  // The routine puts its own name in front of the error already stored.
  EXPECT_EQ(fverror_mod::errstack(), "sortrows_i:elsewhere:earlier");
}

TEST_F(Sorting, ArithmeticProgressions) {
  EXPECT_EQ(arth_i(5, -2, 4), (ivec{5, 3, 1, -1}));
  EXPECT_TRUE(arth_i(5, 1, 0).empty());
  ivec expect(20);
  std::iota(expect.begin(), expect.end(), 1);
  EXPECT_EQ(arth_i(1, 1, 20), expect);
  const std::vector<double> d = arth_d(0.5, 0.25, 100);
  // Multiples of 0.25 of this size are exact in binary, so equality holds without a tolerance.
  for (size_t k = 0; k < d.size(); ++k) ASSERT_EQ(d[k], 0.5 + 0.25 * static_cast<double>(k));
  // Single precision: the rounding of doubling blocks, a(k + m) = a(k) + t with t = 8s, 16s, 32s.
  const float s = 0.1f, t8 = 8.0f * s, t16 = t8 + t8, t32 = t16 + t16;
  const std::vector<float> r = arth_r(s, s, 40);
  ASSERT_EQ(r.size(), 40u);
  // The first eight entries come from repeated addition. Since 0.1 is inexact in float, the order
  // of additions affects the last bits. Entry 39 is 7 + 32, hence r[7] + t32.
  EXPECT_EQ(r[7], ((((((s + s) + s) + s) + s) + s) + s) + s);
  EXPECT_EQ(r[8], r[0] + t8);
  EXPECT_EQ(r[16], r[0] + t16);
  EXPECT_EQ(r[39], r[7] + t32);
}

TEST_F(Sorting, SwapsExchangeOnlyWhereTheMaskIsTrue) {
  ivec a = {1, 2, 3}, b = {4, 5, 6};
  const bool none[3] = {false, false, false}, mid[3] = {false, true, false};
  masked_swap_iv(a, b, none);
  EXPECT_EQ(a, (ivec{1, 2, 3}));
  masked_swap_iv(a, b, mid);
  // Only the middle pair, 2 and 5, changes places.
  EXPECT_EQ(a, (ivec{1, 5, 3}));
  EXPECT_EQ(b, (ivec{4, 2, 6}));
  swap_iv(a, b);
  EXPECT_EQ(a, (ivec{4, 2, 6}));
  float x = 1, y = 2;
  masked_swap_rs(x, y, false);
  EXPECT_EQ(x, 1.0f);
  swap_r(x, y);
  EXPECT_EQ(x, 2.0f);
}
