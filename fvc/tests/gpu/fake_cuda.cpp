// Stand-in for the CUDA driver, built as "libcuda.so" in a folder of its own, so that the GPU
// path of the compute library can be exercised on machines without a GPU.  Device memory is host
// memory, devices and failures are set by the test through the fake_cuda_* calls.  Loading the
// kernel module FVC_kernels.ptx loads, from the stand-in's own folder, the host execution of the
// same kernel sources (FVC_kernels_host.so): a kernel or global is found when the module text
// declares it and the host execution has it, and a launch runs the kernel over the whole grid.
//
// A launch runs in one of two ways.  By default the calling thread runs every thread of the grid
// one after the other, the last first.  With workers (fake_cuda_set_workers(n), or the
// environment variable FAKE_CUDA_WORKERS=n for a process such as the program), n threads each
// run the work items w with w % n equal to their number, on copies of their own of every array
// the launch is given: a worker sees its own writes but none of another worker's, as if every
// thread of a device read the values it shares with others before any wrote them.  When all
// have finished, the copies are merged: a value that one worker changed takes its value, a value
// that several changed that of the lowest-numbered worker (so that a later work item's write
// need not stand, as it does on the CPU), and the values that atomic operations changed start
// from their value before the launch and take every operation in the order of the work items.
// A kernel whose work items update one value by a plain read-modify-write then loses all but
// one of those updates, every time, where an atomic kernel gives the CPU twin's bits.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fvc/gpu/fvc_workers.hpp"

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
using launcher_t = void (*)(const uint32_t*, void**, const fvc_gpu::worker_hooks*);
launcher_t launchers[256];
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

// ---- launches on workers ----------------------------------------------------------------------

std::map<uintptr_t, size_t> allocations;  // device memory: address and bytes of every allocation

int workersFromEnvironment() {
  const char* v = std::getenv("FAKE_CUDA_WORKERS");
  return v != nullptr ? std::atoi(v) : 0;
}
int nWorkers = workersFromEnvironment();  // below 2: the calling thread runs the whole grid

/// A worker's copies of the allocations it was given and the atomic operations it did.
struct Worker {
  struct View {
    uintptr_t base;
    std::vector<unsigned char> copy;
  };
  struct Op {
    uintptr_t base;
    size_t offset;
    int32_t op;
    uint32_t value;
    int64_t item;
    size_t seq;
  };
  std::deque<View> views;  // a deque: views keep their place as more are added
  std::vector<Op> ops;
};

/// The allocation that holds address (its end included, for an array of no elements).
const std::pair<const uintptr_t, size_t>* allocationOf(uintptr_t a) {
  auto it = allocations.upper_bound(a);
  if (it == allocations.begin()) return nullptr;
  --it;
  return a <= it->first + it->second ? &*it : nullptr;
}

void* workerView(void* context, void* address, bool writable) {
  Worker& w = *static_cast<Worker*>(context);
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  const auto* alloc = allocationOf(a);
  if (alloc == nullptr) return address;  // not device memory: shared as it is
  auto v = std::find_if(w.views.begin(), w.views.end(),
                        [&](const Worker::View& x) { return x.base == alloc->first; });
  if (v == w.views.end()) {
    if (!writable) return address;  // no worker writes it: all read the array itself
    const unsigned char* p = reinterpret_cast<const unsigned char*>(alloc->first);
    w.views.push_back({alloc->first, std::vector<unsigned char>(p, p + alloc->second)});
    v = w.views.end() - 1;
  }
  return v->copy.data() + (a - alloc->first);
}

void workerAtomic(void* context, void* address, int32_t op, uint32_t value, int64_t item) {
  Worker& w = *static_cast<Worker*>(context);
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  for (const Worker::View& v : w.views) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(v.copy.data());
    if (a >= first && a + 4 <= first + v.copy.size()) {
      w.ops.push_back({v.base, a - first, op, value, item, w.ops.size()});
      return;
    }
  }
  std::fprintf(stderr, "fake libcuda: atomic operation outside the arrays of the launch\n");
  std::abort();
}

/// The threads of the workers, kept from launch to launch: the launching thread runs worker 0
/// and hands each other worker to a thread of its own, then waits until all are done.
class WorkerThreads {
 public:
  ~WorkerThreads() { resize(0); }
  /// Runs job(k) for k = 0 .. n - 1, each on a thread of its own, and returns when all are done.
  void run(int n, const std::function<void(int)>& job) {
    if (static_cast<int>(threads_.size()) != n - 1) resize(n - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      pending_ = n - 1;
      ++generation_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
  }

 private:
  void resize(int n) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      ++generation_;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stop_ = false;
    // a thread waits for the first launch after its start, whenever it gets to run
    const uint64_t started = generation_;
    for (int k = 1; k <= n; ++k) threads_.emplace_back([this, k, started] { loop(k, started); });
  }
  void loop(int k, uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      start_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (stop_) return;
      const std::function<void(int)>* job = job_;
      lock.unlock();
      (*job)(k);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool stop_ = false;
};
WorkerThreads workerThreads;

/// Runs the launch on nWorkers threads, each on its own views, and merges the views.
void launchOnWorkers(launcher_t launcher, const uint32_t* geometry, void** params) {
  std::vector<Worker> workers(static_cast<size_t>(nWorkers));
  std::vector<fvc_gpu::worker_hooks> hooks(workers.size());
  for (size_t k = 0; k < workers.size(); ++k)
    hooks[k] = {nWorkers, static_cast<int32_t>(k), &workers[k], &workerView, &workerAtomic};
  workerThreads.run(nWorkers, [&](int k) { launcher(geometry, params, &hooks[static_cast<size_t>(k)]); });
  std::set<uintptr_t> touched;
  for (const Worker& w : workers)
    for (const Worker::View& v : w.views) touched.insert(v.base);
  for (uintptr_t base : touched) {
    unsigned char* mem = reinterpret_cast<unsigned char*>(base);
    const size_t bytes = allocations.at(base);
    const std::vector<unsigned char> before(mem, mem + bytes);
    // plain writes: the last worker first, so that the lowest-numbered one's value stands
    for (size_t k = workers.size(); k-- > 0;) {
      for (const Worker::View& v : workers[k].views) {
        if (v.base != base) continue;
        for (size_t i = 0; i < bytes; i += 4) {
          const size_t n = std::min<size_t>(4, bytes - i);
          if (std::memcmp(v.copy.data() + i, before.data() + i, n) != 0)
            std::memcpy(mem + i, v.copy.data() + i, n);
        }
      }
    }
    // atomic operations: from the value before the launch, in the order of the work items
    std::vector<Worker::Op> ops;
    for (const Worker& w : workers)
      for (const Worker::Op& o : w.ops)
        if (o.base == base) ops.push_back(o);
    std::sort(ops.begin(), ops.end(), [](const Worker::Op& a, const Worker::Op& b) {
      return a.item != b.item ? a.item < b.item : a.seq < b.seq;
    });
    for (const Worker::Op& o : ops) std::memcpy(mem + o.offset, before.data() + o.offset, 4);
    for (const Worker::Op& o : ops) {
      if (o.op == fvc_gpu::atomic_op_min) {
        int32_t cur, v;
        std::memcpy(&cur, mem + o.offset, 4);
        std::memcpy(&v, &o.value, 4);
        if (v < cur) std::memcpy(mem + o.offset, &v, 4);
      } else {
        float cur, v;
        std::memcpy(&cur, mem + o.offset, 4);
        std::memcpy(&v, &o.value, 4);
        cur = cur + v;
        std::memcpy(mem + o.offset, &cur, 4);
      }
    }
  }
}

}  // namespace

extern "C" {

// ---- control of the fake ----------------------------------------------------------------------

void fake_cuda_reset() {
  nWorkers = workersFromEnvironment();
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
/// Runs every later launch on n workers (below 2: on the calling thread alone).
void fake_cuda_set_workers(int n) { nWorkers = n; }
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
  launchers[&fn - functions] = reinterpret_cast<launcher_t>(launcher);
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
  allocations[static_cast<uintptr_t>(*d)] = bytes;
  return 0;
}
int cuMemFree_v2(CUdeviceptr d) {
  allocations.erase(static_cast<uintptr_t>(d));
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
  if (nWorkers > 1) {
    launchOnWorkers(launchers[fn - functions], lastGeometry, params);
  } else {
    launchers[fn - functions](lastGeometry, params, nullptr);
  }
  return 0;
}

}  // extern "C"
