// Stand-in for the CUDA driver, built as "libcuda.so" in a folder of its own, so that the GPU
// path of the compute library can be exercised on machines without a GPU.  Device memory is host
// memory, devices and failures are set by the test through the fake_cuda_* calls, and a few
// kernels run on the host so that data can make the round trip host -> device -> host.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using CUdeviceptr = unsigned long long;

struct Device {
  int major = 7, minor = 0;
};
struct Failure {
  char entry[64];
  int code;
};
struct Named {
  char name[64];
  uint32_t value;
};

Device devices[16];
int nDevices = 1;
Failure failures[16];
int nFailures = 0;
Named globals[64];
int nGlobals = 0;
Named functions[256];  // one per kernel of the catalogue
int nFunctions = 0;
char modulePath[4096];
char lastLaunch[64];
unsigned lastGeometry[6];
int launches = 0;
int copiesHtoD = 0;
int copiesDtoH = 0;
int context = 0;

// The slot of a name in a table, added when it is new.
Named& slot(Named* table, int& n, const char* name) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(table[i].name, name) == 0) return table[i];
  Named& e = table[n++];
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.value = 0;
  return e;
}

int failure(const char* entry) {
  for (int i = 0; i < nFailures; ++i)
    if (std::strcmp(failures[i].entry, entry) == 0) return failures[i].code;
  return 0;
}

template <typename T>
T* device(void* slot) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(*static_cast<CUdeviceptr*>(slot)));
}
int scalar(void* slot) { return *static_cast<int*>(slot); }

// The kernels the tests run end to end.
void run(const char* name, void** p) {
  if (std::strcmp(name, "gpu_vector_setR") == 0) {
    float* a = device<float>(p[0]);
    const float v = *static_cast<float*>(p[1]);
    for (int i = scalar(p[2]); i <= scalar(p[3]); ++i) a[i - 1] = v;
  } else if (std::strcmp(name, "gpu_vector_hasNaNs") == 0) {
    const float* a = device<float>(p[0]);
    int32_t* block = device<int32_t>(p[3]);
    for (int i = scalar(p[1]); i <= scalar(p[2]); ++i) {
      int32_t& slot = block[i % 64];  // any entry may be lowered; the host folds them
      if (std::isnan(a[i - 1]) && i < slot) slot = i;
    }
  }
}

}  // namespace

extern "C" {

// ---- control of the fake ----------------------------------------------------------------------

void fake_cuda_reset() {
  nDevices = 1;
  devices[0] = Device{};
  nFailures = nGlobals = nFunctions = launches = copiesHtoD = copiesDtoH = 0;
  modulePath[0] = lastLaunch[0] = '\0';
}
void fake_cuda_set_devices(int n, const int* major, const int* minor) {
  nDevices = n;
  for (int i = 0; i < n; ++i) devices[i] = Device{major[i], minor[i]};
}
void fake_cuda_fail(const char* entry, int code) {
  std::snprintf(failures[nFailures].entry, sizeof failures[0].entry, "%s", entry);
  failures[nFailures++].code = code;
}
int fake_cuda_launches() { return launches; }
const char* fake_cuda_last_launch(unsigned* geometry) {
  std::memcpy(geometry, lastGeometry, sizeof lastGeometry);
  return lastLaunch;
}
int fake_cuda_copies_htod() { return copiesHtoD; }
int fake_cuda_copies_dtoh() { return copiesDtoH; }
int fake_cuda_functions() { return nFunctions; }
const char* fake_cuda_module_path() { return modulePath; }
int fake_cuda_global(const char* name, uint32_t* value) {
  for (int i = 0; i < nGlobals; ++i) {
    if (std::strcmp(globals[i].name, name) == 0) {
      *value = globals[i].value;
      return 1;
    }
  }
  return 0;
}

// ---- driver entry points ----------------------------------------------------------------------

int cuInit(unsigned) { return failure("cuInit"); }
int cuDriverGetVersion(int* v) {
  *v = 12040;
  return 0;
}
int cuDeviceGetCount(int* n) {
  *n = nDevices;
  return 0;
}
int cuDeviceGet(int* d, int ordinal) {
  *d = 100 + ordinal;
  return 0;
}
int cuDeviceGetName(char* name, int len, int d) {
  std::snprintf(name, static_cast<size_t>(len), "Fake GPU %i", d - 100);
  return 0;
}
int cuDeviceGetAttribute(int* v, int attribute, int d) {
  *v = attribute == 75 ? devices[d - 100].major : devices[d - 100].minor;
  return 0;
}
int cuCtxCreate_v2(void** ctx, unsigned, int) {
  if (int rc = failure("cuCtxCreate_v2")) return rc;
  *ctx = &context;
  return 0;
}
int cuCtxDestroy_v2(void*) { return failure("cuCtxDestroy_v2"); }
int cuCtxSetCurrent(void*) { return 0; }
int cuCtxSynchronize() { return 0; }
int cuModuleLoad(void** module, const char* fname) {
  std::snprintf(modulePath, sizeof modulePath, "%s", fname);
  if (access(fname, R_OK) != 0) return 301;
  *module = &context;
  return 0;
}
int cuModuleUnload(void*) { return 0; }
int cuModuleGetGlobal_v2(CUdeviceptr* d, size_t* bytes, void*, const char* name) {
  if (int rc = failure("cuModuleGetGlobal_v2")) return rc;
  Named& g = slot(globals, nGlobals, name);
  *d = reinterpret_cast<uintptr_t>(&g.value);
  *bytes = 4;
  return 0;
}
int cuModuleGetFunction(void** f, void*, const char* name) {
  if (int rc = failure("cuModuleGetFunction")) return rc;
  Named& fn = slot(functions, nFunctions, name);
  *f = &fn;
  return 0;
}
int cuMemGetInfo_v2(size_t* freeBytes, size_t* total) {
  *freeBytes = size_t{3} << 30;
  *total = size_t{4} << 30;
  return 0;
}
int cuMemAlloc_v2(CUdeviceptr* d, size_t bytes) {
  if (int rc = failure("cuMemAlloc_v2")) return rc;
  *d = reinterpret_cast<uintptr_t>(std::calloc(bytes ? bytes : 1, 1));
  return 0;
}
int cuMemFree_v2(CUdeviceptr d) {
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(d)));
  return 0;
}
int cuMemsetD32_v2(CUdeviceptr d, unsigned value, size_t n) {
  uint32_t* p = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(d));
  for (size_t i = 0; i < n; ++i) p[i] = value;
  return 0;
}
int cuMemcpyHtoD_v2(CUdeviceptr d, const void* src, size_t bytes) {
  ++copiesHtoD;
  std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(d)), src, bytes);
  return 0;
}
int cuMemcpyDtoH_v2(void* dst, CUdeviceptr s, size_t bytes) {
  ++copiesDtoH;
  std::memcpy(dst, reinterpret_cast<void*>(static_cast<uintptr_t>(s)), bytes);
  return 0;
}
int cuLaunchKernel(void* f, unsigned gx, unsigned gy, unsigned gz, unsigned bx, unsigned by, unsigned bz,
                   unsigned, void*, void** params, void**) {
  const Named* fn = static_cast<const Named*>(f);
  ++launches;
  std::snprintf(lastLaunch, sizeof lastLaunch, "%s", fn->name);
  const unsigned g[6] = {gx, gy, gz, bx, by, bz};
  std::memcpy(lastGeometry, g, sizeof g);
  run(fn->name, params);
  return 0;
}

}  // extern "C"
