// Flow properties of the two sides of a structure, refreshed from the cells; the vertical weights
// of layered columns; the vertical helpers; and the spreading of a side total over the side's
// faces or cells.
#include <bit>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_rand.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvstruct_type::eps_r;
using fvstruct_type::fvstruct_flow_properties;

// The quiet NaN of undefined averages.
const float nan_avg = std::bit_cast<float>(0xFFC00000u);

// One side's refresh, over n columns: col(i) is the 2D cell of column i, wet(i) its width (the
// segment length of a nodestring face, or the plan area of a zone cell) and area(i) the plan area
// of its cell.  Nodestring sides sum the wet width; zone sides take the cells' wave values.  A cell
// set with fewer variables than the side (the depth-averaged external-mode copy carries no
// constituents) refreshes only those it has: the side keeps the constituents of its last refresh
// from the main cells.
template <typename ColFn, typename WidthFn, typename AreaFn>
void refresh_side(fvstruct_flow_properties& p, const fvcell_type::fvcell& cells, int32_t n, ColFn col,
                  WidthFn wet, AreaFn area, bool nodestring, const fvstruct_type::fvstruct_vdistr& vdistr) {
  const float hdry = fvglobal_mod::hdry;
  // The external-mode copy may hold fewer variables than the side, so the loops stop at the
  // smaller count; rows of U and Um above nv are left untouched.
  const int32_t nv = std::min(fvstruct_detail::count_of(p.U, 1), cells.NU);
  // Constituents sit in rows 4 and up, after depth and the two momentum rows. With a reduced cell
  // set nc is 0, so C and Cm keep their last values even if the side has since dried.
  const int32_t nc = fvstruct_detail::count_of(p.U, 1) == nv ? nv - 3 : 0;
  const bool layered = cells.layered;
  const bool waves = !nodestring && cells.wave.allocated();
  p.zbm = 0.0f;
  p.wlm = 0.0f;
  if (nodestring) p.wetw = 0.0f;
  p.weta = 0.0f;
  for (int32_t m = 1; m <= nv; ++m) p.Um(m) = 0.0f;
  if (!nodestring) {
    p.hsm = 0.0f;
    p.tpm = 0.0f;
    p.dirm = 0.0f;
  }
  // S sums width x depth over the wet columns and is the divisor of the side means. r is the
  // running position of a column's top layer in vwts, where the columns lie end to end.
  float S = 0.0f;
  int32_t r = 1;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t c = col(i);
    const int32_t k = cells.idx3(c);
    const int32_t nl = cells.NL(c);
    p.zb(i) = cells.Zb(c);
    const float h = cells.U(1, k);
    // Set ahead of the dry test so that dry columns get weights too; none of vwts is left over
    // from an earlier update.
    if (layered) {
      calculate_profile_weights(std::span<float>(p.vwts.ptr(r), static_cast<size_t>(nl)), vdistr,
                                cells.Uprim(1, k), std::span<const float>(cells.dZ.ptr(k), static_cast<size_t>(nl)));
    }
    if (waves) {
      p.hs(i) = cells.wave(1, c);
      p.tp(i) = cells.wave(2, c);
      p.dir(i) = cells.wave(3, c);
    }
    // Written as a negation so that a NaN depth also counts as dry. A dry column keeps its depth
    // and level but adds nothing to S or the means, and r must still move past its layers or the
    // later columns would use the wrong weights.
    if (!(h > hdry)) {
      p.U(1, i) = h;
      for (int32_t m = 2; m <= nv; ++m) p.U(m, i) = 0.0f;
      p.wl(i) = p.zb(i) + h;
      for (int32_t m = 1; m <= nc; ++m) p.C(m, i) = 0.0f;
      r += nl;
      continue;
    }
    // Flow area of a nodestring face, or water volume of a zone cell, depending on what wet
    // returns.
    const float a = wet(i) * h;
    S += a;
    p.U(1, i) = h;
    if (!layered) {
      for (int32_t m = 2; m <= nv; ++m) p.U(m, i) = cells.U(m, k);
    } else {
      // Weighted mean over the layers: with dz 1 and 3, weights 0.5 and 0.5 and values 4 and 0, su
      // is 2 and sw is 2, giving 1. The floor on sw keeps a column of zero weights from dividing
      // by zero.
      float sw = 0.0f;
      for (int32_t j = 0; j < nl; ++j) sw += cells.dZ(k + j) * p.vwts(r + j);
      sw = std::max(sw, eps_r);
      for (int32_t m = 2; m <= nv; ++m) {
        float su = 0.0f;
        for (int32_t j = 0; j < nl; ++j) su += cells.U(m, k + j) * cells.dZ(k + j) * p.vwts(r + j);
        p.U(m, i) = su / sw;
      }
    }
    r += nl;
    for (int32_t m = 1; m <= nc; ++m) p.C(m, i) = p.U(m + 3, i) / h;
    p.zbm += p.zb(i) * a;
    // Means lean towards deep columns: two faces 10 wide with depths 1 and 3 give S = 40 and Um(1)
    // = (10 + 90) / 40 = 2.5, not 2.
    for (int32_t m = 1; m <= nv; ++m) p.Um(m) += p.U(m, i) * a;
    p.wl(i) = p.zb(i) + p.U(1, i);
    p.wlm += p.wl(i) * a;
    if (nodestring) p.wetw += wet(i);
    p.weta += area(i);
    if (waves) {
      p.hsm += p.hs(i) * a;
      p.tpm += p.tp(i) * a;
      p.dirm += p.dir(i) * a;
    }
  }
  if (S > 0.0f) {
    p.zbm /= S;
    p.wlm /= S;
    for (int32_t m = 1; m <= nv; ++m) p.Um(m) /= S;
    const float hm = std::max(p.Um(1), eps_r);
    // The ratio of two means with the same weights, so Cm is the concentration of the mixed water
    // and not the plain average of the column concentrations.
    for (int32_t m = 1; m <= nc; ++m) p.Cm(m) = p.Um(m + 3) / hm;
    if (waves) {
      p.hsm /= S;
      p.tpm /= S;
      p.dirm /= S;
    }
  } else {
    // With no wet column the side takes its lowest bed as both bed and water level, which gives
    // zero depth. If the side has no columns at all, both stay at huge_r.
    float zmin = fvstruct_type::huge_r;
    for (int32_t i = 1; i <= n; ++i) zmin = std::min(zmin, p.zb(i));
    p.zbm = zmin;
    p.wlm = zmin;
    for (int32_t m = 1; m <= nv; ++m) p.Um(m) = 0.0f;
    for (int32_t m = 1; m <= nc; ++m) p.Cm(m) = 0.0f;
    if (!nodestring) {
      p.hsm = 0.0f;
      p.tpm = 0.0f;
      p.dirm = 0.0f;
    }
  }
}

// Mean of the distribution's weight profile over [a, b] (in that order).
float profile_mean(const fvstruct_type::fvstruct_vdistr& v, float a, float b) {
  const std::span<const float> z = fvstruct_detail::view(v.z), w = fvstruct_detail::view(v.w);
  // A layer of zero thickness would divide by zero below, so it takes the profile's value at that
  // point.
  if (b == a) return util_gen_mod::interp1_rs(z, w, a);
  // Callers pass the layer's bottom edge first. For depths below the surface that makes b - a
  // negative, so the integral has to carry the sign of its limits for the mean to come out right.
  return util_gen_mod::trapz_r(z, w, std::array<float, 2>{a, b}) / (b - a);
}

// Spreading by weight x depth^1.5, or by the size share when the side is dry.
template <typename SizeFn>
void distribute(fv::farray<float, 2>& F, int32_t row0, std::span<const float> totals, int32_t n, SizeFn size,
                float size_total, const fvstruct_flow_properties& p) {
  const int32_t m = static_cast<int32_t>(totals.size());
  float S = 0.0f;
  for (int32_t i = 1; i <= n; ++i) {
    // Negative depths are cut to zero because their 1.5 power is NaN. For two faces of length 10
    // with depths 1 and 4 the weights are 10 and 80, so a total of 9 splits into 1 and 8.
    const float w = size(i) * std::pow(std::max(p.U(1, i), 0.0f), 1.5f);
    for (int32_t c = 0; c < m; ++c) F(row0 + c, i) = totals[static_cast<size_t>(c)] * w;
    S += w;
  }
  // F holds total x weight until this division, which makes the shares add up to the total again.
  if (S > eps_r) {
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t c = 0; c < m; ++c) F(row0 + c, i) /= S;
  } else {
    // A side without length or area takes nothing.
    for (int32_t i = 1; i <= n; ++i) {
      const float share = size_total > 0.0f ? size(i) / size_total : 0.0f;
      for (int32_t c = 0; c < m; ++c) F(row0 + c, i) = totals[static_cast<size_t>(c)] * share;
    }
  }
}

}  // namespace

void update_flow_properties_ns(fvstruct_flow_properties& p, const fvcell_type::fvcell& cell,
                               const fvstruct_type::fvstruct_nodestring& part,
                               const fvstruct_type::fvstruct_vdistr& vdistr) {
  // Segment length serves as the width, so the means are weighted by flow area; the plan area goes
  // only into weta.
  refresh_side(
      p, cell, part.nfaces, [&](int32_t i) { return part.cell(i); }, [&](int32_t i) { return part.seglen(i); },
      [&](int32_t i) { return part.area(i); }, true, vdistr);
}

void update_flow_properties_zn(fvstruct_flow_properties& p, const fvcell_type::fvcell& cell,
                               const fvstruct_type::fvstruct_zone& part,
                               const fvstruct_type::fvstruct_vdistr& vdistr) {
  // Plan area serves as both width and area, so the means are weighted by water volume.
  refresh_side(
      p, cell, part.ncells, [&](int32_t i) { return part.cells(i); }, [&](int32_t i) { return part.area(i); },
      [&](int32_t i) { return part.area(i); }, false, vdistr);
}

// The weights follow the layers from the top and sum to 1. An almost dry column gets equal
// weights, since D is too small to divide by; a missing table, an unknown coordinate or a profile
// without a positive sum falls back to layer thickness.
void calculate_profile_weights(std::span<float> w, const fvstruct_type::fvstruct_vdistr& vdistr, float zsurf,
                               std::span<const float> dz) {
  const size_t nl = w.size();
  if (nl == 0) return;
  float D = 0.0f;
  for (float d : dz) D += d;
  if (D < fvglobal_mod::hdry) {
    for (float& x : w) x = 1.0f / static_cast<float>(nl);
    return;
  }
  auto by_thickness = [&] {
    for (size_t j = 0; j < nl; ++j) w[j] = dz[j] / D;
  };
  if (fvstruct_detail::count_of(vdistr.z) < 1) {
    by_thickness();
    return;
  }
  switch (vdistr.zcoord) {
    // Coordinate is elevation, walked down from the water surface.
    case 0: {
      float upper = zsurf;
      for (size_t j = 0; j < nl; ++j) {
        const float lower = upper - dz[j];
        w[j] = profile_mean(vdistr, lower, upper);
        upper = lower;
      }
      break;
    }
    // Coordinate is depth below the surface, growing downwards.
    case 1: {
      float d = 0.0f;
      for (size_t j = 0; j < nl; ++j) {
        w[j] = profile_mean(vdistr, d + dz[j], d);
        d += dz[j];
      }
      break;
    }
    // Coordinate is the fraction of the depth, 1 at the surface and 0 at the bed: layers of 1 and
    // 3 in a depth of 4 cover 1 to 0.75 and 0.75 to 0.
    case 2: {
      float s = 1.0f;
      for (size_t j = 0; j < nl; ++j) {
        const float lower = s - dz[j] / D;
        w[j] = profile_mean(vdistr, lower, s);
        s = lower;
      }
      break;
    }
    // Coordinate is height above the bed, so the loop runs from the last layer, the lowest,
    // upwards.
    case 3: {
      float h = 0.0f;
      for (size_t j = nl; j-- > 0;) {
        w[j] = profile_mean(vdistr, h, h + dz[j]);
        h += dz[j];
      }
      break;
    }
    default:
      by_thickness();
      return;
  }
  float sum = 0.0f;
  for (float x : w) sum += x;
  if (sum > 0.0f) {
    for (float& x : w) x /= sum;
  } else {
    by_thickness();
  }
}

int32_t calculate_vertical_cell(float z, int32_t kind, float wl, std::span<const float> dz) {
  float D = 0.0f;
  for (float d : dz) D += d;
  // Layers count from 1, which leaves 0 free to mean a dry column.
  if (D < fvglobal_mod::hdry) return 0;
  float e = 0.0f;
  // Every kind is turned into an elevation first. For kind 2 with wl = 2, D = 4 and z = 0.25, e is
  // -1; layers of 1 and 3 then span 2 to 1 and 1 to -2, so the result is layer 2.
  switch (kind) {
    case 0: e = z; break;
    case 1: e = wl - z; break;
    case 2: e = (z - 1.0f) * D + wl; break;
    case 3: e = wl - D + z; break;
    default: e = 0.0f; break;
  }
  float top = wl;
  for (size_t j = 0; j < dz.size(); ++j) {
    const float bottom = top - dz[j];
    if (e > bottom && e < top) return static_cast<int32_t>(j) + 1;
    top = bottom;
  }
  return 1;
}

float vertav_profile(std::span<const float> values, int32_t method, std::array<float, 2> limits, bool interface,
                     float wl, float depth, std::span<const float> dz) {
  const size_t n = values.size();
  // A single value is returned as it is, whatever the method, the limits or the depth.
  if (n == 1) return values[0];
  // Interface profiles have one value more than they have layers, and a layer takes the mean of
  // its two edges. The smaller count keeps both spans in range.
  const size_t nlay = interface ? std::min(dz.size(), n > 0 ? n - 1 : 0) : std::min(dz.size(), n);
  auto value = [&](size_t j) { return interface ? (values[j] + values[j + 1]) / 2.0f : values[j]; };
  if (method >= 0 && method <= 4) {
    float lo = 0.0f, hi = 0.0f;
    // The limits become a range lo to hi measured down from the surface. Method 2 reads heights
    // above the bed, 3 elevations, 4 depth fractions from the bed, and 0 and 1 depths as given.
    // Heights 0 to 1 in a depth of 5 become 4 to 5, the bottom metre.
    switch (method) {
      case 2:
        lo = std::max(depth - limits[1], 0.0f);
        hi = std::min(depth - limits[0], depth);
        break;
      case 3:
        lo = std::max(wl - limits[1], 0.0f);
        hi = std::min(wl - limits[0], depth);
        break;
      case 4:
        lo = std::max((1.0f - limits[1]) * depth, 0.0f);
        hi = std::min((1.0f - limits[0]) * depth, depth);
        break;
      default:
        lo = std::max(limits[0], 0.0f);
        hi = std::min(limits[1], depth);
        break;
    }
    float sum = 0.0f, total = 0.0f, t = 0.0f;
    for (size_t j = 0; j < nlay; ++j) {
      // Thickness of the layer that lies inside the range, zero if they do not meet. Layers of 2
      // and 3 against 4 to 5 give 0 and 1.
      const float o = std::max(std::min(t + dz[j], hi) - std::max(t, lo), 0.0f);
      sum += value(j) * o;
      total += o;
      t += dz[j];
    }
    // A range that misses the water has no average, so callers must be ready for NaN.
    return total > eps_r ? sum / total : nan_avg;
  }
  if (method == 5 || method == 6) {
    const int32_t nl = static_cast<int32_t>(nlay);
    const int32_t l1 = static_cast<int32_t>(limits[0]), l2 = static_cast<int32_t>(limits[1]);
    // Method 5 counts layers from the top and 6 from the bottom. With 10 layers and limits 1 to 3,
    // method 6 gives b = 8 and e = 10, the lowest three.
    const int32_t b = method == 5 ? std::max(l1, 1) : std::max(nl - l2, 0) + 1;
    const int32_t e = method == 5 ? std::min(l2, nl) : std::min(nl - l1 + 1, nl);
    float sum = 0.0f, total = 0.0f;
    for (int32_t j = b; j <= e; ++j) {
      sum += value(static_cast<size_t>(j - 1)) * dz[static_cast<size_t>(j - 1)];
      total += dz[static_cast<size_t>(j - 1)];
    }
    return (b <= e && total > eps_r) ? sum / total : nan_avg;
  }
  return nan_avg;
}

void nodestring_distribute_flux_scal(fv::farray<float, 2>& F, int32_t row, float total,
                                     const fvstruct_type::fvstruct_nodestring& part,
                                     const fvstruct_flow_properties& p) {
  const std::array<float, 1> t = {total};
  nodestring_distribute_flux_vec(F, row, t, part, p);
}

void nodestring_distribute_flux_vec(fv::farray<float, 2>& F, int32_t row0, std::span<const float> totals,
                                    const fvstruct_type::fvstruct_nodestring& part,
                                    const fvstruct_flow_properties& p) {
  // part.length must be the sum of the segment lengths, or the shares of a dry side will not add
  // up to the total.
  distribute(F, row0, totals, part.nfaces, [&](int32_t i) { return part.seglen(i); }, part.length, p);
}

void zone_distribute_flux_scal(fv::farray<float, 2>& F, int32_t row, float total,
                               const fvstruct_type::fvstruct_zone& part, const fvstruct_flow_properties& p) {
  const std::array<float, 1> t = {total};
  zone_distribute_flux_vec(F, row, t, part, p);
}

void zone_distribute_flux_vec(fv::farray<float, 2>& F, int32_t row0, std::span<const float> totals,
                              const fvstruct_type::fvstruct_zone& part, const fvstruct_flow_properties& p) {
  // area_total plays the same part here for the cell areas of a dry zone.
  distribute(F, row0, totals, part.ncells, [&](int32_t i) { return part.area(i); }, part.area_total, p);
}

}  // namespace fvstruct_mod
