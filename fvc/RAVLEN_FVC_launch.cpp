// Kernel dispatch: the GPU kernel catalogue, launch geometry, reduction blocks and the GPU branch
// shared by every entry point.
#include <cmath>

#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/dmm.hpp"

namespace fvc {

// A kernel's position is its number, so entries must not be reordered on their own. Adjacent
// string literals merge in C++, so a dropped comma would join two names and shift every later one
// by a place without an error. One string too many does not compile, but one too few leaves a null
// pointer in the last slot.
const char* const gpuKernelNames[kGpuKernels] = {"gpu_vector_setI",         "gpu_vector_setR",
                                                 "gpu_vector_set_strideR",  "gpu_vector_copy",
                                                 "gpu_vector_copy_stride1", "gpu_vector_copy_stride2",
                                                 "gpu_vector_add_append",   "gpu_vector_scale_in_place",
                                                 "gpu_vector_bound",        "gpu_vector_hasNaNs",
                                                 "gpu_vector_packI",        "gpu_vector_packR",
                                                 "gpu_vector_unpackI",      "gpu_vector_unpackR",
                                                 "gpu_vector_packRNU",      "gpu_vector_unpackRNU",
                                                 "gpu_node_setu",           "gpu_node_setuprim",
                                                 "gpu_node_update_bathy",   "gpu_domain_cfl_stats1",
                                                 "gpu_domain_cfl_stats2",   "gpu_domain_check_bounds1",
                                                 "gpu_domain_check_bounds2",
                                                 "gpu_cell_update_dz_sigma",
                                                 "gpu_cell_update_dz_coord",
                                                 "gpu_cell_stat1",
                                                 "gpu_cell_stat2",
                                                 "gpu_cell_spaceint",
                                                 "gpu_cell_drying_flux_adjust",
                                                 "gpu_cell_timeint_depth_2d",
                                                 "gpu_cell_timeint_depth_3d",
                                                 "gpu_cell_calc_hNew_2d",
                                                 "gpu_cell_timeint_2d",
                                                 "gpu_cell_calc_hdZNew_3d",
                                                 "gpu_cell_copyin_hdZNew_3d",
                                                 "gpu_cell_timeint_check_scalar",
                                                 "gpu_cell_calc_uprim",
                                                 "gpu_face_update_dZ",
                                                 "gpu_face_update_dZb_2d",
                                                 "gpu_face_setu_step1a",
                                                 "gpu_face_setu_step1b",
                                                 "gpu_face_setu_step3",
                                                 "gpu_face_stat",
                                                 "gpu_face_flux_total1",
                                                 "gpu_face_flux_total2",
                                                 "gpu_flux_external_inviscid",
                                                 "gpu_face_update_dZb_3dFixed",
                                                 "gpu_face_update_dZb_3dSigma",
                                                 "gpu_face_update_dZb_3dZCoord",
                                                 "gpu_face_rotate",
                                                 "gpu_face_setuk_step1a",
                                                 "gpu_face_setuk_step1b",
                                                 "gpu_face_update_bathy",
                                                 "gpu_face_gradU",
                                                 "gpu_face_gradUp",
                                                 "gpu_face_gradZb",
                                                 "gpu_face_depth_sum",
                                                 "gpu_face_depth_sum_Fv",
                                                 "gpu_face_pressure_nonbaroclinic",
                                                 "gpu_face_pressure_baroclinic",
                                                 "gpu_face_int_inviscid_flux",
                                                 "gpu_face_avg_inviscid_flux",
                                                 "gpu_face_stokes_flux",
                                                 "gpu_face_autoweir_flux",
                                                 "gpu_face_scalar_viscous_flux_limit1",
                                                 "gpu_face_scalar_viscous_flux_limit2",
                                                 "gpu_face_drying_flux_adjust",
                                                 "gpu_face_transport_mode_flux_update",
                                                 "gpu_face_correct_internal_mode1",
                                                 "gpu_face_correct_internal_mode2",
                                                 "gpu_face_correct_internal_mode3",
                                                 "gpu_face_do_structflux",
                                                 "gpu_flux_internal_inviscid",
                                                 "gpu_flux_scalar_inviscid",
                                                 "gpu_flux_scalar_inviscid_stokes",
                                                 "gpu_flux_viscous",
                                                 "gpu_source_bot_drag_mann",
                                                 "gpu_source_bot_drag_ks",
                                                 "gpu_source_bot_drag_bio",
                                                 "gpu_source_surf_drag_ks",
                                                 "gpu_source_coriolis",
                                                 "gpu_source_coriolis_sph",
                                                 "gpu_source_wave_stress",
                                                 "gpu_source_scalar_settling_decay_2d",
                                                 "gpu_source_scalar_settling_decay_3d",
                                                 "gpu_source_water_age",
                                                 "gpu_source_settling_pickup_2d",
                                                 "gpu_source_settling_pickup_3d",
                                                 "gpu_source_struct_2d",
                                                 "gpu_source_struct_3d",
                                                 "gpu_source_uprim_relax",
                                                 "gpu_cell_timeint_3d",
                                                 "gpu_cell_transport_mode_update1",
                                                 "gpu_cell_transport_mode_update2",
                                                 "gpu_cell_transport_mode_update3",
                                                 "gpu_cell_vert_flux1",
                                                 "gpu_cell_vert_flux2",
                                                 "gpu_cell_vert_flux_sed",
                                                 "gpu_cell_vert_flux_scalar",
                                                 "gpu_cell_reconstruct_lcd",
                                                 "gpu_cell_reconstruct_mlg",
                                                 "gpu_cell_reconstruct_vertical_first_order",
                                                 "gpu_cell_reconstruct_vertical_tvd",
                                                 "gpu_cell_reset_external_mode_2d",
                                                 "gpu_cell_reset_external_mode_3d_A",
                                                 "gpu_cell_reset_external_mode_3d_B",
                                                 "gpu_cell_gradZb",
                                                 "gpu_cell_visc_sed_factor",
                                                 "gpu_cell_visc_bound",
                                                 "gpu_cell_external_transport_update",
                                                 "gpu_cellbc_global_source_bc1",
                                                 "gpu_cellbc_global_source_bc2",
                                                 "gpu_water_1",
                                                 "gpu_water_2345",
                                                 "gpu_water_6789",
                                                 "gpu_water_sed",
                                                 "gpu_turbulence_smagv",
                                                 "gpu_turbulence_smags",
                                                 "gpu_turbulence_smagv_subdepth",
                                                 "gpu_turbulence_smags_subdepth",
                                                 "gpu_turbulence_wuhu",
                                                 "gpu_turbulence_elder",
                                                 "gpu_turbulence_warmup",
                                                 "gpu_turbulence_vert_mix_parametric",
                                                 "gpu_turbulence_shear",
                                                 "gpu_turbulence_stratification"};

// The first index is the GpuKernel value and the second is the caller's row. All slots start out
// null, and both gpuRun and dispatchSingle read their slot without testing it, so the handle for a
// kernel and row has to be stored before that pair is first launched.
CUfunction gpuKernelHandles_[kGpuKernels][kMaxRows] = {};

// Turns a count of work items into a near-square grid of 64-thread blocks. The grid covers at
// least n threads and usually more: n = 1100 needs 18 blocks, gets a grid of 5 by 4, and so starts
// 1280 threads. The kernel has to skip the surplus indices itself, which is why the entry points
// also pass their counts as scalars.
void calc2DLaunchParams(int64_t n, unsigned int* gridX, unsigned int* gridY) {
  // Rounds up to whole blocks, so 64 items give 1 block and 65 give 2. The 64 is the 32 by 2 block
  // shape used in gpuRun, and the two must change together. Zero or negative n gives 0 blocks here
  // and is raised to a grid of 1 by 1 below.
  const int64_t blocks = n > 0 ? (n + 63) / 64 : 0;
  // Rounding the root up keeps the two sides close to each other: 18 blocks have a root of about
  // 4.24, giving 5 columns.
  int64_t gx = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(blocks))));
  // With no blocks the root is 0, and the next division would divide by zero without this floor.
  if (gx < 1) gx = 1;
  // The division rounds up so that gx * gy never falls below blocks: for 18 blocks and gx = 5 it
  // is 22 / 5 = 4, which makes 20.
  int64_t gy = (blocks + gx - 1) / gx;
  // An empty range still yields a grid of one block, because a launch dimension of 0 is not valid
  // in CUDA.
  if (gy < 1) gy = 1;
  *gridX = static_cast<unsigned int>(gx);
  *gridY = static_cast<unsigned int>(gy);
}

// Fills the row's reduction block with a neutral value before a kernel writes to it. Entries the
// kernel leaves alone still take part in the fold, so a sum needs 0 and a minimum needs a value no
// candidate exceeds. Only the side that the active hardware will use is filled. On the GPU path
// the host copy stays stale until fetchBlock runs.
void resetDataReductionBlocki(int row, int32_t startValue) {
  Row& r = rows_[row];
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // The loop variable is a reference; a plain copy would leave the block unchanged.
    for (int32_t& v : r.h_dataReductionBlocki_) v = startValue;
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    // cuMemsetD32 counts 32-bit words and not bytes, hence the entry count and no sizeof. The cast
    // keeps the bit pattern, so a start value of -1 is written as 0xFFFFFFFF and reads back as -1.
    drv(&CudaAPI::cuMemsetD32_v2, r.d_dataReductionBlocki_, static_cast<unsigned int>(startValue),
        static_cast<size_t>(kReductionEntries));
  }
}

namespace {

// On the GPU path the block comes back from the device first; that copy also waits for the
// launch that filled it.
void fetchBlock(Row& r) {
  // On the CPU path the kernels write straight into the host block, so there is nothing to fetch.
  if (hardwareOption_ == FVC_HARDWARE_GPU) {
    // The host block is an array member and not a pointer, so sizeof gives the bytes of the whole
    // block. Turning the member into a pointer would cut this copy to 8 bytes.
    drv(&CudaAPI::cuMemcpyDtoH_v2, static_cast<void*>(r.h_dataReductionBlocki_), r.d_dataReductionBlocki_,
        sizeof r.h_dataReductionBlocki_);
  }
}

}  // namespace

// Folds the whole block into entry 0, where the result is then read. A block of {9, 7, 3, 8}
// leaves 3 in entry 0 and the others as they were. If no kernel thread wrote anything, the result
// is the start value given to the reset. The device block is not updated with the result.
void minDataReductionBlocki(int row) {
  Row& r = rows_[row];
  fetchBlock(r);
  // Starting from an element of the block avoids the need for an artificial upper limit.
  int32_t m = r.h_dataReductionBlocki_[0];
  for (int32_t v : r.h_dataReductionBlocki_) m = v < m ? v : m;
  r.h_dataReductionBlocki_[0] = m;
}

// Adds up the block into entry 0. Call it once per reset: on the CPU path {2, 3, 4} becomes {9, 3,
// 4}, and a second call would give 16. On the GPU path the fetch first restores the device's own
// values.
void sumDataReductionBlocki(int row) {
  Row& r = rows_[row];
  fetchBlock(r);
  uint32_t s = 0;  // wraps like the device's 32-bit sums
  // Adding as unsigned makes overflow well defined, where signed overflow would be undefined
  // behaviour.
  for (int32_t v : r.h_dataReductionBlocki_) s += static_cast<uint32_t>(v);
  r.h_dataReductionBlocki_[0] = static_cast<int32_t>(s);
}

// First half of a GPU launch: translates host array pointers into field indices, has them checked,
// and brings the device copies up to date. Returns false if the check fails, and the callers then
// launch nothing. Bit i of optionalMask belongs to the i-th array in the list, so a mask of 4 lets
// only the third one be missing.
bool gpuPrepare(int row, const char* entryName, std::initializer_list<const void*> arrays, GpuLaunch& L,
                uint32_t optionalMask) {
  L.nArrays = 0;
  for (const void* p : arrays) {
    // An array counts as absent only if its bit is set and the caller passed the fvcNullPtrR_
    // placeholder. The same placeholder in a position without the bit is looked up like any other
    // pointer.
    const bool absent = ((optionalMask >> L.nArrays) & 1u) && p == fvcNullPtrR_;
    // The value -2 stands in for the lookup result of an absent optional array, so the slot keeps
    // its place and the later arguments do not shift.
    L.fieldIndices[L.nArrays++] = absent ? -2 : dmmGetHostPointerIndex(row, p);
  }
  // The check comes before any copying, so a rejected call moves no data. It also receives L.args,
  // whose first nArrays slots are not filled by this function itself.
  if (!dmmCheckFields(row, L.fieldIndices, L.args, L.nArrays, entryName)) return false;
  // Without this push the kernel would work on device values older than what the host last wrote.
  dmmCopyHostModifiedFieldsHtoD(row, L.fieldIndices, L.nArrays);
  // Scalars are appended from here on, directly behind the array arguments.
  L.nArgs = L.nArrays;
  return true;
}

// Second half of the launch; it needs an L that gpuPrepare has just accepted. Arguments go in the
// fixed order of arrays, scalars, reduction block, which must equal the kernel's parameter order,
// since nothing here checks it. Appending advances L.nArgs, so the same L cannot serve a second
// launch without a new gpuPrepare.
void gpuRun(int row, GpuKernel kernel, GpuLaunch& L, int nOut, std::initializer_list<const void*> scalars,
            bool reducing, int64_t nWork) {
  unsigned int gridX = 1, gridY = 1;
  calc2DLaunchParams(nWork, &gridX, &gridY);
  // cuLaunchKernel wants the address of each parameter value. The entry points receive their
  // scalars by pointer, so those pointers can be handed on unchanged.
  for (const void* s : scalars) L.args[L.nArgs++] = const_cast<void*>(s);
  // The address of the device pointer is passed, not the pointer itself, because each argument
  // slot points at a value.
  if (reducing) L.args[L.nArgs++] = &rows_[row].d_dataReductionBlocki_;
  // The block is 32 by 2 by 1 threads, with no dynamic shared memory and the default stream. The
  // launch returns before the kernel has finished, so results reach the host only through a later
  // synchronising copy such as the one in fetchBlock.
  drv(&CudaAPI::cuLaunchKernel, gpuKernelHandles_[static_cast<int>(kernel)][row], gridX, gridY, 1u, 32u, 2u,
      1u, 0u, static_cast<CUstream>(nullptr), static_cast<void**>(L.args), static_cast<void**>(nullptr));
  // Flags the first nOut arrays of the list, so outputs have to be listed before inputs. With nOut
  // = 0 no array is flagged.
  dmmFlagFieldsDeviceModified(row, L.fieldIndices, nOut);
}

// Runs both halves for the common case. A false return means that no kernel was started, so a
// caller must not fold or read the reduction block for it. There is no way to pass an optional
// mask here; such a call has to use gpuPrepare and gpuRun directly.
bool gpuKernel(int row, const char* entryName, GpuKernel kernel, std::initializer_list<const void*> arrays,
               int nOut, std::initializer_list<const void*> scalars, int64_t nWork, bool reducing) {
  GpuLaunch L;
  if (!gpuPrepare(row, entryName, arrays, L)) return false;
  gpuRun(row, kernel, L, nOut, scalars, reducing, nWork);
  return true;
}

}  // namespace fvc
