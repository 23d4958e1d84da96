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
#include "fvc/include/fvturb_arith.hpp"
#include "solver/fvturb_mod.hpp"

namespace fvturb_mod {
namespace {

/// Strain measure sqrt(ux^2 + vy^2 + (uy + vx)^2 / 2) of a layer face's velocity gradients.
inline float strain(const fv::farray<float, 3>& gradUp, int32_t f) {
  return fvturb_arith::strain(gradUp(1, 2, f), gradUp(2, 2, f), gradUp(1, 3, f), gradUp(2, 3, f));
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
    const float hF = UL != nullptr ? fvturb_arith::face_depth((*UL)(1, F), (*UR)(1, F)) : 0.0f;
    for (int32_t f = F; f < F + nl; ++f) {
      const float l = UL != nullptr ? std::max(Lsmag(f), hF) : Lsmag(f);
      set(f, fvturb_arith::smagorinsky(c, l, strain(gradUp, f), lo, hi));
    }
  });
}

/// Depth-averaged velocity and speed of the 2D face whose nl layer faces start at F.
fvturb_arith::face_flow depth_averaged(const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                                       const fv::farray<float, 2>& dZ, int32_t F, int32_t nl) {
  return fvturb_arith::depth_averaged(UL.ptr(1, F), UR.ptr(1, F), dZ.ptr(1, F), nl, static_cast<int>(UL.extent(1)),
                                      fvglobal_mod::hwet);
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
    const fvturb_arith::face_flow q = depth_averaged(UL, UR, dZ, F, nl);
    const float nu = fvturb_arith::wuhu_viscosity(q, bot_rough(i), Dv_coef(i), Dv_limits(1, i), Dv_limits(2, i), model,
                                                  sqrt_g, kappa);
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
    const fvturb_arith::face_flow q = depth_averaged(UL, UR, dZ, F, nl);
    float ds[3];
    fvturb_arith::elder_tensor(q, bot_rough(i), Ds_coef(1, i), Ds_coef(2, i), Ds_limits(1, i), Ds_limits(2, i), model,
                               sqrt_g, kappa, ds);
    for (int32_t m = 1; m <= 3; ++m) Ds(m, F) = ds[m - 1];
    for (int32_t f = F + 1; f < F + nl; ++f) {
      for (int32_t m = 1; m <= 3; ++m) Ds(m, f) = Ds(m, F);
    }
  });
}

void warmup_diffusivity(fv::farray<float, 2>& Ds, const fv::farray<float>& CFL_dx, float C, float dt) {
  if (dt < 1e-4f) return;
  const int32_t nf = static_cast<int32_t>(Ds.extent(2));
  // the diffusivity whose explicit diffusion number D dt / dx^2 is min(C, 0.25)
  const float k = std::min(C, 0.25f) / dt;
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf; ++f) {
    const float D = fvturb_arith::warmup(CFL_dx(f), k);
    Ds(1, f) = Ds(3, f) = D;
    Ds(2, f) = 0.0f;
  }
}

}  // namespace fvturb_mod
