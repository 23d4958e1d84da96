// Face flux kernels: the depth-averaged Roe flux (over a face set and for one face) and an older
// upwind variant kept for comparison.
//
// Fluxes are per unit face length in the mesh's x and y directions; FiL counts what leaves the
// left cell, FiR what leaves the right cell.  All arithmetic is single precision.  The set
// kernels are orphaned static worksharing loops over the faces that end with a barrier: every
// thread of the enclosing parallel region must call them.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/farray.hpp"

namespace fvflux_mod {

/// Depth-averaged Roe flux with the Harten-Hyman entropy fix, the upwinded bed-step and pressure
/// source, bed-step blocking and the dry-side mass guard.  A/B are the states the solver uses
/// (first order or reconstructed), UL/UR the first-order states whose depths enter the pressure
/// subtraction.  The face count is the second extent of A.
void external_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                            const fv::farray<float, 2>& n, const fv::farray<float>& dZb,
                            const fv::farray<float>& dP, const fv::farray<float>& CFL_dx,
                            const fv::farray<fv::flogical>& stat);

/// The same solver for one face and one pair of states (h, hu, hv), without a status test.
/// hL1, hR1 are the depths of the pressure subtraction.  Used by the hydraulic structures.
void external_inviscid_flux_scalar(std::array<float, 3>& FiL, std::array<float, 3>& FiR, std::array<float, 2>& CFL_dt,
                                   const std::array<float, 3>& A, const std::array<float, 3>& B, float hL1, float hR1,
                                   const std::array<float, 2>& n, float dZb, float dP, float CFL_dx);

/// Upwind flux with blocked depths; not used by the time loop.
void external_flux_test(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                        const fv::farray<float, 2>& A, const fv::farray<float, 2>& B, const fv::farray<float, 2>& n,
                        const fv::farray<float>& dZb, const fv::farray<float>& CFL_dx,
                        const fv::farray<fv::flogical>& stat);

}  // namespace fvflux_mod
