/*
 * Searches monotone tables and interpolates in them through local templates, which the float,
 * double and mixed entry points at the end instantiate. Every lookup first turns the query into a
 * 1-based interval index, by full bisection or by widening a bracket round an earlier index and
 * bisecting that. The index then selects a clamped end value or a pair of neighbours to blend; the
 * two-dimensional case does this once per axis. Nothing is kept between calls: the hunting index
 * belongs to the caller or to the loop over queries.
 */
#include "foundation/util_gen_mod_interp.hpp"

#include <limits>

namespace util_gen_mod {

namespace {

// "x is past entry k": x >= xx(k) in a rising table, x < xx(k) in a falling one.  Written as one
// comparison against the direction so that NaN is never past an entry of a rising table and
// always past every entry of a falling one.
template <typename T>
bool past(std::span<const T> xx, T x, bool ascnd, int32_t k) {
  return (x >= xx[static_cast<size_t>(k - 1)]) == ascnd;
}

// Needs a non-empty table; one of a single entry, or with equal ends, counts as rising.
template <typename T>
bool rising(std::span<const T> xx) {
  return xx.back() >= xx.front();
}

// The end entries fall inside the first and last intervals; the first entry wins.
template <typename T>
int32_t end_rule(std::span<const T> xx, T x, int32_t j) {
  const int32_t n = static_cast<int32_t>(xx.size());
  if (x == xx.back()) j = n - 1;
  // Must come last: in a one-entry table the line above gives 0 for a match, and this makes it 1.
  // It also lifts a match with the first entry of a falling table from 0 to 1.
  if (x == xx.front()) j = 1;
  return j;
}

// Keeps x past entry jl and not past entry ju, where 0 and n+1 act as virtual ends that are never
// read. For {1, 2, 4, 8} and x = 5 the bracket goes (0,5), (2,5), (3,5), (3,4), giving 3.
template <typename T>
int32_t bisect(std::span<const T> xx, T x, bool ascnd, int32_t jl, int32_t ju) {
  while (ju - jl > 1) {
    const int32_t jm = (ju + jl) / 2;
    if (past(xx, x, ascnd, jm)) {
      jl = jm;
    } else {
      ju = jm;
    }
  }
  return end_rule(xx, x, jl);
}

template <typename T>
int32_t locate_t(std::span<const T> xx, T x) {
  const int32_t n = static_cast<int32_t>(xx.size());
  // Has to precede rising(), which reads the first and last entries.
  if (n == 0) return 0;
  return bisect(xx, x, rising(xx), 0, n + 1);
}

// Doubles the step until x is bracketed, then bisects. With n = 10, jlo = 2 and the answer 7, ju
// tries 3, 5 and 9, leaving the bracket (5,9).
template <typename T>
void hunt_t(std::span<const T> xx, T x, int32_t& jlo) {
  const int32_t n = static_cast<int32_t>(xx.size());
  if (n == 0) {
    jlo = 0;
    return;
  }
  const bool ascnd = rising(xx);
  int32_t ju;
  if (jlo < 1 || jlo > n) {
    jlo = 0;
    ju = n + 1;
  } else {
    int32_t inc = 1;
    if (past(xx, x, ascnd, jlo)) {
      ju = jlo + 1;
      while (ju <= n && past(xx, x, ascnd, ju)) {
        jlo = ju;
        inc += inc;
        ju = jlo + inc;
      }
      // The doubled step can overshoot the table; n+1 keeps every midpoint of the bisection within
      // 1..n.
      if (ju > n) ju = n + 1;
    } else {
      ju = jlo;
      jlo = ju - 1;
      // The bound is tested first because past() would index below the table for jlo < 1.
      while (jlo >= 1 && !past(xx, x, ascnd, jlo)) {
        ju = jlo;
        inc += inc;
        jlo = ju - inc;
      }
      if (jlo < 1) jlo = 0;
    }
  }
  jlo = bisect(xx, x, ascnd, jlo, ju);
}

// Value at xi in interval j; D is the type of the value difference (single precision for time
// series), R the result type.
template <typename R, typename X, typename Y>
R interp_at(std::span<const X> x, std::span<const Y> y, X xi, int32_t j) {
  const int32_t n = static_cast<int32_t>(x.size());
  if (j == 0) return static_cast<R>(y.front());
  // Uses n from x, since y may be longer. A one-entry table always returns here or above, so y[k +
  // 1] is not reached.
  if (j == n) return static_cast<R>(y[static_cast<size_t>(n - 1)]);
  const size_t k = static_cast<size_t>(j - 1);
  const Y dy = y[k + 1] - y[k];
  return static_cast<R>(y[k]) + static_cast<R>((xi - x[k]) / (x[k + 1] - x[k])) * static_cast<R>(dy);
}

template <typename R, typename X, typename Y>
R interp1_s(std::span<const X> x, std::span<const Y> y, X xi) {
  if (x.empty() || y.size() < x.size()) return std::numeric_limits<R>::quiet_NaN();
  return interp_at<R>(x, y, xi, locate_t(x, xi));
}

template <typename R, typename X, typename Y>
std::vector<R> interp1_v(std::span<const X> x, std::span<const Y> y, std::span<const X> xi) {
  std::vector<R> out(xi.size(), std::numeric_limits<R>::quiet_NaN());
  if (x.empty() || y.size() < x.size() || xi.empty()) return out;
  // Only the first query needs a full search; j then carries each answer into the next hunt.
  int32_t j = locate_t(x, xi[0]);
  out[0] = interp_at<R>(x, y, xi[0], j);
  for (size_t q = 1; q < xi.size(); ++q) {
    hunt_t(x, xi[q], j);
    out[q] = interp_at<R>(x, y, xi[q], j);
  }
  return out;
}

// Base index and weight on one axis of the bilinear interpolation.
template <typename T>
void axis_weight(std::span<const T> ax, T q, int32_t& base, T& w) {
  const int32_t n = static_cast<int32_t>(ax.size());
  const int32_t j = locate_t(ax, q);
  // Tested first, because j can equal n = 1 here and the last-interval branch would set base to 0.
  if (n == 1) {
    base = 1;
    w = T(0);
  } else if (j == 0) {
    base = 1;
    w = T(0);
  } else if (j == n) {
    // Weight 1 on the last interval selects entry n while keeping base + 1 inside the axis.
    base = n - 1;
    w = T(1);
  } else {
    base = j;
    w = (q - ax[static_cast<size_t>(j - 1)]) / (ax[static_cast<size_t>(j)] - ax[static_cast<size_t>(j - 1)]);
  }
}

template <typename T>
T interp2_t(std::span<const T> x, std::span<const T> y, const fv::farray<T, 2>& z, T xi, T yi) {
  const int64_t n = static_cast<int64_t>(x.size()), m = static_cast<int64_t>(y.size());
  const int64_t ld = z.extent(1);
  // The first extent of z may exceed n, as ld serves as the column stride; a z too small for m
  // columns gives NaN.
  if (n == 0 || m == 0 || ld < n || z.size() < ld * m) return std::numeric_limits<T>::quiet_NaN();
  int32_t i, k;
  T u, v;
  axis_weight(x, xi, i, u);
  axis_weight(y, yi, k, v);
  // On an axis of one entry the neighbour is the entry itself (weight 0).
  const int32_t i1 = n == 1 ? i : i + 1;
  const int32_t k1 = m == 1 ? k : k + 1;
  const T* zp = z.data();
  auto at = [&](int32_t a, int32_t b) { return zp[(a - 1) + (b - 1) * ld]; };
  // The four weights sum to 1: u = 0.25 and v = 0.5 give 0.375, 0.125, 0.375 and 0.125.
  return (T(1) - v) * (T(1) - u) * at(i, k) + (T(1) - v) * u * at(i1, k) + (T(1) - u) * v * at(i, k1) +
         u * v * at(i1, k1);
}

}  // namespace

int32_t locate_r(std::span<const float> xx, float x) { return locate_t(xx, x); }
int32_t locate_d(std::span<const double> xx, double x) { return locate_t(xx, x); }
void hunt_r(std::span<const float> xx, float x, int32_t& jlo) { hunt_t(xx, x, jlo); }
void hunt_d(std::span<const double> xx, double x, int32_t& jlo) { hunt_t(xx, x, jlo); }

float interp1_rs(std::span<const float> x, std::span<const float> y, float xi) {
  return interp1_s<float>(x, y, xi);
}
double interp1_ds(std::span<const double> x, std::span<const double> y, double xi) {
  return interp1_s<double>(x, y, xi);
}
// R is named because it can't be deduced from the arguments; X and Y are deduced as double and
// float.
double interp1_ms(std::span<const double> x, std::span<const float> y, double xi) {
  return interp1_s<double>(x, y, xi);
}

std::vector<float> interp1_rv(std::span<const float> x, std::span<const float> y, std::span<const float> xi) {
  return interp1_v<float>(x, y, xi);
}
std::vector<double> interp1_dv(std::span<const double> x, std::span<const double> y,
                               std::span<const double> xi) {
  return interp1_v<double>(x, y, xi);
}
std::vector<double> interp1_mv(std::span<const double> x, std::span<const float> y,
                               std::span<const double> xi) {
  return interp1_v<double>(x, y, xi);
}

float interp2_r(std::span<const float> x, std::span<const float> y, const fv::farray<float, 2>& z, float xi,
                float yi) {
  return interp2_t(x, y, z, xi, yi);
}
double interp2_d(std::span<const double> x, std::span<const double> y, const fv::farray<double, 2>& z,
                 double xi, double yi) {
  return interp2_t(x, y, z, xi, yi);
}

}  // namespace util_gen_mod
