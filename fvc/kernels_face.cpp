// CPU kernels of the face family: the side states, their primitive values, the face status and
// the depth-averaged inviscid flux.  Their work items (fvc/items/face.hpp) are the GPU kernels'
// too, and the one-face Roe solver is the host solver's own (shared header), so all paths give
// the same bits.
#include "fvc/items/face.hpp"
#include "fvc/kernels.hpp"
#include "fvc/kernels_run.hpp"

namespace fvc {

void cpu_face_update_dZ(float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell,
                        const float* cellDz, int32_t /*nu*/, int32_t nf2) {
  run_items(fvk::face_update_dZ{dZ, NL, idx3, cell, cellDz, nf2});
}

void cpu_face_update_dZb_2d(float* dZb, const float* Zb, int32_t count) {
  run_items(fvk::face_update_dZb_2d{dZb, Zb, count});
}

void cpu_face_setu_step1a(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU,
                          int32_t nu, int32_t nf) {
  run_items(fvk::face_setu_copy{UL, UR, nullptr, cell, n, cellU, nu, nf});
}

void cpu_face_setu_step1b(float* UL, float* UR, const int32_t* cell, const float* n, const float* /*cellU*/,
                          int32_t nu, int32_t nf) {
  run_items(fvk::face_setu_wall{UL, UR, cell, n, nu, nf});
}

void cpu_face_setu_step3(float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR,
                         const float* Zb, int32_t nu, int32_t nf) {
  run_items(fvk::face_setu_step3{ULp, URp, idx2, UL, UR, Zb, nu, nf});
}

void cpu_face_stat(int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL,
                   const float* UR, int32_t nu, int32_t nf) {
  run_items(fvk::face_stat{stat, idx2, bcstat, UL, UR, nu, nf});
}

void cpu_face_flux_total1(float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
                          int32_t nu, int32_t count) {
  run_items(fvk::face_flux_total1{FL, FR, L, FiL, FiR, nu, count});
}

void cpu_face_flux_total2(float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
                          const float* Fv, int32_t nu, int32_t count) {
  run_items(fvk::face_flux_total2{FL, FR, L, FiL, FiR, Fv, nu, count});
}

void cpu_flux_external_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL,
                                const float* stateR, const float* UL, const float* UR, const float* n,
                                const float* dZb, const float* dP, const float* CFL_dx, const int32_t* stat,
                                int32_t nu, int32_t nf) {
  run_items(fvk::flux_external_inviscid{FiL, FiR, CFL_dt, stateL, stateR, UL, UR, n, dZb, dP, CFL_dx, stat,
                                        nu, nf});
}

}  // namespace fvc
