// CPU kernels of the face family beyond the first-order states: layer bed steps, rotations,
// second-order states, bed levels, gradients and column sums; pressure terms, external-mode
// integration, Stokes and weir corrections, diffusive limits, the drying cut and transport-mode
// fluxes; the layer, scalar and viscous fluxes; the internal-mode corrections and structure
// fluxes.  Their work items (fvc/items/face2.hpp) are the GPU kernels' too, and the per-face
// arithmetic that the host loops also do comes from fvc/include, so all paths give the same bits.
#include "fvc/items/face.hpp"
#include "fvc/items/face2.hpp"
#include "fvc/kernels.hpp"
#include "fvc/kernels_run.hpp"

namespace fvc {

// Layer geometry, rotation, second-order states, bed levels ---------------------------------------

void cpu_face_update_dZb_3dFixed(float* dZb, const int32_t* idx2, const int32_t* cell, const float* Zb,
                                 int32_t nf3) {
  // The braces fill the work item by position, and many neighbours share a type, so two swapped
  // arrays still compile. Keep each list here in step with the member order of its item.
  run_items(fvk::face_update_dZb_3dFixed{dZb, idx2, cell, Zb, nf3});
}

// Takes layerDz and no cell list, where the fixed-layer version reads cell and no thicknesses. The
// caller must pick the version that fits the layer scheme.
void cpu_face_update_dZb_3dSigma(float* dZb, const int32_t* idx2, const int32_t* idx3, const float* Zb,
                                 const float* layerDz, int32_t nf3) {
  run_items(fvk::face_update_dZb_3dSigma{dZb, idx2, idx3, Zb, layerDz, nf3});
}

// s, zs and r are single values for the whole call, so faces that need other values need a call of
// their own. Unlike the two versions above, it also takes the layer count NL.
void cpu_face_update_dZb_3dZCoord(float* dZb, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                  const float* Zb, const float* dZ, int32_t nf3, int32_t s, float zs,
                                  float r) {
  run_items(fvk::face_update_dZb_3dZCoord{dZb, NL, idx2, idx3, Zb, dZ, nf3, s, zs, r});
}

// One s serves all count items, so a rotation with another s takes a second call.
void cpu_face_rotate(float* first, float* second, const float* ptL, const float* ptR, int32_t nu,
                     int32_t count, float s) {
  run_items(fvk::face_rotate{first, second, ptL, ptR, nu, count, s});
}

// Runs the item of cpu_face_setu_step1a, which passes a null edge list and the cell states. Here
// the edge list is given and cellUk takes the place of cellU, so a change to face_setu_copy
// reaches both orders.
void cpu_face_setuk_step1a(float* ULk, float* URk, const int32_t* edge, const int32_t* cell, const float* n,
                           const float* cellUk, int32_t nu, int32_t nf) {
  run_items(fvk::face_setu_copy{ULk, URk, edge, cell, n, cellUk, nu, nf});
}

// The unused edge and cellUk keep the argument list equal to that of step 1a. Since the item gets
// no cell states, it can build the image only from the side already in ULk or URk, so step 1a has
// to run first.
void cpu_face_setuk_step1b(float* ULk, float* URk, const int32_t* /*edge*/, const int32_t* cell,
                           const float* n, const float* /*cellUk*/, int32_t nu, int32_t nf) {
  // the same wall image of a missing side as for the first-order states
  run_items(fvk::face_setu_wall{ULk, URk, cell, n, nu, nf});
}

// cell leads to the cells beside a face and cellIdx2 from there to the entry of cellZb, so both
// maps must belong to the same mesh.
void cpu_face_update_bathy(float* Zb, const int32_t* idx3, const int32_t* cell, const int32_t* cellIdx2,
                           const float* cellZb, int32_t nf2) {
  run_items(fvk::face_update_bathy{Zb, idx3, cell, cellIdx2, cellZb, nf2});
}

// Gradients and column sums --------------------------------------------------------------------------

void cpu_face_gradU(float* gradU, const int32_t* vert, const float* nodeU, const float* nodeUprim,
                    const float* UL, const float* UR, const float* ULp, const float* URp, const float* wts,
                    int32_t nu, int32_t nf) {
  // Reads the states and their primitive values, so cpu_face_setu_step3 must have filled ULp and
  // URp from the current UL and UR before this runs.
  run_items(fvk::face_gradU{gradU, vert, nodeU, nodeUprim, UL, UR, ULp, URp, wts, nu, nf});
}

// Needs the primitive values alone, so it can run without nodeU, UL and UR. Its gradUp is the
// input of cpu_flux_viscous.
void cpu_face_gradUp(float* gradUp, const int32_t* vert, const float* nodeUprim, const float* ULp,
                     const float* URp, const float* wts, int32_t nu, int32_t nf) {
  run_items(fvk::face_gradUp{gradUp, vert, nodeUprim, ULp, URp, wts, nu, nf});
}

// The size passed is nf2, not the face count nf of the gradients above, and idx3 is what leads
// from there to the entries of vert and wts.
void cpu_face_gradZb(float* gradZb, const int32_t* idx3, const int32_t* vert, const float* Zb,
                     const float* wts, const int32_t* nodeIdx2, const float* nodeZb, int32_t nf2) {
  run_items(fvk::face_gradZb{gradZb, idx3, vert, Zb, wts, nodeIdx2, nodeZb, nf2});
}

// Float addition depends on its order, so adding a column's layers in another order would change
// the last bits and break the match with the GPU kernel.
void cpu_face_depth_sum(float* target, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                        const float* source, int32_t nf2) {
  run_items(fvk::face_depth_sum{target, NL, idx3, stat, source, nf2});
}

// The column sums and the layered fluxes have strides of their own, nuExt and nu. Both are int32_t
// and stand side by side, so a swap compiles and mixes up the variables.
void cpu_face_depth_sum_Fv(float* extFv, float* extPe, const int32_t* NL, const int32_t* idx3,
                           const int32_t* stat, const float* Fv, const float* Pe, int32_t nuExt, int32_t nu,
                           int32_t nf2) {
  run_items(fvk::face_depth_sum_Fv{extFv, extPe, NL, idx3, stat, Fv, Pe, nuExt, nu, nf2});
}

// Pressure terms ----------------------------------------------------------------------------------------

void cpu_face_pressure_nonbaroclinic(float* dP, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                                     const int32_t* incldP, const int32_t* cell, const float* dZ,
                                     const float* mslp, const int32_t* cellIdx2, int32_t nu, int32_t nf3,
                                     int32_t nc3) {
  // Neither the side states nor sigma are passed, so this version cannot see density differences
  // between layers; cpu_face_pressure_baroclinic takes both.
  run_items(
      fvk::face_pressure_nonbaroclinic{dP, idx2, idx3, stat, incldP, cell, dZ, mslp, cellIdx2, nu, nf3, nc3});
}

// Pressure from density builds up down the water column, so this version takes NL and idx3 and the
// column count nf2, where the one above takes idx2 and the layered count nf3.
void cpu_face_pressure_baroclinic(float* dP, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                                  const int32_t* incldP, const int32_t* cell, const float* dZ,
                                  const float* dZb, const float* UL, const float* UR, const float* mslp,
                                  const int32_t* cellIdx2, const float* sigma, int32_t nu, int32_t nf2,
                                  int32_t nc3) {
  run_items(fvk::face_pressure_baroclinic{dP, NL, idx3, stat, incldP, cell, dZ, dZb, UL, UR, mslp, cellIdx2,
                                          sigma, nu, nf2, nc3});
}

// External-mode integration and averaging ---------------------------------------------------------------

void cpu_face_int_inviscid_flux(float* FiLs, float* FiRs, const float* FiL, const float* FiR, const float* UL,
                                const float* UR, const float* CFL_dx, int32_t nu, int32_t count, float dt,
                                int32_t* block) {
  // block[0] is only ever lowered, so the caller has to set a high value before the first call.
  // Starting at 100 with items returning 120, 40 and 70 it ends at 40; with no items it keeps 100.
  // Calls that share a block without a reset fold to their common minimum.
  run_items_min(fvk::face_int_inviscid_flux{FiLs, FiRs, FiL, FiR, UL, UR, CFL_dx, nu, count, dt}, block);
}

// FiLs and FiRs are what cpu_face_int_inviscid_flux integrates, so this belongs after the last
// external step of the interval. It only reads them, which leaves clearing them for the next
// interval to the caller.
void cpu_face_avg_inviscid_flux(float* FiL, float* FiR, const float* FiLs, const float* FiRs, int32_t nu,
                                int32_t count, float T) {
  run_items(fvk::face_avg_inviscid_flux{FiL, FiR, FiLs, FiRs, nu, count, T});
}

// Stokes drift, weirs, diffusive limits ----------------------------------------------------------------

void cpu_face_stokes_flux(float* FiL, float* FiR, const float* UL, const float* UR, const float* Fwave,
                          int32_t nu, int32_t count) {
  // Fwave is also an input of cpu_flux_scalar_inviscid_stokes; give both the same drift, or water
  // and scalars are moved by different ones.
  run_items(fvk::face_stokes_flux{FiL, FiR, UL, UR, Fwave, nu, count});
}

// Works on FiL and FiR as a correction, so it has to follow the kernel that fills them, which
// would otherwise overwrite the weir's effect.
void cpu_face_autoweir_flux(float* FiL, float* FiR, const int32_t* idx3, const float* Zb, const float* UL,
                            const float* UR, const int32_t* awStat, const float* awZb, int32_t nu,
                            int32_t nf2) {
  run_items(fvk::face_autoweir_flux{FiL, FiR, idx3, Zb, UL, UR, awStat, awZb, nu, nf2});
}

// Only reads Pe_dt, which cpu_face_scalar_viscous_flux_limit2 then changes. Run this one first, or
// Fv is limited by values that are already cut.
void cpu_face_scalar_viscous_flux_limit1(float* Fv, const float* Pe_dt, int32_t nu, int32_t count, float dt) {
  run_items(fvk::face_scalar_viscous_flux_limit1{Fv, Pe_dt, nu, count, dt});
}

// No nu is passed, because Pe_dt has one value per face whatever the number of variables.
void cpu_face_scalar_viscous_flux_limit2(float* Pe_dt, int32_t count, float dt) {
  run_items(fvk::face_scalar_viscous_flux_limit2{Pe_dt, count, dt});
}

// Drying cut and transport mode ---------------------------------------------------------------------

void cpu_face_drying_flux_adjust(float* FL, float* FR, float* FiL, float* FiR, float* FiLs, float* FiRs,
                                 const int32_t* cellFaces, const float* rt, const float* Fsign,
                                 const float* UL, const float* UR, const float* dZ, const float* L,
                                 int32_t nu, int32_t count, float dt, int32_t layered) {
  // The total, inviscid and time-integrated pairs are handed over together so that they stay
  // consistent: with FiLs and FiRs left uncut, the later averaging would bring the removed flux
  // back.
  run_items(fvk::face_drying_flux_adjust{FL, FR, FiL, FiR, FiLs, FiRs, cellFaces, rt, Fsign, UL, UR, dZ, L,
                                         nu, count, dt, layered});
}

// The flow comes from the given Q, so no solver states are passed. Like cpu_face_int_inviscid_flux
// it only lowers block[0], which needs a high start value; the values per face go to CFL_dt.
void cpu_face_transport_mode_flux_update(float* FiL, float* FiR, float* CFL_dt, const float* UL,
                                         const float* UR, const float* dZ, const float* CFL_dx,
                                         const float* Q, int32_t nu, int32_t count, float dt,
                                         int32_t* block) {
  run_items_min(fvk::face_transport_mode_flux_update{FiL, FiR, CFL_dt, UL, UR, dZ, CFL_dx, Q, nu, count, dt},
                block);
}

// Layer, scalar and viscous fluxes ---------------------------------------------------------------------

void cpu_flux_internal_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL,
                                const float* stateR, const float* dZ, const float* n, const float* dZb,
                                const float* dP, const float* CFL_dx, const int32_t* stat, int32_t nu,
                                int32_t nf) {
  // dZ stands before n here, while the external-mode flux has no dZ and takes UL and UR in that
  // place, so the two argument lists cannot be exchanged.
  run_items(
      fvk::flux_internal_inviscid{FiL, FiR, CFL_dt, stateL, stateR, dZ, n, dZb, dP, CFL_dx, stat, nu, nf});
}

void cpu_flux_scalar_inviscid(float* FiL, float* FiR, const float* stateL, const float* stateR, int32_t nu,
                              int32_t nf) {
  // The two null pointers stand for Fwave and factor and mean no Stokes drift. The upwind choice
  // itself is thus written once for both scalar kernels.
  run_items(fvk::flux_scalar_upwind{FiL, FiR, stateL, stateR, nullptr, nullptr, nu, nf});
}

// Fwave and factor belong together: the item gets either both, as here, or neither, as above.
void cpu_flux_scalar_inviscid_stokes(float* FiL, float* FiR, const float* stateL, const float* stateR,
                                     const float* Fwave, const float* factor, int32_t nu, int32_t nf) {
  run_items(fvk::flux_scalar_upwind{FiL, FiR, stateL, stateR, Fwave, factor, nu, nf});
}

void cpu_flux_viscous(float* Fv, float* Pe_dt, const float* UL, const float* UR, const float* gradUp,
                      const float* dZ, const float* n, const float* Dv, const float* Ds, const float* CFL_dx,
                      const float* Lsmag, const int32_t* stat, int32_t nu, int32_t nf) {
  // Sits between two steps: gradUp must be ready from cpu_face_gradUp, and the Pe_dt written here
  // is what the two limit kernels work with afterwards.
  run_items(fvk::flux_viscous{Fv, Pe_dt, UL, UR, gradUp, dZ, n, Dv, Ds, CFL_dx, Lsmag, stat, nu, nf});
}

// Internal-mode corrections and structure fluxes -----------------------------------------------------

void cpu_face_correct_internal_mode1(float* tFiL, float* tFiR, const float* sFiL, const float* sFiR,
                                     int32_t sStride, int32_t tStride, int32_t count) {
  // Source and target are stepped through separately: with sStride 3 and tStride 5, item 2 starts
  // at entry 6 of the source and entry 10 of the target. sStride comes first although the target
  // arrays lead the list.
  run_items(fvk::face_correct_internal_mode1{tFiL, tFiR, sFiL, sFiR, sStride, tStride, count});
}

// Compares layered fluxes of stride nu with external ones of stride nuExt, so the external fluxes
// must be final for the step before this runs. NL and idx3 gather the layers of each column.
void cpu_face_correct_internal_mode2(float* FiL, float* FiR, const int32_t* NL, const int32_t* idx3,
                                     const int32_t* cell, const float* dZ, const float* extFiL,
                                     const float* extFiR, int32_t nuExt, int32_t nu, int32_t nf2) {
  run_items(fvk::face_correct_internal_mode2{FiL, FiR, NL, idx3, cell, dZ, extFiL, extFiR, nuExt, nu, nf2});
}

// Takes no external flux, unlike mode 2. colMap leads from a face to its column, so the layers of
// one column can share a single colFlag entry.
void cpu_face_correct_internal_mode3(float* FiL, float* FiR, const int32_t* colFlag, const int32_t* colMap,
                                     const int32_t* cell, const float* UL, const float* UR, int32_t nu,
                                     int32_t count) {
  run_items(fvk::face_correct_internal_mode3{FiL, FiR, colFlag, colMap, cell, UL, UR, nu, count});
}

// side, momentum and single hold for the whole call, so the other side needs a second call. They
// follow three more int32_t sizes, and the compiler will not notice a wrong order among the six.
void cpu_face_do_structflux(float* FiA, float* FiB, float* TA, float* TB, float* Fv, float* perFace,
                            const int32_t* idx3, const float* UL, const float* UR, const float* dZ,
                            const float* L, const int32_t* sFaces, const int32_t* sNL, const float* sQ,
                            const float* FA, const float* FB, int32_t nu, int32_t stride, int32_t count,
                            int32_t side, int32_t momentum, int32_t single) {
  run_items(fvk::face_do_structflux{FiA,    FiB, TA, TB, Fv, perFace, idx3,   UL,    UR,   dZ,       L,
                                    sFaces, sNL, sQ, FA, FB, nu,      stride, count, side, momentum, single});
}

}  // namespace fvc
