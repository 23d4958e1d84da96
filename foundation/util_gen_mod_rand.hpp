// General utilities, random numbers and integration: uniform and normal draws from a
// caller-owned generator state, draws from tabulated densities and cumulative distributions,
// and trapezoidal integrals of sampled values.
//
// Part of module util_gen_mod.  Every thread, particle set or seed owns its own rng_state, so
// sequences do not depend on the number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/farray.hpp"

namespace util_gen_mod {

/// Generator state owned by the caller.  A zeroed state is unseeded: its first draw seeds it
/// from the clock.  The generator (L'Ecuyer's combined multiplicative congruential generator)
/// lives in seed(1:2); seed(3:4) are carried along unchanged.  Copy a state to repeat a sequence.
struct rng_state {
  bool seeded = false;
  std::array<int32_t, 4> seed{};
};

/// One uniform draw strictly between 0 and 1.  Draws on different states need no lock; one state
/// must not be drawn from by two threads at once.
double rand_uni(rng_state& state);
/// One standard normal draw (Box-Muller, cosine branch), made of two uniform draws.
double rand_gauss(rng_state& state);

/// Fill values with draws distributed as the density of table: row 1 the abscissae (rising or
/// falling), row 2 the density at them; 2 × n, column by column.  Without a state a fresh one is
/// used for this call alone.  A table that is not monotone in x, or holds NaN, gives NaN values.
void pdf_seed_d(std::span<double> values, const fv::farray<double, 2>& table, rng_state* state = nullptr);
void pdf_seed_r(std::span<float> values, const fv::farray<float, 2>& table, rng_state* state = nullptr);
/// As pdf_seed_*, with row 2 a non-decreasing cumulative distribution (normalised here).
void cdf_seed_d(std::span<double> values, const fv::farray<double, 2>& table, rng_state* state = nullptr);
void cdf_seed_r(std::span<float> values, const fv::farray<float, 2>& table, rng_state* state = nullptr);

/// Trapezoidal integral of y over x (n = size of x; y needs n values, otherwise NaN).  With
/// limits (a, b) the samples are extended by constants beyond both ends and the integral runs
/// from a to b (negative when a and b run against x).
double trapz_d(std::span<const double> x, std::span<const double> y,
               std::optional<std::array<double, 2>> limits = std::nullopt);
float trapz_r(std::span<const float> x, std::span<const float> y,
              std::optional<std::array<float, 2>> limits = std::nullopt);

/// Running trapezoidal integral, of the length of y; entries past the shorter of x and y stay 0.
fv::farray<double> cumtrapz_d(std::span<const double> x, std::span<const double> y);
fv::farray<float> cumtrapz_r(std::span<const float> x, std::span<const float> y);

}  // namespace util_gen_mod
