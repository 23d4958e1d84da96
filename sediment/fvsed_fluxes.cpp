// The water-column and bed-flux steps of the sediment update: settling velocities and profile
// factors, deposition factors, bed load, pickup, the face fluxes of bed load and slumping and
// their divergence.
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

namespace {

// Depth ramp between two limits: 0 below the first, 1 from the second.
float ramp(float h, const std::array<float, 2>& lim) {
  if (h < lim[0]) return 0.0f;
  if (h < lim[1]) return (h - lim[0]) / (lim[1] - lim[0]);
  return 1.0f;
}

float layer_total(const fvsed_bedlayer& l) {
  float s = l.non_erodible_mass;
  for (float m : l.mass) s += m;
  return s;
}

// The equilibrium profiles hold settling against turbulent mixing, with the mixing floored at
// u* = 1 mm/s and a diffusivity of 1e-4 m2/s.  Where the water's own mixing is weaker than those
// floors it cannot hold that shape (still water settles as a uniform cloud and deposits
// ws C): the factors' excess over 1 is then scaled by the share of the floor the mixing reaches.
// Docs: sediment.md, "Concentration profiles in still water".
// Molecular mixing (the water's viscosity, which the wave mixing is floored at) holds no shape.
constexpr float ustar_floor = 0.001f, diff_floor = 0.0001f;
float towards_uniform(float factor, float share) {
  return 1.0f + (factor - 1.0f) * std::clamp(share, 0.0f, 1.0f);
}
float diffusive_share(float k) { return (k - nu_molecular) / (diff_floor - nu_molecular); }

// (r^q - 1) / q for r > 0: the integral of the power profiles, ln r where q is 0.  As the quotient
// itself it divides a difference of nearly equal numbers by nearly nothing where q nears 0 (the
// settling velocity nears the rate at which the diffusivity grows upwards, or kappa u*), and
// gives NaN where q is 0; as ln r expm1(x) / x, x = q ln r, it is exact to rounding throughout.
float power_integral(float r, float q) {
  const float lr = std::log(r), x = q * lr;
  return x == 0.0f ? lr : lr * (std::expm1(x) / x);
}

}  // namespace

// Profiles ------------------------------------------------------------------------------------

float fvsed_profile_2d(float a, float h, float ws, float ustar, float epsw) {
  const float kappa = fvglobal_mod::kappa;
  const float wsp = std::max(ws, eps32), up = std::max(ustar, 0.001f), e = std::max(epsw, 0.0001f);
  const float ku = std::max(kappa * up, eps32), L = std::max(e / wsp, eps32);
  const float d = std::max(e / ku, a), m = std::max(h / 2.0f, d), H = std::max(h, m);
  const float R = ws / ku;
  const float e1 = std::exp(-a / L), e2 = std::exp(-d / L), e3 = std::exp(-(d - a) / L);
  const float P = std::pow(m / d, -R);
  const float L2 = std::max(kappa * up * m / wsp, eps32);
  const float e4 = std::exp(-m / L2), e5 = std::exp(-H / L2);
  // d ((m/d)^(1-R) - 1) / (1 - R) = (P m - d) / (1 - R), the Rouse part from d to m
  const float I = (L * (e1 - e2) + e3 * d * power_integral(m / d, 1.0f - R) + P * e3 * L2 * (e4 - e5)) / h;
  return I > 1.1754944e-38f ? std::min(1.0f / I, 1000.0f) : 1.0f;
}

void fvsed_profile_3d(std::span<float> depfactor, std::span<float> difffactor, float a, std::span<const float> dz,
                      std::span<const float> ws, std::span<const float> nu, float epsw) {
  const int32_t n = static_cast<int32_t>(dz.size());
  const float e = std::max(epsw, 0.0001f);
  float c0 = 1.0f, mprev = 1.0f;
  float last_top = 0.0f, last_mean = 0.0f;
  bool any = false, wave_mixed = true;
  for (int32_t l = n; l >= 1; --l) {
    const size_t k = static_cast<size_t>(l - 1);
    const float w = ws[k];
    if (w < eps32) {
      depfactor[k] = difffactor[k] = 1.0f;
      c0 = any ? last_top : 0.0f;
      mprev = any ? last_mean : 0.0f;
      continue;
    }
    // nu runs top to bottom over the n + 1 layer faces: layer k has faces k (top), k + 1 (bottom).
    const float mixing = std::max(std::max(nu[k + 1], nu[k]), epsw);
    float kb = std::max(nu[k + 1], 0.0001f), kt = std::max(nu[k], 0.0001f);
    if (wave_mixed) {
      kt = std::max(kt, e);
      kb = std::max(kb, e);
      wave_mixed = std::max(kb, kt) <= e;
    }
    float D = dz[k];
    if (l == n) {
      const float f = std::min(a / D, 1.0f);
      D = std::max(D - a, eps32);
      kb = kb + f * (kt - kb);
    }
    const float g = (kt - kb) / D;
    float J = 0.0f, top = 0.0f;
    if (std::fabs(g) >= eps32) {
      const float p = -w / g, ktop = g * D + kb;
      if (ktop > eps32) {
        // the integral of (k / kb)^p over the layer, (ktop (ktop/kb)^p - kb) / (g - w): a NaN
        // where g was w (a layered reservoir stopped on it from a smooth state)
        J = kb / g * power_integral(ktop / kb, (g - w) / g);
        top = c0 * std::pow(ktop / kb, p);
      } else {
        J = -kb / (g - w);
      }
    } else {
      const float lam = kb / w;
      J = lam * (std::exp(-a / lam) - std::exp(-(D + a) / lam));
      top = c0 * std::exp(-D / lam);
    }
    const float m = J * c0 / D;
    const float G = l == n ? (m - 1.0f) / D : 2.0f * (m - mprev) / (dz[k + 1] + dz[k]);
    depfactor[k] = m <= 1.1754944e-38f ? 1.0f : std::clamp(c0 / m, 1.0f, 1000.0f);
    difffactor[k] = std::fabs(G) <= 1.1754944e-38f ? 1.0f : std::clamp(-(w * c0 / kb) / G, 1.0f, 1000.0f);
    if (mixing < diff_floor) {
      depfactor[k] = towards_uniform(depfactor[k], diffusive_share(mixing));
      difffactor[k] = towards_uniform(difffactor[k], diffusive_share(mixing));
    }
    mprev = m;
    c0 = top;
    last_top = top;
    last_mean = m;
    any = true;
  }
}

// Water column ----------------------------------------------------------------------------------

void fvsed::update_water_column() {
  constexpr std::string_view sub = "fvsed_update_water_column";
  const float lo = dep_depth_lims[0];
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    const int32_t k0 = cell.idx3(i), nl = cell.nl(i);
    if (!(cell.h(k0) >= lo)) {
      for (int32_t j = 1; j <= nsed; ++j) ws(j, k0) = 0.0f;
      continue;
    }
    for (int32_t l = 1; l <= nl; ++l) {
      const int32_t k = k0 + l - 1;
      for (int32_t j = 1; j <= nsed; ++j) {
        float w = 0.0f;
        const auto& m = settling_model[static_cast<size_t>(j - 1)];
        if (m.proc) m.proc(grp[static_cast<size_t>(j - 1)], b, cell, k, j, w);
        ws(j, k) = w;
      }
      for (int32_t j = 1; j <= nsed; ++j) {
        if (std::isnan(ws(j, k))) {
          fverror_mod::fverr(sub, "floating point error returned by settling model at cell" + gen_string::int2str_s(i) +
                                      ", layer " + gen_string::int2str_s(l));
          return;
        }
      }
      if (l == nl)
        for (int32_t j = 1; j <= nsed; ++j) b.wsbed[static_cast<size_t>(j - 1)] = ws(j, k);
    }
  }
  // Profile factors.
  std::vector<float> dzc, wsc, nuc, dfc, ffc;
  for (int32_t i = 1; i <= nc2; ++i) {
    const fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    const int32_t k0 = cell.idx3(i), nl = cell.nl(i);
    if (!(cell.h(k0) >= lo)) {
      for (int32_t k = k0; k < k0 + nl; ++k)
        for (int32_t j = 1; j <= nsed; ++j) depfactor(j, k) = difffactor(j, k) = 1.0f;
      continue;
    }
    if (nl == 1) {
      const float us0 = std::sqrt(std::max(b.taum, 0.0f) / fvglobal_mod::rho0),
                  us = std::max(us0, ustar_floor);
      const float share = std::max(us0 / ustar_floor, diffusive_share(b.epsw));
      for (int32_t j = 1; j <= nsed; ++j) {
        const float f = fvsed_profile_2d(b.za, cell.dz(k0), ws(j, k0), us, b.epsw);
        depfactor(j, k0) = share < 1.0f ? towards_uniform(f, share) : f;
      }
      continue;
    }
    dzc.assign(static_cast<size_t>(nl), 0.0f);
    nuc.assign(static_cast<size_t>(nl + 1), 0.0f);
    wsc.resize(static_cast<size_t>(nl));
    dfc.resize(static_cast<size_t>(nl));
    ffc.resize(static_cast<size_t>(nl));
    const int32_t f0 = k0 + i - 1;  // the column's surface layer face
    for (int32_t l = 0; l < nl; ++l) dzc[static_cast<size_t>(l)] = cell.dz(k0 + l);
    for (int32_t l = 0; l <= nl; ++l) nuc[static_cast<size_t>(l)] = cell.nu.empty() ? 0.0f : cell.nu(f0 + l);
    for (int32_t j = 1; j <= nsed; ++j) {
      for (int32_t l = 0; l < nl; ++l) wsc[static_cast<size_t>(l)] = ws(j, k0 + l);
      fvsed_profile_3d(dfc, ffc, b.za, dzc, wsc, nuc, b.epsw);
      for (int32_t l = 0; l < nl; ++l) {
        depfactor(j, k0 + l) = dfc[static_cast<size_t>(l)];
        difffactor(j, k0 + l) = ffc[static_cast<size_t>(l)];
      }
    }
  }
}

void fvsed_update_deposition(fvsed_bed& b, std::span<const fvsed_deposition_model> models, int32_t i, float hb,
                             const std::array<float, 2>& lims, groups_t grp, const fvsed_cell& cell) {
  const float r = ramp(hb, lims);
  for (size_t j = 0; j < models.size(); ++j) {
    float f = 0.0f;
    if (models[j].proc) models[j].proc(b, grp[j], cell, i, static_cast<int32_t>(j + 1), f);
    b.depf[j] = r * f;
  }
}

void fvsed::update_profile_model() {
  const int32_t model = ctrl.model.profile_model;
  for (int32_t i = 1; i <= nc2; ++i) {
    const fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    const int32_t k0 = cell.idx3(i), kb = cell.bottom(i);
    for (int32_t j = 1; j <= nsed; ++j) {
      const float depf = b.depf[static_cast<size_t>(j - 1)];
      if (model == 0) {
        depfactor(j, kb) = depfactor(j, kb) * depf;
        continue;
      }
      if (model == 1) pickup(j, i) = pickup(j, i) / depfactor(j, kb);
      for (int32_t k = k0; k <= kb; ++k) {
        depfactor(j, k) = 1.0f;
        difffactor(j, k) = 1.0f;
      }
      depfactor(j, kb) = depf;
    }
  }
}

// Bed fluxes ------------------------------------------------------------------------------------

void fvsed_update_bedload(fvsed_bed& b, std::span<const fvsed_bedload_model> bl,
                          std::span<const fvsed_criticalstress_model> cs, int32_t i, float hb,
                          const std::array<float, 2>& lims, groups_t grp, const fvsed_cell& cell) {
  std::fill(b.blvec.begin(), b.blvec.end(), std::array<float, 2>{0.0f, 0.0f});
  if (hb < lims[0]) return;
  const float r = ramp(hb, lims);
  int32_t ls = b.nlayers;
  for (int32_t l = 1; l <= b.nlayers; ++l) {
    if (layer_total(b.layers[static_cast<size_t>(l - 1)]) > 0.001f) {
      ls = l;
      break;
    }
  }
  const fvsed_bedlayer& L = b.layers[static_cast<size_t>(ls - 1)];
  const float M = layer_total(L);
  for (size_t j = 0; j < cs.size(); ++j) {
    float t = b.taucr[j];
    if (cs[j].proc) cs[j].proc(b, grp[j], cell, i, ls, static_cast<int32_t>(j + 1), t);
    b.taucr[j] = t;
  }
  if (!(M > eps32)) return;
  for (size_t j = 0; j < bl.size(); ++j) {
    std::array<float, 2> q{0.0f, 0.0f};
    if (bl[j].proc) bl[j].proc(b, grp[j], cell, i, ls, static_cast<int32_t>(j + 1), q);
    const float f = L.mass[j] / M * b.bedload_scale * r;
    b.blvec[j] = {f * q[0], f * q[1]};
  }
}

void fvsed_update_erosion(fvsed_bed& b, std::span<const fvsed_erosion_model> models, int32_t i, float hb,
                          const std::array<float, 2>& lims, groups_t grp, const fvsed_cell& cell, float dt) {
  for (fvsed_bedlayer& l : b.layers) std::fill(l.laypick.begin(), l.laypick.end(), 0.0f);
  std::fill(b.pickrate.begin(), b.pickrate.end(), 0.0f);
  if (hb < lims[0]) return;
  const float r = ramp(hb, lims);
  float T = dt;
  for (int32_t l = 1; l <= b.nlayers; ++l) {
    fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
    const float M = std::max(layer_total(L), 0.0f) * 1000.0f;
    float s = 0.0f;
    if (!(M > 1.0f && T > 0.0001f)) continue;
    for (size_t j = 0; j < models.size(); ++j) {
      const float m = std::max(L.mass[j], 0.0f) * 1000.0f;
      float e = 0.0f;
      if (models[j].proc) models[j].proc(b, grp[j], cell, i, l, static_cast<int32_t>(j + 1), e);
      const float E = e * b.suspended_load_scale * m / M;
      const float t = E > eps32 ? m / E : 9.99e9f;
      const float share = std::min(t / T, 1.0f);
      s = std::max(s, share);
      L.laypick[j] = share * r * E;
      b.pickrate[j] += L.laypick[j];
    }
    T = T * (1.0f - s);
  }
  // Never more than 90 % of a fraction's column mass in one interval.
  for (size_t j = 0; j < b.pickrate.size(); ++j) {
    float A = 0.0f;
    for (const fvsed_bedlayer& L : b.layers) A += std::max(L.mass[j], 0.0f) * 1000.0f;
    const float P = b.pickrate[j];
    const float ratio = std::min((P <= eps32 ? 9.99e9f : 0.9f * A / P) / dt, 1.0f);
    if (ratio < 1.0f) {
      for (fvsed_bedlayer& L : b.layers) L.laypick[j] *= ratio;
      b.pickrate[j] *= ratio;
    }
  }
}

void fvsed::update_bed_flux(float dt) {
  constexpr std::string_view sub = "fvsed_update_bed_flux";
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    const float hb = cell.h(cell.bottom(i));
    fvsed_update_deposition(b, deposition_model, i, hb, dep_depth_lims, grp, cell);
    fvsed_update_bedload(b, bedload_model, criticalstress_model, i, hb, ero_depth_lims, grp, cell);
    for (int32_t j = 1; j <= nsed; ++j) {
      cell.bedload(1, j, i) = b.blvec[static_cast<size_t>(j - 1)][0];
      cell.bedload(2, j, i) = b.blvec[static_cast<size_t>(j - 1)][1];
      if (std::isnan(cell.bedload(1, j, i)) || std::isnan(cell.bedload(2, j, i))) {
        fverror_mod::fverr(sub, "floating point error returned by bedload model at cell " + gen_string::int2str_s(i));
        return;
      }
    }
    fvsed_update_erosion(b, erosion_model, i, hb, ero_depth_lims, grp, cell, dt);
    for (int32_t j = 1; j <= nsed; ++j) {
      pickup(j, i) = b.pickrate[static_cast<size_t>(j - 1)];
      if (std::isnan(pickup(j, i))) {
        fverror_mod::fverr(sub, "floating point error returned by erosion model at cell " + gen_string::int2str_s(i));
        return;
      }
    }
    fvsed_update_consolidation(b, consolidation_model, i, grp, cell);
  }
}

void fvsed::bedload_slump_flux(float dt) {
  if (dt < eps32 || face.nf == 0 || nsed == 0) return;
  const float mp = std::max(morfac, 0.001f), hdry = fvglobal_mod::hdry;
  std::vector<float> q(static_cast<size_t>(nsed));
  for (int32_t f = 1; f <= face.nf; ++f) {
    for (int32_t j = 1; j <= nsed; ++j) face.bedload_flux(j, f) = 0.0f;
    if (!fv::is_true(face.bedload_stat(f))) continue;
    const int32_t f3 = face.idx3(f);
    const auto column = [&](int32_t side) {
      const int32_t c3 = face.cell(side, f3);
      return c3 >= 1 && c3 <= nc3 ? cell.idx2(c3) : 0;
    };
    const int32_t iL = column(1), iR = column(2);
    if (iL == 0 && iR == 0) continue;
    float sw = 9.99e9f, sd = 9.99e9f, rho = 9.99e9f;
    float hL = 0.0f, hR = 0.0f;
    for (int32_t c : {iL, iR}) {
      if (c == 0) continue;
      const fvsed_bed& b = bed[static_cast<size_t>(c - 1)];
      sw = std::min(sw, b.slump_lims[0]);
      sd = std::min(sd, b.slump_lims[1]);
      rho = std::min(rho, b.layers[0].rhob * 1000.0f);
    }
    if (iL != 0) hL = cell.h(cell.bottom(iL));
    if (iR != 0) hR = cell.h(cell.bottom(iR));
    if (iL == 0) hL = hR;
    if (iR == 0) hR = hL;
    float D0 = 0.0f;
    if (hL <= hdry || hR <= hdry) {
      std::fill(q.begin(), q.end(), 0.0f);
      D0 = sd * face.lsmag(f3);
    } else {
      const float nx = face.n(1, f3), ny = face.n(2, f3);
      for (int32_t j = 1; j <= nsed; ++j) {
        const int32_t a = iL != 0 ? iL : iR, bcol = iR != 0 ? iR : iL;
        const float sL = cell.bedload(1, j, a) * nx + cell.bedload(2, j, a) * ny;
        const float sR = cell.bedload(1, j, bcol) * nx + cell.bedload(2, j, bcol) * ny;
        q[static_cast<size_t>(j - 1)] = (sL >= 0.0f ? sL : 0.0f) + (sR < 0.0f ? sR : 0.0f);
      }
      D0 = sw * face.lsmag(f3);
    }
    const float dzb = iL != 0 && iR != 0 ? cell.zb(iR) - cell.zb(iL) : 0.0f;
    const float D = std::max(D0, std::fabs(dzb));
    const float S = D > 0.0f ? -rho * (1.0f - D0 / D) * (face.cfl_dx(f3) / 2.0f) * dzb / dt / mp : 0.0f;
    float qsum = S;
    for (float x : q) qsum += x;
    int32_t donor = 0;
    if (qsum >= 0.0f && iL != 0) {
      donor = iL;
    } else if (qsum < 0.0f && iR != 0) {
      donor = iR;
    } else {
      donor = iL != 0 ? iL : iR;
    }
    const fvsed_bed& b = bed[static_cast<size_t>(donor - 1)];
    float T = dt;
    for (int32_t l = 1; l <= b.nlayers; ++l) {
      const fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
      const float M = std::max(layer_total(L), 0.0f);
      float s = 0.0f;
      if (!(M * 1000.0f > 1.0f && T > 0.0001f)) continue;
      for (int32_t j = 1; j <= nsed; ++j) {
        const size_t jj = static_cast<size_t>(j - 1);
        const float m = std::max(L.mass[jj], 0.0f) * 1000.0f;
        const float F = (S + q[jj]) * m / (M * 1000.0f);
        float t = std::fabs(q[jj]) <= eps32 ? 9.99e9f : m * cell.area(donor) / (std::fabs(F) * face.l(f3));
        if (l == b.nlayers) t *= 0.25f;
        if (m < 1.0f) t = 0.0f;
        const float share = std::min(t / T, 1.0f);
        s = std::max(s, share);
        face.bedload_flux(j, f) += share * F;
      }
      T = T * (1.0f - s);
    }
    for (int32_t j = 1; j <= nsed; ++j) face.bedload_flux(j, f) *= face.l(f3);
  }
  limit_bed_outflow(dt);
}

void fvsed::limit_bed_outflow(float dt) {
  // The face limits above look at one face at a time, and a slump with no bed load under it is
  // not limited at all: a column could give more through its faces together than its layers
  // hold, and the bed update would drop the over-draft while the receivers keep all of it.  So
  // every column's outgoing fluxes of a fraction are scaled down alike to what it holds (less
  // its net pickup of the interval); columns that hold enough keep their fluxes as they are.
  fv::farray<float, 2>& out = cell.bedout;
  out.fill(0.0f);
  const auto giver = [&](int32_t f, float F) {
    const int32_t f3 = face.idx3(f), side = F > 0.0f ? 1 : 2;
    const int32_t c3 = face.cell(side, f3);
    return c3 >= 1 && c3 <= nc3 ? cell.idx2(c3) : 0;
  };
  for (int32_t f = 1; f <= face.nf; ++f) {
    for (int32_t j = 1; j <= nsed; ++j) {
      const float F = face.bedload_flux(j, f);
      if (F == 0.0f) continue;
      const int32_t c = giver(f, F);
      if (c != 0) out(j, c) += std::fabs(F);
    }
  }
  bool any = false;
  for (int32_t i = 1; i <= nc2; ++i) {
    const fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    for (int32_t j = 1; j <= nsed; ++j) {
      const size_t jj = static_cast<size_t>(j - 1);
      if (!(out(j, i) > 0.0f)) continue;
      float held = 0.0f;  // [kg m-2]
      for (int32_t l = 1; l <= b.nlayers; ++l) held += std::max(b.layers[static_cast<size_t>(l - 1)].mass[jj], 0.0f);
      const float mbv = cell.mb.empty() ? 0.0f : cell.mb(j, i);
      if (mbv < 0.0f) held = std::max(held + mbv / 1000.0f * morfac, 0.0f);
      const float given = out(j, i) * dt / cell.area(i) / 1000.0f * morfac;  // [kg m-2]
      // The ratio, or 1 for a column that holds what it gives.
      out(j, i) = given > held ? held / given : 1.0f;
      any = any || given > held;
    }
  }
  if (!any) return;
  for (int32_t f = 1; f <= face.nf; ++f) {
    for (int32_t j = 1; j <= nsed; ++j) {
      const float F = face.bedload_flux(j, f);
      if (F == 0.0f) continue;
      const int32_t c = giver(f, F);
      if (c != 0 && out(j, c) < 1.0f) face.bedload_flux(j, f) = F * out(j, c);
    }
  }
}

void fvsed::bedload_spaceint() {
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t k0 = cell.idx3(i);
    for (int32_t j = 1; j <= nsed; ++j) {
      float s = 0.0f;
      for (int32_t side = 1; side <= 4; ++side) {
        const int32_t f3 = cell.faces(side, k0);
        if (f3 <= 0) continue;
        const int32_t f = face.idx2(f3);
        if (f >= 1 && f <= face.nf) s += cell.fsign(side, k0) * face.bedload_flux(j, f);
      }
      cell.bldiv(j, i) = -s / cell.area(i);
    }
  }
}

}  // namespace fvsed_mod
