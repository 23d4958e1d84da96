// The per-item arithmetic of the compute library's kernels, shared by its CPU kernels and by the
// GPU kernel module, so that the two paths cannot drift apart.
//
// Every kernel is a small record of its arguments (arrays first, outputs first, then scalars, in
// the kernel's parameter order) with two operations: items(k), the number of work items, and
// (k, w), the work of item w (0-based).  A reducing kernel's item returns the value it would
// lower the reduction block to, or no_index.  The CPU kernels run the items in ascending order;
// the GPU kernels map each thread to one item.  k holds the kernel constants: the model
// parameters, sqrt(g) and the fixed clamps, from the library's globals on the CPU path and from
// the module's device constants on the GPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fvc/include/fvc_hd.hpp"

namespace fvk {

// Fixed constants that no call sets.
constexpr float salinity_min = 0.0f;       ///< lower salinity clamp of the equation of state [psu]
constexpr float salinity_max = 1000.0f;    ///< upper salinity clamp [psu]
constexpr float temperature_min = 0.0f;    ///< lower temperature clamp [degC]
constexpr float temperature_max = 100.0f;  ///< upper temperature clamp [degC]
constexpr float theta_adv_flux = 0.5f;     ///< limiting factor of vertical advective fluxes and settling

constexpr float eps = 1.1920929e-7f;  ///< 2^-23: division guard

/// A reducing item that lowers nothing.
constexpr int32_t no_index = 2147483647;

/// Changes of a value that other work items of the same launch may change as well (a face that
/// two drying cells cut, a cell that two entries of a source list feed): atomic in the GPU kernel
/// module, whose work items run concurrently, so that neither of two updates is lost; plain in
/// the CPU kernels, which run their items in order.
#if defined(FVC_KERNEL_MODULE)
FVC_HD inline void shared_add(float& x, float v);  // atomic: fvc/gpu/fvc_cuda.hpp
FVC_HD inline void shared_sub(float& x, float v) { shared_add(x, -v); }
#else
inline void shared_add(float& x, float v) { x = x + v; }
inline void shared_sub(float& x, float v) { x = x - v; }
#endif
/// The two as an update rule of the shared arithmetic (fvface_arith::drying_cut).
struct shared_update {
  FVC_HD void add(float& x, float v) const { shared_add(x, v); }
  FVC_HD void sub(float& x, float v) const { shared_sub(x, v); }
};

/// The kernel constants, named after the model parameters.
struct constants {
  int32_t incl_mslp, vert_mesh_typ, limiter3, nSed, jSed1, nTrace, jTrace1, bot_drag_model;
  float g, sqrtg, rho0, sal0, temp0, hDry, hWet, h3d, theta_bar, theta_M, theta_S, kappa, fcor, mslpa, dZmin,
      alphaR12, alphaR22, alphaR32, alphaR23, alphaR33, sedMin, sedMax, hTransp, prandtl_0, vert_mix_par_c1,
      vert_mix_par_c2, nuw, wave_par_hmin, autoweir_hmin, autoweir_Cw, autoweir_Ex, autoweir_a, autoweir_b,
      autoweir_Csfmin, alpha_bar;
  float salmin, salmax, tempmin, tempmax, theta_adv;
};

/// Start of record i (1-based) of records of nu values.
FVC_HD inline size_t at(int32_t i, int32_t nu) {
  return static_cast<size_t>(i - 1) * static_cast<size_t>(nu);
}
/// Start of the pair of record i (1-based).
FVC_HD inline size_t p2(int32_t i) { return static_cast<size_t>(i - 1) * 2; }
/// A logical of the main program: its lowest bit.
FVC_HD inline bool is_set(int32_t flag) { return (flag & 1) != 0; }
/// Work items of a range first..last (0 when empty).
FVC_HD inline int64_t range_count(int32_t first, int32_t last) {
  return last >= first ? int64_t{last} - first + 1 : 0;
}
/// Work items of nu values of count records.
FVC_HD inline int64_t by(int32_t nu, int32_t count) { return int64_t{nu} * count; }
/// Record (1-based) and component (0-based) of work item w over records of nu values.
FVC_HD inline int32_t record_of(int64_t w, int32_t nu) { return static_cast<int32_t>(w / nu) + 1; }
FVC_HD inline int32_t component_of(int64_t w, int32_t nu) { return static_cast<int32_t>(w % nu); }

}  // namespace fvk
