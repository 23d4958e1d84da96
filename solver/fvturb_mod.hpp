// Turbulence closures: the horizontal mixing closures of the faces, and the host side of the
// external turbulence plug-in, which hands each wet, layered water column to the plug-in and
// copies back its turbulence state and its eddy viscosity and diffusivities.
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

// Parametric vertical mixing of layered columns ------------------------------------------------
//
// Per layer face, the faces of column c numbered c+idx3(c)-1 (surface) .. c+idx3(c)+NL(c)-1
// (bed).  Every thread calls them; static loops over the columns ending with a barrier; a column
// of one layer is left untouched.  NC3 and idx2 are kept for the compute library's loops.

/// Squared vertical shear S^2 [s-2] of the layer velocities at the interior faces (the distance
/// of the layer centres floored at 0.001 m); the surface and bed faces copy their neighbours.
void shear(fv::farray<float>& spf2, const fv::farray<float, 2>& Uprim, int32_t NC2, int32_t NC3,
           const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
           const fv::farray<float>& dZ);
/// Squared buoyancy frequency N^2 = g (sigma(lower) - sigma(upper)) / spacing [s-2], the same way.
void stratification(fv::farray<float>& bvf2, const fv::farray<float>& sigma, int32_t NC2, int32_t NC3,
                    const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                    const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Eddy viscosity (momentum and scalars) and diffusivity (salinity, temperature) of the interior
/// faces: nuw + u* z (c1 - c2 z / h) in the lower half, its mid-depth value above, times
/// sqrt(1 + 10 Ri) for the viscosity and sqrt(1 + 10 Ri) / (1 + 3.33 Ri)^1.5 for the diffusivity
/// (1 / prandtl_0 for Ri <= 1e-10); 0 in columns not deeper than hwet.  Surface and bed faces
/// are not written.  spf2 and bvf2 must be complete (a barrier after their operations).
void vert_mix_parametric(fv::farray<float, 2>& Nu, const fv::farray<float, 2>& U, const fv::farray<float>& utau_s,
                         const fv::farray<float>& utau_b, const fv::farray<float>& spf2,
                         const fv::farray<float>& bvf2, int32_t NC2, const fv::farray<int32_t>& idx3,
                         const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);

// Horizontal mixing closures of the faces ------------------------------------------------------
//
// Each writes every layer face of every 2D face from the 2D face's coefficient and limits
// (lower limit first, then the upper); the face counts come from the array shapes.  Every thread
// calls them; static loops over the 2D faces ending with a barrier (the warm-up: over the layer
// faces, without a barrier).  idx2 is kept for the compute library's loops and not read here.

/// Smagorinsky eddy viscosity (C Lsmag)^2 S, S = sqrt(ux^2 + vy^2 + (uy + vx)^2 / 2).
void smagv(fv::farray<float>& Dv, const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
           const fv::farray<float>& Dv_coef, const fv::farray<float, 2>& Dv_limits, const fv::farray<int32_t>& idx2,
           const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL);
/// Smagorinsky diffusivity into Ds(1) and Ds(3) (Ds(2) untouched), coefficient Ds_coef(1).
void smags(fv::farray<float, 2>& Ds, const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
           const fv::farray<float, 2>& Ds_coef, const fv::farray<float, 2>& Ds_limits,
           const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL);
/// smagv with the length max(Lsmag, face depth), the depth from the top layer face's states.
void smagv_subdepth(fv::farray<float>& Dv, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                    const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
                    const fv::farray<float>& Dv_coef, const fv::farray<float, 2>& Dv_limits,
                    const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL);
/// smags with the sub-depth length.
void smags_subdepth(fv::farray<float, 2>& Ds, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                    const fv::farray<float, 3>& gradUp, const fv::farray<float>& Lsmag,
                    const fv::farray<float, 2>& Ds_coef, const fv::farray<float, 2>& Ds_limits,
                    const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL);
/// Wu eddy viscosity C h u* of each 2D face from its depth-averaged speed and bed roughness.
void wuhu(fv::farray<float>& Dv, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
          const fv::farray<float>& bot_rough, const fv::farray<float>& Dv_coef, const fv::farray<float, 2>& Dv_limits,
          const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float, 2>& dZ);
/// Elder diffusivity tensor (xx, xy, yy): coefficient 1 along the depth-averaged flow,
/// coefficient 2 across it, each times h u*.
void elder(fv::farray<float, 2>& Ds, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
           const fv::farray<float>& bot_rough, const fv::farray<float, 2>& Ds_coef,
           const fv::farray<float, 2>& Ds_limits, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
           const fv::farray<float, 2>& dZ);
/// Warm-up diffusivity CFL_dx^2 min(C, 0.25) / dt into Ds(1), Ds(3), with Ds(2) = 0; nothing for
/// dt below 1e-4 s.  No barrier.
void warmup_diffusivity(fv::farray<float, 2>& Ds, const fv::farray<float>& CFL_dx, float C, float dt);

}  // namespace fvturb_mod
