// Face set construction and release.
//
// Each array exists only under the switches that need it, so a first-order inviscid run carries
// no reconstruction or gradient storage; the operations test `allocated()` where an array may be
// absent.  The other face operations live in fvface_*.cpp by concern.
#include <algorithm>
#include <new>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {
namespace {

using allocator = fv::farray_allocator;

}  // namespace

void fvface_construct(fvface_type::fvface& face, std::array<int32_t, 2> counts, int32_t nu,
                      const fvctrl_type::fvctrl& ctrl, bool ext) {
  static constexpr const char* sub = "fvface_construct";
  face = fvface_type::fvface{};

  const int32_t nf2c = std::max(counts[0], 0);
  const int32_t nf3c = std::max(counts[1], 0);
  face.ext = ext;
  face.NF2 = counts[0];
  face.NF3 = ext && fvglobal_mod::external_mode_2d ? counts[0] : counts[1];
  face.is3d = face.NF2 < face.NF3;
  face.NU = nu;
  face.NLmax = 0;
  const int32_t nf2 = nf2c;
  const int32_t nf3 = ext && fvglobal_mod::external_mode_2d ? nf2c : nf3c;
  const int32_t nuc = std::max(nu, 0);

  const bool main = !ext;
  const bool order2 = fvglobal_mod::spat_order[0] > 1;
  const bool visc = fvglobal_mod::incl_visc;
  const bool visc_or_o2 = main ? (visc || order2) : order2;
  const bool library = fvglobal_mod::hardware_target > 0;  // the compute library's kernels take the run

  allocator alloc;
  alloc(face.NL, nf2);
  alloc(face.idx2, nf3);
  alloc(face.idx3, nf2);
  alloc(face.cell, 2, nf3);
  alloc(face.edge, 2, nf3);
  alloc(face.vert, 2, nf3);
  alloc(face.ctrd, 2, nf2);
  alloc(face.dZ, 2, nf3);
  alloc(face.n, 2, nf3);
  alloc(face.L, nf3);
  alloc(face.Lsmag, nf3);
  alloc(face.Zb, 2, nf2);
  alloc(face.dZb, nf3);
  if (nf3 == nf2 && (order2 || fvcell_mod::sheet_sides_possible())) {
    alloc(face.dZbk, nf3);
    if (order2) alloc(face.bedk, 2, nf3);  // first order: at the sheet's first step
  }
  if (fvglobal_mod::spherical) {
    alloc(face.ptL, 2, nf3);
    alloc(face.ptR, 2, nf3);
  }
  alloc(face.UL, nuc, nf3);
  alloc(face.UR, nuc, nf3);
  if (visc_or_o2) {
    alloc(face.ULp, nuc, nf3);
    alloc(face.URp, nuc, nf3);
  }
  if (order2) {
    alloc(face.ULk, nuc, nf3);
    alloc(face.URk, nuc, nf3);
  }
  alloc(face.dP, nf3);
  // a layered set whose layer faces take the depth-averaged solver (no split, or a layered
  // external mode)
  if (face.is3d && (ext || !(fvglobal_mod::mode_split && fvglobal_mod::external_mode_2d))) alloc(face.dP_col, nf3);
  alloc(face.FiL, nuc, nf3);
  alloc(face.FiR, nuc, nf3);
  if (visc) alloc.with_bounds(face.Fv, {fv::bounds{2, nuc}, fv::bounds{1, nf3}});
  alloc(face.FL, nuc, nf3);
  alloc(face.FR, nuc, nf3);
  if (ext) {
    alloc(face.FiL_star, 3, nf3);
    alloc(face.FiR_star, 3, nf3);
  }
  if (main && (fvglobal_mod::incl_stokes || ctrl.wave_par.stress_scheme == 2)) alloc(face.Fwave, 3, nf2);
  alloc(face.stat, nf3);
  alloc(face.CFL_dx, nf3);
  alloc(face.CFL_dt, 2, nf3);
  // without viscous terms every diffusive limit is "none" (9999), which the step rule takes as such
  if (visc || library) alloc(face.Pe_dt, 2, nf3);
  if (visc_or_o2) alloc(face.grad_wts, 4, nf3);
  if (main && visc) {
    alloc(face.Dv, nf3);
    alloc(face.Ds, 3, nf3);
  }
  // The host's reconstruction works the face gradients out from the face states and vertex
  // values where it reads them (the same operations as the face pass, so the same bits): a
  // stored set is 48 B a face.  The compute library's kernels take them stored, and the viscous
  // fluxes and the Smagorinsky closures read the primitive set.
  if (order2 && library) alloc(face.gradU, 2, nuc, nf3);
  if ((main && visc) || (order2 && library)) alloc(face.gradUp, 2, nuc, nf3);
  if (main && fvglobal_mod::incl_sed[0]) alloc(face.gradZb, 2, nf3);
  if (main && visc && (fvglobal_mod::mom_mix_mod == 4 || fvglobal_mod::scal_mix_mod == 3)) alloc(face.bot_rough, nf2);
  if (main && visc && fvglobal_mod::mom_mix_mod > 1) {
    alloc(face.Dv_coef, nf2);
    alloc(face.Dv_limits, 2, nf2);
  }
  if (main && visc && fvglobal_mod::scal_mix_mod > 1) {
    alloc(face.Ds_coef, 2, nf2);
    alloc(face.Ds_limits, 2, nf2);
  }
  if (main) alloc(face.ns, nf2);
  alloc(face.bcstat, nf2);
  if (main) {
    alloc(face.bc, nf2);
    alloc(face.incldP, nf2);
  }
  if (alloc.failed) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  if (ctrl.autoweir) {
    try {
      face.autoweir.emplace();
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
    alloc(face.autoweir->stat, nf2);
    alloc(face.autoweir->zb, 2, nf2);
    if (alloc.failed) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
  }

  // Arrays start at zero (and false, no entries); only these differ.
  face.stat.fill(fvface_type::ltrue);
  if (face.incldP.allocated()) face.incldP.fill(fvface_type::ltrue);
  face.CFL_dt.fill(9999.0f);
  if (face.Pe_dt.allocated()) face.Pe_dt.fill(9999.0f);
  for (auto* pt : {&face.ptL, &face.ptR}) {
    if (!pt->allocated()) continue;
    for (int32_t f = 1; f <= nf3; ++f) {
      (*pt)(1, f) = 1.0f;
      (*pt)(2, f) = 0.0f;
    }
  }
}

void fvface_destruct(fvface_type::fvface& face) { face = fvface_type::fvface{}; }

}  // namespace fvface_mod
