// The time integration of depth-averaged columns (fvcell_column_steps' one-column loop: the depth
// change with its carry, the bed slope's half step, the depth and momentum step) eight columns at
// a time, from the AVX2 build of one file (solver/fvcell_steps_avx2.cpp).  Same bits as the
// one-column loop; the caller asks fvflux_mod::fvflux_avx2_usable() first.
#pragma once

#include <cstdint>

namespace fvcell_mod {

/// The arrays (first element of each) and constants of fvcell_column_steps.
struct steps8_arrays {
  const int32_t* stat;
  const int32_t* idx3;
  float* U;         // 3 per column
  float* F;         // 3 per column
  const float* S;   // 3 per column
  const float* sf;  // bed friction factor
  float* dh;
  float* dz;
  float* carry;       // null: no carry
  const float* grad;  // the bed's gradient, 2 per column (null: no half step)
  float quarter_g, hwet, theta, dt;
};

/// The columns i0 .. i0 + 7 (1-based) stepped; false, with nothing written, where a block holds a
/// column whose first layer cell is not its own number or a wet column that could not give its
/// fluxes' water (the one-column loop takes those).
bool column_steps8(const steps8_arrays& a, int32_t i0);

/// fvcell_calc_uprim's depth-averaged loop for the columns i0 .. i0 + 7 (1-based): the level
/// zb + h and the speeds m / h above the depth wet (else none) of the columns whose status is
/// true, the others' rows left; false, with nothing written, where a column's first layer cell is
/// not its own number.
bool primitive_columns8(const int32_t* stat, const int32_t* idx3, const float* U, const float* zb, float* Uprim,
                        float wet, int32_t i0);

}  // namespace fvcell_mod
