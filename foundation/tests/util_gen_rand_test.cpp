#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/util_gen_mod_rand.hpp"

using namespace util_gen_mod;

namespace {

rng_state seeded_state(int32_t s1, int32_t s2) {
  rng_state st;
  st.seeded = true;
  st.seed = {s1, s2, 111, 222};
  return st;
}

fv::farray<double, 2> table(const std::vector<double>& x, const std::vector<double>& f) {
  fv::farray<double, 2> t(2, static_cast<int64_t>(x.size()));
  for (size_t k = 0; k < x.size(); ++k) {
    t(1, k + 1) = x[k];
    t(2, k + 1) = f[k];
  }
  return t;
}

}  // namespace

// Reference values computed with Python's exact integers from the generator's definition:
//   s1 = 40014*s1 % 2147483563; s2 = 40692*s2 % 2147483399; z = s1 - s2;
//   z += 2147483562 if z < 1; u = z * 4.65661305739176e-10
// starting from (12345, 67890), and from the seeds (0, 0) taken as the tops of their ranges.
TEST(RandomNumbers, UniformDrawsReproduceTheCombinedGeneratorSequence) {
  const double expected[] = {0.9435974020537804, 0.9083188605527855,  0.14668782915382872,
                             0.5147019502472429, 0.40580964158001254, 0.7338123109070785};
  rng_state st = seeded_state(12345, 67890);
  for (const double e : expected) EXPECT_DOUBLE_EQ(rand_uni(st), e);
  EXPECT_EQ(st.seed[0], 1103021545);
  EXPECT_EQ(st.seed[1], 1674655231);
  EXPECT_EQ(st.seed[2], 111);  // the spare bytes are carried along
  EXPECT_EQ(st.seed[3], 222);

  rng_state zero = seeded_state(0, 0);
  EXPECT_DOUBLE_EQ(rand_uni(zero), 3.920868194323862e-07);
  EXPECT_EQ(zero.seed[0], 2147443549);
  EXPECT_EQ(zero.seed[1], 2147442707);
}

TEST(RandomNumbers, AnUnseededStateSeedsOnceAndCopiesRepeatTheSequence) {
  rng_state st;
  const double u = rand_uni(st);
  EXPECT_TRUE(st.seeded);
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
  rng_state copy = st;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rand_uni(st), rand_uni(copy));
  // States seeded within one clock tick (one per thread) still give different sequences.
  rng_state a, b;
  EXPECT_NE(rand_uni(a), rand_uni(b));
}

TEST(RandomNumbers, UniformDrawsPassAChiSquareTest) {
  rng_state st = seeded_state(20240601, 77);
  constexpr int nbins = 100, ndraw = 200000;
  std::vector<int> count(nbins, 0);
  for (int i = 0; i < ndraw; ++i) {
    const double u = rand_uni(st);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    ++count[static_cast<int>(u * nbins)];
  }
  const double e = static_cast<double>(ndraw) / nbins;
  double chi2 = 0;
  for (const int c : count) chi2 += (c - e) * (c - e) / e;
  // 99 degrees of freedom: the upper 0.1 % point is 148.2, the lower 0.1 % point 61.9.
  EXPECT_LT(chi2, 148.2);
  EXPECT_GT(chi2, 61.9);
}

TEST(RandomNumbers, GaussianDrawsUseTwoUniformDrawsAndHaveUnitVariance) {
  rng_state st = seeded_state(42, 4242);
  rng_state copy = st;
  const double g = rand_gauss(st);
  const double u1 = rand_uni(copy), u2 = rand_uni(copy);
  EXPECT_DOUBLE_EQ(g, std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
  EXPECT_EQ(st.seed, copy.seed);

  constexpr int n = 100000;
  double s = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    const double v = rand_gauss(st);
    s += v;
    s2 += v * v;
  }
  const double mean = s / n, var = s2 / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.015);  // about 5 standard errors
  EXPECT_NEAR(var, 1.0, 0.025);
}

TEST(SeedingFromTables, CumulativeTableIsNormalisedAndInterpolated) {
  rng_state st = seeded_state(1, 2);
  rng_state copy = st;
  std::vector<double> v(50), w(50);
  cdf_seed_d(v, table({0, 10}, {0, 1}), &st);
  cdf_seed_d(w, table({0, 10}, {2, 4}), &copy);
  rng_state ref = seeded_state(1, 2);
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(v[i], 10.0 * rand_uni(ref), 1e-12);
    EXPECT_NEAR(w[i], v[i], 1e-12);
  }
}

TEST(SeedingFromTables, BadTablesGiveNaN) {
  rng_state st = seeded_state(1, 2);
  const rng_state before = st;
  const std::vector<fv::farray<double, 2>> bad{table({0, 1, 2}, {0, 1, 0.5}), table({0, 1, 2}, {0, NAN, 1}),
                                               table({0, 2, 1}, {0, 0.5, 1}), table({}, {})};
  for (const auto& t : bad) {
    std::vector<double> v(3, 7.0);
    cdf_seed_d(v, t, &st);
    for (const double x : v) EXPECT_TRUE(std::isnan(x));
  }
  std::vector<double> v(3, 7.0);
  pdf_seed_d(v, table({0, 2, 1}, {1, 1, 1}), &st);  // abscissae not monotone
  for (const double x : v) EXPECT_TRUE(std::isnan(x));
  EXPECT_EQ(st.seed, before.seed);  // nothing drawn
}

TEST(SeedingFromTables, DensityIsIntegratedByTrapezoids) {
  // Density (0, 1, 0) on (0, 1, 2): cumulative (0, 0.5, 1), interpolated linearly.
  rng_state st = seeded_state(99, 100);
  rng_state ref = st;
  std::vector<double> v(2000);
  pdf_seed_d(v, table({0, 1, 2}, {0, 1, 0}), &st);
  int below = 0;
  for (const double x : v) {
    const double u = rand_uni(ref);
    const double expect = u < 0.5 ? u / 0.5 : 1.0 + (u - 0.5) / 0.5;
    ASSERT_NEAR(x, expect, 1e-12);
    below += x < 1.0;
  }
  EXPECT_NEAR(below / 2000.0, 0.5, 0.05);

  // The same density given from the top down describes the same distribution.
  rng_state down = seeded_state(99, 100);
  rng_state ref2 = down;
  pdf_seed_d(v, table({2, 1, 0}, {0, 1, 0}), &down);
  for (const double x : v) {
    const double u = rand_uni(ref2);
    ASSERT_NEAR(x, u < 0.5 ? 2.0 - u / 0.5 : 1.0 - (u - 0.5) / 0.5, 1e-12);
  }

  // A density of zero cannot be normalised: every value is the last abscissa.
  pdf_seed_d(v, table({0, 1, 2}, {0, 0, 0}), &st);
  for (const double x : v) EXPECT_EQ(x, 2.0);
}

TEST(SeedingFromTables, SinglePrecisionTwinsDrawFromTheirOwnTable) {
  fv::farray<float, 2> t(2, 2);
  t(1, 1) = 5.0f;
  t(1, 2) = 1.0f;  // falling abscissae are allowed
  t(2, 1) = 1.0f;
  t(2, 2) = 1.0f;
  rng_state st = seeded_state(5, 6);
  std::vector<float> v(100);
  pdf_seed_r(v, t, &st);
  for (const float x : v) {
    EXPECT_GE(x, 1.0f);
    EXPECT_LE(x, 5.0f);
  }
  std::vector<float> w(10);
  cdf_seed_r(w, t, nullptr);  // flat cumulative: NaN normalisation, last abscissa
  for (const float x : w) EXPECT_EQ(x, 1.0f);
}

TEST(Integration, TrapezoidsOnHandTables) {
  const std::vector<double> x{0, 1, 2}, y{0, 1, 0}, one{1, 1, 1};
  struct Case {
    std::vector<double> y;
    std::optional<std::array<double, 2>> lim;
    double expected;
  };
  const Case cases[] = {{y, std::nullopt, 1.0},     {y, {{0.5, 1.5}}, 0.75},  {y, {{1.5, 0.5}}, -0.75},
                        {y, {{-1.0, 0.0}}, 0.0},    {y, {{2.0, 3.0}}, 0.0},   {one, {{-1.0, 3.0}}, 4.0},
                        {one, {{3.0, -1.0}}, -4.0}, {y, {{0.25, 0.75}}, 0.25}};
  for (const auto& c : cases) {
    const double r = trapz_d(x, c.y, c.lim);
    EXPECT_NEAR(r, c.expected, 1e-15) << (c.lim ? (*c.lim)[0] : -99) << " " << (c.lim ? (*c.lim)[1] : -99);
  }
  // A falling abscissa gives the same integral between the same limits.
  const std::vector<double> xr{2, 1, 0}, yr{0, 1, 0};
  EXPECT_NEAR(trapz_d(xr, yr, std::array<double, 2>{0.5, 1.5}), 0.75, 1e-15);
  EXPECT_NEAR(trapz_d(xr, yr), -1.0, 1e-15);
  // y shorter than x is bad input.
  EXPECT_TRUE(std::isnan(trapz_d(x, std::vector<double>{1, 2})));
}

TEST(Integration, TrapezoidsOfPolynomialsMatchTheExactErrorTerm) {
  // The trapezoidal rule is exact for linear functions; for x^2 on [0, 1] with step h it gives
  // 1/3 + h^2/6 exactly (error -(b-a) h^2 f''/12).
  const int n = 101;
  const double h = 1.0 / (n - 1);
  std::vector<double> x(n), lin(n), sq(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i * h;
    lin[i] = 3.0 * x[i] - 1.0;
    sq[i] = x[i] * x[i];
  }
  EXPECT_NEAR(trapz_d(x, lin), 0.5, 1e-13);
  EXPECT_NEAR(trapz_d(x, sq), 1.0 / 3.0 + h * h / 6.0, 1e-13);
  // With limits inside the table, linear integrands are still exact.
  EXPECT_NEAR(trapz_d(x, lin, std::array<double, 2>{0.123, 0.789}),
              1.5 * (0.789 * 0.789 - 0.123 * 0.123) - (0.789 - 0.123), 1e-12);
  std::vector<float> xf(x.begin(), x.end()), lf(lin.begin(), lin.end());
  EXPECT_NEAR(trapz_r(xf, lf), 0.5f, 1e-5f);
}

TEST(Integration, RunningIntegralHasTheLengthOfTheValues) {
  const auto r = cumtrapz_d(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1, 0});
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r(1), 0.0);
  EXPECT_EQ(r(2), 0.5);
  EXPECT_EQ(r(3), 1.0);
  const auto t = cumtrapz_r(std::vector<float>{0, 1}, std::vector<float>{2, 2, 2, 2});
  ASSERT_EQ(t.size(), 4);
  EXPECT_EQ(t(2), 2.0f);
  EXPECT_EQ(t(3), 0.0f);
  EXPECT_EQ(t(4), 0.0f);
}
