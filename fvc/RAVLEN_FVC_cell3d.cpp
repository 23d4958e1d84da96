// Cell entry points of layered runs and the remaining cell steps: layered time integration,
// transport-mode update, vertical fluxes, reconstruction, the external-mode start, bed slope,
// vertical viscosity factors and bounds, and the global source.
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

namespace {

/// The row of the caller when it has the scratch arrays of fvcInitialiseGPU, else -1 (saying so
/// rather than writing through a null address).
int scratchRow(const char* entryName) {
  const int row = callerRow();
  if (row < 0) return -1;
  // The row number doubles as the success flag: callers test for a negative value and only then
  // read the two scratch addresses, so neither can be null beyond that point.
  if (rows_[row].h_hNew_ != nullptr && rows_[row].h_dZNew_ != nullptr) return row;
  addMessagef(row, "%s: scratch arrays not allocated; call fvcInitialiseGPU first", entryName);
  return -1;
}

/// The caller's absent-array placeholder becomes a null array for a CPU kernel.
const float* present(const float* p) { return p == fvcNullPtrR_ ? nullptr : p; }

}  // namespace

extern "C" {

void fvcCellTimeint3D(float* U, float* dZ, float* carry, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                      const int32_t* stat, const float* F, const float* S, const float* Sf, const float* dh,
                      const float* Zb, const float* FiV, const float* Nu, const float* FvV,
                      const float* layerZ, const float* layerDz, const int32_t* nu, const int32_t* nc2,
                      const int32_t* nc3, const int32_t* nsig, const float* dt) {
  // One name serves the scratch check and all three launches, so a message from any of them points
  // to the same entry point.
  static constexpr const char* name = "fvcCellTimeint3D";
  // Three kernels run in a fixed order: the new depths and thicknesses go to scratch, U is
  // integrated with old and new thicknesses side by side, and the scratch values are then copied
  // into U and dZ. FiV, Nu and FvV are inputs, so the vertical fluxes must be computed before this
  // call.
  const int row = scratchRow(name);
  if (row < 0) return;
  float* hNew = rows_[row].h_hNew_;
  float* dZNew = rows_[row].h_dZNew_;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // Writes only hNew and dZNew; U and dZ keep their old state for the integration that follows.
    cpu_cell_calc_hdZNew_3d(hNew, dZNew, NL, idx2, idx3, stat, U, dh, Zb, layerZ, layerDz, *nu, *nc3, *nsig);
    // dZ is read here as the old thickness beside dZNew as the new one, which is why dZ may not be
    // overwritten earlier. This step is sized by nc2, whereas the steps before and after it use
    // nc3.
    cpu_cell_timeint_3d(U, carry, NL, idx3, stat, Sf, dZ, hNew, dZNew, F, S, FiV, Nu, FvV, *nu, *nc2, *dt);
    // Last, because it replaces the old dZ that the integration needed. It also writes U, using
    // idx2 and hNew.
    cpu_cell_copyin_hdZNew_3d(U, dZ, idx2, stat, hNew, dZNew, *nu, *nc3);
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    // The two launches are chained with ||, so the integration starts only if the scratch values
    // were launched without failure, and a failure of either skips the copy. U and dZ then don't
    // receive scratch values that belong to another step.
    if (!gpuKernel(row, name, GpuKernel::cell_calc_hdZNew_3d,
                   {hNew, dZNew, NL, idx2, idx3, stat, U, dh, Zb, layerZ, layerDz}, 2, {nu, nc3, nsig},
                   *nc3) ||
        !gpuKernel(row, name, GpuKernel::cell_timeint_3d,
                   {U, carry, NL, idx3, stat, Sf, dZ, hNew, dZNew, F, S, FiV, Nu, FvV}, 2, {nu, nc2, dt},
                   int64_t{*nu} * *nc2)) {
      return;
    }
    // The count is nc3 alone, without the factor nu that the integration launch uses, although nu
    // is still passed to the kernel.
    gpuKernel(row, name, GpuKernel::cell_copyin_hdZNew_3d, {U, dZ, idx2, stat, hNew, dZNew}, 2, {nu, nc3},
              *nc3);
  }
}

void fvcCellTransportModeUpdate(float* U, float* dZ, const int32_t* NL, const int32_t* idx2,
                                const int32_t* idx3, const float* A, const float* B, const float* Zb,
                                const float* layerZ, const float* layerDz, const int32_t* nu,
                                const int32_t* ncomp, const int32_t* nc3, const int32_t* nsig,
                                const float* x) {
  static constexpr const char* name = "fvcCellTransportModeUpdate";
  // Follows the same pattern as fvcCellTimeint3D: fill the scratch arrays, compute U from them,
  // then store them in U and dZ. Here the inputs are the two states A and B with the factor x, and
  // there are no fluxes or sources.
  const int row = scratchRow(name);
  if (row < 0) return;
  float* hNew = rows_[row].h_hNew_;
  float* dZNew = rows_[row].h_dZNew_;
  if (hardwareOption_ == FVC_HARDWARE_CPU) {
    // The layer tables may be the caller's placeholder, which present turns into nullptr so that
    // the CPU kernel can test for absence. A and B are laid out with ncomp components, a number
    // separate from the nu of U.
    cpu_cell_transport_mode_update1(hNew, dZNew, NL, idx2, idx3, A, B, Zb, present(layerZ), present(layerDz),
                                    *ncomp, *nc3, *nsig, *x);
    // Both dZ and dZNew are inputs, so this must come after the scratch arrays are filled and
    // before dZ is replaced.
    cpu_cell_transport_mode_update2(U, idx2, hNew, dZ, dZNew, A, B, *nu, *ncomp, *nc3, *x);
    // Takes neither A nor B; it only brings U and dZ into line with the scratch arrays.
    cpu_cell_transport_mode_update3(U, dZ, idx2, hNew, dZNew, *nu, *nc3);
  } else if (hardwareOption_ == FVC_HARDWARE_GPU) {
    // the two mesh layer arrays (positions 8 and 9) may be absent
    GpuLaunch L;
    // The mask has one bit per list position, counted from zero: hNew is 0, Zb is 7, layerZ is 8
    // and layerDz is 9, giving 256 + 512 = 768. Inserting an array ahead of them shifts both bits,
    // so list and mask must change together.
    if (!gpuPrepare(row, name, {hNew, dZNew, NL, idx2, idx3, A, B, Zb, layerZ, layerDz}, L,
                    (1u << 8) | (1u << 9))) {
      return;
    }
    // Preparation and launch are separate calls here because gpuKernel, as used elsewhere in these
    // entry points, is given no mask for absent arrays. L carries the prepared list, with hNew and
    // dZNew as its two written arrays.
    gpuRun(row, GpuKernel::cell_transport_mode_update1, L, 2, {ncomp, nc3, nsig, x}, false, *nc3);
    // U is the only written array, and the count covers nu values for each of nc3 cells. A failure
    // returns before dZ is replaced.
    if (!gpuKernel(row, name, GpuKernel::cell_transport_mode_update2, {U, idx2, hNew, dZ, dZNew, A, B}, 1,
                   {nu, ncomp, nc3, x}, int64_t{*nu} * *nc3)) {
      return;
    }
    // Launched last because the previous kernel still reads the old dZ.
    gpuKernel(row, name, GpuKernel::cell_transport_mode_update3, {U, dZ, idx2, hNew, dZNew}, 2, {nu, nc3},
              *nc3);
  }
}

void fvcCellVertFlux1(float* FiV, float* cflDt, float* Wprim, const int32_t* NL, const int32_t* idx3,
                      const float* dh, const float* dZ, const float* U, const float* F, const float* S,
                      const float* Ukz, const int32_t* nu, const int32_t* count, const int32_t* nsig,
                      const float* dt) {
  // Three outputs come from one pass: FiV, cflDt and Wprim. Ukz is an input, so one of the
  // vertical reconstructions must have filled it first. The count is not multiplied by nu, unlike
  // that of fvcCellVertFlux2.
  dispatch("fvcCellVertFlux1", GpuKernel::cell_vert_flux1,
           {FiV, cflDt, Wprim, NL, idx3, dh, dZ, U, F, S, Ukz}, 3, {nu, count, nsig, dt}, *count, [&] {
             cpu_cell_vert_flux1(FiV, cflDt, Wprim, NL, idx3, dh, dZ, U, F, S, Ukz, *nu, *count, *nsig, *dt);
           });
}

void fvcCellVertFlux2(float* FvV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                      const float* dh, const float* dZ, const float* U, const float* Uprim, const float* Nu,
                      const int32_t* nu, const int32_t* count) {
  // Reads Uprim and Nu, so the primitive variables and the final vertical viscosities, including
  // any bounding, have to be ready before FvV is computed.
  dispatch("fvcCellVertFlux2", GpuKernel::cell_vert_flux2, {FvV, NL, idx2, idx3, dh, dZ, U, Uprim, Nu}, 1,
           {nu, count}, int64_t{*nu} * *count,
           [&] { cpu_cell_vert_flux2(FvV, NL, idx2, idx3, dh, dZ, U, Uprim, Nu, *nu, *count); });
}

void fvcCellVertFluxSed(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                        const float* dh, const float* dZ, const float* U, const float* ws,
                        const float* depfactor, const float* FvV, const int32_t* nu, const int32_t* count,
                        const float* dt) {
  // FvV is an input while FiV is written, so fvcCellVertFlux2 has to run first when both calls
  // share FvV. The work count uses the sediment classes instead of nu: 4 classes on 1000 cells
  // give 4000, and a zero or negative hc_nSed gives 0 rather than a negative count.
  dispatch("fvcCellVertFluxSed", GpuKernel::cell_vert_flux_sed,
           {FiV, NL, idx2, idx3, dh, dZ, U, ws, depfactor, FvV}, 1, {nu, count, dt},
           int64_t{*count} * (hc_nSed > 0 ? hc_nSed : 0), [&] {
             cpu_cell_vert_flux_sed(FiV, NL, idx2, idx3, dh, dZ, U, ws, depfactor, FvV, *nu, *count, *dt);
           });
}

void fvcCellVertFluxScalar(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                           const float* dh, const float* dZ, const float* U, const float* Ukz,
                           const float* ws, const float* FvV, const int32_t* nu, const int32_t* count,
                           const float* dt) {
  // Counterpart of the sediment step for hc_nTrace tracers, with the same guard against a negative
  // count. It takes Ukz in place of depfactor, so the vertical reconstruction must come before it
  // as well.
  dispatch("fvcCellVertFluxScalar", GpuKernel::cell_vert_flux_scalar,
           {FiV, NL, idx2, idx3, dh, dZ, U, Ukz, ws, FvV}, 1, {nu, count, dt},
           int64_t{*count} * (hc_nTrace > 0 ? hc_nTrace : 0), [&] {
             cpu_cell_vert_flux_scalar(FiV, NL, idx2, idx3, dh, dZ, U, Ukz, ws, FvV, *nu, *count, *dt);
           });
}

void fvcCellReconstructLCD(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3,
                           const int32_t* stat, const int32_t* reconstructStat, const int32_t* NV,
                           const int32_t* faces, const float* U, const float* Uprim, const float* Fsign,
                           const float* Zb, const float* r, const float* gradWts, const float* UL,
                           const float* UR, const float* ULp, const float* URp, const float* faceGradU,
                           const float* faceGradUp, const int32_t* faceVert, const float* nodeU,
                           const float* nodeUprim, const int32_t* bedSlope, const int32_t* nu, const int32_t* count) {
  // Uk and gradU are the two outputs; the face values, face gradients and node values are all
  // inputs and must belong to the current U and Uprim. In the scalar list bedSlope comes after nu
  // and count, though the parameter list has it ahead of them. gradWts sits between r and UL,
  // which is what sets this array list apart from that of the MLG variant.
  dispatch("fvcCellReconstructLCD", GpuKernel::cell_reconstruct_lcd,
           {Uk,      gradU, idx2, idx3, stat, reconstructStat, NV,        faces, U, Uprim, Fsign, Zb, r,
            gradWts, UL,    UR,   ULp,  URp,  faceGradU,       faceGradUp, faceVert, nodeU, nodeUprim},
           2, {nu, count, bedSlope}, int64_t{*nu} * *count, [&] {
             cpu_cell_reconstruct_lcd(Uk, gradU, idx2, idx3, stat, reconstructStat, NV, faces, U, Uprim,
                                      Fsign, Zb, r, gradWts, UL, UR, ULp, URp, faceGradU, faceGradUp, faceVert,
                                      nodeU, nodeUprim, *nu, *count, *bedSlope);
           });
}

void fvcCellReconstructMLG(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3,
                           const int32_t* stat, const int32_t* reconstructStat, const int32_t* NV,
                           const int32_t* faces, const float* U, const float* Uprim, const float* Fsign,
                           const float* Zb, const float* r, const float* UL, const float* UR,
                           const float* ULp, const float* URp, const float* faceGradU,
                           const float* faceGradUp, const int32_t* faceVert, const float* nodeU,
                           const float* nodeUprim, const int32_t* bedSlope, const int32_t* nu, const int32_t* count) {
  // Takes the same inputs as the LCD variant except gradWts, so every array after r moves up one
  // position. Many neighbours share the type const float*, so a list copied from one variant to
  // the other would compile with the wrong arrays in place.
  dispatch("fvcCellReconstructMLG", GpuKernel::cell_reconstruct_mlg,
           {Uk, gradU, idx2, idx3, stat, reconstructStat, NV, faces, U, Uprim, Fsign, Zb, r, UL, UR, ULp, URp,
            faceGradU, faceGradUp, faceVert, nodeU, nodeUprim},
           2, {nu, count, bedSlope}, int64_t{*nu} * *count, [&] {
             cpu_cell_reconstruct_mlg(Uk, gradU, idx2, idx3, stat, reconstructStat, NV, faces, U, Uprim,
                                      Fsign, Zb, r, UL, UR, ULp, URp, faceGradU, faceGradUp, faceVert, nodeU,
                                      nodeUprim, *nu, *count, *bedSlope);
           });
}

void fvcCellReconstructVerticalFirstOrder(float* Ukz, const float* U, const int32_t* nu,
                                          const int32_t* count) {
  // Needs only U, with no layer index or thickness, and fills the same Ukz that the vertical flux
  // steps read.
  dispatch("fvcCellReconstructVerticalFirstOrder", GpuKernel::cell_reconstruct_vertical_first_order, {Ukz, U},
           1, {nu, count}, int64_t{*nu} * *count,
           [&] { cpu_cell_reconstruct_vertical_first_order(Ukz, U, *nu, *count); });
}

void fvcCellReconstructVerticalTVD(float* Ukz, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                   const float* dZ, const float* U, const int32_t* nu, const int32_t* count) {
  // The alternative to the first-order version: it also reads dZ and the column indexing, so dZ
  // must match the U being reconstructed.
  dispatch("fvcCellReconstructVerticalTVD", GpuKernel::cell_reconstruct_vertical_tvd,
           {Ukz, NL, idx2, idx3, dZ, U}, 1, {nu, count}, int64_t{*nu} * *count,
           [&] { cpu_cell_reconstruct_vertical_tvd(Ukz, NL, idx2, idx3, dZ, U, *nu, *count); });
}

void fvcCellResetExternalMode2D(float* eU, float* edZ, float* eS, float* eSf, int32_t* estat, const float* U,
                                const float* dZ, const float* S, const float* Sf, const int32_t* stat,
                                const int32_t* idx2, const int32_t* idx3, const int32_t* nue,
                                const int32_t* nu, const int32_t* count) {
  // Sets up the whole external state in one call, including eSf, hence five written arrays. nue
  // and nu are separate sizes because the external arrays may hold a different number of variables
  // from the layered ones.
  dispatch("fvcCellResetExternalMode2D", GpuKernel::cell_reset_external_mode_2d,
           {eU, edZ, eS, eSf, estat, U, dZ, S, Sf, stat, idx2, idx3}, 5, {nue, nu, count}, *count, [&] {
             cpu_cell_reset_external_mode_2d(eU, edZ, eS, eSf, estat, U, dZ, S, Sf, stat, idx2, idx3, *nue,
                                             *nu, *count);
           });
}

void fvcCellResetExternalMode3DA(int32_t* estat, float* edZ, float* eU, float* eS, const int32_t* NL,
                                 const int32_t* idx3, const int32_t* stat, const float* dZ, const float* U,
                                 const float* S, const int32_t* nue, const int32_t* nu,
                                 const int32_t* count) {
  // First half of the layered start: it writes estat, edZ, eU and eS but doesn't touch eSf, which
  // the second half needs as an input.
  dispatch("fvcCellResetExternalMode3DA", GpuKernel::cell_reset_external_mode_3d_A,
           {estat, edZ, eU, eS, NL, idx3, stat, dZ, U, S}, 4, {nue, nu, count}, *count, [&] {
             cpu_cell_reset_external_mode_3d_A(estat, edZ, eU, eS, NL, idx3, stat, dZ, U, S, *nue, *nu,
                                               *count);
           });
}

void fvcCellResetExternalMode3DB(float* eS, const int32_t* NL, const int32_t* idx3, const float* eU,
                                 const float* eSf, const float* dZ, const float* U, const float* Sf,
                                 const int32_t* nue, const int32_t* nu, const int32_t* count) {
  // Second half: eU must come from the first half and eSf must be filled in between, since both
  // are read-only here. eS is the only output and was also written by the first half, so the two
  // calls can't be exchanged.
  dispatch("fvcCellResetExternalMode3DB", GpuKernel::cell_reset_external_mode_3d_B,
           {eS, NL, idx3, eU, eSf, dZ, U, Sf}, 1, {nue, nu, count}, *count,
           [&] { cpu_cell_reset_external_mode_3d_B(eS, NL, idx3, eU, eSf, dZ, U, Sf, *nue, *nu, *count); });
}

void fvcCellGradZb(float* gradZb, const int32_t* active, const int32_t* NV, const int32_t* idx3,
                   const int32_t* adjCells, const int32_t* faces, const float* gradWts,
                   const int32_t* faceIdx2, const float* faceGradZb, const int32_t* count) {
  // No variable count is passed, because only the bed is differentiated. faceGradZb is an input,
  // so the face gradients have to be computed beforehand.
  dispatch(
      "fvcCellGradZb", GpuKernel::cell_gradZb,
      {gradZb, active, NV, idx3, adjCells, faces, gradWts, faceIdx2, faceGradZb}, 1, {count}, *count, [&] {
        cpu_cell_gradZb(gradZb, active, NV, idx3, adjCells, faces, gradWts, faceIdx2, faceGradZb, *count);
      });
}

void fvcCellViscSedFactor(float* Nu, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                          const float* U, const float* beta, const float* diffactor, const int32_t* nu,
                          const int32_t* count) {
  // Changes Nu using U, beta and diffactor. It precedes fvcCellViscBound if the limits are to hold
  // for the values it leaves behind.
  dispatch("fvcCellViscSedFactor", GpuKernel::cell_visc_sed_factor, {Nu, NL, idx2, idx3, U, beta, diffactor},
           1, {nu, count}, *count,
           [&] { cpu_cell_visc_sed_factor(Nu, NL, idx2, idx3, U, beta, diffactor, *nu, *count); });
}

void fvcCellViscBound(float* Nu, const int32_t* idx2, const int32_t* idx3, const float* viscLimits,
                      const float* diffLimits, const int32_t* nu, const int32_t* count) {
  // Takes no U or dZ, so the limits are applied to Nu as it stands. Anything that changes Nu
  // afterwards is no longer covered by them.
  dispatch("fvcCellViscBound", GpuKernel::cell_visc_bound, {Nu, idx2, idx3, viscLimits, diffLimits}, 1,
           {nu, count}, int64_t{*nu} * *count,
           [&] { cpu_cell_visc_bound(Nu, idx2, idx3, viscLimits, diffLimits, *nu, *count); });
}

void fvcCellExternalTransportUpdate(float* Nu, const float* A, const float* B, const int32_t* n,
                                    const int32_t* count, const float* x) {
  // Works without index arrays or layer data: Nu depends on A, B and the single factor x. The
  // count is n times count, widened to 64 bits before multiplying.
  dispatch("fvcCellExternalTransportUpdate", GpuKernel::cell_external_transport_update, {Nu, A, B}, 1,
           {n, count, x}, int64_t{*n} * *count,
           [&] { cpu_cell_external_transport_update(Nu, A, B, *n, *count, *x); });
}

void fvcCellBCGlobalSourceBC1(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                              const int32_t* idx3, const float* source, const int32_t* k, const int32_t* nu,
                              const int32_t* count) {
  // Both S and applied are written. k is a single number handed to the kernel, so several sources
  // need one call each.
  dispatch("fvcCellBCGlobalSourceBC1", GpuKernel::cellbc_global_source_bc1,
           {S, applied, active, NL, idx3, source}, 2, {k, nu, count}, int64_t{*nu} * *count,
           [&] { cpu_cellbc_global_source_bc1(S, applied, active, NL, idx3, source, *k, *nu, *count); });
}

void fvcCellBCGlobalSourceBC2(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                              const int32_t* idx3, const float* C, const float* Q, const int32_t* k,
                              const int32_t* nu, const int32_t* count) {
  // Q is passed as a pointer but is one number: it stands in the scalar list and is dereferenced
  // for the CPU kernel, while C stays an array. Moving Q to the array list would shift the meaning
  // of both lists.
  dispatch("fvcCellBCGlobalSourceBC2", GpuKernel::cellbc_global_source_bc2, {S, applied, active, NL, idx3, C},
           2, {Q, k, nu, count}, int64_t{*nu} * *count,
           [&] { cpu_cellbc_global_source_bc2(S, applied, active, NL, idx3, C, *Q, *k, *nu, *count); });
}

}  // extern "C"
