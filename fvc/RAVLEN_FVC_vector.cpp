// Vector entry points: fills, copies, strided copies, scaled sums, bounds, NaN search, and the
// packing of field subsets through index lists.
#include <cstdio>

#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

extern "C" {

// The scalars first and last go to the kernel as they are, while rangeCount only sizes the launch.
// The kernel must therefore apply the offset of first itself.
void fvcVectorSetI(int32_t* a, const int32_t* value, const int32_t* first, const int32_t* last) {
  dispatch("fvcVectorSetI", GpuKernel::vector_setI, {a}, 1, {value, first, last}, rangeCount(*first, *last),
           [&] { cpu_vector_setI(a, *value, *first, *last); });
}

// Forwards to the integer fill, so the entry name handed to the dispatch is fvcVectorSetI even for
// calls made here.
void fvcVectorSetL(int32_t* a, const int32_t* value, const int32_t* first, const int32_t* last) {
  fvcVectorSetI(a, value, first, last);
}

// Needs its own kernel beside the integer fill because the value is read as a float.
void fvcVectorSetR(float* a, const float* value, const int32_t* first, const int32_t* last) {
  dispatch("fvcVectorSetR", GpuKernel::vector_setR, {a}, 1, {value, first, last}, rangeCount(*first, *last),
           [&] { cpu_vector_setR(a, *value, *first, *last); });
}

// The launch is sized by the positions from first to last, not multiplied by stride, as one
// component is set per position.
void fvcVectorSetStrideR(float* a, const float* value, const int32_t* first, const int32_t* last,
                         const int32_t* component, const int32_t* stride) {
  dispatch("fvcVectorSetStrideR", GpuKernel::vector_set_strideR, {a}, 1,
           {value, first, last, component, stride}, rangeCount(*first, *last),
           [&] { cpu_vector_set_strideR(a, *value, *first, *last, *component, *stride); });
}

// The destination comes before the source, since the leading array is the one flagged as written.
void fvcVectorCopy(float* dst, const float* src, const int32_t* first, const int32_t* last) {
  dispatch("fvcVectorCopy", GpuKernel::vector_copy, {dst, src}, 1, {first, last}, rangeCount(*first, *last),
           [&] { cpu_vector_copy(dst, src, *first, *last); });
}

// Chooses between two kernels by nu and so carries its own copy of the hardware branches. An nu
// other than 1 or 2 copies nothing, prints a message and returns normally, so the caller gets no
// error value and dst keeps its contents.
void fvcVectorCopyStride(float* dst, const float* src, const int32_t* first, const int32_t* last,
                         const int32_t* componentDst, const int32_t* componentSrc, const int32_t* nu,
                         const int32_t* strideDst, const int32_t* strideSrc) {
  static constexpr const char* name = "fvcVectorCopyStride";
  const int row = callerRow();
  if (row < 0) return;
  // Worked out once, because both the launch and the closing message depend on it.
  const bool supported = *nu == 1 || *nu == 2;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // Two separate tests and no else: with nu = 3 neither runs, and control falls through to the
    // message.
    if (*nu == 1)
      cpu_vector_copy_stride1(dst, src, *first, *last, *componentDst, *componentSrc, *strideDst, *strideSrc);
    if (*nu == 2)
      cpu_vector_copy_stride2(dst, src, *first, *last, *componentDst, *componentSrc, *strideDst, *strideSrc);
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    GpuLaunch L;
    // Runs before nu is looked at, so even an unsupported nu has its arrays checked and pending
    // host changes pushed. If the check fails, the function returns without the message about nu.
    if (!gpuPrepare(row, name, {dst, src}, L)) return;
    if (supported) {
      // The two kernels share one parameter list, which lets a single call serve both. nu itself
      // is not passed, as the choice of kernel already fixes it. Only dst is flagged, and no
      // reduction block is appended.
      gpuRun(row, *nu == 1 ? GpuKernel::vector_copy_stride1 : GpuKernel::vector_copy_stride2, L, 1,
             {first, last, componentDst, componentSrc, strideDst, strideSrc}, false,
             rangeCount(*first, *last));
    }
  } else {
    // An unknown hardware option leaves silently, without reaching the message below.
    return;
  }
  if (!supported) std::printf("fvcVectorCopyStride with NU = %i not yet implemented\n", *nu);
}

// Here factor follows first and last, while fvcVectorScaleInPlace puts it ahead of them. Each
// order has to match its kernel, so the lists should not be made uniform on one side only.
void fvcVectorAddAppend(float* y, const float* x, const int32_t* first, const int32_t* last,
                        const float* factor) {
  dispatch("fvcVectorAddAppend", GpuKernel::vector_add_append, {y, x}, 1, {first, last, factor},
           rangeCount(*first, *last), [&] { cpu_vector_add_append(y, x, *first, *last, *factor); });
}

void fvcVectorScaleInPlace(float* a, const float* factor, const int32_t* first, const int32_t* last) {
  dispatch("fvcVectorScaleInPlace", GpuKernel::vector_scale_in_place, {a}, 1, {factor, first, last},
           rangeCount(*first, *last), [&] { cpu_vector_scale_in_place(a, *factor, *first, *last); });
}

// The limits are single values shared by the whole range, so they travel as scalars and not as
// arrays.
void fvcVectorBound(float* a, const float* lower, const float* upper, const int32_t* first,
                    const int32_t* last) {
  dispatch("fvcVectorBound", GpuKernel::vector_bound, {a}, 1, {lower, upper, first, last},
           rangeCount(*first, *last), [&] { cpu_vector_bound(a, *lower, *upper, *first, *last); });
}

// Reads the array only, so nothing is flagged. A block still at its start value is reported as 0,
// meaning that no NaN was found. If the dispatch fails, result is not written, so a caller should
// set it beforehand.
void fvcVectorHasNaNs(const float* a, const int32_t* first, const int32_t* last, int32_t* result) {
  int32_t folded = 0;
  if (dispatchReducing(
          "fvcVectorHasNaNs", GpuKernel::vector_hasNaNs, {a}, 0, {first, last}, rangeCount(*first, *last),
          [&](int32_t* block) { cpu_vector_hasNaNs(a, *first, *last, block); }, &folded)) {
    *result = folded == kReductionStart ? 0 : folded;
  }
}

// The source is integer but the buffer is float, the same buffer type that fvcVectorPackR uses.
// packed is flagged as written so that the host can pull it afterwards.
void fvcVectorPackL(float* packed, const int32_t* src, const int32_t* list, const int32_t* offset,
                    const int32_t* count) {
  dispatch("fvcVectorPackL", GpuKernel::vector_packI, {packed, src, list}, 1, {offset, count}, *count,
           [&] { cpu_vector_packI(packed, src, list, *offset, *count); });
}

// offset and count are single values, while list is a registered array and is checked and pushed
// like the others.
void fvcVectorPackR(float* packed, const float* src, const int32_t* list, const int32_t* offset,
                    const int32_t* count) {
  dispatch("fvcVectorPackR", GpuKernel::vector_packR, {packed, src, list}, 1, {offset, count}, *count,
           [&] { cpu_vector_packR(packed, src, list, *offset, *count); });
}

// The unpack calls flag nothing device-modified: a later pull must not bring the scattered
// values back over the host's own.
void fvcVectorUnpackL(int32_t* dst, const float* packed, const int32_t* list, const int32_t* offset,
                      const int32_t* count) {
  dispatch("fvcVectorUnpackL", GpuKernel::vector_unpackI, {dst, packed, list}, 0, {offset, count}, *count,
           [&] { cpu_vector_unpackI(dst, packed, list, *offset, *count); });
}

// With an output count of 0, the host copy of dst is not marked as outdated after a GPU run. Host
// code that reads dst then still sees its own earlier values.
void fvcVectorUnpackR(float* dst, const float* packed, const int32_t* list, const int32_t* offset,
                      const int32_t* count) {
  dispatch("fvcVectorUnpackR", GpuKernel::vector_unpackR, {dst, packed, list}, 0, {offset, count}, *count,
           [&] { cpu_vector_unpackR(dst, packed, list, *offset, *count); });
}

// Packs nu components per list entry, so the work size is the product, formed in 64 bits: nu = 4
// and count = 500 give 2000 items.
void fvcVectorPackRNU(float* packed, const float* src, const int32_t* list, const int32_t* offset,
                      const int32_t* nu, const int32_t* count) {
  dispatch("fvcVectorPackRNU", GpuKernel::vector_packRNU, {packed, src, list}, 1, {offset, nu, count},
           int64_t{*nu} * *count, [&] { cpu_vector_packRNU(packed, src, list, *offset, *nu, *count); });
}

// Follows the other unpack calls in flagging nothing. Its nu has to equal the one used for
// packing, or the values land in the wrong components.
void fvcVectorUnpackRNU(float* dst, const float* packed, const int32_t* list, const int32_t* offset,
                        const int32_t* nu, const int32_t* count) {
  dispatch("fvcVectorUnpackRNU", GpuKernel::vector_unpackRNU, {dst, packed, list}, 0, {offset, nu, count},
           int64_t{*nu} * *count, [&] { cpu_vector_unpackRNU(dst, packed, list, *offset, *nu, *count); });
}

}  // extern "C"
