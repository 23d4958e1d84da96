// The eight-face Roe solver of the AVX2 build of one file (solver/fvflux_avx2.cpp).
#pragma once

#include <cstddef>

#include "solver/fvflux_roe_lanes.hpp"

namespace fvflux_mod {

/// The processor runs AVX2, this build has the eight-face solver and the eight-lane paths are
/// allowed.
bool fvflux_avx2_usable();

/// Allows or forbids the eight-lane paths (allowed at the start): with them forbidden every pass
/// takes its one-column or one-face path, whose bits the tests compare with the lanes'.
void fvflux_avx2_allow(bool allowed);

/// roe_face for the eight faces starting at the block's addresses, all of them active.
void roe_faces8(const fvflux_lanes::roe_block& b);

/// The arrays (first element of each) of the slope's force at the faces
/// (fvcell_mod::bed_slope_sources); states and fluxes are rows of three per face.
struct slope_rows {
  const int32_t* stat;  // the faces' status (its lowest bit)
  const int32_t* cell;  // 2 per face: the side cells, 0 for none
  const float* n;       // 2 per face
  const float* dzb;     // the faces' own steps of the bed
  const float* dzbk;    // the steps between the side beds
  const float* bedk;    // 2 per face: the side beds' offsets
  const float* sL;      // the side states the fluxes took (their depths)
  const float* sR;
  const float* UL;  // the cells' own states (their depths)
  const float* UR;
  float* FiL;
  float* FiR;
  float g, hg, hdry;  // the gravity, half of it, the dry depth
};

/// Faces k0 .. k0 + 8 nb - 1 (0-based) in blocks of eight: the active faces of a block whose beds
/// step take their damping first (bed_slope_force::damp), then the block takes the slope's force
/// with the cells' depths of the start of the step, added to its fluxes (bed_slope_sources'
/// operations lane by lane, the same bits).
void slope_faces8(const slope_rows& r, size_t k0, size_t nb);
/// The predictor's Courant pass (fvcell_mod::predicted_step) over the eight faces from face k0
/// (0-based; normals in pairs, states in rows of three): best lowered by each face's CFL_dx over
/// its Roe speed where that exceeds eps, the face's operations lane by lane.
float courant8(const float* n, const float* ul, const float* ur, const float* cfl_dx, size_t k0, float hdry, float g,
               bool waves, float eps, float best);
/// The flux totals FL = L FiL, FR = L FiR of the faces k0 .. k0 + 8 nb - 1 (0-based; fluxes in
/// rows of three): the one-face products, eight faces at a time.
void flux_totals8(const float* L, const float* fil, const float* fir, float* fl, float* fr, size_t k0, size_t nb);

}  // namespace fvflux_mod
