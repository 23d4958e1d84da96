// Mode-split coupling of the cells: the load of the external-mode copy from the main record at
// the start of every external sub-loop, and two operations that would carry the external result
// back into a layered record (the time loop corrects the internal mode through the face fluxes
// instead, so nothing calls them).
//
// A layered column becomes one depth-averaged cell: its depth, its thickness-weighted mean
// momentum and the sum of its layer sources.  The external copy gets its own depth-averaged bed
// friction factor, which its time integration applies semi-implicitly; the explicit part of that
// friction is exchanged here for the main record's friction on the bed layer, scaled by the bed
// layer's share of the depth, so that the fast mode feels the layered bed stress.  That stress is
// explicit and held over every sub-step of the internal step; in thin water, where the bed layer's
// friction factor is many times the column's, it is bounded to the bed layer's momentum per step
// (see bound_exchanged_stress), as the layered friction itself never turns the bed layer round.
#include <algorithm>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvsource_mod.hpp"

namespace fvcell_mod {

namespace {

constexpr float eps = 1.1920929e-7f;  // 2^-23

/// With kernel switch 1000 on, a branch without a device version reports it under sub.
bool no_device_version(const char* sub) {
  if (!ravlen_fvc::fvckernelactive(1000)) return false;
  fverror_mod::fverr(sub, "code block not yet implemented on GPU");
  return true;
}

/// Same layering: a plain copy of the three external variables, sources and status.
bool copy_alike(fvcell_type::fvcell& E, const fvcell_type::fvcell& M) {
  const int32_t nc3 = M.NC3, nc2 = M.NC2;
  if (ravlen_fvc::fvckernelactive(122)) {
    const int32_t nue = E.NU, nu = M.NU;
#pragma omp single nowait
    fvcCellResetExternalMode2D(E.U.data(), E.dZ.data(), E.S.data(), E.Sf.data(), E.stat.data(), M.U.data(),
                               M.dZ.data(), M.S.data(), M.Sf.data(), M.stat.data(), M.idx2.data(), M.idx3.data(),
                               &nue, &nu, &nc3);
  } else {
#pragma omp for schedule(static) nowait
    for (int32_t c = 1; c <= nc3; ++c) {
      for (int32_t k = 1; k <= 3; ++k) {
        E.U(k, c) = M.U(k, c);
        E.S(k, c) = M.S(k, c);
      }
      E.dZ(c) = M.dZ(c);
    }
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nc2; ++i) {
      E.Sf(i) = M.Sf(i);
      E.stat(i) = M.stat(i);
    }
  }
  if (E.zface.Nu.allocated()) {
    // a layered external mode mixes its momentum with the main record's viscosity
    if (no_device_version("fvcell_reset_external_mode")) return false;
    const int32_t nf = M.NC3 + M.NC2;
#pragma omp for schedule(static) nowait
    for (int32_t f = 1; f <= nf; ++f) {
      E.zface.Nu(2, f) = M.zface.Nu(2, f);
      E.zface.Nu(3, f) = M.zface.Nu(3, f);
    }
  }
  return true;
}

/// Layered main record into the depth-averaged copy.
void average_columns(fvcell_type::fvcell& E, const fvcell_type::fvcell& M) {
  const int32_t nc2 = E.NC2;
  const float hdry = fvglobal_mod::hdry;
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t j = M.idx3(i);
    const float h = M.U(1, j);
    E.stat(i) = M.stat(i);
    E.U(1, i) = h;
    E.dZ(i) = h;
    if (!fv::is_true(M.stat(i))) {
      E.U(2, i) = E.U(3, i) = 0.0f;
      for (int32_t k = 1; k <= E.NU; ++k) E.S(k, i) = 0.0f;
      continue;
    }
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, d = 0.0f, q2 = 0.0f, q3 = 0.0f;
    for (int32_t c = j; c < j + M.NL(i); ++c) {
      s1 += M.S(1, c);
      s2 += M.S(2, c);
      s3 += M.S(3, c);
      d += M.dZ(c);
      q2 += M.U(2, c) * M.dZ(c);
      q3 += M.U(3, c) * M.dZ(c);
    }
    E.S(1, i) = s1;
    E.S(2, i) = s2;
    E.S(3, i) = s3;
    d = std::max(d, hdry);
    E.U(2, i) = q2 / d;
    E.U(3, i) = q3 / d;
  }
}

/// Exchange the explicit part of the copy's friction for the main record's bed-layer friction.
void exchange_friction(fvcell_type::fvcell& E, const fvcell_type::fvcell& M) {
  const int32_t nc2 = E.NC2;
  const float h3d = fvglobal_mod::h3d;
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nc2; ++i) {
    const float h = E.U(1, i);
    if (!(h > h3d)) continue;
    const int32_t b = M.idx3(i) + M.NL(i) - 1;
    const float w = M.dZ(b) / h * M.Sf(i);
    E.S(2, i) = E.S(2, i) + M.U(2, b) * w - E.U(2, i) * E.Sf(i);
    E.S(3, i) = E.S(3, i) + M.U(3, b) * w - E.U(3, i) * E.Sf(i);
  }
}

/// Bound the exchanged stress of columns whose bed-layer friction is stiff over the internal step
/// dt (dt |Sf| > 1) to the bed layer's momentum per step, the most the layered friction can take
/// from it: held over all the sub-steps, a larger stress would turn the external flow round, and
/// the layered flow of the next step with it.  Runs after the exchange on either path, over the
/// exchange's share of the columns.
void bound_exchanged_stress(fvcell_type::fvcell& E, const fvcell_type::fvcell& M, float dt) {
  const int32_t nc2 = E.NC2;
  const float h3d = fvglobal_mod::h3d, cap = -1.0f / dt;
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nc2; ++i) {
    const float h = E.U(1, i);
    if (!(h > h3d) || !(M.Sf(i) < cap)) continue;
    const int32_t b = M.idx3(i) + M.NL(i) - 1;
    const float w = M.dZ(b) / h * (cap - M.Sf(i));
    E.S(2, i) = E.S(2, i) + M.U(2, b) * w;
    E.S(3, i) = E.S(3, i) + M.U(3, b) * w;
  }
}

}  // namespace

void fvcell_reset_external_mode(fvcell_type::fvcell& ext, const fvcell_type::fvcell& main, float dt) {
  if (ext.NC2 == 0) return;
  if (ext.layered == main.layered) {
    if (!copy_alike(ext, main)) return;
  } else if (!ext.layered) {
    const int32_t nue = ext.NU, nu = main.NU, nc2 = ext.NC2;
    if (ravlen_fvc::fvckernelactive(123)) {
#pragma omp single nowait
      fvcCellResetExternalMode3DA(ext.stat.data(), ext.dZ.data(), ext.U.data(), ext.S.data(), main.NL.data(),
                                  main.idx3.data(), main.stat.data(), main.dZ.data(), main.U.data(), main.S.data(),
                                  &nue, &nu, &nc2);
    } else {
      average_columns(ext, main);
    }
    if (fvglobal_mod::incl_bed_fric) {
#pragma omp barrier
      // the copy's own friction from its depth-averaged state and the main record's roughness
      if (fvglobal_mod::bot_drag_mod == 1) {
        fvsource_mod::bot_drag_mann(ext.Sf, ext.utau_b, ext.U, main.bot_rough, ext.NC2, ext.idx3, ext.NL, ext.dZ);
      } else if (fvglobal_mod::bot_drag_mod == 2) {
        fvsource_mod::bot_drag_ks(ext.Sf, ext.utau_b, ext.U, main.bot_rough, ext.NC2, ext.idx3, ext.NL, ext.dZ);
      }
#pragma omp barrier
      if (ravlen_fvc::fvckernelactive(124)) {
#pragma omp single
        fvcCellResetExternalMode3DB(ext.S.data(), main.NL.data(), main.idx3.data(), ext.U.data(), ext.Sf.data(),
                                    main.dZ.data(), main.U.data(), main.Sf.data(), &nue, &nu, &nc2);
      } else {
        exchange_friction(ext, main);
      }
      if (dt > 0.0f) bound_exchanged_stress(ext, main, dt);
    }
  }
  // The copy starts from the main record's depths with the changes they carry (one per column).
  if (ext.dh_carry.allocated() && main.dh_carry.allocated()) {
    const int32_t first = 1, nc2 = ext.NC2;
    if (ravlen_fvc::fvckernelactive(4)) {
#pragma omp single nowait
      fvcVectorCopy(ext.dh_carry.data(), main.dh_carry.data(), &first, &nc2);
    } else {
#pragma omp for schedule(static) nowait
      for (int32_t c = 1; c <= nc2; ++c) ext.dh_carry(c) = main.dh_carry(c);
    }
  }
  // a layered copy of a flat main record takes nothing
#pragma omp barrier
}

void fvcell_correct_internal_mode(fvcell_type::fvcell& main, const fvcell_type::fvcell& ext) {
  static constexpr const char* sub = "fvcell_correct_internal_mode";
  if (ext.layered == main.layered || (main.layered && !ext.layered)) {
    if (no_device_version(sub)) return;
    const bool alike = ext.layered == main.layered;
    const int32_t nc2 = ext.NC2;
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nc2; ++i) {
      const int32_t j = main.idx3(i);
      main.dh(i) = ext.U(1, alike ? j : i) - main.U(1, j);
    }
  }
#pragma omp barrier
}

void fvcell_correct_velocity(fvcell_type::fvcell& main, const fvcell_type::fvcell& ext) {
  if (!fvglobal_mod::external_mode_2d || !main.layered) return;
  if (no_device_version("fvcell_correct_velocity")) return;
  const int32_t nc2 = ext.NC2;
  const float hwet = fvglobal_mod::hwet;
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t j = main.idx3(i), j1 = j + main.NL(i);
    if (main.U(1, j) <= hwet) {
      for (int32_t c = j; c < j1; ++c) main.U(2, c) = main.U(3, c) = 0.0f;
      continue;
    }
    float d = 0.0f, q2 = 0.0f, q3 = 0.0f;
    for (int32_t c = j; c < j1; ++c) {
      d += main.dZ(c);
      q2 += main.U(2, c) * main.dZ(c);
      q3 += main.U(3, c) * main.dZ(c);
    }
    d = std::max(d, eps);
    const float du = ext.U(2, i) - q2 / d;
    const float dv = ext.U(3, i) - q3 / d;
    for (int32_t c = j; c < j1; ++c) {
      main.U(2, c) = main.U(2, c) + du;
      main.U(3, c) = main.U(3, c) + dv;
    }
  }
#pragma omp barrier
}

float depth_average_1(std::span<const float> values, std::span<const float> weights) {
  return fvface_mod::depth_average_1(values, weights);
}

}  // namespace fvcell_mod
