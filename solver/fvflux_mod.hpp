// Face flux kernels: the depth-averaged Roe flux (over a face set and for one face), the layer
// flux of a mode-split run, and older variants of both kept for comparison.
//
// Fluxes are per unit face length in the mesh's x and y directions; FiL counts what leaves the
// left cell, FiR what leaves the right cell.  All arithmetic is single precision.  The set
// kernels are orphaned static worksharing loops over the faces that end with a barrier: every
// thread of the enclosing parallel region must call them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/farray.hpp"

namespace fvflux_mod {

/// Work a caller adds to the fluxes of the faces f0 .. f1 (1-based) right after they are solved,
/// by the same thread while their rows are in its cache: a face's work reads and writes that
/// face's rows alone.
struct after_faces {
  void (*faces)(const void* ctx, int32_t f0, int32_t f1);
  const void* ctx;
};

/// Depth-averaged Roe flux with the Harten-Hyman entropy fix, the upwinded bed-step and pressure
/// source, bed-step blocking and the dry-side mass guard.  A/B are the states the solver uses
/// (first order or reconstructed), UL/UR the first-order states whose depths enter the pressure
/// subtraction.  The face count is the second extent of A.  Returns whether it ran after (where
/// given) over every face: not where the compute library solves the faces.
bool external_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                            const fv::farray<float, 2>& n, const fv::farray<float>& dZb,
                            const fv::farray<float>& dP, const fv::farray<float>& CFL_dx,
                            const fv::farray<fv::flogical>& stat, const after_faces* after = nullptr);

/// The same solver for one face and one pair of states (h, hu, hv), without a status test.
/// A1, B1 are the cells' own states (the depths of the pressure subtraction and the shear damped
/// across a bed step).  Used by the hydraulic structures.
void external_inviscid_flux_scalar(std::array<float, 3>& FiL, std::array<float, 3>& FiR, std::array<float, 2>& CFL_dt,
                                   const std::array<float, 3>& A, const std::array<float, 3>& B,
                                   const std::array<float, 3>& A1, const std::array<float, 3>& B1,
                                   const std::array<float, 2>& n, float dZb, float dP, float CFL_dx);

/// Upwind flux with blocked depths; not used by the time loop.
void external_flux_test(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                        const fv::farray<float, 2>& A, const fv::farray<float, 2>& B, const fv::farray<float, 2>& n,
                        const fv::farray<float>& dZb, const fv::farray<float>& CFL_dx,
                        const fv::farray<fv::flogical>& stat);

/// Layer flux of a mode-split run over the faces of a set: mass and momentum of each layer face
/// upwinded on the mean normal velocity, the part below a bed step blocked, and the pressure term
/// dP as a wave of speed theta_bar * sqrt(g h) shared out by the signs of u +- c.  A/B are the left
/// and right states, dZ the layer thicknesses at the face.  Writes entries 1..3 of FiL and FiR
/// (every entry of an inactive face) and both CFL_dt entries: the advective limit.  NU is the
/// first extent of A, the face count its second.
void internal_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                            const fv::farray<float>& dZb, const fv::farray<float>& dP,
                            const fv::farray<float>& CFL_dx, const fv::farray<fv::flogical>& stat);

/// Roe-type form of the layer flux; not used by the time loop.  With kernel switch 1000 on it
/// records "code block not yet implemented on GPU" and returns.
void internal_inviscid_flux_test(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                                 const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                                 const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                                 const fv::farray<float>& dZb, const fv::farray<float>& dP,
                                 const fv::farray<float>& CFL_dx, const fv::farray<fv::flogical>& stat);

// Scalar and viscous fluxes ------------------------------------------------------------------------

/// Scalar advection: entries 4..NU of FiL/FiR from the mass flux FiL(1) at the upwind
/// concentration of the states A (left) and B (right); 0 from a side not deeper than
/// 1.1920929e-5.  NU and the face count are the extents of FiL.  Barrier at the end.
void scalar_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, const fv::farray<float, 2>& A,
                          const fv::farray<float, 2>& B);
/// The same with Stokes drift: scalar k is carried by FiL(1) - (1 - stokes_factor(k)) Fwave(1)
/// where both sides are deeper than the wave hmin.  Fwave must span the faces of FiL, else the
/// error "Should not be here for 3d simulation.".  Barrier at the end.
void scalar_inviscid_flux_stokes(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR,
                                 const fv::farray<float, 2>& Fwave, const fv::farray<float, 2>& A,
                                 const fv::farray<float, 2>& B);
/// Viscous momentum flux (strain-rate form) and down-gradient scalar diffusion of every face
/// active and wetter than hwet on both sides (else Fv = 0, Pe_dt kept), with the diffusive
/// time-step limits Pe_dt.  Fv is (2:NU, faces).  Barrier at the end.
void viscous_flux(fv::farray<float, 2>& Fv, fv::farray<float, 2>& Pe_dt, const fv::farray<float, 2>& UL,
                  const fv::farray<float, 2>& UR, const fv::farray<float, 3>& gradUp, const fv::farray<float, 2>& dZ,
                  const fv::farray<float, 2>& n, const fv::farray<float>& Dv, const fv::farray<float, 2>& Ds,
                  const fv::farray<float>& CFL_dx, const fv::farray<float>& Lsmag,
                  const fv::farray<fv::flogical>& stat);
/// One face's scalar diffusion of viscous_flux with the depth h; 0 unless down the gradient.
float viscous_scalar(const std::array<float, 3>& D, float h, float cx, float cy, const std::array<float, 2>& n);
/// One face's momentum fluxes of viscous_flux with the depth h.
void viscous_vector(std::array<float, 2>& F, float viscosity, float h, float ux, float uy, float vx, float vy,
                    const std::array<float, 2>& n);
/// Physical shallow-water flux vectors of one state (u = v = h = 0 at or below 1.1920929e-5).
void flux(std::span<float> Fx, std::span<float> Fy, std::span<const float> U);
/// Fx nx + Fy ny of the same vectors.
void fluxn(std::span<float> Fn, std::span<const float> U, const std::array<float, 2>& n);
/// F += Fn(UR) - Fn(UL) on every active face.  Kernel switch 1000: "code block not yet
/// implemented on GPU".  Barrier at the end.
void fluxdiff(fv::farray<float, 2>& F, const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
              const fv::farray<float, 2>& n, const fv::farray<fv::flogical>& stat);
/// F(2:3) -= s (momentum flux of U along n), s = +1 for side true; as fluxdiff.
void external_momentum_flux_diff(fv::farray<float, 2>& F, const fv::farray<float, 2>& U,
                                 const fv::farray<float, 2>& n, const fv::farray<fv::flogical>& stat, bool side);
/// F(2:3) -= s dz (u, v) (u n), dz the side's layer; as fluxdiff.
void internal_momentum_flux_diff(fv::farray<float, 2>& F, const fv::farray<float, 2>& U,
                                 const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                                 const fv::farray<fv::flogical>& stat, bool side);

}  // namespace fvflux_mod
