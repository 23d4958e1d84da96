// Equation-of-state arithmetic that the host density loop and the compute library's CPU kernels
// share, so both give the same bits: the UNESCO 1981 density of seawater (EOS-80) and the weight
// of suspended sediment.  Header-only and free of the program's libraries.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvc_hd.hpp"

namespace fvwater_arith {

/// Limits of salinity [psu] and temperature [degC] applied before the polynomials.
struct eos_limits {
  double salmin, salmax, tempmin, tempmax;
};

/// Density [kg m-3] at salinity s, temperature t and, when with_p, pressure p [bar] (one
/// atmosphere when p is not positive): rho(s, t, 0) / (1 - p / K(s, t, p)).
FVC_HD inline double unesco_rho(double s, double t, bool with_p, double p, const eos_limits& lim) {
  t = std::max(std::min(t, lim.tempmax), lim.tempmin);
  s = std::max(std::min(s, lim.salmax), lim.salmin);
  const double s15 = s * std::sqrt(s);
  const double rw =
      999.842594 +
      t * (6.793952e-2 + t * (-9.095290e-3 + t * (1.001685e-4 + t * (-1.120083e-6 + t * 6.536332e-9))));
  const double rho0 = rw +
                      s * (0.824493 + t * (-4.0899e-3 + t * (7.6438e-5 + t * (-8.2467e-7 + t * 5.3875e-9)))) +
                      s15 * (-5.72466e-3 + t * (1.0227e-4 - t * 1.6546e-6)) + 4.8314e-4 * s * s;
  if (!with_p || !(p > 0.0)) return rho0;
  const double kw = 19652.21 + t * (148.4206 + t * (-2.327105 + t * (1.360477e-2 - t * 5.155288e-5)));
  const double aw = 3.239908 + t * (1.43713e-3 + t * (1.16092e-4 - t * 5.77905e-7));
  const double bw = 8.50935e-5 + t * (-6.12293e-6 + t * 5.2787e-8);
  const double k0 = kw + s * (54.6746 + t * (-0.603459 + t * (1.09987e-2 - t * 6.1670e-5))) +
                    s15 * (7.944e-2 + t * (1.6483e-2 - t * 5.3009e-4));
  const double a = aw + s * (2.2838e-3 + t * (-1.0981e-5 - t * 1.6078e-6)) + 1.91075e-4 * s15;
  const double b = bw + s * (-9.9348e-7 + t * (2.0816e-8 + t * 9.1697e-10));
  const double k = k0 + p * (a + p * b);
  return rho0 / (1.0 - p / k);
}

/// Relative anomaly (rho - rho0) / rho0 of a layer of salinity S and temperature T [single
/// precision]; with_p: at the hydrostatic pressure of the layer's centre, `above` metres of water
/// over its top and thickness dz.
FVC_HD inline float unesco_anomaly(float S, float T, bool with_p, float above, float dz, double rho0,
                                   const eos_limits& lim) {
  const double p = with_p ? 0.1 * static_cast<double>(above + 0.5f * dz) : 0.0;  // bar per metre of water
  const double rho = unesco_rho(static_cast<double>(S), static_cast<double>(T), with_p, p, lim);
  return static_cast<float>((rho - rho0) / rho0);
}

/// The anomaly sigma of a layer with the weight of nsed sediment fractions added: conserved
/// values u[0 .. nsed-1] in g m-3 times the depth h, particle densities rhos[0 .. nsed-1],
/// concentrations limited to smin..smax kg m-3.
FVC_HD inline float sediment_anomaly(float sigma, const float* u, float h, const float* rhos, int nsed,
                                     double smin, double smax, double rho0) {
  const double rw = rho0 * (1.0 + static_cast<double>(sigma));
  double rho = rw;
  for (int n = 0; n < nsed; ++n) {
    const float c = u[n] / h / 1000.0f;  // kg m-3 from g m-3
    const double cc = std::max(std::min(static_cast<double>(c), smax), smin);
    const double rs = rhos[n];
    rho += cc * (rs - rw) / rs;
  }
  return static_cast<float>((rho - rho0) / rho0);
}

}  // namespace fvwater_arith
