// Work items of the source kernels: bed, vegetation and surface drag, Coriolis, wave stress,
// tracer settling and decay, water age, sediment exchange, structure sources and relaxation (see
// constants.hpp for the form).  Layout: Sf, utau, roughness, fcor and relaxation times one per
// column, wave 12 per column, Sb and the sediment rates nSed per column (ws and depfactor per 3D
// cell in layered runs), Ukz nu - 1 per face side with two sides per cell.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvsource_arith.hpp"
#include "fvc/items/constants.hpp"

namespace fvk {

// Computes source terms cell by cell or column by column: each struct reports its number of work
// items through items() and handles one per call of operator(). Column, cell and structure numbers
// are one-based, hence the c - 1 and i - 1 in lookups. A column's layers are consecutive cells
// from the surface cell idx3 down to the bed cell, so idx3 = 11 with NL = 4 puts the bed at 14. U
// carries the water depth first and contents scaled by it, which is why dZ / h turns a column
// amount into one layer's share. S and Sb accumulate across kernels and must hold valid values
// beforehand.
FVC_HD inline int32_t bed_cell(const int32_t* NL, const int32_t* idx3, int32_t c) {
  return idx3[c - 1] + NL[c - 1] - 1;
}

/// Bed friction of every wet column: Manning's from an n (manning), or the log law of a roughness
/// height given.
template <bool manning>
struct source_bot_drag {
  float *Sf, *utau_b;
  const int32_t *NL, *idx3;
  const float *U, *botRough, *dZ;
  int32_t nu, nc2;
  FVC_HD int64_t items(const constants&) const { return nc2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const int32_t b = bed_cell(NL, idx3, c);
    const float* u = U + at(b, nu);
    const float h = u[0];
    float sf = 0.0f, ut = 0.0f;
    // The depth test comes first, so the helpers, which fill sf and ut by reference, are not
    // called for a dry column. Both outputs are then assigned in either case, which clears values
    // left from an earlier call.
    const bool wet =
        h > k.hDry &&
        (manning ? fvsource_arith::manning_drag(sf, ut, h, dZ[b - 1], u[1], u[2], botRough[c - 1], k.h3d, k.kappa,
                                                k.sqrtg)
                 : fvsource_arith::ks_drag(sf, ut, h, dZ[b - 1], u[1], u[2],
                                           fvsource_arith::roughness_height(botRough[c - 1]), k.h3d, k.kappa));
    // dry, or a bed without roughness: none
    Sf[c - 1] = wet ? sf : 0.0f;
    utau_b[c - 1] = wet ? ut : 0.0f;
  }
};
using source_bot_drag_mann = source_bot_drag<true>;
using source_bot_drag_ks = source_bot_drag<false>;

// Bed drag from a per-column biodrag value, using the velocity components and thickness of the bed
// cell. A dry column returns early and keeps the Sf and utau_b it had, whereas source_bot_drag
// assigns both for every column; running that one afterwards would discard this result.
struct source_bot_drag_bio {
  float *Sf, *utau_b;
  const int32_t *NL, *idx3;
  const float* U;
  const double* biodrag;
  const float* dZ;
  int32_t nu, nc2;
  FVC_HD int64_t items(const constants&) const { return nc2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const int32_t b = bed_cell(NL, idx3, c);
    const float* u = U + at(b, nu);
    if (!(u[0] > k.hDry)) return;
    fvsource_arith::bio_drag(Sf[c - 1], utau_b[c - 1], u[0], dZ[b - 1], u[1], u[2], biodrag[c - 1], k.h3d);
  }
};

// Drag at the top of the column, so it reads and passes on the surface cell rather than the bed
// cell. Each item touches one column's surface cell, so items do not share output.
struct source_surf_drag_ks {
  float *S, *utau_s;
  const int32_t* idx3;
  const float *U, *surfRough, *dZ;
  int32_t nu, nc2;
  FVC_HD int64_t items(const constants&) const { return nc2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const int32_t t = idx3[c - 1];
    const float* u = U + at(t, nu);
    const float h = u[0], z = surfRough[c - 1];
    // Written as a negated test so that a NaN depth or roughness also counts as no drag. S is left
    // alone here and only the friction velocity is reset.
    if (!(h > k.hWet && z > eps)) {
      utau_s[c - 1] = 0.0f;
      return;
    }
    fvsource_arith::surf_drag(S + at(t, nu) + 1, utau_s[c - 1], h, dZ[t - 1], u + 1, z, k.h3d, k.kappa);
  }
};

/// Coriolis force of every wet cell: the model's parameter fcor, or one per column (idx2 and fcor
/// given, spherical meshes).
struct source_coriolis {
  float* S;
  const int32_t* idx2;
  const float *U, *dZ, *fcor;
  int32_t nu, nc3;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const float* u = U + at(i, nu);
    const float h = u[0];
    if (!(h > k.hWet)) return;
    // idx2 is read only when fcor is given, so it may stay unset for a uniform parameter.
    const float f = fcor != nullptr ? fcor[idx2[i - 1] - 1] : k.fcor;
    const float wt = dZ[i - 1] / h;
    float* s = S + at(i, nu);
    // The two terms have opposite signs and swapped components, so they turn the flow without
    // doing work on it. With f = 1e-4, u[2] = 2 and a layer holding a quarter of the depth, s[1]
    // gains 5e-5.
    s[1] = s[1] + f * u[2] * wt;
    s[2] = s[2] - f * u[1] * wt;
  }
};

// Spreads a column's wave force over its layers by thickness: a force of 0.02 after division by
// rho0 gives 0.005 to each of four equal layers.
struct source_wave_stress {
  float* S;
  const int32_t* idx2;
  const float *U, *dZ, *wave;
  int32_t nu, nc3;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const float h = U[at(i, nu)];
    // This kernel has its own depth limit, which also keeps small depths out of the divisions by h
    // below.
    if (!(h > k.wave_par_hmin)) return;
    const float* wv = wave + at(idx2[i - 1], 12);
    const float fx = wv[5] / k.rho0, fy = wv[6] / k.rho0;
    float* s = S + at(i, nu);
    s[1] = s[1] + fx * dZ[i - 1] / h;
    s[2] = s[2] + fy * dZ[i - 1] / h;
  }
};

// Single-layer form, where the column number is also the cell number, so no idx3 is needed.
struct source_scalar_settling_decay_2d {
  float* S;
  const float *U, *ws, *Kd;
  int32_t nu, nc2;
  float dt;
  FVC_HD int64_t items(const constants&) const { return nc2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    // The floor on dt keeps the settling limit finite when the step is zero.
    const float theta = k.theta_adv, dtp = std::max(dt, eps);
    const float* u = U + at(c, nu);
    const float h = u[0];
    if (!(h > k.hDry)) return;
    for (int32_t j = 0; j < k.nTrace; ++j) {
      const int32_t m = k.jTrace1 + j - 1;  // 0-based component
      const float C = u[m], Cp = std::max(C, 0.0f);
      // settling takes at most theta of the content in one step; a negative content loses nothing
      const float s = std::min(ws[j] * Cp / h, theta * std::max(C / dtp, 0.0f));
      // With C = 2, h = 1, ws = 0.5, dtp = 10 and theta = 0.5, plain settling would be 1.0 but the
      // limit gives 0.1, so 0.1 is taken, plus the decay Kd * 2.
      S[at(c, nu) + m] = S[at(c, nu) + m] - s - Kd[j] * Cp;
    }
  }
};

// Layered form: every wet cell decays its tracers, while settling loss is taken once per column,
// by the item that is the bed cell. Each item writes only its own cell of S, although the bed item
// reads the whole column.
struct source_scalar_settling_decay_3d {
  float* S;
  const int32_t *NL, *idx2, *idx3;
  const float *U, *Ukz, *ws, *Kd, *dZ;
  int32_t nu, nc3;
  float dt;
  FVC_HD int64_t items(const constants&) const { return nc3; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    const float theta = k.theta_adv, dtp = std::max(dt, eps);
    const float h = U[at(i, nu)];
    if (!(h > k.hDry)) return;
    const int32_t c = idx2[i - 1];
    const bool bed = i == bed_cell(NL, idx3, c);
    // lower-face values of components 2..nu: side 2 of the cell
    const float* lowerFace = Ukz + (static_cast<size_t>(i - 1) * 2 + 1) * static_cast<size_t>(nu - 1);
    for (int32_t j = 0; j < k.nTrace; ++j) {
      const int32_t m = k.jTrace1 + j;  // 1-based component
      // Ukz leaves out the depth component, so one-based component m sits at m - 2. With nu = 5
      // and cell 3, lowerFace starts at offset 20 and component 4 is at 22.
      const float C = std::max(lowerFace[m - 2], 0.0f) / h;
      float& s = S[at(i, nu) + static_cast<size_t>(m - 1)];
      // decay at the lower-face concentration, then settling out through the bed
      s = s - C * Kd[j] * dZ[i - 1];
      if (bed) {
        const int32_t t = idx3[c - 1];
        // The column is passed from its surface cell: i - t is the number of layers above the bed,
        // and nu is the stride between the same tracer in successive layers.
        s = s - fvsource_arith::layered_tracer_settling(h, lowerFace[m - 2], ws[j], i - t, dtp, theta,
                                                        U + at(t, nu) + (m - 1), static_cast<size_t>(nu),
                                                        dZ + (t - 1));
      }
    }
  }
};

struct source_water_age {
  float* S;
  const float *U, *dZ;
  const int32_t* waterAge;
  float rate;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return count; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = static_cast<int32_t>(w) + 1;
    if (!(U[at(i, nu)] > k.hDry)) return;
    for (int32_t j = 0; j < k.nTrace; ++j) {
      // Only the lowest bit selects a tracer, so flags 1 and 3 are aged and 2 is skipped.
      if ((waterAge[j] & 1) == 0) continue;
      float& s = S[at(i, nu) + static_cast<size_t>(k.jTrace1 + j - 1)];
      // The increment is scaled by layer thickness because S holds content, not concentration.
      s = s + dZ[i - 1] * rate;
    }
  }
};

// Exchanges sediment between single-layer water columns and the bed, one class at a time.
struct source_settling_pickup_2d {
  float *S, *Sb;
  const float *U, *ws, *depfactor, *pickup;
  int32_t nu, nc2;
  float dt;
  FVC_HD int64_t items(const constants&) const { return nc2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const float dtp = std::max(dt, eps);
    const int32_t ns = k.nSed;
    const float h = U[at(c, nu)];
    if (!(h > k.hDry)) return;
    for (int32_t j = 0; j < ns; ++j) {
      const size_t m = static_cast<size_t>(k.jSed1 + j - 1), e = at(c, ns) + static_cast<size_t>(j);
      const float v = ws[e] * depfactor[e];
      // Net flux, positive towards the bed: content 0.4 in depth 2 with v = 0.01 and pickup 0.001
      // gives 0.2 * 0.01 - 0.001 = 0.001.
      const float F = std::max(U[at(c, nu) + m], 0.0f) / h * v - pickup[e];
      // The eps floor keeps the second argument finite when v or the step is zero.
      const float X = fvsource_arith::exchange(F, F * h / std::max(v * dtp, eps), k.theta_adv);
      // The same X enters Sb and leaves S, so the exchange conserves sediment; changing one line
      // alone would break that.
      Sb[e] = Sb[e] + X;
      S[at(c, nu) + m] = S[at(c, nu) + m] - X;
    }
  }
};

// Layered form with one item per column. Only the bed cell's S changes, but the exchange is
// computed from the whole column.
struct source_settling_pickup_3d {
  float *S, *Sb;
  const int32_t *NL, *idx3;
  const float *U, *ws, *depfactor, *pickup, *dZ;
  int32_t nu, nc2;
  float dt;
  FVC_HD int64_t items(const constants&) const { return nc2; }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t c = static_cast<int32_t>(w) + 1;
    const float dtp = std::max(dt, eps);
    const int32_t ns = k.nSed;
    const int32_t b = bed_cell(NL, idx3, c);
    const float h = U[at(b, nu)];
    if (!(h > k.hDry)) return;
    for (int32_t j = 0; j < ns; ++j) {
      const size_t m = static_cast<size_t>(k.jSed1 + j - 1);
      const size_t ec = at(c, ns) + static_cast<size_t>(j);
      const int32_t t = idx3[c - 1];
      // ws and depfactor are indexed by cell here, starting at the surface with stride ns, while
      // pickup and Sb use the column index ec.
      const size_t e0 = at(t, ns) + static_cast<size_t>(j);
      const float X = fvsource_arith::layered_bed_exchange(h, pickup[ec], b - t, dtp, k.theta_adv, U + at(t, nu) + m,
                                                           static_cast<size_t>(nu), dZ + (t - 1), ws + e0,
                                                           depfactor + e0, static_cast<size_t>(ns));
      S[at(b, nu) + m] = S[at(b, nu) + m] - X;
      Sb[ec] = Sb[ec] + X;
    }
  }
};

/// The structure sources keep their list order by running as one work item.
struct source_struct_2d {
  float* S;
  const int32_t *NL, *idx3;
  const float *U, *dZ;
  const int32_t* cols;
  const float* Q;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return 1; }
  FVC_HD void operator()(const constants&, int64_t) const {
    for (int32_t s = 1; s <= count; ++s) {
      const int32_t c = cols[s - 1], n = NL[c - 1], t = idx3[c - 1];
      const float h = U[at(t, nu)];
      for (int32_t i = t; i < t + n; ++i) {
        // a dry column shares the source equally among its layers
        const float wt = h > eps ? dZ[i - 1] / h : 1.0f / static_cast<float>(n);
        // The weights add up to one when the layer thicknesses add up to h, so the column receives
        // all of Q. A column listed twice receives both records.
        for (int32_t m = 0; m < nu; ++m) S[at(i, nu) + m] += wt * Q[at(s, nu) + m];
      }
    }
  }
};

// Here Q already has one record per layer, stored structure after structure from the surface down,
// so no weighting is needed.
struct source_struct_3d {
  float* S;
  const int32_t *NL, *idx3, *cols;
  const float* Q;
  int32_t nu, count;
  FVC_HD int64_t items(const constants&) const { return 1; }
  FVC_HD void operator()(const constants&, int64_t) const {
    int32_t o = 0;
    for (int32_t s = 1; s <= count; ++s) {
      const int32_t c = cols[s - 1];
      for (int32_t j = 0; j < NL[c - 1]; ++j) {
        for (int32_t m = 0; m < nu; ++m) S[at(idx3[c - 1] + j, nu) + m] += Q[at(o + j + 1, nu) + m];
      }
      // o counts the layers of the structures already handled: if the first column has 3 layers,
      // the second starts at record 4. This running offset depends on visiting the list in order.
      o += NL[c - 1];
    }
  }
};

// Pulls the primitive values towards a target with a time scale per column and a factor per
// component. NaN switches it off: in relaxDt for the column, in target for a single value.
struct source_uprim_relax {
  float* S;
  const int32_t *idx2, *idx3;
  const float *U, *Uprim, *target, *dZ, *relaxDt, *relaxStat;
  int32_t nu, nc3;
  // One item per component of each cell, so every item updates a single entry of S.
  FVC_HD int64_t items(const constants&) const { return by(nu, nc3); }
  FVC_HD void operator()(const constants& k, int64_t w) const {
    const int32_t i = record_of(w, nu), m = component_of(w, nu) + 1;
    const int32_t c = idx2[i - 1];
    const float T = relaxDt[c - 1], h = U[at(i, nu)];
    if (!(h > k.hWet) || std::isnan(T)) return;
    const size_t o = at(i, nu);
    float& s = S[o + static_cast<size_t>(m - 1)];
    // only the surface cell relaxes the water level; the others follow with the content it brings
    if (i == idx3[c - 1] && !std::isnan(target[o])) {
      // Added water brings each other component at its present value, so the level correction by
      // itself does not shift concentrations. A level of 1.0 with target 1.2, factor 1 and T = 100
      // gives r0 = 0.002, and a component at 30 gains 0.06.
      const float r0 = (target[o] - Uprim[o]) * relaxStat[0] / T;
      s += m == 1 ? r0 : r0 * Uprim[o + static_cast<size_t>(m - 1)];
    }
    // This adds to the term above, so a surface cell can receive both. Component 1 is left out
    // because the level was already handled there.
    if (m >= 2 && !std::isnan(target[o + static_cast<size_t>(m - 1)])) {
      const size_t q = o + static_cast<size_t>(m - 1);
      s += (target[q] - Uprim[q]) * relaxStat[m - 1] * dZ[i - 1] / T;
    }
  }
};

}  // namespace fvk
