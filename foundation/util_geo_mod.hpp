// Plane and sphere geometry: polygon area and centroid, segment normals, rotation, segment
// intersections, the point-in-polygon test, earth routines on longitude and latitude, the
// spherical cell geometry of the mesh, and random points in polygons and along polylines.
//
// A polygon is one open ring given by parallel x and y arrays, in either direction.  Planar
// angles are radians counter-clockwise; bearings are radians clockwise from north.  The
// spherical routines take longitude and latitude in radians unless their degrees flag is set.
// No routine keeps state: all may run in parallel loops.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "foundation/farray.hpp"
#include "foundation/util_gen_mod_rand.hpp"

namespace util_geo_mod {

// Planar polygons and segments ---------------------------------------------------------------

/// Area of the ring; with absval false the signed area (positive for a clockwise ring).
/// The sum runs on coordinates shifted to their minimum, so that a ring far from the origin
/// (projected coordinates of millions of metres) keeps the precision of its size.  y holds at
/// least as many points as x.  In the header so that the set-up's millions of triangles (the
/// vertex gradient weights) take it inline, at a size known to the compiler.
template <typename T, size_t N>
inline T ring_area(std::span<const T, N> x, std::span<const T, N> y, bool absval) {
  const size_t n = x.size();
  if (n == 0) return T(0);
  const T xmin = *std::min_element(x.begin(), x.end());
  const T ymin = *std::min_element(y.begin(), y.begin() + n);
  T S = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t k = (i + 1 == n) ? 0 : i + 1;
    S += (x[k] - xmin) * (y[i] - ymin) - (x[i] - xmin) * (y[k] - ymin);
  }
  return absval ? T(0.5) * std::abs(S) : T(0.5) * S;
}
double polyarea_d(std::span<const double> x, std::span<const double> y, bool absval = true);
float polyarea_r(std::span<const float> x, std::span<const float> y, bool absval = true);
/// Centroid of the ring (either direction); not finite for a ring of zero area.
void polycentre_d(std::array<double, 2>& centre, std::span<const double> x, std::span<const double> y);
void polycentre_r(std::array<float, 2>& centre, std::span<const float> x, std::span<const float> y);
/// Unit normal (dy, -dx)/L of the segment vector (dx, dy): turned clockwise; (1, 0) for L = 0.
void unitnormal_ds(std::array<double, 2>& normal, double dx, double dy);
void unitnormal_rs(std::array<float, 2>& normal, float dx, float dy);
/// Rotate counter-clockwise by angle [rad] about (x0, y0).
void rotate_ds(double& x, double& y, double x0, double y0, double angle);
void rotate_rs(float& x, float& y, float x0, float y0, float angle);
void rotate_dv(std::span<double> x, std::span<double> y, double x0, double y0, double angle);
void rotate_rv(std::span<float> x, std::span<float> y, float x0, float y0, float angle);

/// Intersection of the segments p1→p2 and q1→q2.  flag 1: they meet at point = p1 + t·(p2 - p1)
/// = q1 + s·(q2 - q1); 0: they miss (t, s and point still give the crossing of the lines when the
/// bounding boxes overlap and the lines are not parallel, NaN otherwise); 2: collinear (NaN).
void intersect_2lines(const std::array<double, 2>& p1, const std::array<double, 2>& p2,
                      const std::array<double, 2>& q1, const std::array<double, 2>& q2, int32_t& flag,
                      std::array<double, 2>& point, double& t, double& s);
/// All pairwise intersections of the segments a1(:, i)→a2(:, i) with b1(:, j)→b2(:, j).  The
/// results are sized here: flags(n, m), points(2, n, m), t(n, m), s(n, m); the optional ones are
/// skipped when null.
void intersect_line_segments(const fv::farray<double, 2>& a1, const fv::farray<double, 2>& a2,
                             const fv::farray<double, 2>& b1, const fv::farray<double, 2>& b2,
                             fv::farray<int32_t, 2>& flags, fv::farray<double, 3>* points = nullptr,
                             fv::farray<double, 2>* t = nullptr, fv::farray<double, 2>* s = nullptr);

/// Whether (x, y) lies in the ring (xvi, yvi): winding count by quadrants, after a bounding-box
/// reject.  With on_boundary_inside (default) a point on an edge or vertex counts as inside;
/// without it, a point on an edge shared by two neighbouring rings belongs to one of them only.
bool inpoly_d(double x, double y, std::span<const double> xvi, std::span<const double> yvi,
              bool on_boundary_inside = true);
bool inpoly_r(float x, float y, std::span<const float> xvi, std::span<const float> yvi,
              bool on_boundary_inside = true);

// Earth routines, radians -------------------------------------------------------------------

/// Haversine great-circle distance [units of radius].
double greatcircledist(double lon1, double lat1, double lon2, double lat2, double radius);
/// Initial great-circle bearing from point 1 to point 2, in (-π, π].
double greatcircleaz(double lon1, double lat1, double lon2, double lat2);
/// Bearing of the rhumb line (no wrapping of the longitude difference).
double rhumbaz(double lon1, double lat1, double lon2, double lat2);
/// Length of the rhumb line [units of radius].
double rhumbdist(double lon1, double lat1, double lon2, double lat2, double radius);
void sph2cart(double& x, double& y, double& z, double lon, double lat, double r);
void cart2sph(double& lon, double& lat, double& r, double x, double y, double z);
/// Mean radius of curvature at lat of the ellipsoid (semi-major axis a, first eccentricity e).
double rcurve(double lat, const std::array<double, 2>& ellipsoid);
/// Authalic radius of the ellipsoid (lat is not used).
double rauth(double lat, const std::array<double, 2>& ellipsoid);

// Spherical cell geometry -------------------------------------------------------------------

/// Mean position of points (direction of the sum of their unit vectors); lon in (-π, π].
void mean_sph_d(double& lon, double& lat, std::span<const double> lons, std::span<const double> lats,
                bool degrees = false);
void mean_sph_r(float& lon, float& lat, std::span<const float> lons, std::span<const float> lats,
                bool degrees = false);
/// Great-circle distance [units of radius].
double distance_d(double lon1, double lat1, double lon2, double lat2, double radius, bool degrees = false);
float distance_r(float lon1, float lat1, float lon2, float lat2, float radius, bool degrees = false);
/// Initial bearing from point 1 to point 2: azimuth_d in radians always, azimuth_r in degrees
/// when the flag is set.
double azimuth_d(double lon1, double lat1, double lon2, double lat2, bool degrees = false);
float azimuth_r(float lon1, float lat1, float lon2, float lat2, bool degrees = false);
/// angle moved by whole turns to lie strictly within π of ref [rad].
double origin_d(double angle, double ref);
/// Centroid of a spherical triangle (3 vertices) or quadrilateral (4 vertices); NaN for any other
/// vertex count.  The longitude stays within π of the vertices' mean longitude.
void tricentre_sph_d(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat,
                     bool degrees = false);
void tricentre_sph_r(std::array<float, 2>& centre, std::span<const float> lon, std::span<const float> lat,
                     bool degrees = false);
void quadcentre_sph_d(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat,
                      bool degrees = false);
void quadcentre_sph_r(std::array<float, 2>& centre, std::span<const float> lon, std::span<const float> lat,
                      bool degrees = false);
/// Area of a convex spherical polygon (open ring) by its spherical excess [units of radius²].
double polyarea_sph_d(std::span<const double> lon, std::span<const double> lat, double radius,
                      bool degrees = false);
float polyarea_sph_r(std::span<const float> lon, std::span<const float> lat, float radius,
                     bool degrees = false);
/// sin²(angle/2) and its inverse 2·asin(√|h|).
double hav(double angle);
double invhav(double h);
/// Unit normal (east, north) of the edge from point 1 to point 2, pointing to its left.
void unitnormal_sph_d(std::array<double, 2>& normal, double lon1, double lat1, double lon2, double lat2,
                      bool degrees = false);
void unitnormal_sph_r(std::array<float, 2>& normal, float lon1, float lat1, float lon2, float lat2,
                      bool degrees = false);

// Random points ------------------------------------------------------------------------------

/// Fill (xs, ys) with uniform random points inside the ring (x, y), by rejection in its bounding
/// box; N is the shorter of xs and ys.  Without a state a fresh one is used for this call alone.
/// A ring of zero area, or one that no trial lands in for a long run of trials, raises an error.
void polygon_seed_d(std::span<double> xs, std::span<double> ys, std::span<const double> x,
                    std::span<const double> y, util_gen_mod::rng_state* state = nullptr);
void polygon_seed_r(std::span<float> xs, std::span<float> ys, std::span<const float> x,
                    std::span<const float> y, util_gen_mod::rng_state* state = nullptr);
/// Fill (xs, ys) with random points along the polyline (x, y), uniform in arc length.  A polyline
/// of zero length puts every point on its first vertex; one without vertices raises an error.
void polyline_seed_d(std::span<double> xs, std::span<double> ys, std::span<const double> x,
                     std::span<const double> y, util_gen_mod::rng_state* state = nullptr);
void polyline_seed_r(std::span<float> xs, std::span<float> ys, std::span<const float> x,
                     std::span<const float> y, util_gen_mod::rng_state* state = nullptr);

}  // namespace util_geo_mod
