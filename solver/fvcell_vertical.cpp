// Vertical exchange between the layers of a layered record: the vertical mixing coefficients and
// the vertical fluxes through the interior layer faces.
//
// Column c has n = NL(c) layers, layer k being layer cell idx3(c) + k - 1, and n + 1 layer faces,
// face k the top of layer k (1 the surface, n + 1 the bed), stored from idx3(c) + c - 1.  Fluxes
// are positive upward and carry the column depth h like U.  Every loop is an orphaned static
// worksharing loop over the columns (or the layer faces); a column writes only its own faces.
#include <algorithm>
#include <cmath>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvlayer_arith.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvturb_mod.hpp"

namespace fvcell_mod {

namespace {

/// First layer face (the surface) of column c, 1-based.
inline int32_t surface_face(const fvcell_type::fvcell& cell, int32_t c) { return cell.idx3(c) + c - 1; }

/// The column carries its layers separately: its new depth exceeds h3d.
inline bool deep(const fvcell_type::fvcell& cell, int32_t c) {
  return cell.U(1, cell.idx3(c)) + cell.dh(c) > fvglobal_mod::h3d;
}

// Stage 1: volume flux from the continuity of the layers, bed upward; advection upwinded on it.
void volume_fluxes(fvcell_type::fvcell& cell, float dt) {
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  auto& z = cell.zface;
#pragma omp for schedule(static) nowait
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t k0 = cell.idx3(c), n = cell.NL(c), f0 = surface_face(cell, c);
    if (n < 1) continue;
    if (!deep(cell, c)) {
      for (int32_t k = 2; k <= n; ++k) {
        for (int32_t v = 1; v <= nu; ++v) z.FiV(v, f0 + k - 1) = 0.0f;
        z.cfl_dt(f0 + k - 1) = 9999.0f;
      }
      for (int32_t k = 1; k <= n; ++k) cell.Wprim(k0 + k - 1) = 0.0f;
      continue;
    }
    const float dh = cell.dh(c);
    // the surface layers take up the rise of the water surface in proportion to their thickness
    const int32_t ns = std::min(cell.nsig, n);
    float sum_s = 0.0f;
    for (int32_t k = 1; k <= ns; ++k) sum_s += cell.dZ(k0 + k - 1);
    float below = 0.0f;  // Q(n + 1), the bed
    for (int32_t k = n; k >= 2; --k) {
      const int32_t j = k0 + k - 1, f = f0 + k - 1;
      float q = below + cell.S(1, j) - cell.F(1, j);
      if (k <= ns) q = q - (dh / dt) * cell.dZ(j) / sum_s;
      z.FiV(1, f) = q;
      z.cfl_dt(f) = std::min(cell.dZ(j), cell.dZ(j - 1)) / std::max(std::fabs(q), 1.0e-6f);
      for (int32_t v = 2; v <= nu; ++v) z.FiV(v, f) = q >= 0.0f ? q * cell.Ukz(v, 1, j) : q * cell.Ukz(v, 2, j - 1);
      cell.Wprim(j) = (q + below) / 2.0f;
      below = q;
    }
    cell.Wprim(k0) = n >= 2 ? below / 2.0f : 0.0f;
  }
}

// Stage 2: diffusive fluxes from the vertical gradient of the primitive values.
void diffusive_fluxes(fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  auto& z = cell.zface;
#pragma omp for schedule(static) nowait
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t k0 = cell.idx3(c), n = cell.NL(c), f0 = surface_face(cell, c);
    if (n < 2) continue;
    const bool mixed = !deep(cell, c);
    const float h0 = cell.U(1, k0);
    for (int32_t k = 2; k <= n; ++k) {
      const int32_t above = k0 + k - 2, below = k0 + k - 1, f = f0 + k - 1;
      const float dist = (cell.dZ(above) + cell.dZ(below)) / 2.0f;
      // (an empty column filling past h3d in one step has layers of no thickness yet)
      const bool none = mixed || !(dist > 0.0f);
      for (int32_t v = 2; v <= nu; ++v) {
        z.FvV(v, f) = none ? 0.0f : -z.Nu(v, f) * h0 * (cell.Uprim(v, above) - cell.Uprim(v, below)) / dist;
      }
    }
  }
}

// Stages 3 and 4: settling of row r of U through the bottom face of every layer but the last, each
// layer at its speed w (entries ws apart from layer to layer, from the column's first layer; ws 0:
// one speed for all), times f when given; while the settling stays within the layer's limited
// share the face sees first(layer) as its content.
template <typename First>
void settling(fvcell_type::fvcell& cell, float dt, int32_t r, const float* w, const float* f, int32_t ws,
              First first) {
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  const float ta = fvglobal_mod::theta_adv_flux;
  auto& z = cell.zface;
#pragma omp for schedule(static) nowait
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t k0 = cell.idx3(c), n = cell.NL(c), f0 = surface_face(cell, c);
    if (n < 2 || !deep(cell, c)) continue;
    const size_t w0 = static_cast<size_t>(k0 - 1) * static_cast<size_t>(ws);
    const float* wc = w + w0;
    const float* fc = f != nullptr ? f + w0 : nullptr;
    for (int32_t k = 1; k <= n - 1; ++k) {
      const int32_t j = k0 + k - 1, fa = f0 + k;
      z.FiV(r, fa) = fvlayer_arith::settling_face_flux(z.FiV(r, fa), z.FvV(r, fa), k - 1, first(j), dt, ta,
                                                       cell.U.ptr(r, k0), nu, cell.dZ.ptr(k0), wc, fc, ws);
    }
  }
}

}  // namespace

void fvcell_vertflux(fvcell_type::fvcell& cell, float dt, const fvctrl_type::fvctrl* ctrl, const sed_view* sed) {
  if (fvglobal_mod::disable_hydros || !cell.layered) return;
  const int32_t nu = cell.NU, nc2 = cell.NC2, nc3 = cell.NC3;
  auto& z = cell.zface;
  // The depth change of every column is complete: the depth update ended with a barrier.
  if (ravlen_fvc::fvckernelactive(109)) {
    const int32_t nsig = cell.nsig;
#pragma omp single nowait
    fvcCellVertFlux1(z.FiV.data(), z.cfl_dt.data(), cell.Wprim.data(), cell.NL.data(), cell.idx3.data(),
                     cell.dh.data(), cell.dZ.data(), cell.U.data(), cell.F.data(), cell.S.data(), cell.Ukz.data(),
                     &nu, &nc2, &nsig, &dt);
  } else {
    volume_fluxes(cell, dt);
  }
#pragma omp barrier
  if (ravlen_fvc::fvckernelactive(110)) {
#pragma omp single nowait
    fvcCellVertFlux2(z.FvV.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(), cell.dh.data(),
                     cell.dZ.data(), cell.U.data(), cell.Uprim.data(), z.Nu.data(), &nu, &nc3);
  } else {
    diffusive_fluxes(cell);
  }
  const int32_t nsed = fvglobal_mod::nsed, ntrace = fvglobal_mod::ntrace;
  if (nsed > 0 && sed != nullptr && sed->ws != nullptr && sed->depfactor != nullptr) {
    const auto& ws = *sed->ws;
    const auto& df = *sed->depfactor;
    if (ravlen_fvc::fvckernelactive(111)) {
#pragma omp barrier
#pragma omp single nowait
      fvcCellVertFluxSed(z.FiV.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(), cell.dh.data(),
                         cell.dZ.data(), cell.U.data(), ws.data(), df.data(), z.FvV.data(), &nu, &nc3, &dt);
    } else {
      for (int32_t s = 1; s <= nsed; ++s) {
        const int32_t r = fvglobal_mod::jsed1 + s - 1;
#pragma omp barrier
        settling(cell, dt, r, ws.ptr(s, 1), df.ptr(s, 1), nsed, [&](int32_t j) { return cell.U(r, j); });
      }
    }
  }
  if (ntrace > 0 && ctrl != nullptr && ctrl->trace.ws.allocated()) {
    const auto& tws = ctrl->trace.ws;
    if (ravlen_fvc::fvckernelactive(112)) {
#pragma omp barrier
#pragma omp single nowait
      fvcCellVertFluxScalar(z.FiV.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(), cell.dh.data(),
                            cell.dZ.data(), cell.U.data(), cell.Ukz.data(), tws.data(), z.FvV.data(), &nu, &nc3,
                            &dt);
    } else {
      for (int32_t t = 1; t <= ntrace; ++t) {
        const int32_t r = fvglobal_mod::jtra1 + t - 1;
#pragma omp barrier
        settling(cell, dt, r, tws.ptr(t), nullptr, 0, [&](int32_t j) { return cell.Ukz(r, 2, j); });
      }
    }
  }
#pragma omp barrier
}

namespace {

/// Nu of every layer face and row from the transport file's diffusivities, blended between the
/// current record and the next one by the model time.  False (with the error raised) when the
/// run has no TRANSPORT boundary with diffusivities.
bool transport_diffusivity(fvcell_type::fvcell& cell, const transport_view* tr) {
  auto& z = cell.zface;
  const int32_t nf = z.NF, nu = cell.NU;
  if (tr == nullptr || tr->time == nullptr || tr->nrec == nullptr || tr->diff1 == nullptr || tr->diff2 == nullptr ||
      !tr->diff1->allocated() || !tr->diff2->allocated() || tr->diff1->size() < nf || tr->diff2->size() < nf ||
      tr->nrec->size() < 1 || tr->time->size() < 1) {
    fverror_mod::fverr("fvcell_turb_vert",
                       "EXTERNAL vertical mixing in transport mode needs a TRANSPORT boundary with DIFFUSIVITY");
    return false;
  }
  const int64_t n = tr->time->size();
  const int64_t i0 = (*tr->nrec)(1), i = std::clamp<int64_t>(i0, 1, n), i2 = std::clamp<int64_t>(i0 + 1, 1, n);
  const double t1 = (*tr->time)(i), t2 = (*tr->time)(i2);
  const float w = i == i2 || !(t2 > t1) ? 0.0f : static_cast<float>((fvglobal_mod::t - t1) / (t2 - t1));
  const float* d1 = tr->diff1->data();
  const float* d2 = tr->diff2->data();
  if (ravlen_fvc::fvckernelactive(128)) {
    const int32_t rows = nu - 1;
#pragma omp single
    fvcCellExternalTransportUpdate(z.Nu.ptr(2, 1), d1, d2, &rows, &nf, &w);
    return true;
  }
  const double wa = 1.0 - static_cast<double>(w);
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    const float a = d1[f - 1], b = d2[f - 1];
    const float v = static_cast<float>(static_cast<double>(a) * wa + static_cast<double>(b * w));
    for (int32_t r = 2; r <= nu; ++r) z.Nu(r, f) = v;
  }
  return true;
}

}  // namespace

void fvcell_turb_vert(fvcell_type::fvcell& cell, double& t_last, float dt_turb, const sed_view* sed,
                      const transport_view* transport) {
  static constexpr const char* sub = "fvcell_turb_vert";
  if (t_last + static_cast<double>(dt_turb) - 1.0e-4 > fvglobal_mod::t || !cell.layered) return;
  auto& z = cell.zface;
  const int32_t nf = z.NF, nu = cell.NU, nc2 = cell.NC2;
  switch (fvglobal_mod::vert_mix_mod) {
    case 0: {
      // Set once for the whole run (of this record); later calls change nothing.
      if (z.nu_constant_set) return;
      const float nu0 = fvglobal_mod::vert_mix_par[0];
      if (ravlen_fvc::fvckernelactive(3)) {
        const int32_t first = 1, last = (nu - 1) * nf;
#pragma omp single
        fvcVectorSetR(z.Nu.data(), &nu0, &first, &last);
      } else {
#pragma omp for schedule(static)
        for (int32_t f = 1; f <= nf; ++f) {
          for (int32_t v = 2; v <= nu; ++v) z.Nu(v, f) = nu0;
        }
      }
#pragma omp single
      z.nu_constant_set = true;
      break;
    }
    case 1:
    case 2: {
      if (fvglobal_mod::vert_mix_mod == 2 && fvglobal_mod::transport_mode) {
        // The closures do not run: the diffusivities come with the stored flows.
        if (!transport_diffusivity(cell, transport)) return;
        break;
      }
      if (!z.spf2.allocated() || !z.bvf2.allocated() || !cell.sigma.allocated()) {
        fverror_mod::fverr(sub, "vertical mixing model needs the shear and stratification of the main cells");
        return;
      }
      const int32_t nc3 = cell.NC3;
      if (ravlen_fvc::fvckernelactive(809)) {
#pragma omp single
        fvcTurbulenceShear(z.spf2.data(), cell.Uprim.data(), cell.dZ.data(), cell.NL.data(), cell.idx2.data(),
                           cell.idx3.data(), &nu, &nc3);
      } else {
        fvturb_mod::shear(z.spf2, cell.Uprim, nc2, nc3, cell.idx2, cell.idx3, cell.NL, cell.dZ);
      }
      if (ravlen_fvc::fvckernelactive(810)) {
#pragma omp single
        fvcTurbulenceStratification(z.bvf2.data(), cell.sigma.data(), cell.dZ.data(), cell.NL.data(),
                                    cell.idx2.data(), cell.idx3.data(), &nc3);
      } else {
        fvturb_mod::stratification(z.bvf2, cell.sigma, nc2, nc3, cell.idx2, cell.idx3, cell.NL, cell.dZ);
      }
      if (fvglobal_mod::vert_mix_mod == 1 && ravlen_fvc::fvckernelactive(808)) {
        const int32_t jsal = fvglobal_mod::jsal, jtemp = fvglobal_mod::jtemp;
#pragma omp single
        fvcTurbulenceVertMixParametric(z.Nu.data(), cell.NL.data(), cell.idx3.data(), cell.U.data(), cell.dZ.data(),
                                       z.spf2.data(), z.bvf2.data(), cell.utau_s.data(), cell.utau_b.data(), &nu,
                                       &nc2, &jsal, &jtemp);
        break;
      }
      if (fvglobal_mod::vert_mix_mod == 1) {
        fvturb_mod::vert_mix_parametric(z.Nu, cell.U, cell.utau_s, cell.utau_b, z.spf2, z.bvf2, nc2, cell.idx3,
                                        cell.NL, cell.dZ);
        break;
      }
      // the plug-in integrates over the time since the previous update; it works on the host
      // copies, which the device's shear, stratification and flow have left behind
      const float dt_act = static_cast<float>(fvglobal_mod::t - t_last);
#pragma omp master
      fvc_fields::pull_each(z.Nu, cell.U, z.spf2, z.bvf2, cell.utau_s, cell.utau_b, cell.dZ);
#pragma omp barrier
      fvturb_mod::do_extern_turb(z.Nu, z.ext_turb1, z.ext_turb2, z.ext_turb3, dt_act, cell.U, z.spf2, z.bvf2,
                                 cell.utau_s, cell.utau_b, cell.surf_rough, cell.bot_rough, nc2, cell.idx3, cell.NL,
                                 cell.dZ);
#pragma omp master
      fvc_fields::flag(z.Nu);
      // every thread is past the plug-in's barrier, so all see the same flag
      if (fverror_mod::errstat.load()) {
        fverror_mod::fverrchk(sub);
        return;
      }
      break;
    }
    default:
      break;  // no model: only the factors and limits below
  }
  // sediment factor of the interior faces of columns at least hwet deep
  const int32_t nsed = fvglobal_mod::nsed;
  if (nsed > 0) {
#pragma omp barrier
    if (sed != nullptr && sed->beta != nullptr && sed->difffactor != nullptr && ravlen_fvc::fvckernelactive(126)) {
      const int32_t nc3 = cell.NC3;
#pragma omp single nowait
      fvcCellViscSedFactor(z.Nu.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(), cell.U.data(),
                           sed->beta->data(), sed->difffactor->data(), &nu, &nc3);
    } else if (sed != nullptr && sed->beta != nullptr && sed->difffactor != nullptr) {
      const auto& beta = *sed->beta;
      const auto& dff = *sed->difffactor;
      const float hwet = fvglobal_mod::hwet;
#pragma omp for schedule(static) nowait
      for (int32_t c = 1; c <= nc2; ++c) {
        const int32_t k0 = cell.idx3(c), n = cell.NL(c), f0 = surface_face(cell, c);
        if (n < 2 || cell.U(1, k0) < hwet) continue;
        for (int32_t k = 1; k <= n - 1; ++k) {
          const int32_t j = k0 + k - 1, f = f0 + k;
          for (int32_t s = 1; s <= nsed; ++s) {
            const int32_t r = fvglobal_mod::jsed1 + s - 1;
            z.Nu(r, f) = z.Nu(r, f) * 0.5f * (beta(s, j) + beta(s, j + 1)) * dff(s, j);
          }
        }
      }
    }
  }
  // limits of each column, on all its faces, dry columns included
#pragma omp barrier
  if (cell.vert_visc_limits.allocated() && cell.vert_diff_limits.allocated() && ravlen_fvc::fvckernelactive(127)) {
    const int32_t nc3 = cell.NC3;
#pragma omp single nowait
    fvcCellViscBound(z.Nu.data(), cell.idx2.data(), cell.idx3.data(), cell.vert_visc_limits.data(),
                     cell.vert_diff_limits.data(), &nu, &nc3);
  } else if (cell.vert_visc_limits.allocated() && cell.vert_diff_limits.allocated()) {
#pragma omp for schedule(static) nowait
    for (int32_t c = 1; c <= nc2; ++c) {
      const int32_t f0 = surface_face(cell, c);
      for (int32_t f = f0; f <= f0 + cell.NL(c); ++f) {
        for (int32_t v = 2; v <= nu; ++v) {
          const auto& lim = v <= 3 ? cell.vert_visc_limits : cell.vert_diff_limits;
          z.Nu(v, f) = std::min(std::max(z.Nu(v, f), lim(1, c)), lim(2, c));
        }
      }
    }
  }
#pragma omp barrier
#pragma omp single
  t_last = std::max(t_last + static_cast<double>(dt_turb), fvglobal_mod::t);
}

}  // namespace fvcell_mod
