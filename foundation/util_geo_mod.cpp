// Planar geometry and the earth routines of util_geo_mod.
#include "foundation/util_geo_mod.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "foundation/fverror_mod.hpp"

namespace util_geo_mod {

namespace {

template <typename T>
constexpr T nan_v = std::numeric_limits<T>::quiet_NaN();

// Extra y values are tolerated and ignored, but a y shorter than x gives NaN, because ring_area
// reads y at every index of x.
template <typename T>
T polyarea(std::span<const T> x, std::span<const T> y, bool absval) {
  if (y.size() < x.size()) return nan_v<T>;
  return ring_area<T>(x, y, absval);
}

// Sums the triangles that each edge forms with the shifted origin, weighting by their signed area.
// Both the moments and A change sign with the ring's direction, so the quotient does not depend on
// it. For the unit square (0,0), (1,0), (1,1), (0,1) the cross products are 0, 1, 1, 0, so A = 1,
// sx = 3 and the centre is 3/6 = 0.5.
template <typename T>
void polycentre(std::array<T, 2>& centre, std::span<const T> x, std::span<const T> y) {
  const size_t n = x.size();
  if (y.size() < n || n == 0) {
    centre = {nan_v<T>, nan_v<T>};
    return;
  }
  // Working from the minimum corner keeps the cross products small for rings far from the origin,
  // where differences of huge products would lose the digits that matter. The corner is added back
  // at the end.
  const T xmin = *std::min_element(x.begin(), x.end());
  const T ymin = *std::min_element(y.begin(), y.begin() + n);
  T A = 0, sx = 0, sy = 0;
  for (size_t i = 0; i < n; ++i) {
    // The ring is open, so the last vertex joins back to the first.
    const size_t k = (i + 1 == n) ? 0 : i + 1;
    const T xi = x[i] - xmin, yi = y[i] - ymin, xk = x[k] - xmin, yk = y[k] - ymin;
    const T cr = xi * yk - xk * yi;
    A += cr;
    sx += (xi + xk) * cr;
    sy += (yi + yk) * cr;
  }
  A = T(0.5) * A;
  const T sixth = static_cast<T>(0.16666666666666666);
  centre[0] = xmin + sx * sixth / A;
  centre[1] = ymin + sy * sixth / A;
}

template <typename T>
void unitnormal(std::array<T, 2>& normal, T dx, T dy) {
  const T L = std::sqrt(dx * dx + dy * dy);
  // A zero length would divide by zero; a NaN length also fails this test and gets the fixed
  // normal.
  if (L > 0) {
    normal = {dy / L, -dx / L};
  } else {
    normal = {T(1), T(0)};
  }
}

// Takes the cosine and sine rather than the angle, so that rotate_v evaluates them once for a
// whole array.
template <typename T>
void rotate(T& x, T& y, T x0, T y0, T c, T s) {
  // Both offsets are taken before x is overwritten, since the new y still needs the old x.
  const T dx = x - x0, dy = y - y0;
  x = x0 + c * dx - s * dy;
  y = y0 + s * dx + c * dy;
}

template <typename T>
void rotate_v(std::span<T> x, std::span<T> y, T x0, T y0, T angle) {
  const T c = std::cos(angle), s = std::sin(angle);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) rotate(x[i], y[i], x0, y0, c, s);
}

// Quadrant of a vertex relative to the point: 0 upper right, then counter-clockwise.
template <typename T>
int quadrant(T dx, T dy) {
  // Points on the axes go to one side consistently: straight above is 1, straight right is 3, and
  // the point itself is 2. This half-open split gives every vertex exactly one quadrant, which the
  // step count in inpoly relies on.
  if (dy > 0) return dx > 0 ? 0 : 1;
  return dx > 0 ? 3 : 2;
}

// Winding number by quadrant steps (each edge adds the quarter turns it sweeps about the point;
// a diagonal step is resolved by the sign of the cross product).  The on-edge tolerance scales
// with the largest edge midpoint magnitude, so that it stays a few ulps of the coordinates.
template <typename T>
bool inpoly(T x, T y, std::span<const T> xvi, std::span<const T> yvi, bool on_boundary_inside,
            const char* sub) {
  if (xvi.size() != yvi.size()) {
    fverror_mod::fverr(sub, "xvi and yvi must be same size");
    return false;
  }
  const size_t n = xvi.size();
  if (n == 0) return false;
  // Strict comparisons let a point on the bounding box through, so that the edge test below can
  // still accept it.
  const auto [xlo, xhi] = std::minmax_element(xvi.begin(), xvi.end());
  if (x < *xlo || x > *xhi) return false;
  const auto [ylo, yhi] = std::minmax_element(yvi.begin(), yvi.end());
  if (y < *ylo || y > *yhi) return false;

  T scale = 0;
  T min_cross = std::numeric_limits<T>::infinity();  // smallest |cross| of the edges with dot <= 0
  int sum = 0;
  T dx0 = xvi[0] - x, dy0 = yvi[0] - y;
  int q0 = quadrant(dx0, dy0);
  for (size_t i = 0; i < n; ++i) {
    const bool closing = (i + 1 == n);
    const size_t k = closing ? 0 : i + 1;
    if (!closing) {
      const T mx = (xvi[i] + xvi[k]) / T(2), my = (yvi[i] + yvi[k]) / T(2);
      // The product of the midpoint coordinates is included because cross is itself a product of
      // two lengths, and its rounding error grows accordingly.
      scale = std::max({scale, std::abs(mx), std::abs(my), std::abs(mx * my)});
    }
    const T dx1 = xvi[k] - x, dy1 = yvi[k] - y;
    const int q1 = quadrant(dx1, dy1);
    // Cross is twice the signed area of the triangle made by the point and the edge, and is zero
    // when the point is on the edge's line. Dot is negative or zero when the two ends are seen in
    // opposing directions or the point is a vertex.
    const T cross = dx0 * dy1 - dx1 * dy0;
    const T dot = dx0 * dx1 + dy0 * dy1;
    const int delta = q1 - q0;
    // Going between quadrants 3 and 0 is a single quarter turn, not three: 3 to 0 counts +1 and 0
    // to 3 counts -1. Around the centre of a unit square starting at its lower left corner, the
    // quadrants run 2, 3, 0, 1, 2 and the steps add up to 4.
    if (delta == 3 || delta == -3) {
      sum += -delta / 3;
    } else if (delta == 2 || delta == -2) {
      sum += cross < 0 ? -2 : 2;
    } else {
      sum += delta;
    }
    // Only edges with dot <= 0 can have the point between their ends; without this condition a
    // point on the extension of an edge would count as on the boundary.
    if (dot <= 0) min_cross = std::min(min_cross, std::abs(cross));
    dx0 = dx1;
    dy0 = dy1;
    q0 = q1;
  }
  const T tol = T(3) * scale * std::numeric_limits<T>::epsilon();
  const bool on_edge = min_cross < tol;
  // One turn gives 4 or -4 depending on the ring's direction, and a point outside gives 0, so any
  // nonzero sum means inside.
  const bool inside = (sum != 0);
  return on_boundary_inside ? (inside || on_edge) : inside;
}

}  // namespace

double polyarea_d(std::span<const double> x, std::span<const double> y, bool absval) {
  return polyarea(x, y, absval);
}
float polyarea_r(std::span<const float> x, std::span<const float> y, bool absval) {
  return polyarea(x, y, absval);
}

void polycentre_d(std::array<double, 2>& centre, std::span<const double> x, std::span<const double> y) {
  polycentre(centre, x, y);
}
void polycentre_r(std::array<float, 2>& centre, std::span<const float> x, std::span<const float> y) {
  polycentre(centre, x, y);
}

void unitnormal_ds(std::array<double, 2>& normal, double dx, double dy) { unitnormal(normal, dx, dy); }
void unitnormal_rs(std::array<float, 2>& normal, float dx, float dy) { unitnormal(normal, dx, dy); }

void rotate_ds(double& x, double& y, double x0, double y0, double angle) {
  rotate(x, y, x0, y0, std::cos(angle), std::sin(angle));
}
void rotate_rs(float& x, float& y, float x0, float y0, float angle) {
  rotate(x, y, x0, y0, std::cos(angle), std::sin(angle));
}
void rotate_dv(std::span<double> x, std::span<double> y, double x0, double y0, double angle) {
  rotate_v(x, y, x0, y0, angle);
}
void rotate_rv(std::span<float> x, std::span<float> y, float x0, float y0, float angle) {
  rotate_v(x, y, x0, y0, angle);
}

void intersect_2lines(const std::array<double, 2>& p1, const std::array<double, 2>& p2,
                      const std::array<double, 2>& q1, const std::array<double, 2>& q2, int32_t& flag,
                      std::array<double, 2>& point, double& t, double& s) {
  constexpr double nan = nan_v<double>;
  constexpr double collinear_tol = 2.220446049250313e-13;
  flag = 0;
  // These NaN values are what the caller gets for separate bounding boxes and for parallel lines.
  t = s = nan;
  point = {nan, nan};
  // Strict comparisons keep segments whose boxes merely touch, so that a shared end point can
  // still be found.
  if (std::min(q1[0], q2[0]) > std::max(p1[0], p2[0]) || std::min(p1[0], p2[0]) > std::max(q1[0], q2[0]) ||
      std::min(q1[1], q2[1]) > std::max(p1[1], p2[1]) || std::min(p1[1], p2[1]) > std::max(q1[1], q2[1]))
    return;
  const double dpx = p2[0] - p1[0], dpy = p2[1] - p1[1];
  const double dqx = q2[0] - q1[0], dqy = q2[1] - q1[1];
  const double wx = p1[0] - q1[0], wy = p1[1] - q1[1];
  // D is the cross product of the two directions and vanishes for parallel lines. For (0,0)→(2,2)
  // and (0,2)→(2,0), D = -8 and Na = Nb = -4, so t = s = 0.5, flag = 1 and the point is (1,1).
  const double D = dqy * dpx - dqx * dpy;
  const double Na = dqx * wy - dqy * wx;
  const double Nb = dpx * wy - dpy * wx;
  if (D != 0.0) {
    t = Na / D;
    s = Nb / D;
    flag = (t >= 0 && t <= 1 && s >= 0 && s <= 1) ? 1 : 0;
    point = {p1[0] + t * dpx, p1[1] + t * dpy};
    return;
  }
  // Reached only with D zero. Na and Nb measure how far one line is offset from the other, so a
  // value near zero means both share a line; otherwise flag stays 0.
  if (std::abs(Na) < collinear_tol || std::abs(Nb) < collinear_tol) flag = 2;
}

void intersect_line_segments(const fv::farray<double, 2>& a1, const fv::farray<double, 2>& a2,
                             const fv::farray<double, 2>& b1, const fv::farray<double, 2>& b2,
                             fv::farray<int32_t, 2>& flags, fv::farray<double, 3>* points,
                             fv::farray<double, 2>* t, fv::farray<double, 2>* s) {
  // Results of an earlier call are released first, since the sizes may differ this time.
  flags.deallocate();
  if (points) points->deallocate();
  if (t) t->deallocate();
  if (s) s->deallocate();
  const int64_t n = std::min(a1.extent(2), a2.extent(2));
  const int64_t m = std::min(b1.extent(2), b2.extent(2));
  try {
    flags.allocate(n, m);
    if (points) points->allocate(2, n, m);
    if (t) t->allocate(n, m);
    if (s) s->allocate(n, m);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("intersect_line_segments", "Allocate error");
    return;
  }
  // Column j counts from 1 whatever the array's lower bounds are, so callers may pass arrays with
  // other index origins.
  auto col = [](const fv::farray<double, 2>& a, int64_t j) {
    return std::array<double, 2>{a(a.lbound(1), a.lbound(2) + j - 1),
                                 a(a.lbound(1) + 1, a.lbound(2) + j - 1)};
  };
  for (int64_t i = 1; i <= n; ++i) {
    const auto p1 = col(a1, i), p2 = col(a2, i);
    for (int64_t j = 1; j <= m; ++j) {
      int32_t flag;
      std::array<double, 2> pt;
      double tt, ss;
      intersect_2lines(p1, p2, col(b1, j), col(b2, j), flag, pt, tt, ss);
      flags(i, j) = flag;
      if (points) {
        (*points)(1, i, j) = pt[0];
        (*points)(2, i, j) = pt[1];
      }
      if (t) (*t)(i, j) = tt;
      if (s) (*s)(i, j) = ss;
    }
  }
}

bool inpoly_d(double x, double y, std::span<const double> xvi, std::span<const double> yvi,
              bool on_boundary_inside) {
  return inpoly(x, y, xvi, yvi, on_boundary_inside, "inpoly_d");
}
bool inpoly_r(float x, float y, std::span<const float> xvi, std::span<const float> yvi,
              bool on_boundary_inside) {
  return inpoly(x, y, xvi, yvi, on_boundary_inside, "inpoly_r");
}

double greatcircledist(double lon1, double lat1, double lon2, double lat2, double radius) {
  const double a = std::sin((lat2 - lat1) / 2), b = std::sin((lon2 - lon1) / 2);
  // Rounding can push h just past 1 for antipodal points; clamped so the distance stays finite.
  const double h = std::clamp(a * a + std::cos(lat1) * std::cos(lat2) * b * b, 0.0, 1.0);
  // The atan2 form stays accurate for both tiny and near-antipodal distances. A quarter of the
  // equator gives h = 0.5 and an angle of π/4, hence radius·π/2.
  return 2 * radius * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double greatcircleaz(double lon1, double lat1, double lon2, double lat2) {
  constexpr double half_pi = 1.5707963267948966, pi = 3.141592653589793;
  // At a pole the formula's bearing would depend on an arbitrary longitude, so fixed values are
  // used: leaving the south pole or heading for the north pole is north (0), the reverse is south
  // (π). The order matters when both points are the same pole, which gives 0.
  if (lat1 <= -half_pi) return 0.0;
  if (lat2 >= half_pi) return 0.0;
  if (lat1 >= half_pi) return pi;
  if (lat2 <= -half_pi) return pi;
  const double d = lon2 - lon1;
  return std::atan2(std::sin(d) * std::cos(lat2),
                    std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(d));
}

namespace {
double mercator_psi(double lat) {
  constexpr double quarter_pi = 0.7853981633974483;
  // Taking the logarithm for |lat| and restoring the sign makes the two hemispheres exact mirror
  // images. With latitudes of ±π/2 in double precision the result stays finite, about ±37.3.
  const double sign = lat >= 0 ? 1.0 : -1.0;
  return sign * std::log(std::tan(std::abs(lat) / 2 + quarter_pi));
}
}  // namespace

double rhumbaz(double lon1, double lat1, double lon2, double lat2) {
  // Rhumb lines are straight on a Mercator map, so the bearing follows from the longitude
  // difference and the stretched latitude difference. From 3.1 to -3.1 rad the difference is -6.2,
  // the long way round westward.
  return std::atan2(lon2 - lon1, mercator_psi(lat2) - mercator_psi(lat1));
}

double rhumbdist(double lon1, double lat1, double lon2, double lat2, double radius) {
  const double az = rhumbaz(lon1, lat1, lon2, lat2);
  // Dividing by a cosine near zero would magnify rounding errors, hence the threshold. Identical
  // points have azimuth 0 and give distance 0 here.
  if (std::abs(std::cos(az)) > 1e-5) return radius * std::abs((lat2 - lat1) / std::cos(az));
  // Close to east or west the latitude change says nothing: use the parallel's length.
  return radius * std::cos((lat1 + lat2) / 2) * (lon2 - lon1) / std::sin(az);
}

void sph2cart(double& x, double& y, double& z, double lon, double lat, double r) {
  z = r * std::sin(lat);
  x = r * std::cos(lat) * std::cos(lon);
  y = r * std::cos(lat) * std::sin(lon);
}

void cart2sph(double& lon, double& lat, double& r, double x, double y, double z) {
  const double h = std::sqrt(x * x + y * y);
  r = std::sqrt(h * h + z * z);
  // Since h is never negative, lat stays within ±π/2. On the polar axis x and y are zero and atan2
  // still returns a defined longitude.
  lat = std::atan2(z, h);
  lon = std::atan2(y, x);
}

// Averages the radius along the meridian and the one across it. With e = 0 both equal a; at the
// equator w = 1 and the mean is a·(1 - e²/2).
double rcurve(double lat, const std::array<double, 2>& ellipsoid) {
  const double a = ellipsoid[0], e = ellipsoid[1];
  const double es = e * std::sin(lat);
  const double w = 1 - es * es;
  const double meridional = a * (1 - e * e) / std::sqrt(w * w * w);
  const double prime_vertical = a / std::sqrt(w);
  return (meridional + prime_vertical) / 2;
}

double rauth(double /*lat*/, const std::array<double, 2>& ellipsoid) {
  const double a = ellipsoid[0], e = ellipsoid[1];
  // For a sphere the formula below would be 0/0, so a is returned directly. The logarithm needs e
  // below 1.
  if (!(e > 0)) return a;
  return std::sqrt(a * a / 2 * (1 + (1 - e * e) / (2 * e) * std::log((1 + e) / (1 - e))));
}

}  // namespace util_geo_mod
