// Face and flux entry points beyond the first-order states: layer bed steps, rotations,
// second-order states, bed levels, gradients, column sums, pressure terms, mode-split
// integration, Stokes and weir corrections, diffusive limits, the drying cut, transport-mode
// fluxes, the layer, scalar and viscous fluxes, internal-mode corrections and structure fluxes.
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

namespace {

/// The caller's absent-array placeholder becomes a null array for a CPU kernel.
template <typename T>
T* presentOrNull(T* p) {
  // Both sides are compared as untyped addresses, so the float placeholder is recognised for an
  // array of any element type. A pointer that is already null comes back null, and every other
  // pointer comes back unchanged.
  return static_cast<const void*>(p) == static_cast<const void*>(fvcNullPtrR_) ? nullptr : p;
}

/// dispatch() for a kernel with optional arrays (bit i of optionalMask marks array i): an absent
/// array is left out of the field check, copies and flags on the GPU path.
template <typename Cpu>
void dispatchOptional(const char* entryName, GpuKernel kernel, std::initializer_list<const void*> arrays,
                      uint32_t optionalMask, int nOut, std::initializer_list<const void*> scalars,
                      int64_t nWork, Cpu cpu) {
  // The row is settled before either path starts; a thread outside the row table leaves all arrays
  // untouched. Unlike dispatch(), nothing is returned, so a caller cannot tell a stopped launch
  // from a finished one, and an entry point that must chain several kernels cannot rely on this
  // helper.
  const int row = callerRow();
  if (row < 0) return;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // The mask plays no part on the CPU path: the lambda itself has to pass each optional array
    // through presentOrNull, or the kernel would take the placeholder for real data.
    cpu();
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    GpuLaunch L;
    // The launch runs only after the lookup, the field check and the copy of host-modified inputs
    // have succeeded. The mask must go in at this step, because without its bit an absent array
    // would be checked like a required one. The false handed to gpuRun means that no reduction
    // block is appended to the kernel's arguments.
    if (gpuPrepare(row, entryName, arrays, L, optionalMask))
      gpuRun(row, kernel, L, nOut, scalars, false, nWork);
  }
}

/// The folded result of an index reduction: the smallest number found, 0 when none was.
int32_t indexResult(int32_t folded) { return folded == kReductionStart ? 0 : folded; }

}  // namespace

extern "C" {

// Layer geometry, rotation, second-order states, bed levels -----------------------------------------

void fvcFaceUpdatedZb3DFixed(float* dZb, const int32_t* idx2, const int32_t* cell, const float* Zb,
                             const int32_t* nf3) {
  // Of the three dZb variants for layers this one needs the fewest inputs: no layer thickness and
  // no layer scalars go in, only Zb with the idx2 and cell maps.
  dispatch("fvcFaceUpdatedZb3DFixed", GpuKernel::face_update_dZb_3dFixed, {dZb, idx2, cell, Zb}, 1, {nf3},
           *nf3, [&] { cpu_face_update_dZb_3dFixed(dZb, idx2, cell, Zb, *nf3); });
}

void fvcFaceUpdatedZb3DSigma(float* dZb, const int32_t* idx2, const int32_t* idx3, const float* Zb,
                             const float* layerDz, const int32_t* nf3) {
  // layerDz is passed as an array, not as a scalar, so on the GPU path it goes through the field
  // lookup like Zb.
  dispatch("fvcFaceUpdatedZb3DSigma", GpuKernel::face_update_dZb_3dSigma, {dZb, idx2, idx3, Zb, layerDz}, 1,
           {nf3}, *nf3, [&] { cpu_face_update_dZb_3dSigma(dZb, idx2, idx3, Zb, layerDz, *nf3); });
}

void fvcFaceUpdatedZb3DZCoord(float* dZb, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* Zb, const float* dZ, const int32_t* nf3, const int32_t* s,
                              const float* zs, const float* r) {
  // The four scalars go to the GPU by address and to the CPU kernel by value, in the same order. A
  // change to the order of nf3, s, zs and r has to be made in both places and in both kernels.
  dispatch("fvcFaceUpdatedZb3DZCoord", GpuKernel::face_update_dZb_3dZCoord, {dZb, NL, idx2, idx3, Zb, dZ}, 1,
           {nf3, s, zs, r}, *nf3,
           [&] { cpu_face_update_dZb_3dZCoord(dZb, NL, idx2, idx3, Zb, dZ, *nf3, *s, *zs, *r); });
}

void fvcFaceRotate(float* first, float* second, const float* ptL, const float* ptR, const int32_t* nu,
                   const int32_t* count, const float* s) {
  // Work is counted by count alone, with nu and s passed as scalars. The two results come first in
  // the list, so first and second are flagged while ptL and ptR stay inputs.
  dispatch("fvcFaceRotate", GpuKernel::face_rotate, {first, second, ptL, ptR}, 2, {nu, count, s}, *count,
           [&] { cpu_face_rotate(first, second, ptL, ptR, *nu, *count, *s); });
}

void fvcFaceSetukStep1(float* ULk, float* URk, const int32_t* edge, const int32_t* cell, const float* n,
                       const float* cellUk, const int32_t* nu, const int32_t* nf) {
  // Two launches: the mirror of a missing side reads states the copy has completed.
  const int64_t nw = int64_t{*nu} * *nf;
  // The result is tested for the same reason as in fvcFaceSetuStep1: after a failed field check,
  // or without a device row, the mirror pass must not run on states that the copy pass left
  // unfilled.
  if (!dispatch("fvcFaceSetukStep1", GpuKernel::face_setuk_step1a, {ULk, URk, edge, cell, n, cellUk}, 2,
                {nu, nf}, nw, [&] { cpu_face_setuk_step1a(ULk, URk, edge, cell, n, cellUk, *nu, *nf); }))
    return;
  // The argument lists of both passes are identical, and ULk and URk are named as outputs again
  // because this pass also changes them after the copy.
  dispatch("fvcFaceSetukStep1", GpuKernel::face_setuk_step1b, {ULk, URk, edge, cell, n, cellUk}, 2, {nu, nf},
           nw, [&] { cpu_face_setuk_step1b(ULk, URk, edge, cell, n, cellUk, *nu, *nf); });
}

void fvcFaceUpdateBathy(float* Zb, const int32_t* idx3, const int32_t* cell, const int32_t* cellIdx2,
                        const float* cellZb, const int32_t* nf2) {
  // Zb is the result, one work item per 2D face, while cellZb is the bed level read from the
  // cells; swapping the two in the list would flag the wrong array as modified on the device.
  dispatch("fvcFaceUpdateBathy", GpuKernel::face_update_bathy, {Zb, idx3, cell, cellIdx2, cellZb}, 1, {nf2},
           *nf2, [&] { cpu_face_update_bathy(Zb, idx3, cell, cellIdx2, cellZb, *nf2); });
}

// Gradients and column sums ----------------------------------------------------------------------

void fvcFaceGradU(float* gradU, const int32_t* vert, const float* nodeU, const float* nodeUprim,
                  const float* UL, const float* UR, const float* ULp, const float* URp, const float* wts,
                  const int32_t* nu, const int32_t* nf) {
  // Work is nu times nf, one item per variable and face, with the first factor widened to 64 bits
  // before the multiplication. Only gradU is written; the node and side values, plain and
  // primitive, are all inputs and must be up to date before the call.
  dispatch("fvcFaceGradU", GpuKernel::face_gradU, {gradU, vert, nodeU, nodeUprim, UL, UR, ULp, URp, wts}, 1,
           {nu, nf}, int64_t{*nu} * *nf,
           [&] { cpu_face_gradU(gradU, vert, nodeU, nodeUprim, UL, UR, ULp, URp, wts, *nu, *nf); });
}

void fvcFaceGradUp(float* gradUp, const int32_t* vert, const float* nodeUprim, const float* ULp,
                   const float* URp, const float* wts, const int32_t* nu, const int32_t* nf) {
  // This variant takes only the primitive values, nodeUprim, ULp and URp, so nodeU, UL and UR need
  // not be supplied, and it writes gradUp alone.
  dispatch("fvcFaceGradUp", GpuKernel::face_gradUp, {gradUp, vert, nodeUprim, ULp, URp, wts}, 1, {nu, nf},
           int64_t{*nu} * *nf, [&] { cpu_face_gradUp(gradUp, vert, nodeUprim, ULp, URp, wts, *nu, *nf); });
}

void fvcFaceGradZb(float* gradZb, const int32_t* idx3, const int32_t* vert, const float* Zb, const float* wts,
                   const int32_t* nodeIdx2, const float* nodeZb, const int32_t* nf2) {
  // The bed gradient has no nu factor: one work item per 2D face is launched, whatever the number
  // of variables.
  dispatch("fvcFaceGradZb", GpuKernel::face_gradZb, {gradZb, idx3, vert, Zb, wts, nodeIdx2, nodeZb}, 1, {nf2},
           *nf2, [&] { cpu_face_gradZb(gradZb, idx3, vert, Zb, wts, nodeIdx2, nodeZb, *nf2); });
}

void fvcFaceDepthSum(float* target, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                     const float* source, const int32_t* nf2) {
  // The work size is the number of 2D faces, not of layer faces: each item stands for a column,
  // whose layers are found through NL and idx3.
  dispatch("fvcFaceDepthSum", GpuKernel::face_depth_sum, {target, NL, idx3, stat, source}, 1, {nf2}, *nf2,
           [&] { cpu_face_depth_sum(target, NL, idx3, stat, source, *nf2); });
}

void fvcFaceDepthSumFv(float* extFv, float* extPe, const int32_t* NL, const int32_t* idx3,
                       const int32_t* stat, const float* Fv, const float* Pe, const int32_t* nuExt,
                       const int32_t* nu, const int32_t* nf2) {
  // Two results are written, extFv and extPe, so nOut is 2. The scalars nuExt and nu are both
  // int32_t, and exchanging them would compile without complaint, so their order must match the
  // kernel's.
  dispatch("fvcFaceDepthSumFv", GpuKernel::face_depth_sum_Fv, {extFv, extPe, NL, idx3, stat, Fv, Pe}, 2,
           {nuExt, nu, nf2}, *nf2,
           [&] { cpu_face_depth_sum_Fv(extFv, extPe, NL, idx3, stat, Fv, Pe, *nuExt, *nu, *nf2); });
}

// Pressure terms ------------------------------------------------------------------------------------

void fvcFacePressureNonBaroclinic(float* dP, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                                  const int32_t* incldP, const int32_t* cell, const float* dZ,
                                  const float* mslp, const int32_t* cellIdx2, const int32_t* nu,
                                  const int32_t* nf3, const int32_t* nc3) {
  // the air pressure is absent (the placeholder) in a run without it
  dispatchOptional("fvcFacePressureNonBaroclinic", GpuKernel::face_pressure_nonbaroclinic,
                   {dP, idx2, idx3, stat, incldP, cell, dZ, mslp, cellIdx2}, 1u << 7, 1, {nu, nf3, nc3}, *nf3, [&] {
                     // Only mslp is converted, matching the single bit in the mask; the other
                     // arrays are required and go through as they are.
                     cpu_face_pressure_nonbaroclinic(dP, idx2, idx3, stat, incldP, cell, dZ, presentOrNull(mslp),
                                                     cellIdx2, *nu, *nf3, *nc3);
                   });
}

void fvcFacePressureBaroclinic(float* dP, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                               const int32_t* incldP, const int32_t* cell, const float* dZ, const float* dZb,
                               const float* UL, const float* UR, const float* mslp, const int32_t* cellIdx2,
                               const float* sigma, const int32_t* nu, const int32_t* nf2,
                               const int32_t* nc3) {
  // Here mslp is array 10, since NL, dZb, UL and UR have joined the list and idx2 has left it,
  // hence 1u << 10. The work size is nf2, one item per 2D face, where the non-baroclinic version
  // launches one per 3D face. sigma is an array and needs no bit, as it is not optional.
  dispatchOptional("fvcFacePressureBaroclinic", GpuKernel::face_pressure_baroclinic,
                   {dP, NL, idx3, stat, incldP, cell, dZ, dZb, UL, UR, mslp, cellIdx2, sigma}, 1u << 10, 1,
                   {nu, nf2, nc3}, *nf2, [&] {
                     cpu_face_pressure_baroclinic(dP, NL, idx3, stat, incldP, cell, dZ, dZb, UL, UR,
                                                  presentOrNull(mslp), cellIdx2, sigma, *nu, *nf2, *nc3);
                   });
}

// External-mode integration and averaging ---------------------------------------------------------

void fvcFaceIntInviscidFlux(float* FiLs, float* FiRs, const float* FiL, const float* FiR, const float* UL,
                            const float* UR, const float* CFL_dx, const int32_t* nu, const int32_t* count,
                            const float* dt, int32_t* result) {
  // The value is a mere initialiser: dispatchReducing overwrites it when a kernel has run and
  // leaves it alone otherwise.
  int32_t folded = 0;
  // The reduction block is reset, lowered by the kernel and folded to its minimum inside this
  // call. When no kernel runs the test fails and *result keeps its previous value, so a caller
  // cannot take 0 in *result as proof of a run unless it set another value beforehand.
  if (dispatchReducing(
          "fvcFaceIntInviscidFlux", GpuKernel::face_int_inviscid_flux, {FiLs, FiRs, FiL, FiR, UL, UR, CFL_dx},
          2, {nu, count, dt}, *count,
          [&](int32_t* block) {
            // The CPU kernel writes to the same per-row block that the fold reads afterwards, so
            // calls on different rows do not share a reduction.
            cpu_face_int_inviscid_flux(FiLs, FiRs, FiL, FiR, UL, UR, CFL_dx, *nu, *count, *dt, block);
          },
          &folded)) {
    *result = indexResult(folded);
  }
}

void fvcFaceAvgInviscidFlux(float* FiL, float* FiR, const float* FiLs, const float* FiRs, const int32_t* nu,
                            const int32_t* count, const float* T) {
  // FiLs and FiRs change roles: fvcFaceIntInviscidFlux writes them, while here they are read to
  // produce FiL and FiR. The integration calls therefore have to be complete before this one.
  dispatch("fvcFaceAvgInviscidFlux", GpuKernel::face_avg_inviscid_flux, {FiL, FiR, FiLs, FiRs}, 2,
           {nu, count, T}, *count,
           [&] { cpu_face_avg_inviscid_flux(FiL, FiR, FiLs, FiRs, *nu, *count, *T); });
}

// Stokes drift, weirs, diffusive limits ------------------------------------------------------------

void fvcFaceStokesFlux(float* FiL, float* FiR, const float* UL, const float* UR, const float* Fwave,
                       const int32_t* nu, const int32_t* count) {
  // FiL and FiR are the outputs; Fwave is an array, so on the GPU path it is looked up as a field
  // and not passed with the scalars.
  dispatch("fvcFaceStokesFlux", GpuKernel::face_stokes_flux, {FiL, FiR, UL, UR, Fwave}, 2, {nu, count},
           int64_t{*nu} * *count, [&] { cpu_face_stokes_flux(FiL, FiR, UL, UR, Fwave, *nu, *count); });
}

void fvcFaceAutoweirFlux(float* FiL, float* FiR, const int32_t* idx3, const float* Zb, const float* UL,
                         const float* UR, const int32_t* awStat, const float* awZb, const int32_t* nu,
                         const int32_t* nf2) {
  // Launched per 2D face with nu as a scalar. awStat and awZb are inputs, so the weir state is not
  // flagged as changed by this call.
  dispatch("fvcFaceAutoweirFlux", GpuKernel::face_autoweir_flux, {FiL, FiR, idx3, Zb, UL, UR, awStat, awZb},
           2, {nu, nf2}, *nf2,
           [&] { cpu_face_autoweir_flux(FiL, FiR, idx3, Zb, UL, UR, awStat, awZb, *nu, *nf2); });
}

void fvcFaceScalarViscousFluxLimit1(float* Fv, const float* Pe_dt, const int32_t* nu, const int32_t* count,
                                    const float* dt) {
  // Fv is the only output and Pe_dt is read, with one work item per variable and face.
  dispatch("fvcFaceScalarViscousFluxLimit1", GpuKernel::face_scalar_viscous_flux_limit1, {Fv, Pe_dt}, 1,
           {nu, count, dt}, int64_t{*nu} * *count,
           [&] { cpu_face_scalar_viscous_flux_limit1(Fv, Pe_dt, *nu, *count, *dt); });
}

void fvcFaceScalarViscousFluxLimit2(float* Pe_dt, const int32_t* count, const float* dt) {
  // Pe_dt is an output here but an input of fvcFaceScalarViscousFluxLimit1. When both work on the
  // same array, running this one first would make the other read changed values.
  dispatch("fvcFaceScalarViscousFluxLimit2", GpuKernel::face_scalar_viscous_flux_limit2, {Pe_dt}, 1,
           {count, dt}, *count, [&] { cpu_face_scalar_viscous_flux_limit2(Pe_dt, *count, *dt); });
}

// Drying cut and transport mode -------------------------------------------------------------------

void fvcFaceDryingFluxAdjust(float* FL, float* FR, float* FiL, float* FiR, float* FiLs, float* FiRs,
                             const int32_t* cellFaces, const float* rt, const float* Fsign, const float* UL,
                             const float* UR, const float* dZ, const float* L, const int32_t* nu,
                             const int32_t* count, const float* dt, const int32_t* layered) {
  // The mask 0x30 sets bits 4 and 5, which are FiLs and FiRs in the list. They also fall within
  // the six outputs; when absent they are left out of the flagging, so nOut stays 6 in both cases.
  dispatchOptional("fvcFaceDryingFluxAdjust", GpuKernel::face_drying_flux_adjust,
                   {FL, FR, FiL, FiR, FiLs, FiRs, cellFaces, rt, Fsign, UL, UR, dZ, L}, 0x30u, 6,
                   {nu, count, dt, layered}, *count, [&] {
                     // The CPU kernel sees only the lowest bit of layered: 3 gives 1 and 2 gives
                     // 0.
                     cpu_face_drying_flux_adjust(FL, FR, FiL, FiR, presentOrNull(FiLs), presentOrNull(FiRs),
                                                 cellFaces, rt, Fsign, UL, UR, dZ, L, *nu, *count, *dt,
                                                 *layered & 1);
                   });
}

void fvcFaceTransportModeFluxUpdate(float* FiL, float* FiR, float* CFL_dt, const float* UL, const float* UR,
                                    const float* dZ, const float* CFL_dx, const float* Q, const int32_t* nu,
                                    const int32_t* count, float* dt) {
  // Pass 1 (dt < 0) finds the step the deep faces allow, in units of 1e-5 s; pass 2 limits the
  // shallow faces' fluxes with it.
  constexpr int32_t start = 999900000;
  // The row is resolved here and not by dispatchReducing, because this entry point needs its own
  // start value and two passes with the fold between them. Without a row, *dt is left as the
  // caller had it.
  const int row = callerRow();
  if (row < 0) return;
  const char* name = "fvcFaceTransportModeFluxUpdate";
  *dt = -1.0f;
  // Entries from an earlier reduction on this row must be cleared first, or an old smaller step
  // would survive the minimum. The start value stands for 999900000 / 100000 = 9999 s, the step
  // that results when no face lowers it.
  resetDataReductionBlocki(row, start);
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // Given dt = -1, this is the search pass, and the row's host block receives its candidate
    // steps.
    cpu_face_transport_mode_flux_update(FiL, FiR, CFL_dt, UL, UR, dZ, CFL_dx, Q, *nu, *count, *dt,
                                        rows_[row].h_dataReductionBlocki_);
  } else if (hardwareOption_ != FVC_HARDWARE_GPU ||
             !gpuKernel(row, name, GpuKernel::face_transport_mode_flux_update,
                        {FiL, FiR, CFL_dt, UL, UR, dZ, CFL_dx, Q}, 3, {nu, count, dt}, *count, true)) {
    // Reached for an unknown hardware option or a failed field check. *dt stays at -1, which tells
    // the caller that no step was found, and no fluxes are limited.
    return;
  }
  // The fold must come before entry 0 is read, as the smallest value may sit in any entry of the
  // block. An entry of 25000 then becomes a step of 0.25 s.
  minDataReductionBlocki(row);
  *dt = static_cast<float>(rows_[row].h_dataReductionBlocki_[0]) / 100000.0f;
  // The second pass takes the same path as the first. Scalars are passed to the GPU by address, so
  // the launch picks up the new positive *dt without any change to its argument list.
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    cpu_face_transport_mode_flux_update(FiL, FiR, CFL_dt, UL, UR, dZ, CFL_dx, Q, *nu, *count, *dt,
                                        rows_[row].h_dataReductionBlocki_);
  } else {
    // The reducing flag stays true because the kernel is the same and still expects the block as
    // its last argument. The block is not folded again, so *dt keeps the step from the first pass.
    gpuKernel(row, name, GpuKernel::face_transport_mode_flux_update,
              {FiL, FiR, CFL_dt, UL, UR, dZ, CFL_dx, Q}, 3, {nu, count, dt}, *count, true);
  }
}

// Layer, scalar and viscous fluxes ---------------------------------------------------------------------

void fvcFluxInternalInviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                             const float* dZ, const float* n, const float* dZb, const float* dP,
                             const float* CFL_dx, const int32_t* stat, const int32_t* nu, const int32_t* nf) {
  // Like the external flux this writes three arrays, CFL_dt being the third, and launches one item
  // per face. It takes dZ in place of UL and UR, so the two argument lists are not
  // interchangeable.
  dispatch("fvcFluxInternalInviscid", GpuKernel::flux_internal_inviscid,
           {FiL, FiR, CFL_dt, stateL, stateR, dZ, n, dZb, dP, CFL_dx, stat}, 3, {nu, nf}, *nf, [&] {
             cpu_flux_internal_inviscid(FiL, FiR, CFL_dt, stateL, stateR, dZ, n, dZb, dP, CFL_dx, stat, *nu,
                                        *nf);
           });
}

void fvcFluxScalarInviscid(float* FiL, float* FiR, const float* stateL, const float* stateR,
                           const int32_t* nu, const int32_t* nf) {
  // No CFL_dt is produced, so a step limit has to come from another flux call. The work is one
  // item per scalar and face.
  dispatch("fvcFluxScalarInviscid", GpuKernel::flux_scalar_inviscid, {FiL, FiR, stateL, stateR}, 2, {nu, nf},
           int64_t{*nu} * *nf, [&] { cpu_flux_scalar_inviscid(FiL, FiR, stateL, stateR, *nu, *nf); });
}

void fvcFluxScalarInviscidStokes(float* FiL, float* FiR, const float* stateL, const float* stateR,
                                 const float* Fwave, const float* factor, const int32_t* nu,
                                 const int32_t* nf) {
  // factor is an array despite its singular name: it belongs to the field list, and passing it
  // among the scalars would hand the GPU kernel a host address's single value.
  dispatch("fvcFluxScalarInviscidStokes", GpuKernel::flux_scalar_inviscid_stokes,
           {FiL, FiR, stateL, stateR, Fwave, factor}, 2, {nu, nf}, int64_t{*nu} * *nf,
           [&] { cpu_flux_scalar_inviscid_stokes(FiL, FiR, stateL, stateR, Fwave, factor, *nu, *nf); });
}

void fvcFluxViscous(float* Fv, float* Pe_dt, const float* UL, const float* UR, const float* gradUp,
                    const float* dZ, const float* n, const float* Dv, const float* Ds, const float* CFL_dx,
                    const float* Lsmag, const int32_t* stat, const int32_t* nu, const int32_t* nf) {
  // Fv and Pe_dt are the two outputs and must stay at the front; the other ten arrays are inputs.
  // Pe_dt is what the two diffusive limit calls take, so this call comes before them when they
  // share the array.
  dispatch(
      "fvcFluxViscous", GpuKernel::flux_viscous,
      {Fv, Pe_dt, UL, UR, gradUp, dZ, n, Dv, Ds, CFL_dx, Lsmag, stat}, 2, {nu, nf}, int64_t{*nu} * *nf,
      [&] { cpu_flux_viscous(Fv, Pe_dt, UL, UR, gradUp, dZ, n, Dv, Ds, CFL_dx, Lsmag, stat, *nu, *nf); });
}

// Internal-mode corrections and structure fluxes ---------------------------------------------------

void fvcFaceCorrectInternalMode1(float* tFiL, float* tFiR, const float* sFiL, const float* sFiR,
                                 const int32_t* sStride, const int32_t* tStride, const int32_t* count) {
  // The pairs tFiL, tFiR and sFiL, sFiR have separate strides, so they may differ in values per
  // face. sStride comes before tStride in the scalars although the t arrays lead the array list.
  dispatch("fvcFaceCorrectInternalMode1", GpuKernel::face_correct_internal_mode1, {tFiL, tFiR, sFiL, sFiR}, 2,
           {sStride, tStride, count}, *count,
           [&] { cpu_face_correct_internal_mode1(tFiL, tFiR, sFiL, sFiR, *sStride, *tStride, *count); });
}

void fvcFaceCorrectInternalMode2(float* FiL, float* FiR, const int32_t* NL, const int32_t* idx3,
                                 const int32_t* cell, const float* dZ, const float* extFiL,
                                 const float* extFiR, const int32_t* nuExt, const int32_t* nu,
                                 const int32_t* nf2) {
  // One item per 2D face, with NL and idx3 giving access to its layers. nuExt belongs with extFiL
  // and extFiR and nu with FiL and FiR, so the two must not be exchanged.
  dispatch("fvcFaceCorrectInternalMode2", GpuKernel::face_correct_internal_mode2,
           {FiL, FiR, NL, idx3, cell, dZ, extFiL, extFiR}, 2, {nuExt, nu, nf2}, *nf2, [&] {
             cpu_face_correct_internal_mode2(FiL, FiR, NL, idx3, cell, dZ, extFiL, extFiR, *nuExt, *nu, *nf2);
           });
}

void fvcFaceCorrectInternalMode3(float* FiL, float* FiR, const int32_t* colFlag, const int32_t* colMap,
                                 const int32_t* cell, const float* UL, const float* UR, const int32_t* nu,
                                 const int32_t* count) {
  // FiL and FiR are corrected using the side states UL and UR, which are only read; count alone
  // sets the work size.
  dispatch("fvcFaceCorrectInternalMode3", GpuKernel::face_correct_internal_mode3,
           {FiL, FiR, colFlag, colMap, cell, UL, UR}, 2, {nu, count}, *count,
           [&] { cpu_face_correct_internal_mode3(FiL, FiR, colFlag, colMap, cell, UL, UR, *nu, *count); });
}

void fvcFaceStructflux(float* FiA, float* FiB, float* TA, float* TB, float* Fv, float* perFace,
                       const int32_t* idx3, const float* UL, const float* UR, const float* dZ, const float* L,
                       const int32_t* sFaces, const int32_t* sNL, const float* sQ, const float* FA,
                       const float* FB, const int32_t* nu, const int32_t* stride, const int32_t* count,
                       const int32_t* side, const int32_t* momentum, const int32_t* single) {
  // Bits 4 and 5 of 0x30 mark Fv and perFace, both also among the six outputs. The work is one
  // item per variable, not per face: nu = 5 with count = 12 gives 5 items, and count = 0 gives
  // none.
  dispatchOptional("fvcFaceStructflux", GpuKernel::face_do_structflux,
                   {FiA, FiB, TA, TB, Fv, perFace, idx3, UL, UR, dZ, L, sFaces, sNL, sQ, FA, FB}, 0x30u, 6,
                   {nu, stride, count, side, momentum, single}, *count > 0 ? *nu : 0, [&] {
                     // The work size is used on the GPU path only, so the CPU kernel is called
                     // even with count = 0 and receives that count itself.
                     cpu_face_do_structflux(FiA, FiB, TA, TB, presentOrNull(Fv), presentOrNull(perFace), idx3,
                                            UL, UR, dZ, L, sFaces, sNL, sQ, FA, FB, *nu, *stride, *count,
                                            *side, *momentum, *single);
                   });
}

}  // extern "C"
