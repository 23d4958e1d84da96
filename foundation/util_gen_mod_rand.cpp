#include "foundation/util_gen_mod_rand.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_sort.hpp"

namespace util_gen_mod {

namespace {

// L'Ecuyer (1988), Comm. ACM 31(6): two multiplicative congruential generators combined by
// their difference; period about 2.3e18.  The whole generator is the state's two seeds, so
// each state is its own generator and a draw needs no lock.
constexpr int64_t m1 = 2147483563, a1 = 40014;
constexpr int64_t m2 = 2147483399, a2 = 40692;
constexpr double scale = 4.65661305739176e-10;

// Bring a stored seed into the generator's range 1..m-1; zero becomes the top of the range.
int64_t load_seed(int32_t v, int64_t m) {
  int64_t s = static_cast<int64_t>(v) % (m - 1);
  if (s < 0) s += m - 1;
  return s == 0 ? m - 1 : s;
}

// Seed from the clock: wall-clock seconds plus the processor time used.  A process-wide counter
// is folded in so that states seeded within the same clock tick (one per thread, one per seed
// of particles) still get different sequences.
void seed_from_clock(rng_state& state) {
  static std::atomic<uint32_t> counter{0};
  const uint32_t k = counter.fetch_add(1, std::memory_order_relaxed);
  const double wall =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double cpu = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  const int64_t secs = static_cast<int64_t>(wall + cpu);
  const uint64_t ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint64_t mix1 = static_cast<uint64_t>(secs) + 1000003ull * k;
  const uint64_t mix2 = (ticks ^ (0x9E3779B97F4A7C15ull * (k + 1ull))) >> 7;
  state.seed[0] = static_cast<int32_t>(load_seed(static_cast<int32_t>(mix1 % (m1 - 1)), m1));
  state.seed[1] = static_cast<int32_t>(load_seed(static_cast<int32_t>(mix2 % (m2 - 1)), m2));
  state.seeded = true;
}

int32_t locate(std::span<const double> xx, double x) { return locate_d(xx, x); }
int32_t locate(std::span<const float> xx, float x) { return locate_r(xx, x); }

double draw(rng_state& state) {
  if (!state.seeded) seed_from_clock(state);
  int64_t s1 = load_seed(state.seed[0], m1);
  int64_t s2 = load_seed(state.seed[1], m2);
  s1 = (a1 * s1) % m1;
  s2 = (a2 * s2) % m2;
  int64_t z = s1 - s2;
  if (z < 1) z += m1 - 1;
  state.seed[0] = static_cast<int32_t>(s1);
  state.seed[1] = static_cast<int32_t>(s2);
  return static_cast<double>(z) * scale;
}

bool is_monotone(std::span<const double> x, std::optional<bool> ascending) {
  return issorted_d(x, ascending);
}
bool is_monotone(std::span<const float> x, std::optional<bool> ascending) { return issorted_r(x, ascending); }

// Rows 1 and 2 of a 2 × n distribution table; false when it has fewer than two rows.
template <typename T>
bool table_rows(const fv::farray<T, 2>& table, std::vector<T>& x, std::vector<T>& f) {
  x.clear();
  f.clear();
  if (!table.allocated() || table.extent(1) < 2) return false;
  const int64_t r = table.lbound(1);
  for (int64_t k = table.lbound(2); k <= table.ubound(2); ++k) {
    x.push_back(table(r, k));
    f.push_back(table(r + 1, k));
  }
  return true;
}

template <typename T>
void cdf_seed(std::span<T> values, std::vector<T> x, std::vector<T> f, rng_state* state) {
  rng_state local;  // a fresh unseeded state for this call alone
  rng_state& st = state ? *state : local;
  if (!is_monotone(std::span<const T>(x), std::nullopt) || !is_monotone(std::span<const T>(f), true)) {
    std::fill(values.begin(), values.end(), std::numeric_limits<T>::quiet_NaN());
    return;
  }
  const size_t n = f.size();
  const T f1 = f[0];
  for (T& v : f) v -= f1;
  const T fn = f[n - 1];
  for (T& v : f) v /= fn;  // 0/0 for a flat table: every value then becomes x(n)
  for (T& out : values) {
    const T u = static_cast<T>(draw(st));
    const int32_t j = locate(std::span<const T>(f), u);
    if (j == 0) {
      out = x[0];
    } else if (j == static_cast<int32_t>(n)) {
      out = x[n - 1];
    } else {
      out = x[j - 1] + (u - f[j - 1]) / (f[j] - f[j - 1]) * (x[j] - x[j - 1]);
    }
  }
}

template <typename T>
void pdf_seed(std::span<T> values, const fv::farray<T, 2>& table, rng_state* state) {
  std::vector<T> x, p;
  if (!table_rows(table, x, p) || !is_monotone(std::span<const T>(x), std::nullopt)) {
    std::fill(values.begin(), values.end(), std::numeric_limits<T>::quiet_NaN());
    return;
  }
  // The cumulative grows with the distance along x, so that a table given from its top down
  // (depths listed downward, say) describes the same density as the same table reversed.
  std::vector<T> c(x.size(), T(0));
  for (size_t k = 0; k + 1 < x.size(); ++k)
    c[k + 1] = c[k] + (p[k] + p[k + 1]) * T(0.5) * std::abs(x[k + 1] - x[k]);
  cdf_seed(values, std::move(x), std::move(c), state);
}

template <typename T>
void cdf_seed_table(std::span<T> values, const fv::farray<T, 2>& table, rng_state* state) {
  std::vector<T> x, f;
  if (!table_rows(table, x, f)) {
    std::fill(values.begin(), values.end(), std::numeric_limits<T>::quiet_NaN());
    return;
  }
  cdf_seed(values, std::move(x), std::move(f), state);
}

template <typename T>
T trapz(std::span<const T> x, std::span<const T> y, std::optional<std::array<T, 2>> limits) {
  const size_t n = x.size();
  if (y.size() < n) return std::numeric_limits<T>::quiet_NaN();
  auto panel = [&](size_t k) { return (y[k] + y[k + 1]) * T(0.5) * (x[k + 1] - x[k]); };  // 0-based
  if (!limits) {
    T sum = 0;
    for (size_t k = 0; k + 1 < n; ++k) sum += panel(k);
    return sum;
  }
  if (n == 0) return std::numeric_limits<T>::quiet_NaN();
  const T a = (*limits)[0], b = (*limits)[1];
  const T sigma = ((b - a) * (x[n - 1] - x[0]) < 0) ? T(-1) : T(1);
  const T lo = sigma > 0 ? a : b;
  const T hi = sigma > 0 ? b : a;
  const int32_t nn = static_cast<int32_t>(n);
  // Value at a limit, extended by constants beyond the ends (1-based interval index j).
  auto value_at = [&](T v, int32_t j) {
    if (j == 0) return y[0];
    if (j == nn) return y[n - 1];
    return y[j - 1] + (v - x[j - 1]) / (x[j] - x[j - 1]) * (y[j] - y[j - 1]);
  };
  const int32_t jl = locate(x.first(n), lo);
  const int32_t jh = locate(x.first(n), hi);
  const T ylo = value_at(lo, jl), yhi = value_at(hi, jh);
  T sum;
  if (jl < jh) {
    const int32_t jn = std::min(jl + 1, nn);  // 1-based index of the first sample past lo
    sum = (ylo + y[jn - 1]) * T(0.5) * (x[jn - 1] - lo);
    sum += T(0.5) * (yhi + y[jh - 1]) * (hi - x[jh - 1]);
    for (int32_t k = jn; k < jh; ++k) sum += panel(k - 1);
  } else {
    sum = (ylo + yhi) * T(0.5) * (hi - lo);
  }
  return sigma * sum;
}

template <typename T>
fv::farray<T> cumtrapz(std::span<const T> x, std::span<const T> y) {
  fv::farray<T> r(static_cast<int64_t>(y.size()));
  const size_t m = std::min(x.size(), y.size());
  for (size_t k = 0; k + 1 < m; ++k) r(k + 2) = r(k + 1) + (y[k] + y[k + 1]) * T(0.5) * (x[k + 1] - x[k]);
  return r;
}

}  // namespace

double rand_uni(rng_state& state) { return draw(state); }

double rand_gauss(rng_state& state) {
  const double u1 = draw(state);
  const double u2 = draw(state);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

void pdf_seed_d(std::span<double> values, const fv::farray<double, 2>& table, rng_state* state) {
  pdf_seed(values, table, state);
}
void pdf_seed_r(std::span<float> values, const fv::farray<float, 2>& table, rng_state* state) {
  pdf_seed(values, table, state);
}
void cdf_seed_d(std::span<double> values, const fv::farray<double, 2>& table, rng_state* state) {
  cdf_seed_table(values, table, state);
}
void cdf_seed_r(std::span<float> values, const fv::farray<float, 2>& table, rng_state* state) {
  cdf_seed_table(values, table, state);
}

double trapz_d(std::span<const double> x, std::span<const double> y,
               std::optional<std::array<double, 2>> limits) {
  return trapz(x, y, limits);
}
float trapz_r(std::span<const float> x, std::span<const float> y,
              std::optional<std::array<float, 2>> limits) {
  return trapz(x, y, limits);
}

fv::farray<double> cumtrapz_d(std::span<const double> x, std::span<const double> y) { return cumtrapz(x, y); }
fv::farray<float> cumtrapz_r(std::span<const float> x, std::span<const float> y) { return cumtrapz(x, y); }

}  // namespace util_gen_mod
