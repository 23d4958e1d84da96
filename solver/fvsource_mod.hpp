// Cell source terms: of the momentum, bed friction (Manning n or roughness height by the log law
// of the wall), biological drag, surface drag under a cover, Coriolis and the cell wave force;
// of the scalars, tracer settling and decay, water age and the sediment exchange with the bed.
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

/// Bed friction with the Manning n of each column (bot_rough [s m-1/3]).  memo, when given and
/// allocated, is a drag_memo of the cell record (see fvcell_type): a block of columns whose
/// one-cell states all equal those it holds takes its values instead.
void bot_drag_mann(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                   const fv::farray<float>& bot_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
                   const fv::farray<int32_t>& NL, const fv::farray<float>& dZ,
                   const fv::farray<float, 2>* memo = nullptr);
/// Bed friction with a roughness height ks of each column (bot_rough [m]); memo as above.
void bot_drag_ks(fv::farray<float>& Sf, fv::farray<float>& utau_b, const fv::farray<float, 2>& U,
                 const fv::farray<float>& bot_rough, int32_t NC2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ,
                 const fv::farray<float, 2>* memo = nullptr);
/// Entries of a drag memo's column: the state the friction was taken from (a column whose one
/// cell's layer is its depth; NaN for any other), then the friction.  A change of roughness
/// clears the memo (fvcell_mod::fvcell_update_bot_rough).
enum drag_memo_entry : int32_t { memo_h = 1, memo_qx, memo_qy, memo_sf, memo_utau, memo_size = 5 };
/// Clears every column of a drag memo (when allocated), so that no source takes it.
void clear_drag_memo(fv::farray<float, 2>& memo);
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

/// Relaxation of the water level, velocities and scalars towards the targets Uprim_relax (NaN for
/// none) over each column's time scale dt [s] (NaN where the column is not relaxed), each variable
/// weighted by stat.  Static loop over the columns, barrier at the end.
void uprim_relax(fv::farray<float, 2>& S, const fv::farray<float, 2>& Uprim_relax, const fv::farray<float>& stat,
                 const fv::farray<float>& dt, const fv::farray<float, 2>& U, const fv::farray<float, 2>& Uprim,
                 int32_t NC2, int32_t NC3, const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                 const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);

// Scalar sources -----------------------------------------------------------------------------------
//
// Tracers occupy components jtra1.. of U and S, sediment fractions jsed1..; dt [s] is floored at
// 2^-23.  Every thread calls these; static loops ending with a barrier.

/// Tracer settling (at most theta_adv_flux of the content per step) and first-order decay of
/// single-layer cells; ws [m s-1] and Kd [s-1] per tracer.
void scalar_settling_decay_2d(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, const fv::farray<float>& ws,
                              const fv::farray<float>& Kd, float dt);
/// Layered cells: decay of every layer at the concentration of its lower face (Ukz), then
/// settling out of the bottom layer of each column.
void scalar_settling_decay_3d(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, const fv::farray<float, 3>& Ukz,
                              const fv::farray<float>& ws, const fv::farray<float>& Kd, float dt, int32_t NC2,
                              const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
                              const fv::farray<int32_t>& NL, const fv::farray<float>& dZ);
/// Water-age tracers gain dZ / 86400 per second in wet cells; nothing (and no barrier) when no
/// tracer is a water age.
void water_age_source(fv::farray<float, 2>& S, const fv::farray<float, 2>& U,
                      const fv::farray<fv::flogical>& water_age, float dt, const fv::farray<float>& dZ);
/// Sediment exchange of single-layer cells: deposition ws depfactor C less pickup, bounded per
/// step, added to Sb(jsed1.., column) and taken from S.  ws, depfactor and pickup hold nsed values
/// per cell.
void sed_settling_pickup_2d(fv::farray<float, 2>& S, fv::farray<float, 2>& Sb, const fv::farray<float, 2>& U,
                            std::span<const float> ws, std::span<const float> depfactor,
                            std::span<const float> pickup, float dt);
/// The same in the bottom layer of each column: ws and depfactor per layer cell, pickup per column.
void sed_settling_pickup_3d(fv::farray<float, 2>& S, fv::farray<float, 2>& Sb, const fv::farray<float, 2>& U,
                            const fv::farray<float, 3>& Ukz, std::span<const float> ws,
                            std::span<const float> depfactor, std::span<const float> pickup, float dt, int32_t NC2,
                            const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
                            const fv::farray<float>& dZ);

// Hydraulic structures (solver/fvsource_struct.cpp); each runs on one thread and ends with a
// barrier. ------------------------------------------------------------------------------------

/// Spread one side's flows F (volume, x and y momentum out of each zone cell) over the cells of
/// the side's zone, by the side's vertical weights w in layered columns; inflow brings the scalar
/// concentrations Cup, outflow takes the cell's own.
void struct_source_zwts(fv::farray<float, 2>& S, fv::farray<fv::flogical>& stat, const fv::farray<float, 2>& F,
                        std::span<const float> Cup, const fv::farray<int32_t>& cells, const fv::farray<float>& w,
                        const fv::farray<float, 2>& U, const fv::farray<int32_t>& idx3,
                        const fv::farray<int32_t>& NL, const fv::farray<float>& A);
/// Spread one side's whole flux vectors F (every row, one column per zone cell) over the cells of
/// the side's zone, by the side's vertical weights w in layered columns, with no scalar load of its
/// own; the rows taken are the first extent of X (the cell set's conserved variables).
void struct_flux_zwts(fv::farray<float, 2>& S, fv::farray<fv::flogical>& stat, const fv::farray<float, 2>& F,
                      const fv::farray<int32_t>& cells, const fv::farray<float>& w, const fv::farray<float, 2>& X,
                      const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& A);
/// Subtract the per-layer flows Q(NU, layer cells of the zone) of a source/sink structure.
void struct_source_sink(fv::farray<float, 2>& S, fv::farray<fv::flogical>& stat, const fv::farray<float, 2>& Q,
                        const fv::farray<int32_t>& cells, const fv::farray<float, 2>& U,
                        const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& A);

}  // namespace fvsource_mod
