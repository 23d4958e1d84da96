#include "fvc/kernels.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace fvc {

int32_t hc_incl_mslp, hc_vert_mesh_typ, hc_limiter3, hc_nSed, hc_jSed1, hc_nTrace, hc_jTrace1,
    hc_bot_drag_model;
float hc_g, hc_rho0, hc_sal0, hc_temp0, hc_hDry, hc_hWet, hc_h3d, hc_theta_bar, hc_theta_M, hc_theta_S,
    hc_kappa, hc_fcor, hc_mslpa, hc_dZmin, hc_alphaR12, hc_alphaR22, hc_alphaR32, hc_alphaR23, hc_alphaR33,
    hc_sedMin, hc_sedMax, hc_hTransp, hc_prandtl_0, hc_vert_mix_par_c1, hc_vert_mix_par_c2, hc_nuw,
    hc_wave_par_hmin, hc_autoweir_hmin, hc_autoweir_Cw, hc_autoweir_Ex, hc_autoweir_a, hc_autoweir_b,
    hc_autoweir_Csfmin, hc_alpha_bar;
float hc_sqrtg;
float hc_salmin = 0.0f;
float hc_salmax = 1000.0f;
float hc_tempmin = 0.0f;
float hc_tempmax = 100.0f;
float hc_theta_adv_flux = 0.5f;

// Vector kernels ------------------------------------------------------------------------------

void cpu_vector_setI(int32_t* a, int32_t value, int32_t first, int32_t last) {
  for (int64_t i = first; i <= last; ++i) a[i - 1] = value;
}

void cpu_vector_setR(float* a, float value, int32_t first, int32_t last) {
  for (int64_t i = first; i <= last; ++i) a[i - 1] = value;
}

void cpu_vector_set_strideR(float* a, float value, int32_t first, int32_t last, int32_t component,
                            int32_t stride) {
  for (int64_t i = first; i <= last; ++i) a[int64_t{stride} * (i - 1) + component - 1] = value;
}

void cpu_vector_copy(float* dst, const float* src, int32_t first, int32_t last) {
  // Bit copies, so NaN payloads (missing-value markers) pass through unchanged.
  for (int64_t i = first; i <= last; ++i) std::memcpy(dst + i - 1, src + i - 1, sizeof(float));
}

void cpu_vector_copy_stride1(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc) {
  for (int64_t i = first; i <= last; ++i) {
    dst[int64_t{strideDst} * (i - 1) + componentDst - 1] =
        src[int64_t{strideSrc} * (i - 1) + componentSrc - 1];
  }
}

void cpu_vector_copy_stride2(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc) {
  for (int64_t i = first; i <= last; ++i) {
    const int64_t d = int64_t{strideDst} * (i - 1) + componentDst - 1;
    const int64_t s = int64_t{strideSrc} * (i - 1) + componentSrc - 1;
    dst[d] = src[s];
    dst[d + 1] = src[s + 1];
  }
}

void cpu_vector_add_append(float* y, const float* x, int32_t first, int32_t last, float factor) {
  for (int64_t i = first; i <= last; ++i) y[i - 1] = x[i - 1] * factor + y[i - 1];
}

void cpu_vector_scale_in_place(float* a, float factor, int32_t first, int32_t last) {
  for (int64_t i = first; i <= last; ++i) a[i - 1] = a[i - 1] * factor;
}

void cpu_vector_bound(float* a, float lower, float upper, int32_t first, int32_t last) {
  for (int64_t i = first; i <= last; ++i) {
    float& v = a[i - 1];
    if (v < lower) {
      v = lower;
    } else if (v > upper) {
      v = upper;
    }
  }
}

void cpu_vector_hasNaNs(const float* a, int32_t first, int32_t last, int32_t* block) {
  for (int64_t i = first; i <= last; ++i) {
    if (std::isnan(a[i - 1]) && i < block[0]) block[0] = static_cast<int32_t>(i);
  }
}

void cpu_vector_packI(float* packed, const int32_t* src, const int32_t* list, int32_t offset, int32_t count) {
  for (int64_t j = 0; j < count; ++j) {
    const int32_t k = list[j];
    packed[offset + j] = k >= 1 ? static_cast<float>(src[k - 1]) : 0.0f;
  }
}

void cpu_vector_packR(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t count) {
  for (int64_t j = 0; j < count; ++j) {
    const int32_t k = list[j];
    packed[offset + j] = k >= 1 ? src[k - 1] : 0.0f;
  }
}

namespace {

// Truncation towards zero of a packed real back to an integer.  A value outside the integer
// range saturates and NaN gives 0, where a bare conversion would be undefined.
int32_t truncate_to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

void cpu_vector_unpackI(int32_t* dst, const float* packed, const int32_t* list, int32_t offset,
                        int32_t count) {
  for (int64_t j = 0; j < count; ++j) {
    const int32_t k = list[j];
    if (k >= 1) dst[k - 1] = truncate_to_int(packed[offset + j]);
  }
}

void cpu_vector_unpackR(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t count) {
  for (int64_t j = 0; j < count; ++j) {
    const int32_t k = list[j];
    if (k >= 1) dst[k - 1] = packed[offset + j];
  }
}

void cpu_vector_packRNU(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t nu,
                        int32_t count) {
  if (nu < 1) return;
  const int64_t n = int64_t{nu} * count;
  for (int64_t j = 0; j < n; ++j) {
    const int32_t k = list[j / nu];
    const int64_t c = j % nu;
    packed[offset + j] = k >= 1 ? src[int64_t{nu} * (k - 1) + c] : 0.0f;
  }
}

void cpu_vector_unpackRNU(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t nu,
                          int32_t count) {
  if (nu < 1) return;
  const int64_t n = int64_t{nu} * count;
  for (int64_t j = 0; j < n; ++j) {
    const int32_t k = list[j / nu];
    const int64_t c = j % nu;
    if (k >= 1) dst[int64_t{nu} * (k - 1) + c] = packed[offset + j];
  }
}

// Node kernels --------------------------------------------------------------------------------

namespace {

// Weighted mean over the wet cells of node n of component k of values; the wet test is always on
// the depth (component 1 of cellU).
float wet_mean(int64_t n, int64_t k, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
               const float* weights, const float* cellU, const float* values, int32_t nu) {
  if (NVC[n - 1] <= 0) return 0.0f;
  float W = 0.0f;
  float S = 0.0f;
  const int64_t e0 = ptr[n - 1];
  for (int64_t e = e0; e < e0 + NVC[n - 1]; ++e) {
    const int64_t c = idx[e - 1];
    if (cellU[nu * (c - 1)] > hc_hDry) {
      W = W + weights[e - 1];
      S = S + weights[e - 1] * values[nu * (c - 1) + k - 1];
    }
  }
  return W > 0.0f ? S / W : 0.0f;
}

}  // namespace

void cpu_node_setu(float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                   const float* weights, const float* cellU, int32_t nu, int32_t nNodes) {
  const int64_t n_items = int64_t{nu} * nNodes;
  for (int64_t j = 0; j < n_items; ++j) {
    nodeU[j] = wet_mean(j / nu + 1, j % nu + 1, ptr, NVC, idx, weights, cellU, cellU, nu);
  }
}

void cpu_node_setuprim(float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                       const float* weights, const float* cellU, const float* cellUprim, int32_t nu,
                       int32_t nNodes) {
  const int64_t n_items = int64_t{nu} * nNodes;
  for (int64_t j = 0; j < n_items; ++j) {
    nodeUprim[j] = wet_mean(j / nu + 1, j % nu + 1, ptr, NVC, idx, weights, cellU, cellUprim, nu);
  }
}

void cpu_node_update_bathy(float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                           const float* weights, const float* cellZb, int32_t nNodes) {
  for (int64_t n = 1; n <= nNodes; ++n) {
    if (NVC[n - 1] <= 0) continue;
    float W = 0.0f;
    float S = 0.0f;
    const int64_t e0 = ptr[n - 1];
    for (int64_t e = e0; e < e0 + NVC[n - 1]; ++e) {
      W = W + weights[e - 1];
      S = S + weights[e - 1] * cellZb[idx[e - 1] - 1];
    }
    if (W > 0.0f) nodeZb[n - 1] = S / W;
  }
}

// Domain kernels ------------------------------------------------------------------------------

int32_t cfl_reduction_value(float m, float dt) {
  const float q = static_cast<float>(1.0e8 * static_cast<double>(m) / static_cast<double>(dt));
  if (!(q < 2147480000.0f)) return cfl_reduction_cap;  // also NaN, and dt = 0 (infinite ratio)
  // A negative step (dt < 0) has no meaning as a limit; it folds as 0 instead of overflowing.
  if (q < 0.0f) return 0;
  return static_cast<int32_t>(std::floor(q));
}

void cpu_domain_cfl_stats1(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayerFace,
                           const float* dtA, const float* dtB, int32_t nFaces, int32_t slot, float dt,
                           int32_t* block) {
  for (int64_t i = 1; i <= nFaces; ++i) {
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
    const int32_t r = cfl_reduction_value(m, dt);
    if (r < block[0]) block[0] = r;
  }
}

void cpu_domain_cfl_stats2(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
                           const float* dtInterfaces, int32_t nColumns, float dt, int32_t* block) {
  for (int64_t i = 1; i <= nColumns; ++i) {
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
    const int32_t r = cfl_reduction_value(m, dt);
    if (r < block[0]) block[0] = r;
  }
}

void cpu_domain_check_bounds1(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float surfaceLimit, float speedLimit, int32_t* block) {
  for (int64_t i = 1; i <= n; ++i) {
    const int32_t c = list[i - 1];
    if (stat[c - 1] == 0) continue;
    const float* v = uprim + int64_t{stride} * (i - 1);
    const bool fails = v[0] > surfaceLimit || v[1] * v[1] + v[2] * v[2] > speedLimit * speedLimit;
    if (fails && c < block[0]) block[0] = c;
  }
}

void cpu_domain_check_bounds2(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float zTop, int32_t* block) {
  for (int64_t i = 1; i <= n; ++i) {
    if (stat[i - 1] == 0) continue;
    const bool fails = uprim[int64_t{stride} * (list[i - 1] - 1)] - zTop < hc_hDry;
    if (fails && i < block[0]) block[0] = static_cast<int32_t>(i);
  }
}

}  // namespace fvc
