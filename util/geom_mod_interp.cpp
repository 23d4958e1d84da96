// Values in triangles and elements by the cevian: the line from V3 through P meets the side V1V2
// at Q; the value is interpolated along V1V2 to Q, then along V3Q to P.  Inside the triangle this
// equals linear interpolation; the lengths are unsigned, so outside it the extrapolation mirrors.
#include <cmath>
#include <type_traits>

#include "util/geom_mod.hpp"

namespace geom_mod {

namespace {

constexpr float small = 1e-6f;
constexpr float no_value = -99999.0f;

float along(float za, float zb, float part, float whole) {
  return whole < small ? za + (zb - za) * 0.5f : za + (zb - za) * part / whole;
}

// The same with the length ratio taken in double and rounded to single.
float along(float za, float zb, double part, double whole) {
  return whole < static_cast<double>(small) ? za + (zb - za) * 0.5f
                                            : za + (zb - za) * static_cast<float>(part / whole);
}

template <typename R>
bool cevian(R px, R py, const std::array<R, 3>& tx, const std::array<R, 3>& ty, const std::array<float, 3>& tz,
            float& z) {
  R xq = R(0), yq = R(0);
  bool found = false;
  if constexpr (std::is_same_v<R, float>) found = intersection_point(tx[0], ty[0], tx[1], ty[1], tx[2], ty[2], px, py, xq, yq);
  else found = intersection_point_8(tx[0], ty[0], tx[1], ty[1], tx[2], ty[2], px, py, xq, yq);
  if (!found) {
    z = no_value;
    return false;
  }
  auto dist = [](R x1, R y1, R x2, R y2) {
    if constexpr (std::is_same_v<R, float>) return distance(x1, y1, x2, y2);
    else return distance_8(x1, y1, x2, y2);
  };
  const float zq = along(tz[0], tz[1], dist(tx[0], ty[0], xq, yq), dist(tx[0], ty[0], tx[1], ty[1]));
  z = along(tz[2], zq, dist(tx[2], ty[2], px, py), dist(tx[2], ty[2], xq, yq));
  return true;
}

// Q found directly from the slopes, without the parallel check; Tol: nearly equal x values
// (compare_real) count as equal.
template <typename R, bool Tol>
void no_checks(R px, R py, const std::array<R, 3>& tx, const std::array<R, 3>& ty, const std::array<float, 3>& tz,
               float& z) {
  auto equal = [](R a, R b) {
    if constexpr (!Tol) return a == b;
    else if constexpr (std::is_same_v<R, float>) return compare_real(a, b) == 0;
    else return compare_real8(a, b) == 0;
  };
  R xq, yq;
  if (!equal(tx[0], tx[1])) {
    const R m12 = (ty[1] - ty[0]) / (tx[1] - tx[0]);
    if (!equal(px, tx[2])) {
      const R m3 = (py - ty[2]) / (px - tx[2]);
      xq = (tx[2] * m3 - ty[2] + ty[0] - tx[0] * m12) / (m3 - m12);
      yq = m3 * (xq - tx[2]) + ty[2];
    } else {
      xq = tx[2];
      yq = m12 * (tx[2] - tx[0]) + ty[0];
    }
  } else {
    xq = tx[0];
    yq = !equal(px, tx[2]) ? (py - ty[2]) / (px - tx[2]) * (tx[0] - tx[2]) + ty[2] : ty[0];
  }
  auto len = [](R x1, R y1, R x2, R y2) { return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)); };
  const float zq = along(tz[0], tz[1], len(tx[0], ty[0], xq, yq), len(tx[0], ty[0], tx[1], ty[1]));
  z = along(tz[2], zq, len(tx[2], ty[2], px, py), len(tx[2], ty[2], xq, yq));
}

}  // namespace

bool interpolate_triangle(float px, float py, const std::array<float, 3>& tx, const std::array<float, 3>& ty,
                          const std::array<float, 3>& tz, float& z) {
  return cevian(px, py, tx, ty, tz, z);
}

bool interpolate_triangle_8(double px, double py, const std::array<double, 3>& tx, const std::array<double, 3>& ty,
                            const std::array<float, 3>& tz, float& z) {
  return cevian(px, py, tx, ty, tz, z);
}

void interpolate_triangle_no_checks(float px, float py, const std::array<float, 3>& tx, const std::array<float, 3>& ty,
                                    const std::array<float, 3>& tz, float& z) {
  no_checks<float, false>(px, py, tx, ty, tz, z);
}

void interpolate_triangle_no_checks_8(double px, double py, const std::array<double, 3>& tx,
                                      const std::array<double, 3>& ty, const std::array<float, 3>& tz, float& z) {
  no_checks<double, false>(px, py, tx, ty, tz, z);
}

void interpolate_triangle_no_checks_ver2(float px, float py, const std::array<float, 3>& tx,
                                         const std::array<float, 3>& ty, const std::array<float, 3>& tz, float& z) {
  no_checks<float, true>(px, py, tx, ty, tz, z);
}

void interpolate_triangle_no_checks_8_ver2(double px, double py, const std::array<double, 3>& tx,
                                           const std::array<double, 3>& ty, const std::array<float, 3>& tz, float& z) {
  no_checks<double, true>(px, py, tx, ty, tz, z);
}

bool interpolate_element_8(double px, double py, const std::array<double, 4>& ex, const std::array<double, 4>& ey,
                           const std::array<float, 4>& ez, int32_t nv, double xmin, float& z) {
  static const int32_t pe[1] = {4};
  // Whether P lies in the triangle a, b, c of the element, stored as the vertex list [a, b, c, a, b].
  auto contains = [&](int a, int b, int c) {
    const double xl[5] = {ex[a], ex[b], ex[c], ex[a], ex[b]};
    const double yl[5] = {ey[a], ey[b], ey[c], ey[a], ey[b]};
    return inside_polygon_8(px, py, xl, yl, xmin, pe);
  };
  auto value_in = [&](int a, int b, int c, float& value) {
    return interpolate_triangle_8(px, py, {ex[a], ex[b], ex[c]}, {ey[a], ey[b], ey[c]}, {ez[a], ez[b], ez[c]}, value);
  };
  if (nv == 3) return contains(0, 1, 2) && value_in(0, 1, 2, z);
  if (nv == 4) {
    static const int tri[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    float sum = 0.0f;
    int count = 0;
    for (const auto& t : tri) {
      float value = 0.0f;
      if (contains(t[0], t[1], t[2]) && value_in(t[0], t[1], t[2], value)) {
        sum += value;
        ++count;
      }
    }
    if (count == 0) {
      z = no_value;
      return false;
    }
    z = sum / static_cast<float>(count);
    return true;
  }
  return false;
}

}  // namespace geom_mod
