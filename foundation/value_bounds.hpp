// Bounds of input values beyond which no water body lies: values outside them are typing or
// unit errors, refused where they are read (docs/inputs.md lists them).  Every real model lies
// far inside; the bounds only keep absurd finite values (1e30) from overflowing the arithmetic.
#pragma once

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
/// A speed of the water [m s-1]: no run's own bound (10 m/s + 4 sqrt(g R) for a relief R of at
/// most 2e5 m between those levels, docs/solver.md) comes near it.
constexpr float speed_max = 1.0e4f;
/// How far a salinity or a temperature of a restart file may stand beyond its bound: the
/// transport's overshoots at sharp fronts and the roundings of thin water, which a run carries on
/// with, as a share of the bound's range [nondim].
constexpr float restart_margin = 0.01f;

}  // namespace value_bounds
