// CPU kernels of the compute library and the kernel constants they read.
//
// Every kernel has a GPU twin of the same parameters in the kernel module; both take the arrays
// first (outputs, then inputs), then the scalars, then the row's reduction block for a reducing
// kernel.  Arrays are the caller's host arrays, indexed as the main program numbers them: element
// i of an array is its (i - 1)-th stored value.  Loops run over the work items in ascending order
// on the calling thread, so results are the same bits as the host loops they replace.
#pragma once

#include <cstdint>

#include "fvc/items/vector_node_domain.hpp"

namespace fvc {

// Kernel constants: the model parameters set by fvcSetParams (hc_ followed by the parameter's
// name), sqrt(g), and the fixed clamps and limiting factor that no call sets.
extern int32_t hc_incl_mslp, hc_vert_mesh_typ, hc_limiter3, hc_nSed, hc_jSed1, hc_nTrace, hc_jTrace1,
    hc_bot_drag_model;
// These are plain globals without locking, so they should be set before a kernel starts and left
// alone while it runs.
extern float hc_g, hc_rho0, hc_sal0, hc_temp0, hc_hDry, hc_hWet, hc_h3d, hc_theta_bar, hc_theta_M, hc_theta_S,
    hc_kappa, hc_fcor, hc_mslpa, hc_dZmin, hc_alphaR12, hc_alphaR22, hc_alphaR32, hc_alphaR23, hc_alphaR33,
    hc_sedMin, hc_sedMax, hc_hTransp, hc_prandtl_0, hc_vert_mix_par_c1, hc_vert_mix_par_c2, hc_nuw,
    hc_wave_par_hmin, hc_autoweir_hmin, hc_autoweir_Cw, hc_autoweir_Ex, hc_autoweir_a, hc_autoweir_b,
    hc_autoweir_Csfmin, hc_alpha_bar;
// Has to follow each change of hc_g; the two are handed to the kernels as separate members.
extern float hc_sqrtg;
// Defined with the values of the matching fvk constants.
extern float hc_salmin, hc_salmax, hc_tempmin, hc_tempmax, hc_theta_adv_flux;

// Vector kernels ------------------------------------------------------------------------------

void cpu_vector_setI(int32_t* a, int32_t value, int32_t first, int32_t last);
// Element first is stored at a[first - 1], so first = 1 begins at the start of the array.
void cpu_vector_setR(float* a, float value, int32_t first, int32_t last);
// Sets one component in each record of stride values. With stride 5 and component 2, element 3 is
// a[5 * 2 + 2 - 1] = a[11]. The product is formed in 64 bits, so large arrays do not overflow the
// index.
void cpu_vector_set_strideR(float* a, float value, int32_t first, int32_t last, int32_t component,
                            int32_t stride);
// Copies bits, not values, so use this one where the markers held in NaN payloads must survive.
void cpu_vector_copy(float* dst, const float* src, int32_t first, int32_t last);
// Source and destination may differ in record length and component. With strideDst 4, componentDst
// 2, strideSrc 3 and componentSrc 1, element 2 copies src[3] to dst[5].
void cpu_vector_copy_stride1(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc);
// Moves the named component and the one after it, so both component + 1 values must still lie
// within their records.
void cpu_vector_copy_stride2(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc);
// Computes y = x * factor + y, so a second call adds the term again. factor comes after the range
// here but before it in cpu_vector_scale_in_place, and int and float convert silently in a call.
void cpu_vector_add_append(float* y, const float* x, int32_t first, int32_t last, float factor);
// Multiplies in place, so repeated calls compound: factor 0.5 applied twice leaves a quarter.
void cpu_vector_scale_in_place(float* a, float factor, int32_t first, int32_t last);
// With bounds 0 and 1, -0.5 becomes 0 and 1.5 becomes 1. A NaN fails both comparisons and stays,
// so bounding does not replace cpu_vector_hasNaNs.
void cpu_vector_bound(float* a, float lower, float upper, int32_t first, int32_t last);
// The index reported is the array's own 1-based number, not relative to first: a NaN in a[6] gives
// 7. Elements that are not NaN contribute no_index, and with several NaNs the lowest index wins.
void cpu_vector_hasNaNs(const float* a, int32_t first, int32_t last, int32_t* block);
// offset counts the values that precede this block in packed, so the first one goes to
// packed[offset]. Integers pass through a float, which is exact up to 16777216 in magnitude;
// 16777217 is packed as 16777216.
void cpu_vector_packI(float* packed, const int32_t* src, const int32_t* list, int32_t offset, int32_t count);
// A list entry below 1 still takes up its slot, as 0, so positions in packed keep matching
// positions in the list. With offset 4 and list {3, 0}, packed[4] receives src[2] and packed[5]
// receives 0.
void cpu_vector_packR(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t count);
// Truncates rather than rounds: 2.9 gives 2 and -2.9 gives -2. NaN gives 0, and 3e9 saturates at
// 2147483647.
void cpu_vector_unpackI(int32_t* dst, const float* packed, const int32_t* list, int32_t offset,
                        int32_t count);
// Entries below 1 are skipped, so the zeros that packing puts in their slots do not overwrite dst.
// If an index occurs twice in the list, the later entry wins, since items run in ascending order.
void cpu_vector_unpackR(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t count);
// count is the number of list entries, not of values. With nu = 3, item 7 is component index 1 of
// list[2]; if that entry is 5, it reads src[3 * 4 + 1] = src[13]. A nu below 1 gives no items,
// which also keeps the division by nu from being reached.
void cpu_vector_packRNU(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t nu,
                        int32_t count);
// Mirror of cpu_vector_packRNU: it needs the same list, offset and nu as the packing side to put
// the values back in place. A record whose entry is below 1 is left untouched.
void cpu_vector_unpackRNU(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t nu,
                          int32_t count);

// Node kernels --------------------------------------------------------------------------------

// Node cell lists: node n's entries are ptr(n) .. ptr(n) + NVC(n) - 1 of idx (1-based cell
// numbers) and weights; cell values are stored nu per cell.
void cpu_node_setu(float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                   const float* weights, const float* cellU, int32_t nu, int32_t nNodes);
// A node without cells, or with dry cells only, gets 0 in its components. Otherwise weights need
// not sum to one: for wet values 2 and 5 with weights 0.25 and 0.5, the first is the reference and
// the mean is 2 + 0.5 * 3 / 0.75 = 4. cellU and cellUprim must share the same nu, as one index
// serves both.
void cpu_node_setuprim(float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                       const float* weights, const float* cellU, const float* cellUprim, int32_t nu,
                       int32_t nNodes);
// Unlike the state means, this has no wet test, so dry cells count too. A node without cells, or
// whose weights do not sum to more than 0, keeps its old nodeZb, which must therefore hold a valid
// level beforehand.
void cpu_node_update_bathy(float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                           const float* weights, const float* cellZb, int32_t nNodes);

// Domain kernels ------------------------------------------------------------------------------

using fvk::cfl_reduction_cap;    ///< largest reduction value: a step reaching it is not limiting
using fvk::cfl_reduction_value;  ///< scaled time step of the CFL reductions: floor(1e8 m / dt), capped

// For each side of each layer face the two limits combine as 1 / (1 / dtA + 1 / dtB), so 3 and 6
// give 2. The smallest over the layers, starting from 9999, lowers dtMin and is added to dtSum in
// slot (1 or 2) of the face's pair. The block receives the scaled ratio: a limit of 0.5 with dt =
// 2 gives 25000000, and a limit beyond about 21.47 times dt gives the cap.
void cpu_domain_cfl_stats1(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayerFace,
                           const float* dtA, const float* dtB, int32_t nFaces, int32_t slot, float dt,
                           int32_t* block);
// Takes the smallest limit over a column's interior layer interfaces. If column 1 has three layers
// and column 2 starts at layer cell 4, the surface interface of column 2 is element 5 and its
// first interior one is element 6. A single-layer column has none, so it contributes the starting
// value 9999 to dtMin and dtSum.
void cpu_domain_cfl_stats2(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
                           const float* dtInterfaces, int32_t nColumns, float dt, int32_t* block);
// list maps each layer cell to its column, and stat is looked up by that column; columns with stat
// 0 are skipped. Speeds are compared squared, without a root: components 3 and 4 with speedLimit 5
// give 25 against 25 and pass, since only a larger value fails. A NaN fails neither comparison and
// is not reported.
void cpu_domain_check_bounds1(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float surfaceLimit, float speedLimit, int32_t* block);
// The list runs the other way here: items are columns and list gives the layer cell to read. A
// level of 0.5 with zTop 0.45 and hDry 0.1 is reported, as 0.05 is less than 0.1. hDry comes from
// the kernel constants, so these must be set first.
void cpu_domain_check_bounds2(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float zTop, int32_t* block);

// Cell kernels --------------------------------------------------------------------------------
// Layout: U, F, S and Uprim hold nu values per 3D cell; faces, adj and Fsign four per 3D cell;
// FL and FR nu values per 3D face; precip two values per column.

void cpu_cell_update_dz_sigma(float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
                              const float* dz, int32_t first, int32_t last, int32_t nu);
// Takes the same dZ, U and range as the sigma variant, but also the layer counts, Zb and z. The
// integers s, first, last and nu stand side by side, so a wrong order compiles.
void cpu_cell_update_dz_coord(float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* U, const float* Zb, const float* z, const float* dz, int32_t s,
                              int32_t first, int32_t last, int32_t nu);
// Unlike cpu_cell_stat2, this takes face data: faces has four slots per cell, so cell 3's slots
// begin at faces[8].
void cpu_cell_stat1(int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3, const int32_t* NV,
                    const int32_t* faces, const int32_t* active, const int32_t* fstat, int32_t nu,
                    int32_t count);
// precip holds two values per column, so column c's pair starts at precip[2 * (c - 1)].
void cpu_cell_stat2(int32_t* stat, const int32_t* active, const float* precip, int32_t count);
// stat stands among the inputs but is not const, so the caller must expect its cell states to
// change. adjust feeds cpu_cell_drying_flux_adjust and rt feeds cpu_face_drying_flux_adjust, so
// this comes before both.
void cpu_cell_spaceint(float* F, float* rt, int32_t* adjust, const int32_t* idx2, int32_t* stat,
                       const int32_t* faces, const int32_t* adj, const float* Fsign, const float* dZ,
                       const float* A, const float* FL, const float* FR, int32_t nu, int32_t count, float dt,
                       int32_t check);
// Reads the adjust array of cpu_cell_spaceint and the face fluxes FL and FR. To see the corrected
// fluxes it has to run after cpu_face_drying_flux_adjust.
void cpu_cell_drying_flux_adjust(float* F, const int32_t* adjust, const int32_t* idx2, const int32_t* faces,
                                 const float* Fsign, const float* A, const float* FL, const float* FR,
                                 int32_t nu, int32_t count);
// First step of the depth update: dh goes on to cpu_cell_calc_hNew_2d, and U is only read, so the
// old depth is still available there. A reducing kernel, hence the block at the end.
void cpu_cell_timeint_depth_2d(float* dh, float* carry, const int32_t* stat, const float* U, const float* F,
                               const float* S, int32_t nu, int32_t count, float dt, int32_t* block);
// Layered counterpart, which also needs NL and idx3 to find each column's cells. Its dh is read by
// cpu_cell_calc_hdZNew_3d.
void cpu_cell_timeint_depth_3d(float* dh, float* carry, const int32_t* NL, const int32_t* idx3,
                               const int32_t* stat, const float* U, const float* F, const float* S, int32_t nu,
                               int32_t count, float dt, int32_t* block);
// Writes the new depth to its own array and leaves U alone, so cpu_cell_timeint_2d can still read
// the old state with hNew beside it.
void cpu_cell_calc_hNew_2d(float* hNew, const float* U, const int32_t* stat, const float* dh, int32_t nu,
                           int32_t count);
// Changes U and dZ in place, so whatever needs the old state has to run before it.
void cpu_cell_timeint_2d(float* U, float* dZ, float* carry, const int32_t* stat, const float* Sf,
                         const float* hNew, const float* F, const float* S, int32_t nu, int32_t count, float dt);
// Produces the new depth and layer thicknesses together, apart from U and dZ, so that the layered
// time step has old and new geometry at once.
void cpu_cell_calc_hdZNew_3d(float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
                             const int32_t* idx3, const int32_t* stat, const float* U, const float* dh,
                             const float* Zb, const float* z, const float* dz, int32_t nu, int32_t nc3,
                             int32_t s);
// Puts the new depth and thicknesses into U and dZ. The old thicknesses are gone afterwards, so
// kernels that take both dZ and dZNew have to come first.
void cpu_cell_copyin_hdZNew_3d(float* U, float* dZ, const int32_t* idx2, const int32_t* stat,
                               const float* hNew, const float* dZNew, int32_t nu, int32_t nc3);
// Changes U with dh as input, so dh must still be that of the current step.
void cpu_cell_timeint_check_scalar(float* U, const float* dh, const int32_t* idx2, int32_t nu, int32_t count);
// Derives Uprim from U and Zb without changing U. It has to run again after U changes, or kernels
// reading Uprim work with the previous state.
void cpu_cell_calc_uprim(float* Uprim, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                         const float* U, const float* Zb, int32_t nu, int32_t count);

// Face kernels --------------------------------------------------------------------------------
// Layout: states and fluxes hold nu values per face, n and CFL_dt two per face.

/// nu is not read.
void cpu_face_update_dZ(float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell, const float* cellDz,
                        int32_t nu, int32_t nf2);
// Needs no index maps, as there is a single layer; the layered variants below take idx2.
void cpu_face_update_dZb_2d(float* dZb, const float* Zb, int32_t count);
// Parameters are identical to those of cpu_face_setu_step1b, so a mix-up of the two compiles. The
// face normal n has two values per face.
void cpu_face_setu_step1a(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU,
                          int32_t nu, int32_t nf);
void cpu_face_setu_step1b(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU,
                          int32_t nu, int32_t nf);
// Reads the face states UL and UR as const, so a step1 kernel has to fill them first. Zb is a 2D
// array reached through idx2.
void cpu_face_setu_step3(float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR,
                         const float* Zb, int32_t nu, int32_t nf);
// Also reads UL and UR, and therefore follows the step that fills them.
void cpu_face_stat(int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL, const float* UR,
                   int32_t nu, int32_t nf);
// Combines the FiL and FiR of each face into separate left and right totals. Use it where there
// are no viscous fluxes.
void cpu_face_flux_total1(float* FL, float* FR, const float* L, const float* FiL, const float* FiR, int32_t nu,
                          int32_t count);
// Adds Fv to the inputs. Fv has nu - 1 values per face, for components 2 to nu, so its index is
// one component behind that of FiL: with nu = 5, component 2 of face 3 is Fv[8] but FiL[11].
void cpu_face_flux_total2(float* FL, float* FR, const float* L, const float* FiL, const float* FiR, const float* Fv,
                          int32_t nu, int32_t count);
// stat, CFL_dx and the states are inputs; CFL_dt is an output with two values per face, one for
// each side.
void cpu_flux_external_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                                const float* UL, const float* UR, const float* n, const float* dZb, const float* dP,
                                const float* CFL_dx, const int32_t* stat, int32_t nu, int32_t nf);

// Face kernels: layer geometry, rotation, second-order states, bed levels, gradients, column
// sums, pressure terms, mode-split integration, corrections, drying and transport mode ---------
// Layout: grad_wts four per face, gradients two per component per face, Fv nu - 1 per face
// (components 2..nu), integrated external fluxes (FiL_star) three per face, cell%Uk nu per edge
// slot with four slots per cell, cell%faces and Fsign four per cell.

void cpu_face_update_dZb_3dFixed(float* dZb, const int32_t* idx2, const int32_t* cell, const float* Zb, int32_t nf3);
/// layerDz: the sigma fractions of the layers from the surface down (they sum to 1).
void cpu_face_update_dZb_3dSigma(float* dZb, const int32_t* idx2, const int32_t* idx3, const float* Zb,
                                 const float* layerDz, int32_t nf3);
// Fixed z-layers need NL and the face layer thicknesses, which the sigma variant replaces with
// fractions. zs and r are floats that follow the integer s, so an integer in their place converts
// silently.
void cpu_face_update_dZb_3dZCoord(float* dZb, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                  const float* Zb, const float* dZ, int32_t nf3, int32_t s, float zs, float r);
// first and second are changed in place, so calling it twice rotates twice. nu is the record
// length, which lets the same kernel serve arrays with different numbers of components.
void cpu_face_rotate(float* first, float* second, const float* ptL, const float* ptR, int32_t nu, int32_t count,
                     float s);
// Reads the cell's reconstructed edge values, not its mean: cellUk has four edge slots of nu
// values per cell, and edge picks the slot. A reconstruction has to fill cellUk first.
void cpu_face_setuk_step1a(float* ULk, float* URk, const int32_t* edge, const int32_t* cell, const float* n,
                           const float* cellUk, int32_t nu, int32_t nf);
void cpu_face_setuk_step1b(float* ULk, float* URk, const int32_t* edge, const int32_t* cell, const float* n,
                           const float* cellUk, int32_t nu, int32_t nf);
// Per 2D face, not per layer face, as the bed has one level per column.
void cpu_face_update_bathy(float* Zb, const int32_t* idx3, const int32_t* cell, const int32_t* cellIdx2,
                           const float* cellZb, int32_t nf2);
// Needs both node sets, conserved and primitive, so cpu_node_setu and cpu_node_setuprim have to
// run for the current state first.
void cpu_face_gradU(float* gradU, const int32_t* vert, const float* nodeU, const float* nodeUprim, const float* UL,
                    const float* UR, const float* ULp, const float* URp, const float* wts, int32_t nu, int32_t nf);
// Primitive gradients only, so it does without nodeU, UL and UR.
void cpu_face_gradUp(float* gradUp, const int32_t* vert, const float* nodeUprim, const float* ULp, const float* URp,
                     const float* wts, int32_t nu, int32_t nf);
// Works on nodeZb, so cpu_node_update_bathy has to run after a bed change and before this.
void cpu_face_gradZb(float* gradZb, const int32_t* idx3, const int32_t* vert, const float* Zb, const float* wts,
                     const int32_t* nodeIdx2, const float* nodeZb, int32_t nf2);
// Reduces a layer-face quantity to one value per 2D face; NL and idx3 give each face's span of
// layers.
void cpu_face_depth_sum(float* target, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                        const float* source, int32_t nf2);
// nuExt and nu are the record sizes of the external and the layered arrays. They are adjacent
// integers of the same type, so swapping them compiles.
void cpu_face_depth_sum_Fv(float* extFv, float* extPe, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                           const float* Fv, const float* Pe, int32_t nuExt, int32_t nu, int32_t nf2);
void cpu_face_pressure_nonbaroclinic(float* dP, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                                     const int32_t* incldP, const int32_t* cell, const float* dZ, const float* mslp,
                                     const int32_t* cellIdx2, int32_t nu, int32_t nf3, int32_t nc3);
// Takes sigma in addition, so the equation-of-state kernel has to run for the current U before it.
// It runs over nf2 column faces, where the non-baroclinic kernel runs over nf3 layer faces.
void cpu_face_pressure_baroclinic(float* dP, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                                  const int32_t* incldP, const int32_t* cell, const float* dZ, const float* dZb,
                                  const float* UL, const float* UR, const float* mslp, const int32_t* cellIdx2,
                                  const float* sigma, int32_t nu, int32_t nf2, int32_t nc3);
// Accumulates into FiLs and FiRs, which have three values per face whatever nu is. It reduces into
// a block, so the caller has to look at the result.
void cpu_face_int_inviscid_flux(float* FiLs, float* FiRs, const float* FiL, const float* FiR, const float* UL,
                                const float* UR, const float* CFL_dx, int32_t nu, int32_t count, float dt,
                                int32_t* block);
// Reads the integrated fluxes of cpu_face_int_inviscid_flux and writes them back as FiL and FiR,
// so it belongs after the last external step.
void cpu_face_avg_inviscid_flux(float* FiL, float* FiR, const float* FiLs, const float* FiRs, int32_t nu,
                                int32_t count, float T);
// FiL and FiR are changed, so the inviscid fluxes must be in place before the call.
void cpu_face_stokes_flux(float* FiL, float* FiR, const float* UL, const float* UR, const float* Fwave, int32_t nu,
                          int32_t count);
// Reads awStat and awZb per structure face, and works with the autoweir constants, which must be
// set.
void cpu_face_autoweir_flux(float* FiL, float* FiR, const int32_t* idx3, const float* Zb, const float* UL,
                            const float* UR, const int32_t* awStat, const float* awZb, int32_t nu, int32_t nf2);
// Reads Pe_dt and changes Fv, while cpu_face_scalar_viscous_flux_limit2 changes Pe_dt itself. Run
// limit1 first, or it works from values that are already limited.
void cpu_face_scalar_viscous_flux_limit1(float* Fv, const float* Pe_dt, int32_t nu, int32_t count, float dt);
void cpu_face_scalar_viscous_flux_limit2(float* Pe_dt, int32_t count, float dt);
/// FiLs, FiRs may be null (no integrated external fluxes).
void cpu_face_drying_flux_adjust(float* FL, float* FR, float* FiL, float* FiR, float* FiLs, float* FiRs,
                                 const int32_t* cellFaces, const float* rt, const float* Fsign, const float* UL,
                                 const float* UR, const float* dZ, const float* L, int32_t nu, int32_t count,
                                 float dt, int32_t layered);
/// Pass 1 (dt < 0) lowers the block to the deep faces' step in units of 1e-5 s; pass 2 limits
/// the shallow faces with that step.
void cpu_face_transport_mode_flux_update(float* FiL, float* FiR, float* CFL_dt, const float* UL, const float* UR,
                                         const float* dZ, const float* CFL_dx, const float* Q, int32_t nu,
                                         int32_t count, float dt, int32_t* block);
// The target arrays come before the source arrays, but the strides are the other way round,
// sStride before tStride. Both are int32_t, so swapping them goes unnoticed by the compiler.
void cpu_face_correct_internal_mode1(float* tFiL, float* tFiR, const float* sFiL, const float* sFiR,
                                     int32_t sStride, int32_t tStride, int32_t count);
// extFiL and extFiR hold nuExt values per face and the layered FiL and FiR hold nu, so the two
// need separate indices.
void cpu_face_correct_internal_mode2(float* FiL, float* FiR, const int32_t* NL, const int32_t* idx3,
                                     const int32_t* cell, const float* dZ, const float* extFiL, const float* extFiR,
                                     int32_t nuExt, int32_t nu, int32_t nf2);
// Takes no external fluxes, only the column flag and map, the cells and the face states. FiL and
// FiR are corrected in place.
void cpu_face_correct_internal_mode3(float* FiL, float* FiR, const int32_t* colFlag, const int32_t* colMap,
                                     const int32_t* cell, const float* UL, const float* UR, int32_t nu,
                                     int32_t count);
/// Fv and perFace may be null.
void cpu_face_do_structflux(float* FiA, float* FiB, float* TA, float* TB, float* Fv, float* perFace,
                            const int32_t* idx3, const float* UL, const float* UR, const float* dZ, const float* L,
                            const int32_t* sFaces, const int32_t* sNL, const float* sQ, const float* FA,
                            const float* FB, int32_t nu, int32_t stride, int32_t count, int32_t side,
                            int32_t momentum, int32_t single);

// Flux kernels: layer, scalar and viscous fluxes ------------------------------------------------

void cpu_flux_internal_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                                const float* dZ, const float* n, const float* dZb, const float* dP,
                                const float* CFL_dx, const int32_t* stat, int32_t nu, int32_t nf);
// Takes no geometry, stat or CFL output; FiL and FiR are the only arrays it writes.
void cpu_flux_scalar_inviscid(float* FiL, float* FiR, const float* stateL, const float* stateR, int32_t nu,
                              int32_t nf);
// Same as the plain scalar kernel, with Fwave and factor as further inputs.
void cpu_flux_scalar_inviscid_stokes(float* FiL, float* FiR, const float* stateL, const float* stateR,
                                     const float* Fwave, const float* factor, int32_t nu, int32_t nf);
// Pe_dt is an output here and an input of the viscous flux limiters, so this runs before them.
// Primitive gradients are required, so cpu_face_gradUp or cpu_face_gradU comes earlier.
void cpu_flux_viscous(float* Fv, float* Pe_dt, const float* UL, const float* UR, const float* gradUp,
                      const float* dZ, const float* n, const float* Dv, const float* Ds, const float* CFL_dx,
                      const float* Lsmag, const int32_t* stat, int32_t nu, int32_t nf);

// Source kernels -------------------------------------------------------------------------------
// Layout: Sf, utau, roughness, fcor and relaxation times one per column, wave 12 per column,
// Sb and the sediment rates nSed per column (ws and depfactor per 3D cell in layered runs),
// Ukz nu - 1 per face side with two sides per cell.

void cpu_source_bot_drag_mann(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                              const float* botRough, const float* dZ, int32_t nu, int32_t nc2);
// Same parameter list as cpu_source_bot_drag_mann, so botRough must hold the roughness measure of
// the formula chosen; the compiler cannot tell them apart.
void cpu_source_bot_drag_ks(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                            const float* botRough, const float* dZ, int32_t nu, int32_t nc2);
// biodrag is double, unlike the float roughness of the other bottom drag kernels.
void cpu_source_bot_drag_bio(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                             const double* biodrag, const float* dZ, int32_t nu, int32_t nc2);
// Writes into S, which has nu values per 3D cell, where the bottom drag kernels write Sf, one per
// column.
void cpu_source_surf_drag_ks(float* S, float* utau_s, const int32_t* idx3, const float* U, const float* surfRough,
                             const float* dZ, int32_t nu, int32_t nc2);
// Takes no coefficient array; the sph variant below reads fcor per column through idx2.
void cpu_source_coriolis(float* S, const float* U, const float* dZ, int32_t nu, int32_t nc3);
void cpu_source_coriolis_sph(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* fcor,
                             int32_t nu, int32_t nc3);
// wave has 12 values per column, so column 2 starts at wave[12].
void cpu_source_wave_stress(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* wave,
                            int32_t nu, int32_t nc3);
void cpu_source_scalar_settling_decay_2d(float* S, const float* U, const float* ws, const float* Kd, int32_t nu,
                                         int32_t nc2, float dt);
// Needs Ukz, the values at the layer sides, so a vertical reconstruction has to run first. The 2D
// variant works on U alone.
void cpu_source_scalar_settling_decay_3d(float* S, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                         const float* U, const float* Ukz, const float* ws, const float* Kd,
                                         const float* dZ, int32_t nu, int32_t nc3, float dt);
void cpu_source_water_age(float* S, const float* U, const float* dZ, const int32_t* waterAge, float rate, int32_t nu,
                          int32_t count);
// Sb has nSed values per column. nSed is not a parameter but a kernel constant, so hc_nSed has to
// agree with how the arrays were allocated.
void cpu_source_settling_pickup_2d(float* S, float* Sb, const float* U, const float* ws, const float* depfactor,
                                   const float* pickup, int32_t nu, int32_t nc2, float dt);
// In layered runs ws and depfactor are held per 3D cell while pickup and Sb stay per column, so
// their indices differ.
void cpu_source_settling_pickup_3d(float* S, float* Sb, const int32_t* NL, const int32_t* idx3, const float* U,
                                   const float* ws, const float* depfactor, const float* pickup, const float* dZ,
                                   int32_t nu, int32_t nc2, float dt);
void cpu_source_struct_2d(float* S, const int32_t* NL, const int32_t* idx3, const float* U, const float* dZ,
                          const int32_t* cols, const float* Q, int32_t nu, int32_t count);
void cpu_source_struct_3d(float* S, const int32_t* NL, const int32_t* idx3, const int32_t* cols, const float* Q,
                          int32_t nu, int32_t count);
// relaxDt and relaxStat have one value per column, reached through idx2, not one per cell.
void cpu_source_uprim_relax(float* S, const int32_t* idx2, const int32_t* idx3, const float* U, const float* Uprim,
                            const float* target, const float* dZ, const float* relaxDt, const float* relaxStat,
                            int32_t nu, int32_t nc3);


// Layered cell kernels ----------------------------------------------------------------------------
// Layer faces: column c with first layer cell t owns the faces t + c - 1 (surface, 1-based) to
// t + c - 1 + NL(c) (bed); FiV holds nu values per face, FvV and Nu nu - 1 (variables 2..nu).

/// Column solve of variable m (2..nu) of an n-layer column (n <= 128) whose slices start at the
/// surface layer and face; hN the new and h0 the old depth.
void cpu_timeint_3d(int32_t m, int32_t nu, int32_t n, float sf, float dt, float hN, float h0, float* U,
                    const float* dZ, const float* dZNew, const float* F, const float* S, const float* FiV,
                    const float* Nu, const float* FvV, float* carry = nullptr);
// carry is a required argument here, whereas cpu_timeint_3d defaults it to null. Face arrays are
// numbered with one face more than layers per column: column 2 starting at cell 4 with three
// layers owns faces 5 to 8, and the next column starts at face 9.
void cpu_cell_timeint_3d(float* U, float* carry, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                         const float* Sf,
                         const float* dZ, const float* hNew, const float* dZNew, const float* F, const float* S,
                         const float* FiV, const float* Nu, const float* FvV, int32_t nu, int32_t nc2, float dt);
// First of three steps: it only writes hNew and dZNew, leaving U and dZ as they were.
void cpu_cell_transport_mode_update1(float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
                                     const int32_t* idx3, const float* A, const float* B, const float* Zb,
                                     const float* z, const float* dz, int32_t ncomp, int32_t nc3, int32_t s,
                                     float x);
// Needs old and new thicknesses together, so it runs after update1 and before update3, which
// overwrites dZ.
void cpu_cell_transport_mode_update2(float* U, const int32_t* idx2, const float* hNew, const float* dZ,
                                     const float* dZNew, const float* A, const float* B, int32_t nu, int32_t ncomp,
                                     int32_t nc3, float x);
// Last step: it replaces dZ with the new layer geometry.
void cpu_cell_transport_mode_update3(float* U, float* dZ, const int32_t* idx2, const float* hNew,
                                     const float* dZNew, int32_t nu, int32_t nc3);
// Fills FiV, which the sediment and scalar flux kernels below then change. Reads Ukz, so the
// vertical reconstruction comes first.
void cpu_cell_vert_flux1(float* FiV, float* cfl_dt, float* Wprim, const int32_t* NL, const int32_t* idx3,
                         const float* dh, const float* dZ, const float* U, const float* F, const float* S,
                         const float* Ukz, int32_t nu, int32_t count, int32_t s, float dt);
// FvV and Nu start at variable 2, so variable m sits at offset m - 2 of its record of nu - 1
// values.
void cpu_cell_vert_flux2(float* FvV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3, const float* dh,
                         const float* dZ, const float* U, const float* Uprim, const float* Nu, int32_t nu,
                         int32_t count);
// Takes FvV as input, so cpu_cell_vert_flux2 has to run before it.
void cpu_cell_vert_flux_sed(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3, const float* dh,
                            const float* dZ, const float* U, const float* ws, const float* depfactor,
                            const float* FvV, int32_t nu, int32_t count, float dt);
void cpu_cell_vert_flux_scalar(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                               const float* dh, const float* dZ, const float* U, const float* Ukz, const float* ws,
                               const float* FvV, int32_t nu, int32_t count, float dt);
// Uk has four edge slots of nu values per cell: with nu = 5, slot 3 of cell 2 begins at Uk[5 * (4
// + 2)] = Uk[30].
void cpu_cell_reconstruct_lcd(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                              const int32_t* reconstruct_stat, const int32_t* NV, const int32_t* faces,
                              const float* U, const float* Uprim, const float* Fsign, const float* Zb, const float* r,
                              const float* grad_wts, const float* UL, const float* UR, const float* ULp,
                              const float* URp, const float* fgradU, const float* fgradUp, const int32_t* vert,
                              const float* nodeU, const float* nodeUprim, int32_t nu, int32_t count, int32_t bed_slope);
// Same task as the lcd kernel without grad_wts, so the argument lists are not interchangeable.
void cpu_cell_reconstruct_mlg(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                              const int32_t* reconstruct_stat, const int32_t* NV, const int32_t* faces,
                              const float* U, const float* Uprim, const float* Fsign, const float* Zb, const float* r,
                              const float* UL, const float* UR, const float* ULp, const float* URp,
                              const float* fgradU, const float* fgradUp, const int32_t* vert, const float* nodeU,
                              const float* nodeUprim, int32_t nu, int32_t count, int32_t bed_slope);
// Needs no column data. Ukz has two sides of nu - 1 values per cell: with nu = 5, side 2 of cell 3
// begins at Ukz[4 * 5] = Ukz[20].
void cpu_cell_reconstruct_vertical_first_order(float* Ukz, const float* U, int32_t nu, int32_t count);
void cpu_cell_reconstruct_vertical_tvd(float* Ukz, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                       const float* dZ, const float* U, int32_t nu, int32_t count);
void cpu_cell_reset_external_mode_2d(float* eU, float* edZ, float* eS, float* eSf, int32_t* estat, const float* U,
                                     const float* dZ, const float* S, const float* Sf, const int32_t* stat,
                                     const int32_t* idx2, const int32_t* idx3, int32_t nue, int32_t nu,
                                     int32_t count);
// Fills eU and eS for the external mode. It must run before part B, which reads eU and changes eS.
void cpu_cell_reset_external_mode_3d_A(int32_t* estat, float* edZ, float* eU, float* eS, const int32_t* NL,
                                       const int32_t* idx3, const int32_t* stat, const float* dZ, const float* U,
                                       const float* S, int32_t nue, int32_t nu, int32_t count);
// Also reads eSf, which part A does not produce, so the external bed friction has to be computed
// between the two.
void cpu_cell_reset_external_mode_3d_B(float* eS, const int32_t* NL, const int32_t* idx3, const float* eU,
                                       const float* eSf, const float* dZ, const float* U, const float* Sf, int32_t nue,
                                       int32_t nu, int32_t count);
void cpu_cell_gradZb(float* gradZb, const int32_t* active, const int32_t* NV, const int32_t* idx3,
                     const int32_t* adj_cells, const int32_t* faces, const float* grad_wts, const int32_t* face_idx2,
                     const float* face_gradZb, int32_t count);
// Changes Nu in place, so a second call would apply the factor again.
void cpu_cell_visc_sed_factor(float* Nu, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* U, const float* beta, const float* diffactor, int32_t nu,
                              int32_t count);
// Run it after the kernels that change Nu; a factor applied later could take a value past its
// limits.
void cpu_cell_visc_bound(float* Nu, const int32_t* idx2, const int32_t* idx3, const float* visc_limits,
                         const float* diff_limits, int32_t nu, int32_t count);
void cpu_cell_external_transport_update(float* Nu, const float* A, const float* B, int32_t n, int32_t count,
                                        float x);
void cpu_cellbc_global_source_bc1(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                                  const int32_t* idx3, const float* source, int32_t k, int32_t nu, int32_t count);
// Takes a concentration array and one flow Q for all columns in place of the source array of bc1.
void cpu_cellbc_global_source_bc2(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                                  const int32_t* idx3, const float* C, float Q, int32_t k, int32_t nu, int32_t count);

// Equation-of-state kernels ------------------------------------------------------------------------

void cpu_water_1(float* sigma, const float* U, int32_t stride, int32_t n, int32_t index);
// Treats U as n independent records of stride values.
void cpu_water_2345(float* sigma, const float* U, int32_t stride, int32_t n, int32_t isal, int32_t itemp);
// Needs the column layout and dZ as well, so it counts columns where cpu_water_2345 counts cells.
void cpu_water_6789(float* sigma, const int32_t* NL, const int32_t* firstLayer, const float* U, const float* dZ,
                    int32_t stride, int32_t nColumns, int32_t isal, int32_t itemp);
void cpu_water_sed(float* sigma, const float* U, const float* rhos, int32_t stride, int32_t n);

// Turbulence kernels ----------------------------------------------------------------------------
// Face layout: gradUp 2 x nu per layer face, Ds 3, face dZ 2, coefficients and limits per 2D face.

void cpu_turbulence_smagv(float* Dv, const float* gradUp, const float* Lsmag, const float* Dv_coef,
                          const float* Dv_limits, const int32_t* idx2, int32_t nu, int32_t count);
// Ds has three values per face, so face 3 starts at Ds[6].
void cpu_turbulence_smags(float* Ds, const float* gradUp, const float* Lsmag, const float* Ds_coef,
                          const float* Ds_limits, const int32_t* idx2, int32_t nu, int32_t count);
// Takes the face states UL and UR in addition to the gradients.
void cpu_turbulence_smagv_subdepth(float* Dv, const float* UL, const float* UR, const float* gradUp,
                                   const float* Lsmag, const float* Dv_coef, const float* Dv_limits,
                                   const int32_t* idx2, int32_t nu, int32_t count);
void cpu_turbulence_smags_subdepth(float* Ds, const float* UL, const float* UR, const float* gradUp,
                                   const float* Lsmag, const float* Ds_coef, const float* Ds_limits,
                                   const int32_t* idx2, int32_t nu, int32_t count);
// idx3 comes before NL and near the front, while cpu_turbulence_elder takes NL before idx3 near
// the end. Both are const int32_t pointers, so a swap compiles.
void cpu_turbulence_wuhu(float* Dv, const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR,
                         const float* dZ, const float* bot_rough, const float* Dv_coef, const float* Dv_limits,
                         int32_t nu, int32_t count);
void cpu_turbulence_elder(float* Ds, const float* UL, const float* UR, const float* dZ, const float* bot_rough,
                          const float* Ds_coef, const float* Ds_limits, const int32_t* NL, const int32_t* idx3,
                          int32_t nu, int32_t count);
void cpu_turbulence_warmup(float* Ds, const float* CFL_dx, int32_t count, float k);
// Reads spf2 and bvf2, which cpu_turbulence_shear and cpu_turbulence_stratification write; despite
// the order of declaration, those two run first.
void cpu_turbulence_vert_mix_parametric(float* Nu, const int32_t* NL, const int32_t* idx3, const float* U,
                                        const float* dZ, const float* spf2, const float* bvf2, const float* utau_s,
                                        const float* utau_b, int32_t nu, int32_t count, int32_t jsal,
                                        int32_t jtemp);
// Uses Uprim, so cpu_cell_calc_uprim has to be up to date.
void cpu_turbulence_shear(float* spf2, const float* Uprim, const float* dZ, const int32_t* NL, const int32_t* idx2,
                          const int32_t* idx3, int32_t nu, int32_t count);
// Uses sigma, so an equation-of-state kernel has to run before it.
void cpu_turbulence_stratification(float* bvf2, const float* sigma, const float* dZ, const int32_t* NL,
                                   const int32_t* idx2, const int32_t* idx3, int32_t count);

}  // namespace fvc
