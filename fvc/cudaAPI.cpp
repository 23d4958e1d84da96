#include "fvc/cudaAPI.hpp"

#include <dlfcn.h>

namespace fvc {

void* hCudaAPI = nullptr;
const char* cudaLibraryName_ = nullptr;
CudaAPI cuda_;

namespace {

template <typename F>
void resolve(F& entry, const char* name) {
  // A name that does not resolve stays null; drv() turns a call of it into a failure.
  entry = reinterpret_cast<F>(dlsym(hCudaAPI, name));
}

}  // namespace

bool loadCudaAPI() {
  if (hCudaAPI) return true;
  // The unversioned name exists only where the driver's development files are installed; a
  // machine with the driver alone (the usual compute node or container) has the versioned one.
  static const char* const names[] = {"libcuda.so", "libcuda.so.1"};
  for (const char* name : names) {
    hCudaAPI = dlopen(name, RTLD_LAZY);
    if (hCudaAPI) {
      cudaLibraryName_ = name;
      break;
    }
  }
  if (!hCudaAPI) return false;
  resolve(cuda_.cuInit, "cuInit");
  resolve(cuda_.cuDriverGetVersion, "cuDriverGetVersion");
  resolve(cuda_.cuDeviceGetCount, "cuDeviceGetCount");
  resolve(cuda_.cuDeviceGet, "cuDeviceGet");
  resolve(cuda_.cuDeviceGetName, "cuDeviceGetName");
  resolve(cuda_.cuDeviceGetAttribute, "cuDeviceGetAttribute");
  resolve(cuda_.cuCtxCreate_v2, "cuCtxCreate_v2");
  resolve(cuda_.cuCtxDestroy_v2, "cuCtxDestroy_v2");
  resolve(cuda_.cuCtxSetCurrent, "cuCtxSetCurrent");
  resolve(cuda_.cuCtxSynchronize, "cuCtxSynchronize");
  resolve(cuda_.cuModuleLoad, "cuModuleLoad");
  resolve(cuda_.cuModuleUnload, "cuModuleUnload");
  resolve(cuda_.cuModuleGetGlobal_v2, "cuModuleGetGlobal_v2");
  resolve(cuda_.cuModuleGetFunction, "cuModuleGetFunction");
  resolve(cuda_.cuMemGetInfo_v2, "cuMemGetInfo_v2");
  resolve(cuda_.cuMemAlloc_v2, "cuMemAlloc_v2");
  resolve(cuda_.cuMemsetD32_v2, "cuMemsetD32_v2");
  resolve(cuda_.cuMemcpyHtoD_v2, "cuMemcpyHtoD_v2");
  resolve(cuda_.cuMemcpyDtoH_v2, "cuMemcpyDtoH_v2");
  resolve(cuda_.cuMemFree_v2, "cuMemFree_v2");
  resolve(cuda_.cuLaunchKernel, "cuLaunchKernel");
  return true;
}

void unloadCudaAPI() {
  if (hCudaAPI) dlclose(hCudaAPI);
  hCudaAPI = nullptr;
  cudaLibraryName_ = nullptr;
  cuda_ = CudaAPI{};
}

}  // namespace fvc
