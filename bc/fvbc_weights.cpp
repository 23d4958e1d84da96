// Vertical distribution weights: the share of each layer of one water column in a layered
// source, from the boundary's distribution table.
//
// Each layer gets the mean of the table (a piecewise-linear function of its coordinate, held at
// its end values beyond its ends) over the layer's coordinate interval: the signed trapezoidal
// integral from one layer bound to the other over their difference, so the result does not
// depend on the direction in which the table or the coordinate runs.  The means are normalised
// to sum 1.  A dry column shares equally; no table, or a table that sums to nothing over the
// column, shares by layer thickness.
#include <cstdint>
#include <span>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_rand.hpp"

namespace fvbc_mod {

void calculate_profile_weights(std::span<float> w, const fv::farray<float, 2>* table, int32_t vcoord,
                               float zref, std::span<const float> dz) {
  const size_t nl = std::min(w.size(), dz.size());
  if (nl == 0) return;
  float H = 0.0f;
  for (size_t k = 0; k < nl; ++k) H += dz[k];
  auto by_thickness = [&] {
    for (size_t k = 0; k < nl; ++k) w[k] = dz[k] / H;
  };
  if (H < fvglobal_mod::hdry) {
    for (size_t k = 0; k < nl; ++k) w[k] = 1.0f / static_cast<float>(nl);
    return;
  }
  if (table == nullptr || !table->allocated() || table->extent(2) < 1 || vcoord < fvbc_type::ELEVATION ||
      vcoord > fvbc_type::HEIGHT) {
    by_thickness();
    return;
  }

  // The table's two rows as contiguous work vectors; their capacity is kept between calls.
  static thread_local std::vector<float> xs, ys;
  const int64_t np = table->extent(2);
  xs.resize(static_cast<size_t>(np));
  ys.resize(static_cast<size_t>(np));
  for (int64_t p = 1; p <= np; ++p) {
    xs[static_cast<size_t>(p - 1)] = (*table)(1, p);
    ys[static_cast<size_t>(p - 1)] = (*table)(2, p);
  }

  auto layer_mean = [&](float a, float b) {
    // A layer of no thickness has no interval to average over: it takes the table's value there.
    if (b == a) return util_gen_mod::interp1_rs(xs, ys, a);
    return util_gen_mod::trapz_r(xs, ys, std::array<float, 2>{a, b}) / (b - a);
  };
  if (vcoord == fvbc_type::HEIGHT) {
    float sbot = 0.0f;  // walked from the bed up
    for (size_t k = nl; k-- > 0;) {
      w[k] = layer_mean(sbot, sbot + dz[k]);
      sbot += dz[k];
    }
  } else {
    float stop = 0.0f;  // walked from the surface down
    float sig = 1.0f;
    for (size_t k = 0; k < nl; ++k) {
      float a = 0.0f, b = 0.0f;
      switch (vcoord) {
        case fvbc_type::ELEVATION:
          a = zref - stop - dz[k];
          b = zref - stop;
          break;
        case fvbc_type::DEPTH:
          a = stop + dz[k];
          b = stop;
          break;
        default:  // SIGMA: each step takes dz/H off the bound above
          b = sig;
          sig -= dz[k] / H;
          a = sig;
          break;
      }
      w[k] = layer_mean(a, b);
      stop += dz[k];
    }
  }
  float W = 0.0f;
  for (size_t k = 0; k < nl; ++k) W += w[k];
  if (W > 0.0f) {
    for (size_t k = 0; k < nl; ++k) w[k] /= W;
  } else {
    by_thickness();
  }
}

}  // namespace fvbc_mod
