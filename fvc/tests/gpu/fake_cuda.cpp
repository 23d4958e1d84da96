// Stand-in for the CUDA driver, built as "libcuda.so" in a folder of its own, so that the GPU
// path of the compute library can be exercised on machines without a GPU.  Device memory is host
// memory, devices and failures are set by the test through the fake_cuda_* calls.  Loading the
// kernel module FVC_kernels.ptx loads, from the stand-in's own folder, the host execution of the
// same kernel sources (FVC_kernels_host.so): a kernel or global is found when the module text
// declares it and the host execution has it, and a launch runs the kernel over the whole grid.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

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
Named functions[256];  // one per kernel of the catalogue
int nFunctions = 0;
void (*launchers[256])(const uint32_t*, void**);
char modulePath[4096];
char lastLaunch[64];
unsigned lastGeometry[6];
int launches = 0;
int copiesHtoD = 0;
int copiesDtoH = 0;
int context = 0;

// A loaded module: the kernels and four-byte globals its text declares and, for the kernel
// module, the host execution of its sources.
struct Module {
  std::set<std::string> entries, globals;
  void* host = nullptr;
};
Module* lastModule = nullptr;
// Loaded and not unloaded (a failed set-up may leave one behind): released with the stand-in.
struct LoadedModules {
  std::set<Module*> live;
  ~LoadedModules() {
    for (Module* m : live) {
      if (m->host != nullptr) dlclose(m->host);
      delete m;
    }
  }
} modules;

// The names a module text declares: ".entry name(" and ".global .align 4 .<type> name;".
void readDeclarations(Module& m, FILE* f) {
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char name[256];
    const char* e = std::strstr(line, ".entry ");
    if (e != nullptr && std::sscanf(e + 7, "%255[A-Za-z0-9_$]", name) == 1) m.entries.insert(name);
    const char* g = std::strstr(line, ".global .align 4 .");
    if (g != nullptr && std::sscanf(g, ".global .align 4 .%*s %255[A-Za-z0-9_$]", name) == 1)
      m.globals.insert(name);
  }
}

// The stand-in's own folder, where the host execution of the kernel module lies (the folder of
// the file itself when it was loaded through a link under another name).
std::string ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
  char* real = realpath(info.dli_fname, nullptr);
  const std::string path = real != nullptr ? real : info.dli_fname;
  std::free(real);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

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

}  // namespace

extern "C" {

// ---- control of the fake ----------------------------------------------------------------------

void fake_cuda_reset() {
  nDevices = 1;
  devices[0] = Device{};
  nFailures = nFunctions = launches = copiesHtoD = copiesDtoH = 0;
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
  if (lastModule == nullptr || lastModule->host == nullptr) return 0;
  const void* p = dlsym(lastModule->host, name);
  if (p == nullptr) return 0;
  std::memcpy(value, p, sizeof *value);
  return 1;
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
  if (int rc = failure("cuModuleLoad")) return rc;
  FILE* f = std::fopen(fname, "rb");
  if (f == nullptr) return 301;  // file not found
  Module* m = new Module;
  readDeclarations(*m, f);
  std::fclose(f);
  if (endsWith(fname, "/FVC_kernels.ptx") || std::strcmp(fname, "FVC_kernels.ptx") == 0) {
    const std::string host = ownFolder() + "/FVC_kernels_host.so";
    m->host = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m->host == nullptr) {
      std::fprintf(stderr, "fake libcuda: %s\n", dlerror());
      delete m;
      return 200;  // invalid image
    }
  }
  lastModule = m;
  modules.live.insert(m);
  *module = m;
  return 0;
}
int cuModuleUnload(void* module) {
  Module* m = static_cast<Module*>(module);
  if (m == nullptr) return 400;  // invalid handle
  if (m == lastModule) lastModule = nullptr;
  modules.live.erase(m);
  if (m->host != nullptr) dlclose(m->host);
  delete m;
  return 0;
}
int cuModuleGetGlobal_v2(CUdeviceptr* d, size_t* bytes, void* module, const char* name) {
  if (int rc = failure("cuModuleGetGlobal_v2")) return rc;
  const Module* m = static_cast<const Module*>(module);
  void* p = m->host != nullptr && m->globals.count(name) ? dlsym(m->host, name) : nullptr;
  if (p == nullptr) return 500;  // not found
  *d = reinterpret_cast<uintptr_t>(p);
  *bytes = 4;
  return 0;
}
int cuModuleGetFunction(void** f, void* module, const char* name) {
  if (int rc = failure("cuModuleGetFunction")) return rc;
  const Module* m = static_cast<const Module*>(module);
  void* launcher = m->host != nullptr && m->entries.count(name)
                       ? dlsym(m->host, (std::string(name) + "_launch").c_str())
                       : nullptr;
  if (launcher == nullptr) return 500;  // not found
  Named& fn = slot(functions, nFunctions, name);
  launchers[&fn - functions] = reinterpret_cast<void (*)(const uint32_t*, void**)>(launcher);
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
  launchers[fn - functions](lastGeometry, params);
  return 0;
}

}  // extern "C"
