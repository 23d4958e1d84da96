// Planar primitives and the point-in-polygon tests.
#include "util/geom_mod.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <type_traits>

#include "util/entex.hpp"
#include "util/geom_detail.hpp"
#include "util/util_config.hpp"

namespace geom_detail {

// Must not return, as it is declared noreturn and callers go straight on to index with values they
// have just rejected. The flush puts the text out before the exit is taken.
void internal_fault(const std::string& text, const std::string& after) {
  std::cout << text << util_config::support_address << after << '\n' << std::flush;
  entex_exits();
}

}  // namespace geom_detail

namespace geom_mod {

namespace {

using geom_detail::walk_end;

// An absolute tolerance, used for lengths and also for cross products, so how near a line it
// reaches depends on the length of the edge.
constexpr float small = 1e-6f;
// Returned by find_yl_8 when it finds no y off the line; ray_test tests for the same constant.
constexpr double no_value = -99999.0;

// Three-way comparison with a relative tolerance: 0 when equal within it, 1 when a is greater,
// otherwise -1. For doubles near 1 the tolerance is about 4.4e-16, so neighbouring values are
// equal.
template <typename R>
int32_t compare(R a, R b) {
  // Scaled by the greater value, not the greater magnitude. Against zero this leaves only an exact
  // 0 as equal, so in classify the tolerance matters just for the comparison with 1.
  const R c = R(2) * std::numeric_limits<R>::epsilon() * std::fabs(std::max(a, b));
  const R d = a - b;
  if (std::fabs(d) <= c) return 0;
  return d >= c ? 1 : -1;
}

// Segment classes of intersect_line_v2 (Tol false) and _v3 (Tol true).
template <typename R, bool Tol>
int32_t classify(R x1, R y1, R x2, R y2, R x3, R y3, R x4, R y4) {
  // d is the cross product of the two directions; na / d and nb / d are the places of the meeting
  // point along the first and second segment, 0 at the start and 1 at the end. For (0,0)-(2,0) and
  // (1,-1)-(1,1), d is 4 and na and nb are 2, so both places are 0.5 and the class is 3.
  const R d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  const R na = (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3);
  const R nb = (x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3);
  auto zero = [](R v) { return Tol ? compare(v, R(0)) == 0 : v == R(0); };
  // Must come before the divisions by d. Parallel lines give 0, and -1 when they are the same
  // line.
  if (zero(d)) return (zero(na) && zero(nb)) ? -1 : 0;
  // The start of a segment is left out and its end taken in, so a point shared by two segments of
  // a chain belongs to one of them only.
  auto within = [](R u) { return Tol ? (compare(u, R(0)) > 0 && compare(u, R(1)) <= 0) : (u > R(0) && u <= R(1)); };
  const bool a = within(na / d), b = within(nb / d);
  if (a && b) return 3;
  if (a) return 1;
  if (b) return 2;
  return 4;
}

// Meets the infinite lines through the two pairs of points, so the result can lie outside both
// segments. On false, xi and yi keep their old values.
template <typename R>
bool line_intersection(R x1, R y1, R x2, R y2, R x3, R y3, R x4, R y4, R& xi, R& yi) {
  if (x1 == x2 && x3 == x4) return false;
  // Vertical lines have no slope, so each is handled apart, before the division that would need
  // one.
  if (x1 == x2) {
    const R m2 = (y4 - y3) / (x4 - x3);
    xi = x1;
    yi = m2 * (x1 - x3) + y3;
    return true;
  }
  const R m1 = (y2 - y1) / (x2 - x1);
  if (x3 == x4) {
    xi = x3;
    yi = m1 * (x3 - x1) + y1;
    return true;
  }
  const R m2 = (y4 - y3) / (x4 - x3);
  if (m1 == m2) return false;
  // Sets the two line equations equal and solves for x. For (0,0)-(2,2) and (0,2)-(2,0) the slopes
  // are 1 and -1, x is -2 / -2 = 1 and y is 1. The slope test above is exact, so nearly parallel
  // lines still get a point, possibly far away.
  const R x = (m2 * x3 - y3 + y1 - m1 * x1) / (m2 - m1);
  xi = x;
  yi = m2 * (x - x3) + y3;
  return true;
}

// The precision-dependent primitives the polygon tests use.
float isleft_r(float x0, float y0, float x1, float y1, float x2, float y2) { return isleft(x0, y0, x1, y1, x2, y2); }
// The overloads let ray_test be written once for float and double; the double ones still return
// float, as isleft_8 and distance_8 do.
float isleft_r(double x0, double y0, double x1, double y1, double x2, double y2) {
  return isleft_8(x0, y0, x1, y1, x2, y2);
}
float distance_r(float x1, float y1, float x2, float y2) { return distance(x1, y1, x2, y2); }
float distance_r(double x1, double y1, double x2, double y2) { return distance_8(x1, y1, x2, y2); }
bool crosses_r(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  return intersect_line(x1, y1, x2, y2, x3, y3, x4, y4);
}
bool crosses_r(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  return intersect_line_8(x1, y1, x2, y2, x3, y3, x4, y4);
}

// How ray_test treats a point on the outline. excluded leaves it to the crossing count; on_edge
// takes it as inside; on_vertex_run does so only if the point is also on the line of the edge
// before, and finds the earlier y at a vertex in another way.
enum class boundary { excluded, on_edge, on_vertex_run };

// y of the nearest vertex before V (index j of part k) in ring order whose y differs from py;
// false when every vertex of the ring lies at py.
template <typename R>
bool previous_off_line(std::span<const R> yv, std::span<const int32_t> pe, int64_t j, int64_t k, R py, R& yp) {
  const int64_t s = geom_detail::part_start(pe, k);
  const int64_t e = pe[static_cast<size_t>(k - 1)];
  const int64_t m = e - s;  // distinct ring vertices s..e-1
  if (m <= 0) return false;
  // The closing vertex e is a copy of the first, so it takes position 0. With s = 1 and e = 5, j =
  // 5 steps back to vertex 4 and j = 2 to vertex 1.
  int64_t pos = j >= e ? 0 : j - s;
  for (int64_t step = 1; step < m; ++step) {
    pos = (pos - 1 + m) % m;
    const R y = yv[static_cast<size_t>(s + pos - 1)];
    if (y != py) {
      yp = y;
      return true;
    }
  }
  return false;
}

// The ray test of the inside_polygon family, walking from the second vertex.
template <typename R>
bool ray_test(R px, R py, std::span<const R> xv, std::span<const R> yv, R xmin, std::span<const int32_t> pe,
              boundary rule, const char* fault) {
  const int64_t n = static_cast<int64_t>(std::min(xv.size(), yv.size()));
  if (n <= 2) return false;
  auto x = [&](int64_t i) { return xv[static_cast<size_t>(i - 1)]; };
  auto y = [&](int64_t i) { return yv[static_cast<size_t>(i - 1)]; };
  // The ray runs from left of the polygon to the point. xmin comes from the caller and must not
  // exceed the smallest x, or edges left of the ray's start are missed.
  const R rx = xmin - R(10);
  int64_t crossings = 0;
  bool inside_at_once = false;
  int64_t remembered = -1;  // start of the last edge that ended on the ray line
  R remembered_y = R(0);
  // Each part holds its ring, a closing copy of the first vertex and a copy of the second. A
  // square has 6 entries and pe = {5}, and the walk visits (2,3), (3,4), (4,5) and (5,6): every
  // side once, with a vertex j - 1 always there to read.
  const walk_end end = geom_detail::walk_from_second(n, pe, [&](int64_t j, int64_t k) {
    const R xa = x(j), ya = y(j), xb = x(j + 1), yb = y(j + 1);
    // On the edge: on its line, not behind V and no farther from V than W is.  (Bounding only
    // the distance from V would also accept points on the line behind V, outside the polygon.)
    if (rule != boundary::excluded && std::fabs(isleft_r(xa, ya, xb, yb, px, py)) < small &&
        (rule == boundary::on_edge || std::fabs(isleft_r(x(j - 1), y(j - 1), xa, ya, px, py)) < small) &&
        (px - xa) * (xb - xa) + (py - ya) * (yb - ya) >= R(0) &&
        distance_r(px, py, xa, ya) <= distance_r(xb, yb, xa, ya)) {
      inside_at_once = true;
      return true;
    }
    if (ya == yb) return false;  // horizontal edges never count
    // An edge that ends on the ray line is not counted yet. The edge that later leaves the line
    // decides for both, so the vertex cannot count twice.
    if (yb == py) {
      remembered = j;
      remembered_y = ya;
      return false;
    }
    // The edge leaves the ray line at a vertex the ray reaches. Whether this is a crossing depends
    // on where the ring came from, so the last y off the line is needed.
    if (ya == py && px >= xa) {
      R yp = R(0);
      // The branch is compiled for double only, because find_yl_8 takes doubles. A float caller
      // must not pass on_vertex_run, since yp would then stay 0.
      if constexpr (std::is_same_v<R, double>) {
        if (rule == boundary::on_vertex_run) {
          // The remembered edge serves only within the same part. At a part's start none is
          // remembered yet, because the edge before it is walked last, so find_yl_8 looks back
          // from the part's end.
          if (same_poly(static_cast<int32_t>(remembered), static_cast<int32_t>(j), pe)) {
            yp = remembered_y;
          } else {
            yp = find_yl_8(static_cast<int32_t>(j), pe, py, yv);
            if (compare_real8_2(yp, no_value) == 0) return false;
          }
        }
      }
      if (rule != boundary::on_vertex_run && !previous_off_line(yv, pe, j, k, py, yp)) return false;
      // Opposite signs mean the ring passes through the line; equal signs mean it only touches.
      // With py = 1, coming from 0 and going to 2 counts, while coming from 0 and returning to 0
      // does not.
      if ((yp - py) * (yb - py) < R(0)) ++crossings;
      return false;
    }
    if (crosses_r(rx, py, px, py, xa, ya, xb, yb)) ++crossings;
    return false;
  });
  if (end == walk_end::invalid) geom_detail::internal_fault(fault);
  return inside_at_once || crossings % 2 == 1;
}

// The batch crossing-parity test of find_points_inside_polygon, walking from the first vertex.
template <typename R>
void batch_test(std::span<int32_t> flag, std::span<const R> px, std::span<const R> py, int32_t& nin,
                std::span<const R> xv, std::span<const R> yv, std::span<const int32_t> pe, const char* fault) {
  // The shortest span sets the number of points; flags beyond it are left untouched.
  const size_t np = std::min({flag.size(), px.size(), py.size()});
  nin = 0;
  // Cleared before any return, so an empty polygon leaves all these points marked as outside.
  std::fill(flag.begin(), flag.begin() + static_cast<std::ptrdiff_t>(np), 0);
  if (np < 1) return;
  const int64_t n = static_cast<int64_t>(std::min(xv.size(), yv.size()));
  // The edges are the same for every point: check the part structure once.
  if (geom_detail::walk_from_first(n, pe, [](int64_t, int64_t) { return false; }) == walk_end::invalid)
    geom_detail::internal_fault(fault);
  if (n < 1) return;
  const R xmin = *std::min_element(xv.begin(), xv.begin() + n);
  const R ymin = *std::min_element(yv.begin(), yv.begin() + n);
  const R ax = xmin - R(1), ay = ymin - R(1);
  for (size_t p = 0; p < np; ++p) {
    const R x = px[p], y = py[p];
    // Skips points that cannot be inside, and also keeps y - ay and x - ax at 1 or more for the
    // divisions below.
    if (x < xmin || y < ymin) continue;
    // Truncated quotients decide "below" and "left": the origin is shifted so that the point and
    // every vertex lie at least 1 from it.
    auto below = [&](R v) { return std::trunc((v - ay) / (y - ay)) == R(0); };
    int64_t count = 0;
    geom_detail::walk_from_first(n, pe, [&](int64_t i, int64_t) {
      const R xa = xv[static_cast<size_t>(i - 1)], ya = yv[static_cast<size_t>(i - 1)];
      const R xb = xv[static_cast<size_t>(i)], yb = yv[static_cast<size_t>(i)];
      // Only an edge with one end below and one not is crossed. This drops horizontal edges, so m
      // is never 0, and a vertex at the point's height is treated alike by both its edges.
      if (below(ya) == below(yb)) return false;
      R c = xa;
      if (xa != xb) {
        const R m = (yb - ya) / (xb - xa);
        c = (xa * m - ya + y) / m;
      }
      // Counts crossings strictly left of the point. On a square from 0 to 2, the point (2,1) has
      // one at x = 0 and is flagged; (0,1) has none and is not.
      if (std::trunc((c - ax) / (x - ax)) <= R(0)) ++count;
      return false;
    });
    if (count % 2 == 1) {
      flag[p] = 1;
      ++nin;
    }
  }
}

}  // namespace

// Primitives ---------------------------------------------------------------------------------------

float isleft(float x0, float y0, float x1, float y1, float x2, float y2) {
  // Twice the signed area of the triangle: positive when the third point is left of the direction
  // from the first to the second, negative when right, 0 on the line.
  return (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
}

float isleft_8(double x0, double y0, double x1, double y1, double x2, double y2) {
  return static_cast<float>((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
}

// Positive when points 3 and 4 lie on one side of the line through 1 and 2, negative when on
// opposite sides, 0 when either is on it. The second factor measures from point 2, which is on the
// line as well, so its sign is the same. For (0,0)-(2,0) with (1,1) and (1,-1) the result is 2 *
// -2 = -4.
float same_side(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  const float dx = x2 - x1, dy = y2 - y1;
  return (dx * (y3 - y1) - dy * (x3 - x1)) * (dx * (y4 - y2) - dy * (x4 - x2));
}

float same_side_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  const auto f = [](double v) { return static_cast<float>(v); };
  // Subtracts in double before narrowing, so that small offsets between large coordinates survive.
  const float dx = f(x2 - x1), dy = f(y2 - y1);
  return (dx * f(y3 - y1) - dy * f(x3 - x1)) * (dx * f(y4 - y2) - dy * f(x4 - x2));
}

// With point 3 passed twice the product is 0 only on the line, and it is so anywhere on the
// infinite line, not just between the ends.
bool intersect_point(float x1, float y1, float x2, float y2, float x3, float y3) {
  return same_side(x1, y1, x2, y2, x3, y3, x3, y3) == 0.0f;
}

bool intersect_point_8(double x1, double y1, double x2, double y2, double x3, double y3) {
  return same_side_8(x1, y1, x2, y2, x3, y3, x3, y3) == 0.0f;
}

// Each segment must have the ends of the other on opposite sides or on its line, so touching
// counts. Segments on one line make both products 0 and give true, which is one reason ray_test
// drops horizontal edges first.
bool intersect_line(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  return same_side(x1, y1, x2, y2, x3, y3, x4, y4) <= 0.0f && same_side(x3, y3, x4, y4, x1, y1, x2, y2) <= 0.0f;
}

bool intersect_line_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  return same_side_8(x1, y1, x2, y2, x3, y3, x4, y4) <= 0.0f &&
         same_side_8(x3, y3, x4, y4, x1, y1, x2, y2) <= 0.0f;
}

int32_t intersect_line_v2(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  return classify<float, false>(x1, y1, x2, y2, x3, y3, x4, y4);
}

int32_t intersect_line_v2_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  return classify<double, false>(x1, y1, x2, y2, x3, y3, x4, y4);
}

int32_t intersect_line_v3(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  return classify<float, true>(x1, y1, x2, y2, x3, y3, x4, y4);
}

int32_t intersect_line_v3_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  return classify<double, true>(x1, y1, x2, y2, x3, y3, x4, y4);
}

bool intersection_point(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& xi,
                        float& yi) {
  return line_intersection(x1, y1, x2, y2, x3, y3, x4, y4, xi, yi);
}

bool intersection_point_8(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                          double& xi, double& yi) {
  return line_intersection(x1, y1, x2, y2, x3, y3, x4, y4, xi, yi);
}

// Tests a square around the point, not a circle, and the limit itself is outside, so a tol of 0
// never matches.
bool same_point(float x1, float y1, float x2, float y2, float tol) {
  return std::fabs(x1 - x2) < tol && std::fabs(y1 - y2) < tol;
}

bool same_point_8(double x1, double y1, double x2, double y2, double tol) {
  return std::fabs(x1 - x2) < tol && std::fabs(y1 - y2) < tol;
}

int32_t compare_real(float a, float b) { return compare(a, b); }
int32_t compare_real8(double a, double b) { return compare(a, b); }
int32_t compare_real8_2(double a, double b) { return compare_real8(a, b); }

float distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (std::fabs(dx) < small && std::fabs(dy) < small) return 0.0f;
  return std::sqrt(dx * dx + dy * dy);
}

float distance_8(double x1, double y1, double x2, double y2) {
  // The subtraction is done in double; distance then returns exactly 0 when both differences are
  // under 1e-6.
  return distance(0.0f, 0.0f, static_cast<float>(x2 - x1), static_cast<float>(y2 - y1));
}

int32_t point_position_8(double x, double y, double x1, double y1, double x2, double y2) {
  const double c = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
  // 1 means right of the direction from point 1 to point 2; a point on the line gives -1, like one
  // on the left.
  return c < 0.0 ? 1 : -1;
}

float point_line_distance(float x1, float y1, float x2, float y2, float x3, float y3) {
  // same_point uses the same limit as distance, so past this line the divisor cannot be 0.
  if (same_point(x1, y1, x2, y2, small)) return distance(x1, y1, x3, y3);
  return std::fabs((y2 - y1) * x3 - (x2 - x1) * y3 + x2 * y1 - y2 * x1) / distance(x1, y1, x2, y2);
}

float vector_projection(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (same_point(x1, y1, x2, y2, small)) return distance(x1, y1, x3, y3);
  // Signed length along the direction from 1 to 2, negative behind point 1. For (0,0), (2,0) and
  // (3,4) it is 6 / 2 = 3.
  return ((x3 - x1) * (x2 - x1) + (y3 - y1) * (y2 - y1)) / distance(x1, y1, x2, y2);
}

float vector_magnitude(float vx, float vy) {
  if (std::fabs(vx) > small || std::fabs(vy) > small) return std::sqrt(vx * vx + vy * vy);
  return 0.0f;
}

float vector_magnitude4(float vx, float vy) { return vector_magnitude(vx, vy); }

float angle2d(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  const double tiny = static_cast<double>(small);
  if (std::fabs(x2 - x1) < tiny || std::fabs(x4 - x3) < tiny) return 0.0f;
  const double to_deg = 180.0 / std::numbers::pi;
  const float a = static_cast<float>(std::atan2(y2 - y1, x2 - x1) * to_deg);
  const float b = static_cast<float>(std::atan2(y4 - y3, x4 - x3) * to_deg);
  const float d = std::fabs(b - a);
  // Each angle lies between -180 and 180, so the difference can reach 360; 170 and -170 differ by
  // 340, which folds to 20.
  return d > 180.0f ? 360.0f - d : d;
}

float polygon_area(std::span<const double> x, std::span<const double> y) {
  const size_t n = std::min(x.size(), y.size());
  if (n < 1) return 0.0f;
  // Starts with the side from the last vertex back to the first, so the ring need not be closed; a
  // repeated first vertex adds 0. The sum is twice the signed area, so the unit square gives -2
  // and then 1, whichever way it is wound.
  double s = (x[n - 1] + x[0]) * (y[n - 1] - y[0]);
  for (size_t i = 1; i < n; ++i) s += (x[i - 1] + x[i]) * (y[i - 1] - y[i]);
  return 0.5f * std::fabs(static_cast<float>(s));
}

// Point in polygon ---------------------------------------------------------------------------------

namespace {
const char* const ray_fault_1 = "Invalid number of polygons in region sent to inside_polygon routine [1] - contact ";
}

bool inside_polygon(float px, float py, std::span<const float> xv, std::span<const float> yv, float xmin,
                    std::span<const int32_t> pe) {
  return ray_test(px, py, xv, yv, xmin, pe, boundary::excluded, ray_fault_1);
}

bool inside_polygon_8(double px, double py, std::span<const double> xv, std::span<const double> yv, double xmin,
                      std::span<const int32_t> pe) {
  return ray_test(px, py, xv, yv, xmin, pe, boundary::excluded,
                  "Invalid number of polygons in region sent to inside_polygon routine [2] - contact ");
}

bool inside_polygon_sgs(float px, float py, std::span<const float> xv, std::span<const float> yv, float xmin,
                        float /*ymin*/, std::span<const int32_t> pe) {
  return ray_test(px, py, xv, yv, xmin, pe, boundary::on_edge, ray_fault_1);
}

bool inside_polygon_sgs_8(double px, double py, std::span<const double> xv, std::span<const double> yv, double xmin,
                          double /*ymin*/, std::span<const int32_t> pe) {
  return ray_test(px, py, xv, yv, xmin, pe, boundary::on_edge, ray_fault_1);
}

bool inside_polygon_sgs_8_2(double px, double py, std::span<const double> xv, std::span<const double> yv, double xmin,
                            double /*ymin*/, std::span<const int32_t> pe) {
  return ray_test(px, py, xv, yv, xmin, pe, boundary::on_vertex_run, ray_fault_1);
}

// The point must be on the same side of each edge as of the first one, which describes the inside
// of a convex ring in either winding. No edge is added from the last vertex to the first, so the
// list must repeat its first vertex.
bool inside_polygon_wt(float px, float py, std::span<const float> xv, std::span<const float> yv) {
  const size_t n = std::min(xv.size(), yv.size());
  if (n < 2) return false;
  const size_t edges = n - 1;
  float s1 = 0.0f;
  for (size_t k = 0; k < edges; ++k) {
    const float s = isleft(xv[k], yv[k], xv[k + 1], yv[k + 1], px, py);
    if (k == 0) s1 = s;
    // A cross product near 0 puts the point on the edge's line; the dot product of the vectors to
    // both ends is 0 or less only between them.
    if (std::fabs(s) < small && (xv[k] - px) * (xv[k + 1] - px) + (yv[k] - py) * (yv[k + 1] - py) <= 0.0f) return true;
    if (k >= 1 && s * s1 <= 0.0f) return false;
  }
  // A ring of one edge has nothing to compare with: only a point on that edge is inside.
  return edges >= 2;
}

void find_points_inside_polygon_8(std::span<int32_t> flag, std::span<const double> px, std::span<const double> py,
                                  int32_t& nin, std::span<const double> xv, std::span<const double> yv,
                                  std::span<const int32_t> pe) {
  batch_test(flag, px, py, nin, xv, yv, pe,
             "Invalid number of polygons in region sent to grid_inside_polygon routine [5] - contact ");
}

void find_points_inside_polygon(std::span<int32_t> flag, std::span<const float> px, std::span<const float> py,
                                int32_t& nin, std::span<const float> xv, std::span<const float> yv,
                                std::span<const int32_t> pe) {
  batch_test(flag, px, py, nin, xv, yv, pe,
             "Invalid number of polygons in region sent to grid_inside_polygon routine [4] - contact ");
}

void update_points_inside_polygon_8(std::span<const int32_t> flag, std::span<const double> px,
                                    std::span<const double> py, std::span<int32_t> ival, std::span<float> rval,
                                    const apply_value& how, const std::array<double, 3>& tx,
                                    const std::array<double, 3>& ty, const std::array<float, 3>& tz, int32_t nv) {
  // Rounded to the nearest whole number, halves away from zero, so 2.5 is applied as 3.
  const int32_t iv = static_cast<int32_t>(std::lround(how.value));
  // is_integer wins over is_constant, and interpolation comes last and needs nv to be 5. Each span
  // is checked before use, so a short ival or rval is written only as far as it goes.
  for (size_t i = 0; i < flag.size(); ++i) {
    if (flag[i] != 1) continue;
    if (how.is_integer) {
      if (i < ival.size()) ival[i] = how.add ? ival[i] + iv : iv;
    } else if (how.is_constant) {
      if (i < rval.size()) rval[i] = how.add ? rval[i] + how.value : how.value;
    } else if (nv == 5 && i < px.size() && i < py.size() && i < rval.size()) {
      float z = 0.0f;
      // Where interpolate_triangle_8 returns false, rval keeps its value.
      if (interpolate_triangle_8(px[i], py[i], tx, ty, tz, z)) rval[i] = how.add ? rval[i] + z : z;
    }
  }
}

bool same_poly(int32_t i1, int32_t i2, std::span<const int32_t> pe) {
  if (i1 == i2) return true;
  if (i1 < 0 || i2 < 0) return false;
  const int32_t lo = std::min(i1, i2), hi = std::max(i1, i2);
  for (size_t k = 0; k < pe.size(); ++k) {
    // A part runs to pe(k) + 1, which takes in the copy of its second vertex. With pe = {5, 10}
    // the parts are 1 to 6 and 7 to 11, so 4 and 8 are in different ones.
    const int32_t first = k == 0 ? 1 : pe[k - 1] + 2, last = pe[k] + 1;
    if (lo >= first && lo <= last) return hi <= last;
  }
  return true;
}

double find_yl_8(int32_t idx, std::span<const int32_t> pe, double py, std::span<const double> yv) {
  const int64_t n = static_cast<int64_t>(yv.size());
  int64_t first = -1, last = -1;
  // A single part takes the whole list without looking at idx; with several, the part that holds
  // idx is searched.
  if (pe.size() == 1) {
    first = 1;
    last = n;
  } else {
    for (size_t k = 0; k < pe.size() && first < 0; ++k) {
      const int64_t f = k == 0 ? 1 : pe[k - 1] + 2, l = pe[k] + 1;
      if (idx >= f && idx <= l) {
        first = f;
        last = l;
      }
    }
  }
  if (first < 0) geom_detail::internal_fault("Should not be here [find_yl_8 - ip = -1]. Please contact ");
  if (last <= first) geom_detail::internal_fault("Should not be here [find_yl_8 - ei >= si]. Please contact ");
  // Goes backwards from the part's end, to meet first the vertex that comes before its start in
  // ring order. Values equal to py within the tolerance of compare are passed over as lying on the
  // line.
  for (int64_t k = std::min(last, n); k >= first; --k)
    if (compare_real8_2(py, yv[static_cast<size_t>(k - 1)]) != 0) return yv[static_cast<size_t>(k - 1)];
  return no_value;
}

}  // namespace geom_mod
