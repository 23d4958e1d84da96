// GPU kernels of the face family's first-order states, status, flux totals and depth-averaged
// inviscid flux: each thread does one work item of fvc/items/face.hpp.
#include "fvc/gpu/fvc_cuda.hpp"
#include "fvc/items/face.hpp"

using fvc_gpu::run;

FVC_KERNEL(gpu_face_update_dZ, float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell,
           const float* cellDz, int32_t /*nu*/, int32_t nf2) {
  run(fvk::face_update_dZ{dZ, NL, idx3, cell, cellDz, nf2});
}

FVC_KERNEL(gpu_face_update_dZb_2d, float* dZb, const float* Zb, int32_t count) {
  run(fvk::face_update_dZb_2d{dZb, Zb, count});
}

FVC_KERNEL(gpu_face_setu_step1a, float* UL, float* UR, const int32_t* cell, const float* n,
           const float* cellU, int32_t nu, int32_t nf) {
  run(fvk::face_setu_copy{UL, UR, nullptr, cell, n, cellU, nu, nf});
}

FVC_KERNEL(gpu_face_setu_step1b, float* UL, float* UR, const int32_t* cell, const float* n,
           const float* /*cellU*/, int32_t nu, int32_t nf) {
  run(fvk::face_setu_wall{UL, UR, cell, n, nu, nf});
}

FVC_KERNEL(gpu_face_setu_step3, float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR,
           const float* Zb, int32_t nu, int32_t nf) {
  run(fvk::face_setu_step3{ULp, URp, idx2, UL, UR, Zb, nu, nf});
}

FVC_KERNEL(gpu_face_stat, int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL,
           const float* UR, int32_t nu, int32_t nf) {
  run(fvk::face_stat{stat, idx2, bcstat, UL, UR, nu, nf});
}

FVC_KERNEL(gpu_face_flux_total1, float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
           int32_t nu, int32_t count) {
  run(fvk::face_flux_total1{FL, FR, L, FiL, FiR, nu, count});
}

FVC_KERNEL(gpu_face_flux_total2, float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
           const float* Fv, int32_t nu, int32_t count) {
  run(fvk::face_flux_total2{FL, FR, L, FiL, FiR, Fv, nu, count});
}

FVC_KERNEL(gpu_flux_external_inviscid, float* FiL, float* FiR, float* CFL_dt, const float* stateL,
           const float* stateR, const float* UL, const float* UR, const float* n, const float* dZb,
           const float* dP, const float* CFL_dx, const int32_t* stat, int32_t nu, int32_t nf) {
  run(fvk::flux_external_inviscid{FiL, FiR, CFL_dt, stateL, stateR, UL, UR, n, dZb, dP, CFL_dx, stat, nu,
                                  nf});
}
