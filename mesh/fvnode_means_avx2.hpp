// The vertices' wet means of two sets of cell values, rows of three, from the AVX2 build of one
// file (mesh/fvnode_means_avx2.cpp): both sets' sums in the two halves of one eight-value vector.
// Built where the mesh library defines RAVLEN_MEANS_AVX2; the caller asks the processor first.
#pragma once

#include <cstdint>

namespace fvnode_mod {

/// The arrays (first element of each) of the vertices' rows and of the cells' values.
struct means8_arrays {
  const int32_t* ptr;    // a row's first entry (1-based)
  const int32_t* nvc;    // a row's entries
  const int32_t* idx;    // an entry's cell (1-based)
  const float* w;        // an entry's weight
  const float* val0;     // the first set, 3 per cell, each row's first the cell's depth [m]
  const float* val1;     // the second set, 3 per cell
  float* out0;           // 3 per vertex
  float* out1;
  int64_t rows4;  // cells below this (0-based) have a value after their row in both sets
  float hdry;     // the dry depth [m]
};

/// Rows i0 .. i1 (1-based): out(:, i) = the weighted mean of val(:, c) over the cells c of row i
/// deeper than hdry, both sets, the sums in entry order (none wet: zeros).  Row i's stores may
/// overwrite the first value of row i + 1 while i < i1; nothing beyond row i1 is written.
void wet_means8(const means8_arrays& a, int32_t i0, int32_t i1);

}  // namespace fvnode_mod
