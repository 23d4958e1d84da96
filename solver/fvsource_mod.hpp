// Cell source terms of the momentum: bed friction (Manning n or roughness height by the log law
// of the wall), biological drag, surface drag under a cover, Coriolis and the cell wave force.
//
// Bed friction is returned as a friction factor Sf [s-1] of each column's bottom layer, applied
// semi-implicitly by the time integration; the other terms are added to the explicit sources S.
// Every operation is an orphaned static worksharing loop over the columns 1..NC2 that ends with
// a barrier: all threads of the enclosing parallel region must call it.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/farray.hpp"

namespace fvsource_mod {

/// Bed friction with the Manning n of each column (bot_rough [s m-1/3]).
void bot_drag_mann(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                   const fv::farray<float>& bot_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
                   const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Bed friction with a roughness height ks of each column (bot_rough [m]).
void bot_drag_ks(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                 const fv::farray<float>& bot_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Extra bed drag of vegetation or fauna: biodrag[i-1] is the dimensionless drag of column i.
/// Runs after the bed friction of the same step.
void bot_drag_bio(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                  std::span<const double> biodrag, int32_t NC2, const fv::farray<int32_t>& idx3,
                  const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Log-law drag of a surface cover (surf_rough [m], 0 for none) on the top layer.
void surf_drag(fv::farray<float, 2>& S, fv::farray<float>& utau_s, const fv::farray<float, 2>& U,
               const fv::farray<float>& surf_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
               const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Coriolis force with the global parameter fvglobal_mod::fcor.
void coriolis(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, int32_t NC2, int32_t NC3,
              const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Coriolis force with each column's parameter fcor [s-1] (spherical meshes).
void coriolis_sph(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, const fv::farray<float>& fcor, int32_t NC2,
                  int32_t NC3, const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                  const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Cell wave force: entries 6 and 7 of wave(12, column) are the force per unit area [N m-2].
void wave_stress(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, const fv::farray<float, 2>& wave, int32_t NC2,
                 int32_t NC3, const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);

}  // namespace fvsource_mod
