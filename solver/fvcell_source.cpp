// Cell source bookkeeping: the reset of the sources at the start of a step, the atmosphere's
// terms, the physical source terms under their switches (momentum, then the tracer and sediment
// sources), and the bottom roughness taken from the sediment model.  All are called by every
// thread of the time loop.
#include <algorithm>
#include <cmath>

#include "control/fvctrl_type.hpp"
#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvlayer_arith.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvsource_mod.hpp"

namespace fvcell_mod {

namespace {

/// Every fraction of the 2D cells 1..nc2 to zero, shared out over the threads (no barrier).
// With kernel switch 3 on the library clears the whole array in one call (on one thread).
void zero_fractions(fv::farray<float, 2>& a, int32_t nc2) {
  if (ravlen_fvc::fvckernelactive(3)) {
    const int32_t first = 1, last = static_cast<int32_t>(a.size());
    const float zero = 0.0f;
#pragma omp single nowait
    fvcVectorSetR(a.data(), &zero, &first, &last);
    return;
  }
  float* p = a.data();
  const size_t ns = static_cast<size_t>(a.extent(1));
#pragma omp for schedule(static) nowait
  for (int32_t c = 1; c <= nc2; ++c) std::fill_n(p + (c - 1) * ns, ns, 0.0f);
}

}  // namespace

void fvcell_reset_source(fvcell_type::fvcell& cell) {
  float* s = cell.S.data();
  const size_t nu = static_cast<size_t>(cell.NU);
  const int32_t nc3 = cell.NC3;
  if (ravlen_fvc::fvckernelactive(3)) {
    const int32_t first = 1, last = cell.NU * nc3;
    const float zero = 0.0f;
#pragma omp single nowait
    fvcVectorSetR(s, &zero, &first, &last);
  } else {
    // the whole array as one run of values, so each thread clears its share at once
    const int64_t n = static_cast<int64_t>(nu) * nc3;
#pragma omp for schedule(static) nowait
    for (int64_t k = 0; k < n; ++k) s[k] = 0.0f;
  }
  if (cell.sed.Sb.allocated()) zero_fractions(cell.sed.Sb, cell.NC2);
#pragma omp barrier
}

void fvcell_reset_bed_source(fvcell_type::fvcell& cell) {
  if (cell.sed.Mb.allocated()) zero_fractions(cell.sed.Mb, cell.NC2);
#pragma omp barrier
}

void fvcell_atmos(fvcell_type::fvcell& cell, const atmos_view& atmos) {
  // Every thread takes the same branches: the arrays are set up before the loop and the update
  // flag was last written in a single section, behind its barrier.
  bool wrote = false;
  // Stored sources are added every step, refreshed or not.
  if (atmos.S != nullptr && atmos.S->allocated()) {
    wrote = true;
    float* s = cell.S.data();
    const float* sa = atmos.S->data();
    const size_t nu = static_cast<size_t>(cell.NU);
    const int32_t nc3 = cell.NC3;
    if (ravlen_fvc::fvckernelactive(6)) {
      const int32_t first = 1, last = static_cast<int32_t>(atmos.S->size());
      const float one = 1.0f;
#pragma omp single nowait
      fvcVectorAddAppend(s, sa, &first, &last, &one);
    } else {
#pragma omp for schedule(static) nowait
      for (int32_t i = 1; i <= nc3; ++i) {
        for (size_t v = 0; v < nu; ++v) s[(i - 1) * nu + v] += sa[(i - 1) * nu + v];
      }
    }
  }
  if (atmos.utau_s != nullptr && atmos.utau_s->allocated() && atmos.updated) {
    wrote = true;
    float* us = cell.utau_s.data();
    const float* ua = atmos.utau_s->data();
    const int32_t nc2 = cell.NC2;
    if (ravlen_fvc::fvckernelactive(4)) {
      const int32_t first = 1;
#pragma omp single nowait
      fvcVectorCopy(us, ua, &first, &nc2);
    } else {
#pragma omp for schedule(static) nowait
      for (int32_t c = 1; c <= nc2; ++c) us[c - 1] = ua[c - 1];
    }
  }
  // Nothing added, nothing for the team to meet for.
  if (wrote) {
#pragma omp barrier
  }
}

void fvcell_wq_update(fvcell_type::fvcell& cell, const fv::farray<double, 2>* cc, bool take) {
  const int32_t nwq = fvglobal_mod::nwq, jwq1 = fvglobal_mod::jwq1;
  if (!take || cc == nullptr || !cc->allocated() || nwq < 1 || jwq1 < 1) return;
  const int32_t nc3 = cell.NC3, rows = static_cast<int32_t>(std::min<int64_t>(nwq, cc->extent(1)));
  // The library's concentrations are double precision, the cells' single: each layer takes the
  // library's change of its content with its carry (the change of a slow process in one update is
  // far below a unit in the concentration's last place, and its rounding went the same way in
  // every update).  The library read the concentrations Uprim, which are still in place.
  const bool carried = cell.u_carry.allocated();
  if (carried) {
    // the carries are the device's on the GPU target
#pragma omp master
    fvc_fields::pull(cell.u_carry);
#pragma omp barrier
  }
#pragma omp for schedule(static)
  for (int32_t k = 1; k <= nc3; ++k) {
    const bool layer = cell.layered && cell.NL(cell.idx2(k)) > 1;
    const float h = cell.U(1, k), dz = layer ? cell.dZ(k) : h;
    for (int32_t j = 1; j <= rows; ++j) {
      const int32_t m = jwq1 + j - 1;
      const double c = (*cc)(j, k);
      const double change = c - static_cast<double>(cell.Uprim(m, k));
      cell.Uprim(m, k) = static_cast<float>(c);
      if (!carried || !(h > 0.0f) || !(dz > 0.0f) || !std::isfinite(change)) {
        cell.U(m, k) = static_cast<float>(c) * h;
        continue;
      }
      float& r = cell.u_carry(m, k);
      const float d = static_cast<float>(change * static_cast<double>(dz));
      if (!layer) {
        cell.U(m, k) = fvcell_arith::carried_add(cell.U(m, k), d, r);
        continue;
      }
      const float x = fvcell_arith::carried_add(fvlayer_arith::content(cell.U(m, k), dz, h), d, r);
      cell.U(m, k) = fvlayer_arith::state_of(x, dz, h, r);
    }
  }
#pragma omp master
  {
    fvcFlagFieldHostModifiedR(cell.U.data());
    fvcFlagFieldHostModifiedR(cell.Uprim.data());
    if (carried) fvcFlagFieldHostModifiedR(cell.u_carry.data());
  }
#pragma omp barrier
}

void fvcell_source(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl, float dt, const sed_view* sed,
                   const relax_view& relax, const fv::farray<double>* biodrag) {
  if (fvglobal_mod::disable_hydros) return;
  auto& c = cell;
  // Bed friction: exclusive Manning or roughness-height variants.  The vegetation drag of the
  // water-quality model is added when that model exists.
  if (fvglobal_mod::incl_bed_fric) {
    if (fvglobal_mod::bot_drag_mod == 1) {
      fvsource_mod::bot_drag_mann(c.Sf, c.utau_b, c.U, c.bot_rough, c.NC2, c.idx3, c.NL, c.dZ, &c.drag_memo);
    } else if (fvglobal_mod::bot_drag_mod == 2) {
      fvsource_mod::bot_drag_ks(c.Sf, c.utau_b, c.U, c.bot_rough, c.NC2, c.idx3, c.NL, c.dZ, &c.drag_memo);
    }
  }
  if (fvglobal_mod::incl_bed_fric && biodrag != nullptr && biodrag->allocated() && biodrag->size() >= c.NC2) {
    fvsource_mod::bot_drag_bio(c.Sf, c.utau_b, c.U, std::span<const double>(biodrag->data(), biodrag->size()),
                               c.NC2, c.idx3, c.NL, c.dZ);
  }
  if (fvglobal_mod::incl_surf_fric) {
    fvsource_mod::surf_drag(c.S, c.utau_s, c.U, c.surf_rough, c.NC2, c.idx3, c.NL, c.dZ);
  }
  if (fvglobal_mod::incl_cor) {
    if (fvglobal_mod::spherical) {
      fvsource_mod::coriolis_sph(c.S, c.U, c.fcor, c.NC2, c.NC3, c.idx2, c.idx3, c.NL, c.dZ);
    } else if (fvglobal_mod::fcor != 0.0f) {
      // At f == 0 (the equator's latitude, the default) every term is a zero and the sums, which
      // start from +0, cannot be -0: the pass would leave every bit as it is.
      fvsource_mod::coriolis(c.S, c.U, c.NC2, c.NC3, c.idx3, c.NL, c.dZ);
    }
  }
  if (fvglobal_mod::ntrace > 0) {
    const auto& tr = ctrl.trace;
    if (c.layered && ravlen_fvc::fvckernelactive(609)) {
      const int32_t nu = c.NU, nc3 = static_cast<int32_t>(c.S.extent(2));
#pragma omp single
      fvcSourceScalarSettlingDecay3D(c.S.data(), c.NL.data(), c.idx2.data(), c.idx3.data(), c.U.data(), c.Ukz.data(),
                                     tr.ws.data(), tr.Kd.data(), c.dZ.data(), &nu, &nc3, &dt);
    } else if (c.layered) {
      fvsource_mod::scalar_settling_decay_3d(c.S, c.U, c.Ukz, tr.ws, tr.Kd, dt, c.NC2, c.idx2, c.idx3, c.NL, c.dZ);
    } else if (ravlen_fvc::fvckernelactive(608)) {
      const int32_t nu = c.NU, nc2 = c.NC2;
#pragma omp single
      fvcSourceScalarSettlingDecay2D(c.S.data(), c.U.data(), tr.ws.data(), tr.Kd.data(), &nu, &nc2, &dt);
    } else {
      fvsource_mod::scalar_settling_decay_2d(c.S, c.U, tr.ws, tr.Kd, dt);
    }
    fvsource_mod::water_age_source(c.S, c.U, tr.water_age, dt, c.dZ);
  }
  // The bed exchange needs the sediment model's settling, deposition and pickup rates.
  if (fvglobal_mod::incl_sed[0] && c.sed.Sb.allocated() && sed != nullptr && sed->ws != nullptr &&
      sed->depfactor != nullptr && sed->pickup != nullptr) {
    const auto span_of = [](const fv::farray<float, 2>* a) {
      return std::span<const float>(a->data(), static_cast<size_t>(a->size()));
    };
    if (c.layered) {
      fvsource_mod::sed_settling_pickup_3d(c.S, c.sed.Sb, c.U, c.Ukz, span_of(sed->ws), span_of(sed->depfactor),
                                           span_of(sed->pickup), dt, c.NC2, c.idx3, c.NL, c.dZ);
    } else {
      fvsource_mod::sed_settling_pickup_2d(c.S, c.sed.Sb, c.U, span_of(sed->ws), span_of(sed->depfactor),
                                           span_of(sed->pickup), dt);
    }
  }
  if (fvglobal_mod::incl_wave && fvglobal_mod::incl_wvstr && ctrl.wave_par.stress_scheme == 1 &&
      c.wave.allocated()) {
    fvsource_mod::wave_stress(c.S, c.U, c.wave, c.NC2, c.NC3, c.idx2, c.idx3, c.NL, c.dZ);
  }
  if (fvglobal_mod::incl_uprim_relax && relax.stat != nullptr && relax.dt != nullptr && c.Uprim_relax.allocated()) {
    fvsource_mod::uprim_relax(c.S, c.Uprim_relax, *relax.stat, *relax.dt, c.U, c.Uprim, c.NC2, c.NC3, c.idx2, c.idx3,
                              c.NL, c.dZ);
  }
#pragma omp barrier
}

void fvcell_update_bot_rough(fvcell_type::fvcell& cell, std::span<const float> ks) {
  // the friction the half step kept was taken with the old roughness
  fvsource_mod::clear_drag_memo(cell.drag_memo);
#pragma omp master
  {
    const size_t n = std::min(ks.size(), static_cast<size_t>(cell.NC2));
    std::copy_n(ks.begin(), n, cell.bot_rough.data());
  }
  // the Manning conversion reads the column depths, which the device holds
  if (fvglobal_mod::bot_drag_mod == 1) {
#pragma omp master
    fvc_fields::pull(cell.U);
  }
#pragma omp barrier
  if (fvglobal_mod::bot_drag_mod == 1) {
    const float kappa = fvglobal_mod::kappa, sqrt_g = std::sqrt(fvglobal_mod::g), hwet = fvglobal_mod::hwet;
    // ln(ks / 11h) reaches 0 as ks approaches 11h, where n would be unbounded (and of the wrong
    // sign beyond).  Bound it as the roughness-height drag bounds its own logarithm, whose
    // thickness floor ks/10 keeps ln(11 z / ks) at ln(1.1) or more.
    const float log_cap = -std::log(1.1f);
    float* br = cell.bot_rough.data();
    const float* u = cell.U.data();
    const int32_t* idx3 = cell.idx3.data();
    const size_t nu = static_cast<size_t>(cell.NU);
    const int32_t nc2 = cell.NC2;
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nc2; ++i) {
      const float h = std::max(u[(idx3[i - 1] - 1) * nu], hwet);
      const float k = std::max(br[i - 1], 0.001f);
      const float lr = std::min(std::log(k / (11.0f * h)), log_cap);
      const float n = -kappa * std::pow(h, 0.16666699945926666f) / (sqrt_g * lr);
      br[i - 1] = std::max(n, 0.01f);
    }
  }
#pragma omp master
  fvc_fields::flag(cell.bot_rough);
}

}  // namespace fvcell_mod
