// CPU kernels of the face family: the side states, their primitive values, the face status and
// the depth-averaged inviscid flux.  The one-face Roe solver is
// the host solver's own (shared header), so both paths give the same bits.
#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvflux_roe.hpp"
#include "fvc/kernels.hpp"

namespace fvc {

namespace {

inline size_t at(int32_t f, int32_t nu) { return static_cast<size_t>(f - 1) * static_cast<size_t>(nu); }

/// Component m (1-based) of the wall image of state src across a face of normal (nx, ny): the
/// normal momentum reversed, the tangential kept.
inline float wall_image(const float* src, int32_t m, float nx, float ny) {
  if (m != 2 && m != 3) return src[m - 1];
  const float un = nx * src[1] + ny * src[2];
  const float ut = nx * src[2] - ny * src[1];
  return m == 2 ? -nx * un - ny * ut : -ny * un + nx * ut;
}

}  // namespace

void cpu_face_update_dZ(float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell,
                        const float* cellDz, int32_t nf2) {
  for (int32_t c = 1; c <= nf2; ++c) {
    for (int32_t f = idx3[c - 1]; f < idx3[c - 1] + NL[c - 1]; ++f) {
      // A boundary face carries the inner cell's thickness on both sides.
      int32_t cl = cell[static_cast<size_t>(f - 1) * 2], cr = cell[static_cast<size_t>(f - 1) * 2 + 1];
      if (cl == 0) cl = cr;
      if (cr == 0) cr = cl;
      dZ[static_cast<size_t>(f - 1) * 2] = cellDz[cl - 1];
      dZ[static_cast<size_t>(f - 1) * 2 + 1] = cellDz[cr - 1];
    }
  }
}

void cpu_face_update_dZb_2d(float* dZb, const float* Zb, int32_t count) {
  for (int32_t c = 1; c <= count; ++c) {
    dZb[c - 1] = Zb[static_cast<size_t>(c - 1) * 2 + 1] - Zb[static_cast<size_t>(c - 1) * 2];
  }
}

void cpu_face_setu_step1a(float* UL, float* UR, const int32_t* cell, const float* /*n*/, const float* cellU,
                          int32_t nu, int32_t nf) {
  const int64_t nw = int64_t{nu} * nf;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const int32_t cl = cell[static_cast<size_t>(f - 1) * 2], cr = cell[static_cast<size_t>(f - 1) * 2 + 1];
    if (cl >= 1) UL[at(f, nu) + m] = cellU[at(cl, nu) + m];
    if (cr >= 1) UR[at(f, nu) + m] = cellU[at(cr, nu) + m];
  }
}

void cpu_face_setu_step1b(float* UL, float* UR, const int32_t* cell, const float* n, const float* /*cellU*/,
                          int32_t nu, int32_t nf) {
  // Each side's image is formed from the other side, which the copy step has completed.
  for (int32_t f = 1; f <= nf; ++f) {
    const int32_t cl = cell[static_cast<size_t>(f - 1) * 2], cr = cell[static_cast<size_t>(f - 1) * 2 + 1];
    const float nx = n[static_cast<size_t>(f - 1) * 2], ny = n[static_cast<size_t>(f - 1) * 2 + 1];
    float* ul = UL + at(f, nu);
    float* ur = UR + at(f, nu);
    if (cl <= 0) {
      for (int32_t m = 1; m <= nu; ++m) ul[m - 1] = wall_image(ur, m, nx, ny);
    }
    if (cr <= 0) {
      for (int32_t m = 1; m <= nu; ++m) ur[m - 1] = wall_image(ul, m, nx, ny);
    }
  }
}

void cpu_face_setu_step3(float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR,
                         const float* Zb, int32_t nu, int32_t nf) {
  const int64_t nw = int64_t{nu} * nf;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu);
    const size_t o = at(f, nu), c = static_cast<size_t>(idx2[f - 1] - 1) * 2;
    if (m == 0) {
      ULp[o] = UL[o] + Zb[c];
      URp[o] = UR[o] + Zb[c + 1];
    } else {
      ULp[o + m] = UL[o] > fvcell_arith::near_dry ? UL[o + m] / UL[o] : 0.0f;
      URp[o + m] = UR[o] > fvcell_arith::near_dry ? UR[o + m] / UR[o] : 0.0f;
    }
  }
}

void cpu_face_stat(int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL,
                   const float* UR, int32_t nu, int32_t nf) {
  for (int32_t f = 1; f <= nf; ++f) {
    const bool wet = UL[at(f, nu)] > hc_hDry || UR[at(f, nu)] > hc_hDry;
    stat[f - 1] = wet ? 1 : (bcstat[idx2[f - 1] - 1] != 0 ? 1 : 0);
  }
}

void cpu_face_flux_total1(float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
                          int32_t nu, int32_t count) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1;
    const size_t p = static_cast<size_t>(w);
    FL[p] = FiL[p] * L[f - 1];
    FR[p] = L[f - 1] * FiR[p];
  }
}

void cpu_face_flux_total2(float* FL, float* FR, const float* L, const float* FiL, const float* FiR,
                          const float* Fv, int32_t nu, int32_t count) {
  const int64_t nw = int64_t{nu} * count;
  for (int64_t w = 0; w < nw; ++w) {
    const int32_t f = static_cast<int32_t>(w / nu) + 1, m = static_cast<int32_t>(w % nu) + 1;
    const size_t p = static_cast<size_t>(w);
    if (m == 1) {
      FL[p] = FiL[p] * L[f - 1];
      FR[p] = FiR[p] * L[f - 1];
    } else {
      // Fv holds components 2..nu of each face.
      const float v =
          Fv[static_cast<size_t>(f - 1) * static_cast<size_t>(nu - 1) + static_cast<size_t>(m - 2)];
      FL[p] = (FiL[p] + v) * L[f - 1];
      FR[p] = (FiR[p] - v) * L[f - 1];
    }
  }
}

void cpu_flux_external_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL,
                                const float* stateR, const float* UL, const float* UR, const float* n,
                                const float* dZb, const float* dP, const float* CFL_dx, const int32_t* stat,
                                int32_t nu, int32_t nf) {
  for (int32_t f = 1; f <= nf; ++f) {
    const size_t o = static_cast<size_t>(f - 1) * static_cast<size_t>(nu), t = static_cast<size_t>(f - 1) * 2;
    if ((stat[f - 1] & 1) == 0) {
      // An inactive face carries nothing in any component and sets no time-step limit.
      for (int32_t m = 0; m < nu; ++m) FiL[o + m] = FiR[o + m] = 0.0f;
      CFL_dt[t] = CFL_dt[t + 1] = 9999.0f;
      continue;
    }
    const fvflux_roe::roe_out r = fvflux_roe::roe_face(stateL + o, stateR + o, UL[o], UR[o], n[t], n[t + 1],
                                                       dZb[f - 1], dP[f - 1], CFL_dx[f - 1], hc_g, hc_hDry);
    for (int k = 0; k < 3; ++k) {
      FiL[o + k] = r.fl[k];
      FiR[o + k] = r.fr[k];
    }
    CFL_dt[t] = r.dt_wave;
    CFL_dt[t + 1] = r.dt_adv;
  }
}

}  // namespace fvc
