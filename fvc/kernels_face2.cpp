// CPU kernels of the face family beyond the first-order states: layer bed steps, rotations,
// second-order states, bed levels, gradients and column sums; pressure terms, external-mode
// integration, Stokes and weir corrections, diffusive limits, the drying cut and transport-mode
// fluxes; the layer, scalar and viscous fluxes; the internal-mode corrections and structure
// fluxes.  Per-face arithmetic that the host loops also do comes from fvc/include, so both paths
// give the same bits.
#include <cmath>

#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvface_arith.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

namespace {

using fvface_arith::eps;

inline size_t at(int32_t f, int32_t nu) { return static_cast<size_t>(f - 1) * static_cast<size_t>(nu); }
inline size_t p2(int32_t f) { return static_cast<size_t>(f - 1) * 2; }
inline bool is_set(int32_t v) { return (v & 1) != 0; }

/// The two side cells of face f with a missing side taking the other's.
inline void side_cells(const int32_t* cell, int32_t f, int32_t& cl, int32_t& cr) {
  cl = cell[p2(f)];
  cr = cell[p2(f) + 1];
  if (cl == 0) cl = cr;
  if (cr == 0) cr = cl;
}

/// x and y gradient of face f from the jump d across it and the difference e along it.
inline void face_gradient(float* g, const float* wts, int32_t f, float d, float e) {
  const float* w = wts + static_cast<size_t>(f - 1) * 4;
  g[0] = w[0] * d + w[1] * e;
  g[1] = w[2] * d + w[3] * e;
}

inline void lower(int32_t* block, int32_t v) {
  if (v < block[0]) block[0] = v;
}

}  // namespace

// Layer geometry, rotation, second-order states, bed levels ---------------------------------------

void cpu_face_update_dZb_3dFixed(float* dZb, const int32_t* idx2, const int32_t* cell, const float* Zb,
                                 int32_t nf3) {
  for (int32_t f = 1; f <= nf3; ++f) {
    const size_t c = p2(idx2[f - 1]);
    const float step = Zb[c + 1] - Zb[c];
    dZb[f - 1] = (cell[p2(f)] >= 1 && cell[p2(f) + 1] >= 1) ? step : 0.0f;
  }
}

void cpu_face_update_dZb_3dSigma(float* dZb, const int32_t* idx2, const int32_t* idx3, const float* Zb,
                                 const float* layerDz, int32_t nf3) {
  for (int32_t f = 1; f <= nf3; ++f) {
    const int32_t c = idx2[f - 1], k = f - idx3[c - 1];
    // the step shared in proportion to the depth above the layer's bottom, summed as the host does
    float frac = 0.0f;
    for (int32_t m = 0; m <= k; ++m) frac += layerDz[m];
    dZb[f - 1] = (Zb[p2(c) + 1] - Zb[p2(c)]) * frac;
  }
}

void cpu_face_update_dZb_3dZCoord(float* dZb, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                  const float* Zb, const float* dZ, int32_t nf3, int32_t s, float zs,
                                  float r) {
  for (int32_t f = 1; f <= nf3; ++f) {
    const int32_t c = idx2[f - 1], k = f - idx3[c - 1], nl = NL[c - 1];
    const int32_t ns = s < nl ? s : nl;
    if (k < ns) {
      const float zb1 = Zb[p2(c)], zb2 = Zb[p2(c) + 1];
      const float step = nl == s ? zb2 - zb1 : std::max(zb2, zs) - std::max(zb1, zs);
      float frac = 0.0f;
      for (int32_t m = 0; m <= k; ++m) frac += r;
      dZb[f - 1] = step * frac;
    } else if (k >= s) {
      dZb[f - 1] = dZ[p2(f)] - dZ[p2(f) + 1];
    }
  }
}

void cpu_face_rotate(float* first, float* second, const float* ptL, const float* ptR, int32_t nu,
                     int32_t count, float s) {
  for (int32_t f = 1; f <= count; ++f) {
    for (int side = 0; side < 2; ++side) {
      float* u = (side == 0 ? first : second) + at(f, nu);
      const float* pt = (side == 0 ? ptL : ptR) + p2(f);
      const float a = pt[0], b = pt[1];
      const float x = u[1], y = u[2];
      u[1] = a * x + s * b * y;
      u[2] = -s * b * x + a * y;
    }
  }
}

void cpu_face_setuk_step1a(float* ULk, float* URk, const int32_t* edge, const int32_t* cell,
                           const float* /*n*/, const float* cellUk, int32_t nu, int32_t nf) {
  const int64_t nw = int64_t{nu} * nf;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const int32_t cl = cell[p2(f)], cr = cell[p2(f) + 1];
    // slot e of cell i: ((i - 1) * 4 + e - 1) * nu
    if (cl >= 1) ULk[at(f, nu) + m] = cellUk[(static_cast<size_t>(cl - 1) * 4 + edge[p2(f)] - 1) * nu + m];
    if (cr >= 1)
      URk[at(f, nu) + m] = cellUk[(static_cast<size_t>(cr - 1) * 4 + edge[p2(f) + 1] - 1) * nu + m];
  }
}

void cpu_face_setuk_step1b(float* ULk, float* URk, const int32_t* /*edge*/, const int32_t* cell,
                           const float* n, const float* cellUk, int32_t nu, int32_t nf) {
  // the same wall image of a missing side as for the first-order states
  cpu_face_setu_step1b(ULk, URk, cell, n, cellUk, nu, nf);
}

void cpu_face_update_bathy(float* Zb, const int32_t* idx3, const int32_t* cell, const int32_t* cellIdx2,
                           const float* cellZb, int32_t nf2) {
  for (int32_t c = 1; c <= nf2; ++c) {
    int32_t cl, cr;
    side_cells(cell, idx3[c - 1], cl, cr);
    Zb[p2(c)] = cellZb[cellIdx2[cl - 1] - 1];
    Zb[p2(c) + 1] = cellZb[cellIdx2[cr - 1] - 1];
  }
}

// Gradients and column sums --------------------------------------------------------------------------

void cpu_face_gradU(float* gradU, const int32_t* vert, const float* nodeU, const float* nodeUprim,
                    const float* UL, const float* UR, const float* ULp, const float* URp, const float* wts,
                    int32_t nu, int32_t nf) {
  const int64_t nw = int64_t{nu} * nf;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const size_t a = at(vert[p2(f)], nu) + m, b = at(vert[p2(f) + 1], nu) + m, o = at(f, nu) + m;
    // the depth entry differences the water level, so a lake at rest has no depth gradient
    const float d = m == 0 ? URp[o] - ULp[o] : UR[o] - UL[o];
    const float e = m == 0 ? nodeUprim[b] - nodeUprim[a] : nodeU[b] - nodeU[a];
    face_gradient(gradU + 2 * static_cast<size_t>(w), wts, f, d, e);
  }
}

void cpu_face_gradUp(float* gradUp, const int32_t* vert, const float* nodeUprim, const float* ULp,
                     const float* URp, const float* wts, int32_t nu, int32_t nf) {
  const int64_t nw = int64_t{nu} * nf;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const size_t a = at(vert[p2(f)], nu) + m, b = at(vert[p2(f) + 1], nu) + m, o = at(f, nu) + m;
    face_gradient(gradUp + 2 * static_cast<size_t>(w), wts, f, URp[o] - ULp[o], nodeUprim[b] - nodeUprim[a]);
  }
}

void cpu_face_gradZb(float* gradZb, const int32_t* idx3, const int32_t* vert, const float* Zb,
                     const float* wts, const int32_t* nodeIdx2, const float* nodeZb, int32_t nf2) {
  for (int32_t c = 1; c <= nf2; ++c) {
    // the surface layer face's weights and vertices stand for the whole column
    const int32_t f = idx3[c - 1];
    const float d = Zb[p2(c) + 1] - Zb[p2(c)];
    const float e = nodeZb[nodeIdx2[vert[p2(f) + 1] - 1] - 1] - nodeZb[nodeIdx2[vert[p2(f)] - 1] - 1];
    face_gradient(gradZb + p2(c), wts, f, d, e);
  }
}

void cpu_face_depth_sum(float* target, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                        const float* source, int32_t nf2) {
  for (int32_t c = 1; c <= nf2; ++c) {
    // a column counts as active by its surface layer face; an inactive one keeps its value
    const int32_t f0 = idx3[c - 1], nl = NL[c - 1];
    if (nl >= 1 && !is_set(stat[f0 - 1])) continue;
    float sum = 0.0f;
    for (int32_t f = f0; f < f0 + nl; ++f) sum += source[f - 1];
    target[c - 1] = sum;
  }
}

void cpu_face_depth_sum_Fv(float* extFv, float* extPe, const int32_t* NL, const int32_t* idx3,
                           const int32_t* stat, const float* Fv, const float* Pe, int32_t nuExt, int32_t nu,
                           int32_t nf2) {
  for (int32_t c = 1; c <= nf2; ++c) {
    const int32_t f0 = idx3[c - 1], nl = NL[c - 1];
    if (nl >= 1 && !is_set(stat[f0 - 1])) continue;
    float fv2 = 0.0f, fv3 = 0.0f, pe1 = 9999.0f, pe2 = 9999.0f;
    for (int32_t f = f0; f < f0 + nl; ++f) {
      const float* v = Fv + at(f, nu - 1);
      fv2 += v[0];
      fv3 += v[1];
      // a NaN never replaces the running minimum
      if (Pe[p2(f)] < pe1) pe1 = Pe[p2(f)];
      if (Pe[p2(f) + 1] < pe2) pe2 = Pe[p2(f) + 1];
    }
    float* e = extFv + at(c, nuExt - 1);
    e[0] = fv2;
    e[1] = fv3;
    extPe[p2(c)] = pe1;
    extPe[p2(c) + 1] = pe2;
  }
}

// Pressure terms ----------------------------------------------------------------------------------------

void cpu_face_pressure_nonbaroclinic(float* dP, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                                     const int32_t* incldP, const int32_t* cell, const float* dZ,
                                     const float* mslp, const int32_t* cellIdx2, int32_t /*nu*/, int32_t nf3,
                                     int32_t nc3) {
  const bool atmos = hc_incl_mslp != 0 && mslp != nullptr;
  for (int32_t f = 1; f <= nf3; ++f) {
    // the column's surface layer face decides, and its cells give the pressure difference
    const int32_t c = idx2[f - 1], k0 = idx3[c - 1];
    if (!is_set(stat[k0 - 1]) || !is_set(incldP[c - 1])) continue;
    float dp = 0.0f;
    if (atmos) {
      // ghost cells carry no pressure of their own: use the real side for both
      int32_t cl = cell[p2(k0)], cr = cell[p2(k0) + 1];
      if (cl == 0 || cl > nc3) cl = cr;
      if (cr == 0 || cr > nc3) cr = cl;
      dp = mslp[cellIdx2[cr - 1] - 1] - mslp[cellIdx2[cl - 1] - 1];
    }
    if (cell[p2(f)] != 0 && cell[p2(f) + 1] != 0)
      dP[f - 1] = std::min(dZ[p2(f)], dZ[p2(f) + 1]) * dp / hc_rho0;
    else
      dP[f - 1] = 0.0f;
  }
}

void cpu_face_pressure_baroclinic(float* dP, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                                  const int32_t* incldP, const int32_t* cell, const float* dZ,
                                  const float* dZb, const float* UL, const float* UR, const float* mslp,
                                  const int32_t* cellIdx2, const float* sigma, int32_t nu, int32_t nf2,
                                  int32_t nc3) {
  const bool atmos = hc_incl_mslp != 0 && mslp != nullptr;
  const float rho0 = hc_rho0, mslpa = hc_mslpa, g = hc_g, ab = hc_alpha_bar, h3d = hc_h3d;
  for (int32_t j = 1; j <= nf2; ++j) {
    const int32_t k0 = idx3[j - 1], kn = k0 + NL[j - 1];
    if (!is_set(stat[k0 - 1]) || !is_set(incldP[j - 1])) continue;
    float pL = 0.0f, pR = 0.0f;
    if (atmos) {
      int32_t cl = cell[p2(k0)], cr = cell[p2(k0) + 1];
      if (cl == 0 || cl > nc3) cl = cr;
      if (cr == 0 || cr > nc3) cr = cl;
      pL = (mslp[cellIdx2[cl - 1] - 1] - mslpa) / rho0;
      pR = (mslp[cellIdx2[cr - 1] - 1] - mslpa) / rho0;
    }
    if (UL[at(k0, nu)] <= h3d || UR[at(k0, nu)] <= h3d) {
      for (int32_t k = k0; k < kn; ++k) {
        dP[k - 1] = (cell[p2(k)] != 0 && cell[p2(k) + 1] != 0)
                        ? std::min(dZ[p2(k)], dZ[p2(k) + 1]) * (pR - pL)
                        : 0.0f;
      }
      continue;
    }
    // hydrostatic pressure of the density anomaly integrated down each side; the bed step within
    // a layer and the layer above takes the weight of that much water off the lower side
    float sP = 0.0f, sN = 0.0f;
    for (int32_t k = k0; k < kn; ++k) {
      const int32_t c1 = cell[p2(k)], c2 = cell[p2(k) + 1];
      if (c1 == 0 || c2 == 0) {
        dP[k - 1] = 0.0f;
        continue;
      }
      const float gsL = g * sigma[c1 - 1], gsR = g * sigma[c2 - 1];
      const float dzL = dZ[p2(k)], dzR = dZ[p2(k) + 1], b = dZb[k - 1];
      const float pLb = dzL * gsL * ab + pL, pRb = dzR * gsR * ab + pR;
      const float bP = std::max(0.0f, b), bN = std::max(0.0f, -b);
      dP[k - 1] =
          std::min(dzL, dzR) * (0.5f * (pR + pRb - gsR * (sN + bN)) - 0.5f * (pL + pLb - gsL * (sP + bP)));
      pL = pLb;
      pR = pRb;
      sP = bP;
      sN = bN;
    }
  }
}

// External-mode integration and averaging ---------------------------------------------------------------

void cpu_face_int_inviscid_flux(float* FiLs, float* FiRs, const float* FiL, const float* FiR, const float* UL,
                                const float* UR, const float* CFL_dx, int32_t nu, int32_t count, float dt,
                                int32_t* block) {
  for (int32_t f = 1; f <= count; ++f) {
    float* sl = FiLs + at(f, 3);
    float* sr = FiRs + at(f, 3);
    for (int32_t m = 0; m < 3; ++m) {
      sl[m] = FiL[at(f, nu) + m] * dt + sl[m];
      sr[m] = FiR[at(f, nu) + m] * dt + sr[m];
    }
    // the water that has left a side since the reset comes close to what the side holds
    if (UL[at(f, nu)] * 0.9f * CFL_dx[f - 1] < sl[0] || UR[at(f, nu)] * 0.9f * CFL_dx[f - 1] < sr[0])
      lower(block, f);
  }
}

void cpu_face_avg_inviscid_flux(float* FiL, float* FiR, const float* FiLs, const float* FiRs, int32_t nu,
                                int32_t count, float T) {
  for (int32_t f = 1; f <= count; ++f) {
    for (int32_t m = 0; m < 3; ++m) {
      FiL[at(f, nu) + m] = FiLs[at(f, 3) + m] / T;
      FiR[at(f, nu) + m] = FiRs[at(f, 3) + m] / T;
    }
  }
}

// Stokes drift, weirs, diffusive limits ----------------------------------------------------------------

void cpu_face_stokes_flux(float* FiL, float* FiR, const float* UL, const float* UR, const float* Fwave,
                          int32_t nu, int32_t count) {
  for (int32_t f = 1; f <= count; ++f) {
    fvface_arith::stokes_face(FiL + at(f, nu), FiR + at(f, nu), UL + at(f, nu), UR + at(f, nu),
                              Fwave + at(f, 3), hc_wave_par_hmin);
  }
}

void cpu_face_autoweir_flux(float* FiL, float* FiR, const int32_t* idx3, const float* Zb, const float* UL,
                            const float* UR, const int32_t* awStat, const float* awZb, int32_t nu,
                            int32_t nf2) {
  const fvface_arith::weir_law law{hc_autoweir_Cw, hc_autoweir_Ex, hc_autoweir_a, hc_autoweir_b,
                                   hc_autoweir_Csfmin};
  for (int32_t c = 1; c <= nf2; ++c) {
    if (!is_set(awStat[c - 1])) continue;
    const int32_t f = idx3[c - 1];
    fvface_arith::autoweir_face(FiL + at(f, nu), FiR + at(f, nu), UL + at(f, nu), UR + at(f, nu), Zb[p2(c)],
                                Zb[p2(c) + 1], awZb[p2(c)], awZb[p2(c) + 1], law);
  }
}

void cpu_face_scalar_viscous_flux_limit1(float* Fv, const float* Pe_dt, int32_t nu, int32_t count, float dt) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    const float P = Pe_dt[p2(f) + 1];
    // a face that would force a step below dt has its scalar diffusion cut to what dt allows
    if (m < 4 || !(dt > P)) continue;
    float& v = Fv[at(f, nu - 1) + static_cast<size_t>(m - 2)];
    v = v * (P / dt);
  }
}

void cpu_face_scalar_viscous_flux_limit2(float* Pe_dt, int32_t count, float dt) {
  for (int32_t f = 1; f <= count; ++f) {
    if (dt > Pe_dt[p2(f) + 1]) Pe_dt[p2(f) + 1] = dt;
  }
}

// Drying cut and transport mode ---------------------------------------------------------------------

void cpu_face_drying_flux_adjust(float* FL, float* FR, float* FiL, float* FiR, float* FiLs, float* FiRs,
                                 const int32_t* cellFaces, const float* rt, const float* Fsign,
                                 const float* UL, const float* UR, const float* dZ, const float* L,
                                 int32_t nu, int32_t count, float dt) {
  constexpr float rt_full = 0.9999999f;
  const bool star = FiLs != nullptr && FiRs != nullptr;
  for (int32_t i = 1; i <= count; ++i) {
    if (!(rt[i - 1] < rt_full)) continue;
    for (int32_t j = 0; j < 4; ++j) {
      const size_t slot = static_cast<size_t>(i - 1) * 4 + static_cast<size_t>(j);
      const int32_t f = cellFaces[slot];
      if (f < 1) continue;
      const float s = Fsign[slot] > 0.0f ? 1.0f : -1.0f;
      fvface_arith::drying_cut(FL + at(f, nu), FR + at(f, nu), FiL + at(f, nu), FiR + at(f, nu),
                               star ? FiLs + at(f, 3) : nullptr, star ? FiRs + at(f, 3) : nullptr,
                               UL[at(f, nu)], UR[at(f, nu)], dZ + p2(f), L[f - 1], nu, s, rt[i - 1], dt,
                               hc_hDry);
    }
  }
}

void cpu_face_transport_mode_flux_update(float* FiL, float* FiR, float* CFL_dt, const float* UL,
                                         const float* UR, const float* dZ, const float* CFL_dx,
                                         const float* Q, int32_t nu, int32_t count, float dt,
                                         int32_t* block) {
  for (int32_t f = 1; f <= count; ++f) {
    const float hmin = std::min(UL[at(f, nu)], UR[at(f, nu)]);
    const float q = Q[f - 1];
    const float z = q > 0.0f ? dZ[p2(f)] : dZ[p2(f) + 1];
    const bool deep = hmin > hc_hTransp;
    if (dt < 0.0f && deep) {
      // first pass: the deep faces carry the file's flux and set the step in units of 1e-5 s
      FiL[at(f, nu)] = q;
      FiR[at(f, nu)] = -q;
      const float v = std::max(std::fabs(q / z), 1.0e-4f);
      float t = CFL_dx[f - 1] / v;
      int32_t k;
      if (t >= 9999.0f) {
        k = static_cast<int32_t>(999900000.0f);
        t = 9999.0f;
      } else {
        k = std::max(static_cast<int32_t>(std::floor(t * 100000.0f)), 1);
        t = static_cast<float>(k) * 1.0e-5f;
      }
      CFL_dt[p2(f)] = 9999.0f;
      CFL_dt[p2(f) + 1] = t;
      lower(block, k);
    } else if (dt >= 0.0f && !deep) {
      // second pass: a shallow face moves at most its layer over the step
      const float lim = z * CFL_dx[f - 1] / dt;
      const float qc = std::max(std::min(q, lim), -lim);
      FiL[at(f, nu)] = qc;
      FiR[at(f, nu)] = -qc;
      CFL_dt[p2(f)] = 9999.0f;
      CFL_dt[p2(f) + 1] = CFL_dx[f - 1] / std::max(std::fabs(qc / z), 1.0e-4f);
    }
  }
}

// Layer, scalar and viscous fluxes ---------------------------------------------------------------------

void cpu_flux_internal_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL,
                                const float* stateR, const float* dZ, const float* n, const float* dZb,
                                const float* dP, const float* CFL_dx, const int32_t* stat, int32_t nu,
                                int32_t nf) {
  for (int32_t f = 1; f <= nf; ++f) {
    const size_t o = at(f, nu);
    if (!is_set(stat[f - 1])) {
      // an inactive face carries nothing in any component and sets no time-step limit
      for (int32_t m = 0; m < nu; ++m) FiL[o + m] = FiR[o + m] = 0.0f;
      CFL_dt[p2(f)] = CFL_dt[p2(f) + 1] = 9999.0f;
      continue;
    }
    const fvface_arith::layer_result r = fvface_arith::layer_face(
        stateL + o, stateR + o, n[p2(f)], n[p2(f) + 1], dZ[p2(f)], dZ[p2(f) + 1], dZb[f - 1], dP[f - 1],
        CFL_dx[f - 1], hc_g, hc_hDry, hc_theta_bar, hc_theta_M);
    for (int32_t m = 0; m < 3; ++m) {
      FiL[o + m] = r.fl[m];
      FiR[o + m] = r.fr[m];
    }
    CFL_dt[p2(f)] = CFL_dt[p2(f) + 1] = r.dt;
  }
}

namespace {

/// At most 100 scalars ride on the three flow variables, as in the host loop.
constexpr int32_t kMaxScalars = 100;

/// Upwind scalar fluxes of face f; mass(k) is the mass flux that carries scalar k (0-based).
template <typename Mass>
void scalar_face(float* FiL, float* FiR, const float* stateL, const float* stateR, int32_t nu, int32_t f,
                 Mass mass) {
  const int32_t ns = std::min(nu - 3, kMaxScalars);
  const float* a = stateL + at(f, nu);
  const float* b = stateR + at(f, nu);
  for (int32_t k = 0; k < ns; ++k) {
    const float q = fvface_arith::upwind(mass(k), fvface_arith::concentration(a[3 + k], a[0]),
                                         fvface_arith::concentration(b[3 + k], b[0]));
    FiL[at(f, nu) + 3 + k] = q;
    FiR[at(f, nu) + 3 + k] = -q;
  }
}

}  // namespace

void cpu_flux_scalar_inviscid(float* FiL, float* FiR, const float* stateL, const float* stateR, int32_t nu,
                              int32_t nf) {
  for (int32_t f = 1; f <= nf; ++f) {
    const float F = FiL[at(f, nu)];
    scalar_face(FiL, FiR, stateL, stateR, nu, f, [F](int32_t) { return F; });
  }
}

void cpu_flux_scalar_inviscid_stokes(float* FiL, float* FiR, const float* stateL, const float* stateR,
                                     const float* Fwave, const float* factor, int32_t nu, int32_t nf) {
  const float hmin = hc_wave_par_hmin;
  for (int32_t f = 1; f <= nf; ++f) {
    const float F = FiL[at(f, nu)];
    const bool waves = stateL[at(f, nu)] > hmin && stateR[at(f, nu)] > hmin;
    const float G = Fwave[at(f, 3)];
    // each scalar leaves behind the part of the wave transport it does not follow
    scalar_face(FiL, FiR, stateL, stateR, nu, f,
                [&](int32_t k) { return waves ? F - (1.0f - factor[k]) * G : F; });
  }
}

void cpu_flux_viscous(float* Fv, float* Pe_dt, const float* UL, const float* UR, const float* gradUp,
                      const float* dZ, const float* n, const float* Dv, const float* Ds, const float* CFL_dx,
                      const float* Lsmag, const int32_t* stat, int32_t nu, int32_t nf) {
  const float hwet = hc_hWet;
  for (int32_t f = 1; f <= nf; ++f) {
    float* fv = Fv + at(f, nu - 1);
    if (!is_set(stat[f - 1]) || !(UL[at(f, nu)] > hwet) || !(UR[at(f, nu)] > hwet)) {
      for (int32_t k = 0; k < nu - 1; ++k) fv[k] = 0.0f;
      continue;
    }
    const float hm = std::min(dZ[p2(f)], dZ[p2(f) + 1]);
    const float nx = n[p2(f)], ny = n[p2(f) + 1];
    const float* D = Ds + at(f, 3);
    fvface_arith::viscous_face(fv, gradUp + at(f, 2 * nu), nu, nx, ny, hm, Dv[f - 1], D);
    fvface_arith::diffusive_limits(Pe_dt + p2(f), CFL_dx[f - 1] * Lsmag[f - 1], Dv[f - 1], nx, ny, D);
  }
}

// Internal-mode corrections and structure fluxes -----------------------------------------------------

void cpu_face_correct_internal_mode1(float* tFiL, float* tFiR, const float* sFiL, const float* sFiR,
                                     int32_t sStride, int32_t tStride, int32_t count) {
  for (int32_t f = 1; f <= count; ++f) {
    for (int32_t m = 0; m < 3; ++m) {
      tFiL[at(f, tStride) + m] = sFiL[at(f, sStride) + m];
      tFiR[at(f, tStride) + m] = sFiR[at(f, sStride) + m];
    }
  }
}

namespace {

/// Correction weights of layer face k: mass (both sides open), left and right momentum.
struct layer_weights {
  float m, l, r;
};
inline layer_weights weights_of(const int32_t* cell, const float* dZ, int32_t k) {
  const bool left = cell[p2(k)] >= 1, right = cell[p2(k) + 1] >= 1;
  return {left && right ? (dZ[p2(k)] + dZ[p2(k) + 1]) * 0.5f : 0.0f, left ? dZ[p2(k)] : 0.0f,
          right ? dZ[p2(k) + 1] : 0.0f};
}

}  // namespace

void cpu_face_correct_internal_mode2(float* FiL, float* FiR, const int32_t* NL, const int32_t* idx3,
                                     const int32_t* cell, const float* dZ, const float* extFiL,
                                     const float* extFiR, int32_t nuExt, int32_t nu, int32_t nf2) {
  for (int32_t i = 1; i <= nf2; ++i) {
    const int32_t k0 = idx3[i - 1], k1 = k0 + NL[i - 1];
    if (k1 <= k0) continue;
    float Wm = 0.0f, WL = 0.0f, WR = 0.0f;
    float SL1 = 0.0f, SR1 = 0.0f, SL2 = 0.0f, SL3 = 0.0f, SR2 = 0.0f, SR3 = 0.0f;
    for (int32_t k = k0; k < k1; ++k) {
      const layer_weights w = weights_of(cell, dZ, k);
      Wm += w.m;
      WL += w.l;
      WR += w.r;
      const bool left = cell[p2(k)] >= 1, right = cell[p2(k) + 1] >= 1;
      if (left && right) {
        SL1 += FiL[at(k, nu)];
        SR1 += FiR[at(k, nu)];
      }
      if (left) {
        SL2 += FiL[at(k, nu) + 1];
        SL3 += FiL[at(k, nu) + 2];
      }
      if (right) {
        SR2 += FiR[at(k, nu) + 1];
        SR3 += FiR[at(k, nu) + 2];
      }
    }
    Wm = std::max(Wm, eps);
    WL = std::max(WL, eps);
    WR = std::max(WR, eps);
    const float* eL = extFiL + at(i, nuExt);
    const float* eR = extFiR + at(i, nuExt);
    const float dL1 = eL[0] - SL1, dL2 = eL[1] - SL2, dL3 = eL[2] - SL3;
    const float dR1 = eR[0] - SR1, dR2 = eR[1] - SR2, dR3 = eR[2] - SR3;
    for (int32_t k = k0; k < k1; ++k) {
      const layer_weights w = weights_of(cell, dZ, k);
      float* l = FiL + at(k, nu);
      float* r = FiR + at(k, nu);
      l[0] += w.m * dL1 / Wm;
      l[1] += w.l * dL2 / WL;
      l[2] += w.l * dL3 / WL;
      r[0] += w.m * dR1 / Wm;
      r[1] += w.r * dR2 / WR;
      r[2] += w.r * dR3 / WR;
    }
  }
}

void cpu_face_correct_internal_mode3(float* FiL, float* FiR, const int32_t* colFlag, const int32_t* colMap,
                                     const int32_t* cell, const float* UL, const float* UR, int32_t nu,
                                     int32_t count) {
  for (int32_t f = 1; f <= count; ++f) {
    if (colFlag[colMap[f - 1] - 1] != 0) continue;
    float& l = FiL[at(f, nu)];
    float& r = FiR[at(f, nu)];
    // a dry side may receive water but not lose it
    if (UL[at(f, nu)] < hc_hDry && cell[p2(f)] > 0) {
      l = std::min(l, 0.0f);
      r = -l;
    }
    if (UR[at(f, nu)] < hc_hDry && cell[p2(f) + 1] > 0) {
      r = std::min(r, 0.0f);
      l = -r;
    }
  }
}

void cpu_face_do_structflux(float* FiA, float* FiB, float* TA, float* TB, float* Fv, float* perFace,
                            const int32_t* idx3, const float* UL, const float* UR, const float* dZ,
                            const float* L, const int32_t* sFaces, const int32_t* sNL, const float* sQ,
                            const float* FA, const float* FB, int32_t nu, int32_t stride, int32_t count,
                            int32_t side, int32_t momentum, int32_t single) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t s = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    const int32_t n = single != 0 ? 1 : sNL[s - 1];
    const float q = sQ[s - 1];
    const int32_t f0 = idx3[sFaces[s - 1] - 1];
    const size_t e = static_cast<size_t>(s - 1) * static_cast<size_t>(stride) + static_cast<size_t>(m - 1);
    // side A's flow enters the left arrays when it is positive, side B's the right arrays
    const float V = side == 1 ? FA[e] : FB[e];
    const bool left = side == 1 ? q > 0.0f : !(q > 0.0f);
    const float h = left ? UL[at(f0, nu)] : UR[at(f0, nu)];
    float* Fi = left ? FiA : FiB;
    float* T = left ? TA : TB;
    for (int32_t f = f0; f < f0 + n; ++f) {
      const float z = left ? dZ[p2(f)] : dZ[p2(f) + 1];
      const float omega = h > hc_hDry ? z / h : 1.0f / static_cast<float>(n);
      float& t = T[at(f, nu) + static_cast<size_t>(m - 1)];
      float* fv = Fv != nullptr && m >= 2 ? &Fv[at(f, nu - 1) + static_cast<size_t>(m - 2)] : nullptr;
      float base = 0.0f;
      if (m == 1 && perFace != nullptr) perFace[f - 1] = 0.0f;
      if (momentum != 0 && m != 2 && m != 3) {
        base = t;
      } else {
        if (fv != nullptr && (momentum == 0 || m <= 3)) *fv = 0.0f;
        t = 0.0f;
        Fi[at(f, nu) + static_cast<size_t>(m - 1)] = 0.0f;
      }
      t = base + omega * V * L[f - 1];
    }
  }
}

}  // namespace fvc
