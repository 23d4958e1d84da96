// Bounds of input values beyond which no water body lies: values outside them are typing or
// unit errors, refused where they are read (docs/inputs.md lists them).  Every real model lies
// far inside; the bounds only keep absurd finite values (1e30) from overflowing the arithmetic.
#pragma once

#include <cmath>
#include <string_view>

namespace value_bounds {

/// Salinity [psu]: none is negative, and the saltiest brines hold about 400 g/kg.
constexpr float salinity_min = 0.0f;
constexpr float salinity_max = 1000.0f;
/// Water temperature [degrees C], wide of ice at its coldest and of hydrothermal vents.
constexpr float temperature_min = -100.0f;
constexpr float temperature_max = 1000.0f;
/// A viscosity or diffusivity [m2 s-1], or a mixing model's coefficient: coarse ocean models
/// use up to 1e5 m2 s-1.
constexpr float mixing_max = 1.0e6f;
/// A water level or a bed level, above or below the datum [m]: the deepest trench is 11 km deep.
constexpr float level_max = 1.0e5f;
/// A suspended sediment concentration [g m-3 = mg/L]: no suspension holds more than its grains
/// weigh, and the sediment control file takes particle densities up to 1e5 kg m-3.
constexpr float sediment_max = 1.0e8f;
/// A speed of the water [m s-1]: no run's own bound (10 m/s + 4 sqrt(g R) for a relief R of at
/// most 2e5 m between those levels, docs/solver.md) comes near it.
constexpr float speed_max = 1.0e4f;
/// How far a salinity or a temperature of a restart file may stand beyond its bound: the
/// transport's overshoots at sharp fronts and the roundings of thin water, which a run carries on
/// with, as a share of the bound's range [nondim].
constexpr float restart_margin = 0.01f;

/// The rule a value of a column of a boundary or an initial-condition file breaks ("a salinity
/// must lie within 0 and 1000 psu"), or nullptr: levels (WL), speeds (U, V), salinities (SAL),
/// temperatures (TEMP) and sediment concentrations (SED_1, ...).  A NaN breaks none: the readers
/// say what a missing value means.
inline const char* column_rule(std::string_view col, float v) {
  if (std::isnan(v)) return nullptr;
  if (col == "WL" && !(std::fabs(v) <= level_max)) return "a water level must lie within -1.0E+05 and 1.0E+05 m";
  if ((col == "U" || col == "V") && !(std::fabs(v) <= 1.0e3f)) return "a velocity must lie within -1000 and 1000 m/s";
  if (col == "SAL" && !(v >= salinity_min && v <= salinity_max)) return "a salinity must lie within 0 and 1000 psu";
  if (col == "TEMP" && !(v >= temperature_min && v <= temperature_max))
    return "a water temperature must lie within -100 and 1000 degrees C";
  const bool sed = col.size() > 4 && col.substr(0, 4) == "SED_" &&
                   col.find_first_not_of("0123456789", 4) == std::string_view::npos;
  if (sed && !(v >= 0.0f && v <= sediment_max)) return "a sediment concentration must lie within 0 and 1.0E+08 mg/L";
  return nullptr;
}

}  // namespace value_bounds
