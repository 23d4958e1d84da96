// Source entry points: bed, vegetation and surface drag, Coriolis, wave stress, tracer settling
// and decay, water age, sediment exchange, structure sources and relaxation.
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/dmm.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

namespace {

/// The structure kernels keep their list order by running as one work item: on the GPU path a
/// grid and a block of one thread.
template <typename Cpu>
void dispatchSingle(const char* entryName, GpuKernel kernel, std::initializer_list<const void*> arrays,
                    std::initializer_list<const void*> scalars, Cpu cpu) {
  // A negative row means the caller has no usable row, and the call ends before rows or kernel
  // handles are indexed with it.
  const int row = callerRow();
  if (row < 0) return;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    cpu();
    return;
  }
  // For a hardware option that is neither CPU nor GPU the call does nothing.
  if (hardwareOption_ != FVC_HARDWARE_GPU) return;
  GpuLaunch L;
  // A failed preparation skips both the launch and the flagging, so S is not marked as changed on
  // the device.
  if (!gpuPrepare(row, entryName, arrays, L)) return;
  // Same argument order as in gpuRun: arrays first, then scalars. There is no reduction block on
  // this path.
  for (const void* s : scalars) L.args[L.nArgs++] = const_cast<void*>(s);
  // All six dimensions are 1, so one thread walks the whole list. gpuRun cannot be used for this,
  // since its smallest launch is a block of 64 threads. With a single thread, two list entries
  // that touch the same element cannot update it at the same time.
  drv(&CudaAPI::cuLaunchKernel, gpuKernelHandles_[static_cast<int>(kernel)][row], 1u, 1u, 1u, 1u, 1u, 1u, 0u,
      static_cast<CUstream>(nullptr), static_cast<void**>(L.args), static_cast<void**>(nullptr));
  // The 1 is fixed, so a kernel run this way may write to the first array only. A second output
  // would need its own count here.
  dmmFlagFieldsDeviceModified(row, L.fieldIndices, 1);
}

}  // namespace

extern "C" {

// Writes two arrays, Sf and utau_b, so both lead the list and the output count is 2. With a count
// of 1, a later pull to the host would miss the new utau_b. The work size is nc2 and does not
// include nu, so any loop over components is the kernel's own.
void fvcSourceBotDragMann(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                          const float* botRough, const float* dZ, const int32_t* nu, const int32_t* nc2) {
  dispatch("fvcSourceBotDragMann", GpuKernel::source_bot_drag_mann, {Sf, utau_b, NL, idx3, U, botRough, dZ},
           2, {nu, nc2}, *nc2,
           [&] { cpu_source_bot_drag_mann(Sf, utau_b, NL, idx3, U, botRough, dZ, *nu, *nc2); });
}

// The argument list matches fvcSourceBotDragMann exactly, so the compiler cannot notice if the two
// are mixed up. They differ only in the kernel that interprets botRough.
void fvcSourceBotDragKs(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                        const float* botRough, const float* dZ, const int32_t* nu, const int32_t* nc2) {
  dispatch("fvcSourceBotDragKs", GpuKernel::source_bot_drag_ks, {Sf, utau_b, NL, idx3, U, botRough, dZ}, 2,
           {nu, nc2}, *nc2,
           [&] { cpu_source_bot_drag_ks(Sf, utau_b, NL, idx3, U, botRough, dZ, *nu, *nc2); });
}

// biodrag is double precision, unlike the float roughness of the other two bed variants. The array
// list erases types to const void*, so on the GPU path nothing would catch a float array passed in
// by a cast.
void fvcSourceBotDragBio(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                         const double* biodrag, const float* dZ, const int32_t* nu, const int32_t* nc2) {
  dispatch("fvcSourceBotDragBio", GpuKernel::source_bot_drag_bio, {Sf, utau_b, NL, idx3, U, biodrag, dZ}, 2,
           {nu, nc2}, *nc2,
           [&] { cpu_source_bot_drag_bio(Sf, utau_b, NL, idx3, U, biodrag, dZ, *nu, *nc2); });
}

// Takes no NL, so its list is one shorter than those of the bed drag calls. The two outputs S and
// utau_s still come first.
void fvcSourceSurfDragKs(float* S, float* utau_s, const int32_t* idx3, const float* U, const float* surfRough,
                         const float* dZ, const int32_t* nu, const int32_t* nc2) {
  dispatch("fvcSourceSurfDragKs", GpuKernel::source_surf_drag_ks, {S, utau_s, idx3, U, surfRough, dZ}, 2,
           {nu, nc2}, *nc2, [&] { cpu_source_surf_drag_ks(S, utau_s, idx3, U, surfRough, dZ, *nu, *nc2); });
}

// The work size is nc3 here, where the drag calls above use nc2. S is the only array flagged as
// written.
void fvcSourceCoriolis(float* S, const float* U, const float* dZ, const int32_t* nu, const int32_t* nc3) {
  dispatch("fvcSourceCoriolis", GpuKernel::source_coriolis, {S, U, dZ}, 1, {nu, nc3}, *nc3,
           [&] { cpu_source_coriolis(S, U, dZ, *nu, *nc3); });
}

// Adds idx2 and fcor to the inputs of fvcSourceCoriolis. Because idx2 comes second, the positions
// of U and dZ shift, and the two kernels' argument lists are not interchangeable.
void fvcSourceCoriolisSph(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* fcor,
                          const int32_t* nu, const int32_t* nc3) {
  dispatch("fvcSourceCoriolisSph", GpuKernel::source_coriolis_sph, {S, idx2, U, dZ, fcor}, 1, {nu, nc3}, *nc3,
           [&] { cpu_source_coriolis_sph(S, idx2, U, dZ, fcor, *nu, *nc3); });
}

// Has the same list shape as fvcSourceCoriolisSph with wave in the place of fcor, so again only
// the kernel name tells them apart.
void fvcSourceWaveStress(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* wave,
                         const int32_t* nu, const int32_t* nc3) {
  dispatch("fvcSourceWaveStress", GpuKernel::source_wave_stress, {S, idx2, U, dZ, wave}, 1, {nu, nc3}, *nc3,
           [&] { cpu_source_wave_stress(S, idx2, U, dZ, wave, *nu, *nc3); });
}

// dt comes last among the scalars. The GPU kernel gets its address and the CPU kernel its value,
// both read during this call.
void fvcSourceScalarSettlingDecay2D(float* S, const float* U, const float* ws, const float* Kd,
                                    const int32_t* nu, const int32_t* nc2, const float* dt) {
  dispatch("fvcSourceScalarSettlingDecay2D", GpuKernel::source_scalar_settling_decay_2d, {S, U, ws, Kd}, 1,
           {nu, nc2, dt}, *nc2, [&] { cpu_source_scalar_settling_decay_2d(S, U, ws, Kd, *nu, *nc2, *dt); });
}

// Needs the index arrays and dZ that the 2D variant does without, and runs over nc3 instead of
// nc2. S remains the one output, although the list has nine arrays.
void fvcSourceScalarSettlingDecay3D(float* S, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                    const float* U, const float* Ukz, const float* ws, const float* Kd,
                                    const float* dZ, const int32_t* nu, const int32_t* nc3, const float* dt) {
  dispatch("fvcSourceScalarSettlingDecay3D", GpuKernel::source_scalar_settling_decay_3d,
           {S, NL, idx2, idx3, U, Ukz, ws, Kd, dZ}, 1, {nu, nc3, dt}, *nc3, [&] {
             cpu_source_scalar_settling_decay_3d(S, NL, idx2, idx3, U, Ukz, ws, Kd, dZ, *nu, *nc3, *dt);
           });
}

// rate is a pointer to a single value and belongs with the scalars. Moved into the array list, it
// would be looked up as a registered field. waterAge is an array and stays in the list.
void fvcSourceWaterAge(float* S, const float* U, const float* dZ, const int32_t* waterAge, const float* rate,
                       const int32_t* nu, const int32_t* count) {
  dispatch("fvcSourceWaterAge", GpuKernel::source_water_age, {S, U, dZ, waterAge}, 1, {rate, nu, count},
           *count, [&] { cpu_source_water_age(S, U, dZ, waterAge, *rate, *nu, *count); });
}

// Both S and Sb are written, hence the output count of 2. Sb must stay in second place for the
// flagging to reach it.
void fvcSourceSettlingPickup2D(float* S, float* Sb, const float* U, const float* ws, const float* depfactor,
                               const float* pickup, const int32_t* nu, const int32_t* nc2, const float* dt) {
  dispatch("fvcSourceSettlingPickup2D", GpuKernel::source_settling_pickup_2d,
           {S, Sb, U, ws, depfactor, pickup}, 2, {nu, nc2, dt}, *nc2,
           [&] { cpu_source_settling_pickup_2d(S, Sb, U, ws, depfactor, pickup, *nu, *nc2, *dt); });
}

// Despite the 3D variant's extra index arrays, the work size is still nc2, unlike
// fvcSourceScalarSettlingDecay3D, which runs over nc3.
void fvcSourceSettlingPickup3D(float* S, float* Sb, const int32_t* NL, const int32_t* idx3, const float* U,
                               const float* ws, const float* depfactor, const float* pickup, const float* dZ,
                               const int32_t* nu, const int32_t* nc2, const float* dt) {
  dispatch("fvcSourceSettlingPickup3D", GpuKernel::source_settling_pickup_3d,
           {S, Sb, NL, idx3, U, ws, depfactor, pickup, dZ}, 2, {nu, nc2, dt}, *nc2, [&] {
             cpu_source_settling_pickup_3d(S, Sb, NL, idx3, U, ws, depfactor, pickup, dZ, *nu, *nc2, *dt);
           });
}

// Goes through dispatchSingle and therefore passes neither a work size nor an output count. The
// kernel loops over count itself, and S has to be first as the one flagged array.
void fvcSourceStruct2D(float* S, const int32_t* NL, const int32_t* idx3, const float* U, const float* dZ,
                       const int32_t* cols, const float* Q, const int32_t* nu, const int32_t* count) {
  dispatchSingle("fvcSourceStruct2D", GpuKernel::source_struct_2d, {S, NL, idx3, U, dZ, cols, Q}, {nu, count},
                 [&] { cpu_source_struct_2d(S, NL, idx3, U, dZ, cols, Q, *nu, *count); });
}

// Takes fewer arrays than the 2D variant, as U and dZ are not needed. It also relies on the single
// thread to keep the list order.
void fvcSourceStruct3D(float* S, const int32_t* NL, const int32_t* idx3, const int32_t* cols, const float* Q,
                       const int32_t* nu, const int32_t* count) {
  dispatchSingle("fvcSourceStruct3D", GpuKernel::source_struct_3d, {S, NL, idx3, cols, Q}, {nu, count},
                 [&] { cpu_source_struct_3d(S, NL, idx3, cols, Q, *nu, *count); });
}

// The one call in this group that runs one work item per component and cell. With nu = 2 and nc3 =
// 1000 the work size is 2000, which calc2DLaunchParams turns into 32 blocks on a 6 by 6 grid. The
// product is formed in 64 bits so that large meshes do not overflow it.
void fvcSourceUPrimRelax(float* S, const int32_t* idx2, const int32_t* idx3, const float* U,
                         const float* Uprim, const float* target, const float* dZ, const float* relaxDt,
                         const float* relaxStat, const int32_t* nu, const int32_t* nc3) {
  dispatch("fvcSourceUPrimRelax", GpuKernel::source_uprim_relax,
           {S, idx2, idx3, U, Uprim, target, dZ, relaxDt, relaxStat}, 1, {nu, nc3}, int64_t{*nu} * *nc3, [&] {
             cpu_source_uprim_relax(S, idx2, idx3, U, Uprim, target, dZ, relaxDt, relaxStat, *nu, *nc3);
           });
}

}  // extern "C"
