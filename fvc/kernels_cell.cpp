// CPU kernels of the cell family: layer thicknesses, wet status, flux integration with the drying
// measure, the depth change and the explicit time integration, scalar clearing and primitive
// variables.  Their work items (fvc/items/cell.hpp) are the GPU kernels' too, and the per-cell
// arithmetic that the host loops also do comes from fvc/include, so all paths give the same bits.
#include "fvc/items/cell.hpp"
#include "fvc/kernels.hpp"
#include "fvc/kernels_run.hpp"

namespace fvc {

// Forwards the per-cell steps of a time step to work items: each function packs its raw arrays and
// sizes into one item and hands it to a runner, holding no state and checking no argument. Results
// pass between calls only through the caller's arrays. On the depth path, the flux integration
// fills F and adjust, the depth step turns F into dh, the new-depth step turns dh into hNew, and
// the final step writes U. A call made out of this order reads values of an earlier step.
void cpu_cell_update_dz_sigma(float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
                              const float* dz, int32_t first, int32_t last, int32_t nu) {
  // The braces bind by position, so swapping two neighbours of one type, such as idx2 and idx3,
  // still compiles and reads the wrong map.
  run_items(fvk::cell_update_dz_sigma{dZ, idx2, idx3, U, dz, first, last, nu});
}

void cpu_cell_update_dz_coord(float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* U, const float* Zb, const float* z, const float* dz, int32_t s,
                              int32_t first, int32_t last, int32_t nu) {
  run_items(fvk::cell_update_dz_coord{dZ, NL, idx2, idx3, U, Zb, z, dz, s, first, last, nu});
}

void cpu_cell_stat1(int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3, const int32_t* NV,
                    const int32_t* faces, const int32_t* active, const int32_t* fstat, int32_t nu,
                    int32_t count) {
  run_items(fvk::cell_stat1{stat, U, NL, idx3, NV, faces, active, fstat, nu, count});
}

// Neither U nor the faces are passed, so depth and neighbours can influence this step only through
// stat or active.
void cpu_cell_stat2(int32_t* stat, const int32_t* active, const float* precip, int32_t count) {
  run_items(fvk::cell_stat2{stat, active, precip, count});
}

void cpu_cell_spaceint(float* F, float* rt, int32_t* adjust, const int32_t* idx2, int32_t* stat,
                       const int32_t* faces, const int32_t* adj, const float* Fsign, const float* dZ,
                       const float* A, const float* FL, const float* FR, int32_t nu, int32_t count, float dt,
                       int32_t check) {
  run_items(
      fvk::cell_spaceint{F, rt, adjust, idx2, stat, faces, adj, Fsign, dZ, A, FL, FR, nu, count, dt, check});
}

// Reads the adjust that cpu_cell_spaceint writes and changes the same F, so it belongs after that
// call and before F is used for the depth change.
void cpu_cell_drying_flux_adjust(float* F, const int32_t* adjust, const int32_t* idx2, const int32_t* faces,
                                 const float* Fsign, const float* A, const float* FL, const float* FR,
                                 int32_t nu, int32_t count) {
  run_items(fvk::cell_drying_flux_adjust{F, adjust, idx2, faces, Fsign, A, FL, FR, nu, count});
}

void cpu_cell_timeint_depth_2d(float* dh, float* carry, const int32_t* stat, const float* U, const float* F,
                               const float* S, int32_t nu, int32_t count, float dt, int32_t* block) {
  // block stays outside the braces: it goes to the runner, and the item's arithmetic does not see
  // it.
  run_items_min(fvk::cell_timeint_depth_2d{dh, carry, stat, U, F, S, nu, count, dt}, block);
}

// Layer cells of a column are consecutive and 1-based from the surface: idx3 = 5 with NL = 3 means
// cells 5, 6 and 7.
void cpu_cell_timeint_depth_3d(float* dh, float* carry, const int32_t* NL, const int32_t* idx3,
                               const int32_t* stat, const float* U, const float* F, const float* S, int32_t nu,
                               int32_t count, float dt, int32_t* block) {
  run_items_min(fvk::cell_timeint_depth_3d{dh, carry, NL, idx3, stat, U, F, S, nu, count, dt}, block);
}

void cpu_cell_calc_hNew_2d(float* hNew, const float* U, const int32_t* stat, const float* dh, int32_t nu,
                           int32_t count) {
  run_items(fvk::cell_calc_hNew_2d{hNew, U, stat, dh, nu, count});
}

// There is no separate array for new thicknesses here, so U and dZ are both updated in this call,
// unlike in the layered path.
void cpu_cell_timeint_2d(float* U, float* dZ, float* carry, const int32_t* stat, const float* Sf,
                         const float* hNew, const float* F, const float* S, int32_t nu, int32_t count, float dt) {
  run_items(fvk::cell_timeint_2d{U, dZ, carry, stat, Sf, hNew, F, S, nu, count, dt});
}

void cpu_cell_calc_hdZNew_3d(float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
                             const int32_t* idx3, const int32_t* stat, const float* U, const float* dh,
                             const float* Zb, const float* z, const float* dz, int32_t nu, int32_t nc3,
                             int32_t s) {
  run_items(fvk::cell_calc_hdZNew_3d{hNew, dZNew, NL, idx2, idx3, stat, U, dh, Zb, z, dz, nu, nc3, s});
}

// Must follow cpu_cell_timeint_3d, which still needs the old depth in U and the old dZ beside hNew
// and dZNew.
void cpu_cell_copyin_hdZNew_3d(float* U, float* dZ, const int32_t* idx2, const int32_t* stat,
                               const float* hNew, const float* dZNew, int32_t nu, int32_t nc3) {
  run_items(fvk::cell_copyin_hdZNew_3d{U, dZ, idx2, stat, hNew, dZNew, nu, nc3});
}

void cpu_cell_timeint_check_scalar(float* U, const float* dh, const int32_t* idx2, int32_t nu,
                                   int32_t count) {
  run_items(fvk::cell_timeint_check_scalar{U, dh, idx2, nu, count});
}

// Uprim goes stale when U changes; the reconstructions and cpu_cell_vert_flux2 read it, so refresh
// it before them.
void cpu_cell_calc_uprim(float* Uprim, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                         const float* U, const float* Zb, int32_t nu, int32_t count) {
  run_items(fvk::cell_calc_uprim{Uprim, idx2, idx3, stat, U, Zb, nu, count});
}

}  // namespace fvc
