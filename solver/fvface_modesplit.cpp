// Mode-split coupling of the faces: the external-mode set takes the internal set's pressure term,
// viscous flux and diffusive limits before its sub-steps, integrates its inviscid fluxes over the
// sub-steps, averages them over the internal step, and the internal (layer) fluxes are then
// corrected to agree with those averages.
//
// In a layered run with a depth-averaged external mode the correction spreads the difference
// between the external flux of a 2D face and the sum of its layer fluxes over the layers: the
// mass difference over the layers open on both sides in proportion to their openings, each side's
// momentum difference over the layers that side has in proportion to their thickness.  The layer fluxes then carry exactly
// the external mode's mass (where a layer is open) and momentum, and the internal step moves the
// same water as the external sub-steps did.
#include <algorithm>
#include <atomic>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {
namespace {

constexpr float eps = 1.1920929e-7f;  // 2^-23: floor of the weight sums

/// Correction weights of layer face k: mass (both sides open), left and right momentum.
inline fvface_arith::correction_weights layer_weights(const fvface_type::fvface& face, int32_t k) {
  return fvface_arith::layer_correction_weights(face.cell(1, k) >= 1, face.cell(2, k) >= 1, face.dZ(1, k),
                                                face.dZ(2, k));
}

/// Summing form of the reset: the layers of each 2D face into its one external face, the
/// pressure term when dp is set and the viscous terms when visc is.  A 2D face counts as active
/// by the layered set's status, the one its pressure term and viscous flux were computed under
/// in this step; an inactive face keeps its previous external values.
void sum_layers(fvface_type::fvface& ext, const fvface_type::fvface& face, bool dp_sum, bool visc) {
  const int32_t nf2 = face.NF2;
#pragma omp for schedule(static) nowait
  for (int32_t i = 1; i <= nf2; ++i) {
    const int32_t k0 = face.idx3(i), nl = face.NL(i);
    if (nl >= 1 && !fv::is_true(face.stat(k0))) continue;
    float dp = 0.0f, fv2 = 0.0f, fv3 = 0.0f, pe1 = 9999.0f, pe2 = 9999.0f;
    for (int32_t k = k0; k < k0 + nl; ++k) {
      dp += face.dP(k);
      if (!visc) continue;
      fv2 += face.Fv(2, k);
      fv3 += face.Fv(3, k);
      // a NaN never replaces the running minimum
      if (face.Pe_dt(1, k) < pe1) pe1 = face.Pe_dt(1, k);
      if (face.Pe_dt(2, k) < pe2) pe2 = face.Pe_dt(2, k);
    }
    if (dp_sum) ext.dP(i) = dp;
    if (!visc) continue;
    ext.Fv(2, i) = fv2;
    ext.Fv(3, i) = fv3;
    ext.Pe_dt(1, i) = pe1;
    ext.Pe_dt(2, i) = pe2;
  }
}

/// Water that enters through a boundary face whose ghost column copies the interior's layer
/// velocities (flows and water levels, `uniform_inflow_side`) comes in over the depth at the
/// external mode's velocity: the face's layer fluxes are cleared, so that the correction gives
/// every layer its thickness share of the external mass and momentum fluxes.  Left as they are,
/// the ghost's copy of the boundary cell's own velocity profile brings each layer a momentum
/// flux that grows with the square of its speed, the correction takes back only the thickness
/// share of the excess, and the faster layers gain on the slower ones: without vertical mixing
/// nothing bounds that feedback, and the upper layers at a tidal mouth raced to 20 m/s.
/// Outflow keeps the layers' own upwind fluxes.
void clear_uniform_inflow(fvface_type::fvface& face, const fvface_type::fvface& ext) {
  if (!face.bc.allocated()) return;
  // On the GPU target the fluxes live on the device: bring them over, and send back what is cut.
  const bool device = fvglobal_mod::hardware_target == 1;
  if (device) {
#pragma omp single
    {
      fvcPullFieldR(const_cast<float*>(ext.FiL.data()));
      fvcPullFieldR(face.FiL.data());
      fvcPullFieldR(face.FiR.data());
    }
  }
  const int32_t nf2 = face.NF2;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf2; ++i) {
    const auto& entry = face.bc(i).p;
    if (!entry || entry->uniform_inflow_side == 0) continue;
    const float q = ext.FiL(1, i);
    if (!(entry->uniform_inflow_side == 1 ? q > 0.0f : q < 0.0f)) continue;
    for (int32_t k = face.idx3(i); k < face.idx3(i) + face.NL(i); ++k) {
      for (int32_t m = 1; m <= 3; ++m) face.FiL(m, k) = face.FiR(m, k) = 0.0f;
    }
  }
  if (device) {
#pragma omp single
    {
      fvcFlagFieldHostModifiedR(face.FiL.data());
      fvcFlagFieldHostModifiedR(face.FiR.data());
    }
  }
}

}  // namespace

void fvface_reset_external_mode(fvface_type::fvface& ext, const fvface_type::fvface& face) {
  if (ext.NF2 == 0) return;
  const int32_t nfe = ext.NF3;
  if (ext.FiL_star.allocated() && ext.FiR_star.allocated() && ravlen_fvc::fvckernelactive(3)) {
    const float zero = 0.0f;
    const int32_t first = 1, last = 3 * nfe;
#pragma omp single nowait
    {
      fvcVectorSetR(ext.FiL_star.data(), &zero, &first, &last);
      fvcVectorSetR(ext.FiR_star.data(), &zero, &first, &last);
    }
  } else if (ext.FiL_star.allocated() && ext.FiR_star.allocated()) {
#pragma omp for schedule(static) nowait
    for (int32_t f = 1; f <= nfe; ++f) {
      for (int32_t m = 1; m <= 3; ++m) ext.FiL_star(m, f) = ext.FiR_star(m, f) = 0.0f;
    }
  }
  const bool visc = fvglobal_mod::incl_visc && face.Fv.allocated() && ext.Fv.allocated();
  if (ext.is3d == face.is3d) {
    const bool lib_dp = ravlen_fvc::fvckernelactive(4);
    const bool lib_visc = visc && lib_dp && ravlen_fvc::fvckernelactive(5);
    const int32_t first = 1, nf = face.NF3, two_nf = 2 * face.NF3;
    if (lib_dp) {
#pragma omp single nowait
      {
        fvcVectorCopy(ext.dP.data(), face.dP.data(), &first, &nf);
        if (lib_visc) {
          // the two momentum rows of each face's record of viscous fluxes
          const int32_t component = 1, two = 2;
          const int32_t stride_ext = static_cast<int32_t>(ext.Fv.extent(1));
          const int32_t stride = static_cast<int32_t>(face.Fv.extent(1));
          fvcVectorCopyStride(ext.Fv.data(), face.Fv.data(), &first, &nf, &component, &component, &two,
                              &stride_ext, &stride);
          fvcVectorCopy(ext.Pe_dt.data(), face.Pe_dt.data(), &first, &two_nf);
        }
      }
    }
    const bool host_dp = !lib_dp, host_visc = visc && !lib_visc;
    if (host_dp || host_visc) {
#pragma omp for schedule(static) nowait
      for (int32_t f = 1; f <= nf; ++f) {
        if (host_dp) ext.dP(f) = face.dP(f);
        if (!host_visc) continue;
        ext.Fv(2, f) = face.Fv(2, f);
        ext.Fv(3, f) = face.Fv(3, f);
        ext.Pe_dt(1, f) = face.Pe_dt(1, f);
        ext.Pe_dt(2, f) = face.Pe_dt(2, f);
      }
    }
  } else if (!ext.is3d) {
    const bool lib_dp = ravlen_fvc::fvckernelactive(227), lib_visc = visc && ravlen_fvc::fvckernelactive(228);
    if (lib_dp || lib_visc) {
      const int32_t nf2 = face.NF2, nue = ext.NU, nu = face.NU;
#pragma omp single nowait
      {
        if (lib_dp)
          fvcFaceDepthSum(ext.dP.data(), face.NL.data(), face.idx3.data(), face.stat.data(), face.dP.data(), &nf2);
        if (lib_visc)
          fvcFaceDepthSumFv(ext.Fv.data(), ext.Pe_dt.data(), face.NL.data(), face.idx3.data(), face.stat.data(),
                            face.Fv.data(), face.Pe_dt.data(), &nue, &nu, &nf2);
      }
    }
    if (!lib_dp || (visc && !lib_visc)) sum_layers(ext, face, !lib_dp, visc && !lib_visc);
  }
  // a layered external set beside a flat internal one takes nothing
#pragma omp barrier
}

void fvface_integrate_invisc_flux(fvface_type::fvface& ext, float dt, bool& exit) {
  if (!ext.FiL_star.allocated() || !ext.FiR_star.allocated()) return;
  const int32_t nf = ext.NF3;
  if (ravlen_fvc::fvckernelactive(213)) {
    const int32_t nu = ext.NU;
#pragma omp single
    {
      int32_t first = 0;
      fvcFaceIntInviscidFlux(ext.FiL_star.data(), ext.FiR_star.data(), ext.FiL.data(), ext.FiR.data(), ext.UL.data(),
                             ext.UR.data(), ext.CFL_dx.data(), &nu, &nf, &dt, &first);
      if (first != 0) exit = true;
    }
    return;
  }
  bool mine = false;
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf; ++f) {
    for (int32_t m = 1; m <= 3; ++m) {
      ext.FiL_star(m, f) = ext.FiL(m, f) * dt + ext.FiL_star(m, f);
      ext.FiR_star(m, f) = ext.FiR(m, f) * dt + ext.FiR_star(m, f);
    }
    // the water that has left a side since the reset comes close to what the side holds
    if (ext.UL(1, f) * 0.9f * ext.CFL_dx(f) < ext.FiL_star(1, f) ||
        ext.UR(1, f) * 0.9f * ext.CFL_dx(f) < ext.FiR_star(1, f))
      mine = true;
  }
  // logical OR of the threads' flags; a set flag stays set
  if (mine) std::atomic_ref<bool>(exit).store(true, std::memory_order_relaxed);
#pragma omp barrier
}

void fvface_average_invisc_flux(fvface_type::fvface& ext, float dt) {
  if (!ext.FiL_star.allocated() || !ext.FiR_star.allocated()) return;
  const int32_t nf = ext.NF3;
  if (ravlen_fvc::fvckernelactive(214)) {
    const int32_t nu = ext.NU;
#pragma omp single
    fvcFaceAvgInviscidFlux(ext.FiL.data(), ext.FiR.data(), ext.FiL_star.data(), ext.FiR_star.data(), &nu, &nf, &dt);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    for (int32_t m = 1; m <= 3; ++m) {
      ext.FiL(m, f) = ext.FiL_star(m, f) / dt;
      ext.FiR(m, f) = ext.FiR_star(m, f) / dt;
    }
  }
}

void fvface_correct_internal_mode(fvface_type::fvface& face, const fvface_type::fvface& ext) {
  const int32_t nue = ext.NU, nu = face.NU;
  if (face.is3d == ext.is3d && ravlen_fvc::fvckernelactive(229)) {
    const int32_t nf = ext.NF3;
#pragma omp single nowait
    fvcFaceCorrectInternalMode1(face.FiL.data(), face.FiR.data(), ext.FiL.data(), ext.FiR.data(), &nue, &nu, &nf);
  } else if (face.is3d == ext.is3d) {
    // the internal step takes over the time-averaged external mass and momentum fluxes
    const int32_t nf = ext.NF3;
#pragma omp for schedule(static) nowait
    for (int32_t f = 1; f <= nf; ++f) {
      for (int32_t m = 1; m <= 3; ++m) {
        face.FiL(m, f) = ext.FiL(m, f);
        face.FiR(m, f) = ext.FiR(m, f);
      }
    }
  } else if (!ext.is3d && ravlen_fvc::fvckernelactive(230)) {
    const int32_t nf2 = face.NF2;
    clear_uniform_inflow(face, ext);
#pragma omp single nowait
    fvcFaceCorrectInternalMode2(face.FiL.data(), face.FiR.data(), face.NL.data(), face.idx3.data(), face.cell.data(),
                                face.dZ.data(), ext.FiL.data(), ext.FiR.data(), &nue, &nu, &nf2);
  } else if (!ext.is3d) {
    const int32_t nf2 = face.NF2;
    clear_uniform_inflow(face, ext);
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nf2; ++i) {
      const int32_t k0 = face.idx3(i), k1 = k0 + face.NL(i);
      if (k1 <= k0) continue;
      float Wm = 0.0f, WL = 0.0f, WR = 0.0f;
      float SL1 = 0.0f, SR1 = 0.0f, SL2 = 0.0f, SL3 = 0.0f, SR2 = 0.0f, SR3 = 0.0f;
      for (int32_t k = k0; k < k1; ++k) {
        const auto w = layer_weights(face, k);
        Wm += w.m;
        WL += w.l;
        WR += w.r;
        if (face.cell(1, k) >= 1 && face.cell(2, k) >= 1) {
          SL1 += face.FiL(1, k);
          SR1 += face.FiR(1, k);
        }
        if (face.cell(1, k) >= 1) {
          SL2 += face.FiL(2, k);
          SL3 += face.FiL(3, k);
        }
        if (face.cell(2, k) >= 1) {
          SR2 += face.FiR(2, k);
          SR3 += face.FiR(3, k);
        }
      }
      Wm = std::max(Wm, eps);
      WL = std::max(WL, eps);
      WR = std::max(WR, eps);
      const float dL1 = ext.FiL(1, i) - SL1, dL2 = ext.FiL(2, i) - SL2, dL3 = ext.FiL(3, i) - SL3;
      const float dR1 = ext.FiR(1, i) - SR1, dR2 = ext.FiR(2, i) - SR2, dR3 = ext.FiR(3, i) - SR3;
      // the weights are formed again from the same values instead of being kept per layer
      for (int32_t k = k0; k < k1; ++k) {
        const auto w = layer_weights(face, k);
        face.FiL(1, k) += w.m * dL1 / Wm;
        face.FiL(2, k) += w.l * dL2 / WL;
        face.FiL(3, k) += w.l * dL3 / WL;
        face.FiR(1, k) += w.m * dR1 / Wm;
        face.FiR(2, k) += w.r * dR2 / WR;
        face.FiR(3, k) += w.r * dR3 / WR;
      }
    }
  }
  // a layered external set beside a flat internal one corrects nothing
#pragma omp barrier
}

float depth_average_1(std::span<const float> a, std::span<const float> w) {
  float num = 0.0f, den = 0.0f;
  for (size_t j = 0; j < a.size(); ++j) num += a[j] * w[j];
  for (const float x : w) den += x;
  return num / den;
}

void depth_average_2(std::span<float> r, const fv::farray<float, 2>& a, std::span<const float> w) {
  const int64_t n = a.extent(1), m = a.extent(2);
  std::fill(r.begin(), r.end(), 0.0f);
  for (int64_t j = 1; j <= m; ++j) {
    for (int64_t k = 1; k <= n; ++k) r[static_cast<size_t>(k - 1)] += a(k, j) * w[static_cast<size_t>(j - 1)];
  }
  float den = 0.0f;
  for (const float x : w) den += x;
  for (float& x : r) x /= den;
}

}  // namespace fvface_mod
