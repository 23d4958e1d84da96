// Spherical cell geometry of util_geo_mod: mean position, distance and bearing, cell centroids
// and areas, edge normals.  The single-precision members widen their inputs, compute in double
// precision and round the results.
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/util_geo_mod.hpp"

namespace util_geo_mod {

namespace {

// Every angle is brought to radians in double precision at the public entry points, worked on by
// the radian helpers in the unnamed namespace, and centres and means are turned back to degrees
// when the caller's flag asks for it. Means and centroids are sums of 3D unit vectors, so the ±180
// degree meridian and the poles need no special case. Areas come from the interior angles of the
// polygon, which in turn rest on great-circle distances. Centroid longitudes are finally shifted
// by whole turns to lie near the vertices they came from.
constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double to_rad(double deg) { return deg / 180.0 * pi; }
double to_deg(double rad) { return rad / pi * 180.0; }

// Angles widened to double precision and converted to radians when flagged.
template <typename T>
std::vector<double> radians(std::span<const T> v, bool degrees) {
  // The elements are widened before the conversion, so float input is divided and scaled in double
  // precision.
  std::vector<double> out(v.begin(), v.end());
  if (degrees)
    for (double& a : out) a = to_rad(a);
  return out;
}

// Converts in place; the callers pass their own by-value parameters, so the outside arguments stay
// as they were.
void radians(double& lon1, double& lat1, double& lon2, double& lat2, bool degrees) {
  if (!degrees) return;
  lon1 = to_rad(lon1);
  lat1 = to_rad(lat1);
  lon2 = to_rad(lon2);
  lat2 = to_rad(lat2);
}

// Direction of the sum of the points' unit vectors (no division by the count needed).
void mean_rad(double& lon, double& lat, std::span<const double> lons, std::span<const double> lats) {
  double X = 0, Y = 0, Z = 0;
  // Surplus entries of the longer span are ignored. With no points the sums stay zero and atan2(0,
  // 0) gives longitude 0 and latitude 0.
  const size_t n = std::min(lons.size(), lats.size());
  for (size_t i = 0; i < n; ++i) {
    X += std::cos(lats[i]) * std::cos(lons[i]);
    Y += std::cos(lats[i]) * std::sin(lons[i]);
    Z += std::sin(lats[i]);
  }
  // Only the direction of the summed vector counts, so its length cancels in both atan2 calls. The
  // longitude comes out between -pi and pi, whatever range the input used.
  lat = std::atan2(Z, std::sqrt(X * X + Y * Y));
  lon = std::atan2(Y, X);
}

// Central angle on the unit sphere by the haversine formula.
double central_angle(double lon1, double lat1, double lon2, double lat2) {
  return greatcircledist(lon1, lat1, lon2, lat2, 1.0);
}

// Spherical excess: the interior angle at each vertex from the haversine law of cosines.
double area_rad(std::span<const double> lon, std::span<const double> lat, double radius) {
  // The latitudes set the number of vertices: longitudes beyond that are ignored, too few give
  // NaN.
  const size_t n = lat.size();
  if (lon.size() < n) return nan;
  if (n == 0) return 0.0;
  constexpr double side_tol = 1e-14;
  double sum = 0;
  for (size_t m = 0; m < n; ++m) {
    const size_t prev = (m == 0) ? n - 1 : m - 1;
    const size_t next = (m + 1 == n) ? 0 : m + 1;
    // The sides a and c meet at vertex m and b lies opposite it, joining the two neighbours.
    const double a = central_angle(lon[prev], lat[prev], lon[m], lat[m]);
    const double c = central_angle(lon[m], lat[m], lon[next], lat[next]);
    const double b = central_angle(lon[prev], lat[prev], lon[next], lat[next]);
    if (a > side_tol && c > side_tol) {
      const double sb = std::sin(b / 2), sca = std::sin((c - a) / 2);
      // The angle lies between 0 and pi, so corners are taken as convex, and the absolute value
      // absorbs a ratio that rounding has made slightly negative. Example: for one octant of the
      // sphere a = b = c = pi/2, so the ratio is 0.5 and the angle 2 asin(0.7071) = pi/2.
      sum += 2 * std::asin(std::sqrt(std::abs((sb * sb - sca * sca) / (std::sin(c) * std::sin(a)))));
    } else {
      sum += pi;
    }
  }
  // A flat polygon's angles sum to (n - 2) pi, and what exceeds this is the area on the unit
  // sphere. For the octant, 3 pi/2 - pi = pi/2, an eighth of 4 pi.
  return radius * radius * (sum - static_cast<double>(n - 2) * pi);
}

double mean_of(std::span<const double> v) {
  double s = 0;
  for (const double a : v) s += a;
  return s / static_cast<double>(v.size());
}

// Centroid of a triangle in radians, its longitude kept near the vertices' own range so that a
// mesh on 0..360 degrees gets centres on 0..360 too.
void tricentre_rad(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat) {
  mean_rad(centre[0], centre[1], lon, lat);
  // For vertices at 190, 200 and 210 degrees the mean direction is -160. Against the reference 200
  // it is a full turn low, so origin_d returns 200.
  centre[0] = origin_d(centre[0], mean_of(lon));
}

// Area-weighted mean of the centres of the triangles (1, 2, 3) and (3, 4, 1).
void quadcentre_rad(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat) {
  const std::array<std::array<int, 3>, 2> tris{{{0, 1, 2}, {2, 3, 0}}};
  double X = 0, Y = 0, Z = 0;
  for (const auto& tri : tris) {
    const std::array<double, 3> tlon{lon[tri[0]], lon[tri[1]], lon[tri[2]]};
    const std::array<double, 3> tlat{lat[tri[0]], lat[tri[1]], lat[tri[2]]};
    // Unit radius is enough, because the areas serve as weights and a common factor drops out of
    // the direction.
    const double A = area_rad(tlon, tlat, 1.0);
    double clon, clat;
    mean_rad(clon, clat, tlon, tlat);
    X += A * std::cos(clat) * std::cos(clon);
    Y += A * std::cos(clat) * std::sin(clon);
    Z += A * std::sin(clat);
  }
  centre[1] = std::atan2(Z, std::sqrt(X * X + Y * Y));
  // The reference is the mean longitude of all four vertices, not of one triangle.
  centre[0] = origin_d(std::atan2(Y, X), mean_of(lon));
}

void normal_rad(std::array<double, 2>& normal, double lon1, double lat1, double lon2, double lat2) {
  const double P1[3] = {std::cos(lat1) * std::cos(lon1), std::cos(lat1) * std::sin(lon1), std::sin(lat1)};
  const double P2[3] = {std::cos(lat2) * std::cos(lon2), std::cos(lat2) * std::sin(lon2), std::sin(lat2)};
  // The midpoint of the chord lies inside the sphere, but its direction is that of the arc's
  // midpoint, and only the direction is used.
  const double M[3] = {(P1[0] + P2[0]) / 2, (P1[1] + P2[1]) / 2, (P1[2] + P2[2]) / 2};
  const double mlat = std::atan2(M[2], std::sqrt(M[0] * M[0] + M[1] * M[1]));
  const double mlon = std::atan2(M[1], M[0]);
  // The bearing back towards point 1, turned to east/north components, points to the left.
  const double A = greatcircleaz(mlon, mlat, lon1, lat1);
  // For an edge running due north the bearing back to point 1 is pi, which gives (-1, 0): due
  // west, left of the direction from 1 to 2.
  normal = {std::cos(-A), std::sin(-A)};
}

template <size_t N, typename F>
void cell_centre(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat,
                 bool degrees, F rad_form) {
  // NaN stands in the result unless both spans hold exactly N values. The check also protects
  // rad_form, which may index vertices up to N - 1 without looking at the size.
  centre = {nan, nan};
  if (lon.size() != N || lat.size() != N) return;
  const auto rlon = radians(lon, degrees), rlat = radians(lat, degrees);
  rad_form(centre, rlon, rlat);
  if (degrees) centre = {to_deg(centre[0]), to_deg(centre[1])};
}

template <size_t N, typename F>
void cell_centre_r(std::array<float, 2>& centre, std::span<const float> lon, std::span<const float> lat,
                   bool degrees, F rad_form) {
  // Widening comes first, so the size check, the conversion and the centroid are all done by the
  // double version. N cannot be deduced from the arguments and must be named in the call.
  const std::vector<double> dlon(lon.begin(), lon.end()), dlat(lat.begin(), lat.end());
  std::array<double, 2> c;
  cell_centre<N>(c, dlon, dlat, degrees, rad_form);
  centre = {static_cast<float>(c[0]), static_cast<float>(c[1])};
}

}  // namespace

void mean_sph_d(double& lon, double& lat, std::span<const double> lons, std::span<const double> lats,
                bool degrees) {
  // The vectors made by radians live until the call ends, which keeps the spans valid. The
  // longitude is not moved towards the input range as for the cell centres: points at 190 and 200
  // degrees on the equator give -165.
  mean_rad(lon, lat, radians(lons, degrees), radians(lats, degrees));
  if (degrees) {
    lon = to_deg(lon);
    lat = to_deg(lat);
  }
}

void mean_sph_r(float& lon, float& lat, std::span<const float> lons, std::span<const float> lats,
                bool degrees) {
  double dlon, dlat;
  mean_rad(dlon, dlat, radians(lons, degrees), radians(lats, degrees));
  if (degrees) {
    dlon = to_deg(dlon);
    dlat = to_deg(dlat);
  }
  lon = static_cast<float>(dlon);
  lat = static_cast<float>(dlat);
}

double distance_d(double lon1, double lat1, double lon2, double lat2, double radius, bool degrees) {
  radians(lon1, lat1, lon2, lat2, degrees);
  // The result has the unit of the radius.
  return greatcircledist(lon1, lat1, lon2, lat2, radius);
}

float distance_r(float lon1, float lat1, float lon2, float lat2, float radius, bool degrees) {
  return static_cast<float>(distance_d(lon1, lat1, lon2, lat2, radius, degrees));
}

double azimuth_d(double lon1, double lat1, double lon2, double lat2, bool degrees) {
  radians(lon1, lat1, lon2, lat2, degrees);
  return greatcircleaz(lon1, lat1, lon2, lat2);
}

float azimuth_r(float lon1, float lat1, float lon2, float lat2, bool degrees) {
  const double az = azimuth_d(lon1, lat1, lon2, lat2, degrees);
  // azimuth_d returns radians for degree input too, so the conversion is done here, before
  // rounding to float.
  return static_cast<float>(degrees ? to_deg(az) : az);
}

// Shifts the angle by whole turns until it lies within half a turn of ref. Both are in radians,
// and a tie at exactly half a turn ends on the upper side, at ref + pi.
double origin_d(double angle, double ref) {
  // Without this return an infinite reference would make a finite angle infinite in the whole-turn
  // step below.
  if (!std::isfinite(angle) || !std::isfinite(ref)) return angle;  // no number of turns helps
  // Far from the reference, take the whole turns at once rather than one per loop pass.
  if (std::abs(angle - ref) > 1000 * two_pi) angle -= std::trunc((angle - ref) / two_pi) * two_pi;
  while (angle - ref >= pi) angle -= two_pi;
  while (angle - ref <= -pi) angle += two_pi;
  return angle;
}

void tricentre_sph_d(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat,
                     bool degrees) {
  cell_centre<3>(centre, lon, lat, degrees, tricentre_rad);
}
void tricentre_sph_r(std::array<float, 2>& centre, std::span<const float> lon, std::span<const float> lat,
                     bool degrees) {
  cell_centre_r<3>(centre, lon, lat, degrees, tricentre_rad);
}
void quadcentre_sph_d(std::array<double, 2>& centre, std::span<const double> lon, std::span<const double> lat,
                      bool degrees) {
  cell_centre<4>(centre, lon, lat, degrees, quadcentre_rad);
}
void quadcentre_sph_r(std::array<float, 2>& centre, std::span<const float> lon, std::span<const float> lat,
                      bool degrees) {
  cell_centre_r<4>(centre, lon, lat, degrees, quadcentre_rad);
}

double polyarea_sph_d(std::span<const double> lon, std::span<const double> lat, double radius, bool degrees) {
  return area_rad(radians(lon, degrees), radians(lat, degrees), radius);
}
float polyarea_sph_r(std::span<const float> lon, std::span<const float> lat, float radius, bool degrees) {
  return static_cast<float>(area_rad(radians(lon, degrees), radians(lat, degrees), radius));
}

// The haversine, sin²(angle/2), is 0 for coincident directions and 1 for opposite ones.
double hav(double angle) {
  const double s = std::sin(angle / 2);
  return s * s;
}
// Returns an angle between 0 and pi, so the sign of the angle given to hav is lost. Example: h =
// 0.5 gives 2 asin(0.7071) = pi/2. A value above 1 gives NaN.
double invhav(double h) { return 2 * std::asin(std::sqrt(std::abs(h))); }

void unitnormal_sph_d(std::array<double, 2>& normal, double lon1, double lat1, double lon2, double lat2,
                      bool degrees) {
  radians(lon1, lat1, lon2, lat2, degrees);
  normal_rad(normal, lon1, lat1, lon2, lat2);
}
void unitnormal_sph_r(std::array<float, 2>& normal, float lon1, float lat1, float lon2, float lat2,
                      bool degrees) {
  std::array<double, 2> n;
  unitnormal_sph_d(n, lon1, lat1, lon2, lat2, degrees);
  normal = {static_cast<float>(n[0]), static_cast<float>(n[1])};
}

}  // namespace util_geo_mod
