// UNESCO 1981 equation of state of seawater (EOS-80): the one-atmosphere density as a polynomial in
// temperature and salinity (with S^1.5 and S^2 terms) and the secant bulk modulus K(S, T, p), so
// that rho(S, T, p) = rho(S, T, 0) / (1 - p / K).  Check values of the standard:
// rho(35, 25, 0) = 1023.34306 and rho(35, 25, 1000 bar) = 1062.53817 kg m-3.
#include "solver/fvwater_mod.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvwater_arith.hpp"

namespace fvwater_mod {

namespace {

fvwater_arith::eos_limits limits() {
  namespace g = fvglobal_mod;
  return {static_cast<double>(g::salmin), static_cast<double>(g::salmax), static_cast<double>(g::tempmin),
          static_cast<double>(g::tempmax)};
}

}  // namespace

double unesco_dbl(double s, double t, std::optional<double> p) {
  return fvwater_arith::unesco_rho(s, t, p.has_value(), p.value_or(0.0), limits());
}

float unesco_sgl(float s, float t, std::optional<float> p) {
  std::optional<double> pd;
  if (p) pd = static_cast<double>(*p);
  return static_cast<float>(unesco_dbl(static_cast<double>(s), static_cast<double>(t), pd));
}

void fvwater_eqstate(fv::farray<float>& sigma, const fv::farray<float, 2>& U, int32_t ncol,
                     const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ,
                     const fv::farray<float>& rhos) {
  namespace g = fvglobal_mod;
  const bool sal = g::incl_sal[1], temp = g::incl_temp[1];
  const int32_t jsal = g::jsal, jtemp = g::jtemp;
  const float hwet = g::hwet;
  const double rho0 = static_cast<double>(g::rho0_dbl);
  if (g::eqstate_mod == 0) {
    // the salinity variable carries the anomaly itself, wet or dry
    if (sal && jsal >= 1) {
      int32_t n = static_cast<int32_t>(sigma.size());
      if (ravlen_fvc::fvckernelactive(901)) {
        int32_t stride = static_cast<int32_t>(U.extent(1)), index = jsal;
#pragma omp single nowait
        fvcWater1(sigma.data(), U.data(), &stride, &n, &index);
      } else {
#pragma omp for schedule(static) nowait
        for (int32_t k = 1; k <= n; ++k) sigma(k) = U(jsal, k) / std::max(U(1, k), 1.1920929e-7f);
      }
    }
  } else if (g::eqstate_mod == 1 && ravlen_fvc::fvckernelactive(902)) {
    int32_t stride = static_cast<int32_t>(U.extent(1)), n = static_cast<int32_t>(sigma.size());
    const int32_t isal = sal ? jsal : 0, itemp = temp ? jtemp : 0;
#pragma omp single nowait
    fvcWater2345(sigma.data(), U.data(), &stride, &n, &isal, &itemp);
  } else if (g::eqstate_mod == 2 && ravlen_fvc::fvckernelactive(903)) {
    const int32_t stride = static_cast<int32_t>(U.extent(1));
    const int32_t isal = (sal && jsal >= 1) ? jsal : 0, itemp = (temp && jtemp >= 1) ? jtemp : 0;
#pragma omp single nowait
    fvcWater6789(sigma.data(), NL.data(), idx3.data(), U.data(), dZ.data(), &stride, &ncol, &isal, &itemp);
  } else {
    const bool with_p = g::eqstate_mod == 2;
    const fvwater_arith::eos_limits lim = limits();
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= ncol; ++i) {
      const int32_t kt = idx3(i), n = NL(i);
      const float h = U(1, kt);
      if (!(h > hwet)) {
        for (int32_t k = kt; k < kt + n; ++k) sigma(k) = 0.0f;
        continue;
      }
      float above = 0.0f;  // thickness of the layers above [m]
      for (int32_t k = kt; k < kt + n; ++k) {
        const float T = (temp && jtemp >= 1) ? U(jtemp, k) / h : g::temp0;
        const float S = (sal && jsal >= 1) ? U(jsal, k) / h : g::sal0;
        sigma(k) = fvwater_arith::unesco_anomaly(S, T, with_p, above, dZ(k), rho0, lim);
        above += dZ(k);
      }
    }
  }
  if (g::incl_sed[1] && g::nsed > 0 && rhos.allocated() && rhos.size() >= g::nsed) {
    // the anomaly of the water must be complete before the sediment adds its weight
#pragma omp barrier
    const int32_t nsed = g::nsed, j1 = g::jsed1;
    const double smin = g::sedmin, smax = g::sedmax;
    if (ravlen_fvc::fvckernelactive(904)) {
      // every layer cell carries its column's depth, so the library's loop over the cells is the
      // column loop below
      int32_t stride = static_cast<int32_t>(U.extent(1)), n = static_cast<int32_t>(sigma.size());
#pragma omp single nowait
      fvcWaterSed(sigma.data(), U.data(), rhos.data(), &stride, &n);
    } else {
#pragma omp for schedule(static) nowait
      for (int32_t i = 1; i <= ncol; ++i) {
        const int32_t kt = idx3(i);
        const float h = U(1, kt);
        if (!(h > hwet)) continue;
        for (int32_t k = kt; k < kt + NL(i); ++k) {
          sigma(k) = fvwater_arith::sediment_anomaly(sigma(k), U.ptr(j1, k), h, rhos.data(), nsed, smin, smax, rho0);
        }
      }
    }
  }
#pragma omp barrier
}

}  // namespace fvwater_mod
