// Scalar source terms of the cells: tracer settling and first-order decay, the ageing of
// water-age tracers, and the exchange of each sediment fraction with the bed.
//
// Negative contents count as 0 in every loss, so no term makes mass out of a negative content.
// Depth-averaged, settling never removes more than theta_adv_flux of a cell's content in one step:
// an explicit loss larger than the content would overshoot below zero.  In layers, settling that
// reaches beyond that share of the bottom layer in one step gives the bed what settles onto it
// through the layers above (fvsource_arith::layered_bed_exchange), which the layers hold.
#include <algorithm>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvsource_mod.hpp"

namespace fvsource_mod {
namespace {

constexpr float eps = 1.1920929e-7f;
/// Production of a water-age tracer: one per day of residence [s-1].
constexpr float age_rate = 1.1574074e-5f;

/// Net exchange X of one sediment fraction: the downward flux F (deposition less pickup) bounded
/// so that neither deposition nor pickup exceeds theta of what the step allows; R is that limit.
inline float exchange(float F, float R) {
  return fvsource_arith::exchange(F, R, fvglobal_mod::theta_adv_flux);
}

}  // namespace

void scalar_settling_decay_2d(fv::farray<float, 2>& S, const fv::farray<float, 2>& U,
                              const fv::farray<float>& ws, const fv::farray<float>& Kd, float dt) {
  const int32_t nc = static_cast<int32_t>(S.extent(2));
  const int32_t nt = fvglobal_mod::ntrace, j1 = fvglobal_mod::jtra1;
  const float hdry = fvglobal_mod::hdry, theta = fvglobal_mod::theta_adv_flux;
  const float dtp = std::max(dt, eps);
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc; ++i) {
    const float h = U(1, i);
    if (!(h > hdry) || nt <= 0) continue;
    for (int32_t j = 1; j <= nt; ++j) {
      const int32_t m = j1 + j - 1;
      const float c = U(m, i), cp = std::max(c, 0.0f);
      const float s = std::min(ws(j) * cp / h, theta * std::max(c / dtp, 0.0f));
      S(m, i) = S(m, i) - s - Kd(j) * cp;
    }
  }
}

void scalar_settling_decay_3d(fv::farray<float, 2>& S, const fv::farray<float, 2>& U,
                              const fv::farray<float, 3>& Ukz, const fv::farray<float>& ws,
                              const fv::farray<float>& Kd, float dt, int32_t NC2,
                              const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3,
                              const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  const int32_t nc = static_cast<int32_t>(S.extent(2));
  const int32_t nt = fvglobal_mod::ntrace, j1 = fvglobal_mod::jtra1;
  const float hdry = fvglobal_mod::hdry, theta = fvglobal_mod::theta_adv_flux;
  const float dtp = std::max(dt, eps);
  // decay of every layer at the concentration reconstructed at its lower face
#pragma omp for schedule(static)
  for (int32_t k = 1; k <= nc; ++k) {
    const float h = U(1, k);
    if (!(h > hdry)) continue;
    for (int32_t j = 1; j <= nt; ++j) {
      const int32_t m = j1 + j - 1;
      const float C = std::max(Ukz(m, 2, k), 0.0f) / h;
      S(m, k) = S(m, k) - C * Kd(j) * dZ(k);
    }
  }
  // settling out of the bottom layer only; the settling between layers is a vertical flux
  const size_t nu = static_cast<size_t>(U.extent(1));
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kb = idx3(i) + NL(i) - 1;
    const float h = U(1, kb);
    if (!(h > hdry)) continue;
    for (int32_t j = 1; j <= nt; ++j) {
      const int32_t m = j1 + j - 1, k0 = idx3(i);
      S(m, kb) = S(m, kb) - fvsource_arith::layered_tracer_settling(h, Ukz(m, 2, kb), ws(j), kb - k0, dtp, theta,
                                                                    U.ptr(m, k0), nu, dZ.ptr(k0));
    }
  }
}

void water_age_source(fv::farray<float, 2>& S, const fv::farray<float, 2>& U,
                      const fv::farray<fv::flogical>& water_age, float /*dt*/, const fv::farray<float>& dZ) {
  const int32_t nt = fvglobal_mod::ntrace, j1 = fvglobal_mod::jtra1;
  bool any = false;
  for (int32_t j = 1; j <= nt && water_age.allocated(); ++j) any = any || fv::is_true(water_age(j));
  if (!any) return;
  const int32_t nc = static_cast<int32_t>(S.extent(2));
  if (ravlen_fvc::fvckernelactive(610)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceWaterAge(S.data(), U.data(), dZ.data(), water_age.data(), &age_rate, &nu, &nc);
    return;
  }
  const float hdry = fvglobal_mod::hdry;
#pragma omp for schedule(static)
  for (int32_t k = 1; k <= nc; ++k) {
    if (!(U(1, k) > hdry)) continue;
    for (int32_t j = 1; j <= nt; ++j) {
      if (fv::is_true(water_age(j))) S(j1 + j - 1, k) = S(j1 + j - 1, k) + dZ(k) * age_rate;
    }
  }
}

void sed_settling_pickup_2d(fv::farray<float, 2>& S, fv::farray<float, 2>& Sb, const fv::farray<float, 2>& U,
                            std::span<const float> ws, std::span<const float> depfactor,
                            std::span<const float> pickup, float dt) {
  const int32_t nc = static_cast<int32_t>(Sb.extent(2));
  const int32_t ns = fvglobal_mod::nsed, j1 = fvglobal_mod::jsed1;
  const float hdry = fvglobal_mod::hdry;
  const float dtp = std::max(dt, eps);
  if (ravlen_fvc::fvckernelactive(611)) {
    const int32_t nu = static_cast<int32_t>(U.extent(1));
#pragma omp single
    fvcSourceSettlingPickup2D(S.data(), Sb.data(), U.data(), ws.data(), depfactor.data(), pickup.data(), &nu, &nc,
                              &dtp);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc; ++i) {
    const float h = U(1, i);
    if (!(h > hdry) || ns <= 0) continue;
    for (int32_t n = 1; n <= ns; ++n) {
      const int32_t m = j1 + n - 1;
      const size_t e = static_cast<size_t>(i - 1) * ns + (n - 1);
      const float v = ws[e] * depfactor[e];
      const float F = std::max(U(m, i), 0.0f) / h * v - pickup[e];
      const float X = exchange(F, F * h / std::max(v * dtp, eps));
      Sb(m, i) = Sb(m, i) + X;
      S(m, i) = S(m, i) - X;
    }
  }
}

void sed_settling_pickup_3d(fv::farray<float, 2>& S, fv::farray<float, 2>& Sb, const fv::farray<float, 2>& U,
                            const fv::farray<float, 3>& /*Ukz*/, std::span<const float> ws,
                            std::span<const float> depfactor, std::span<const float> pickup, float dt,
                            int32_t NC2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
                            const fv::farray<float>& dZ) {
  const int32_t ns = fvglobal_mod::nsed, j1 = fvglobal_mod::jsed1;
  const float hdry = fvglobal_mod::hdry, theta = fvglobal_mod::theta_adv_flux;
  const float dtp = std::max(dt, eps);
  const size_t nu = static_cast<size_t>(U.extent(1));
  if (ravlen_fvc::fvckernelactive(612)) {
    const int32_t nu32 = static_cast<int32_t>(nu);
#pragma omp single
    fvcSourceSettlingPickup3D(S.data(), Sb.data(), NL.data(), idx3.data(), U.data(), ws.data(), depfactor.data(),
                              pickup.data(), dZ.data(), &nu32, &NC2, &dtp);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= NC2; ++i) {
    const int32_t kb = idx3(i) + NL(i) - 1;
    const float h = U(1, kb);
    if (!(h > hdry) || ns <= 0) continue;
    for (int32_t n = 1; n <= ns; ++n) {
      const int32_t m = j1 + n - 1;
      const int32_t k0 = idx3(i);
      const size_t e0 = static_cast<size_t>(k0 - 1) * ns + (n - 1);
      const size_t ec = static_cast<size_t>(i - 1) * ns + (n - 1);
      const float X = fvsource_arith::layered_bed_exchange(h, pickup[ec], kb - k0, dtp, theta, U.ptr(m, k0), nu,
                                                           dZ.ptr(k0), ws.data() + e0, depfactor.data() + e0,
                                                           static_cast<size_t>(ns));
      S(m, kb) = S(m, kb) - X;
      Sb(m, i) = Sb(m, i) + X;
    }
  }
}

}  // namespace fvsource_mod
