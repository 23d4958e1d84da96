// GPU kernels of the layered cell steps: each thread does one work item of
// fvc/items/cell3d.hpp.  The column solve reports no vanishing pivot on the device.
#include "fvc/gpu/fvc_cuda.hpp"
#include "fvc/items/cell3d.hpp"

using fvc_gpu::run;

// Layered time integration ---------------------------------------------------------------------

FVC_KERNEL(gpu_cell_timeint_3d, float* U, float* carry, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
           const float* Sf, const float* dZ, const float* hNew, const float* dZNew, const float* F,
           const float* S, const float* FiV, const float* Nu, const float* FvV, int32_t nu, int32_t nc2,
           float dt) {
  run(fvk::cell_timeint_3d{U, carry, NL, idx3, stat, Sf, dZ, hNew, dZNew, F, S, FiV, Nu, FvV, nu, nc2, dt, nullptr});
}

// Transport-mode update --------------------------------------------------------------------------

FVC_KERNEL(gpu_cell_transport_mode_update1, float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
           const int32_t* idx3, const float* A, const float* B, const float* Zb, const float* z,
           const float* dz, int32_t ncomp, int32_t nc3, int32_t s, float x) {
  run(fvk::cell_transport_mode_update1{hNew, dZNew, NL, idx2, idx3, A, B, Zb, z, dz, ncomp, nc3, s, x});
}

FVC_KERNEL(gpu_cell_transport_mode_update2, float* U, const int32_t* idx2, const float* hNew, const float* dZ,
           const float* dZNew, const float* A, const float* B, int32_t nu, int32_t ncomp, int32_t nc3,
           float x) {
  run(fvk::cell_transport_mode_update2{U, idx2, hNew, dZ, dZNew, A, B, nu, ncomp, nc3, x});
}

FVC_KERNEL(gpu_cell_transport_mode_update3, float* U, float* dZ, const int32_t* idx2, const float* hNew,
           const float* dZNew, int32_t nu, int32_t nc3) {
  run(fvk::cell_transport_mode_update3{U, dZ, idx2, hNew, dZNew, nu, nc3});
}

// Vertical fluxes ------------------------------------------------------------------------------

FVC_KERNEL(gpu_cell_vert_flux1, float* FiV, float* cfl_dt, float* Wprim, const int32_t* NL,
           const int32_t* idx3, const float* dh, const float* dZ, const float* U, const float* F,
           const float* S, const float* Ukz, int32_t nu, int32_t count, int32_t s, float dt) {
  run(fvk::cell_vert_flux1{FiV, cfl_dt, Wprim, NL, idx3, dh, dZ, U, F, S, Ukz, nu, count, s, dt});
}

FVC_KERNEL(gpu_cell_vert_flux2, float* FvV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
           const float* dh, const float* dZ, const float* U, const float* Uprim, const float* Nu, int32_t nu,
           int32_t count) {
  run(fvk::cell_vert_flux2{FvV, NL, idx2, idx3, dh, dZ, U, Uprim, Nu, nu, count});
}

FVC_KERNEL(gpu_cell_vert_flux_sed, float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
           const float* dh, const float* dZ, const float* U, const float* ws, const float* depfactor,
           const float* FvV, int32_t nu, int32_t count, float dt) {
  run(fvk::cell_vert_flux_sed{FiV, NL, idx2, idx3, dh, dZ, U, depfactor, ws, FvV, nu, count, dt});
}

FVC_KERNEL(gpu_cell_vert_flux_scalar, float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
           const float* dh, const float* dZ, const float* U, const float* Ukz, const float* ws,
           const float* FvV, int32_t nu, int32_t count, float dt) {
  run(fvk::cell_vert_flux_scalar{FiV, NL, idx2, idx3, dh, dZ, U, Ukz, ws, FvV, nu, count, dt});
}

// Horizontal and vertical reconstruction ---------------------------------------------------------

FVC_KERNEL(gpu_cell_reconstruct_lcd, float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3,
           const int32_t* stat, const int32_t* reconstruct_stat, const int32_t* NV, const int32_t* faces,
           const float* U, const float* Uprim, const float* Fsign, const float* Zb, const float* r,
           const float* grad_wts, const float* UL, const float* UR, const float* ULp, const float* URp,
           const float* fgradU, const float* fgradUp, const int32_t* vert, const float* nodeU,
           const float* nodeUprim, int32_t nu, int32_t count, int32_t bed_slope) {
  run(fvk::cell_reconstruct_lcd{Uk, gradU, idx2, idx3, stat, reconstruct_stat, NV, faces, U, Uprim, Fsign, Zb, r,
                                grad_wts, UL, UR, ULp, URp, fgradU, fgradUp, vert, nodeU, nodeUprim, nu, count, bed_slope});
}

FVC_KERNEL(gpu_cell_reconstruct_mlg, float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3,
           const int32_t* stat, const int32_t* reconstruct_stat, const int32_t* NV, const int32_t* faces,
           const float* U, const float* Uprim, const float* Fsign, const float* Zb, const float* r,
           const float* UL, const float* UR, const float* ULp, const float* URp, const float* fgradU,
           const float* fgradUp, const int32_t* vert, const float* nodeU, const float* nodeUprim, int32_t nu,
           int32_t count, int32_t bed_slope) {
  run(fvk::cell_reconstruct_mlg{Uk, gradU, idx2, idx3, stat, reconstruct_stat, NV, faces, U, Uprim, Fsign, Zb, r,
                                UL, UR, ULp, URp, fgradU, fgradUp, vert, nodeU, nodeUprim, nu, count, bed_slope});
}

FVC_KERNEL(gpu_cell_reconstruct_vertical_first_order, float* Ukz, const float* U, int32_t nu, int32_t count) {
  run(fvk::cell_reconstruct_vertical_first_order{Ukz, U, nu, count});
}

FVC_KERNEL(gpu_cell_reconstruct_vertical_tvd, float* Ukz, const int32_t* NL, const int32_t* idx2,
           const int32_t* idx3, const float* dZ, const float* U, int32_t nu, int32_t count) {
  run(fvk::cell_reconstruct_vertical_tvd{Ukz, NL, idx2, idx3, dZ, U, nu, count});
}

// External-mode start ------------------------------------------------------------------------------

FVC_KERNEL(gpu_cell_reset_external_mode_2d, float* eU, float* edZ, float* eS, float* eSf, int32_t* estat,
           const float* U, const float* dZ, const float* S, const float* Sf, const int32_t* stat,
           const int32_t* idx2, const int32_t* idx3, int32_t nue, int32_t nu, int32_t count) {
  run(fvk::cell_reset_external_mode_2d{eU, edZ, eS, eSf, estat, U, dZ, S, Sf, stat, idx2, idx3, nue, nu,
                                       count});
}

FVC_KERNEL(gpu_cell_reset_external_mode_3d_A, int32_t* estat, float* edZ, float* eU, float* eS,
           const int32_t* NL, const int32_t* idx3, const int32_t* stat, const float* dZ, const float* U,
           const float* S, int32_t nue, int32_t nu, int32_t count) {
  run(fvk::cell_reset_external_mode_3d_A{estat, edZ, eU, eS, NL, idx3, stat, dZ, U, S, nue, nu, count});
}

FVC_KERNEL(gpu_cell_reset_external_mode_3d_B, float* eS, const int32_t* NL, const int32_t* idx3,
           const float* eU, const float* eSf, const float* dZ, const float* U, const float* Sf, int32_t nue,
           int32_t nu, int32_t count) {
  run(fvk::cell_reset_external_mode_3d_B{eS, NL, idx3, eU, eSf, dZ, U, Sf, nue, nu, count});
}

// Bed slope, vertical viscosity, global source ------------------------------------------------------

FVC_KERNEL(gpu_cell_gradZb, float* gradZb, const int32_t* active, const int32_t* NV, const int32_t* idx3,
           const int32_t* adj_cells, const int32_t* faces, const float* grad_wts, const int32_t* face_idx2,
           const float* face_gradZb, int32_t count) {
  run(fvk::cell_gradZb{gradZb, active, NV, idx3, adj_cells, faces, grad_wts, face_idx2, face_gradZb, count});
}

FVC_KERNEL(gpu_cell_visc_sed_factor, float* Nu, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
           const float* U, const float* beta, const float* diffactor, int32_t nu, int32_t count) {
  run(fvk::cell_visc_sed_factor{Nu, NL, idx2, idx3, U, beta, diffactor, nu, count});
}

FVC_KERNEL(gpu_cell_visc_bound, float* Nu, const int32_t* idx2, const int32_t* idx3, const float* visc_limits,
           const float* diff_limits, int32_t nu, int32_t count) {
  run(fvk::cell_visc_bound{Nu, idx2, idx3, visc_limits, diff_limits, nu, count});
}

FVC_KERNEL(gpu_cell_external_transport_update, float* Nu, const float* A, const float* B, int32_t n,
           int32_t count, float x) {
  run(fvk::cell_external_transport_update{Nu, A, B, n, count, x});
}

FVC_KERNEL(gpu_cellbc_global_source_bc1, float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
           const int32_t* idx3, const float* source, int32_t k, int32_t nu, int32_t count) {
  run(fvk::cellbc_global_source{S, applied, active, NL, idx3, source, nullptr, 0.0f, k, nu, count});
}

FVC_KERNEL(gpu_cellbc_global_source_bc2, float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
           const int32_t* idx3, const float* C, float Q, int32_t k, int32_t nu, int32_t count) {
  run(fvk::cellbc_global_source{S, applied, active, NL, idx3, nullptr, C, Q, k, nu, count});
}
