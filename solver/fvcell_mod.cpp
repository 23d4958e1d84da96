// Cell record construction and teardown.
//
// Arrays a feature does not need are not allocated at all, so a first-order depth-averaged run
// carries no reconstruction, layer-face or sediment arrays.  Sizes never change after
// construction: the compute library holds the arrays by address.
#include "solver/fvcell_mod.hpp"

#include <limits>
#include <new>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_bedslope.hpp"

namespace fvcell_mod {

namespace {

using fv::bounds;

using allocator = fv::farray_allocator;

}  // namespace

// Sets the counts first, derives the switches from them, allocates every array the switches call
// for, and only then writes starting values that differ from zero. counts holds columns then layer
// cells, ghosts the same pair for the ghost cells; ext marks the external-mode copy, which goes
// without the arrays guarded by main.
void fvcell_construct(fvcell_type::fvcell& cell, std::array<int32_t, 2> counts, std::array<int32_t, 2> ghosts,
                      int32_t nu, int32_t nmg, const fvctrl_type::fvctrl& ctrl, bool ext) {
  const char* sub = "fvcell_construct";
  // Starting from an empty record means the allocated() tests further down see only what this call
  // allocated.
  cell = fvcell_type::fvcell{};

  cell.NC2 = counts[0];
  cell.NC3 = counts[1];
  cell.NG2 = ghosts[0];
  cell.NG3 = ghosts[1];
  cell.is_ext = ext;
  // Collapsing the copy to one cell per column must come before layered and NF are derived. With
  // 100 columns and 1000 layer cells, NC3 becomes 100, layered is false and NF is 200.
  if (ext && fvglobal_mod::external_mode_2d) {
    cell.NC3 = cell.NC2;
    cell.NG3 = cell.NG2;
  }
  cell.NU = nu;
  cell.nsig = ctrl.surface_sigma_layers;
  // The test is strict, so a mesh with exactly one layer in every column counts as depth-averaged.
  cell.layered = cell.NC2 < cell.NC3;
  cell.NL_max = 0;
  // A column of NL layers has NL + 1 faces, so the total is one extra per column: 3 columns of 4
  // layers give 12 + 3 = 15.
  cell.zface.NF = cell.NC2 + cell.NC3;

  const int32_t nc2 = cell.NC2, nc3 = cell.NC3, nu_ = cell.NU;
  // c2 and c3 include the ghosts, which are numbered after the interior cells; arrays sized by nc2
  // or nc3 have no ghost entries and must not be indexed with a ghost number.
  const int32_t c2 = cell.NC2 + cell.NG2, c3 = cell.NC3 + cell.NG3;
  const int32_t nf = cell.zface.NF;
  const bool main = !ext;
  const bool second = fvglobal_mod::spat_order[0] > 1;
  const bool layered = cell.layered;
  const bool sed = fvglobal_mod::incl_sed[0];
  const bool ptm = !gen_string::is_blank(ctrl.particle_tracking_control_file);
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();

  allocator al;
  al(cell.id, c2);
  al(cell.NL, c2);
  al(cell.idx2, c3);
  al(cell.idx3, c2);
  al(cell.NV, c2);
  al(cell.vert2, 4, c2);
  if (layered) al(cell.vert, 4, c3);  // a depth-averaged record's 3D vertices are vert2
  al(cell.material, nmg, c2);
  al(cell.faces, 4, c3);
  al(cell.adj_cells, 4, c3);
  al(cell.Fsign, 4, c3);
  al(cell.ctrd, 2, c2);
  al(cell.dZ, c3);
  al(cell.A, c2);
  al(cell.Zb, c2);
  if (second) al(cell.r, 2, 4, c2);
  al(cell.U, nu_, c3);
  if (second) al(cell.Uk, nu_, 4, c3);
  al(cell.F, nu_, nc3);
  al(cell.Sf, nc2);
  al(cell.S, nu_, nc3);
  al(cell.dh, nc2);
  al(cell.dh_carry, nc2);
  al(cell.u_carry, nu_, nc3);
  al(cell.Uprim, nu_, c3);
  al(cell.active, c2);
  al(cell.stat, c2);
  if (second) al(cell.reconstruct_stat, c2);
  al(cell.rt, nc3);
  al(cell.adjust_F, nc3);
  al(cell.grad_wts, 4, nc3);
  if (second) al(cell.gradU, 2, nu_, nc3);
  if (main && (sed || ptm)) al(cell.gradZb, 2, nc2);
  if (!layered && (second || fvcell_mod::sheet_sides_possible())) {
    if (second) {
      al(cell.bed_off, 4, nc2);
      al(cell.bed_grad, 2, nc2);
      al(cell.bed_capped, nc2);
    }
    // (first order: the sheet's beds seen, bed_zb, at its first step, after the set-up's peak)
    if (second) {
      al(cell.bed_side, 4, nc2);
      al.with_bounds(cell.bed_zb, {bounds{1, nc2}}, nan);
    }
  }
  if (layered) {
    al(cell.Wprim, nc3);
    // The first index starts at 2 because component 1 is the depth; components thus keep the
    // numbers they have in U.
    al.with_bounds(cell.Ukz, {bounds{2, nu_}, bounds{1, 2}, bounds{1, nc3}});
    al(cell.zface.FiV, nu_, nf);
    al.with_bounds(cell.zface.FvV, {bounds{2, nu_}, bounds{1, nf}});
    al.with_bounds(cell.zface.Nu, {bounds{2, nu_}, bounds{1, nf}});
    if (main && fvglobal_mod::vert_mix_mod == 2) {
      al(cell.zface.ext_turb1, nf);
      al(cell.zface.ext_turb2, nf);
      al(cell.zface.ext_turb3, nf);
    }
    if (main) {
      al(cell.zface.spf2, nf);
      al(cell.zface.bvf2, nf);
    }
    al(cell.zface.cfl_dt, nf);
  }
  if (main && (layered || fvglobal_mod::baroclinic)) al(cell.sigma, c3);
  al(cell.bot_rough, nc2);
  al(cell.utau_b, nc2);
  al(cell.surf_rough, nc2);
  al(cell.utau_s, nc2);
  if (main && layered) {
    al(cell.vert_visc_limits, 2, nc2);
    al(cell.vert_diff_limits, 2, nc2);
  }
  if (main && fvglobal_mod::spherical) al(cell.fcor, nc2);
  if (main && fvglobal_mod::incl_wave) al(cell.wave, 12, nc2);
  if (main && fvglobal_mod::incl_uprim_relax)
    al.with_bounds(cell.Uprim_relax, {bounds{1, nu_}, bounds{1, nc3}}, nan);
  if (main && sed) {
    // Sediment arrays are indexed by the class's position in U: with jsed1 = 5 and nsed = 2 the
    // valid indices are 5 and 6.
    const int32_t j1 = fvglobal_mod::jsed1, j2 = fvglobal_mod::jsed1 + fvglobal_mod::nsed - 1;
    al.with_bounds(cell.sed.Sb, {bounds{j1, j2}, bounds{1, nc2}});
    al.with_bounds(cell.sed.Mb, {bounds{j1, j2}, bounds{1, nc2}});
    al(cell.sed.Zb0, nc2);
    al(cell.sed.dZb0, nc2);
    al(cell.sed.dZb, nc2);
  }
  // Ghost records are addressed by column number, not from 1: with NC2 = 100 and NG2 = 4 they are
  // ghost(101) to ghost(104).
  al.with_bounds(cell.ghost, {bounds{int64_t{nc2} + 1, int64_t{nc2} + cell.NG2}});

  // One check covers all the allocations above, and it has to precede the fills, which write to
  // the arrays.
  if (al.failed) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  if (fverror_mod::failed(sub)) return;

  cell.zero_dry_mass = ctrl.zero_dry_mass;

  // Everything else is zero (false) from the allocation.
  cell.active.fill(fv::ftrue);
  cell.stat.fill(fv::ftrue);
  // Only interior columns are switched on, so ghosts stay false. fvcell_set_ghost_bc later clears
  // the flag beside walls and some inflows, so it must run after this.
  if (cell.reconstruct_stat.allocated()) {
    for (int32_t c = 1; c <= nc2; ++c) cell.reconstruct_stat(c) = fv::ftrue;
  }
  cell.rt.fill(1.0f);
  if (cell.zface.Nu.allocated()) cell.zface.Nu.fill(fvglobal_mod::nuw);
  // The three turbulence arrays are allocated under one condition, so testing the first is enough.
  if (cell.zface.ext_turb1.allocated()) {
    cell.zface.ext_turb1.fill(1e-8f);
    cell.zface.ext_turb2.fill(1e-12f);
    cell.zface.ext_turb3.fill(0.01f);
  }
  if (cell.zface.cfl_dt.allocated()) cell.zface.cfl_dt.fill(9999.0f);
}

// Addresses taken from the record's arrays are invalid after this call.
void fvcell_destruct(fvcell_type::fvcell& cell) {
  // Assigning an empty record releases every array, both parts and the ghost records.
  cell = fvcell_type::fvcell{};
  fverror_mod::fverrchk("fvcell_destruct");
}

}  // namespace fvcell_mod
