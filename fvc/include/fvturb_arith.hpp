// Arithmetic of the horizontal mixing closures that the host face loops and the compute library's
// CPU kernels share, so both give the same bits.  Header-only and free of the program's
// libraries.  Face states hold nu values per layer face (component 1 the depth), face layer
// thicknesses two per layer face (left, right).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fvc/include/fvc_hd.hpp"

namespace fvturb_arith {

constexpr float eps = 1.1920929e-7f;

/// Raised to lo first, then cut to hi.
FVC_HD inline float clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

/// Strain measure sqrt(ux^2 + vy^2 + (uy + vx)^2 / 2) of a layer face's velocity gradients.
FVC_HD inline float strain(float ux, float uy, float vx, float vy) {
  const float s = uy + vx;
  return std::sqrt(ux * ux + vy * vy + 0.5f * s * s);
}

/// Smagorinsky value (c l)^2 S, clamped to lo..hi.
FVC_HD inline float smagorinsky(float c, float l, float S, float lo, float hi) {
  const float cl = c * l;
  return clamp(cl * cl * S, lo, hi);
}

/// Mean depth of a face from its left and right depths.
FVC_HD inline float face_depth(float hL, float hR) { return 0.5f * (hL + hR); }

/// Depth-averaged velocity (ubar, vbar) and speed (+ eps) of a 2D face whose nl layer faces start
/// at UL, UR (nu values each) and dZ (two values each); zero velocity unless both sides are
/// wetter than hwet.
struct face_flow {
  float h, ubar, vbar, speed;
};

FVC_HD inline face_flow depth_averaged(const float* UL, const float* UR, const float* dZ, int nl, int nu,
                                       float hwet) {
  const float hL = UL[0], hR = UR[0];
  face_flow q{face_depth(hL, hR), 0.0f, 0.0f, 0.0f};
  if (hL > hwet && hR > hwet) {
    float su = 0.0f, sv = 0.0f;
    for (int k = 0; k < nl; ++k) {
      const float* l = UL + static_cast<size_t>(k) * nu;
      const float* r = UR + static_cast<size_t>(k) * nu;
      const float* d = dZ + static_cast<size_t>(k) * 2;
      su += 0.5f * (l[1] / hL * d[0] + r[1] / hR * d[1]);
      sv += 0.5f * (l[2] / hL * d[0] + r[2] / hR * d[1]);
    }
    q.ubar = (1.0f / q.h) * su;
    q.vbar = (1.0f / q.h) * sv;
  }
  q.speed = std::sqrt(q.ubar * q.ubar + q.vbar * q.vbar) + eps;
  return q;
}

/// Wu eddy viscosity C h u* of a face, u* from the bed-friction law (1 Manning n, 2 roughness
/// height ks, else none), clamped to lo..hi.
FVC_HD inline float wuhu_viscosity(const face_flow& q, float rough, float coef, float lo, float hi, int model,
                                   float sqrt_g, float kappa) {
  float ustar = 0.0f;
  if (model == 1) {
    ustar = sqrt_g * rough * q.speed / std::pow(std::max(q.h, eps), 0.16667f);
  } else if (model == 2) {
    ustar = kappa * q.speed / std::log(11.0f * std::max(q.h / rough, 1.0f));
  }
  return clamp(coef * q.h * ustar, lo, hi);
}

/// Elder diffusivity tensor (xx, xy, yy) of a face: coefficient a along the depth-averaged flow,
/// b across it, each times h u*; the limits bound the diagonal, so they act on the coefficients.
FVC_HD inline void elder_tensor(const face_flow& q, float rough, float a0, float b0, float lo0, float hi0,
                                int model, float sqrt_g, float kappa, float ds[3]) {
  const float U = q.speed;
  // H = h u* / U^2 of the bed-friction law
  float H = 0.0f;
  if (model == 1) {
    H = std::max(std::pow(q.h, 0.8333333f) * sqrt_g * rough / U, 0.0f);
  } else if (model == 2) {
    H = std::max(kappa * q.h / std::max(std::log(11.0f * q.h / rough) * U, eps), 0.0f);
  }
  const float a = std::max(a0, eps), b = std::max(b0, eps);
  const float s = std::max(U * U * H, eps);
  const float lo = lo0 / s, hi = hi0 / s;
  const float al = clamp(a, lo, hi), bt = clamp(b, lo, hi);
  const float u = q.ubar, v = q.vbar;
  ds[0] = (al * u * u + bt * v * v) * H;
  ds[1] = (al - bt) * u * v * H;
  ds[2] = (al * v * v + bt * u * u) * H;
}

/// Warm-up diffusivity of a face of CFL length dx with the factor k (diffusion number over dt).
FVC_HD inline float warmup(float dx, float k) { return dx * dx * k; }

}  // namespace fvturb_arith
