// Seawater density by the UNESCO 1981 international equation of state (EOS-80), for single values.
#pragma once

#include <optional>

namespace fvwater_mod {

/// Density [kg m-3] of water of salinity s [psu] and temperature t [degC] at pressure p [bar]
/// (one atmosphere when p is absent or not positive).  s and t are first limited to
/// salmin..salmax and tempmin..tempmax.
double unesco_dbl(double s, double t, std::optional<double> p = std::nullopt);
/// The same with single-precision arguments and result (computed in double precision).
float unesco_sgl(float s, float t, std::optional<float> p = std::nullopt);

}  // namespace fvwater_mod
