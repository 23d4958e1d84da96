// Cell terms of boundary conditions.  See the header for the data layouts and threading.
#include "solver/fvcellbc_mod.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "fvc/RAVLEN_FVC.h"

namespace fvcellbc_mod {

namespace {

// Turns the current data of flow, constituent, force and turbulence boundaries into changes of the
// cell record. Most routines add to the sources in S, so several boundaries can act on one column
// and their contributions sum; the concentration profile instead overwrites constituents in U.
// Flows and fluxes given per cell are divided by the plan area A first. Water brings its boundary
// concentrations or moves at the cell's own, a choice the nodestring and profile inflows hand to
// add_volume_source. The volume and constituent inflows also set stat for the columns they touch.
// The constant here is the least layer thickness used when a nodestring flow is shared out.
constexpr float eps = 1.1920929e-7f;

/// Column j of x as a pointer to its first row.
inline const float* column(const fv::farray<float, 2>& x, int64_t j) { return x.ptr(1, j); }

/// Add a volume source X [m s-1] to layer cell k, with the boundary's concentrations c (row
/// m - 2 for variable m, NaN skipped) when they apply, else at the cell's own concentrations.
inline void add_volume_source(fvcell_type::fvcell& cell, int32_t k, float X, const float* c,
                              bool boundary_conc) {
  const int32_t nu = cell.NU;
  // Only the volume row and the constituent rows from 4 up change; the momentum rows 2 and 3 get
  // nothing from the added water.
  cell.S(1, k) += X;
  if (boundary_conc) {
    for (int32_t m = 4; m <= nu; ++m) {
      // c is zero-based and starts with the flow, so variable 4 is read from c[1] and variable 5
      // from c[2].
      const float v = c[m - 3];
      // A skipped constituent gains no mass although the volume above was still added, so an
      // inflow dilutes it.
      if (!std::isnan(v)) cell.S(m, k) += v * X;
    }
  } else {
    // Mass moves in proportion to the volume, so a withdrawal takes each constituent out at the
    // concentration the cell already has.
    for (int32_t m = 4; m <= nu; ++m) cell.S(m, k) += cell.Uprim(m, k) * X;
  }
}

}  // namespace

void global_source_bc(fvcell_type::fvcell& cell, int32_t subtype, std::span<const float> x, int32_t layer) {
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  const float q = x.empty() ? 0.0f : x[0];
  const bool imposed = q > 0.0f || subtype == 2;
  // The kernel replaces the host loop completely: one thread launches it, the others wait at the
  // end of the single, and all return together.
  if (ravlen_fvc::fvckernelactive(imposed ? 190 : 191) && !x.empty()) {
#pragma omp single
    if (imposed) {
      fvcCellBCGlobalSourceBC1(cell.S.data(), cell.stat.data(), cell.active.data(), cell.NL.data(), cell.idx3.data(),
                               x.data(), &layer, &nu, &nc2);
    } else {
      fvcCellBCGlobalSourceBC2(cell.S.data(), cell.stat.data(), cell.active.data(), cell.NL.data(), cell.idx3.data(),
                               cell.Uprim.data(), &q, &layer, &nu, &nc2);
    }
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    if (!fv::is_true(cell.active(i))) continue;
    // The layer is capped at the column's bottom one: with layer = 5, NL = 3 and idx3 = 11, the
    // source goes to cell 11 + 3 - 1 = 13.
    const int32_t k = cell.idx3(i) + std::min(layer, cell.NL(i)) - 1;
    cell.S(1, k) += q;
    cell.stat(i) = fv::ftrue;
    if (imposed) {
      for (int32_t m = 4; m <= nu; ++m) cell.S(m, k) += q * x[static_cast<size_t>(m - 3)];
    } else {
      for (int32_t m = 4; m <= nu; ++m) cell.S(m, k) += q * cell.Uprim(m, k);
    }
  }
}

// One thread walks the whole list, so a cell that is listed for two segments collects both flows
// without a race on S.
void nodestring_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& src_cells,
                          const fv::farray<float, 2>& x) {
#pragma omp single
  {
    const int64_t n = std::min(src_cells.size(), x.extent(2));
    for (int64_t i = 1; i <= n; ++i) {
      // A nodestring segment without an interior cell has nowhere to put its flow.
      const int32_t c = src_cells(i);
      if (c < 1) continue;
      const int32_t k0 = cell.idx3(c), nl = cell.NL(c);
      cell.stat(c) = fv::ftrue;
      float T = 0.0f;
      // Flooring each thickness keeps T above zero. A column whose four layers all have zero
      // thickness then shares the flow equally, a quarter each.
      for (int32_t j = 0; j < nl; ++j) T += std::max(cell.dZ(k0 + j), eps);
      const float* col = column(x, i);
      for (int32_t j = 0; j < nl; ++j) {
        const int32_t k = k0 + j;
        // A NaN flow counts as no flow. Otherwise a flow of 8 over layers 0.5 and 1.5 thick splits
        // into 2 and 6, and on a cell of area 100 these become 0.02 and 0.06 per unit area. The
        // floor must match the one used for T, or the shares would not add up to the whole flow.
        float R = std::isnan(col[0]) ? 0.0f : std::max(cell.dZ(k), eps) / T * col[0];
        R = R / cell.A(c);
        add_volume_source(cell, k, R, col, R > 0.0f);
      }
    }
  }
}

void profile_source_bc(fvcell_type::fvcell& cell, int32_t subtype, const fv::farray<int32_t>& cells,
                       const fv::farray<int32_t>& col, const fv::farray<float, 2>& x) {
#pragma omp single
  {
    for (int64_t i = 1; i <= cells.size(); ++i) {
      const int32_t c = cells(i);
      if (c < 1) continue;
      cell.stat(c) = fv::ftrue;
      const int32_t k0 = cell.idx3(c);
      for (int32_t j = 0; j < cell.NL(c); ++j) {
        // Here j counts from 0, so with col(i) = 4 the second layer reads column 5. The flows are
        // already given per layer and are not shared out again.
        const float* d = column(x, col(i) + j);
        const float X = d[0] / cell.A(c);
        add_volume_source(cell, k0 + j, X, d, X > 0.0f || subtype == 2);
      }
    }
  }
}

void profile_scalar_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                              const fv::farray<int32_t>& col, const fv::farray<float, 2>& x) {
#pragma omp single
  {
    const int32_t nu = cell.NU;
    for (int64_t i = 1; i <= cells.size(); ++i) {
      const int32_t c = cells(i);
      if (c < 1) continue;
      cell.stat(c) = fv::ftrue;
      for (int32_t j = 0; j < cell.NL(c); ++j) {
        const float* d = column(x, col(i) + j);
        const int32_t k = cell.idx3(c) + j;
        for (int32_t m = 4; m <= nu; ++m) {
          // These columns have no leading flow row, so variable 4 sits at d[0], one place earlier
          // than in the volume sources. Mass is added without water: S(1, k) stays as it is.
          const float v = d[m - 4];
          if (!std::isnan(v)) cell.S(m, k) += v / cell.A(c);
        }
      }
    }
  }
}

void bed_mass_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                        const fv::farray<float, 2>& x) {
#pragma omp single
  {
    // Without a bed exchange array there is nothing to add to, and the whole list is passed over.
    if (cell.sed.Sb.allocated()) {
      const int32_t j1 = fvglobal_mod::jsed1;
      for (int64_t i = 1; i <= cells.size(); ++i) {
        const int32_t c = cells(i);
        if (c < 1) continue;
        for (int32_t f = 1; f <= fvglobal_mod::nsed; ++f) {
          const float v = x(f, i);
          // Sb is indexed by the column c, not by a layer cell, and its sediment rows start at
          // jsed1: with jsed1 = 6, fraction 3 goes to row 8.
          if (!std::isnan(v)) cell.sed.Sb(j1 + f - 1, c) += v / cell.A(c);
        }
      }
    }
  }
}

void profile_force_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                      const fv::farray<int32_t>& col, const fv::farray<float, 2>& x) {
#pragma omp single
  {
    const float rho0 = fvglobal_mod::rho0;
    for (int64_t i = 1; i <= cells.size(); ++i) {
      const int32_t c = cells(i);
      if (c < 1) continue;
      for (int32_t j = 0; j < cell.NL(c); ++j) {
        const int32_t k = cell.idx3(c) + j;
        // Dividing by area and density turns newtons into a rate of change of depth times
        // velocity: 2000 N on 100 m2 with rho0 = 1000 adds 0.02 m2 s-2.
        cell.S(2, k) += x(1, col(i) + j) / cell.A(c) / rho0;
        cell.S(3, k) += x(2, col(i) + j) / cell.A(c) / rho0;
      }
    }
  }
}

void profile_tke_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                           const fv::farray<int32_t>& col, const fv::farray<float, 2>& x, float dt) {
#pragma omp single
  {
    auto& turb = cell.zface.ext_turb1;
    if (turb.allocated()) {
      const float rho0 = fvglobal_mod::rho0;
      for (int64_t i = 1; i <= cells.size(); ++i) {
        const int32_t c = cells(i);
        if (c < 1) continue;
        // Every column has one more face than it has layers, so the c - 1 columns before this one
        // shift its first face by c - 1. With c = 3 and idx3 = 9, eight layers and two extra faces
        // lie ahead, and f0 is 11.
        const int32_t f0 = cell.idx3(c) + c - 1;
        // The data columns are offset in the same way, but by the position i in the list instead
        // of the column number.
        const int64_t d0 = col(i) + (i - 1);
        for (int32_t j = 0; j <= cell.NL(c); ++j) turb(f0 + j) += x(1, d0 + j) / cell.A(c) / rho0 * dt;
      }
    }
  }
}

void profile_concentration_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                              const fv::farray<float, 2>& x) {
#pragma omp single
  {
    const int32_t nu = cell.NU;
    const int64_t np = x.extent(2), nrow = x.extent(1);
    // The profile's rows are strided in x; copy them once per call into work vectors that keep
    // their capacity from step to step.
    static thread_local std::vector<float> depth, conc;
    depth.resize(static_cast<size_t>(np));
    conc.resize(static_cast<size_t>(np));
    for (int64_t p = 1; p <= np; ++p) depth[static_cast<size_t>(p - 1)] = x(1, p);
    // The loop ends at the last variable or the last row of x, whichever comes first; constituents
    // without a profile row keep their values in U.
    for (int32_t m = 4; m <= nu && m - 2 <= nrow; ++m) {
      for (int64_t p = 1; p <= np; ++p) conc[static_cast<size_t>(p - 1)] = x(m - 2, p);
      for (int64_t i = 1; i <= cells.size(); ++i) {
        const int32_t c = cells(i);
        if (c < 1) continue;
        float D = 0.0f;
        for (int32_t j = 0; j < cell.NL(c); ++j) {
          const int32_t k = cell.idx3(c) + j;
          // Half the thickness is added before the lookup and half after it, so D is the layer
          // centre when it is used: layers 1 and 2 thick are sampled at 0.5 and 2.0.
          D = D + cell.dZ(k) / 2.0f;
          // U holds concentration times depth, so the profile value is scaled by U(1, k), which
          // must already be the depth this state is meant to have.
          cell.U(m, k) = util_gen_mod::interp1_rs(depth, conc, D) * cell.U(1, k);
          D = D + cell.dZ(k) / 2.0f;
        }
      }
    }
  }
}

void global_wind_bc(fv::farray<float, 2>& field, std::span<const float, 2> vector) {
  const int64_t n = field.extent(2);
  if (ravlen_fvc::fvckernelactive(3)) {
    const int32_t first = 1, last = static_cast<int32_t>(n), stride = 2;
#pragma omp single
    // The two rows alternate in memory, so each component is a separate call with a stride of 2.
    for (int32_t component = 1; component <= 2; ++component) {
      fvcVectorSetStrideR(field.data(), &vector[static_cast<size_t>(component - 1)], &first, &last, &component,
                          &stride);
    }
    return;
  }
#pragma omp for schedule(static)
  for (int64_t i = 1; i <= n; ++i) {
    field(1, i) = vector[0];
    field(2, i) = vector[1];
  }
}

void volume_adjustment_bc(fvcell_type::fvcell& cell, float target, std::span<const int32_t> cells) {
#pragma omp single
  {
    const int32_t nu = cell.NU;
    for (const int32_t c : cells) {
      if (c < 1) continue;
      const int32_t k0 = cell.idx3(c);
      const float h = cell.U(1, k0);
      // The negated test also skips a column whose depth is NaN, and it comes before the divisions
      // by h below.
      if (!(h > fvglobal_mod::hwet)) continue;
      // With target 2, bed level -3 and depth 4, d is 1, and a layer 1 thick gets a quarter of it.
      // A level above the target makes d negative, and water is taken out at the cell's own
      // concentrations.
      const float d = target - cell.Zb(c) - h;
      for (int32_t j = 0; j < cell.NL(c); ++j) {
        const int32_t k = k0 + j;
        const float s = d * cell.dZ(k) / h;
        cell.S(1, k) += s;
        for (int32_t m = 4; m <= nu; ++m) cell.S(m, k) += cell.Uprim(m, k) * s;
      }
    }
  }
}

}  // namespace fvcellbc_mod
