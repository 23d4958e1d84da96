// Polygon containment, polyline crossings of polygon boundaries, and cross-section geometry.
#include <algorithm>
#include <cmath>
#include <limits>

#include "util/geom_detail.hpp"
#include "util/geom_mod.hpp"

namespace geom_mod {

namespace {

constexpr double point_tol = static_cast<double>(1e-6f);
// Wider than point_tol: it decides when a crossing is the same as a polyline end or an already
// recorded crossing.
constexpr double insert_tol = 0.001;

// Only the vertices of the second polygon are tested, so an edge between two inside vertices may
// still leave a concave first polygon. A second polygon without points gives true. The minima are
// found once here and handed to each test.
template <typename R, typename Test>
bool all_inside(std::span<const R> x1, std::span<const R> y1, std::span<const R> x2, std::span<const R> y2,
                Test&& inside) {
  const size_t n1 = std::min(x1.size(), y1.size());
  const R xmin = n1 < 1 ? std::numeric_limits<R>::max() : *std::min_element(x1.begin(), x1.begin() + n1);
  const R ymin = n1 < 1 ? std::numeric_limits<R>::max() : *std::min_element(y1.begin(), y1.begin() + n1);
  const size_t n2 = std::min(x2.size(), y2.size());
  for (size_t k = 0; k < n2; ++k)
    if (!inside(x2[k], y2[k], xmin, ymin)) return false;
  return true;
}

// Each ring edge (l, l+1) of every part, l from the part's first index to pe(k) - 1; f returns
// true to stop.  Edges reaching past the list are left out.
template <typename F>
bool for_each_edge(size_t np, std::span<const int32_t> pe, F&& f) {
  for (size_t k = 1; k <= pe.size(); ++k) {
    const int64_t first = geom_detail::part_start(pe, static_cast<int64_t>(k));
    // pe(k) is the index, from 1, of the part's closing point: with first = 1 and pe(1) = 4, l
    // takes 1, 2 and 3, and edge 3 ends at the repeated first vertex.
    for (int64_t l = first; l <= pe[k - 1] - 1 && l + 1 <= static_cast<int64_t>(np); ++l)
      if (f(k, static_cast<size_t>(l))) return true;
  }
  return false;
}

// The crossing C of segment a-b with polygon edge l (from 1) when they cross within both.
bool crossing(double ax, double ay, double bx, double by, std::span<const double> xp, std::span<const double> yp,
              size_t l, double& cx, double& cy) {
  // l counts from 1 while the spans count from 0, so l must be below the number of points. cx and
  // cy are to be used only after a true result.
  const double ex1 = xp[l - 1], ey1 = yp[l - 1], ex2 = xp[l], ey2 = yp[l];
  return intersect_line_v3_8(ax, ay, bx, by, ex1, ey1, ex2, ey2) == 3 &&
         intersection_point_8(ax, ay, bx, by, ex1, ey1, ex2, ey2, cx, cy);
}

}  // namespace

bool poly2_in_poly1(std::span<const float> x1, std::span<const float> y1, std::span<const int32_t> pe1,
                    std::span<const float> x2, std::span<const float> y2) {
  return all_inside(x1, y1, x2, y2,
                    [&](float x, float y, float xmin, float) { return inside_polygon(x, y, x1, y1, xmin, pe1); });
}

bool poly2_in_poly1_8(std::span<const double> x1, std::span<const double> y1, std::span<const int32_t> pe1,
                      std::span<const double> x2, std::span<const double> y2) {
  return all_inside(x1, y1, x2, y2,
                    [&](double x, double y, double xmin, double) { return inside_polygon_8(x, y, x1, y1, xmin, pe1); });
}

// The test used here takes ymin as well as xmin, which is why all_inside supplies both.
bool poly2_in_or_eq_poly1_8(std::span<const double> x1, std::span<const double> y1, std::span<const int32_t> pe1,
                            std::span<const double> x2, std::span<const double> y2) {
  return all_inside(x1, y1, x2, y2, [&](double x, double y, double xmin, double ymin) {
    return inside_polygon_sgs_8_2(x, y, x1, y1, xmin, ymin, pe1);
  });
}

int32_t pline_intersection_poly_8(std::span<const double> xl, std::span<const double> yl, std::span<const double> xp,
                                  std::span<const double> yp, std::span<const int32_t> pe) {
  const size_t n = std::min(xl.size(), yl.size());
  const size_t np = std::min(xp.size(), yp.size());
  if (n == 0) return 0;
  // The starting value lies far from real coordinates, so the first crossing is not mistaken for a
  // repeat.
  double lx = std::numeric_limits<double>::max(), ly = lx;  // the last counted crossing
  int32_t count = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const bool last_segment = i + 2 == n;
    for_each_edge(np, pe, [&](size_t, size_t l) {
      double cx = 0.0, cy = 0.0;
      if (!crossing(xl[i], yl[i], xl[i + 1], yl[i + 1], xp, yp, l, cx, cy)) return false;
      if (same_point_8(cx, cy, lx, ly, point_tol)) return false;  // the same crossing seen from the next edge
      // The point is remembered before the end tests, so a crossing that is not counted still
      // suppresses its repeat on the next polygon edge. Only the latest crossing is kept for this
      // comparison.
      lx = cx;
      ly = cy;
      // A crossing at an interior vertex counts once, as the end of the segment before; the
      // polyline's own ends do not count.
      if (!same_point_8(cx, cy, xl[i], yl[i], point_tol) &&
          !(last_segment && same_point_8(cx, cy, xl[n - 1], yl[n - 1], point_tol)))
        ++count;
      return false;
    });
  }
  return count;
}

// xlist and ylist receive the crossings in the order found, while xout and yout hold the polyline
// with them inserted; the return value is the number recorded. x and y are read again during the
// search, so they must not be views of xout and yout, whose storage moves as points are added.
int32_t insert_vert_at_poly_intersects(std::span<const double> x, std::span<const double> y,
                                       std::span<const double> xp, std::span<const double> yp,
                                       std::span<const int32_t> pe, std::span<double> xlist,
                                       std::span<double> ylist, int32_t ntarget, std::vector<double>& xout,
                                       std::vector<double>& yout) {
  const size_t n = std::min(x.size(), y.size());
  const size_t np = std::min(xp.size(), yp.size());
  const size_t capacity = std::min(xlist.size(), ylist.size());
  xout.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
  yout.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
  size_t m = 0;
  // The copy is made before this return, so even a polyline too short to have a segment comes back
  // unchanged in xout and yout.
  if (n < 2) return 0;
  auto repeat = [&](double cx, double cy) {
    for (size_t e = 0; e < m; ++e)
      if (std::fabs(cx - xlist[e]) < insert_tol && std::fabs(cy - ylist[e]) < insert_tol) return true;
    return false;
  };
  // This is tested before each pass and after a crossing that is only recorded, while an insertion
  // ends the pass, so the writes at index m stay within capacity.
  auto done = [&] { return static_cast<int64_t>(n + m) >= ntarget || m >= capacity; };
  size_t i = 1;  // start (from 1) of the current segment
  while (static_cast<int64_t>(i) < ntarget && i < xout.size() && !done()) {
    bool inserted = false;
    // Parts are numbered from 1, so 0 skips none.
    size_t skip_part = 0;
    for_each_edge(np, pe, [&](size_t k, size_t l) {
      if (k == skip_part) return false;
      double cx = 0.0, cy = 0.0;
      if (!crossing(xout[i - 1], yout[i - 1], xout[i], yout[i], xp, yp, l, cx, cy)) return false;
      if (same_point_8(cx, cy, x[0], y[0], insert_tol) || same_point_8(cx, cy, x[n - 1], y[n - 1], insert_tol) ||
          repeat(cx, cy))
        return false;
      xlist[m] = cx;
      ylist[m] = cy;
      ++m;
      // The comparison is exact: a crossing equal to the segment's start would only add a
      // zero-length segment.
      if (cx != xout[i - 1] || cy != yout[i - 1]) {
        xout.insert(xout.begin() + static_cast<std::ptrdiff_t>(i), cx);
        yout.insert(yout.begin() + static_cast<std::ptrdiff_t>(i), cy);
        inserted = true;
        return true;
      }
      skip_part = k;  // at the segment's start: recorded only, the scan goes on with the next part
      return done();
    });
    // An insertion splits the segment, so the search restarts at the first one. For a line from x
    // = 0 to 10 crossed at 7 and then 3, xout becomes 0, 7, 10 and then 0, 3, 7, 10, while xlist
    // holds 7, 3. The loop ends because recorded crossings are rejected as repeats and m is
    // limited.
    if (inserted) i = 1;
    else ++i;
  }
  return static_cast<int32_t>(m);
}

// Half the length is laid off along the segment's direction: (0, 0) to (6, 8) gives h = 5 and, up
// to rounding, the point (3, 4). For coinciding points atan2 returns 0 and h is 0, so the point
// itself results.
void line_halfway_point_8(double x1, double y1, double x2, double y2, double& xm, double& ym) {
  const double h = 0.5 * std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  const double theta = std::atan2(y2 - y1, x2 - x1);
  xm = x1 + h * std::cos(theta);
  ym = y1 + h * std::sin(theta);
}

// w acts only as a switch: zero or less leaves all three results at zero, and its size is not used
// otherwise. x1 should not exceed x2, since dx keeps its sign and would make width and area
// negative.
void hyd_param(float x1, float z1, float x2, float z2, float wl, float w, float& area, float& width, float& perimeter) {
  const float dx = x2 - x1;
  area = width = perimeter = 0.0f;
  if (w <= 0.0f) return;
  if (wl >= z1 && wl >= z2) {
    width = dx;
    // Mean depth times dx: wl = 10 over a bed from 2 to 6 with dx = 8 gives 6 * 8 = 48.
    area = (wl - (z1 + z2) / 2.0f) * dx;
    perimeter = distance(x1, z1, x2, z2);
  } else if (z1 > wl && z2 > wl) {
    return;
  } else if (wl >= z1) {
    // Only the part next to point 1 is wet. With z1 = 2, z2 = 6, dx = 8 and wl = 4, b is 4 and the
    // triangle's area is 4. The divisor cannot be zero, as z1 <= wl < z2 in this branch.
    const float b = dx * ((wl - z1) / (z2 - z1));
    area = 0.5f * (wl - z1) * b;
    width = b;
    perimeter = distance(x1, z1, x1 + b, wl);
  } else {
    const float b = dx * ((wl - z2) / (z1 - z2));
    area = 0.5f * (wl - z2) * b;
    width = b;
    perimeter = distance(x2 - b, wl, x2, z2);
  }
}

void hyd_param2(float x1, float z1, float w1, float x2, float z2, float w2, float wl, float& a1, float& a2, float& b1,
                float& b2, float& p1, float& p2) {
  // The bed is split at its midpoint and each half follows the switch of its own end, so one half
  // can be left out while the other still contributes.
  const float xm = (x1 + x2) / 2.0f, zm = (z1 + z2) / 2.0f;
  hyd_param(x1, z1, xm, zm, wl, w1, a1, b1, p1);
  hyd_param(xm, zm, x2, z2, wl, w2, a2, b2, p2);
}

float circle_width(float r, float d) {
  // The margins at both ends return zero for an empty or full circle and keep the root's argument
  // from going negative. For r = 5 and d = 2 the width is 2 * sqrt(25 - 9) = 8.
  if (d > 2.0f * r - 1e-5f || d < 1e-5f) return 0.0f;
  return 2.0f * std::sqrt(r * r - (d - r) * (d - r));
}

}  // namespace geom_mod
