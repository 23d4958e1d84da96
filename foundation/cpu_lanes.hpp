// Whether the eight-lane passes (the files built for AVX2) may run.
#pragma once

namespace fv {

/// The processor runs AVX2 and the lanes are allowed; the passes built for it ask before each
/// use (each keeps a one-item loop of the same operations for the rest).
bool avx2_lanes();
/// Allows or forbids the lanes (tests compare the one-item loops with them); allowed at start.
void allow_avx2_lanes(bool allowed);

/// Whether the lane mask m has at least three lanes set: the callers' test of whether a block is
/// worth its lanes, without a population count (a library call where the processor's instruction
/// is not assumed).
constexpr bool three_lanes(unsigned m) {
  const unsigned rest = m & (m - 1);  // the lowest lane cleared
  return (rest & (rest - 1)) != 0;
}

}  // namespace fv
