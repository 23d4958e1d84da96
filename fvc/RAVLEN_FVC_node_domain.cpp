// Node entry points (vertex values as weighted means of the surrounding cells) and domain entry
// points (time-step statistics and bound checks, reduced through the row's block).
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

extern "C" {

// The output nodeU stands first in the array list because the count of 1 after it marks the
// leading array as written. Scalars are passed twice: by address for the GPU kernel and by value
// for the CPU one.
void fvcNodeSetu(float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                 const float* weights, const float* cellU, const int32_t* nu, const int32_t* nNodes) {
  // The work size is one item per component and node. Widening nu to 64 bits before multiplying
  // matters: 4 components on 600 million nodes make 2.4 billion, beyond the 32-bit limit of
  // 2147483647.
  dispatch("fvcNodeSetu", GpuKernel::node_setu, {nodeU, ptr, NVC, idx, weights, cellU}, 1, {nu, nNodes},
           int64_t{*nu} * *nNodes,
           [&] { cpu_node_setu(nodeU, ptr, NVC, idx, weights, cellU, *nu, *nNodes); });
}

// Works like fvcNodeSetu with cellUprim as a further input. The array order is the kernel's
// parameter order, so the new array goes after cellU in both the list and the CPU call.
void fvcNodeSetuprim(float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                     const float* weights, const float* cellU, const float* cellUprim, const int32_t* nu,
                     const int32_t* nNodes) {
  dispatch("fvcNodeSetuprim", GpuKernel::node_setuprim, {nodeUprim, ptr, NVC, idx, weights, cellU, cellUprim},
           1, {nu, nNodes}, int64_t{*nu} * *nNodes,
           [&] { cpu_node_setuprim(nodeUprim, ptr, NVC, idx, weights, cellU, cellUprim, *nu, *nNodes); });
}

// Handles a single value per node, so there is no nu and the work size is the node count itself.
void fvcNodeUpdateBathy(float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                        const float* weights, const float* cellZb, const int32_t* nNodes) {
  dispatch("fvcNodeUpdateBathy", GpuKernel::node_update_bathy, {nodeZb, ptr, NVC, idx, weights, cellZb}, 1,
           {nNodes}, *nNodes,
           [&] { cpu_node_update_bathy(nodeZb, ptr, NVC, idx, weights, cellZb, *nNodes); });
}

// Updates dtMin and dtSum, the two leading arrays, and returns one reduced step through minDt. The
// aux scalar goes to the GPU kernel alone; the CPU call does without it.
void fvcDomainCFLStats1(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayerFace,
                        const float* dtA, const float* dtB, const int32_t* aux, const int32_t* nFaces,
                        const int32_t* slot, const float* dt, float* minDt) {
  int32_t folded = 0;
  // The block holds 32-bit integers, so the step travels as a fraction of dt scaled by 1e8. A
  // folded value of 50000000 with dt = 2 gives 0.5 * 2 = 1. If the dispatch returns false, minDt
  // keeps the caller's value.
  if (dispatchReducing(
          "fvcDomainCFLStats1", GpuKernel::domain_cfl_stats1, {dtMin, dtSum, NL, firstLayerFace, dtA, dtB}, 2,
          {aux, nFaces, slot, dt}, *nFaces,
          [&](int32_t* block) {
            cpu_domain_cfl_stats1(dtMin, dtSum, NL, firstLayerFace, dtA, dtB, *nFaces, *slot, *dt, block);
          },
          &folded)) {
    *minDt = static_cast<float>(folded) / 1.0e8f * *dt;
  }
}

// Column counterpart of fvcDomainCFLStats1, with the same scaling of the folded value. Here nu is
// the scalar that only the GPU kernel receives.
void fvcDomainCFLStats2(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
                        const float* dtInterfaces, const int32_t* nu, const int32_t* nColumns,
                        const float* dt, float* minDt) {
  int32_t folded = 0;
  if (dispatchReducing(
          "fvcDomainCFLStats2", GpuKernel::domain_cfl_stats2, {dtMin, dtSum, NL, firstLayer, dtInterfaces}, 2,
          {nu, nColumns, dt}, *nColumns,
          [&](int32_t* block) {
            cpu_domain_cfl_stats2(dtMin, dtSum, NL, firstLayer, dtInterfaces, *nColumns, *dt, block);
          },
          &folded)) {
    *minDt = static_cast<float>(folded) / 1.0e8f * *dt;
  }
}

// Only reads its arrays, hence the output count of 0; the answer comes back through the block
// alone.
void fvcDomainChkBnds1(const float* uprim, const int32_t* list, const int32_t* stat, const int32_t* stride,
                       const int32_t* n, const float* surfaceLimit, const float* speedLimit, int32_t* first) {
  int32_t folded = 0;
  // A block still at kReductionStart means that no entry was reported, which the caller sees as 0.
  // On a failed dispatch, first is left untouched, so it should not be read as "nothing found".
  if (dispatchReducing(
          "fvcDomainChkBnds1", GpuKernel::domain_check_bounds1, {uprim, list, stat}, 0,
          {stride, n, surfaceLimit, speedLimit}, *n,
          [&](int32_t* block) {
            cpu_domain_check_bounds1(uprim, list, stat, *stride, *n, *surfaceLimit, *speedLimit, block);
          },
          &folded)) {
    *first = folded == kReductionStart ? 0 : folded;
  }
}

// Uses the same 0 for "none" as fvcDomainChkBnds1, but with zTop as its one limit.
void fvcDomainChkBnds2(const float* uprim, const int32_t* list, const int32_t* stat, const int32_t* stride,
                       const int32_t* n, const float* zTop, int32_t* first) {
  int32_t folded = 0;
  if (dispatchReducing(
          "fvcDomainChkBnds2", GpuKernel::domain_check_bounds2, {uprim, list, stat}, 0, {stride, n, zTop}, *n,
          [&](int32_t* block) { cpu_domain_check_bounds2(uprim, list, stat, *stride, *n, *zTop, block); },
          &folded)) {
    *first = folded == kReductionStart ? 0 : folded;
  }
}

}  // extern "C"
