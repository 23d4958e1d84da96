// Face entry points: side states, primitive states, status and the depth-averaged inviscid flux.
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

extern "C" {

void fvcFaceUpdatedZ(float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell,
                     const float* cellDz, const int32_t* nu, const int32_t* nf2) {
  // The arrays are listed outputs first, because the GPU path flags the first nOut of them, here
  // only dZ, as device-modified. The count is read while the arguments are built, before dispatch
  // looks at the thread's row or the hardware option, so nf2 must be readable even when nothing
  // runs.
  dispatch("fvcFaceUpdatedZ", GpuKernel::face_update_dZ, {dZ, NL, idx3, cell, cellDz}, 1, {nu, nf2}, *nf2,
           [&] { cpu_face_update_dZ(dZ, NL, idx3, cell, cellDz, *nu, *nf2); });
}

void fvcFaceUpdatedZb2D(float* dZb, const float* Zb, const int32_t* count) {
  dispatch("fvcFaceUpdatedZb2D", GpuKernel::face_update_dZb_2d, {dZb, Zb}, 1, {count}, *count,
           [&] { cpu_face_update_dZb_2d(dZb, Zb, *count); });
}

void fvcFaceSetuStep1(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU,
                      const int32_t* nu, const int32_t* nf) {
  // Two launches: the mirror of a missing side reads states the copy has completed.
  const int64_t nw = int64_t{*nu} * *nf;
  // False means that the field check failed or the thread has no device row; the second launch is
  // then skipped, as it would mirror states that were not filled. The work size is formed in 64
  // bits: nu = 8 and nf = 300,000,000 give 2,400,000,000 items, past the int32_t range.
  if (!dispatch("fvcFaceSetuStep1", GpuKernel::face_setu_step1a, {UL, UR, cell, n, cellU}, 2, {nu, nf}, nw,
                [&] { cpu_face_setu_step1a(UL, UR, cell, n, cellU, *nu, *nf); }))
    return;
  // An unknown hardware option also gets here, since dispatch returns true for it, and this call
  // then does nothing either.
  dispatch("fvcFaceSetuStep1", GpuKernel::face_setu_step1b, {UL, UR, cell, n, cellU}, 2, {nu, nf}, nw,
           [&] { cpu_face_setu_step1b(UL, UR, cell, n, cellU, *nu, *nf); });
}

void fvcFaceSetuStep3(float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR,
                      const float* Zb, const int32_t* nu, const int32_t* nf) {
  // UL and UR are inputs here, so when they are the states from fvcFaceSetuStep1 that call has to
  // come first.
  dispatch("fvcFaceSetuStep3", GpuKernel::face_setu_step3, {ULp, URp, idx2, UL, UR, Zb}, 2, {nu, nf},
           int64_t{*nu} * *nf, [&] { cpu_face_setu_step3(ULp, URp, idx2, UL, UR, Zb, *nu, *nf); });
}

void fvcFaceStat(int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL, const float* UR,
                 const int32_t* nu, const int32_t* nf) {
  // One work item per face: nu is handed on as a scalar but does not multiply the work.
  dispatch("fvcFaceStat", GpuKernel::face_stat, {stat, idx2, bcstat, UL, UR}, 1, {nu, nf}, *nf,
           [&] { cpu_face_stat(stat, idx2, bcstat, UL, UR, *nu, *nf); });
}

void fvcFaceFluxTotal1(float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
                       const int32_t* nu, const int32_t* count) {
  dispatch("fvcFaceFluxTotal1", GpuKernel::face_flux_total1, {FL, FR, L, FiL, FiR}, 2, {nu, count},
           int64_t{*nu} * *count, [&] { cpu_face_flux_total1(FL, FR, L, FiL, FiR, *nu, *count); });
}

void fvcFaceFluxTotal2(float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
                       const float* Fv, const int32_t* nu, const int32_t* count) {
  // Fv is read only and stands behind the inputs shared with fvcFaceFluxTotal1, so the output
  // count stays 2.
  dispatch("fvcFaceFluxTotal2", GpuKernel::face_flux_total2, {FL, FR, L, FiL, FiR, Fv}, 2, {nu, count},
           int64_t{*nu} * *count, [&] { cpu_face_flux_total2(FL, FR, L, FiL, FiR, Fv, *nu, *count); });
}

void fvcFluxExternalInviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                             const float* UL, const float* UR, const float* n, const float* dZb,
                             const float* dP, const float* CFL_dx, const int32_t* stat, const int32_t* nu,
                             const int32_t* nf) {
  // CFL_dt is the third output, after the two flux arrays, hence nOut = 3; stat closes the list as
  // an input.
  dispatch("fvcFluxExternalInviscid", GpuKernel::flux_external_inviscid,
           {FiL, FiR, CFL_dt, stateL, stateR, UL, UR, n, dZb, dP, CFL_dx, stat}, 3, {nu, nf}, *nf, [&] {
             cpu_flux_external_inviscid(FiL, FiR, CFL_dt, stateL, stateR, UL, UR, n, dZb, dP, CFL_dx, stat,
                                        *nu, *nf);
           });
}

}  // extern "C"
