/*
 * Works out which compute-library kernels a run would call and whether this build can serve them.
 * view_of condenses the global settings and the domain's allocated arrays into a run_view; each
 * table row holds a predicate over that view, and kernels_used evaluates the rows within a range
 * of ids. kernels_missing and kernels_left_out both filter that result, one by library branch and
 * exported symbol, the other by ids outside the range. Nothing is remembered between calls, but
 * view_of has to run after the settings and arrays it reads are in place.
 */
#include "main/fvdomain_fvc_kernels.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/fvglobal_mod.hpp"
#include "main/fvdomain_detail.hpp"
#include "main/fvdomain_type.hpp"

namespace fvdomain_fvc_kernels {

namespace {

using pred = bool (*)(const run_view&);

/// One row: a kernel switch as one routine of the time step tests it, when that routine reaches
/// the test, and whether the routine has its library branch in this build.
struct row {
  // Compared with KERNEL LIMITS. It is not unique: id 4 has five rows, one for each routine that
  // tests that switch.
  int32_t id;
  // Handed to dlsym letter for letter, so a misspelt name makes the kernel count as missing even
  // when the library has it.
  const char* entry;
  // Used for matching in find_row and for the texts of the refusal; nothing checks that a routine
  // of this name exists.
  const char* routine;
  // Has to mirror the condition under which the routine reaches its switch. Too narrow, and an
  // unavailable kernel slips past the check before the run; too wide, and a run that never calls
  // the kernel is refused.
  pred needed;
  // When false, kernels_missing reports the row even if the library exports the entry, because the
  // routine would still compute on the host.
  bool handed_over;
};

// The rows follow the kernel families.  A routine gains its library branch by calling the entry
// under its switch; its row is then marked handed over.
constexpr bool always(const run_view&) { return true; }

// The element type is deduced from the entries, so each is spelled row{...}; the captureless
// lambdas convert to plain function pointers. Ids ascend, and this order carries through to the
// lists and to the first kernel named in an error. Alternatives are written as complementary
// predicates: a layered run with zlayer false needs 101 and 108 but not 102 or 107. A kernel
// called from a further routine needs a row of its own, since id, entry and routine together
// identify one. Where the view cannot tell whether a kernel is reached, the row leans towards
// needing it.
const std::array rows = {
    // vector operations
    row{2, "fvcVectorSetL", "fvcell_spaceint", [](const run_view& v) { return !v.layered; }, true},
    row{3, "fvcVectorSetR", "fvcell_reset_source", always, true},
    // the unlimited steps of a set without advection, and the integrals of the external sub-loop
    row{3, "fvcVectorSetR", "fvface_flux_external_invisc", always, true},
    row{3, "fvcVectorSetR", "fvface_reset_external_mode", [](const run_view& v) { return v.mode_split; }, true},
    row{4, "fvcVectorCopy", "fvcell_atmos", [](const run_view& v) { return v.utau_s; }, true},
    row{4, "fvcVectorCopy", "fvcell_copy_bathy", [](const run_view& v) { return v.bed_changes && v.mode_split; },
        true},
    row{4, "fvcVectorCopy", "fvnode_copy_bathy", [](const run_view& v) { return v.bed_changes && v.mode_split; },
        true},
    // the external set copies the pressure terms (and viscous fluxes) of a set with its own layering
    row{4, "fvcVectorCopy", "fvface_reset_external_mode", [](const run_view& v) { return v.mode_split && !v.ext_flat; },
        true},
    row{4, "fvcVectorCopy", "fvface_copy_bathy", [](const run_view& v) { return v.bed_changes && v.mode_split; },
        true},
    row{5, "fvcVectorCopyStride", "fvcell_update_dz", [](const run_view& v) { return !v.layered; }, true},
    row{5, "fvcVectorCopyStride", "fvface_reset_external_mode",
        [](const run_view& v) { return v.mode_split && !v.ext_flat && v.visc; }, true},
    row{6, "fvcVectorAddAppend", "fvcell_atmos", [](const run_view& v) { return v.atmos_S; }, true},
    row{6, "fvcVectorAddAppend", "fvcell_timeint", [](const run_view& v) { return v.sediment; }, true},
    row{9, "fvcVectorHasNaNs", "chkbnds", always, true},
    row{9, "fvcVectorHasNaNs", "fvcell_density", [](const run_view& v) { return v.density; }, true},
    // cells
    row{101, "fvcCellUpdatedZSigma", "fvcell_update_dz", [](const run_view& v) { return v.layered && !v.zlayer; },
        true},
    row{102, "fvcCellUpdatedZCoord", "fvcell_update_dz", [](const run_view& v) { return v.layered && v.zlayer; },
        true},
    row{103, "fvcCellStat1", "fvcell_cellstat", always, true},
    row{104, "fvcCellStat2", "fvcell_cellstat", [](const run_view& v) { return v.precip; }, true},
    row{105, "fvcCellSpaceint", "fvcell_spaceint", always, true},
    row{106, "fvcCellDryingFluxAdjust", "fvcell_drying_flux_adjust", always, true},
    row{107, "fvcCellTimeintDepth2D", "fvcell_timeint_depth", [](const run_view& v) { return !v.layered; }, true},
    row{108, "fvcCellTimeintDepth3D", "fvcell_timeint_depth", [](const run_view& v) { return v.layered; }, true},
    row{109, "fvcCellVertFlux1", "fvcell_vertflux", [](const run_view& v) { return v.layered; }, true},
    row{110, "fvcCellVertFlux2", "fvcell_vertflux", [](const run_view& v) { return v.layered; }, true},
    row{111, "fvcCellVertFluxSed", "fvcell_vertflux", [](const run_view& v) { return v.layered && v.sediment; },
        true},
    row{112, "fvcCellVertFluxScalar", "fvcell_vertflux", [](const run_view& v) { return v.layered && v.tracers; },
        true},
    row{113, "fvcCellTimeint2D", "fvcell_timeint", [](const run_view& v) { return !v.layered; }, true},
    row{114, "fvcCellTimeint3D", "fvcell_timeint", [](const run_view& v) { return v.layered; }, true},
    row{115, "fvcCellTimeintCheckScalar", "fvcell_timeint", [](const run_view& v) { return v.scalars; }, true},
    row{116, "fvcCellTransportModeUpdate", "fvcell_adjust", [](const run_view& v) { return v.transport; }, true},
    row{117, "fvcCellCalcUprim", "fvcell_calc_uprim", always, true},
    row{118, "fvcCellReconstructLCD", "fvcell_reconstruct",
        [](const run_view& v) { return v.order2 && v.limiter == 1; }, true},
    row{119, "fvcCellReconstructMLG", "fvcell_reconstruct",
        [](const run_view& v) { return v.order2 && v.limiter == 2; }, true},
    row{121, "fvcCellReconstructVerticalTVD", "fvcell_reconstruct", [](const run_view& v) { return v.layered; },
        true},
    row{122, "fvcCellResetExternalMode2D", "fvcell_reset_external_mode",
        [](const run_view& v) { return v.mode_split && !v.ext_flat; }, true},
    row{123, "fvcCellResetExternalMode3DA", "fvcell_reset_external_mode",
        [](const run_view& v) { return v.ext_flat; }, true},
    row{124, "fvcCellResetExternalMode3DB", "fvcell_reset_external_mode",
        [](const run_view& v) { return v.ext_flat; }, true},
    row{125, "fvcCellGradZb", "fvcell_gradzb", [](const run_view& v) { return v.bed_changes; }, true},
    row{126, "fvcCellViscSedFactor", "fvcell_turb_vert", [](const run_view& v) { return v.layered && v.sediment; },
        true},
    row{127, "fvcCellViscBound", "fvcell_turb_vert", [](const run_view& v) { return v.layered; }, true},
    row{128, "fvcCellExternalTransportUpdate", "fvcell_turb_vert",
        [](const run_view& v) { return v.layered && v.transport && v.vert_mix == 2; }, true},
    // boundary sources over every active column; the view does not say whether a run has one
    row{190, "fvcCellBCGlobalSourceBC1", "global_source_bc", always, true},
    row{191, "fvcCellBCGlobalSourceBC2", "global_source_bc", always, true},
    // faces
    row{201, "fvcFaceUpdatedZ", "fvface_update_dz", [](const run_view& v) { return v.layered; }, true},
    row{202, "fvcFaceUpdatedZb2D", "fvface_update_bathy",
        [](const run_view& v) { return v.bed_changes && !v.layered; }, true},
    row{203, "fvcFaceUpdatedZb3DFixed", "fvface_update_bathy",
        [](const run_view& v) { return v.bed_changes && v.layered && !v.ext_flat; }, true},
    row{204, "fvcFaceUpdatedZb3DSigma", "fvface_update_bathy",
        [](const run_view& v) { return v.bed_changes && v.ext_flat && !v.zlayer; }, true},
    row{205, "fvcFaceUpdatedZb3DZCoord", "fvface_update_bathy",
        [](const run_view& v) { return v.bed_changes && v.ext_flat && v.zlayer; }, true},
    row{206, "fvcFaceSetuStep1", "fvface_setu", always, true},
    row{207, "fvcFaceRotate", "fvface_setu", [](const run_view& v) { return v.ptrans; }, true},
    row{208, "fvcFaceSetuStep3", "fvface_setu", [](const run_view& v) { return v.face_ulp; }, true},
    row{209, "fvcFaceSetukStep1", "fvface_setuk", [](const run_view& v) { return v.order2; }, true},
    row{210, "fvcFacePressureNonBaroclinic", "fvface_pressure", [](const run_view& v) { return !v.baroclinic_dp; },
        true},
    row{211, "fvcFacePressureBaroclinic", "fvface_pressure", [](const run_view& v) { return v.baroclinic_dp; },
        true},
    row{212, "fvcFaceStat", "fvface_facestat", always, true},
    row{213, "fvcFaceIntInviscidFlux", "fvface_integrate_invisc_flux", [](const run_view& v) { return v.mode_split; },
        true},
    row{214, "fvcFaceAvgInviscidFlux", "fvface_average_invisc_flux", [](const run_view& v) { return v.mode_split; },
        true},
    // only the external mode's faces take the Stokes transport of the main face set
    row{215, "fvcFaceStokesFlux", "fvface_stokes_flux", [](const run_view& v) { return v.mode_split && v.stokes; },
        true},
    // the view does not say whether the mesh has automatic weirs
    row{216, "fvcFaceAutoweirFlux", "fvface_autoweir_flux", [](const run_view& v) { return !v.transport; }, true},
    row{219, "fvcFaceFluxTotal1", "fvface_flux_total", [](const run_view& v) { return !v.visc; }, true},
    row{220, "fvcFaceFluxTotal2", "fvface_flux_total", [](const run_view& v) { return v.visc; }, true},
    row{221, "fvcFaceDryingFluxAdjust", "fvface_drying_flux_adjust", always, true},
    // The library caps a shallow face's flux with the deep faces' step rounded down to 1e-5 s
    // (its reduction), so the capped fluxes of a GPUCPU transport run differ in the last bits from
    // the host's, which uses the step as it is.
    row{222, "fvcFaceTransportModeFluxUpdate", "fvface_bc_flux", [](const run_view& v) { return v.transport; },
        true},
    row{223, "fvcFaceGradU", "fvface_gradu", [](const run_view& v) { return v.order2; }, true},
    row{224, "fvcFaceGradUp", "fvface_gradu", [](const run_view& v) { return v.visc; }, true},
    row{225, "fvcFaceGradZb", "fvface_gradzb", [](const run_view& v) { return v.bed_changes; }, true},
    row{226, "fvcFaceUpdateBathy", "fvface_update_bathy", [](const run_view& v) { return v.bed_changes; }, true},
    row{227, "fvcFaceDepthSum", "fvface_reset_external_mode", [](const run_view& v) { return v.ext_flat; }, true},
    row{228, "fvcFaceDepthSumFv", "fvface_reset_external_mode",
        [](const run_view& v) { return v.ext_flat && v.visc; }, true},
    row{229, "fvcFaceCorrectInternalMode1", "fvface_correct_internal_mode",
        [](const run_view& v) { return v.mode_split && !v.ext_flat; }, true},
    row{230, "fvcFaceCorrectInternalMode2", "fvface_correct_internal_mode",
        [](const run_view& v) { return v.ext_flat; }, true},
    // vertices
    row{301, "fvcNodeSetu", "fvnode_setu", always, true},
    row{302, "fvcNodeSetuprim", "fvnode_setu", always, true},
    row{303, "fvcNodeUpdateBathy", "fvnode_update_bathy", [](const run_view& v) { return v.bed_changes; }, true},
    // domain passes of the driver
    // The CFL pass stays on the host unless the fields live on a device: the library resolves
    // its minimum to 1e-8 of a reference step, which would change the steps of a CPU-kernel run.
    row{401, "fvcDomainCFLStats1", "cfl_stats", [](const run_view& v) { return v.gpu; }, true},
    row{402, "fvcDomainCFLStats2", "cfl_stats", [](const run_view& v) { return v.gpu && v.layered; }, true},
    row{403, "fvcDomainChkBnds1", "chkbnds", always, true},
    row{404, "fvcDomainChkBnds2", "chkbnds", [](const run_view& v) { return v.layered && v.zlayer; }, true},
    // fluxes
    row{501, "fvcFluxExternalInviscid", "fvface_flux_external_invisc",
        [](const run_view& v) { return !v.layered || v.mode_split; }, true},
    row{502, "fvcFluxInternalInviscid", "fvface_flux_internal_invisc", [](const run_view& v) { return v.layered; },
        true},
    row{503, "fvcFluxScalarInviscid", "fvface_flux_scalar",
        [](const run_view& v) { return v.scalars && !(v.stokes && !v.layered); }, true},
    row{504, "fvcFluxScalarInviscidStokes", "fvface_flux_scalar",
        [](const run_view& v) { return v.scalars && v.stokes && !v.layered; }, true},
    row{505, "fvcFluxViscous", "fvface_flux_visc", [](const run_view& v) { return v.visc; }, true},
    // sources
    row{601, "fvcSourceBotDragMann", "fvcell_source", [](const run_view& v) { return v.bed_fric && v.bot_drag == 1; },
        true},
    row{602, "fvcSourceBotDragKs", "fvcell_source", [](const run_view& v) { return v.bed_fric && v.bot_drag == 2; },
        true},
    row{603, "fvcSourceBotDragBio", "fvcell_source", [](const run_view& v) { return v.biodrag; }, true},
    row{604, "fvcSourceSurfDragKs", "fvcell_source", [](const run_view& v) { return v.surf_fric; }, true},
    row{605, "fvcSourceCoriolis", "fvcell_source", [](const run_view& v) { return v.coriolis && !v.spherical; },
        true},
    row{606, "fvcSourceCoriolisSph", "fvcell_source", [](const run_view& v) { return v.coriolis && v.spherical; },
        true},
    row{607, "fvcSourceWaveStress", "fvcell_source", [](const run_view& v) { return v.wave_stress; }, true},
    row{608, "fvcSourceScalarSettlingDecay2D", "fvcell_source",
        [](const run_view& v) { return v.tracers && !v.layered; }, true},
    row{609, "fvcSourceScalarSettlingDecay3D", "fvcell_source", [](const run_view& v) { return v.tracers && v.layered; },
        true},
    row{610, "fvcSourceWaterAge", "water_age_source", [](const run_view& v) { return v.tracers; }, true},
    row{611, "fvcSourceSettlingPickup2D", "fvcell_source", [](const run_view& v) { return v.sediment && !v.layered; },
        true},
    row{612, "fvcSourceSettlingPickup3D", "fvcell_source", [](const run_view& v) { return v.sediment && v.layered; },
        true},
    row{615, "fvcSourceUPrimRelax", "fvcell_source", [](const run_view& v) { return v.uprim_relax; }, true},
    // horizontal and vertical turbulence
    row{801, "fvcTurbulenceSmagv", "fvface_turb_horiz", [](const run_view& v) { return v.visc && v.mom_mix == 2; },
        true},
    row{802, "fvcTurbulenceSmags", "fvface_turb_horiz", [](const run_view& v) { return v.visc && v.scal_mix == 2; },
        true},
    row{803, "fvcTurbulenceSmagvSubdepth", "fvface_turb_horiz",
        [](const run_view& v) { return v.visc && (v.mom_mix == 3 || v.scal_mix == 4); }, true},
    row{805, "fvcTurbulenceWuhu", "fvface_turb_horiz", [](const run_view& v) { return v.visc && v.mom_mix == 4; },
        true},
    row{806, "fvcTurbulenceElder", "fvface_turb_horiz", [](const run_view& v) { return v.visc && v.scal_mix == 3; },
        true},
    row{807, "fvcTurbulenceWarmup", "fvface_turb_horiz",
        [](const run_view& v) { return v.visc && v.scal_mix == -1; }, true},
    row{808, "fvcTurbulenceVertMixParametric", "fvcell_turb_vert",
        [](const run_view& v) { return v.layered && v.vert_mix == 1; }, true},
    row{809, "fvcTurbulenceShear", "fvcell_turb_vert", [](const run_view& v) { return v.layered && v.vert_mix >= 1; },
        true},
    row{810, "fvcTurbulenceStratification", "fvcell_turb_vert",
        [](const run_view& v) { return v.layered && v.vert_mix >= 1; }, true},
    // equation of state
    row{901, "fvcWater1", "fvwater_eqstate", [](const run_view& v) { return v.density && v.eqstate == 0; }, true},
    row{902, "fvcWater2345", "fvwater_eqstate", [](const run_view& v) { return v.density && v.eqstate == 1; },
        true},
    row{903, "fvcWater6789", "fvwater_eqstate", [](const run_view& v) { return v.density && v.eqstate == 2; },
        true},
    row{904, "fvcWaterSed", "fvwater_eqstate", [](const run_view& v) { return v.density && v.sed_density; }, true},
};

// Matches on all three values, because id and entry alone would find the first of several routines
// sharing a switch. The result points into the constant table, so it stays valid after the call.
const row* find_row(const kernel_use& k) {
  for (const row& r : rows) {
    if (r.id == k.id && k.entry == r.entry && k.routine == r.routine) return &r;
  }
  // routine_hands_over reads null as no library branch, so an unknown use counts as missing rather
  // than available.
  return nullptr;
}

}  // namespace

// Combines raw settings into the conditions the predicates test, so that rules such as transport
// mode switching off the mode split stand here once. The allocation tests need a domain whose
// cells, faces and atmosphere are already set up; called earlier, they would read false and their
// kernels would go unchecked.
run_view view_of(const fvdomain_type::fvdomain& d) {
  namespace g = fvglobal_mod;
  // Each flag the predicates read is assigned below; a flag added for a new row needs its
  // assignment here too.
  run_view v;
  v.layered = d.cell.layered;
  // Taken from the global target, which must therefore be set before this call. For any target
  // other than 1 the rows 401 and 402 are not needed, and the CFL pass stays on the host.
  v.gpu = g::hardware_target == 1;
  // Can be true without layers, so the rows that use it also test layered or ext_flat.
  v.zlayer = g::vert_mesh_typ == 1;
  v.transport = g::transport_mode;
  // A transport run never counts as split, even with the global switch on, which drops the rows of
  // the external mode for it.
  v.mode_split = g::mode_split && !g::transport_mode;
  // Implies both mode_split and layered, which is why rows such as 123 and 227 test this flag
  // alone. A split, layered run without external_mode_2d gets row 122 instead of 123 and 124.
  v.ext_flat = v.mode_split && v.layered && g::external_mode_2d;
  v.order2 = g::spat_order[0] == 2;
  // Matters only with order2: 1 selects row 118 and 2 selects row 119, while another value selects
  // neither.
  v.limiter = g::limiter[0];
  v.visc = g::incl_visc;
  // Momentum and scalar models are chosen separately, and their rows count only with visc. For
  // example, mom_mix 2 with scal_mix 3 needs 801 and 806. Row 803 serves mom_mix 3 as well as
  // scal_mix 4 and is listed once when both are set.
  v.mom_mix = g::mom_mix_mod;
  v.scal_mix = g::scal_mix_mod;
  // A count of exactly 3 leaves the scalar rows 115, 503 and 504 out; 4 brings them in.
  v.scalars = g::nu > 3;
  v.ptrans = g::spherical && g::incl_ptrans;
  v.baroclinic_dp = g::baroclinic && g::incl_baroclinic_dp;
  // The allocated array stands for the density calculation being in use; without it none of the
  // rows 901 to 904 is needed, whatever eqstate says.
  v.density = d.cell.sigma.allocated();
  v.eqstate = g::eqstate_mod;
  // Tested apart from eqstate, so row 904 comes in addition to the one picked from 901 to 903:
  // eqstate 1 with sediment density needs 902 and 904.
  v.sed_density = g::incl_sed[1];
  v.sediment = g::nsed > 0;
  v.tracers = g::ntrace > 0;
  bool struct_bed = false;
  // The structures are indexed from 1. One with loc_type 2 is enough to set the flag, and an empty
  // list leaves it false.
  for (int64_t i = 1; i <= d.structs.size(); ++i) struct_bed = struct_bed || d.structs(i).loc_type == 2;
  // Either cause brings in the bathymetry rows 125, 225, 226 and 303, one of 202 to 205, and the
  // copies to the external set when the mode is split. Sediment without morph_coupled does not
  // move the bed here.
  v.bed_changes = struct_bed || (g::nsed > 0 && g::morph_coupled);
  // For the atmosphere arrays, allocation is the sign that the input is in use, so the next two
  // flags are read the same way.
  v.precip = d.atmos.precip.allocated();
  v.atmos_S = d.atmos.S.allocated();
  v.utau_s = d.atmos.utau_s.allocated();
  v.bed_fric = g::incl_bed_fric;
  v.bot_drag = g::bot_drag_mod;
  v.surf_fric = g::incl_surf_fric;
  v.coriolis = g::incl_cor;
  v.spherical = g::spherical;
  v.wave_stress = g::incl_wave && g::incl_wvstr;
  // Steers the scalar flux between two kernels: with scalars, a run without layers takes 504,
  // while a layered one keeps 503.
  v.stokes = g::incl_wave && g::incl_stokes;
  v.face_ulp = d.face.ULp.allocated();
  v.uprim_relax = g::incl_uprim_relax;
  // Needs bed friction as well as an array from the water quality side. Row 603 does not look at
  // bot_drag, so it can be needed together with 601 or 602.
  v.biodrag = g::incl_bed_fric && fvdomain_detail::wq_biodrag(d) != nullptr;
  // Has an effect only with layers: 1 needs 808, 809 and 810, 2 needs 809 and 810, plus 128 in
  // transport mode, and 0 needs none of these.
  v.vert_mix = g::vert_mix_mod;
  return v;
}

// Walks the table once and keeps its order. Both limits are inclusive, so 101 to 103 covers three
// ids, and lo above hi gives an empty list. A kernel appears once for each routine that needs it,
// so the sizes reported to the user count uses, not distinct kernels.
std::vector<kernel_use> kernels_used(const run_view& v, int32_t lo, int32_t hi) {
  std::vector<kernel_use> used;
  for (const row& r : rows) {
    if (r.id >= lo && r.id <= hi && r.needed(v)) used.push_back({r.id, r.entry, r.routine});
  }
  return used;
}

// Complements kernels_used: together they hold each needed use once, provided lo does not exceed
// hi. With limits 1 and 800, a run with density and eqstate 0 gets row 901 back; with 1 and 1000
// the list is empty, since the ids run from 2 to 904.
std::vector<kernel_use> kernels_left_out(const run_view& v, int32_t lo, int32_t hi) {
  std::vector<kernel_use> out;
  // Asks for the whole integer range so that the predicates alone decide what is needed, before
  // the limits are applied.
  for (const kernel_use& k :
       kernels_used(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())) {
    if (k.id < lo || k.id > hi) out.push_back(k);
  }
  return out;
}

// Searches the symbols visible to the running process, so the library must already be loaded with
// global visibility. The name is looked up unmangled, which requires C linkage. If the library is
// linked statically, the executable has to export its symbols dynamically for them to be found.
bool library_exports(const std::string& entry) { return dlsym(RTLD_DEFAULT, entry.c_str()) != nullptr; }

bool routine_hands_over(const kernel_use& k) {
  const row* r = find_row(k);
  return r != nullptr && r->handed_over;
}

// A use passes only if the routine has its branch and the entry can be found; the symbol lookup is
// skipped when the branch is absent. An absent entry is reported for each routine needing it:
// without fvcVectorSetR, a range including id 3 gives at least two items, as two of its rows
// always apply. An empty result lets fvdomain_initfvc go on to set parameters and register fields.
std::vector<kernel_use> kernels_missing(const run_view& v, int32_t lo, int32_t hi) {
  std::vector<kernel_use> missing;
  for (const kernel_use& k : kernels_used(v, lo, hi)) {
    if (!routine_hands_over(k) || !library_exports(k.entry)) missing.push_back(k);
  }
  return missing;
}

}  // namespace fvdomain_fvc_kernels
