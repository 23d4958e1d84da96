// GPU kernels of the vector, node and domain families: each thread does one work item of
// fvc/items/vector_node_domain.hpp.
#include "fvc/gpu/fvc_cuda.hpp"
#include "fvc/items/vector_node_domain.hpp"

using fvc_gpu::run;
using fvc_gpu::run_min;

// Vector kernels ------------------------------------------------------------------------------

FVC_KERNEL(gpu_vector_setI, int32_t* a, int32_t value, int32_t first, int32_t last) {
  run(fvk::vector_setI{a, value, first, last});
}

FVC_KERNEL(gpu_vector_setR, float* a, float value, int32_t first, int32_t last) {
  run(fvk::vector_setR{a, value, first, last});
}

FVC_KERNEL(gpu_vector_set_strideR, float* a, float value, int32_t first, int32_t last, int32_t component,
           int32_t stride) {
  run(fvk::vector_set_strideR{a, value, first, last, component, stride});
}

FVC_KERNEL(gpu_vector_copy, float* dst, const float* src, int32_t first, int32_t last) {
  run(fvk::vector_copy{dst, src, first, last});
}

FVC_KERNEL(gpu_vector_copy_stride1, float* dst, const float* src, int32_t first, int32_t last,
           int32_t componentDst, int32_t componentSrc, int32_t strideDst, int32_t strideSrc) {
  run(fvk::vector_copy_stride1{dst, src, first, last, componentDst, componentSrc, strideDst, strideSrc});
}

FVC_KERNEL(gpu_vector_copy_stride2, float* dst, const float* src, int32_t first, int32_t last,
           int32_t componentDst, int32_t componentSrc, int32_t strideDst, int32_t strideSrc) {
  run(fvk::vector_copy_stride2{dst, src, first, last, componentDst, componentSrc, strideDst, strideSrc});
}

FVC_KERNEL(gpu_vector_add_append, float* y, const float* x, int32_t first, int32_t last, float factor) {
  run(fvk::vector_add_append{y, x, first, last, factor});
}

FVC_KERNEL(gpu_vector_scale_in_place, float* a, float factor, int32_t first, int32_t last) {
  run(fvk::vector_scale_in_place{a, factor, first, last});
}

FVC_KERNEL(gpu_vector_bound, float* a, float lower, float upper, int32_t first, int32_t last) {
  run(fvk::vector_bound{a, lower, upper, first, last});
}

FVC_KERNEL(gpu_vector_hasNaNs, const float* a, int32_t first, int32_t last, int32_t* block) {
  run_min(fvk::vector_hasNaNs{a, first, last}, block);
}

FVC_KERNEL(gpu_vector_packI, float* packed, const int32_t* src, const int32_t* list, int32_t offset,
           int32_t count) {
  run(fvk::vector_packI{packed, src, list, offset, count});
}

FVC_KERNEL(gpu_vector_packR, float* packed, const float* src, const int32_t* list, int32_t offset,
           int32_t count) {
  run(fvk::vector_packR{packed, src, list, offset, count});
}

FVC_KERNEL(gpu_vector_unpackI, int32_t* dst, const float* packed, const int32_t* list, int32_t offset,
           int32_t count) {
  run(fvk::vector_unpackI{dst, packed, list, offset, count});
}

FVC_KERNEL(gpu_vector_unpackR, float* dst, const float* packed, const int32_t* list, int32_t offset,
           int32_t count) {
  run(fvk::vector_unpackR{dst, packed, list, offset, count});
}

FVC_KERNEL(gpu_vector_packRNU, float* packed, const float* src, const int32_t* list, int32_t offset,
           int32_t nu, int32_t count) {
  run(fvk::vector_packRNU{packed, src, list, offset, nu, count});
}

FVC_KERNEL(gpu_vector_unpackRNU, float* dst, const float* packed, const int32_t* list, int32_t offset,
           int32_t nu, int32_t count) {
  run(fvk::vector_unpackRNU{dst, packed, list, offset, nu, count});
}

// Node kernels --------------------------------------------------------------------------------

FVC_KERNEL(gpu_node_setu, float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
           const float* weights, const float* cellU, int32_t nu, int32_t nNodes) {
  run(fvk::node_mean{nodeU, ptr, NVC, idx, weights, cellU, cellU, nu, nNodes});
}

FVC_KERNEL(gpu_node_setuprim, float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
           const float* weights, const float* cellU, const float* cellUprim, int32_t nu, int32_t nNodes) {
  run(fvk::node_mean{nodeUprim, ptr, NVC, idx, weights, cellU, cellUprim, nu, nNodes});
}

FVC_KERNEL(gpu_node_update_bathy, float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
           const float* weights, const float* cellZb, int32_t nNodes) {
  run(fvk::node_update_bathy{nodeZb, ptr, NVC, idx, weights, cellZb, nNodes});
}

// Domain kernels ------------------------------------------------------------------------------
// The first statistics kernel takes an auxiliary integer and the second the number of variables,
// which the CPU twins do without.

FVC_KERNEL(gpu_domain_cfl_stats1, float* dtMin, double* dtSum, const int32_t* NL,
           const int32_t* firstLayerFace, const float* dtA, const float* dtB, int32_t /*aux*/, int32_t nFaces,
           int32_t slot, float dt, int32_t* block) {
  run_min(fvk::domain_cfl_stats1{dtMin, dtSum, NL, firstLayerFace, dtA, dtB, nFaces, slot, dt}, block);
}

FVC_KERNEL(gpu_domain_cfl_stats2, float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
           const float* dtInterfaces, int32_t /*nu*/, int32_t nColumns, float dt, int32_t* block) {
  run_min(fvk::domain_cfl_stats2{dtMin, dtSum, NL, firstLayer, dtInterfaces, nColumns, dt}, block);
}

FVC_KERNEL(gpu_domain_check_bounds1, const float* uprim, const int32_t* list, const int32_t* stat,
           int32_t stride, int32_t n, float surfaceLimit, float speedLimit, int32_t* block) {
  run_min(fvk::domain_check_bounds1{uprim, list, stat, stride, n, surfaceLimit, speedLimit}, block);
}

FVC_KERNEL(gpu_domain_check_bounds2, const float* uprim, const int32_t* list, const int32_t* stat,
           int32_t stride, int32_t n, float zTop, int32_t* block) {
  run_min(fvk::domain_check_bounds2{uprim, list, stat, stride, n, zTop}, block);
}
