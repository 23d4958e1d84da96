// Random points in polygons and along polylines (util_geo_mod).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_geo_mod.hpp"

namespace util_geo_mod {

namespace {

// Rejection sampling stops after this many trials in a row that miss the polygon: for a polygon
// covering a thousandth of its bounding box the chance of stopping wrongly is about e^-1000.
constexpr int64_t max_successive_misses = 1000000;

// The membership test is passed in as a callable so that one body serves both precisions.
template <typename T, typename Inpoly>
void polygon_seed(std::span<T> xs, std::span<T> ys, std::span<const T> x, std::span<const T> y,
                  util_gen_mod::rng_state* state, Inpoly inpoly, const char* sub) {
  const size_t N = std::min(xs.size(), ys.size());
  // A request for no points returns before the polygon is checked, so it raises no error even for
  // an invalid ring.
  if (N < 1) return;
  if (x.size() != y.size()) {
    fverror_mod::fverr(sub, "polygon x and y must be same size");
    return;
  }
  if (x.empty()) {
    fverror_mod::fverr(sub, "polygon has no vertices");
    return;
  }
  const auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
  const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
  const T xmin = *xlo, xmax = *xhi, ymin = *ylo, ymax = *yhi;
  // Written as negated comparisons so that NaN limits are refused too, and before any draw is
  // made.
  if (!(xmax > xmin) || !(ymax > ymin)) {
    fverror_mod::fverr(sub, "polygon has zero area or invalid coordinates: no point can be seeded in it");
    return;
  }
  util_gen_mod::rng_state local;  // a fresh unseeded state for this call alone
  // The caller's state is used by reference, so successive calls with it draw on the same
  // sequence.
  util_gen_mod::rng_state& st = state ? *state : local;
  size_t m = 0;
  int64_t misses = 0;
  while (m < N) {
    // Two draws per trial, x first, map to the bounding box: 0.25 and 0.5 in a box of 4 by 2 at
    // the origin give (1, 1).
    const T u1 = static_cast<T>(util_gen_mod::rand_uni(st));
    const T u2 = static_cast<T>(util_gen_mod::rand_uni(st));
    const T xt = xmin + u1 * (xmax - xmin);
    const T yt = ymin + u2 * (ymax - ymin);
    // The boundary flag is spelled out because default arguments are lost when a function is
    // passed as a callable.
    if (inpoly(xt, yt, x, y, true)) {
      xs[m] = xt;
      ys[m] = yt;
      ++m;
      // The limit applies to a run of misses, so a hit starts the count again, however many points
      // are asked for.
      misses = 0;
    } else if (++misses >= max_successive_misses) {
      fverror_mod::fverr(sub, "no random point fell inside the polygon in " +
                                  std::to_string(max_successive_misses) + " successive trials");
      // The first m points have been written by now; the rest of xs and ys keep their previous
      // content.
      return;
    }
  }
}

// Inverse transform of the normalised arc length.
double interp1(std::span<const double> x, std::span<const double> y, double xi) {
  return util_gen_mod::interp1_ds(x, y, xi);
}
// Plain overloads rather than a template, so that the vector s in polyline_seed converts to a span
// and the element type picks the precision.
float interp1(std::span<const float> x, std::span<const float> y, float xi) {
  return util_gen_mod::interp1_rs(x, y, xi);
}

// Draws a uniform fraction of the total length and looks up the position there. For (0,0), (1,0),
// (1,3) the lengths 0, 1, 4 become 0, 0.25, 1, and a draw of 0.5 lands at (1,1).
template <typename T>
void polyline_seed(std::span<T> xs, std::span<T> ys, std::span<const T> x, std::span<const T> y,
                   util_gen_mod::rng_state* state, const char* sub) {
  const size_t N = std::min(xs.size(), ys.size());
  if (N < 1) return;
  const size_t kl = std::min(x.size(), y.size());
  if (kl == 0) {
    fverror_mod::fverr(sub, "polyline has no vertices");
    return;
  }
  std::vector<T> s(kl, T(0));
  for (size_t i = 0; i + 1 < kl; ++i) {
    const T dx = x[i + 1] - x[i], dy = y[i + 1] - y[i];
    s[i + 1] = s[i] + std::sqrt(dx * dx + dy * dy);
  }
  const T total = s[kl - 1];
  // Must come before the division by total, which would otherwise turn every entry of s into NaN.
  if (total == 0) {
    // A single vertex or a line of zero length: uniform along it means at its one location.
    std::fill(xs.begin(), xs.begin() + N, x[0]);
    std::fill(ys.begin(), ys.begin() + N, y[0]);
    return;
  }
  for (T& v : s) v /= total;
  util_gen_mod::rng_state local;
  util_gen_mod::rng_state& st = state ? *state : local;
  // Trims x and y to the length of s, as the longer of the two may have extra values.
  const std::span<const T> sx = x.first(kl), sy = y.first(kl);
  for (size_t j = 0; j < N; ++j) {
    // One draw serves both coordinates; separate draws would place points off the line.
    const T u = static_cast<T>(util_gen_mod::rand_uni(st));
    xs[j] = interp1(s, sx, u);
    ys[j] = interp1(s, sy, u);
  }
}

}  // namespace

void polygon_seed_d(std::span<double> xs, std::span<double> ys, std::span<const double> x,
                    std::span<const double> y, util_gen_mod::rng_state* state) {
  polygon_seed(xs, ys, x, y, state, inpoly_d, "polygon_seed_d");
}
void polygon_seed_r(std::span<float> xs, std::span<float> ys, std::span<const float> x,
                    std::span<const float> y, util_gen_mod::rng_state* state) {
  polygon_seed(xs, ys, x, y, state, inpoly_r, "polygon_seed_r");
}
void polyline_seed_d(std::span<double> xs, std::span<double> ys, std::span<const double> x,
                     std::span<const double> y, util_gen_mod::rng_state* state) {
  polyline_seed(xs, ys, x, y, state, "polyline_seed_d");
}
void polyline_seed_r(std::span<float> xs, std::span<float> ys, std::span<const float> x,
                     std::span<const float> y, util_gen_mod::rng_state* state) {
  polyline_seed(xs, ys, x, y, state, "polyline_seed_r");
}

}  // namespace util_geo_mod
