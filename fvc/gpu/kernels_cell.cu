// GPU kernels of the cell family: each thread does one work item of fvc/items/cell.hpp.
#include "fvc/gpu/fvc_cuda.hpp"
#include "fvc/items/cell.hpp"

using fvc_gpu::run;
using fvc_gpu::run_min;

FVC_KERNEL(gpu_cell_update_dz_sigma, float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
           const float* dz, int32_t first, int32_t last, int32_t nu) {
  run(fvk::cell_update_dz_sigma{dZ, idx2, idx3, U, dz, first, last, nu});
}

FVC_KERNEL(gpu_cell_update_dz_coord, float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
           const float* U, const float* Zb, const float* z, const float* dz, int32_t s, int32_t first,
           int32_t last, int32_t nu) {
  run(fvk::cell_update_dz_coord{dZ, NL, idx2, idx3, U, Zb, z, dz, s, first, last, nu});
}

FVC_KERNEL(gpu_cell_stat1, int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3,
           const int32_t* NV, const int32_t* faces, const int32_t* active, const int32_t* fstat, int32_t nu,
           int32_t count) {
  run(fvk::cell_stat1{stat, U, NL, idx3, NV, faces, active, fstat, nu, count});
}

FVC_KERNEL(gpu_cell_stat2, int32_t* stat, const int32_t* active, const float* precip, int32_t count) {
  run(fvk::cell_stat2{stat, active, precip, count});
}

// The entry point passes the check flag as it has it; only its lowest bit counts.
FVC_KERNEL(gpu_cell_spaceint, float* F, float* rt, int32_t* adjust, int32_t* stat, const int32_t* idx2,
           const int32_t* faces, const int32_t* adj, const float* Fsign, const float* dZ, const float* A,
           const float* FL, const float* FR, int32_t nu, int32_t count, float dt, int32_t check) {
  run(fvk::cell_spaceint{F, rt, adjust, idx2, stat, faces, adj, Fsign, dZ, A, FL, FR, nu, count, dt,
                         check & 1});
}

FVC_KERNEL(gpu_cell_drying_flux_adjust, float* F, const int32_t* adjust, const int32_t* idx2,
           const int32_t* faces, const float* Fsign, const float* A, const float* FL, const float* FR,
           int32_t nu, int32_t count) {
  run(fvk::cell_drying_flux_adjust{F, adjust, idx2, faces, Fsign, A, FL, FR, nu, count});
}

FVC_KERNEL(gpu_cell_timeint_depth_2d, float* dh, float* carry, const int32_t* stat, const float* U,
           const float* F, const float* S, int32_t nu, int32_t count, float dt, int32_t* block) {
  run_min(fvk::cell_timeint_depth_2d{dh, carry, stat, U, F, S, nu, count, dt}, block);
}

FVC_KERNEL(gpu_cell_timeint_depth_3d, float* dh, float* carry, const int32_t* NL, const int32_t* idx3,
           const int32_t* stat, const float* U, const float* F, const float* S, int32_t nu, int32_t count,
           float dt, int32_t* block) {
  run_min(fvk::cell_timeint_depth_3d{dh, carry, NL, idx3, stat, U, F, S, nu, count, dt}, block);
}

FVC_KERNEL(gpu_cell_calc_hNew_2d, float* hNew, const float* U, const int32_t* stat, const float* dh,
           int32_t nu, int32_t count) {
  run(fvk::cell_calc_hNew_2d{hNew, U, stat, dh, nu, count});
}

FVC_KERNEL(gpu_cell_timeint_2d, float* U, float* dZ, float* carry, const int32_t* stat, const float* Sf,
           const float* hNew, const float* F, const float* S, int32_t nu, int32_t count, float dt) {
  run(fvk::cell_timeint_2d{U, dZ, carry, stat, Sf, hNew, F, S, nu, count, dt});
}

FVC_KERNEL(gpu_cell_calc_hdZNew_3d, float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
           const int32_t* idx3, const int32_t* stat, const float* U, const float* dh, const float* Zb,
           const float* z, const float* dz, int32_t nu, int32_t nc3, int32_t s) {
  run(fvk::cell_calc_hdZNew_3d{hNew, dZNew, NL, idx2, idx3, stat, U, dh, Zb, z, dz, nu, nc3, s});
}

FVC_KERNEL(gpu_cell_copyin_hdZNew_3d, float* U, float* dZ, const int32_t* idx2, const int32_t* stat,
           const float* hNew, const float* dZNew, int32_t nu, int32_t nc3) {
  run(fvk::cell_copyin_hdZNew_3d{U, dZ, idx2, stat, hNew, dZNew, nu, nc3});
}

FVC_KERNEL(gpu_cell_timeint_check_scalar, float* U, const float* dh, const int32_t* idx2, int32_t nu,
           int32_t count) {
  run(fvk::cell_timeint_check_scalar{U, dh, idx2, nu, count});
}

FVC_KERNEL(gpu_cell_calc_uprim, float* Uprim, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
           const float* U, const float* Zb, int32_t nu, int32_t count) {
  run(fvk::cell_calc_uprim{Uprim, idx2, idx3, stat, U, Zb, nu, count});
}
