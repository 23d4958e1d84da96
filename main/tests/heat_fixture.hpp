// Helpers of the heat and small-change verification tests: a relative error, the density of fresh
// water by the UNESCO polynomial (as the closed forms take it) and the mean of a result over the
// cells of one record.
#pragma once

#include <algorithm>
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace heat_fixture {

inline double relerr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }

/// Density of fresh water [kg m-3] at T [degC] (the UNESCO polynomial at zero salinity).
inline double rho_fresh(double T) {
  return 999.842594 +
         T * (6.793952e-2 + T * (-9.095290e-3 + T * (1.001685e-4 + T * (-1.120083e-6 + T * 6.536332e-9))));
}

/// Mean of a variable over the cells of record r (negative: from the end).
inline double mean(const e2e::nc_data& d, long r) {
  double s = 0.0;
  for (size_t c = 0; c < d.n; ++c) s += d.at(r, c);
  return s / static_cast<double>(d.n);
}

}  // namespace heat_fixture
