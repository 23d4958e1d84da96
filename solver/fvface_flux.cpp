// Inviscid flux entry points of a face set and the automatic weirs.
//
// Automatic weirs: a face whose two vertices stand clearly above the bed on both sides acts as a
// crest; its Roe mass flux is capped by the broad-crested weir law Q = f Cw Csf H^Ex with a
// submergence reduction Csf = max(Csfmin, (1 - (Hd/H)^a)^b) (the Villemonte form).  The cap only
// ever lowers a flux of the same direction, so the weir cannot create or reverse flow.
#include <algorithm>
#include <cmath>

#include <optional>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"

namespace fvface_mod {
namespace {

void cfl_dt_unlimited(fvface_type::fvface& face) {
  const int32_t nf = face.NF3;
  if (ravlen_fvc::fvckernelactive(3)) {
    const float unlimited = 9999.0f;
    const int32_t first = 1, last = 2 * nf;
#pragma omp single
    fvcVectorSetR(face.CFL_dt.data(), &unlimited, &first, &last);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf; ++i) face.CFL_dt(1, i) = face.CFL_dt(2, i) = 9999.0f;
}

// A layered set without a split external mode runs the depth-averaged solver on every layer face:
// each layer cell holds its column's depth and the column depth times its own velocity, so the
// solver returns the flux of a whole column moving at that layer's velocity, with the column's
// hydrostatic and bed-step terms.  Each layer face keeps the part of it that passes its opening
// (docs/solver.md, "Layer faces with the depth-averaged solver"): w = m / M, m = min(dZ(1), dZ(2))
// the height over which the face is open to both layers and M the sum of m over the 2D face's
// layer faces with cells on both sides, so the shares of a face add up to one and a column whose
// layers move alike passes the depth-averaged flux; a layer face with a wall on one side keeps its
// cell's share of the column, dZ / h (both its sides are that cell).  Mass, momentum, pressure and
// the solver's dissipation all take the same share, so a layer's opening carries the flow and
// the force it passes, and a layer of any thickness takes of its column's rounding residual no
// more than its own opening's part.  The pressure term dP, the layer's own already, goes to the
// solver divided by w.

/// Share of each layer face of 2D face i: store(k, w) for its layer faces k.
template <class Store>
inline void flow_shares(const fvface_type::fvface& face, int32_t i, const Store& store) {
  const int32_t f0 = face.idx3(i), f1 = f0 + face.NL(i);
  float open = 0.0f;
  for (int32_t f = f0; f < f1; ++f) {
    if (face.cell(1, f) >= 1 && face.cell(2, f) >= 1) open += std::min(face.dZ(1, f), face.dZ(2, f));
  }
  for (int32_t f = f0; f < f1; ++f) {
    float w;
    if (face.cell(1, f) >= 1 && face.cell(2, f) >= 1) {
      w = open > 0.0f ? std::min(face.dZ(1, f), face.dZ(2, f)) / open : 0.0f;
    } else {
      const float h = face.UL(1, f) + face.UR(1, f);
      w = h > 0.0f ? std::clamp((face.dZ(1, f) + face.dZ(2, f)) / h, 0.0f, 1.0f) : 0.0f;
    }
    store(f, w);
  }
}

/// The pressure term as the solver takes it on a layered set: dP over the layer face's share.
void column_pressure(fvface_type::fvface& face) {
  const int32_t nf2 = face.NF2;
  // no library kernel forms the shares: on the GPU target the fields come to the host for them
#pragma omp master
  fvc_fields::pull_each(face.UL, face.UR, face.dZ, face.dP);
#pragma omp barrier
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf2; ++i) {
    flow_shares(face, i, [&face](int32_t f, float w) { face.dP_col(f) = w > 0.0f ? face.dP(f) / w : 0.0f; });
  }
#pragma omp master
  fvc_fields::flag_each(face.dP_col);
#pragma omp barrier
}

void keep_layer_share(fvface_type::fvface& face) {
  const int32_t nf2 = face.NF2;
#pragma omp master
  fvc_fields::pull_each(face.FiL, face.FiR, face.UL, face.UR, face.dZ);
#pragma omp barrier
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf2; ++i) {
    flow_shares(face, i, [&face](int32_t f, float w) {
      for (int32_t m = 1; m <= 3; ++m) {
        face.FiL(m, f) = w * face.FiL(m, f);
        face.FiR(m, f) = w * face.FiR(m, f);
      }
    });
  }
#pragma omp master
  fvc_fields::flag_each(face.FiL, face.FiR);
}

}  // namespace

void fvface_invisc_flux_limiter() {}

bool fvface_flux_external_invisc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl,
                                 const fvface_type::fvface* stokes, bool totals) {
  if (fvglobal_mod::disable_hydros || fvglobal_mod::transport_mode) return false;
  bool totalled = false;
  if (fvglobal_mod::incl_invisc) {
    const bool first = fvglobal_mod::spat_order[0] == 1;
    const auto& A = first ? face.UL : face.ULk;
    const auto& B = first ? face.UR : face.URk;
    const bool layered = face.is3d && face.dP_col.allocated();
    if (layered) column_pressure(face);
    // a depth-averaged set steps between the side beds of its cells (at first order, those of
    // its sheet columns)
    const bool sloped = face.bed_sides;
    // On the host the slope's force follows each block's fluxes in the same pass.
    const bool with_force = sloped && face.bedk.allocated() && fvglobal_mod::hardware_target != 1;
    std::optional<fvcell_mod::bed_slope_force> force;
    if (with_force) force.emplace(face);
    // The totals of each block after its slope's force, where nothing after this pass changes
    // the fluxes: no weirs, no Stokes drift, no layer shares, no separate pass of the force.
    const bool rotated = fvglobal_mod::spherical && fvglobal_mod::incl_ptrans;
    const bool with_totals = totals && face.NU == 3 && !face.Fv.allocated() && !face.autoweir && !face.is3d &&
                             (stokes == nullptr || !stokes->Fwave.allocated()) && !rotated &&
                             (!sloped || with_force) && fvglobal_mod::hardware_target != 1 &&
                             !ravlen_fvc::fvckernelactive(219) && !ravlen_fvc::fvckernelactive(220);
    struct after_work {
      const fvcell_mod::bed_slope_force* force;
      fvface_type::fvface* totals;
    } const work{force ? &*force : nullptr, with_totals ? &face : nullptr};
    const fvflux_mod::after_faces after{[](const void* p, int32_t f0, int32_t f1) {
                                          const auto* w = static_cast<const after_work*>(p);
                                          if (w->force != nullptr) w->force->faces(f0, f1);
                                          if (w->totals != nullptr) fvface_flux_total3(*w->totals, f0, f1);
                                        },
                                        &work};
    const bool added = fvflux_mod::external_inviscid_flux(
        face.FiL, face.FiR, face.CFL_dt, A, B, face.UL, face.UR, face.n, sloped ? face.dZbk : face.dZb,
        layered ? face.dP_col : face.dP, face.CFL_dx, face.stat, with_force || with_totals ? &after : nullptr);
    totalled = with_totals && added;
    if (sloped && !(with_force && added)) fvcell_mod::bed_slope_sources(face);
    if (face.autoweir) fvface_autoweir_flux(face);
    if (layered) keep_layer_share(face);
    if (stokes != nullptr && stokes->Fwave.allocated()) fvface_stokes_flux(face, stokes->Fwave);
  } else {
    cfl_dt_unlimited(face);
  }
  if (ctrl.cfl_limiter_dt[0] > 1.0e-5f) {
#pragma omp barrier
    fvface_invisc_flux_limiter();
  }
#pragma omp barrier
  return totalled;
}

bool fvface_flux_internal_invisc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl, bool totals) {
  if (fvglobal_mod::disable_hydros || fvglobal_mod::transport_mode) return false;
  if (!fvglobal_mod::mode_split || !fvglobal_mod::external_mode_2d)
    return fvface_flux_external_invisc(face, ctrl, nullptr, totals);
  // The depth-averaged external mode carries the surface waves; the layers take the split flux,
  // whose mass and momentum the external mode's averages correct after its sub-steps.
  if (fvglobal_mod::incl_invisc) {
    const bool first = fvglobal_mod::spat_order[0] == 1;
    fvflux_mod::internal_inviscid_flux(face.FiL, face.FiR, face.CFL_dt, first ? face.UL : face.ULk,
                                       first ? face.UR : face.URk, face.dZ, face.n, face.dZb, face.dP, face.CFL_dx,
                                       face.stat);
  } else {
    cfl_dt_unlimited(face);
  }
  if (ctrl.cfl_limiter_dt[0] > 1.0e-5f) {
#pragma omp barrier
  }
#pragma omp barrier
  return false;
}

void fvface_init_autoweir(fvface_type::fvface& face, const fv::farray<float>& node_Zb,
                          const fv::farray<int32_t>& node_idx2) {
  if (!face.autoweir) return;
  auto& aw = *face.autoweir;
  const float hmin = fvglobal_mod::autoweir_par[0];
  auto node2 = [&](int32_t v) { return node_idx2.allocated() ? node_idx2(v) : v; };
  for (int32_t j = 1; j <= face.NF2; ++j) {
    const int32_t k = face.idx3(j);
    const float z1 = node_Zb(node2(face.vert(1, k)));
    const float z2 = node_Zb(node2(face.vert(2, k)));
    aw.zb(1, j) = z1;
    aw.zb(2, j) = z2;
    const float zlow = std::min(z1, z2);
    if (zlow > face.Zb(1, j) + hmin && zlow > face.Zb(2, j) + hmin && face.cell(1, k) != 0 && face.cell(2, k) != 0)
      aw.stat(j) = fvface_type::ltrue;
  }
}

void fvface_autoweir_flux(fvface_type::fvface& face) {
  if (!face.autoweir) return;
  const auto& aw = *face.autoweir;
  const auto& par = fvglobal_mod::autoweir_par;
  const fvface_arith::weir_law law{par[1], par[2], par[3], par[4], par[5]};
  const int32_t nf2 = face.NF2;
#pragma omp barrier
  if (ravlen_fvc::fvckernelactive(216)) {
    const int32_t nu = static_cast<int32_t>(face.UL.extent(1));
#pragma omp single
    fvcFaceAutoweirFlux(face.FiL.data(), face.FiR.data(), face.idx3.data(), face.Zb.data(), face.UL.data(),
                        face.UR.data(), aw.stat.data(), aw.zb.data(), &nu, &nf2);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t j = 1; j <= nf2; ++j) {
    if ((aw.stat(j) & 1) == 0) continue;
    const int32_t k = face.idx3(j);
    fvface_arith::autoweir_face(face.FiL.ptr(1, k), face.FiR.ptr(1, k), face.UL.ptr(1, k), face.UR.ptr(1, k),
                                face.Zb(1, j), face.Zb(2, j), aw.zb(1, j), aw.zb(2, j), law);
  }
}

}  // namespace fvface_mod
