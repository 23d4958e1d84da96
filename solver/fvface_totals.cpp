// Face flux totals, the drying limit of the fluxes that drain a drying cell, and the face bed
// updates after a bed change.
#include <algorithm>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_avx2.hpp"

namespace fvface_mod {
namespace {

// Turn the momentum pair of a total back from the face frame into the side cell's frame.
void rotate_back(fv::farray<float, 2>& F, const fv::farray<float, 2>& pt, int32_t nf) {
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf; ++f) {
    const float c = pt(1, f), s = pt(2, f);
    const float x = F(2, f), y = F(3, f);
    F(2, f) = c * x - s * y;
    F(3, f) = s * x + c * y;
  }
}

// The bed steps of a layered set by the library, under the switch of the set's rule; false when
// the rule's switch is off (or no rule applies) and the host pass must run.  The caller's host
// passes share the 2D faces out, so all of them must be in place first.
bool layered_dzb_in_library(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh) {
  if (!face.is3d || !face.dZb.allocated()) return false;
  const bool split2d = fvglobal_mod::mode_split && fvglobal_mod::external_mode_2d;
  const int32_t mesh_typ = fvglobal_mod::vert_mesh_typ;
  const int32_t rule = !split2d ? 203 : mesh_typ == 0 ? 204 : mesh_typ == 1 ? 205 : 0;
  if (rule == 0 || !ravlen_fvc::fvckernelactive(rule)) return false;
  const int32_t nf3 = face.NF3;
#pragma omp barrier
#pragma omp single nowait
  {
    if (rule == 203) {
      fvcFaceUpdatedZb3DFixed(face.dZb.data(), face.idx2.data(), face.cell.data(), face.Zb.data(), &nf3);
    } else if (rule == 204) {
      // the library sums the layers' sigma fractions from the surface down, as the host does
      fvcFaceUpdatedZb3DSigma(face.dZb.data(), face.idx2.data(), face.idx3.data(), face.Zb.data(),
                              mesh.layer.dz.data(), &nf3);
    } else {
      const int32_t nsig = std::max(mesh.Nsig, 0);  // no sigma layers: every layer is fixed
      const float zlim =
          mesh.layer.z.allocated() && mesh.layer.z.ubound() >= nsig + 1 ? mesh.layer.z(nsig + 1) : 0.0f;
      const float r = nsig > 0 ? 1.0f / static_cast<float>(nsig) : 0.0f;
      fvcFaceUpdatedZb3DZCoord(face.dZb.data(), face.NL.data(), face.idx2.data(), face.idx3.data(), face.Zb.data(),
                               face.dZ.data(), &nf3, &nsig, &zlim, &r);
    }
  }
  return true;
}

}  // namespace

void fvface_flux_total3(fvface_type::fvface& face, int32_t f0, int32_t f1) {
  const float* L = face.L.data();
  const float *fil = face.FiL.data(), *fir = face.FiR.data();
  float *fl = face.FL.data(), *fr = face.FR.data();
  int32_t f = f0;
  if (f1 - f0 >= 7 && fvflux_mod::fvflux_avx2_usable()) {
    const size_t nb = static_cast<size_t>(f1 - f0 + 1) / 8;
    fvflux_mod::flux_totals8(L, fil, fir, fl, fr, static_cast<size_t>(f0) - 1, nb);
    f += 8 * static_cast<int32_t>(nb);
  }
  for (; f <= f1; ++f) {
    const size_t k = 3 * (static_cast<size_t>(f) - 1);
    const float l = L[f - 1];
    for (size_t j = 0; j < 3; ++j) {
      fl[k + j] = l * fil[k + j];
      fr[k + j] = l * fir[k + j];
    }
  }
}

void fvface_flux_total(fvface_type::fvface& face) {
  if (fvglobal_mod::disable_hydros) return;
  const int32_t nf = face.NF3;
  const int32_t nu = face.NU;
  const bool rotate = fvglobal_mod::spherical && fvglobal_mod::incl_ptrans;
  if (ravlen_fvc::fvckernelactive(face.Fv.allocated() ? 220 : 219) && (!rotate || ravlen_fvc::fvckernelactive(207))) {
#pragma omp single
    {
      if (face.Fv.allocated()) {
        fvcFaceFluxTotal2(face.FL.data(), face.FR.data(), face.L.data(), face.FiL.data(), face.FiR.data(),
                          face.Fv.data(), &nu, &nf);
      } else {
        fvcFaceFluxTotal1(face.FL.data(), face.FR.data(), face.L.data(), face.FiL.data(), face.FiR.data(), &nu, &nf);
      }
      if (rotate) {
        const float back = -1.0f;
        fvcFaceRotate(face.FL.data(), face.FR.data(), face.ptL.data(), face.ptR.data(), &nu, &nf, &back);
      }
    }
    return;
  }
  if (nu == 3) {
    // Depth and momentum only, written out: the same products as the loops below.
    const float* L = face.L.data();
    const float *fil = face.FiL.data(), *fir = face.FiR.data();
    const float* fv = face.Fv.allocated() ? face.Fv.data() : nullptr;
    float *fl = face.FL.data(), *fr = face.FR.data();
    // The team shares the faces behind a barrier (the passes before may leave theirs on a static
    // share without one); the caller's next barrier closes it.
    static fv::share_site site;
    fv::shared_loop<int32_t>(site, 1, nf, 512, [&](int32_t f0, int32_t f1) {
      if (fv == nullptr) {
        fvface_flux_total3(face, f0, f1);
        return;
      }
      for (int32_t f = f0; f <= f1; ++f) {
        const size_t k = 3 * (static_cast<size_t>(f) - 1);
        const float l = L[f - 1];
        const float* v = fv + 2 * (static_cast<size_t>(f) - 1);
        fl[k] = fil[k] * l;
        fr[k] = fir[k] * l;
        fl[k + 1] = (fil[k + 1] + v[0]) * l;
        fr[k + 1] = (fir[k + 1] - v[0]) * l;
        fl[k + 2] = (fil[k + 2] + v[1]) * l;
        fr[k + 2] = (fir[k + 2] - v[1]) * l;
      }
    });
  } else if (face.Fv.allocated()) {
#pragma omp for schedule(static) nowait
    for (int32_t f = 1; f <= nf; ++f) {
      const float L = face.L(f);
      face.FL(1, f) = face.FiL(1, f) * L;
      face.FR(1, f) = face.FiR(1, f) * L;
      for (int32_t k = 2; k <= nu; ++k) {
        face.FL(k, f) = (face.FiL(k, f) + face.Fv(k, f)) * L;
        face.FR(k, f) = (face.FiR(k, f) - face.Fv(k, f)) * L;
      }
    }
  } else {
#pragma omp for schedule(static) nowait
    for (int32_t f = 1; f <= nf; ++f) {
      const float L = face.L(f);
      for (int32_t k = 1; k <= nu; ++k) {
        face.FL(k, f) = L * face.FiL(k, f);
        face.FR(k, f) = L * face.FiR(k, f);
      }
    }
  }
  if (fvglobal_mod::spherical && fvglobal_mod::incl_ptrans) {
#pragma omp barrier
    rotate_back(face.FL, face.ptL, nf);
    rotate_back(face.FR, face.ptR, nf);
#pragma omp barrier
  }
}

// Drying limit.  The cut of a face depends only on that face's fluxes and on the ratio rt of the
// draining cell, so applying each face's cuts in increasing cell number gives exactly the result
// of one sweep over the cells in order, whatever the number of threads.  The faces are therefore
// shared out, not the cells (docs/solver.md).
void fvface_drying_flux_adjust(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt) {
  if (fvglobal_mod::transport_mode || fvglobal_mod::disable_hydros) return;
  constexpr float rt_full = 0.9999999f;  // 0.99999988 in single precision
  const int32_t nf = face.NF3;
  const int32_t nu = face.NU;
  const int32_t nc3 = cell.NC3;
  const auto& rt = cell.rt;
  const bool star = face.FiL_star.allocated() && face.FiR_star.allocated();
  const float hdry = fvglobal_mod::hdry;
  // A layered set's inviscid fluxes hold each layer's share of its column's flux already.
  const bool layered = face.is3d;
  if (ravlen_fvc::fvckernelactive(221)) {
    float* absent = &fvglobal_mod::fvcnullptrr;
    const int32_t shares = fv::to_flogical(layered);
#pragma omp single
    fvcFaceDryingFluxAdjust(face.FL.data(), face.FR.data(), face.FiL.data(), face.FiR.data(),
                            star ? face.FiL_star.data() : absent, star ? face.FiR_star.data() : absent,
                            cell.faces.data(), rt.data(), cell.Fsign.data(), face.UL.data(), face.UR.data(),
                            face.dZ.data(), face.L.data(), &nu, &nc3, &dt, &shares);
    return;
  }

  auto cut = [&](int32_t f, float s, float r) {
    fvface_arith::drying_cut(face.FL.ptr(1, f), face.FR.ptr(1, f), face.FiL.ptr(1, f), face.FiR.ptr(1, f),
                             star ? face.FiL_star.ptr(1, f) : nullptr, star ? face.FiR_star.ptr(1, f) : nullptr,
                             face.UL(1, f), face.UR(1, f), face.dZ.ptr(1, f), face.L(f), nu, s, r, dt, hdry,
                             layered);
  };

#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    const int32_t c1 = face.cell(1, f), c2 = face.cell(2, f);
    const bool d1 = c1 >= 1 && c1 <= nc3 && rt(c1) < rt_full;
    const bool d2 = c2 >= 1 && c2 <= nc3 && c2 != c1 && rt(c2) < rt_full;
    if (!d1 && !d2) continue;
    if (d1 && d2 && c2 < c1) {
      cut(f, -1.0f, rt(c2));
      cut(f, 1.0f, rt(c1));
    } else {
      if (d1) cut(f, 1.0f, rt(c1));
      if (d2) cut(f, -1.0f, rt(c2));
    }
  }
}

namespace {

/// The bed steps of the faces from their side levels, which the caller has just set.
void update_steps(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh) {
  if (!face.dZb.allocated()) return;
  if (!face.is3d && ravlen_fvc::fvckernelactive(202)) {
    int32_t nf2 = face.NF2;
    // a host pass before shares the faces out; all of them must be in place
#pragma omp barrier
#pragma omp single nowait
    fvcFaceUpdatedZb2D(face.dZb.data(), face.Zb.data(), &nf2);
  } else if (!layered_dzb_in_library(face, mesh)) {
    update_dzb(face, mesh);
  }
}

}  // namespace

void fvface_update_bathy(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh) {
  int32_t nf2 = face.NF2;
  if (ravlen_fvc::fvckernelactive(226)) {
    // the steps below read the levels of every face: the library's pass must be complete
#pragma omp single
    fvcFaceUpdateBathy(face.Zb.data(), face.idx3.data(), face.cell.data(), cell.idx2.data(), cell.Zb.data(), &nf2);
  } else {
    // same static sharing of the 2D faces as the bed-step loops that follow
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nf2; ++i) {
      const int32_t k = face.idx3(i);
      int32_t cl = face.cell(1, k), cr = face.cell(2, k);
      if (cl == 0) cl = cr;
      if (cr == 0) cr = cl;
      face.Zb(1, i) = cell.Zb(cell.idx2(cl));
      face.Zb(2, i) = cell.Zb(cell.idx2(cr));
    }
  }
  update_steps(face, mesh);
#pragma omp barrier
}

void fvface_copy_bathy(fvface_type::fvface& ext, const fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh) {
  if (ext.Zb.allocated() && ravlen_fvc::fvckernelactive(4)) {
    const int32_t first = 1, last = 2 * face.NF2;
#pragma omp single
    fvcVectorCopy(ext.Zb.data(), face.Zb.data(), &first, &last);
  } else if (ext.Zb.allocated()) {
    const int32_t nf2 = face.NF2;
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nf2; ++i) {
      ext.Zb(1, i) = face.Zb(1, i);
      ext.Zb(2, i) = face.Zb(2, i);
    }
  }
  update_steps(ext, mesh);
#pragma omp barrier
}

}  // namespace fvface_mod
