// Cell entry points: layer thicknesses, wet status, flux integration, the depth change, the
// time integration, scalar clearing and primitive variables.
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

namespace {

/// The row's scratch arrays exist only after fvcInitialiseGPU; say so rather than write through
/// a null address.
bool haveScratch(int row, const char* entryName) {
  // Both arrays are tested although the two-dimensional step below uses h_hNew_ alone, so a row
  // that holds just one of them is refused as well.
  if (rows_[row].h_hNew_ != nullptr && rows_[row].h_dZNew_ != nullptr) return true;
  addMessagef(row, "%s: scratch arrays not allocated; call fvcInitialiseGPU first", entryName);
  return false;
}

/// The folded result of a depth kernel: the smallest failing number, 0 when none failed.
int32_t depthResult(int32_t folded, int32_t* result) {
  *result = folded == kReductionStart ? 0 : folded;
  // Hands back the number just stored through result, so a caller may read either. A fold still at
  // kReductionStart has become 0 by now, while a failing number such as 17 passes through
  // unchanged.
  return *result;
}

}  // namespace

extern "C" {

void fvcCellUpdatedZSigma(float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
                          const float* layerDz, const int32_t* first, const int32_t* last,
                          const int32_t* nu) {
  // The integer after the array list is the number of leading arrays the kernel writes, here 1 for
  // dZ; those behind it are read-only. A new output must therefore join the front of the list and
  // raise that integer. The lambda captures by reference, so it has to run before this function
  // returns.
  dispatch("fvcCellUpdatedZSigma", GpuKernel::cell_update_dz_sigma, {dZ, idx2, idx3, U, layerDz}, 1,
           {first, last, nu}, rangeCount(*first, *last),
           [&] { cpu_cell_update_dz_sigma(dZ, idx2, idx3, U, layerDz, *first, *last, *nu); });
}

void fvcCellUpdatedZCoord(float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                          const float* U, const float* Zb, const float* layerZ, const float* layerDz,
                          const int32_t* nsig, const int32_t* first, const int32_t* last, const int32_t* nu) {
  // Besides the inputs of the sigma variant the kernel needs Zb, both layer tables and nsig. NL
  // comes right after dZ, ahead of idx2 and idx3; all three have the same type, so the compiler
  // won't notice a swap.
  dispatch("fvcCellUpdatedZCoord", GpuKernel::cell_update_dz_coord,
           {dZ, NL, idx2, idx3, U, Zb, layerZ, layerDz}, 1, {nsig, first, last, nu},
           rangeCount(*first, *last), [&] {
             cpu_cell_update_dz_coord(dZ, NL, idx2, idx3, U, Zb, layerZ, layerDz, *nsig, *first, *last, *nu);
           });
}

void fvcCellStat1(int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3, const int32_t* NV,
                  const int32_t* faces, const int32_t* active, const int32_t* faceStat, const int32_t* nu,
                  const int32_t* count) {
  // faceStat is only read here, so the face statuses have to be up to date before the cell
  // statuses are derived from them.
  dispatch("fvcCellStat", GpuKernel::cell_stat1, {stat, U, NL, idx3, NV, faces, active, faceStat}, 1,
           {nu, count}, *count,
           [&] { cpu_cell_stat1(stat, U, NL, idx3, NV, faces, active, faceStat, *nu, *count); });
}

void fvcCellStat2(int32_t* stat, const int32_t* active, const float* precip, const int32_t* count) {
  // With neither U nor face data among its inputs, this step can rest only on active, precip and
  // what stat already holds.
  dispatch("fvcCellStat2", GpuKernel::cell_stat2, {stat, active, precip}, 1, {count}, *count,
           [&] { cpu_cell_stat2(stat, active, precip, *count); });
}

void fvcCellSpaceint(float* F, float* rt, int32_t* adjust, const int32_t* idx2, int32_t* stat,
                     const int32_t* faces, const int32_t* adjCells, const float* Fsign, const float* dZ,
                     const float* A, const float* FL, const float* FR, const int32_t* nu,
                     const int32_t* count, const float* dt, const int32_t* check) {
  // stat is the fourth written array, so the launch list puts it ahead of idx2, whereas the CPU
  // kernel takes idx2 first. The work count is widened before multiplying: 50 variables on
  // 50,000,000 cells give 2,500,000,000, more than an int32_t can hold.
  dispatch("fvcCellSpaceint", GpuKernel::cell_spaceint,
           {F, rt, adjust, stat, idx2, faces, adjCells, Fsign, dZ, A, FL, FR}, 4, {nu, count, dt, check},
           int64_t{*nu} * *count, [&] {
             // Only the lowest bit of check reaches the CPU kernel, so 1 and -1 both arrive as 1,
             // while 0 and 2 arrive as 0.
             cpu_cell_spaceint(F, rt, adjust, idx2, stat, faces, adjCells, Fsign, dZ, A, FL, FR, *nu, *count,
                               *dt, *check & 1);
           });
}

void fvcCellDryingFluxAdjust(float* F, const int32_t* adjust, const int32_t* idx2, const int32_t* faces,
                             const float* Fsign, const float* A, const float* FL, const float* FR,
                             const int32_t* nu, const int32_t* count) {
  // adjust is an output of fvcCellSpaceint and F is changed in place, so this belongs after the
  // flux integration and before a time integration that reads F.
  dispatch("fvcCellDryingFluxAdjust", GpuKernel::cell_drying_flux_adjust,
           {F, adjust, idx2, faces, Fsign, A, FL, FR}, 1, {nu, count}, *count,
           [&] { cpu_cell_drying_flux_adjust(F, adjust, idx2, faces, Fsign, A, FL, FR, *nu, *count); });
}

int32_t fvcCellTimeintDepth2D(float* dh, float* carry, const int32_t* stat, const float* U, const float* F,
                              const float* S, const int32_t* nu, const int32_t* count, const float* dt,
                              int32_t* result) {
  int32_t folded = 0;
  // dh and carry are the two written arrays; U is only read, because fvcCellTimeint2D applies the
  // change later. The block given to the lambda receives the CPU kernel's failing numbers for
  // folding.
  if (!dispatchReducing(
          "fvcCellTimeintDepth2D", GpuKernel::cell_timeint_depth_2d, {dh, carry, stat, U, F, S}, 2,
          {nu, count, dt}, *count,
          [&](int32_t* block) { cpu_cell_timeint_depth_2d(dh, carry, stat, U, F, S, *nu, *count, *dt, block); },
          &folded)) {
    // A failed dispatch leaves the caller's result as it was; only depthResult writes to it.
    return 0;
  }
  return depthResult(folded, result);
}

int32_t fvcCellTimeintDepth3D(float* dh, float* carry, const int32_t* NL, const int32_t* idx3,
                              const int32_t* stat, const float* U, const float* F, const float* S,
                              const int32_t* nu, const int32_t* count, const float* dt, int32_t* result) {
  int32_t folded = 0;
  // Same contract as the two-dimensional version, with NL and idx3 added so that the kernel can
  // reach the layers of each column.
  if (!dispatchReducing(
          "fvcCellTimeintDepth3D", GpuKernel::cell_timeint_depth_3d, {dh, carry, NL, idx3, stat, U, F, S}, 2,
          {nu, count, dt}, *count,
          [&](int32_t* block) {
            cpu_cell_timeint_depth_3d(dh, carry, NL, idx3, stat, U, F, S, *nu, *count, *dt, block);
          },
          &folded)) {
    return 0;
  }
  return depthResult(folded, result);
}

void fvcCellTimeint2D(float* U, float* dZ, float* carry, const int32_t* stat, const float* F, const float* S,
                      const float* Sf, const float* dh, const int32_t* nu, const int32_t* count,
                      const float* dt) {
  // dh must already hold the output of fvcCellTimeintDepth2D. An unknown row or absent scratch
  // arrays end the call before U, dZ or carry is touched.
  const int row = callerRow();
  if (row < 0 || !haveScratch(row, "fvcCellTimeint2D")) return;
  float* hNew = rows_[row].h_hNew_;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // hNew is worked out first because the next kernel overwrites U, from which it is derived.
    cpu_cell_calc_hNew_2d(hNew, U, stat, dh, *nu, *count);
    cpu_cell_timeint_2d(U, dZ, carry, stat, Sf, hNew, F, S, *nu, *count, *dt);
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    // If this launch fails the integration is skipped, since hNew would still hold values from an
    // earlier call.
    if (!gpuKernel(row, "fvcCellTimeint2D", GpuKernel::cell_calc_hNew_2d, {hNew, U, stat, dh}, 1, {nu, count},
                   *count)) {
      return;
    }
    gpuKernel(row, "fvcCellTimeint2D", GpuKernel::cell_timeint_2d, {U, dZ, carry, stat, Sf, hNew, F, S}, 3,
              {nu, count, dt}, int64_t{*nu} * *count);
  }
}

void fvcCellTimeintCheckScalar(float* U, const float* dh, const int32_t* idx2, const int32_t* nu,
                               const int32_t* count) {
  // Corrects U in place using dh and idx2, without stat or fluxes, so dh must still be the depth
  // change of the step in progress.
  dispatch("fvcCellTimeintCheckScalar", GpuKernel::cell_timeint_check_scalar, {U, dh, idx2}, 1, {nu, count},
           *count, [&] { cpu_cell_timeint_check_scalar(U, dh, idx2, *nu, *count); });
}

void fvcCellCalcUprim(float* Uprim, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                      const float* U, const float* Zb, const int32_t* nu, const int32_t* count) {
  // Uprim is derived from U, Zb and stat, so it has to be refreshed after U changes and before
  // steps that read Uprim.
  dispatch("fvcCellCalcUprim", GpuKernel::cell_calc_uprim, {Uprim, idx2, idx3, stat, U, Zb}, 1, {nu, count},
           int64_t{*nu} * *count, [&] { cpu_cell_calc_uprim(Uprim, idx2, idx3, stat, U, Zb, *nu, *count); });
}

}  // extern "C"
