// Library frame: device rows, device survey, hardware choice, parameters, initialisation, end
// call and the message queue.
#include "fvc/RAVLEN_FVC.h"

#include <dlfcn.h>
#include <omp.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/dmm.hpp"
#include "fvc/cudaAPI.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

// Each OpenMP thread owns one row, which holds its device, context, kernel module, scratch arrays
// and message queue. Thread 0 surveys the devices, chooses the hardware and stores the parameters;
// then each thread initialises its own row, which on the GPU path loads the kernels and copies the
// stored parameters to the device. The order therefore matters: survey before a GPU choice, and
// both the choice and the parameters before initialisation. Results of the calls are reported
// through status arguments and through text queued on a row, which the caller fetches by number.
Row rows_[kMaxRows];
int32_t hardwareOption_ = FVC_HARDWARE_CPU;
int32_t nUsableCudaDevices_ = 0;
// Entry j of this array and of the next describe the same device: its ordinal in the driver and
// its handle. Only the first nUsableCudaDevices_ entries count.
int32_t gpu_deviceIdsAvail_[kMaxRows] = {};
CUdevice gpu_devicesAvail_[kMaxRows] = {};
// Both addresses stay null until fvcSetParams stores those the caller passes.
const float* fvcNullPtrR_ = nullptr;
const double* fvcNullPtrD_ = nullptr;
CUdeviceptr nullPtr_ = 0;

// Frees host memory only and makes no driver call. Messages come from malloc in addMessage, hence
// free rather than delete.
Row::~Row() {
  for (int32_t i = 0; i < messages_.count(); ++i) std::free(messages_[i]);
  for (int32_t i = 0; i < fields.count(); ++i) std::free(fields.fieldNames_[i]);
  std::free(h_hNew_);
  std::free(h_dZNew_);
}

namespace {

constexpr const char* kModuleFile = "FVC_kernels.ptx";
constexpr const char* kDriverHint = "Check that you have the correct NVIDIA driver installed";

// Parameters as given to fvcSetParams, and the kernel constant each becomes.
struct IntParam {
  const char* name;
  int32_t* hc;
};
struct RealParam {
  const char* name;
  float* hc;
};
// The counts also fix the least length of the blocks passed to fvcSetParams: 8 integers and 34
// reals.
constexpr int kIntParams = 8;
constexpr int kRealParams = 34;
constexpr int kFcor = 11;  // echoed as "fcor_"
// The order of the entries is the order of the caller's integer block, since values are matched to
// names by position alone.
const IntParam intParams[kIntParams] = {{"incl_mslp", &hc_incl_mslp}, {"vert_mesh_typ", &hc_vert_mesh_typ},
                                        {"limiter3", &hc_limiter3},   {"nSed", &hc_nSed},
                                        {"jSed1", &hc_jSed1},         {"nTrace", &hc_nTrace},
                                        {"jTrace1", &hc_jTrace1},     {"bot_drag_model", &hc_bot_drag_model}};
// Matched to the real block by position as well. The g entry must stay first, because sqrtg is
// derived from index 0, and moving fcor means changing kFcor.
const RealParam realParams[kRealParams] = {{"g", &hc_g},
                                           {"rho0", &hc_rho0},
                                           {"sal0", &hc_sal0},
                                           {"temp0", &hc_temp0},
                                           {"hDry", &hc_hDry},
                                           {"hWet", &hc_hWet},
                                           {"h3d", &hc_h3d},
                                           {"theta_bar", &hc_theta_bar},
                                           {"theta_M", &hc_theta_M},
                                           {"theta_S", &hc_theta_S},
                                           {"kappa", &hc_kappa},
                                           {"fcor", &hc_fcor},
                                           {"mslpa", &hc_mslpa},
                                           {"dZmin", &hc_dZmin},
                                           {"alphaR12", &hc_alphaR12},
                                           {"alphaR22", &hc_alphaR22},
                                           {"alphaR32", &hc_alphaR32},
                                           {"alphaR23", &hc_alphaR23},
                                           {"alphaR33", &hc_alphaR33},
                                           {"sedMin", &hc_sedMin},
                                           {"sedMax", &hc_sedMax},
                                           {"hTransp", &hc_hTransp},
                                           {"prandtl_0", &hc_prandtl_0},
                                           {"vert_mix_par_c1", &hc_vert_mix_par_c1},
                                           {"vert_mix_par_c2", &hc_vert_mix_par_c2},
                                           {"nuw", &hc_nuw},
                                           {"wave_par_hmin", &hc_wave_par_hmin},
                                           {"autoweir_hmin", &hc_autoweir_hmin},
                                           {"autoweir_Cw", &hc_autoweir_Cw},
                                           {"autoweir_Ex", &hc_autoweir_Ex},
                                           {"autoweir_a", &hc_autoweir_a},
                                           {"autoweir_b", &hc_autoweir_b},
                                           {"autoweir_Csfmin", &hc_autoweir_Csfmin},
                                           {"alpha_bar", &hc_alpha_bar}};

// The stored copies: the device constants are written from them at initialisation.
int32_t storedInt_[kIntParams] = {};
// Still zero if a device is initialised before fvcSetParams has run. A later fvcSetParams changes
// these copies and the host constants but writes nothing to a device.
float storedReal_[kRealParams] = {};
float storedSqrtg_ = 0.0f;

// The buffer must hold kMessageLen characters; longer text is cut. addMessage copies it, so the
// buffer can be reused at once.
void vqueue(int row, char* buffer, const char* fmt, va_list ap) {
  std::vsnprintf(buffer, kMessageLen, fmt, ap);
  addMessage(row, buffer);
}

// The caller is thread 0; the row-0 set-up calls return at once otherwise.
bool onRowZero() { return omp_get_thread_num() == 0; }

void freeScratch(int row) {
  Row& r = rows_[row];
  // Scratch arrays registered on the GPU path must leave the field table before they are freed.
  for (float** p : {&r.h_hNew_, &r.h_dZNew_}) {
    // A negative index means that the field table does not hold the pointer, as on the CPU path,
    // and there is nothing to unmap.
    if (*p && dmmGetHostPointerIndex(row, *p) >= 0) dmmUnmapField(row, *p);
    std::free(*p);
    *p = nullptr;
  }
}

bool allocScratch(float** p, int32_t n) {
  *p = n > 0 ? static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n))) : nullptr;
  // A count of zero or less succeeds with a null pointer; only a failed malloc for a positive
  // count is an error.
  return n <= 0 || *p;
}

// The driver's code goes only into the message, while the caller's status is FVC_STATUS_DRIVER for
// every such failure.
void driverFailure(int row, CUresult rc, bool withHint, int32_t* status) {
  addMessagef(row, "ERROR %i: Non-CUDA_SUCCESS code returned (%04d)", FVC_STATUS_DRIVER, rc);
  if (withHint) addMessage(row, kDriverHint);
  *status = FVC_STATUS_DRIVER;
}

// Path of the kernel module: the folder of the running program followed by the file name.
bool modulePath(char* out, size_t outLen) {
  char exe[1024];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  // A full buffer may be a cut path, which would name some other folder.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe)) return false;
  // readlink writes no terminating zero. The length test above leaves room for it.
  exe[n] = '\0';
  ssize_t cut = n;
  while (cut > 0 && exe[cut - 1] != '/' && exe[cut - 1] != '\\') --cut;
  // Cutting just behind the last separator keeps it: /opt/run/model becomes /opt/run/, and the
  // module path /opt/run/FVC_kernels.ptx.
  exe[cut] = '\0';
  // snprintf returns the length the full text needs, so a path that does not fit is reported as a
  // failure instead of being used cut short.
  return std::snprintf(out, outLen, "%s%s", exe, kModuleFile) < static_cast<int>(outLen);
}

// GPU part of the initialisation of one row (steps after the scratch arrays).
void initialiseDevice(int row, int32_t nc2, int32_t nc3, int32_t* status) {
  Row& r = rows_[row];
  // Each step runs only if the one before succeeded, so rc keeps the first failure. A CUDA context
  // is current per thread, which is why the thread that will use the row has to make this call
  // itself.
  CUresult rc = drv(&CudaAPI::cuCtxCreate_v2, &r.gpu_context_, 0u, r.gpu_device_);
  if (rc == CUDA_SUCCESS) rc = drv(&CudaAPI::cuCtxSetCurrent, r.gpu_context_);
  size_t freeBytes = 0, totalBytes = 0;
  if (rc == CUDA_SUCCESS) rc = drv(&CudaAPI::cuMemGetInfo_v2, &freeBytes, &totalBytes);
  if (rc != CUDA_SUCCESS) return driverFailure(row, rc, true, status);
  // Shifting right by 20 bits divides by 1048576: 8589934592 bytes are shown as 8192.
  addMessagef(row, "Device %i total GPU memory = %zu Mb, free memory = %zu Mb", r.gpu_device_,
              totalBytes >> 20, freeBytes >> 20);
  addMessagef(row, "Loading module %s", kModuleFile);

  char path[1024 + 32];
  if (!modulePath(path, sizeof path)) {
    addMessagef(row, "ERROR %i: the folder of the running program could not be read from /proc/self/exe",
                FVC_STATUS_DRIVER);
    *status = FVC_STATUS_DRIVER;
    return;
  }
  addMessagef(row, "Full module path: %s", path);
  rc = drv(&CudaAPI::cuModuleLoad, &r.gpu_module_, static_cast<const char*>(path));
  if (rc != CUDA_SUCCESS) return driverFailure(row, rc, true, status);

  // A function handle belongs to the module of one context, so every kernel has a separate handle
  // for each row. A name that the module lacks ends the set-up here.
  for (int k = 0; k < kGpuKernels; ++k) {
    rc = drv(&CudaAPI::cuModuleGetFunction, &gpuKernelHandles_[k][row], r.gpu_module_, gpuKernelNames[k]);
    if (rc != CUDA_SUCCESS) return driverFailure(row, rc, false, status);
  }

  // Device constants: the integers, then g and sqrt(g), then the other reals in block order.
  struct DeviceConstant {
    const char* name;
    const void* value;
  };
  // The extra place is for sqrtg, which is derived and has no entry in the parameter tables.
  DeviceConstant constants[kIntParams + kRealParams + 1];
  int nc = 0;
  for (int i = 0; i < kIntParams; ++i) constants[nc++] = {intParams[i].name, &storedInt_[i]};
  constants[nc++] = {realParams[0].name, &storedReal_[0]};
  constants[nc++] = {"sqrtg", &storedSqrtg_};
  // Starts at 1 because g was already placed, ahead of sqrtg.
  for (int i = 1; i < kRealParams; ++i) constants[nc++] = {realParams[i].name, &storedReal_[i]};
  for (int i = 0; i < nc; ++i) {
    char name[64];
    // The module's globals carry the parameter names with a prefix: hDry is looked up as dc_hDry.
    std::snprintf(name, sizeof name, "dc_%s", constants[i].name);
    CUdeviceptr d = 0;
    size_t bytes = 0;
    rc = drv(&CudaAPI::cuModuleGetGlobal_v2, &d, &bytes, r.gpu_module_, static_cast<const char*>(name));
    if (rc != CUDA_SUCCESS) return driverFailure(row, rc, false, status);
    // Four bytes fit every entry, as each value is an int32_t or a float.
    drv(&CudaAPI::cuMemcpyHtoD_v2, d, constants[i].value, size_t{4});
  }

  // The device block has the size of the row's host block, so the two can be copied whole.
  rc = drv(&CudaAPI::cuMemAlloc_v2, &r.d_dataReductionBlocki_, sizeof r.h_dataReductionBlocki_);
  if (rc != CUDA_SUCCESS) return driverFailure(row, rc, false, status);

  int32_t s1 = FVC_STATUS_OK, s2 = FVC_STATUS_OK;
  // Sizes are in bytes, four for each cell. A negative count becomes 0 before the cast to
  // unsigned, which would otherwise turn it into a huge size.
  dmmMapField(row, "hNew", r.h_hNew_, uint64_t{4} * static_cast<uint64_t>(nc2 > 0 ? nc2 : 0), &s1);
  dmmMapField(row, "dZNew", r.h_dZNew_, uint64_t{4} * static_cast<uint64_t>(nc3 > 0 ? nc3 : 0), &s2);
  // The failure here comes from the field mapping and not from a driver call of this function, so
  // the message shows code 0000.
  if (s1 > 0 || s2 > 0) return driverFailure(row, CUDA_SUCCESS, false, status);

  // Done after the two mappings, so that the counters start afresh once the set-up is complete.
  dmmResetCounters(row);
  *status = FVC_STATUS_OK;
}

// Shared by all threads, so the refusal is printed once in the life of the process.
std::atomic<bool> reportedForeignThread{false};

}  // namespace

// The OpenMP thread number is the row index. Callers must test for -1 before they touch rows_, as
// a thread beyond the last row has none.
int callerRow() {
  const int t = omp_get_thread_num();
  if (t >= 0 && t < kMaxRows) return t;
  // exchange returns the old value, so exactly one thread prints even if several arrive together.
  // The text goes to stderr because a refused thread has no message queue.
  if (!reportedForeignThread.exchange(true)) {
    std::fprintf(stderr, "FVC: calls from OpenMP thread %i are refused; the library serves threads 0 to %i\n",
                 t, kMaxRows - 1);
  }
  return -1;
}

// The queue owns the copy once add succeeds; otherwise it is freed here. If memory runs out the
// message is dropped without an error. The row prefix takes up part of kMessageLen, so very long
// text loses its end.
void addMessage(int row, const char* text) {
  char* buffer = static_cast<char*>(std::malloc(kMessageLen));
  if (!buffer) return;
  std::snprintf(buffer, kMessageLen, "FVC[%i]: %s", row, text);
  if (!rows_[row].messages_.add(buffer)) std::free(buffer);
}

void addMessagef(int row, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vqueue(row, rows_[row].currentMessage_, fmt, ap);
  va_end(ap);
}

// Formats into a buffer of its own, so that such a message leaves the text in currentMessage_
// alone.
void dmmMessagef(int row, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vqueue(row, rows_[row].dmmMsg_, fmt, ap);
  va_end(ap);
}

}  // namespace fvc

using namespace fvc;

extern "C" {

// Called from any thread but 0, this returns with the three outputs unchanged.
void fvcDLLVersion(int32_t* major, int32_t* minor, int32_t* patch) {
  if (!onRowZero()) return;
  *major = RAVLEN_FVC_VERSION_MAJOR;
  *minor = RAVLEN_FVC_VERSION_MINOR;
  *patch = RAVLEN_FVC_VERSION_PATCH;
  addMessagef(0, "RAVLEN FVC library version %i.%i.%i", *major, *minor, *patch);
}

void fvcCheckGPUs(int32_t* count) {
  if (!onRowZero()) return;
  // The list is rebuilt from the start on each call. The early returns below leave it empty and
  // the count at 0.
  nUsableCudaDevices_ = 0;
  *count = 0;
  if (!loadCudaAPI()) {
    addMessage(0, "Unable to load cuda libraries. Check that you have NVidia GPU driver installed.\n");
    return;
  }
  addMessagef(0, "Opened CUDA driver library %s", cudaLibraryName_);
  addMessage(0, "Interrogating CUDA enabled GPUs");
  if (drv(&CudaAPI::cuInit, 0u) != CUDA_SUCCESS) {
    addMessagef(0, "ERROR %i: Non-CUDA_SUCCESS code returned", FVC_STATUS_DRIVER);
    addMessage(0, kDriverHint);
    return;
  }
  // If the count query fails, nDevices stays 0 and the loop is skipped.
  int version = 0, nDevices = 0;
  drv(&CudaAPI::cuDriverGetVersion, &version);
  drv(&CudaAPI::cuDeviceGetCount, &nDevices);
  addMessagef(0, "CUDA driver version = %i", version);
  addMessagef(0, "Found %i CUDA enabled device(s)", nDevices);
  for (int i = 0; i < nDevices; ++i) {
    CUdevice device = 0;
    char name[256] = {};
    int major = 0, minor = 0;
    drv(&CudaAPI::cuDeviceGet, &device, i);
    drv(&CudaAPI::cuDeviceGetName, static_cast<char*>(name), static_cast<int>(sizeof name), device);
    name[sizeof name - 1] = '\0';
    drv(&CudaAPI::cuDeviceGetAttribute, &major, CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR, device);
    drv(&CudaAPI::cuDeviceGetAttribute, &minor, CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, device);
    addMessagef(0, "Device %i, %s, has compute capability = %i.%i", i, name, major, minor);
    // Refuses 1.0 and 1.1 only; 1.2 passes, and so does 2.0, because the minor number matters only
    // for major 1.
    if (major == 1 && minor <= 1) {
      addMessage(0, "Compute capability of 1.2 or higher is required - skipping device");
    } else if (nUsableCudaDevices_ < kMaxRows) {
      // Slots are filled without gaps, so slot and ordinal can differ: if device 0 is skipped,
      // device 1 takes slot 0.
      gpu_deviceIdsAvail_[nUsableCudaDevices_] = i;
      gpu_devicesAvail_[nUsableCudaDevices_] = device;
      ++nUsableCudaDevices_;
      addMessagef(0, "Adding device %i to list of available CUDA devices", i);
    } else {
      addMessagef(0, "Maximum number of devices reached, device %i not added", i);
    }
  }
  *count = nUsableCudaDevices_;
}

void fvcSetHardware(const int32_t* option, const int32_t* count, const int32_t* deviceNumbers,
                    int32_t* status) {
  if (!onRowZero()) return;
  // Every row is cleared, whichever rows the new choice will use. Scratch arrays and reduction
  // blocks come back only with the next fvcInitialiseGPU.
  for (int row = 0; row < kMaxRows; ++row) {
    freeScratch(row);
    if (rows_[row].d_dataReductionBlocki_) drv(&CudaAPI::cuMemFree_v2, rows_[row].d_dataReductionBlocki_);
    // Zero marks the block as released, so that fvcFinalise does not free it a second time.
    rows_[row].d_dataReductionBlocki_ = 0;
  }
  // Stored before any test: a bad option stays set and makes every entry point do nothing.
  hardwareOption_ = *option;
  if (*count < 1) {
    addMessagef(0, "ERROR %i: CPU Threads / GPUs must be > 0", FVC_STATUS_OTHER);
    *status = FVC_STATUS_OTHER;
    return;
  }
  if (*option == FVC_HARDWARE_CPU) {
    if (*count == 1) {
      addMessagef(0, "Hardware option = CPU, CPU Threads = %i", 1);
      *status = FVC_STATUS_OK;
    } else {
      addMessagef(0, "ERROR %i: RAVLEN FVC currently only supports running on one CPU Thread",
                  FVC_STATUS_HARDWARE);
      *status = FVC_STATUS_HARDWARE;
    }
    return;
  }
  if (*option == FVC_HARDWARE_GPU) {
    addMessage(0, "Hardware option = GPU");
    if (poisonStaleHostCopies()) addMessage(0, "Host copies of fields changed on the device are poisoned until pulled");
    // The survey never lists more than kMaxRows devices, so passing this test also keeps the row
    // index k below within rows_.
    if (*count > nUsableCudaDevices_) {
      addMessagef(0, "ERROR %i: number devices requested, %i, exceeds nCudaDevices, %i.", FVC_STATUS_HARDWARE,
                  *count, nUsableCudaDevices_);
      *status = FVC_STATUS_HARDWARE;
      return;
    }
    // The k-th requested device goes to row k, and so to thread k. With devices 0 and 2 available,
    // a request for device 2 alone finds slot 1 and assigns it to row 0. Rows assigned before a
    // failed request keep their new device.
    for (int k = 0; k < *count; ++k) {
      int found = -1;
      for (int j = 0; j < nUsableCudaDevices_ && found < 0; ++j) {
        if (gpu_deviceIdsAvail_[j] == deviceNumbers[k]) found = j;
      }
      if (found < 0) {
        addMessagef(0, "ERROR %i: Requested device %i not found in available device list",
                    FVC_STATUS_NO_DEVICE, deviceNumbers[k]);
        *status = FVC_STATUS_NO_DEVICE;
        return;
      }
      rows_[k].gpu_device_ = gpu_devicesAvail_[found];
      addMessagef(0, "Requested device %i found in available device list", deviceNumbers[k]);
    }
    *status = FVC_STATUS_OK;
    return;
  }
  addMessagef(0, "ERROR %i: unkown hardware option = %i", FVC_STATUS_OTHER, *option);
  *status = FVC_STATUS_OTHER;
}

// Both blocks are read by position in the order of the parameter tables. The values are stored,
// echoed to the queue and then written to the host constants; a device receives them in
// initialiseDevice.
void fvcSetParams(const int32_t* integerBlock, const float* realBlock, const float* absentReal,
                  const double* absentDouble, int32_t* status) {
  if (!onRowZero()) return;
  for (int i = 0; i < kIntParams; ++i) {
    storedInt_[i] = integerBlock[i];
    addMessagef(0, "%s = %i", intParams[i].name, storedInt_[i]);
  }
  for (int i = 0; i < kRealParams; ++i) {
    storedReal_[i] = realBlock[i];
    addMessagef(0, "%s = %f", i == kFcor ? "fcor_" : realParams[i].name, static_cast<double>(storedReal_[i]));
    // Index 0 is g. The root is taken once here, so host and device use the same rounded value.
    if (i == 0) storedSqrtg_ = std::sqrt(storedReal_[0]);
  }
  fvcNullPtrR_ = absentReal;
  fvcNullPtrD_ = absentDouble;
  // These constants are shared by all threads, whereas the scratch arrays and messages belong to a
  // row.
  for (int i = 0; i < kIntParams; ++i) *intParams[i].hc = storedInt_[i];
  for (int i = 0; i < kRealParams; ++i) *realParams[i].hc = storedReal_[i];
  hc_sqrtg = storedSqrtg_;
  *status = FVC_STATUS_OK;
}

void fvcInitialiseGPU(const int32_t* nc2, const int32_t* nc3, int32_t* status) {
  const int row = callerRow();
  if (row < 0) {
    *status = FVC_STATUS_OTHER;
    return;
  }
  Row& r = rows_[row];
  // Releasing the old arrays first lets the call be repeated with other cell counts without
  // leaking them.
  freeScratch(row);
  if (!allocScratch(&r.h_hNew_, *nc2) || !allocScratch(&r.h_dZNew_, *nc3)) {
    // If only the second allocation failed, the first array is still held and is given back here.
    freeScratch(row);
    addMessagef(row, "ERROR %i: host memory allocation of the scratch arrays (%i and %i cells) failed",
                FVC_STATUS_OTHER, *nc2, *nc3);
    *status = FVC_STATUS_OTHER;
    return;
  }
  // The host arrays are all that the CPU path needs. An unknown option also ends here with an OK
  // status, since only the GPU option goes on to the driver.
  if (hardwareOption_ != FVC_HARDWARE_GPU) {
    *status = FVC_STATUS_OK;
    return;
  }
  initialiseDevice(row, *nc2, *nc3, status);
}

void fvcPreRun(int32_t* status) { *status = FVC_STATUS_OK; }

void fvcFinalise(void) {
  const int row = callerRow();
  if (row < 0) return;
  Row& r = rows_[row];
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    freeScratch(row);
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    // The order is the reverse of the set-up: fields and the reduction block go while their
    // context still exists, then the module, then the context.
    dmmUnmapAllFields(row);
    if (r.d_dataReductionBlocki_) drv(&CudaAPI::cuMemFree_v2, r.d_dataReductionBlocki_);
    r.d_dataReductionBlocki_ = 0;
    std::printf("Unloading module\n");
    std::printf(drv(&CudaAPI::cuModuleUnload, r.gpu_module_) == CUDA_SUCCESS ? "    done\n" : "    error!\n");
    std::printf("Destroying context\n");
    std::printf(drv(&CudaAPI::cuCtxDestroy_v2, r.gpu_context_) == CUDA_SUCCESS ? "    done\n"
                                                                               : "    error!\n");
    r.gpu_module_ = nullptr;
    r.gpu_context_ = nullptr;
    // The handles pointed into the module just unloaded, so this row's entry is cleared for every
    // kernel.
    for (int k = 0; k < kGpuKernels; ++k) gpuKernelHandles_[k][row] = nullptr;
    unloadCudaAPI();
    hardwareOption_ = FVC_HARDWARE_CPU;
  }
}

void fvcGetMessageCount(int32_t* count) {
  const int row = callerRow();
  *count = row < 0 ? 0 : rows_[row].messages_.count();
}

// Messages are numbered from 1. The text is padded with blanks to kMessageLen and has no
// terminating zero, so the caller's buffer must hold that many characters. A number out of range
// or a refused thread gives blanks only.
void fvcGetMessage(const int32_t* number, char* text) {
  std::memset(text, ' ', kMessageLen);
  const int row = callerRow();
  if (row < 0 || *number < 1 || *number > rows_[row].messages_.count()) return;
  const char* m = rows_[row].messages_[*number - 1];
  std::memcpy(text, m, strnlen(m, kMessageLen));
}

void fvcClearMessages(void) {
  const int row = callerRow();
  if (row < 0) return;
  GrowList<char*>& q = rows_[row].messages_;
  // The list holds bare pointers, so the texts are freed before it is emptied. Texts already
  // fetched are copies and remain valid.
  for (int32_t i = 0; i < q.count(); ++i) std::free(q[i]);
  q.clear();
}

}  // extern "C"
