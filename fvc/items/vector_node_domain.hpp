// Work items of the vector, node and domain kernels (see constants.hpp for the form).
#pragma once

#include <cmath>
#include <type_traits>

#include "fvc/items/constants.hpp"

namespace fvk {

// Vector kernels ------------------------------------------------------------------------------
// A range kernel's item w is element i = first + w.

struct vector_setI {
  int32_t* a;
  int32_t value, first, last;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const { a[first + w - 1] = value; }
};

struct vector_setR {
  float* a;
  float value;
  int32_t first, last;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const { a[first + w - 1] = value; }
};

struct vector_set_strideR {
  float* a;
  float value;
  int32_t first, last, component, stride;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    a[int64_t{stride} * (first + w - 1) + component - 1] = value;
  }
};

struct vector_copy {
  float* dst;
  const float* src;
  int32_t first, last;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  // Bit copies, so NaN payloads (missing-value markers) pass through unchanged.
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int64_t i = first + w;
    __builtin_memcpy(dst + i - 1, src + i - 1, sizeof(float));
  }
};

/// Strided copy of one (width 1) or two (width 2) components per record.
template <int width>
struct vector_copy_stride {
  float* dst;
  const float* src;
  int32_t first, last, componentDst, componentSrc, strideDst, strideSrc;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int64_t i = first + w;
    const int64_t d = int64_t{strideDst} * (i - 1) + componentDst - 1;
    const int64_t s = int64_t{strideSrc} * (i - 1) + componentSrc - 1;
    for (int c = 0; c < width; ++c) dst[d + c] = src[s + c];
  }
};
using vector_copy_stride1 = vector_copy_stride<1>;
using vector_copy_stride2 = vector_copy_stride<2>;

struct vector_add_append {
  float* y;
  const float* x;
  int32_t first, last;
  float factor;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int64_t i = first + w;
    y[i - 1] = x[i - 1] * factor + y[i - 1];
  }
};

struct vector_scale_in_place {
  float* a;
  float factor;
  int32_t first, last;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int64_t i = first + w;
    a[i - 1] = a[i - 1] * factor;
  }
};

struct vector_bound {
  float* a;
  float lower, upper;
  int32_t first, last;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD void operator()(const constants&, int64_t w) const {
    float& v = a[first + w - 1];
    if (v < lower) {
      v = lower;
    } else if (v > upper) {
      v = upper;
    }
  }
};

/// Lowers the block to the index of a NaN.
struct vector_hasNaNs {
  const float* a;
  int32_t first, last;
  FVC_HD int64_t items(const constants&) const { return range_count(first, last); }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int64_t i = first + w;
    return std::isnan(a[i - 1]) ? static_cast<int32_t>(i) : no_index;
  }
};

/// Gather through a list: packed(offset + j) = src(list(j)) as a real, 0 for an entry below 1.
template <typename T>
struct vector_pack {
  float* packed;
  const T* src;
  const int32_t* list;
  int32_t offset, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t j) const {
    const int32_t k = list[j];
    packed[offset + j] = k >= 1 ? static_cast<float>(src[k - 1]) : 0.0f;
  }
};
using vector_packI = vector_pack<int32_t>;
using vector_packR = vector_pack<float>;

/// Truncation towards zero of a packed real back to an integer.  A value outside the integer
/// range saturates and NaN gives 0, where a bare conversion would be undefined.
FVC_HD inline int32_t truncate_to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

/// Scatter through a list: dst(list(j)) = packed(offset + j); nothing for an entry below 1.
template <typename T>
struct vector_unpack {
  T* dst;
  const float* packed;
  const int32_t* list;
  int32_t offset, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants&, int64_t j) const {
    const int32_t k = list[j];
    if (k < 1) return;
    if constexpr (std::is_integral_v<T>) {
      dst[k - 1] = truncate_to_int(packed[offset + j]);
    } else {
      dst[k - 1] = packed[offset + j];
    }
  }
};
using vector_unpackI = vector_unpack<int32_t>;
using vector_unpackR = vector_unpack<float>;

/// Gather of records of nu values: item j is component j mod nu of list entry j / nu.
struct vector_packRNU {
  float* packed;
  const float* src;
  const int32_t* list;
  int32_t offset, nu, count;
  FVC_HD int64_t items(const constants&) const { return nu < 1 ? 0 : by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t j) const {
    const int32_t k = list[j / nu];
    const int64_t c = j % nu;
    packed[offset + j] = k >= 1 ? src[int64_t{nu} * (k - 1) + c] : 0.0f;
  }
};

struct vector_unpackRNU {
  float* dst;
  const float* packed;
  const int32_t* list;
  int32_t offset, nu, count;
  FVC_HD int64_t items(const constants&) const { return nu < 1 ? 0 : by(nu, count); }
  FVC_HD void operator()(const constants&, int64_t j) const {
    const int32_t k = list[j / nu];
    const int64_t c = j % nu;
    if (k >= 1) dst[int64_t{nu} * (k - 1) + c] = packed[offset + j];
  }
};

// Node kernels --------------------------------------------------------------------------------
// Node cell lists: node n's entries are ptr(n) .. ptr(n) + NVC(n) - 1 of idx (1-based cell
// numbers) and weights; cell values are stored nu per cell.

/// Weighted mean over the wet cells of node n of component k of values; the wet test is always on
/// the depth (component 1 of cellU).  The mean is the first wet cell's value plus the weighted
/// mean of the others' differences from it, so that a uniform value (a lake's level) is its value
/// exactly; the mean of the values themselves came out an ulp off where the weights do not sum to
/// one exactly, and the gradients of a lake at rest on an irregular mesh drove it at 4e-5 m/s.
FVC_HD inline float wet_mean(int64_t n, int64_t k, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                             const float* weights, const float* cellU, const float* values, int32_t nu,
                             float hdry) {
  if (NVC[n - 1] <= 0) return 0.0f;
  float W = 0.0f;
  float S = 0.0f;
  float ref = 0.0f;
  const int64_t e0 = ptr[n - 1];
  for (int64_t e = e0; e < e0 + NVC[n - 1]; ++e) {
    const int64_t c = idx[e - 1];
    if (cellU[nu * (c - 1)] > hdry) {
      const float v = values[nu * (c - 1) + k - 1];
      if (!(W > 0.0f)) ref = v;
      W = W + weights[e - 1];
      S = S + weights[e - 1] * (v - ref);
    }
  }
  return W > 0.0f ? ref + S / W : 0.0f;
}

/// Conserved (values = cellU) or primitive (values = cellUprim) vertex values: item j is
/// component j mod nu of node j / nu + 1.
struct node_mean {
  float* nodeU;
  const int32_t *ptr, *NVC, *idx;
  const float *weights, *cellU, *values;
  int32_t nu, nNodes;
  FVC_HD int64_t items(const constants&) const { return by(nu, nNodes); }
  FVC_HD void operator()(const constants& k, int64_t j) const {
    nodeU[j] = wet_mean(j / nu + 1, j % nu + 1, ptr, NVC, idx, weights, cellU, values, nu, k.hDry);
  }
};

struct node_update_bathy {
  float* nodeZb;
  const int32_t *ptr, *NVC, *idx;
  const float *weights, *cellZb;
  int32_t nNodes;
  FVC_HD int64_t items(const constants&) const { return nNodes; }
  FVC_HD void operator()(const constants&, int64_t w) const {
    const int64_t n = w + 1;
    if (NVC[n - 1] <= 0) return;
    float W = 0.0f;
    float S = 0.0f;
    const int64_t e0 = ptr[n - 1];
    for (int64_t e = e0; e < e0 + NVC[n - 1]; ++e) {
      W = W + weights[e - 1];
      S = S + weights[e - 1] * cellZb[idx[e - 1] - 1];
    }
    if (W > 0.0f) nodeZb[n - 1] = S / W;
  }
};

// Domain kernels ------------------------------------------------------------------------------

/// Largest reduction value: a time step whose scaled value reaches it is not limiting.
constexpr int32_t cfl_reduction_cap = 2147480064;

/// Scaled time step of the CFL reductions: floor(1e8 * m / dt), capped.
FVC_HD inline int32_t cfl_reduction_value(float m, float dt) {
  const float q = static_cast<float>(1.0e8 * static_cast<double>(m) / static_cast<double>(dt));
  if (!(q < 2147480000.0f)) return cfl_reduction_cap;  // also NaN, and dt = 0 (infinite ratio)
  // A negative step (dt < 0) has no meaning as a limit; it folds as 0 instead of overflowing.
  if (q < 0.0f) return 0;
  return static_cast<int32_t>(std::floor(q));
}

struct domain_cfl_stats1 {
  float* dtMin;
  double* dtSum;
  const int32_t *NL, *firstLayerFace;
  const float *dtA, *dtB;
  int32_t nFaces, slot;
  float dt;
  FVC_HD int64_t items(const constants&) const { return nFaces; }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int64_t i = w + 1;
    float m = 9999.0f;
    const int64_t f0 = firstLayerFace[i - 1];
    for (int64_t f = f0; f < f0 + NL[i - 1]; ++f) {
      for (int64_t s = 1; s <= 2; ++s) {
        const int64_t e = 2 * (f - 1) + s - 1;
        const float h =
            static_cast<float>(1.0 / (1.0 / static_cast<double>(dtA[e]) + 1.0 / static_cast<double>(dtB[e])));
        if (h < m) m = h;  // a NaN limit does not lower m
      }
    }
    const int64_t k = 2 * (i - 1) + slot - 1;
    if (m < dtMin[k]) dtMin[k] = m;
    dtSum[k] += static_cast<double>(m);
    return cfl_reduction_value(m, dt);
  }
};

struct domain_cfl_stats2 {
  float* dtMin;
  double* dtSum;
  const int32_t *NL, *firstLayer;
  const float* dtInterfaces;
  int32_t nColumns;
  float dt;
  FVC_HD int64_t items(const constants&) const { return nColumns; }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int64_t i = w + 1;
    // Column i's layer interfaces start (surface) at element firstLayer(i) + i - 1, since every
    // column before it has one interface more than layers; the interior ones follow it.
    const int64_t surface = int64_t{firstLayer[i - 1]} + i - 1;
    float m = 9999.0f;
    for (int64_t j = 1; j <= int64_t{NL[i - 1]} - 1; ++j) {
      const float v = dtInterfaces[surface + j - 1];
      if (v < m) m = v;
    }
    if (m < dtMin[i - 1]) dtMin[i - 1] = m;
    dtSum[i - 1] += static_cast<double>(m);
    return cfl_reduction_value(m, dt);
  }
};

/// Lowers the block to the column of a layer cell above the surface or speed limit.
struct domain_check_bounds1 {
  const float* uprim;
  const int32_t *list, *stat;
  int32_t stride, n;
  float surfaceLimit, speedLimit;
  FVC_HD int64_t items(const constants&) const { return n; }
  FVC_HD int32_t operator()(const constants&, int64_t w) const {
    const int32_t c = list[w];
    if (stat[c - 1] == 0) return no_index;
    const float* v = uprim + int64_t{stride} * w;
    const bool fails = v[0] > surfaceLimit || v[1] * v[1] + v[2] * v[2] > speedLimit * speedLimit;
    return fails ? c : no_index;
  }
};

/// Lowers the block to a column whose level lies less than hDry above the top z-layer.
struct domain_check_bounds2 {
  const float* uprim;
  const int32_t *list, *stat;
  int32_t stride, n;
  float zTop;
  FVC_HD int64_t items(const constants&) const { return n; }
  FVC_HD int32_t operator()(const constants& k, int64_t w) const {
    if (stat[w] == 0) return no_index;
    const bool fails = uprim[int64_t{stride} * (list[w] - 1)] - zTop < k.hDry;
    return fails ? static_cast<int32_t>(w + 1) : no_index;
  }
};

}  // namespace fvk
