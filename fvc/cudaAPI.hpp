// Run-time binding of the CUDA driver library ("libcuda.so", or "libcuda.so.1" where only the
// driver is installed).
//
// The driver is a platform interface that most machines running the CPU path lack, so nothing
// links against it: it is opened by name when the devices are surveyed and its entry points are
// resolved one by one.  The types below are what the library relies on from each call (result 0
// on success, opaque handles, 64-bit device addresses); they are declared here, not taken from a
// vendor header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fvc {

using CUresult = int;                    // 0 on success
using CUdevice = int;                    // device handle
using CUdeviceptr = unsigned long long;  // device address
using CUcontext = void*;
using CUmodule = void*;
using CUfunction = void*;
using CUstream = void*;

constexpr CUresult CUDA_SUCCESS = 0;
/// Result the binding reports for an entry point the loaded driver does not provide.
constexpr CUresult CUDA_ERROR_NOT_RESOLVED = 500;

/// Device attributes read by the survey: compute capability.
constexpr int CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR = 75;
constexpr int CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR = 76;

/// The 21 driver entry points, in the order they are resolved.
struct CudaAPI {
  CUresult (*cuInit)(unsigned int flags) = nullptr;
  CUresult (*cuDriverGetVersion)(int* version) = nullptr;
  CUresult (*cuDeviceGetCount)(int* count) = nullptr;
  CUresult (*cuDeviceGet)(CUdevice* device, int ordinal) = nullptr;
  CUresult (*cuDeviceGetName)(char* name, int len, CUdevice device) = nullptr;
  CUresult (*cuDeviceGetAttribute)(int* value, int attribute, CUdevice device) = nullptr;
  CUresult (*cuCtxCreate_v2)(CUcontext* ctx, unsigned int flags, CUdevice device) = nullptr;
  CUresult (*cuCtxDestroy_v2)(CUcontext ctx) = nullptr;
  CUresult (*cuCtxSetCurrent)(CUcontext ctx) = nullptr;
  CUresult (*cuCtxSynchronize)() = nullptr;
  CUresult (*cuModuleLoad)(CUmodule* module, const char* fname) = nullptr;
  CUresult (*cuModuleUnload)(CUmodule module) = nullptr;
  CUresult (*cuModuleGetGlobal_v2)(CUdeviceptr* dptr, size_t* bytes, CUmodule module,
                                   const char* name) = nullptr;
  CUresult (*cuModuleGetFunction)(CUfunction* func, CUmodule module, const char* name) = nullptr;
  CUresult (*cuMemGetInfo_v2)(size_t* freeBytes, size_t* totalBytes) = nullptr;
  CUresult (*cuMemAlloc_v2)(CUdeviceptr* dptr, size_t bytes) = nullptr;
  CUresult (*cuMemsetD32_v2)(CUdeviceptr dst, unsigned int value, size_t count) = nullptr;
  CUresult (*cuMemcpyHtoD_v2)(CUdeviceptr dst, const void* src, size_t bytes) = nullptr;
  CUresult (*cuMemcpyDtoH_v2)(void* dst, CUdeviceptr src, size_t bytes) = nullptr;
  CUresult (*cuMemFree_v2)(CUdeviceptr dptr) = nullptr;
  CUresult (*cuLaunchKernel)(CUfunction func, unsigned int gridX, unsigned int gridY, unsigned int gridZ,
                             unsigned int blockX, unsigned int blockY, unsigned int blockZ,
                             unsigned int sharedBytes, CUstream stream, void** params,
                             void** extra) = nullptr;
};

/// Handle of the opened driver library (null when not loaded), the name it was opened by
/// ("libcuda.so" or, failing that, "libcuda.so.1") and its entry points.
extern void* hCudaAPI;
extern const char* cudaLibraryName_;
extern CudaAPI cuda_;

/// Open the driver once and resolve its entry points; true when the driver is loaded.
bool loadCudaAPI();
/// Close the driver and forget every entry point.
void unloadCudaAPI();

/// Guarded call of one driver entry point: drv(&CudaAPI::cuInit, 0u).  An entry point that did
/// not resolve gives CUDA_ERROR_NOT_RESOLVED instead of a jump through a null pointer, so a
/// partial driver fails the GPU set-up rather than the program.
template <typename F, typename... A>
CUresult drv(F CudaAPI::*entry, A... args) {
  F f = cuda_.*entry;
  return f ? f(args...) : CUDA_ERROR_NOT_RESOLVED;
}

}  // namespace fvc
