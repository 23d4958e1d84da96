#include "foundation/util_gen_mod_phys.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/fverror_mod.hpp"

namespace util_gen_mod {

namespace {

// Newton's method on x·tanh(x) - y.  The first guess is the series of the shallow-water branch
// below y = 2.72 and the deep-water value y above it; c6 and c360 are 1/6 and 11/360.
template <typename T>
T kh_calc(T y, T c6, T c360) {
  if (y < 0) return 0;
  if (y == 0) return 0;  // the exact root; Newton would start with 0/0
  T x = y < T(2.72) ? std::sqrt(y) * (T(1) + c6 * y + c360 * y * y) : y;
  for (int it = 0; it < 10; ++it) {
    const T th = std::tanh(x);
    const T xn = x - (x * th - y) / (th + x * (T(1) - th * th));
    const T rel = std::abs(xn - x) / x;
    x = xn;
    if (rel < T(0.001)) break;
  }
  return x;
}

}  // namespace

float kh_calc_r(float y) { return kh_calc(y, 0.16666667f, 0.030555556f); }
double kh_calc_d(double y) { return kh_calc(y, 1.0 / 6.0, 11.0 / 360.0); }

std::array<float, 5> bedshear_calc(float hw, float u, float v, float z, float ub, float T, float theta,
                                   float ks, float kw, float nu, float rho, float hmin) {
  constexpr float kappa = 0.41f;
  constexpr float eps = 1.1920929e-7f;

  // Current: the larger of the rough-bed and smooth-bed friction velocities of a log profile.
  float tauc = 0.0f;
  const float U = std::sqrt(u * u + v * v);
  if (U > 0.001f) {
    const float zz = std::max(z, ks / 10.0f);
    const float ustar_r = kappa * U / std::max(std::log(11.0f * zz / ks), eps);
    float s = ustar_r;
    float sn = s;
    for (int it = 0; it < 10; ++it) {
      sn = kappa * U / std::log(10.0f * zz * s / nu);
      if (std::abs(sn - s) / s < 0.001f) break;
      s = sn;
    }
    const float ustar = std::fmax(ustar_r, sn);
    tauc = rho * ustar * ustar;
  }

  // Waves: friction factor the larger of the smooth (Reynolds-number) and rough (excursion)
  // forms; phi the angle between waves and current.
  float tauw = 0.0f, phi = 0.0f;
  if (!(hmin > hw || ub < 0.001f || T < 0.01f)) {
    const float A = ub * T / 6.2831855f;
    const float Rw = ub * A / nu;
    const float fs = 0.035f * std::pow(Rw, -0.16f);
    const float fr = std::exp(5.21f * std::pow(kw / A, 0.194f) - 5.98f);
    const float fw = std::max(fs, fr);
    tauw = 0.5f * rho * fw * ub * ub;
    phi = theta * 3.1415927f / 180.0f - std::atan2(v, u);
  }

  const float taum = tauc * (1.0f + 1.2f * std::pow(tauw / (tauc + tauw + eps), 3.2f));
  const float tx = taum + tauw * std::cos(phi);
  const float ty = tauw * std::sin(phi);
  return {tauc, 0.70710677f * tauw, taum, std::sqrt(taum * taum + 0.5f * tauw * tauw),
          std::sqrt(tx * tx + ty * ty)};
}

void bilinear_interp_weights_tri(std::array<float, 3>& w, double x, double y, const std::array<double, 3>& xv,
                                 const std::array<double, 3>& yv) {
  // A point accepted on an edge by the point-in-polygon tolerance can give a weight a rounding
  // error outside [0, 1]; that much is clipped, anything more is an error.
  constexpr float slack = 4.0f * std::numeric_limits<float>::epsilon();
  const double x1 = xv[0], x2 = xv[1], x3 = xv[2];
  const double y1 = yv[0], y2 = yv[1], y3 = yv[2];
  const double D = x1 * (y2 - y3) - y1 * (x2 - x3) + (x2 * y3 - x3 * y2);
  w[0] = static_cast<float>(((y2 - y3) * x + (x3 - x2) * y + (x2 * y3 - x3 * y2)) / D);
  w[1] = static_cast<float>(((y3 - y1) * x + (x1 - x3) * y + (x3 * y1 - x1 * y3)) / D);
  w[2] = static_cast<float>(((y1 - y2) * x + (x2 - x1) * y + (x1 * y2 - x2 * y1)) / D);
  for (const float wk : w) {
    // Written so that NaN (a triangle of zero area) fails too.
    if (!(wk >= -slack && wk <= 1.0f + slack)) {
      fverror_mod::fverr("bilinear_interp_weights_tri", "error calculating bilinear interpolation weights");
      return;
    }
  }
  for (float& wk : w) wk = std::clamp(wk, 0.0f, 1.0f);
}

void bilinear_interp_weights_quad(std::array<float, 4>& w, double x, double y,
                                  const std::array<double, 4>& xv, const std::array<double, 4>& yv) {
  // Vertex k sits where weight k is 1: vertex 1 at (s, t) = (0, 0), 2 at (0, 1), 3 at (1, 1),
  // 4 at (1, 0).
  constexpr double res_tol = 1e-5, step_tol = 1e-5;
  constexpr int max_steps = 10;
  double s = 0.5, t = 0.5;
  auto weights = [&](double ss, double tt) {
    return std::array<double, 4>{(1 - ss) * (1 - tt), (1 - ss) * tt, ss * tt, ss * (1 - tt)};
  };
  auto store = [&](double ss, double tt) {
    const auto wd = weights(ss, tt);
    for (int k = 0; k < 4; ++k) w[k] = static_cast<float>(wd[k]);
  };
  auto warn = [] { fverror_mod::fvwarn("bilinear interpolation weights calculation didn't converge"); };
  for (int i = 1;; ++i) {
    const auto wd = weights(s, t);
    double rx = -x, ry = -y;
    for (int k = 0; k < 4; ++k) {
      rx += wd[k] * xv[k];
      ry += wd[k] * yv[k];
    }
    if (i > 1 && std::abs(rx) + std::abs(ry) <= res_tol) {
      store(s, t);
      return;
    }
    // Jacobian of the map at (s, t).
    const double dxds = -(1 - t) * xv[0] - t * xv[1] + t * xv[2] + (1 - t) * xv[3];
    const double dyds = -(1 - t) * yv[0] - t * yv[1] + t * yv[2] + (1 - t) * yv[3];
    const double dxdt = -(1 - s) * xv[0] + (1 - s) * xv[1] + s * xv[2] - s * xv[3];
    const double dydt = -(1 - s) * yv[0] + (1 - s) * yv[1] + s * yv[2] - s * yv[3];
    const double det = dxds * dydt - dxdt * dyds;
    if (!(std::abs(det) > 0) || !std::isfinite(det)) {
      // A degenerate cell: no Newton step exists.  Keep the current weights (in [0, 1]).
      warn();
      store(s, t);
      return;
    }
    const double ds = -(dydt * rx - dxdt * ry) / det;
    const double dt = -(dxds * ry - dyds * rx) / det;
    s = std::max(std::min(s + ds, 1.0), 0.0);
    t = std::max(std::min(t + dt, 1.0), 0.0);
    if (std::abs(ds) + std::abs(dt) <= step_tol) {
      store(s, t);
      return;
    }
    if (i == max_steps) warn();
    if (i + 1 > max_steps) {
      store(s, t);
      return;
    }
  }
}

}  // namespace util_gen_mod
