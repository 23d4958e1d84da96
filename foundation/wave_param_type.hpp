// Wave-forcing constants: one record shared by the run configuration and the global run
// parameters, copied whole from the first to the second.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wave_param_type {

/// Number of Stokes-drift factors: one per transported scalar of the conserved-variable vector.
constexpr int max_stokes_factors = 100;

/// An array of N copies of v, for the default of a fixed-size field.
template <typename T, size_t N>
constexpr std::array<T, N> filled(T v) {
  std::array<T, N> a{};
  for (auto& x : a) x = v;
  return a;
}

struct wave_param {
  float hs_depth_ratio = 0.35f;  ///< cap of the wave height as a ratio of the depth [nondim]
  float hmin = 0.01f;            ///< wave forcing applies only above this depth [m]
  float undertow_factor = 1.0f;  ///< surf-zone undertow factor [nondim]
  /// Stokes-drift factor of each transported scalar, in vector order [nondim]
  std::array<float, max_stokes_factors> stokes_factor = filled<float, max_stokes_factors>(1.0f);
  bool depth_correction = true;  ///< correct wave forcing for depth
  int32_t stress_scheme = 1;     ///< 1 cell-centred stress term, 2 face-centred stress term
};

}  // namespace wave_param_type
