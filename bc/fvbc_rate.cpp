// Rate forcings held between refreshes: the series' mean over the interval the model holds it,
// with the difference between the series' integral and the volume already delivered carried on.
// A sample at the refresh held for the whole interval would give a volume that depends on where
// the refreshes fall, and would lose a burst shorter than the interval altogether.
#include <algorithm>
#include <cmath>

#include "bc/fvbc_mod.hpp"

namespace fvbc_mod {

double series_integral(const fv::farray<double>& time, const fv::farray<float, 2>& table, int64_t row, double a,
                       double b) {
  const int64_t n = std::min<int64_t>(time.size(), table.extent(2));
  if (n < 1 || !(b > a) || row < 1 || row > table.extent(1)) return 0.0;
  const auto v = [&](int64_t r) { return static_cast<double>(table(row, r)); };
  if (n == 1) return v(1) * (b - a);
  double s = 0.0;
  if (a < time(1)) {
    s += v(1) * (std::min(b, time(1)) - a);
    a = time(1);
  }
  if (b > time(n)) {
    s += v(n) * (b - std::max(a, time(n)));
    b = time(n);
  }
  if (!(b > a)) return s;
  // The record at or before a, then each segment that overlaps [a, b] by the trapezium rule,
  // which is exact for the linear interpolant.
  const double* t = time.data();
  int64_t i = std::upper_bound(t, t + n, a) - t;  // records 1 .. i are at or before a
  i = std::clamp<int64_t>(i, 1, n - 1);
  for (; i < n && time(i) < b; ++i) {
    const double t0 = time(i), t1 = time(i + 1);
    const double lo = std::max(a, t0), hi = std::min(b, t1);
    if (!(hi > lo) || !(t1 > t0)) continue;
    const double slope = (v(i + 1) - v(i)) / (t1 - t0);
    s += (hi - lo) * (v(i) + slope * (0.5 * (lo + hi) - t0));
  }
  return s;
}

namespace {

double value_at(const fv::farray<double>& time, const fv::farray<float, 2>& table, int64_t row, double t) {
  const int64_t n = std::min<int64_t>(time.size(), table.extent(2));
  if (n < 1) return 0.0;
  if (t <= time(1)) return table(row, 1);
  if (t >= time(n)) return table(row, n);
  const double* p = time.data();
  const int64_t i = std::clamp<int64_t>(std::upper_bound(p, p + n, t) - p, 1, n - 1);
  const double t0 = time(i), t1 = time(i + 1);
  if (!(t1 > t0)) return table(row, i + 1);
  return table(row, i) + (table(row, i + 1) - static_cast<double>(table(row, i))) * (t - t0) / (t1 - t0);
}

}  // namespace

float hold_rate(fvbc_type::rate_hold& h, const fv::farray<double>& time, const fv::farray<float, 2>& table,
                int64_t row, double t, double t_to) {
  if (!h.started || t < h.t_last) {
    // The first refresh of the run (or a model time set back): nothing is owed yet.
    h.started = true;
    h.t_origin = h.t_last = t;
    h.delivered = 0.0;
    h.rate = 0.0;
  }
  h.delivered += h.rate * (t - h.t_last);
  h.t_last = t;
  const double end = std::min(t_to, h.t_end);
  float r;
  if (!(end > t)) {
    r = static_cast<float>(value_at(time, table, row, t));
  } else {
    const double span = end - t;
    const double mean = series_integral(time, table, row, t, end) / span;
    const double owed = series_integral(time, table, row, h.t_origin, t) - h.delivered;
    double want = mean + owed / span;
    if (mean > 0.0) {
      want = std::max(want, 0.0);
    } else if (mean < 0.0) {
      want = std::min(want, 0.0);
    } else {
      want = 0.0;  // nothing falls where the series gives nothing; what is owed waits
    }
    r = static_cast<float>(want);
  }
  h.rate = static_cast<double>(r);
  return r;
}

}  // namespace fvbc_mod
