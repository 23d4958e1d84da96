// Seawater density by the UNESCO 1981 international equation of state (EOS-80), for single values,
// and the relative density anomaly of every layer cell that the baroclinic terms read.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/farray.hpp"

namespace fvwater_mod {

/// Density [kg m-3] of water of salinity s [psu] and temperature t [degC] at pressure p [bar]
/// (one atmosphere when p is absent or not positive).  s and t are first limited to
/// salmin..salmax and tempmin..tempmax.
double unesco_dbl(double s, double t, std::optional<double> p = std::nullopt);
/// The same with single-precision arguments and result (computed in double precision).
float unesco_sgl(float s, float t, std::optional<float> p = std::nullopt);

/// sigma = (rho - rho0) / rho0 of every layer cell of columns 1..ncol (real and ghost) from the
/// conserved salinity and temperature by the configured equation of state (0 DIRECT: the salinity
/// variable is the anomaly; 1 UNESCO; 2 UNESCO at the hydrostatic pressure of each layer's centre),
/// then the weight of suspended sediment of particle densities rhos [kg m-3] when sediment is
/// coupled to the density.  Columns not deeper than hwet get 0 (UNESCO) and no sediment term.
/// Every thread calls it; static loops; ends with a barrier.
void fvwater_eqstate(fv::farray<float>& sigma, const fv::farray<float, 2>& U, int32_t ncol,
                     const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ,
                     const fv::farray<float>& rhos);

}  // namespace fvwater_mod
