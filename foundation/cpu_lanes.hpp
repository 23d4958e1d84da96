// Whether the eight-lane passes (the files built for AVX2) may run.
#pragma once

namespace fv {

/// The processor runs AVX2 and the lanes are allowed; the passes built for it ask before each
/// use (each keeps a one-item loop of the same operations for the rest).
bool avx2_lanes();
/// Allows or forbids the lanes (tests compare the one-item loops with them); allowed at start.
void allow_avx2_lanes(bool allowed);

}  // namespace fv
