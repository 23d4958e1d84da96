/*
 * Holds the host storage of the model constants and runs the vector, node and domain kernels on
 * the caller's arrays. Each kernel function packs its arguments into an fvk item and hands it to
 * run_items, or to run_items_min when the item returns a value to fold into a block. The
 * arithmetic lives in the items, so a formula is changed there, while a new parameter has to be
 * added to the item, to the function here and to its declaration together. The items keep the
 * caller's pointers rather than copies, so results land directly in the arrays passed in.
 */
#include "fvc/kernels.hpp"

#include "fvc/items/vector_node_domain.hpp"
#include "fvc/kernels_run.hpp"

namespace fvc {

// With static storage and no initialiser these read as zero until the parameters are set. With
// hc_hDry still 0, for instance, the node means would count a cell of the thinnest positive depth
// as wet.
int32_t hc_incl_mslp, hc_vert_mesh_typ, hc_limiter3, hc_nSed, hc_jSed1, hc_nTrace, hc_jTrace1,
    hc_bot_drag_model;
float hc_g, hc_rho0, hc_sal0, hc_temp0, hc_hDry, hc_hWet, hc_h3d, hc_theta_bar, hc_theta_M, hc_theta_S,
    hc_kappa, hc_fcor, hc_mslpa, hc_dZmin, hc_alphaR12, hc_alphaR22, hc_alphaR32, hc_alphaR23, hc_alphaR33,
    hc_sedMin, hc_sedMax, hc_hTransp, hc_prandtl_0, hc_vert_mix_par_c1, hc_vert_mix_par_c2, hc_nuw,
    hc_wave_par_hmin, hc_autoweir_hmin, hc_autoweir_Cw, hc_autoweir_Ex, hc_autoweir_a, hc_autoweir_b,
    hc_autoweir_Csfmin, hc_alpha_bar;
// Stored separately from hc_g and passed on as it stands, so a change of hc_g has to refresh this
// value too.
float hc_sqrtg;
// The clamps and the limiting factor start from the fvk constants, not from zero, so they hold
// usable values before the parameters are set.
float hc_salmin = fvk::salinity_min;
float hc_salmax = fvk::salinity_max;
float hc_tempmin = fvk::temperature_min;
float hc_tempmax = fvk::temperature_max;
float hc_theta_adv_flux = fvk::theta_adv_flux;

// Copies the globals into a struct by value, so a later change of an hc_ variable does not reach a
// struct already returned. The list is positional: its order has to match the members of
// fvk::constants, and two neighbouring floats in the wrong order would still compile. A new
// constant needs its member, its global and its place in this list.
fvk::constants host_constants() {
  return {hc_incl_mslp,
          hc_vert_mesh_typ,
          hc_limiter3,
          hc_nSed,
          hc_jSed1,
          hc_nTrace,
          hc_jTrace1,
          hc_bot_drag_model,
          hc_g,
          hc_sqrtg,
          hc_rho0,
          hc_sal0,
          hc_temp0,
          hc_hDry,
          hc_hWet,
          hc_h3d,
          hc_theta_bar,
          hc_theta_M,
          hc_theta_S,
          hc_kappa,
          hc_fcor,
          hc_mslpa,
          hc_dZmin,
          hc_alphaR12,
          hc_alphaR22,
          hc_alphaR32,
          hc_alphaR23,
          hc_alphaR33,
          hc_sedMin,
          hc_sedMax,
          hc_hTransp,
          hc_prandtl_0,
          hc_vert_mix_par_c1,
          hc_vert_mix_par_c2,
          hc_nuw,
          hc_wave_par_hmin,
          hc_autoweir_hmin,
          hc_autoweir_Cw,
          hc_autoweir_Ex,
          hc_autoweir_a,
          hc_autoweir_b,
          hc_autoweir_Csfmin,
          hc_alpha_bar,
          hc_salmin,
          hc_salmax,
          hc_tempmin,
          hc_tempmax,
          hc_theta_adv_flux};
}

// Vector kernels ------------------------------------------------------------------------------

void cpu_vector_setI(int32_t* a, int32_t value, int32_t first, int32_t last) {
  // Brace initialisation follows the item's field order and rejects a narrowing conversion, so a
  // float passed in an integer's place fails to compile; swapping first and last does not.
  run_items(fvk::vector_setI{a, value, first, last});
}

void cpu_vector_setR(float* a, float value, int32_t first, int32_t last) {
  run_items(fvk::vector_setR{a, value, first, last});
}

void cpu_vector_set_strideR(float* a, float value, int32_t first, int32_t last, int32_t component,
                            int32_t stride) {
  run_items(fvk::vector_set_strideR{a, value, first, last, component, stride});
}

void cpu_vector_copy(float* dst, const float* src, int32_t first, int32_t last) {
  run_items(fvk::vector_copy{dst, src, first, last});
}

void cpu_vector_copy_stride1(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc) {
  run_items(
      fvk::vector_copy_stride1{dst, src, first, last, componentDst, componentSrc, strideDst, strideSrc});
}

void cpu_vector_copy_stride2(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc) {
  run_items(
      fvk::vector_copy_stride2{dst, src, first, last, componentDst, componentSrc, strideDst, strideSrc});
}

void cpu_vector_add_append(float* y, const float* x, int32_t first, int32_t last, float factor) {
  run_items(fvk::vector_add_append{y, x, first, last, factor});
}

void cpu_vector_scale_in_place(float* a, float factor, int32_t first, int32_t last) {
  run_items(fvk::vector_scale_in_place{a, factor, first, last});
}

void cpu_vector_bound(float* a, float lower, float upper, int32_t first, int32_t last) {
  run_items(fvk::vector_bound{a, lower, upper, first, last});
}

void cpu_vector_hasNaNs(const float* a, int32_t first, int32_t last, int32_t* block) {
  // The item returns an index for each element, so it is folded into the block by run_items_min
  // instead of run_items.
  run_items_min(fvk::vector_hasNaNs{a, first, last}, block);
}

void cpu_vector_packI(float* packed, const int32_t* src, const int32_t* list, int32_t offset, int32_t count) {
  run_items(fvk::vector_packI{packed, src, list, offset, count});
}

void cpu_vector_packR(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t count) {
  run_items(fvk::vector_packR{packed, src, list, offset, count});
}

void cpu_vector_unpackI(int32_t* dst, const float* packed, const int32_t* list, int32_t offset,
                        int32_t count) {
  run_items(fvk::vector_unpackI{dst, packed, list, offset, count});
}

void cpu_vector_unpackR(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t count) {
  run_items(fvk::vector_unpackR{dst, packed, list, offset, count});
}

void cpu_vector_packRNU(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t nu,
                        int32_t count) {
  run_items(fvk::vector_packRNU{packed, src, list, offset, nu, count});
}

void cpu_vector_unpackRNU(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t nu,
                          int32_t count) {
  run_items(fvk::vector_unpackRNU{dst, packed, list, offset, nu, count});
}

// Node kernels --------------------------------------------------------------------------------

void cpu_node_setu(float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                   const float* weights, const float* cellU, int32_t nu, int32_t nNodes) {
  // cellU is passed twice: once for the wet test on the depth and once as the values to average.
  run_items(fvk::node_mean{nodeU, ptr, NVC, idx, weights, cellU, cellU, nu, nNodes});
}

void cpu_node_setuprim(float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                       const float* weights, const float* cellU, const float* cellUprim, int32_t nu,
                       int32_t nNodes) {
  // Here the averaged values are the primitive ones, while the wet test still reads the depth from
  // cellU.
  run_items(fvk::node_mean{nodeUprim, ptr, NVC, idx, weights, cellU, cellUprim, nu, nNodes});
}

void cpu_node_update_bathy(float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                           const float* weights, const float* cellZb, int32_t nNodes) {
  // There is no nu because the bed has one value per cell.
  run_items(fvk::node_update_bathy{nodeZb, ptr, NVC, idx, weights, cellZb, nNodes});
}

// Domain kernels ------------------------------------------------------------------------------

void cpu_domain_cfl_stats1(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayerFace,
                           const float* dtA, const float* dtB, int32_t nFaces, int32_t slot, float dt,
                           int32_t* block) {
  // Besides returning the value for the block, the item lowers dtMin and adds to dtSum, so a
  // repeated call for the same step counts that step twice in the sum.
  run_items_min(fvk::domain_cfl_stats1{dtMin, dtSum, NL, firstLayerFace, dtA, dtB, nFaces, slot, dt}, block);
}

void cpu_domain_cfl_stats2(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
                           const float* dtInterfaces, int32_t nColumns, float dt, int32_t* block) {
  run_items_min(fvk::domain_cfl_stats2{dtMin, dtSum, NL, firstLayer, dtInterfaces, nColumns, dt}, block);
}

void cpu_domain_check_bounds1(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float surfaceLimit, float speedLimit, int32_t* block) {
  // Items are layer cells, and list gives the column of each.
  run_items_min(fvk::domain_check_bounds1{uprim, list, stat, stride, n, surfaceLimit, speedLimit}, block);
}

void cpu_domain_check_bounds2(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float zTop, int32_t* block) {
  // Items are columns, and list gives the layer cell whose level is tested.
  run_items_min(fvk::domain_check_bounds2{uprim, list, stat, stride, n, zTop}, block);
}

}  // namespace fvc
