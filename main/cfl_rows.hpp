// One row of the CFL statistics files: "(I12,',',E15.7,',',E15.7,',',F10.3,',',F10.3)".
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/fortran_fields.hpp"

namespace fvdomain_mod {

/// Every row has this length (fixed-width fields), without its newline.
inline constexpr size_t cfl_row_len = 12 + 1 + 15 + 1 + 15 + 1 + 10 + 1 + 10;

/// Writes the cfl_row_len characters of one row at p.  The smallest step is single precision
/// and printed as that value.
inline void put_cfl_row(char* p, int32_t id, double x, double y, float dt_min, double dt_mean) {
  namespace ff = fortran_io::fields;
  ff::put_i(p, id, 12);
  p[12] = ',';
  ff::put_e(p + 13, x, 15, 7);
  p[28] = ',';
  ff::put_e(p + 29, y, 15, 7);
  p[44] = ',';
  ff::put_f(p + 45, dt_min, 10, 3);
  p[55] = ',';
  ff::put_f(p + 56, dt_mean, 10, 3);
}

}  // namespace fvdomain_mod
