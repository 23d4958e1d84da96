/*
 * Keeps registered host arrays mirrored in device memory and moves data between the two sides.
 * Each row has six parallel lists, and one index k stands for the same field in all of them; they
 * stay sorted by host address because the lookup depends on it. Registration allocates the mirror
 * and copies the array in, after which two flags per field record which side has changed.
 * Selective pushes and pulls read these flags, and a copy in either direction clears both. The
 * exported functions at the end find the caller's row and pass the work on only when the GPU is
 * the chosen hardware.
 */
#include "fvc/dmm.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "fvc/RAVLEN_FVC.h"

// A copy of the library built for the tests links a definition of this that returns true: the
// host copy of a field is then overwritten with all-ones bytes (NaN as a real, -1 as an integer)
// whenever a kernel changes its device copy, until a pull brings the device values back.  A host
// routine that reads a field the device owns without pulling it first then fails loudly instead
// of computing from a stale copy.  The library itself leaves the reference unresolved.
extern "C" __attribute__((weak)) bool fvc_poison_stale_host_copies();

namespace fvc {

// The address test must come first: an undefined weak function has a null address, and calling it
// would jump there.
bool poisonStaleHostCopies() { return &fvc_poison_stale_host_copies != nullptr && fvc_poison_stale_host_copies(); }

namespace {

// Addresses are compared as integers because C++ leaves the result of < unspecified for pointers
// into different arrays.
uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void* devAsPointer(CUdeviceptr d) { return reinterpret_cast<void*>(static_cast<uintptr_t>(d)); }

void countFetch(int row, int32_t index) {
  // Diagnostics only; tables beyond the counters' reach are simply not counted.
  if (index < kFetchCounters) ++rows_[row].dmmGetHostPointerIndexCounter_[index];
}

// Copy one field whole; the flags are the caller's business.
void copyHtoD(FieldTable& t, int32_t k) {
  drv(&CudaAPI::cuMemcpyHtoD_v2, t.fieldDevicePointers_[k], t.fieldHostPointers_[k],
      static_cast<size_t>(t.fieldNumBytes_[k]));
}

void copyDtoH(FieldTable& t, int32_t k) {
  // The table holds the host pointers as const, but a pull has to write through them into the
  // caller's array.
  drv(&CudaAPI::cuMemcpyDtoH_v2, const_cast<void*>(t.fieldHostPointers_[k]), t.fieldDevicePointers_[k],
      static_cast<size_t>(t.fieldNumBytes_[k]));
}

// The pull rule for one registered field: only a device-modified field is copied back.
void pullIfDeviceModified(int row, int32_t k) {
  // When both flags are set the device copy wins: a warning is printed and the host's changes are
  // overwritten.
  FieldTable& t = rows_[row].fields;
  if (!t.fieldDeviceModified_[k]) return;
  if (t.fieldHostModified_[k]) {
    dmmMessagef(row,
                "WARNING: When pulling field %s from device[%i], it is currently flagged as modified on both "
                "host and device",
                t.fieldNames_[k], row);
    // After the copy the two sides agree, so a host flag left set would only cause a needless push
    // later.
    t.fieldHostModified_[k] = 0;
  }
  t.fieldDeviceModified_[k] = 0;
  copyDtoH(t, k);
}

// Field index of a host address for the named operation; an address that is not registered is
// reported ("<operation>: Field <address> not mapped on device[<row>]") and gives -1.
int32_t mappedIndex(int row, const void* hostAddress, const char* operation) {
  const int32_t k = dmmGetHostPointerIndex(row, hostAddress);
  if (k < 0) dmmMessagef(row, "%s: Field %p not mapped on device[%i]", operation, hostAddress, row);
  return k;
}

// Releases what the table owns for one field, the name copy and the device memory; the host array
// stays the caller's. The slots still hold the old values afterwards, so the caller must erase or
// clear them.
void freeEntry(FieldTable& t, int32_t k) {
  std::free(t.fieldNames_[k]);
  drv(&CudaAPI::cuMemFree_v2, t.fieldDevicePointers_[k]);
}

}  // namespace

int32_t dmmGetHostPointerIndex(int row, const void* hostAddress) {
  FieldTable& t = rows_[row].fields;
  const int32_t n = t.count();
  if (n == 0) return -1;
  const uintptr_t sought = addr(hostAddress);
  // Entry 0 needs its own test, since the search below looks only at base + step, which is at
  // least 1.
  if (addr(t.fieldHostPointers_[0]) == sought) {
    countFetch(row, 0);
    return 0;
  }
  // Stepped search on the ascending table: strides of 64 as far as needed, then halving.
  int32_t base = 0;
  // If the address is in the table, it lies above base at every step. With 100 fields and the
  // sought one at index 70, stride 64 moves base to 64, strides 32, 16 and 8 overshoot at 96, 80
  // and 72, stride 4 moves base to 68, and stride 2 hits 70. An address inside an array, but not
  // at its start, matches nothing and gives -1.
  for (int32_t step = 64; step >= 1; step /= 2) {
    while (base + step < n) {
      const uintptr_t a = addr(t.fieldHostPointers_[base + step]);
      if (a == sought) {
        countFetch(row, base + step);
        return base + step;
      }
      if (sought < a) break;
      base += step;
    }
  }
  return -1;
}

CUdeviceptr dmmGetDevicePointer(int row, const void* hostAddress) {
  const int32_t k = dmmGetHostPointerIndex(row, hostAddress);
  return k >= 0 ? rows_[row].fields.fieldDevicePointers_[k] : 0;
}

// Takes the name copy, the device memory and the list room in turn, and each failure gives back
// what was taken before it, so the table changes only once everything is at hand.
CUdeviceptr dmmMapField(int row, const char* name, const void* hostAddress, uint64_t byteCount,
                        int32_t* status) {
  FieldTable& t = rows_[row].fields;
  const int32_t existing = dmmGetHostPointerIndex(row, hostAddress);
  // Registering the same address again is not an error: the first entry stays as it is, and the
  // new name and byte count are ignored.
  if (existing >= 0) {
    dmmMessagef(row, "device[%i] field %s host pointer %p already registered under name %s", row, name,
                hostAddress, t.fieldNames_[existing]);
    *status = FVC_STATUS_OK;
    return t.fieldDevicePointers_[existing];
  }
  // Names are NUL-terminated by the caller; a copy is kept within a message field in any case.
  char* nameCopy = strndup(name ? name : "", kMessageLen - 1);
  CUdeviceptr d = 0;
  const CUresult rc = drv(&CudaAPI::cuMemAlloc_v2, &d, static_cast<size_t>(byteCount));
  // Either allocation may have failed here; free accepts a null name, while the device memory is
  // released only if it was obtained.
  if (rc != CUDA_SUCCESS || !nameCopy) {
    std::free(nameCopy);
    if (rc == CUDA_SUCCESS) drv(&CudaAPI::cuMemFree_v2, d);
    dmmMessagef(row, "ERROR %i: GPU memory allocation on device %i failed with code %i",
                FVC_STATUS_DEVICE_MEMORY, row, rc);
    *status = FVC_STATUS_DEVICE_MEMORY;
    return 0;
  }
  drv(&CudaAPI::cuMemcpyHtoD_v2, d, hostAddress, static_cast<size_t>(byteCount));

  // Room in all six lists first, so that a failed growth leaves the table consistent.
  const bool room = t.fieldNames_.reserveOne() && t.fieldHostPointers_.reserveOne() &&
                    t.fieldDevicePointers_.reserveOne() && t.fieldNumBytes_.reserveOne() &&
                    t.fieldHostModified_.reserveOne() && t.fieldDeviceModified_.reserveOne();
  if (!room) {
    std::free(nameCopy);
    drv(&CudaAPI::cuMemFree_v2, d);
    dmmMessagef(row, "ERROR %i: host memory for the field table of device[%i] exhausted", FVC_STATUS_OTHER,
                row);
    *status = FVC_STATUS_OTHER;
    return 0;
  }
  // The new entry goes before the first one with a higher address, which keeps the order the
  // search needs: 0x200 goes to position 1 between 0x100 and 0x300. Entries from there on move up
  // by one, so field indices looked up earlier may no longer fit.
  int32_t pos = 0;
  while (pos < t.count() && addr(t.fieldHostPointers_[pos]) < addr(hostAddress)) ++pos;
  t.fieldNames_.insert(pos, nameCopy);
  t.fieldHostPointers_.insert(pos, hostAddress);
  t.fieldDevicePointers_.insert(pos, d);
  t.fieldNumBytes_.insert(pos, byteCount);
  // Both flags start clear because the mirror has just been filled from the host array.
  t.fieldHostModified_.insert(pos, 0);
  t.fieldDeviceModified_.insert(pos, 0);
  *status = FVC_STATUS_OK;
  return d;
}

// Nothing is copied back, so device changes that are still wanted must be pulled first. Later
// entries move down by one, which makes indices held for them stale.
void dmmUnmapField(int row, const void* hostAddress) {
  FieldTable& t = rows_[row].fields;
  const int32_t k = dmmGetHostPointerIndex(row, hostAddress);
  if (k < 0) {
    dmmMessagef(row, "device[%i] dmmUnmapField: Field %p not mapped to device", row, hostAddress);
    return;
  }
  // This must precede the erasures, as it reads the name and device address from slot k.
  freeEntry(t, k);
  t.fieldNames_.erase(k);
  t.fieldHostPointers_.erase(k);
  t.fieldDevicePointers_.erase(k);
  t.fieldNumBytes_.erase(k);
  t.fieldHostModified_.erase(k);
  t.fieldDeviceModified_.erase(k);
}

void dmmUnmapAllFields(int row) {
  FieldTable& t = rows_[row].fields;
  for (int32_t k = 0; k < t.count(); ++k) freeEntry(t, k);
  t.fieldNames_.clear();
  t.fieldHostPointers_.clear();
  t.fieldDevicePointers_.clear();
  t.fieldNumBytes_.clear();
  t.fieldHostModified_.clear();
  t.fieldDeviceModified_.clear();
}

// Each argument slot receives the address of a value, not the value itself, as cuLaunchKernel
// expects. These addresses point into the table, so no field may be registered or removed before
// the launch has read them. For indices {5, -2, -1}, slot 0 points to the device address of field
// 5, slot 1 to nullPtr_, and the third is reported as field 2 and ends the check.
bool dmmCheckFields(int row, const int32_t* fieldIndices, void** kernelArguments, int n,
                    const char* entryPointName) {
  FieldTable& t = rows_[row].fields;
  for (int k = 0; k < n; ++k) {
    const int32_t idx = fieldIndices[k];
    if (idx == -1) {
      dmmMessagef(row,
                  "ERROR %i: Field %i supplied to %s() on device[%i] not registered "
                  "*************************************************",
                  FVC_STATUS_OTHER, k, entryPointName, row);
      return false;
    }
    kernelArguments[k] =
        idx < -1 ? static_cast<void*>(&nullPtr_) : static_cast<void*>(&t.fieldDevicePointers_[idx]);
  }
  return true;
}

void dmmFlagFieldHostModified(int row, const void* hostAddress) {
  FieldTable& t = rows_[row].fields;
  const int32_t k = mappedIndex(row, hostAddress, "dmmFlagFieldHostModified");
  if (k < 0) return;
  // A conflict is only reported here and both flags stay set; the next copy settles it, a push in
  // favour of the host and a pull in favour of the device.
  if (t.fieldDeviceModified_[k]) {
    dmmMessagef(row,
                "WARNING: When flagging field %s as modified on host, it is currently flagged as modified on "
                "device[%i]",
                t.fieldNames_[k], row);
  }
  t.fieldHostModified_[k] = 1;
}

// Here k is the number of indices. With poisoning on, the host bytes are destroyed, so host
// changes must have been pushed before this call.
void dmmFlagFieldsDeviceModified(int row, const int32_t* fieldIndices, int k) {
  FieldTable& t = rows_[row].fields;
  const bool poison = poisonStaleHostCopies();
  for (int i = 0; i < k; ++i) {
    const int32_t f = fieldIndices[i];
    if (f < 0) continue;
    t.fieldDeviceModified_[f] = 1;
    if (poison) std::memset(const_cast<void*>(t.fieldHostPointers_[f]), 0xFF, static_cast<size_t>(t.fieldNumBytes_[f]));
  }
}

// Pushes whether or not the host flag is set, and device changes not yet pulled are overwritten.
void dmmCopyFieldHtoD(int row, const void* hostAddress) {
  FieldTable& t = rows_[row].fields;
  const int32_t k = mappedIndex(row, hostAddress, "dmmCopyFieldHtoD");
  if (k < 0) return;
  if (t.fieldDeviceModified_[k]) {
    dmmMessagef(row,
                "WARNING: When pushing field %s to device[%i], it is currently flagged as modified on device",
                t.fieldNames_[k], row);
    t.fieldDeviceModified_[k] = 0;
  }
  t.fieldHostModified_[k] = 0;
  // The first four bytes read as an integer: a field shorter than that shows what it has.
  int32_t first = 0;
  std::memcpy(&first, hostAddress, t.fieldNumBytes_[k] < 4 ? static_cast<size_t>(t.fieldNumBytes_[k]) : 4);
  std::printf(
      "dmmCopyFieldHtoD: Pushing field %s (hostPointer = %p, devicePointer = %p, size = %zi bytes) to "
      "device[%i]\n",
      t.fieldNames_[k], hostAddress, devAsPointer(t.fieldDevicePointers_[k]),
      static_cast<ssize_t>(t.fieldNumBytes_[k]), row);
  // The bytes are shown as an integer whatever the field's type, so a float array starting with
  // 1.0 prints 1065353216.
  std::printf("hostPointer[0] = %i\n", first);
  copyHtoD(t, k);
}

void dmmCopyFieldDtoH(int row, void* hostAddress) {
  const int32_t k = mappedIndex(row, hostAddress, "dmmCopyFieldDtoH");
  if (k < 0) return;
  pullIfDeviceModified(row, k);
}

void dmmCopyHostModifiedFieldsHtoD(int row, const int32_t* fieldIndices, int n) {
  FieldTable& t = rows_[row].fields;
  for (int i = 0; i < n; ++i) {
    const int32_t k = fieldIndices[i];
    // Absent arrays have negative indices and must be skipped before the flag list is read.
    if (k < 0 || !t.fieldHostModified_[k]) continue;
    if (t.fieldDeviceModified_[k]) {
      dmmMessagef(row,
                  "WARNING: When pushing field %s to device[%i], it is currently flagged as modified on both "
                  "host and device",
                  t.fieldNames_[k], row);
      // The host copy wins here, the reverse of a pull; a device flag left set would make the next
      // pull copy the same values back.
      t.fieldDeviceModified_[k] = 0;
    }
    t.fieldHostModified_[k] = 0;
    copyHtoD(t, k);
  }
}

void dmmCopyAllDeviceModifiedFieldsDtoH(int row) {
  for (int32_t k = 0; k < rows_[row].fields.count(); ++k) pullIfDeviceModified(row, k);
}

// Copies regardless of the flags and without a warning, so unpulled device changes to these fields
// are lost.
void dmmCopyFieldsHtoD(int row, const int32_t* fieldIndices, int n) {
  FieldTable& t = rows_[row].fields;
  for (int i = 0; i < n; ++i) {
    const int32_t k = fieldIndices[i];
    if (k < 0) continue;
    t.fieldHostModified_[k] = 0;
    t.fieldDeviceModified_[k] = 0;
    copyHtoD(t, k);
  }
}

// Unlike pullIfDeviceModified, this also copies fields the device has not changed, and it silently
// overwrites host changes that were not pushed.
void dmmCopyFieldsDtoH(int row, const int32_t* fieldIndices, int n) {
  FieldTable& t = rows_[row].fields;
  for (int i = 0; i < n; ++i) {
    const int32_t k = fieldIndices[i];
    if (k < 0) continue;
    t.fieldHostModified_[k] = 0;
    t.fieldDeviceModified_[k] = 0;
    copyDtoH(t, k);
  }
}

void dmmResetCounters(int row) {
  std::memset(rows_[row].dmmGetHostPointerIndexCounter_, 0,
              sizeof(rows_[row].dmmGetHostPointerIndexCounter_));
}

// Counts belong to table positions, not to fields, so they match the printed names only if no
// field was registered or removed since the last reset.
void dmmPrintCounters(int row) {
  FieldTable& t = rows_[row].fields;
  for (int32_t k = 0; k < t.count() && k < kFetchCounters; ++k) {
    std::printf("device[%i] field index %s fetched %i times\n", row, t.fieldNames_[k],
                rows_[row].dmmGetHostPointerIndexCounter_[k]);
  }
}

}  // namespace fvc

// Exported registration, flag and transfer calls: thin wrappers that act on the GPU path only.

namespace {

// On the CPU path nothing is registered and *status keeps the value the caller gave it.
void registerField(const char* name, const void* hostArray, const uint64_t* byteCount, int32_t* status) {
  const int row = fvc::callerRow();
  if (row < 0) {
    *status = FVC_STATUS_OTHER;
    return;
  }
  if (fvc::hardwareOption_ == FVC_HARDWARE_GPU) fvc::dmmMapField(row, name, hostArray, *byteCount, status);
}

void flagHostModified(const void* hostArray) {
  const int row = fvc::callerRow();
  if (row >= 0 && fvc::hardwareOption_ == FVC_HARDWARE_GPU) fvc::dmmFlagFieldHostModified(row, hostArray);
}

// An address that was never registered produces a message from the called function, but the caller
// gets no status.
void push(const void* hostArray) {
  const int row = fvc::callerRow();
  if (row >= 0 && fvc::hardwareOption_ == FVC_HARDWARE_GPU) fvc::dmmCopyFieldHtoD(row, hostArray);
}

void pull(void* hostArray) {
  const int row = fvc::callerRow();
  if (row >= 0 && fvc::hardwareOption_ == FVC_HARDWARE_GPU) fvc::dmmCopyFieldDtoH(row, hostArray);
}

}  // namespace

extern "C" {

// The I, L, R and D variants differ only in the declared pointer type; the size comes from
// *byteCount, which is in bytes, so 1000 doubles need 8000.
void fvcRegisterFieldI(const char* name, int32_t* hostArray, const uint64_t* byteCount, int32_t* status) {
  registerField(name, hostArray, byteCount, status);
}
void fvcRegisterFieldL(const char* name, int32_t* hostArray, const uint64_t* byteCount, int32_t* status) {
  registerField(name, hostArray, byteCount, status);
}
void fvcRegisterFieldR(const char* name, float* hostArray, const uint64_t* byteCount, int32_t* status) {
  registerField(name, hostArray, byteCount, status);
}
void fvcRegisterFieldD(const char* name, double* hostArray, const uint64_t* byteCount, int32_t* status) {
  registerField(name, hostArray, byteCount, status);
}

void fvcFlagFieldHostModifiedI(int32_t* hostArray) { flagHostModified(hostArray); }
void fvcFlagFieldHostModifiedL(int32_t* hostArray) { flagHostModified(hostArray); }
void fvcFlagFieldHostModifiedR(float* hostArray) { flagHostModified(hostArray); }
void fvcFlagFieldHostModifiedD(double* hostArray) { flagHostModified(hostArray); }

void fvcPushFieldI(int32_t* hostArray) { push(hostArray); }
void fvcPushFieldL(int32_t* hostArray) { push(hostArray); }
void fvcPushFieldR(float* hostArray) { push(hostArray); }
void fvcPushFieldD(double* hostArray) { push(hostArray); }

// These copy only if the field is flagged as device-modified, so repeating a pull costs just the
// lookup.
void fvcPullFieldI(int32_t* hostArray) { pull(hostArray); }
void fvcPullFieldL(int32_t* hostArray) { pull(hostArray); }
void fvcPullFieldR(float* hostArray) { pull(hostArray); }
void fvcPullFieldD(double* hostArray) { pull(hostArray); }

void fvcPullAll(void) {
  const int row = fvc::callerRow();
  if (row >= 0 && fvc::hardwareOption_ == FVC_HARDWARE_GPU) fvc::dmmCopyAllDeviceModifiedFieldsDtoH(row);
}

}  // extern "C"
