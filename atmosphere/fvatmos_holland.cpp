// Parametric cyclone (Holland): the pressure field of a Holland profile around the storm centre,
// the gradient wind that balances it, reduced to the surface by a speed-dependent ratio, with an
// asymmetry from the storm's motion, an inflow angle towards the centre and a background wind
// outside the radius of maximum wind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "atmosphere/fvatmos_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_geo_mod.hpp"

namespace fvatmos_mod {

namespace {

constexpr float pi = 3.1415927f;
constexpr float e_const = 2.7182817f;
constexpr float eps = 1.1920929e-7f;

/// Ratio of the surface wind to the gradient wind by the gradient wind speed [m s-1].
inline float surface_ratio(float Vg) {
  if (Vg < 6.0f) return 0.81f;
  if (Vg < 19.5f) return 0.81f - 0.00296f * (Vg - 6.0f);
  if (Vg < 45.0f) return 0.77f - 0.00431f * (Vg - 19.5f);
  return 0.66f;
}

}  // namespace

void holland(const fv::farray<double, 2>& ctrd, int32_t nc2, std::span<const float> values,
             fv::farray<float>* mslp, fv::farray<float, 2>* w10) {
  if (values.size() < 14) return;
  const float X = values[0], Y = values[1];
  const float P0 = values[2] * 100.0f, PA = values[3] * 100.0f;
  const float RMAX = values[4], B = values[5], RHOA = values[6], KM = values[7];
  const float THETMAX = values[8] * pi / 180.0f, DELTAFM = values[9];
  const float WBGX = values[10], WBGY = values[11], VX = values[12], VY = values[13];
  const float Wbg = std::sqrt(WBGX * WBGX + WBGY * WBGY), thbg = std::atan2(WBGY, WBGX);
  const float Vf = std::sqrt(VX * VX + VY * VY), thf = std::atan2(VY, VX);
  const float lat_h = fvglobal_mod::spherical ? Y : fvglobal_mod::lat;
  const float rho_a = RHOA == 0.0f ? fvglobal_mod::rhoa : RHOA;
  // The storm's air density and ambient pressure become the run's: one thread writes them.
#pragma omp single
  {
    if (RHOA != 0.0f) fvglobal_mod::update_rhoa(RHOA);
    fvglobal_mod::update_mslpa(PA);
  }
  const bool do_p = fvglobal_mod::incl_mslp && mslp != nullptr && mslp->allocated();
  const bool do_w = fvglobal_mod::incl_wind && w10 != nullptr && w10->allocated();
  const float f = fvglobal_mod::fcor, af = std::fabs(f);
  const float dP = PA - P0;
  const float Vmax =
      std::sqrt(B * dP / (rho_a * e_const) + f * f * RMAX * RMAX / 4.0f) - af * RMAX / 2.0f + eps;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    const double dx = ctrd(1, i) - static_cast<double>(X), dy = ctrd(2, i) - static_cast<double>(Y);
    float r;
    if (fvglobal_mod::spherical) {
      r = static_cast<float>(util_geo_mod::distance_d(ctrd(1, i), ctrd(2, i), X, Y, fvglobal_mod::radius));
    } else {
      r = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    }
    r = std::max(r, 10.0f);
    const float phi = static_cast<float>(std::atan2(dy, dx));
    const float a = std::pow(RMAX / r, B);
    if (do_p) (*mslp)(i) = P0 + dP * std::exp(-a);
    if (!do_w) continue;
    const float Vg = std::sqrt(B * dP * a * std::exp(-a) / rho_a + r * r * f * f / 4.0f) - af * r / 2.0f;
    const float Km = KM >= eps ? KM : surface_ratio(Vg);
    const float c = std::cos(phi - thf - THETMAX);
    const float motion = r < RMAX ? DELTAFM * Vf * c : (Vg / Vmax) * DELTAFM * Vf * c;
    float W = Km * Vg + motion;
    float beta;
    if (r < RMAX) {
      beta = 10.0f * r / RMAX * pi / 180.0f;
    } else if (r < 1.2f * RMAX) {
      beta = (10.0f + 75.0f * (r / RMAX - 1.0f)) * pi / 180.0f;
    } else {
      beta = 0.43633235f;
    }
    float psi = lat_h < 0.0f ? phi + 3.0f * pi / 2.0f - beta : phi + pi / 2.0f + beta;
    if (r > RMAX && Wbg > W) psi = thbg;
    W = std::max(W, Wbg);
    (*w10)(1, i) = W * std::cos(psi);
    (*w10)(2, i) = W * std::sin(psi);
  }
}

}  // namespace fvatmos_mod
