// State of the compute library shared by its modules: device rows, global settings, the growable
// list, the message queue, the GPU kernel catalogue and the launch helpers.
//
// The library is deliberately free of the C++ run-time library (plain stores from malloc, no
// exceptions), so that it carries no C++ symbols of its own into the processes that load it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fvc/RAVLEN_FVC.h"
#include "fvc/cudaAPI.hpp"

namespace fvc {

constexpr int kMaxRows = 8;            // device rows: OpenMP thread numbers 0 to 7
constexpr int kMessageLen = 1024;      // message buffers
constexpr int kFetchCounters = 65536;  // fetch counters per row
constexpr int kReductionEntries = 64;  // reduction block: one integer per thread of a block
constexpr int32_t kReductionStart = 2147483647;

/// Growable list of trivially copyable elements.  Starts with capacity 8; before an element is
/// added, a store that would become full is replaced by one of (count + 1) * 3 / 2 elements, so
/// capacities run 8, 12, 18, 27, 40, ... and a list holds at most capacity - 1 elements.
template <typename T>
class GrowList {
 public:
  GrowList() : store_(static_cast<T*>(std::calloc(8, sizeof(T)))) {}
  ~GrowList() { std::free(store_); }
  GrowList(const GrowList&) = delete;
  GrowList& operator=(const GrowList&) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  T& operator[](int32_t i) { return store_[i]; }
  const T& operator[](int32_t i) const { return store_[i]; }
  T* data() { return store_; }

  /// Make room for one more element by the growth rule; false when memory runs out.
  bool reserveOne() {
    if (store_ && count_ + 1 != capacity_) return true;
    const int32_t newCapacity = store_ ? (count_ + 1) * 3 / 2 : 8;
    T* bigger = static_cast<T*>(std::calloc(static_cast<size_t>(newCapacity), sizeof(T)));
    if (!bigger) return false;
    if (store_ && count_ > 0) std::memcpy(bigger, store_, sizeof(T) * static_cast<size_t>(count_));
    std::free(store_);
    store_ = bigger;
    capacity_ = newCapacity;
    return true;
  }
  /// Insert at position pos (0 .. count), later elements moving up by one.
  bool insert(int32_t pos, const T& v) {
    if (!reserveOne()) return false;
    std::memmove(store_ + pos + 1, store_ + pos, sizeof(T) * static_cast<size_t>(count_ - pos));
    store_[pos] = v;
    ++count_;
    return true;
  }
  bool add(const T& v) { return insert(count_, v); }
  /// Remove position pos, later elements moving down by one.
  void erase(int32_t pos) {
    std::memmove(store_ + pos, store_ + pos + 1, sizeof(T) * static_cast<size_t>(count_ - pos - 1));
    --count_;
  }
  /// Empty the list; the capacity stays.
  void clear() { count_ = 0; }

 private:
  T* store_;
  int32_t count_ = 0;
  int32_t capacity_ = 8;
};

/// Registered fields of one row: six lists in step, ascending by host address.
struct FieldTable {
  GrowList<char*> fieldNames_;
  GrowList<const void*> fieldHostPointers_;
  GrowList<CUdeviceptr> fieldDevicePointers_;
  GrowList<uint64_t> fieldNumBytes_;
  GrowList<uint8_t> fieldHostModified_;
  GrowList<uint8_t> fieldDeviceModified_;
  int32_t count() const { return fieldHostPointers_.count(); }
};

/// Per-thread state of the library.
struct Row {
  Row() = default;
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  GrowList<char*> messages_;          // owned texts, NUL-terminated within kMessageLen bytes
  char currentMessage_[kMessageLen];  // texts of the frame
  char dmmMsg_[kMessageLen];          // texts of the device-memory manager
  FieldTable fields;
  int32_t dmmGetHostPointerIndexCounter_[kFetchCounters];
  float* h_hNew_ = nullptr;   // one value per 2D cell
  float* h_dZNew_ = nullptr;  // one value per 3D cell
  int32_t h_dataReductionBlocki_[kReductionEntries];
  CUdeviceptr d_dataReductionBlocki_ = 0;
  CUdevice gpu_device_ = 0;
  CUcontext gpu_context_ = nullptr;
  CUmodule gpu_module_ = nullptr;
};

extern Row rows_[kMaxRows];

// Global state, written only by the row-0 set-up calls and by fvcFinalise.
extern int32_t hardwareOption_;  // 1 GPU path, 2 CPU path
extern int32_t nUsableCudaDevices_;
extern int32_t gpu_deviceIdsAvail_[kMaxRows];
extern CUdevice gpu_devicesAvail_[kMaxRows];
extern const float* fvcNullPtrR_;  // absent-array placeholders of the caller
extern const double* fvcNullPtrD_;
extern CUdeviceptr nullPtr_;  // a null device address, the slot of an absent array

/// Device row of the calling thread, or -1 when its thread number lies outside the table (the
/// first such call of a process says so on the standard error).
int callerRow();
/// Queue "FVC[<row>]: <text>" on the row; texts longer than a message field are cut.
void addMessage(int row, const char* text);
/// Format into the row's frame buffer, then queue it.
void addMessagef(int row, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/// Format into the row's device-memory buffer, then queue it.
void dmmMessagef(int row, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// GPU kernel catalogue ------------------------------------------------------------------------

/// GPU kernels in catalogue order: the twins of the CPU kernels of this library.
enum class GpuKernel : int {
  vector_setI,
  vector_setR,
  vector_set_strideR,
  vector_copy,
  vector_copy_stride1,
  vector_copy_stride2,
  vector_add_append,
  vector_scale_in_place,
  vector_bound,
  vector_hasNaNs,
  vector_packI,
  vector_packR,
  vector_unpackI,
  vector_unpackR,
  vector_packRNU,
  vector_unpackRNU,
  node_setu,
  node_setuprim,
  node_update_bathy,
  domain_cfl_stats1,
  domain_cfl_stats2,
  domain_check_bounds1,
  domain_check_bounds2,
  cell_update_dz_sigma,
  cell_update_dz_coord,
  cell_stat1,
  cell_stat2,
  cell_spaceint,
  cell_drying_flux_adjust,
  cell_timeint_depth_2d,
  cell_timeint_depth_3d,
  cell_calc_hNew_2d,
  cell_timeint_2d,
  cell_calc_hdZNew_3d,
  cell_copyin_hdZNew_3d,
  cell_timeint_check_scalar,
  cell_calc_uprim,
  face_update_dZ,
  face_update_dZb_2d,
  face_setu_step1a,
  face_setu_step1b,
  face_setu_step3,
  face_stat,
  face_flux_total1,
  face_flux_total2,
  flux_external_inviscid,
  face_update_dZb_3dFixed,
  face_update_dZb_3dSigma,
  face_update_dZb_3dZCoord,
  face_rotate,
  face_setuk_step1a,
  face_setuk_step1b,
  face_update_bathy,
  face_gradU,
  face_gradUp,
  face_gradZb,
  face_depth_sum,
  face_depth_sum_Fv,
  face_pressure_nonbaroclinic,
  face_pressure_baroclinic,
  face_int_inviscid_flux,
  face_avg_inviscid_flux,
  face_stokes_flux,
  face_autoweir_flux,
  face_scalar_viscous_flux_limit1,
  face_scalar_viscous_flux_limit2,
  face_drying_flux_adjust,
  face_transport_mode_flux_update,
  face_correct_internal_mode1,
  face_correct_internal_mode2,
  face_correct_internal_mode3,
  face_do_structflux,
  flux_internal_inviscid,
  flux_scalar_inviscid,
  flux_scalar_inviscid_stokes,
  flux_viscous,
  source_bot_drag_mann,
  source_bot_drag_ks,
  source_bot_drag_bio,
  source_surf_drag_ks,
  source_coriolis,
  source_coriolis_sph,
  source_wave_stress,
  source_scalar_settling_decay_2d,
  source_scalar_settling_decay_3d,
  source_water_age,
  source_settling_pickup_2d,
  source_settling_pickup_3d,
  source_struct_2d,
  source_struct_3d,
  source_uprim_relax,
  cell_timeint_3d,
  cell_transport_mode_update1,
  cell_transport_mode_update2,
  cell_transport_mode_update3,
  cell_vert_flux1,
  cell_vert_flux2,
  cell_vert_flux_sed,
  cell_vert_flux_scalar,
  cell_reconstruct_lcd,
  cell_reconstruct_mlg,
  cell_reconstruct_vertical_first_order,
  cell_reconstruct_vertical_tvd,
  cell_reset_external_mode_2d,
  cell_reset_external_mode_3d_A,
  cell_reset_external_mode_3d_B,
  cell_gradZb,
  cell_visc_sed_factor,
  cell_visc_bound,
  cell_external_transport_update,
  cellbc_global_source_bc1,
  cellbc_global_source_bc2,
  water_1,
  water_2345,
  water_6789,
  water_sed,
  turbulence_smagv,
  turbulence_smags,
  turbulence_smagv_subdepth,
  turbulence_smags_subdepth,
  turbulence_wuhu,
  turbulence_elder,
  turbulence_warmup,
  turbulence_vert_mix_parametric,
  turbulence_shear,
  turbulence_stratification,
  count
};
constexpr int kGpuKernels = static_cast<int>(GpuKernel::count);
/// Module names of the catalogue ("gpu_vector_setR", ...).
extern const char* const gpuKernelNames[kGpuKernels];
/// One handle per kernel and row.
extern CUfunction gpuKernelHandles_[kGpuKernels][kMaxRows];

// Launch geometry, reductions and the GPU branch of an entry point ----------------------------

/// Grid for n work items in blocks of 64 threads (32 x 2 x 1).
void calc2DLaunchParams(int64_t n, unsigned int* gridX, unsigned int* gridY);
/// Work items of a range first..last (0 when empty).
inline int64_t rangeCount(int32_t first, int32_t last) {
  return last >= first ? int64_t{last} - first + 1 : 0;
}

void resetDataReductionBlocki(int row, int32_t startValue);
void minDataReductionBlocki(int row);
void sumDataReductionBlocki(int row);

constexpr int kMaxKernelArgs = 64;

/// Field list and argument slots of one launch.
struct GpuLaunch {
  int32_t fieldIndices[kMaxKernelArgs];
  void* args[kMaxKernelArgs];
  int nArrays = 0;
  int nArgs = 0;
};

/// GPU branch, steps before the launch: look the arrays up (optionalMask bit i marks array i as
/// optional: the caller's absent-array placeholder then passes as a null array), check them under
/// the entry point's name and copy host-modified inputs.  False when the check failed.
bool gpuPrepare(int row, const char* entryName, std::initializer_list<const void*> arrays, GpuLaunch& L,
                uint32_t optionalMask = 0);
/// GPU branch, the launch: scalars by address, then the row's reduction block when reducing;
/// afterwards the first nOut fields are flagged device-modified.
void gpuRun(int row, GpuKernel kernel, GpuLaunch& L, int nOut, std::initializer_list<const void*> scalars,
            bool reducing, int64_t nWork);
/// Both steps; false when the field check stopped the entry point.
bool gpuKernel(int row, const char* entryName, GpuKernel kernel, std::initializer_list<const void*> arrays,
               int nOut, std::initializer_list<const void*> scalars, int64_t nWork, bool reducing = false);

/// The pattern of an entry point: on the CPU path run cpu() on the host arrays, on the GPU path
/// launch the kernel's twin; any other hardware option does nothing.  False when the field check
/// stopped the launch (or there is no device row), so that an entry point of several kernels
/// launches none after it.
template <typename Cpu>
bool dispatch(const char* entryName, GpuKernel kernel, std::initializer_list<const void*> arrays, int nOut,
              std::initializer_list<const void*> scalars, int64_t nWork, Cpu cpu) {
  const int row = callerRow();
  if (row < 0) return false;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    cpu();
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    return gpuKernel(row, entryName, kernel, arrays, nOut, scalars, nWork);
  }
  return true;
}

/// The pattern of a reducing entry point: the row's block starts at kReductionStart, cpu(block)
/// or the kernel's twin lowers it, and the minimum fold goes to *folded.  False (and *folded
/// untouched) when no kernel ran: field check failed, bad hardware option or no device row.
template <typename Cpu>
bool dispatchReducing(const char* entryName, GpuKernel kernel, std::initializer_list<const void*> arrays,
                      int nOut, std::initializer_list<const void*> scalars, int64_t nWork, Cpu cpu,
                      int32_t* folded) {
  const int row = callerRow();
  if (row < 0) return false;
  resetDataReductionBlocki(row, kReductionStart);
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    cpu(rows_[row].h_dataReductionBlocki_);
  } else if (hardwareOption_ != FVC_HARDWARE_GPU ||
             !gpuKernel(row, entryName, kernel, arrays, nOut, scalars, nWork, true)) {
    return false;
  }
  minDataReductionBlocki(row);
  *folded = rows_[row].h_dataReductionBlocki_[0];
  return true;
}

}  // namespace fvc
