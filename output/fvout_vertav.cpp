// Vertical averaging: the thickness-weighted mean of a 3D (or layer-face) quantity over the part
// of each water column that an output's averaging method selects.  Single precision throughout,
// so a mean over the same layers gives the same bits on every path.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

/// One water column as both routines see it.  Its values are consecutive columns of the data,
/// v[(k - 1) * V + r - 1] being row r at position k (layer k, or layer face k from the surface).
struct column {
  const float* v = nullptr;
  int32_t V = 0;
  int32_t nl = 0;         ///< layers
  const float* dz = nullptr;  ///< nl thicknesses, top first [m]
  float eta = 0.0f;       ///< water-surface elevation [m]
  float depth = 0.0f;     ///< water depth [m]
};

/// Mean of one column into out (V values).  acc is scratch of V values.
void average_column(float* out, std::vector<float>& acc, const column& c, int32_t method, const float lim[2],
                    bool at_layer_faces) {
  std::fill(acc.begin(), acc.end(), 0.0f);
  float W = 0.0f;
  const int32_t V = c.V;
  if (method == 5 || method == 6) {
    const int32_t n = at_layer_faces ? c.nl + 1 : c.nl;
    const int32_t L1 = static_cast<int32_t>(lim[0]);
    const int32_t L2 = static_cast<int32_t>(lim[1]);
    int32_t first, last;
    if (method == 5) {
      first = std::max(L1, 1);
      last = std::min(L2, n);
    } else {
      first = std::max(n - L2, 0) + 1;
      last = std::min(n - L1 + 1, n);
    }
    for (int32_t k = first; k <= last && c.nl > 0; ++k) {
      // The bed face has no layer of its own: it is weighted like the bottom layer above it.
      const float w = c.dz[std::min(k, c.nl) - 1];
      W = W + w;
      const float* val = c.v + static_cast<int64_t>(k - 1) * V;
      for (int32_t r = 0; r < V; ++r) acc[r] = val[r] * w + acc[r];
    }
  } else {
    const float D = c.depth;
    float lo, hi;
    switch (method) {
      case 2:
        lo = std::max(D - lim[1], 0.0f);
        hi = std::min(D - lim[0], D);
        break;
      case 3:
        lo = std::max(c.eta - lim[1], 0.0f);
        hi = std::min(c.eta - lim[0], D);
        break;
      case 4:
        lo = std::max((1.0f - lim[1]) * D, 0.0f);
        hi = std::min((1.0f - lim[0]) * D, D);
        break;
      default:  // 0 and 1: depths below the surface
        lo = std::max(lim[0], 0.0f);
        hi = std::min(lim[1], D);
        break;
    }
    float top = 0.0f;
    for (int32_t k = 1; k <= c.nl; ++k) {
      const float bottom = c.dz[k - 1] + top;
      const float w = std::max(std::min(bottom, hi) - std::max(top, lo), 0.0f);
      W = W + w;
      const float* upper = c.v + static_cast<int64_t>(k - 1) * V;
      for (int32_t r = 0; r < V; ++r) {
        const float val = at_layer_faces ? (upper[r] + upper[r + V]) * 0.5f : upper[r];
        acc[r] = val * w + acc[r];
      }
      top = bottom;
    }
  }
  for (int32_t r = 0; r < V; ++r) out[r] = W > zero_threshold ? acc[r] / W : missing_value;
}

}  // namespace

void fvout_vertav_sheet(fv::farray<float, 2>& result, const fv::farray<float, 2>& data, int32_t method,
                        const float limits[2], bool at_layer_faces, const fvcell_type::fvcell& cell) {
  result.deallocate();
  if (!data.allocated()) return;
  const int32_t V = static_cast<int32_t>(data.extent(1));
  const int32_t C = cell.NC2;
  result.allocate(V, C);
  if (data.extent(2) == C) {
    std::copy(data.begin(), data.end(), result.begin());
    return;
  }
  std::vector<float> acc(static_cast<size_t>(V));
  for (int32_t t = 1; t <= C; ++t) {
    const int32_t k3 = cell.idx3(t);
    column c;
    c.V = V;
    c.nl = cell.NL(t);
    c.dz = cell.dZ.ptr(k3);
    c.depth = cell.U(1, k3);
    c.eta = cell.Uprim(1, k3);
    const int32_t first = at_layer_faces ? k3 + t - 1 : k3;
    c.v = data.ptr(1, first);
    average_column(result.ptr(1, t), acc, c, method, limits, at_layer_faces);
  }
}

void fvout_vertav_profile(fv::farray<float>& result, const fv::farray<float, 2>& data, int32_t method,
                          const float limits[2], bool at_layer_faces, float eta, float depth,
                          std::span<const float> dz) {
  result.deallocate();
  if (!data.allocated()) return;
  const int32_t V = static_cast<int32_t>(data.extent(1));
  const int32_t P = static_cast<int32_t>(data.extent(2));
  result.allocate(V);
  if (P == 1) {
    std::copy(data.begin(), data.end(), result.begin());
    return;
  }
  std::vector<float> acc(static_cast<size_t>(V));
  column c;
  c.V = V;
  c.v = data.data();
  c.nl = std::min(at_layer_faces ? P - 1 : P, static_cast<int32_t>(dz.size()));
  c.dz = dz.data();
  c.eta = eta;
  c.depth = depth;
  average_column(result.data(), acc, c, method, limits, at_layer_faces);
}

}  // namespace fvout_mod
