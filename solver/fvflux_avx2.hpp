// The eight-face Roe solver of the AVX2 build of one file (solver/fvflux_avx2.cpp).
#pragma once

#include "solver/fvflux_roe_lanes.hpp"

namespace fvflux_mod {

/// The processor runs AVX2 and this build has the eight-face solver.
bool fvflux_avx2_usable();

/// roe_face for the eight faces starting at the block's addresses, all of them active.
void roe_faces8(const fvflux_lanes::roe_block& b);

}  // namespace fvflux_mod
