// UNESCO 1981 equation of state of seawater (EOS-80): the one-atmosphere density as a polynomial in
// temperature and salinity (with S^1.5 and S^2 terms) and the secant bulk modulus K(S, T, p), so
// that rho(S, T, p) = rho(S, T, 0) / (1 - p / K).  Check values of the standard:
// rho(35, 25, 0) = 1023.34306 and rho(35, 25, 1000 bar) = 1062.53817 kg m-3.
#include "solver/fvwater_mod.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"

namespace fvwater_mod {

double unesco_dbl(double s, double t, std::optional<double> p) {
  t = std::max(std::min(t, static_cast<double>(fvglobal_mod::tempmax)), static_cast<double>(fvglobal_mod::tempmin));
  s = std::max(std::min(s, static_cast<double>(fvglobal_mod::salmax)), static_cast<double>(fvglobal_mod::salmin));
  const double s15 = s * std::sqrt(s);
  const double rw = 999.842594 + t * (6.793952e-2 + t * (-9.095290e-3 + t * (1.001685e-4 + t * (-1.120083e-6 + t * 6.536332e-9))));
  const double rho0 = rw + s * (0.824493 + t * (-4.0899e-3 + t * (7.6438e-5 + t * (-8.2467e-7 + t * 5.3875e-9)))) +
                      s15 * (-5.72466e-3 + t * (1.0227e-4 - t * 1.6546e-6)) + 4.8314e-4 * s * s;
  if (!p || !(*p > 0.0)) return rho0;
  const double pb = *p;
  const double kw = 19652.21 + t * (148.4206 + t * (-2.327105 + t * (1.360477e-2 - t * 5.155288e-5)));
  const double aw = 3.239908 + t * (1.43713e-3 + t * (1.16092e-4 - t * 5.77905e-7));
  const double bw = 8.50935e-5 + t * (-6.12293e-6 + t * 5.2787e-8);
  const double k0 = kw + s * (54.6746 + t * (-0.603459 + t * (1.09987e-2 - t * 6.1670e-5))) +
                    s15 * (7.944e-2 + t * (1.6483e-2 - t * 5.3009e-4));
  const double a = aw + s * (2.2838e-3 + t * (-1.0981e-5 - t * 1.6078e-6)) + 1.91075e-4 * s15;
  const double b = bw + s * (-9.9348e-7 + t * (2.0816e-8 + t * 9.1697e-10));
  const double k = k0 + pb * (a + pb * b);
  return rho0 / (1.0 - pb / k);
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
      const int32_t n = static_cast<int32_t>(sigma.size());
#pragma omp for schedule(static) nowait
      for (int32_t k = 1; k <= n; ++k) sigma(k) = U(jsal, k) / std::max(U(1, k), 1.1920929e-7f);
    }
  } else {
    const bool with_p = g::eqstate_mod == 2;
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
        std::optional<double> p;
        if (with_p) p = 0.1 * static_cast<double>(above + 0.5f * dZ(k));  // bar per metre of water
        above += dZ(k);
        const double rho = unesco_dbl(static_cast<double>(S), static_cast<double>(T), p);
        sigma(k) = static_cast<float>((rho - rho0) / rho0);
      }
    }
  }
  if (g::incl_sed[1] && g::nsed > 0 && rhos.allocated() && rhos.size() >= g::nsed) {
    // the anomaly of the water must be complete before the sediment adds its weight
#pragma omp barrier
    const int32_t nsed = g::nsed, j1 = g::jsed1;
    const double smin = g::sedmin, smax = g::sedmax;
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= ncol; ++i) {
      const int32_t kt = idx3(i);
      const float h = U(1, kt);
      if (!(h > hwet)) continue;
      for (int32_t k = kt; k < kt + NL(i); ++k) {
        const double rw = rho0 * (1.0 + static_cast<double>(sigma(k)));
        double rho = rw;
        for (int32_t n = 1; n <= nsed; ++n) {
          const float c = U(j1 + n - 1, k) / h / 1000.0f;  // kg m-3 from g m-3
          const double cc = std::max(std::min(static_cast<double>(c), smax), smin);
          const double rs = rhos(n);
          rho += cc * (rs - rw) / rs;
        }
        sigma(k) = static_cast<float>((rho - rho0) / rho0);
      }
    }
  }
#pragma omp barrier
}

}  // namespace fvwater_mod
