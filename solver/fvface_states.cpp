// Face states from the cells (with the wall image at a side without a cell), parallel transport
// on the sphere, primitive states, the second-order states from the cells' reconstruction; the
// face pressure term and the wet/dry status.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvface_grad_detail.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvface_states_avx2.hpp"
#include "solver/fvflux_avx2.hpp"

namespace fvface_mod {
namespace {

constexpr float hprim = primitive_floor;

// dst = wall image of src across the face of normal (nx, ny): normal momentum reversed.
inline void wall_image(float* dst, const float* src, int32_t nu, float nx, float ny) {
  const float un = nx * src[1] + ny * src[2];
  const float ut = nx * src[2] - ny * src[1];
  dst[0] = src[0];
  dst[1] = -nx * un - ny * ut;
  dst[2] = -ny * un + nx * ut;
  for (int32_t k = 3; k < nu; ++k) dst[k] = src[k];
}

// Turn the momentum pair of every state by its (cos, sin) pair.
void rotate_states(fv::farray<float, 2>& U, const fv::farray<float, 2>& pt, int32_t nf) {
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nf; ++i) {
    const float c = pt(1, i), s = pt(2, i);
    const float u = U(2, i), v = U(3, i);
    U(2, i) = c * u + s * v;
    U(3, i) = -s * u + c * v;
  }
}

// The library's version of fvface_setu: states, wall images, the parallel transport, the layer
// thicknesses and the primitive states.  The library fills the primitive states of every face,
// the host only those of the faces active before; the others are not read before the next
// status pass.
bool setu_in_library(fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  if (!ravlen_fvc::fvckernelactive(206)) return false;
  const bool rotate = fvglobal_mod::spherical && fvglobal_mod::incl_ptrans;
  if (rotate && !ravlen_fvc::fvckernelactive(207)) return false;
  if (face.ULp.allocated() && !ravlen_fvc::fvckernelactive(208)) return false;
#pragma omp single
  {
    const int32_t nu = face.NU, nf = face.NF3, nf2 = face.NF2;
    fvcFaceSetuStep1(face.UL.data(), face.UR.data(), face.cell.data(), face.n.data(), cell.U.data(), &nu, &nf);
    if (rotate) {
      const float forward = 1.0f;
      fvcFaceRotate(face.UL.data(), face.UR.data(), face.ptL.data(), face.ptR.data(), &nu, &nf, &forward);
    }
    if (face.dZ.allocated()) {
      fvcFaceUpdatedZ(face.dZ.data(), face.NL.data(), face.idx3.data(), face.cell.data(), cell.dZ.data(), &nu,
                      &nf2);
    }
    if (face.ULp.allocated()) {
      fvcFaceSetuStep3(face.ULp.data(), face.URp.data(), face.idx2.data(), face.UL.data(), face.UR.data(),
                       face.Zb.data(), &nu, &nf);
    }
  }
  return true;
}

// Status of a depth-averaged face i (its own column) from its surface depths and boundary status.
inline void face_status(fvface_type::fvface& face, int32_t i, float hdry) {
  const bool st = face.UL(1, i) > hdry || face.UR(1, i) > hdry || (face.bcstat(i) & 1) != 0;
  face.stat(i) = st ? fvface_type::ltrue : fvface_type::lfalse;
}

// A face's layer thicknesses from its side cells' (cdz): a side without a cell takes the other's.
inline void face_dz(float* dz, const float* cdz, int32_t cl, int32_t cr) {
  dz[0] = cdz[(cl == 0 ? cr : cl) - 1];
  dz[1] = cdz[(cr == 0 ? cl : cr) - 1];
}

// The first steps of side_states for depth and momentum only: each side's state from its
// source (null for a side without a cell, which takes the wall image of the other) into l and
// r, stored at ul and ur; n is the face's normal.
inline void states3(float* l, float* r, const float* sl, const float* sr, const float* n, float* ul, float* ur) {
  if (sl != nullptr) l[0] = sl[0], l[1] = sl[1], l[2] = sl[2];
  if (sr != nullptr) r[0] = sr[0], r[1] = sr[1], r[2] = sr[2];
  if (sl == nullptr) wall_image(l, r, 3, n[0], n[1]);
  if (sr == nullptr) wall_image(r, l, 3, n[0], n[1]);
  ul[0] = l[0], ul[1] = l[1], ul[2] = l[2];
  ur[0] = r[0], ur[1] = r[1], ur[2] = r[2];
}

// Steps 1-3 of both state operations: each side's state from its cell, src(side, face, cell)
// giving its address; a side without a cell gets the wall image of the other; then the parallel
// transport into the face frame on the sphere.
// With cell_dz given, the same pass also sets the face's layer thicknesses dZ from its cells
// (update_dz): a side without a cell takes the other side's.  With with_prim (and no parallel
// transport, which must come first), it also sets the primitive states of the faces active at
// the previous status, as the separate pass of fvface_setu would.
// Then after(i), the rest of the face's work in the same pass.
struct no_more {
  void operator()(int32_t) const {}
};
template <class Source, class After = no_more>
void side_states(fvface_type::fvface& face, fv::farray<float, 2>& L, fv::farray<float, 2>& R, const Source& src,
                 const fv::farray<float>* cell_dz = nullptr, bool with_prim = false, const After& after = {}) {
  const int32_t nf = face.NF3;
  const int32_t nu = face.NU;
  float* fdz = cell_dz != nullptr && face.dZ.allocated() ? face.dZ.data() : nullptr;
  const float* cdz = fdz != nullptr ? cell_dz->data() : nullptr;
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nf; ++i) {
    const int32_t cl = face.cell(1, i), cr = face.cell(2, i);
    if (fdz != nullptr) face_dz(fdz + 2 * (i - 1), cdz, cl, cr);
    float* ul = L.ptr(1, i);
    float* ur = R.ptr(1, i);
    // A plain loop: a library copy call per side of a few floats costs more than the copy.
    if (cl >= 1) {
      const float* s = src(1, i, cl);
      for (int32_t k = 0; k < nu; ++k) ul[k] = s[k];
    }
    if (cr >= 1) {
      const float* s = src(2, i, cr);
      for (int32_t k = 0; k < nu; ++k) ur[k] = s[k];
    }
    if (cl == 0) wall_image(ul, ur, nu, face.n(1, i), face.n(2, i));
    if (cr == 0) wall_image(ur, ul, nu, face.n(1, i), face.n(2, i));
    if (with_prim && (face.stat(i) & 1) != 0) {
      const int32_t j = face.idx2(i);
      primitive_state(face.ULp.ptr(1, i), ul, face.Zb(1, j), nu);
      primitive_state(face.URp.ptr(1, i), ur, face.Zb(2, j), nu);
    }
    after(i);
  }
  if (fvglobal_mod::spherical && fvglobal_mod::incl_ptrans) {
#pragma omp barrier
    rotate_states(L, face.ptL, nf);
    rotate_states(R, face.ptR, nf);
  }
}

/// Side cells whose atmospheric pressure a face uses: a side without a real cell takes the other's.
inline std::array<int32_t, 2> pressure_cells(const fvface_type::fvface& face, int32_t k0, int32_t nc3) {
  int32_t cl = face.cell(1, k0), cr = face.cell(2, k0);
  if (cl == 0 || cl > nc3) cl = cr;
  if (cr == 0 || cr > nc3) cr = cl;
  return {cl, cr};
}

// Baroclinic pressure term: the hydrostatic pressure of the density anomaly, integrated from the
// surface down each side's column (alpha_bar weighting each layer's own weight), averaged over
// each layer and differenced across the face.  The part of the bed step that lies within a layer
// (dZb) and within the layer above takes the weight of that much water off the side whose bed
// is the lower one there (the sP, sN, bP, bN terms).
void baroclinic_pressure(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fv::farray<float>* mslp) {
  const int32_t nf2 = face.NF2, nc3 = cell.NC3;
  const bool atmos = fvglobal_mod::incl_mslp && mslp != nullptr && mslp->allocated();
  const float rho0 = fvglobal_mod::rho0, mslpa = fvglobal_mod::mslpa, g = fvglobal_mod::g;
  const float ab = fvglobal_mod::alpha_bar, h3d = fvglobal_mod::h3d;
  const bool has_bc = face.bc.allocated(), has_incl = face.incldP.allocated();
  if (has_incl && ravlen_fvc::fvckernelactive(211)) {
    const int32_t nu = face.NU;
#pragma omp single
    fvcFacePressureBaroclinic(face.dP.data(), face.NL.data(), face.idx3.data(), face.stat.data(), face.incldP.data(),
                              face.cell.data(), face.dZ.data(), face.dZb.data(), face.UL.data(), face.UR.data(),
                              atmos ? mslp->data() : &fvglobal_mod::fvcnullptrr, cell.idx2.data(), cell.sigma.data(), &nu, &nf2, &nc3);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t j = 1; j <= nf2; ++j) {
    const int32_t k0 = face.idx3(j), kn = k0 + face.NL(j);
    if ((face.stat(k0) & 1) == 0) continue;
    if ((face.bcstat(j) & 1) != 0) {
      const bool incl = has_bc && face.bc(j).p ? face.bc(j).p->incl_dp : (!has_incl || (face.incldP(j) & 1) != 0);
      if (!incl) continue;
    }
    float pL = 0.0f, pR = 0.0f;
    if (atmos) {
      const auto [cl, cr] = pressure_cells(face, k0, nc3);
      pL = ((*mslp)(cell.idx2(cl)) - mslpa) / rho0;
      pR = ((*mslp)(cell.idx2(cr)) - mslpa) / rho0;
    }
    if (face.UL(1, k0) <= h3d || face.UR(1, k0) <= h3d) {
      for (int32_t k = k0; k < kn; ++k) {
        face.dP(k) = (face.cell(1, k) != 0 && face.cell(2, k) != 0)
                         ? std::min(face.dZ(1, k), face.dZ(2, k)) * (pR - pL)
                         : 0.0f;
      }
      continue;
    }
    float sP = 0.0f, sN = 0.0f;
    for (int32_t k = k0; k < kn; ++k) {
      const int32_t c1 = face.cell(1, k), c2 = face.cell(2, k);
      if (c1 == 0 || c2 == 0) {
        face.dP(k) = 0.0f;
        continue;
      }
      const float gsL = g * cell.sigma(c1), gsR = g * cell.sigma(c2);
      const float dzL = face.dZ(1, k), dzR = face.dZ(2, k), b = face.dZb(k);
      const float pLb = dzL * gsL * ab + pL, pRb = dzR * gsR * ab + pR;
      const float bP = std::max(0.0f, b), bN = std::max(0.0f, -b);
      face.dP(k) = std::min(dzL, dzR) *
                   (0.5f * (pR + pRb - gsR * (sN + bN)) - 0.5f * (pL + pLb - gsL * (sP + bP)));
      pL = pLb;
      pR = pRb;
      sP = bP;
      sN = bN;
    }
  }
}

}  // namespace

std::vector<float> rsbc(std::span<const float> U, std::array<float, 2> n) {
  std::vector<float> r(U.begin(), U.end());
  if (r.size() >= 3) wall_image(r.data(), U.data(), static_cast<int32_t>(U.size()), n[0], n[1]);
  return r;
}

std::vector<float> rnsbc(std::span<const float> U) {
  std::vector<float> r(U.begin(), U.end());
  if (r.size() >= 3) {
    r[1] = -r[1];
    r[2] = -r[2];
  }
  return r;
}

namespace {

// fvface_setu on the host, with after(i) (see side_states) run only when the primitive states
// are set in the same pass.
template <class After = no_more>
void setu_host(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const After& after = {}) {
  const int32_t nf = face.NF3;
  const int32_t nu = face.NU;
  const auto& cu = cell.U;
  // 1-3. the cells' states, wall images, parallel transport
  // 6-7. with the layer thicknesses
  // 4. primitive states of the faces active at the previous status, in the same pass unless the
  // states are first turned into the face frame
  const bool rotated = fvglobal_mod::spherical && fvglobal_mod::incl_ptrans;
  const bool fused = face.ULp.allocated() && !rotated;
  side_states(
      face, face.UL, face.UR, [&cu](int, int32_t, int32_t c) { return cu.ptr(1, c); }, &cell.dZ, fused, after);
  if (face.ULp.allocated() && !fused) {
#pragma omp barrier
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nf; ++i) {
      if ((face.stat(i) & 1) == 0) continue;
      const int32_t j = face.idx2(i);
      primitive_state(face.ULp.ptr(1, i), face.UL.ptr(1, i), face.Zb(1, j), nu);
      primitive_state(face.URp.ptr(1, i), face.UR.ptr(1, i), face.Zb(2, j), nu);
    }
  }
#pragma omp barrier
}

// setu_host for depth and momentum only, written out in full so the states stay in registers:
// the operations of side_states, primitive and face_gradient in their order, so the same bits.
// S both or primitive: with the primitive states and those gradients (node the vertex values);
// S none: the states, and with Prim the primitive states, without gradients (node unused).
// With ahead and Prim each face's new status goes into bit 1 of stat beside the status read
// here, for fvface_setuk_stat to take: the depths it reads for it are these states'.  With
// ahead without Prim (first order, where nothing reads the status in between) the status itself,
// whose ltrue holds bit 1 too.  With
// on_read too, the blocks of eight leave the primitive states of their faces between cells
// unstored: the reconstruction works them out from these states (face_primitives), and
// fvface_setuk_stat stores those of the faces that turn idle.  With ask, the predictor's
// Courant bound of these states too (fvface_setu_gradu).
template <fvface_detail::grad_sets S, bool Prim = S != fvface_detail::grad_sets::none>
void setu3(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvnode_type::fvnode* node,
           bool ahead = false, bool on_read = false, courant_ask* ask = nullptr) {
  using fvface_detail::grad_sets;
  static_assert(S != grad_sets::conserved);
  static_assert(Prim || S == grad_sets::none);
  const int32_t nf = face.NF3;
  const float* cu = cell.U.data();
  float* fdz = face.dZ.allocated() ? face.dZ.data() : nullptr;
  const float* cdz = cell.dZ.data();
  const int32_t* fc = face.cell.data();
  const float* fn = face.n.data();
  float *UL = face.UL.data(), *UR = face.UR.data();
  constexpr bool grads = S != grad_sets::none;
  fv::flogical* st = face.stat.data();
  const fv::flogical* bcstat = face.bcstat.data();
  const float hdry = fvglobal_mod::hdry;
  const int32_t* idx2 = face.idx2.data();
  const float* zb = face.Zb.data();
  const float* wts = grads ? face.grad_wts.data() : nullptr;
  const int32_t* vert = face.vert.data();
  const float* nu = grads && node->U.allocated() ? node->U.data() : nullptr;
  const float* nup = grads ? node->Uprim.data() : nullptr;
  float *ULp = Prim ? face.ULp.data() : nullptr, *URp = Prim ? face.URp.data() : nullptr;
  float* gU = S == grad_sets::both ? face.gradU.data() : nullptr;
  float* gUp = grads ? face.gradUp.data() : nullptr;
  // the thread's least Courant bound, then the team's
  const float* cfl_dx = ask != nullptr ? face.CFL_dx.data() : nullptr;
  const float g = fvglobal_mod::g;
  float least = 9999.0f;
  static float team_least;  // shared by the team
  if (ask != nullptr) {
#pragma omp single nowait
    team_least = 9999.0f;  // before the shared loop's opening barrier
  }
  const auto one = [&](int32_t i) {
    const size_t f = static_cast<size_t>(i) - 1;
    const int32_t cl = fc[2 * f], cr = fc[2 * f + 1];
    if (fdz != nullptr) face_dz(fdz + 2 * f, cdz, cl, cr);
    float l[3] = {}, r[3] = {};
    states3(l, r, cl >= 1 ? cu + 3 * static_cast<size_t>(cl - 1) : nullptr,
            cr >= 1 ? cu + 3 * static_cast<size_t>(cr - 1) : nullptr, fn + 2 * f, UL + 3 * f, UR + 3 * f);
    if (cfl_dx != nullptr) courant_face(least, fn + 2 * f, l, r, cfl_dx[f], hdry, g, ask->waves, ask->eps);
    if constexpr (!Prim) {
      // face_status itself (ltrue holds bit 1 too): nothing reads the status before it at first order
      if (ahead) st[f] = l[0] > hdry || r[0] > hdry || (bcstat[f] & 1) != 0 ? fvface_type::ltrue : fvface_type::lfalse;
      return;
    }
    float* ulp = ULp + 3 * f;
    float* urp = URp + 3 * f;
    float pl[3], pr[3];
    if ((st[f] & 1) != 0) {
      const size_t j = static_cast<size_t>(idx2[f]) - 1;
      primitive_state(pl, l, zb[2 * j], 3);
      primitive_state(pr, r, zb[2 * j + 1], 3);
      ulp[0] = pl[0], ulp[1] = pl[1], ulp[2] = pl[2];
      urp[0] = pr[0], urp[1] = pr[1], urp[2] = pr[2];
    } else if constexpr (grads) {
      pl[0] = ulp[0], pl[1] = ulp[1], pl[2] = ulp[2];
      pr[0] = urp[0], pr[1] = urp[1], pr[2] = urp[2];
    }
    if (ahead) {
      // face_status's test
      const bool now = l[0] > hdry || r[0] > hdry || (bcstat[f] & 1) != 0;
      st[f] = (st[f] & 1) | (now ? 2 : 0);
    }
    if constexpr (!grads) return;
    const float w1 = wts[4 * f], w2 = wts[4 * f + 1], w3 = wts[4 * f + 2], w4 = wts[4 * f + 3];
    const size_t a = static_cast<size_t>(vert[2 * f]) - 1, b = static_cast<size_t>(vert[2 * f + 1]) - 1;
    const float* npa = nup + 3 * a;
    const float* npb = nup + 3 * b;
    float* gp = gUp + 6 * f;
    float dp[3], ep[3];
    for (int m = 0; m < 3; ++m) {
      dp[m] = pr[m] - pl[m];
      ep[m] = npb[m] - npa[m];
      gp[2 * m] = w1 * dp[m] + w2 * ep[m];
      gp[2 * m + 1] = w3 * dp[m] + w4 * ep[m];
    }
    if constexpr (S == grad_sets::both) {
      // Entry 1 takes the primitive water level (as in face_gradient).
      const float* na = nu + 3 * a;
      const float* nb = nu + 3 * b;
      float* g = gU + 6 * f;
      g[0] = gp[0];
      g[1] = gp[1];
      for (int m = 1; m < 3; ++m) {
        const float d = r[m] - l[m], e = nb[m] - na[m];
        g[2 * m] = w1 * d + w2 * e;
        g[2 * m + 1] = w3 * d + w4 * e;
      }
    }
  };
  // Without gradients, eight faces at a time where the processor allows and each face is its own
  // column (its side beds then by face), with or without the primitive states; the faces those
  // leave and the chunk's last ones one at a time.  (The lanes work out a cell's row in 32 bits.)
  const bool lanes = S == grad_sets::none && face.NF2 == face.NF3 && fvflux_mod::fvflux_avx2_usable() &&
                     cell.U.size() / 3 < INT32_MAX;
  const setu8_arrays a8{.cell = fc, .U = cu, .u_rows = static_cast<int32_t>(cell.U.size() / 3), .cdz = cdz,
                        .fdz = fdz, .UL = UL, .UR = UR, .stat = st, .zb = zb, .ULp = ahead && on_read ? nullptr : ULp,
                        .URp = ahead && on_read ? nullptr : URp, .hprim = hprim,
                        .bcstat = ahead ? bcstat : nullptr, .status_now = !Prim, .hdry = hdry, .cfl_dx = cfl_dx,
                        .n = fn, .g = g,
                        .eps = ask != nullptr ? ask->eps : 0.0f, .waves = ask == nullptr || ask->waves,
                        .shortest = &least};
  static fv::share_site site;
  fv::shared_loop<int32_t>(site, 1, nf, 256, [&](int32_t a0, int32_t a1) {
    int32_t i = a0;
    constexpr int32_t run = 32;  // blocks a call
    unsigned char left[run];
    while (lanes && i + 7 <= a1) {
      const int32_t nb = std::min(run, (a1 - i + 1) / 8);
      face_setu8(a8, static_cast<size_t>(i) - 1, nb, left);
      for (int32_t b = 0; b < nb; ++b) {
        for (unsigned m = left[b]; m != 0; m &= m - 1) one(i + 8 * b + std::countr_zero(m));
      }
      i += 8 * nb;
    }
    for (; i <= a1; ++i) one(i);
  });
  if (ask != nullptr) {
#pragma omp critical(fvface_setu_courant)
    team_least = std::min(team_least, least);
  }
#pragma omp barrier
  if (ask != nullptr) {
    ask->found = true;
    ask->shortest = team_least;
  }
}

// Whether setu_with_gradients and setu_states set the status ahead (ahead asked): where they
// take setu3 with the primitive states.
template <fvface_detail::grad_sets S>
bool setu_with_gradients(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                         bool ahead, courant_ask* ask) {
  using fvface_detail::grad_sets;
  if constexpr (S == grad_sets::both || S == grad_sets::primitive) {
    if (face.NU == 3 && node.NU == 3 && cell.NU == 3 && cell.U.extent(1) == 3) {
      setu3<S>(face, cell, &node, ahead, false, ask);
      return ahead;
    }
  }
  setu_host(face, cell, [&face, &node](int32_t i) { fvface_detail::face_gradient<S>(face, node, i); });
  return false;
}

// The second-order states' pass takes its written-out path (and then the primitive states of
// the faces that turn idle).
bool setuk_written_out(const fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  return face.ULk.allocated() && face.NF2 == face.NF3 && !ravlen_fvc::fvckernelactive(212) &&
         !ravlen_fvc::fvckernelactive(209) && face.NU == 3 && cell.NU == 3 && cell.Uk.extent(1) == 3 &&
         cell.Uk.extent(2) == 4 && !(fvglobal_mod::spherical && fvglobal_mod::incl_ptrans);
}

// The reconstruction works out the primitive states of the faces active at the last status from
// their states (face_primitives): at second order on the host, with the host's face pass of
// depth and momentum (fvface_states_of_cells), one cell a column (the flat reconstruction), no
// stored face gradients and no debug dump (both read every face's primitive states), and the
// second-order states' pass written out (it stores those of the faces that turn idle).
bool primitives_on_read(const fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  return fvglobal_mod::spat_order[0] == 2 && fvglobal_mod::hardware_target != 1 && !fvglobal_mod::debug &&
         !cell.layered && fvface_detail::grad_sets_of(face) == fvface_detail::grad_sets::none &&
         fvface_states_of_cells(face, cell) && setuk_written_out(face, cell);
}

// With ahead, the primitive states left to the reconstruction where it takes them from the
// cells (primitives_on_read).
bool setu_states(fvface_type::fvface& face, const fvcell_type::fvcell& cell, bool ahead, courant_ask* ask = nullptr) {
  if (setu_in_library(face, cell)) return false;
  if (face.NU == 3 && cell.NU == 3 && cell.U.extent(1) == 3 && !(fvglobal_mod::spherical && fvglobal_mod::incl_ptrans)) {
    if (face.ULp.allocated()) {
      setu3<fvface_detail::grad_sets::none, true>(face, cell, nullptr, ahead, ahead && primitives_on_read(face, cell),
                                                  ask);
      return ahead;
    }
    // (ahead only at first order: at second order the reconstruction reads the last status)
    const bool now = ahead && fvglobal_mod::spat_order[0] == 1;
    setu3<fvface_detail::grad_sets::none>(face, cell, nullptr, now, false, ask);
    return now;
  }
  setu_host(face, cell);
  return false;
}

// At first order the states' pass finds the status itself (setu3 without primitive states), where
// the status pass would be the host's on faces that are their own column.
bool status_in_first_order_pass(const fvface_type::fvface& face) {
  return fvglobal_mod::spat_order[0] == 1 && fvglobal_mod::hardware_target != 1 && !face.ULp.allocated() &&
         fvface_detail::grad_sets_of(face) == fvface_detail::grad_sets::none && face.NF2 == face.NF3 &&
         !ravlen_fvc::fvckernelactive(212);
}

}  // namespace

void fvface_setu(fvface_type::fvface& face, const fvcell_type::fvcell& cell) { setu_states(face, cell, false); }

face_primitives fvface_primitives(const fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  face_primitives p{.ULp = face.ULp.data(), .URp = face.URp.data(), .nu = static_cast<size_t>(face.ULp.extent(1))};
  if (primitives_on_read(face, cell)) {
    p.stat = face.stat.data();
    p.UL = face.UL.data();
    p.UR = face.UR.data();
    p.zb = face.Zb.data();
  }
  return p;
}

bool fvface_states_of_cells(const fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  // the conditions under which fvface_setu and fvface_setu_gradu take setu3 or setu_host's
  // copies (no library kernel, no parallel transport), on faces that are their own column (the
  // faces are numbered column by column, so then a face's column is the face itself: Zb by face)
  return !ravlen_fvc::fvckernelactive(206) && !(fvglobal_mod::spherical && fvglobal_mod::incl_ptrans) &&
         face.ULp.allocated() && face.NU == 3 && cell.NU == 3 && cell.U.extent(1) == 3 && face.NF2 == face.NF3;
}

bool fvface_setu_gradu(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                       bool status_ahead, courant_ask* ask) {
  // A face's gradients read only its own states and the vertex values, which are set before, so
  // they can follow its states in the same pass when both are the host's and the primitive
  // states are set in that pass too.
  const bool rotated = fvglobal_mod::spherical && fvglobal_mod::incl_ptrans;
  const bool host_grads = !(face.gradU.allocated() && ravlen_fvc::fvckernelactive(223)) &&
                          !(face.gradUp.allocated() && ravlen_fvc::fvckernelactive(224));
  const fvface_detail::grad_sets sets = fvface_detail::grad_sets_of(face);
  // at first order the status, where the pass finds it itself
  if (fvglobal_mod::spat_order[0] == 1) status_ahead = status_ahead && status_in_first_order_pass(face);
  // no stored gradients: the reconstruction works them out where it reads them
  if (sets == fvface_detail::grad_sets::none) return setu_states(face, cell, status_ahead, ask);
  if (ravlen_fvc::fvckernelactive(206) || rotated || !host_grads || !face.ULp.allocated()) {
    const bool ahead = setu_states(face, cell, status_ahead, ask);
    fvface_gradu(face, node);
    return ahead;
  }
  switch (sets) {
    case fvface_detail::grad_sets::both:
      return setu_with_gradients<fvface_detail::grad_sets::both>(face, cell, node, status_ahead, ask);
    case fvface_detail::grad_sets::conserved:
      return setu_with_gradients<fvface_detail::grad_sets::conserved>(face, cell, node, status_ahead, ask);
    case fvface_detail::grad_sets::primitive:
      return setu_with_gradients<fvface_detail::grad_sets::primitive>(face, cell, node, status_ahead, ask);
    case fvface_detail::grad_sets::none: break;
  }
  return false;
}

void fvface_setuk(fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  if (!face.ULk.allocated()) return;
  const auto& uk = cell.Uk;
  if (ravlen_fvc::fvckernelactive(209)) {
    const bool rotate = fvglobal_mod::spherical && fvglobal_mod::incl_ptrans;
    const bool lib_rotate = rotate && ravlen_fvc::fvckernelactive(207);
    const int32_t nu = face.NU, nf = face.NF3;
#pragma omp single
    {
      fvcFaceSetukStep1(face.ULk.data(), face.URk.data(), face.edge.data(), face.cell.data(), face.n.data(),
                        uk.data(), &nu, &nf);
      if (lib_rotate) {
        const float forward = 1.0f;
        fvcFaceRotate(face.ULk.data(), face.URk.data(), face.ptL.data(), face.ptR.data(), &nu, &nf, &forward);
      }
    }
    if (rotate && !lib_rotate) {
      rotate_states(face.ULk, face.ptL, nf);
      rotate_states(face.URk, face.ptR, nf);
    }
#pragma omp barrier
    return;
  }
  // the cells' values reconstructed at this face's edge
  side_states(face, face.ULk, face.URk,
              [&](int s, int32_t i, int32_t c) { return uk.ptr(1, face.edge(s, i), c); });
#pragma omp barrier
}

void fvface_setuk_stat(fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                       const fvcell_mod::bed_face_steps* steps, bool status_ahead) {
  // Nothing reads the status while the second-order states are set, so a depth-averaged set
  // (each face its own column) takes its status in the same pass, and the faces' side beds and
  // steps, which read the same rows of the face's cells and sides, where the caller leaves them.
  if (!face.ULk.allocated() || face.NF2 != face.NF3 || ravlen_fvc::fvckernelactive(212) ||
      ravlen_fvc::fvckernelactive(209)) {
    // (with status_ahead the first-order pass stored every primitive state: setuk_written_out)
    if (steps != nullptr) fvcell_mod::bed_slope_faces(cell, face);
    fvface_setuk(face, cell);
    // At first order with status_ahead the states' pass set the status from the faces' depths:
    // only the sheets' side depths (bed_sides) move them after.
    if (!status_ahead || fvglobal_mod::spat_order[0] != 1 || face.bed_sides) fvface_facestat(face);
    return;
  }
  const auto& uk = cell.Uk;
  const float hdry = fvglobal_mod::hdry;
  const int32_t* fc = face.cell.data();
  const int32_t* edge = face.edge.data();
  if (steps != nullptr) {
#pragma omp single nowait
    steps->mark();
  }
  if (face.NU == 3 && cell.NU == 3 && uk.extent(1) == 3 && uk.extent(2) == 4 &&
      !(fvglobal_mod::spherical && fvglobal_mod::incl_ptrans)) {
    // Depth and momentum only, written out (the operations of side_states and the status).
    const int32_t nf = face.NF3;
    const float* fn = face.n.data();
    float *ULk = face.ULk.data(), *URk = face.URk.data();
    // the cells' side values (rows of three, four sides a cell) and the status's inputs, flat
    const float* ukd = uk.data();
    const float *UL = face.UL.data(), *UR = face.UR.data();
    const fv::flogical* bcstat = face.bcstat.data();
    fv::flogical* stat = face.stat.data();
    // With the status found ahead, a face active at the last status that turns idle keeps the
    // primitive states the first-order pass may have left unstored (the reconstruction worked
    // them out): the next pass that reads them reads these.
    float* ULp = status_ahead ? face.ULp.data() : nullptr;
    float* URp = status_ahead ? face.URp.data() : nullptr;
    const float* zbf = face.Zb.data();
    // then more(f, cl, cr, el, er), the rest of face f's work (its cells and their sides)
    const auto side_of = [ukd](int32_t c, int32_t e) {
      return ukd + 3 * (4 * (static_cast<size_t>(c) - 1) + (static_cast<size_t>(e) - 1));
    };
    const auto faces = [&](int32_t a0, int32_t a1, const auto& more) {
      for (int32_t i = a0; i <= a1; ++i) {
        const size_t f = static_cast<size_t>(i) - 1;
        const int32_t cl = fc[2 * f], cr = fc[2 * f + 1];
        const int32_t el = edge[2 * f], er = edge[2 * f + 1];
        float l[3] = {}, r[3] = {};
        states3(l, r, cl >= 1 ? side_of(cl, el) : nullptr, cr >= 1 ? side_of(cr, er) : nullptr, fn + 2 * f,
                ULk + 3 * f, URk + 3 * f);
        // face_status, or the status the first-order pass found
        if (ULp != nullptr && (stat[f] & 3) == 1) {
          primitive_state(ULp + 3 * f, UL + 3 * f, zbf[2 * f], 3);
          primitive_state(URp + 3 * f, UR + 3 * f, zbf[2 * f + 1], 3);
        }
        const bool st = status_ahead ? (stat[f] & 2) != 0 : UL[3 * f] > hdry || UR[3 * f] > hdry || (bcstat[f] & 1) != 0;
        stat[f] = st ? fvface_type::ltrue : fvface_type::lfalse;
        more(f, cl, cr, el, er);
      }
    };
    // Eight faces at a time where the processor allows, the faces those leave and the chunk's
    // last ones one at a time; a block may overwrite the first value of the next face's states
    // only where that face is the same chunk's.
    // (the lanes work out a side's row, below 4 C3, in 32 bits)
    const bool lanes = fvflux_mod::fvflux_avx2_usable() && uk.size() / 3 < INT32_MAX;
    states8_arrays a8{.cell = fc, .edge = edge, .Uk = ukd, .uk_rows = static_cast<int32_t>(uk.size() / 3), .UL = UL,
                      .UR = UR, .bcstat = bcstat, .stat = stat, .ULk = ULk, .URk = URk, .hdry = hdry,
                      .ahead = status_ahead, .fetch = cell.scattered};
    if (steps != nullptr) steps->arrays8(a8);
    const auto chunk = [&](int32_t a0, int32_t a1, const auto& more) {
      int32_t i = a0;
      constexpr int32_t run = 32;  // blocks a call
      unsigned char left[run], turned[run];
      while (lanes && i + 7 <= a1) {
        const int32_t nb = std::min(run, (a1 - i + 1) / 8);
        face_states8(a8, static_cast<size_t>(i) - 1, nb, i + 8 * nb <= a1, left, ULp != nullptr ? turned : nullptr);
        for (int32_t b = 0; b < nb; ++b) {
          // (the blocks leave UL, UR and the side beds as they were)
          for (unsigned m = ULp != nullptr ? turned[b] : 0u; m != 0; m &= m - 1) {
            const size_t f = static_cast<size_t>(i - 1 + 8 * b + std::countr_zero(m));
            primitive_state(ULp + 3 * f, UL + 3 * f, zbf[2 * f], 3);
            primitive_state(URp + 3 * f, UR + 3 * f, zbf[2 * f + 1], 3);
          }
          for (unsigned m = left[b]; m != 0; m &= m - 1) {
            const int32_t k = i + 8 * b + std::countr_zero(m);
            faces(k, k, more);
          }
        }
        i += 8 * nb;
      }
      faces(i, a1, more);
    };
    static fv::share_site site;
    if (steps != nullptr) {
      // the faces' steps (a copy of their rows, which the stores here do not move), entered
      // behind the column pass's barrier as bed_slope_faces is
      const fvcell_mod::bed_face_steps own = *steps;
      const auto more = [own](size_t f, int32_t cl, int32_t cr, int32_t el, int32_t er) { own.face(f, cl, cr, el, er); };
      fv::shared_loop_after_barrier<int32_t>(site, 1, nf, 256, [&](int32_t a0, int32_t a1) { chunk(a0, a1, more); });
    } else {
      const auto none = [](size_t, int32_t, int32_t, int32_t, int32_t) {};
      fv::shared_loop<int32_t>(site, 1, nf, 256, [&](int32_t a0, int32_t a1) { chunk(a0, a1, none); });
    }
#pragma omp barrier
    return;
  }
  const auto src = [&](int s, int32_t i, int32_t c) { return uk.ptr(1, face.edge(s, i), c); };
  const auto stat = [&face, hdry, steps, fc, edge](int32_t i) {
    face_status(face, i, hdry);
    const size_t f = static_cast<size_t>(i) - 1;
    if (steps != nullptr) steps->face(f, fc[2 * f], fc[2 * f + 1], edge[2 * f], edge[2 * f + 1]);
  };
  side_states(face, face.ULk, face.URk, src, nullptr, false, stat);
#pragma omp barrier
}

void fvface_pressure(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fv::farray<float>* mslp) {
  if (!face.dP.allocated() || fvglobal_mod::disable_hydros) return;
  const bool atmos = fvglobal_mod::incl_mslp && mslp != nullptr && mslp->allocated();
  const bool baroclinic = fvglobal_mod::baroclinic && fvglobal_mod::incl_baroclinic_dp;
  // Without air pressure or density every term is zero; the zeros already there stand.
  if (!atmos && !baroclinic && face.dP_zero) {
#pragma omp barrier
    return;
  }
  std::atomic_ref<bool>(face.dP_zero).store(false, std::memory_order_relaxed);
  if (baroclinic) {
    if (!cell.sigma.allocated()) {
      fverror_mod::fverr("fvface_pressure", "baroclinic face pressure needs the density of the cells");
      return;
    }
    baroclinic_pressure(face, cell, mslp);
    return;
  }
  const int32_t nf2 = face.NF2;
  const int32_t nc3 = cell.NC3;
  const float rho0 = fvglobal_mod::rho0;
  const bool has_incl = face.incldP.allocated();
  if (has_incl && ravlen_fvc::fvckernelactive(210)) {
    const int32_t nu = face.NU, nf3 = face.NF3;
#pragma omp single
    fvcFacePressureNonBaroclinic(face.dP.data(), face.idx2.data(), face.idx3.data(), face.stat.data(),
                                 face.incldP.data(), face.cell.data(), face.dZ.data(),
                                 atmos ? mslp->data() : &fvglobal_mod::fvcnullptrr, cell.idx2.data(), &nu, &nf3, &nc3);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t j = 1; j <= nf2; ++j) {
    const int32_t k0 = face.idx3(j);
    if ((face.stat(k0) & 1) == 0) continue;
    if (has_incl && (face.incldP(j) & 1) == 0) continue;
    float dp = 0.0f;
    if (atmos) {
      // ghost cells carry no pressure of their own: use the real side for both
      int32_t cl = face.cell(1, k0), cr = face.cell(2, k0);
      if (cl == 0 || cl > nc3) cl = cr;
      if (cr == 0 || cr > nc3) cr = cl;
      dp = (*mslp)(cell.idx2(cr)) - (*mslp)(cell.idx2(cl));
    }
    for (int32_t k = k0; k < k0 + face.NL(j); ++k) {
      if (face.cell(1, k) != 0 && face.cell(2, k) != 0)
        face.dP(k) = std::min(face.dZ(1, k), face.dZ(2, k)) * dp / rho0;
      else
        face.dP(k) = 0.0f;
    }
  }
}

void fvface_facestat(fvface_type::fvface& face) {
  // The surface layer face decides for its whole column; in a depth-averaged set that is the
  // face itself.  A layered external-mode set follows the same column rule.
  const int32_t nf2 = face.NF2;
  const float hdry = fvglobal_mod::hdry;
  // The library writes true as 1; the status is only ever tested by its lowest bit.
  if (ravlen_fvc::fvckernelactive(212)) {
    // every layer face from its own states, which hold its column's depth
    const int32_t nu = face.NU, nf3 = face.NF3;
#pragma omp single
    fvcFaceStat(face.stat.data(), face.idx2.data(), face.bcstat.data(), face.UL.data(), face.UR.data(), &nu, &nf3);
    return;
  }
  if (face.NF2 == face.NF3) {
    // Each face its own column.
#pragma omp for schedule(static)
    for (int32_t j = 1; j <= nf2; ++j) face_status(face, j, hdry);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t j = 1; j <= nf2; ++j) {
    const int32_t k0 = face.idx3(j);
    const bool st = face.UL(1, k0) > hdry || face.UR(1, k0) > hdry || (face.bcstat(j) & 1) != 0;
    const fv::flogical v = st ? fvface_type::ltrue : fvface_type::lfalse;
    for (int32_t k = k0; k < k0 + face.NL(j); ++k) face.stat(k) = v;
  }
}

}  // namespace fvface_mod
