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

}  // namespace fvwater_mod
