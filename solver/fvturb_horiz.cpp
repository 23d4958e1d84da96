// Horizontal mixing closures of the faces: Smagorinsky and its sub-depth variant for the eddy
// viscosity and the scalar diffusivity, the Wu depth-and-friction viscosity, the Elder
// longitudinal/transverse diffusivity tensor and the warm-up diffusivity.
//
// Each closure takes a 2D face's coefficient and limits and writes every layer face of it; a
// value is raised to the lower limit first and then cut to the upper one.  The 2D faces are
// shared out in static loops ending with a barrier (the warm-up loops over layer faces and leaves
// the barrier to its caller).
#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "solver/fvturb_mod.hpp"

namespace fvturb_mod {
namespace {

constexpr float eps = 1.1920929e-7f;

inline float clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

/// Strain measure sqrt(ux^2 + vy^2 + (uy + vx)^2 / 2) of a layer face's velocity gradients.
inline float strain(const fv::farray<float, 3>& gradUp, int32_t f) {
  const float ux = gradUp(1, 2, f), uy = gradUp(2, 2, f);
  const float vx = gradUp(1, 3, f), vy = gradUp(2, 3, f);
  const float s = uy + vx;
  return std::sqrt(ux * ux + vy * vy + 0.5f * s * s);
}

/// body(i, F, nl) for every 2D face i with layers (nl of them, F the top one), shared out in a
/// static loop that ends with a barrier.
template <class Body>
void over_2d_faces(const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const Body& body) {
  const int32_t nf2 = static_cast<int32_t>(idx3.extent(1));
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf2; ++i) {
    const int32_t nl = NL(i);
    if (nl > 0) body(i, idx3(i), nl);
  }
}

/// Smagorinsky value (C l)^2 S of every layer face of every 2D face, clamped.  With the
/// sub-depth form the length is at least the face depth, so a deep, coarse face is not given a
/// mixing length below its depth.  set(f, value) stores the result.
template <class Store>
void smagorinsky(const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag, const float* coef,
                 int64_t coef_stride, const fv::farray<float, 2>& limits, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float, 2>* UL,
                 const fv::farray<float, 2>* UR, Store set) {
  over_2d_faces(idx3, NL, [&](int32_t i, int32_t F, int32_t nl) {
    const float c = coef[(i - 1) * coef_stride];
    const float lo = limits(1, i), hi = limits(2, i);
    const float hF = UL != nullptr ? 0.5f * ((*UL)(1, F) + (*UR)(1, F)) : 0.0f;
    for (int32_t f = F; f < F + nl; ++f) {
      const float l = UL != nullptr ? std::max(Lsmag(f), hF) : Lsmag(f);
      const float cl = c * l;
      set(f, clamp(cl * cl * strain(gradUp, f), lo, hi));
    }
  });
}

/// Depth-averaged velocity (ubar, vbar) and speed of 2D face i, from the layer states weighted by
/// the layer thicknesses; zero velocity unless both sides are wetter than hwet.
struct face_flow {
  float h, ubar, vbar, speed;
};

face_flow depth_averaged(const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                         const fv::farray<float, 2>& dZ, int32_t F, int32_t nl) {
  const float hL = UL(1, F), hR = UR(1, F);
  face_flow q{0.5f * (hL + hR), 0.0f, 0.0f, 0.0f};
  const float hwet = fvglobal_mod::hwet;
  if (hL > hwet && hR > hwet) {
    float su = 0.0f, sv = 0.0f;
    for (int32_t k = 0; k < nl; ++k) {
      const int32_t f = F + k;
      su += 0.5f * (UL(2, f) / hL * dZ(1, f) + UR(2, f) / hR * dZ(2, f));
      sv += 0.5f * (UL(3, f) / hL * dZ(1, f) + UR(3, f) / hR * dZ(2, f));
    }
    q.ubar = (1.0f / q.h) * su;
    q.vbar = (1.0f / q.h) * sv;
  }
  q.speed = std::sqrt(q.ubar * q.ubar + q.vbar * q.vbar) + eps;
  return q;
}

}  // namespace

void smagv(fv::farray<float>& Dv, const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
           const fv::farray<float>& Dv_coef, const fv::farray<float, 2>& Dv_limits,
           const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3,
           const fv::farray<int32_t>& NL) {
  smagorinsky(gradUp, Lsmag, Dv_coef.data(), 1, Dv_limits, idx3, NL, nullptr, nullptr,
              [&](int32_t f, float v) { Dv(f) = v; });
}

void smags(fv::farray<float, 2>& Ds, const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
           const fv::farray<float, 2>& Ds_coef, const fv::farray<float, 2>& Ds_limits,
           const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3,
           const fv::farray<int32_t>& NL) {
  smagorinsky(gradUp, Lsmag, Ds_coef.data(), 2, Ds_limits, idx3, NL, nullptr, nullptr,
              [&](int32_t f, float v) { Ds(1, f) = Ds(3, f) = v; });
}

void smagv_subdepth(fv::farray<float>& Dv, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                    const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
                    const fv::farray<float>& Dv_coef, const fv::farray<float, 2>& Dv_limits,
                    const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3,
                    const fv::farray<int32_t>& NL) {
  smagorinsky(gradUp, Lsmag, Dv_coef.data(), 1, Dv_limits, idx3, NL, &UL, &UR,
              [&](int32_t f, float v) { Dv(f) = v; });
}

void smags_subdepth(fv::farray<float, 2>& Ds, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                    const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
                    const fv::farray<float, 2>& Ds_coef, const fv::farray<float, 2>& Ds_limits,
                    const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3,
                    const fv::farray<int32_t>& NL) {
  smagorinsky(gradUp, Lsmag, Ds_coef.data(), 2, Ds_limits, idx3, NL, &UL, &UR,
              [&](int32_t f, float v) { Ds(1, f) = Ds(3, f) = v; });
}

void wuhu(fv::farray<float>& Dv, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
          const fv::farray<float>& bot_rough, const fv::farray<float>& Dv_coef,
          const fv::farray<float, 2>& Dv_limits, const fv::farray<int32_t>& idx3,
          const fv::farray<int32_t>& NL, const fv::farray<float, 2>& dZ) {
  const float sqrt_g = std::sqrt(fvglobal_mod::g), kappa = fvglobal_mod::kappa;
  const int32_t model = fvglobal_mod::bot_drag_mod;
  over_2d_faces(idx3, NL, [&](int32_t i, int32_t F, int32_t nl) {
    const face_flow q = depth_averaged(UL, UR, dZ, F, nl);
    const float r = bot_rough(i);
    float ustar = 0.0f;
    if (model == 1) {
      ustar = sqrt_g * r * q.speed / std::pow(std::max(q.h, eps), 0.16667f);
    } else if (model == 2) {
      ustar = kappa * q.speed / std::log(11.0f * std::max(q.h / r, 1.0f));
    }
    const float nu = clamp(Dv_coef(i) * q.h * ustar, Dv_limits(1, i), Dv_limits(2, i));
    for (int32_t f = F; f < F + nl; ++f) Dv(f) = nu;
  });
}

void elder(fv::farray<float, 2>& Ds, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
           const fv::farray<float>& bot_rough, const fv::farray<float, 2>& Ds_coef,
           const fv::farray<float, 2>& Ds_limits, const fv::farray<int32_t>& idx3,
           const fv::farray<int32_t>& NL, const fv::farray<float, 2>& dZ) {
  const float sqrt_g = std::sqrt(fvglobal_mod::g), kappa = fvglobal_mod::kappa;
  const int32_t model = fvglobal_mod::bot_drag_mod;
  over_2d_faces(idx3, NL, [&](int32_t i, int32_t F, int32_t nl) {
    const face_flow q = depth_averaged(UL, UR, dZ, F, nl);
    const float r = bot_rough(i), U = q.speed;
    // H = h u* / U^2 of the bed-friction law
    float H = 0.0f;
    if (model == 1) {
      H = std::max(std::pow(q.h, 0.8333333f) * sqrt_g * r / U, 0.0f);
    } else if (model == 2) {
      H = std::max(kappa * q.h / std::max(std::log(11.0f * q.h / r) * U, eps), 0.0f);
    }
    // the limits bound the diagonal D = coefficient * U^2 H, so they act on the coefficients
    const float a = std::max(Ds_coef(1, i), eps), b = std::max(Ds_coef(2, i), eps);
    const float s = std::max(U * U * H, eps);
    const float lo = Ds_limits(1, i) / s, hi = Ds_limits(2, i) / s;
    const float al = clamp(a, lo, hi), bt = clamp(b, lo, hi);
    const float u = q.ubar, v = q.vbar;
    Ds(1, F) = (al * u * u + bt * v * v) * H;
    Ds(2, F) = (al - bt) * u * v * H;
    Ds(3, F) = (al * v * v + bt * u * u) * H;
    for (int32_t f = F + 1; f < F + nl; ++f) {
      for (int32_t m = 1; m <= 3; ++m) Ds(m, f) = Ds(m, F);
    }
  });
}

void warmup_diffusivity(fv::farray<float, 2>& Ds, const fv::farray<float>& CFL_dx, float C, float dt) {
  if (dt < 1e-4f) return;
  const int32_t nf = static_cast<int32_t>(Ds.extent(2));
  // the diffusivity whose explicit diffusion number D dt / dx^2 is min(C, 0.25)
  const float c = std::min(C, 0.25f);
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf; ++f) {
    const float D = CFL_dx(f) * CFL_dx(f) * c / dt;
    Ds(1, f) = Ds(3, f) = D;
    Ds(2, f) = 0.0f;
  }
}

}  // namespace fvturb_mod
