// Device-memory manager: per device row, the table of host arrays mirrored in device memory,
// with the host-modified and device-modified flags that decide which copies a launch or a pull
// makes.  Fields are identified by the exact start address of the host array.
#pragma once

#include <cstdint>

#include "fvc/RAVLEN_FVC_internal.hpp"

namespace fvc {

/// Field index of a host address, -1 when it is not registered; counts a fetch.
int32_t dmmGetHostPointerIndex(int row, const void* hostAddress);
/// Device address of a registered host address, 0 when it is not registered.
CUdeviceptr dmmGetDevicePointer(int row, const void* hostAddress);
/// Register a field (allocate its mirror, copy the host array in); gives its device address.
CUdeviceptr dmmMapField(int row, const char* name, const void* hostAddress, uint64_t byteCount,
                        int32_t* status);
void dmmUnmapField(int row, const void* hostAddress);
void dmmUnmapAllFields(int row);
/// Check the field indices of one launch and fill its argument slots; false at the first
/// unregistered field (index -1).  An index below -1 is an absent array.
bool dmmCheckFields(int row, const int32_t* fieldIndices, void** kernelArguments, int n,
                    const char* entryPointName);
void dmmFlagFieldHostModified(int row, const void* hostAddress);
void dmmFlagFieldsDeviceModified(int row, const int32_t* fieldIndices, int k);
void dmmCopyFieldHtoD(int row, const void* hostAddress);
void dmmCopyFieldDtoH(int row, void* hostAddress);
void dmmCopyHostModifiedFieldsHtoD(int row, const int32_t* fieldIndices, int n);
void dmmCopyAllDeviceModifiedFieldsDtoH(int row);
void dmmCopyFieldsHtoD(int row, const int32_t* fieldIndices, int n);
void dmmCopyFieldsDtoH(int row, const int32_t* fieldIndices, int n);
void dmmResetCounters(int row);
/// The host copies of device-modified fields are poisoned (a test build of the library).
bool poisonStaleHostCopies();
void dmmPrintCounters(int row);

}  // namespace fvc
