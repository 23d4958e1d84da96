// Turbulence closures.  Here: the host side of the external turbulence plug-in, which hands each
// wet, layered water column to the plug-in and copies back its turbulence state and its eddy
// viscosity and diffusivities.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvturb_mod {

/// Start the plug-in for columns of up to nlev_max layers; directory from the control file's
/// EXTERNAL TURBULENCE MODEL DIRECTORY (blank when absent).  One thread, during set-up.
void construct_extern_turb(int32_t nlev_max, std::string_view directory);

/// One vertical turbulence update through the plug-in.  Called by every thread of the parallel
/// region; one thread visits the columns 1..NC2 in order inside a single section, the others
/// wait at its barrier.  Nu is (2:NU, layer faces); tke, eps, L, spf2, bvf2 are per layer face,
/// the layer faces of column c numbered c+idx3(c)-1 (surface) .. c+idx3(c)+NL(c)-1 (bed).  dt is
/// the time since the previous update [s].  A NaN coming back is the error "NaN returned from
/// external turbulence module" (the loop still visits every column).
void do_extern_turb(fv::farray<float, 2>& Nu, fv::farray<float>& tke, fv::farray<float>& eps, fv::farray<float>& L,
                    float dt, const fv::farray<float, 2>& U, const fv::farray<float>& spf2,
                    const fv::farray<float>& bvf2, const fv::farray<float>& utau_s, const fv::farray<float>& utau_b,
                    const fv::farray<float>& surf_rough, const fv::farray<float>& bot_rough, int32_t NC2,
                    const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);

/// End the plug-in; called at teardown in every run.
void destruct_extern_turb();

}  // namespace fvturb_mod
