// Boundary face fluxes: Stokes drift and radiation stress of the wave boundaries, and the face
// fluxes of a transport-mode run.  See the header for the threading.
#include "solver/fvface_bcflux.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"

namespace fvface_mod {

// Computes face terms for two kinds of boundary, chosen by type code in fvface_bc_flux. Refreshed
// wave boundaries fill Fwave, with the Stokes drift in row 1 and the radiation stress difference
// in rows 2 and 3. Transport boundaries turn prescribed fluxes into FiL, FiR and the step limits
// CFL_dt. The variable here is shared by all threads and holds the smallest advective limit of the
// last transport update, so every thread has to enter that update together.
float min_cfl_dt = 9999.0f;

namespace {

// Stands for no restriction: it fills the first CFL_dt row and is the start value of the minimum,
// which therefore never exceeds it.
constexpr float no_limit = 9999.0f;

/// Whether a face side's 3D cell is a real cell of the set (no cell, or a ghost, is missing).
inline bool present(int32_t c, const fvcell_type::fvcell& cell) { return c >= 1 && c <= cell.NC3; }

void stokes_drift_flux_update(fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  if (!fvglobal_mod::incl_stokes || !face.Fwave.allocated() || !cell.wave.allocated()) return;
  const float hmin = fvglobal_mod::wave_par.hmin;
  const int32_t nf2 = face.NF2;
#pragma omp for schedule(static)
  for (int32_t o = 1; o <= nf2; ++o) {
    const int32_t g = face.idx3(o);
    // One side shallower than hmin is enough to clear the drift, so no value from an earlier
    // update stays on the face.
    if (face.UL(1, g) < hmin || face.UR(1, g) < hmin) {
      face.Fwave(1, o) = 0.0f;
      continue;
    }
    const float nx = face.n(1, g), ny = face.n(2, g);
    const int32_t cl = face.cell(1, g), cr = face.cell(2, g);
    const bool hl = present(cl, cell), hr = present(cr, cell);
    auto normal_drift = [&](int32_t c) {
      // The wave quantities are stored per column, so the 3D cell is first mapped to its column.
      const int32_t c2 = cell.idx2(c);
      return cell.wave(9, c2) * nx + cell.wave(10, c2) * ny;
    };
    float ql = hl ? normal_drift(cl) : 0.0f;
    float qr = hr ? normal_drift(cr) : 0.0f;
    // A boundary face carries its one cell's transport; a wall face cancels it.
    const bool open = fv::is_true(face.bcstat(o));
    // With a drift of 2 in the only real cell, an open face copies it and averages to 2, while a
    // wall mirrors it to -2 and averages to 0. With no real cell on either side both stay 0.
    if (!hl && hr) ql = open ? qr : -qr;
    if (hl && !hr) qr = open ? ql : -ql;
    face.Fwave(1, o) = 0.5f * (ql + qr);
  }
#pragma omp master
  fvcFlagFieldHostModifiedR(face.Fwave.data());
}

void radiation_stress_flux_update(fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  if (!face.Fwave.allocated() || !cell.wave.allocated() || !fvglobal_mod::incl_wvstr ||
      fvglobal_mod::wave_par.stress_scheme != 2) {
    return;
  }
#pragma omp master
  {
    // The depths are tested on the host below, so they are fetched first. A master section has no
    // barrier of its own; the explicit one after it keeps the other threads from reading too
    // early.
    fvcPullFieldR(face.UL.data());
    fvcPullFieldR(face.UR.data());
  }
#pragma omp barrier
  const float hmin = fvglobal_mod::wave_par.hmin;
  const int32_t nf2 = face.NF2;
#pragma omp for schedule(static)
  for (int32_t o = 1; o <= nf2; ++o) {
    const int32_t g = face.idx3(o);
    const int32_t cl = face.cell(1, g), cr = face.cell(2, g);
    // The stress term is a difference between two columns, so a face lacking a real cell on either
    // side gets zero instead of a mirrored value.
    if (face.UL(1, g) < hmin || face.UR(1, g) < hmin || !present(cl, cell) || !present(cr, cell)) {
      face.Fwave(2, o) = 0.0f;
      face.Fwave(3, o) = 0.0f;
      continue;
    }
    const float nx = face.n(1, g), ny = face.n(2, g);
    // Rows 6, 7 and 8 act as the xx, yy and xy parts of a symmetric tensor, and the two lambdas
    // give its product with the face normal.
    auto px = [&](int32_t c2) { return cell.wave(6, c2) * nx + cell.wave(8, c2) * ny; };
    auto py = [&](int32_t c2) { return cell.wave(8, c2) * nx + cell.wave(7, c2) * ny; };
    const int32_t l2 = cell.idx2(cl), r2 = cell.idx2(cr);
    // Right minus left, so a uniform wave field gives zero; for a normal of (1, 0) and row 6
    // rising from 3 to 5, the x term is 2.
    face.Fwave(2, o) = px(r2) - px(l2);
    face.Fwave(3, o) = py(r2) - py(l2);
  }
#pragma omp master
  fvcFlagFieldHostModifiedR(face.Fwave.data());
}

/// Advective limit of a flux q through a layer of thickness G over the length dx; a quotient
/// without value (0/0) counts as below the floor.
inline float flux_limit(float dx, float q, float G) {
  // For dx = 10, q = 2 and G = 4 the speed is 0.5 and the limit 20; the floor keeps still water
  // from dividing by zero.
  const float s = std::fabs(q / G);
  return dx / (s > 1e-4f ? s : 1e-4f);
}

// Works in two passes: faces deeper than h_transp on both sides take the flux as given and set the
// smallest step, then the remaining faces have theirs capped to respect that step. The passes use
// opposite tests, so each face is written once.
void transport_mode_flux_update(fvface_type::fvface& face, const fv::farray<float>& x) {
  const int32_t nf3 = face.NF3;
  if (ravlen_fvc::fvckernelactive(222)) {
    const int32_t nu = static_cast<int32_t>(face.FiL.extent(1));
#pragma omp single
    fvcFaceTransportModeFluxUpdate(face.FiL.data(), face.FiR.data(), face.CFL_dt.data(), face.UL.data(),
                                   face.UR.data(), face.dZ.data(), face.CFL_dx.data(), x.data(), &nu, &nf3,
                                   &min_cfl_dt);
    return;
  }
  const float htr = fvglobal_mod::h_transp;
#pragma omp single
  // The reduction also takes in the value held before the loop, so without this reset a smaller
  // minimum from an earlier step would persist.
  min_cfl_dt = no_limit;
#pragma omp for schedule(static) reduction(min : min_cfl_dt)
  for (int32_t f = 1; f <= nf3; ++f) {
    if (!(std::min(face.UL(1, f), face.UR(1, f)) > htr)) continue;
    const float q = x(f);
    // The thickness comes from the upwind side, the left one for a positive flux.
    const float G = q > 0.0f ? face.dZ(1, f) : face.dZ(2, f);
    face.FiL(1, f) = q;
    face.FiR(1, f) = -q;
    face.CFL_dt(1, f) = no_limit;
    face.CFL_dt(2, f) = flux_limit(face.CFL_dx(f), q, G);
    min_cfl_dt = std::min(min_cfl_dt, face.CFL_dt(2, f));
  }
  // Past the loop's barrier every thread sees the reduced minimum.
  const float mcd = min_cfl_dt;
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf3; ++f) {
    if (std::min(face.UL(1, f), face.UR(1, f)) > htr) continue;
    const float q = x(f);
    const float G = q > 0.0f ? face.dZ(1, f) : face.dZ(2, f);
    // This is the flux whose own limit equals mcd. With G = 0.1, dx = 20 and mcd = 10 it is 0.2,
    // so a flux of -0.5 is cut to -0.2 and its limit becomes 20 / 2 = 10. Shallow faces thus do
    // not shorten the step.
    const float qmax = G * face.CFL_dx(f) / mcd;
    const float s = q < 0.0f ? -1.0f : 1.0f;
    const float qc = s * std::min(std::fabs(q), qmax);
    face.FiL(1, f) = qc;
    face.FiR(1, f) = -qc;
    face.CFL_dt(1, f) = no_limit;
    face.CFL_dt(2, f) = flux_limit(face.CFL_dx(f), qc, G);
  }
}

}  // namespace

void fvface_bc_flux(fvface_type::fvface& face, std::span<const bcflux_item> bcs,
                    const fvcell_type::fvcell& cell) {
  if (fvglobal_mod::disable_hydros) return;
  for (const bcflux_item& b : bcs) {
    // Each wave entry recomputes Fwave for the whole face set instead of adding to it, so a second
    // entry does not double the terms.
    if (b.code == 501 || b.code == 1101) {
      if (fvglobal_mod::incl_wave && b.updated != nullptr && *b.updated) {
        stokes_drift_flux_update(face, cell);
        radiation_stress_flux_update(face, cell);
      }
    } else if (b.code == 1201) {
      // An entry without flux data is passed over, and the face fluxes stay as they were.
      if (b.x1 != nullptr && b.x1->allocated()) transport_mode_flux_update(face, *b.x1);
    }
  }
}

void fvface_source() {}

}  // namespace fvface_mod
