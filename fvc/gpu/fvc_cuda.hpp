// The few CUDA built-ins the kernel module uses, for both of its compilations, and how a kernel
// maps its thread to a work item.
//
// Device compilation (clang, CUDA language, no vendor header): thread and block indices and the
// atomic minimum come from clang's NVPTX built-ins, kernels are __global__ functions with C names,
// the device constants are module globals, and exp, log and pow have device overloads that use
// the module's own implementations (fvc_device_math.hpp).  This header must come before any
// standard header in a module source: clang makes the library's constexpr exp(float) & co. host
// functions only when a device overload of the same signature is already declared in a system
// header, which is why the header says it is one.
//
// Host compilation (plain C++, the stand-in driver's host execution): the indices are per-thread
// variables that the launch sets while it runs the grid one thread after the other, the atomic
// operations work on std::atomic_ref, and every kernel gets a launcher
// <name>_launch(geometry, parameters, workers) taking the parameters as the driver interface
// passes them (an array of addresses of the values).  With worker hooks the launcher runs only
// the work items of one worker of a launch that the stand-in spreads over several threads, each
// on copies of its own (see fake_cuda.cpp), and reports its atomic operations to the stand-in.
//
// Updates of one value by several work items (a face that two cells cut, a cell that two
// sources feed) go through atomic_add: a plain read-modify-write loses one of two concurrent
// updates on a device.
#pragma once

#if defined(__CUDA__)
#pragma clang system_header
// The spellings of the CUDA language's function attributes, which the compiler's own wrappers of
// the standard headers use.
#define __host__ __attribute__((host))
#define __device__ __attribute__((device))
#endif

// The item records (fvc/items) update values that work items share through fvk::shared_add,
// which this header makes atomic.
#define FVC_KERNEL_MODULE 1

#include <cstdint>
#include <cstdlib>  // the compiler's wrapper of <new> wants malloc and free declared

#include "fvc/gpu/fvc_device_math.hpp"
#include "fvc/items/constants.hpp"

#if defined(__CUDA__)

#define FVC_DEVICE __attribute__((device))
/// A module global: a device variable (with a C name: declared extern "C").
#define FVC_MODULE_VAR __attribute__((device))
/// A kernel of the module: FVC_KERNEL(name, parameters...) { body }.
#define FVC_KERNEL(name, ...) extern "C" __attribute__((global)) void name(__VA_ARGS__)

// The C library's sqrt(double), which the standard header brings into std, is a host function;
// the hardware's correctly rounded square root serves on the device.
FVC_DEVICE inline double sqrt(double x) { return __builtin_sqrt(x); }

namespace std {
FVC_DEVICE inline float exp(float x) { return fvc_math::exp(x); }
FVC_DEVICE inline float log(float x) { return fvc_math::log(x); }
FVC_DEVICE inline float pow(float x, float y) { return fvc_math::pow(x, y); }
}  // namespace std

namespace fvc_gpu {

FVC_DEVICE inline uint32_t thread_x() { return __nvvm_read_ptx_sreg_tid_x(); }
FVC_DEVICE inline uint32_t thread_y() { return __nvvm_read_ptx_sreg_tid_y(); }
FVC_DEVICE inline uint32_t block_x() { return __nvvm_read_ptx_sreg_ctaid_x(); }
FVC_DEVICE inline uint32_t block_y() { return __nvvm_read_ptx_sreg_ctaid_y(); }
FVC_DEVICE inline uint32_t block_dim_x() { return __nvvm_read_ptx_sreg_ntid_x(); }
FVC_DEVICE inline uint32_t block_dim_y() { return __nvvm_read_ptx_sreg_ntid_y(); }
FVC_DEVICE inline uint32_t grid_dim_x() { return __nvvm_read_ptx_sreg_nctaid_x(); }

/// Lowers *p to v unless it is smaller already; a concurrent lowering is never lost.
FVC_DEVICE inline void atomic_min(int32_t* p, int32_t v) { __nvvm_atom_min_gen_i(p, v); }
/// Adds v to *p; a concurrent addition is never lost (the order of two is free).
FVC_DEVICE inline void atomic_add(float* p, float v) { __nvvm_atom_add_gen_f(p, v); }

}  // namespace fvc_gpu

#else  // host compilation

#include <atomic>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fvc/gpu/fvc_workers.hpp"

#define FVC_DEVICE
#define FVC_MODULE_VAR __attribute__((visibility("default")))
#define FVC_KERNEL(name, ...)                                                              \
  extern "C" __attribute__((visibility("default"))) void name(__VA_ARGS__);                \
  extern "C" __attribute__((visibility("default"))) void name##_launch(                    \
      const uint32_t* geometry, void** parameters, const fvc_gpu::worker_hooks* workers) { \
    fvc_gpu::launch(&name, geometry, parameters, workers);                                 \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) void name(__VA_ARGS__)

namespace fvc_gpu {

/// The worker the calling thread runs, if any.
extern thread_local const worker_hooks* current_worker;

/// Indices of the thread being run: thread x, y, block x, y, block dimensions x, y and grid
/// dimension x.
struct thread_indices {
  uint32_t tx, ty, bx, by, bdx, bdy, gdx;
};
extern thread_local thread_indices current;

inline uint32_t thread_x() { return current.tx; }
inline uint32_t thread_y() { return current.ty; }
inline uint32_t block_x() { return current.bx; }
inline uint32_t block_y() { return current.by; }
inline uint32_t block_dim_x() { return current.bdx; }
inline uint32_t block_dim_y() { return current.bdy; }
inline uint32_t grid_dim_x() { return current.gdx; }

/// The work item of the thread being run (as item() below computes it).
inline int64_t current_item() {
  const uint64_t block = uint64_t{current.by} * current.gdx + current.bx;
  return static_cast<int64_t>(block * (uint64_t{current.bdx} * current.bdy) +
                              uint64_t{current.ty} * current.bdx + current.tx);
}

template <typename T>
uint32_t bits_of(T v) {
  static_assert(sizeof(T) == 4);
  uint32_t b;
  __builtin_memcpy(&b, &v, 4);
  return b;
}

inline void atomic_min(int32_t* p, int32_t v) {
  if (current_worker != nullptr) {
    current_worker->atomic(current_worker->context, p, atomic_op_min, bits_of(v), current_item());
    if (v < *p) *p = v;
    return;
  }
  std::atomic_ref<int32_t> a(*p);
  int32_t seen = a.load(std::memory_order_relaxed);
  while (v < seen && !a.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
  }
}

inline void atomic_add(float* p, float v) {
  if (current_worker != nullptr) {
    current_worker->atomic(current_worker->context, p, atomic_op_add, bits_of(v), current_item());
    *p = *p + v;
    return;
  }
  std::atomic_ref<float>(*p).fetch_add(v, std::memory_order_relaxed);
}

/// An argument as the running worker sees it: an array through its view.
template <typename A>
A worker_view(A a) {
  if constexpr (std::is_pointer_v<A>) {
    using T = std::remove_pointer_t<A>;
    if (current_worker == nullptr || a == nullptr) return a;
    void* p = const_cast<std::remove_cv_t<T>*>(a);
    return static_cast<A>(current_worker->view(current_worker->context, p, !std::is_const_v<T>));
  } else {
    return a;
  }
}
/// The view of an array the kernel may write, made before those of the arrays it reads.
template <typename A>
void writable_view(A a) {
  if constexpr (std::is_pointer_v<A>) {
    if (!std::is_const_v<std::remove_pointer_t<A>>) worker_view(a);
  }
}

template <typename... Args, size_t... I>
void run_grid(void (*kernel)(Args...), const uint32_t* geometry, void** parameters,
              std::index_sequence<I...>) {
  (writable_view(*static_cast<Args*>(parameters[I])), ...);
  const std::tuple<Args...> args{worker_view(*static_cast<Args*>(parameters[I]))...};
  const uint32_t gx = geometry[0], gy = geometry[1], gz = geometry[2];
  const uint32_t bx = geometry[3], by = geometry[4], bz = geometry[5];
  const uint64_t perBlock = uint64_t{bx} * by * bz;
  for (uint64_t b = uint64_t{gx} * gy * gz; b-- > 0;) {
    for (uint64_t t = perBlock; t-- > 0;) {
      if (current_worker != nullptr && (b * perBlock + t) % static_cast<uint64_t>(current_worker->workers) !=
                                           static_cast<uint64_t>(current_worker->worker))
        continue;
      current = {static_cast<uint32_t>(t % bx),
                 static_cast<uint32_t>(t / bx % by),
                 static_cast<uint32_t>(b % gx),
                 static_cast<uint32_t>(b / gx % gy),
                 bx,
                 by,
                 gx};
      kernel(std::get<I>(args)...);
    }
  }
}

/// Runs kernel over the whole grid of geometry (grid x, y, z, block x, y, z), or the items of one
/// worker of it, every thread one after the other, the last one first: a kernel whose items
/// depend on the order they run in then differs from its CPU twin, which runs them first to
/// last.
template <typename... Args>
void launch(void (*kernel)(Args...), const uint32_t* geometry, void** parameters,
            const worker_hooks* workers) {
  current_worker = workers;
  run_grid(kernel, geometry, parameters, std::index_sequence_for<Args...>{});
  current_worker = nullptr;
}

}  // namespace fvc_gpu

#endif

FVC_HD inline void fvk::shared_add(float& x, float v) { fvc_gpu::atomic_add(&x, v); }

// The device constants: the model parameters and sqrt(g), written once after the module is
// loaded (defined in module_globals.cu).
extern "C" FVC_MODULE_VAR int32_t dc_incl_mslp, dc_vert_mesh_typ, dc_limiter3, dc_nSed, dc_jSed1, dc_nTrace,
    dc_jTrace1, dc_bot_drag_model;
extern "C" FVC_MODULE_VAR float dc_g, dc_sqrtg, dc_rho0, dc_sal0, dc_temp0, dc_hDry, dc_hWet, dc_h3d,
    dc_theta_bar, dc_theta_M, dc_theta_S, dc_kappa, dc_fcor, dc_mslpa, dc_dZmin, dc_alphaR12, dc_alphaR22,
    dc_alphaR32, dc_alphaR23, dc_alphaR33, dc_sedMin, dc_sedMax, dc_hTransp, dc_prandtl_0, dc_vert_mix_par_c1,
    dc_vert_mix_par_c2, dc_nuw, dc_wave_par_hmin, dc_autoweir_hmin, dc_autoweir_Cw, dc_autoweir_Ex,
    dc_autoweir_a, dc_autoweir_b, dc_autoweir_Csfmin, dc_alpha_bar;

namespace fvc_gpu {

/// The kernel constants from the device constants and the fixed values the module holds itself.
FVC_DEVICE inline fvk::constants constants() {
  return {dc_incl_mslp,
          dc_vert_mesh_typ,
          dc_limiter3,
          dc_nSed,
          dc_jSed1,
          dc_nTrace,
          dc_jTrace1,
          dc_bot_drag_model,
          dc_g,
          dc_sqrtg,
          dc_rho0,
          dc_sal0,
          dc_temp0,
          dc_hDry,
          dc_hWet,
          dc_h3d,
          dc_theta_bar,
          dc_theta_M,
          dc_theta_S,
          dc_kappa,
          dc_fcor,
          dc_mslpa,
          dc_dZmin,
          dc_alphaR12,
          dc_alphaR22,
          dc_alphaR32,
          dc_alphaR23,
          dc_alphaR33,
          dc_sedMin,
          dc_sedMax,
          dc_hTransp,
          dc_prandtl_0,
          dc_vert_mix_par_c1,
          dc_vert_mix_par_c2,
          dc_nuw,
          dc_wave_par_hmin,
          dc_autoweir_hmin,
          dc_autoweir_Cw,
          dc_autoweir_Ex,
          dc_autoweir_a,
          dc_autoweir_b,
          dc_autoweir_Csfmin,
          dc_alpha_bar,
          fvk::salinity_min,
          fvk::salinity_max,
          fvk::temperature_min,
          fvk::temperature_max,
          fvk::theta_adv_flux};
}

/// The thread's position in the block (x fastest) and the work item of the thread: blocks in the
/// grid row by row, threads in the block row by row.
FVC_DEVICE inline uint32_t lane() { return thread_y() * block_dim_x() + thread_x(); }
FVC_DEVICE inline int64_t item() {
  const uint64_t block = uint64_t{block_y()} * grid_dim_x() + block_x();
  return static_cast<int64_t>(block * (uint64_t{block_dim_x()} * block_dim_y()) + lane());
}

/// A kernel: the thread does the work of its item, if the kernel has that many.
template <typename Kernel>
FVC_DEVICE inline void run(const Kernel& kernel) {
  const fvk::constants k = constants();
  const int64_t w = item();
  if (w < kernel.items(k)) kernel(k, w);
}

/// A reducing kernel: the item's value lowers the entry of the thread's lane in the block of 64.
template <typename Kernel>
FVC_DEVICE inline void run_min(const Kernel& kernel, int32_t* block) {
  const fvk::constants k = constants();
  const int64_t w = item();
  if (w >= kernel.items(k)) return;
  const int32_t v = kernel(k, w);
  if (v < fvk::no_index) atomic_min(block + lane() % 64, v);
}

}  // namespace fvc_gpu
