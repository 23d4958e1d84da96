// CPU kernels of the compute library and the kernel constants they read.
//
// Every kernel has a GPU twin of the same parameters in the kernel module; both take the arrays
// first (outputs, then inputs), then the scalars, then the row's reduction block for a reducing
// kernel.  Arrays are the caller's host arrays, indexed as the main program numbers them: element
// i of an array is its (i - 1)-th stored value.  Loops run over the work items in ascending order
// on the calling thread, so results are the same bits as the host loops they replace.
#pragma once

#include <cstdint>

namespace fvc {

// Kernel constants: the model parameters set by fvcSetParams (hc_ followed by the parameter's
// name), sqrt(g), and the fixed clamps and limiting factor that no call sets.
extern int32_t hc_incl_mslp, hc_vert_mesh_typ, hc_limiter3, hc_nSed, hc_jSed1, hc_nTrace, hc_jTrace1,
    hc_bot_drag_model;
extern float hc_g, hc_rho0, hc_sal0, hc_temp0, hc_hDry, hc_hWet, hc_h3d, hc_theta_bar, hc_theta_M, hc_theta_S,
    hc_kappa, hc_fcor, hc_mslpa, hc_dZmin, hc_alphaR12, hc_alphaR22, hc_alphaR32, hc_alphaR23, hc_alphaR33,
    hc_sedMin, hc_sedMax, hc_hTransp, hc_prandtl_0, hc_vert_mix_par_c1, hc_vert_mix_par_c2, hc_nuw,
    hc_wave_par_hmin, hc_autoweir_hmin, hc_autoweir_Cw, hc_autoweir_Ex, hc_autoweir_a, hc_autoweir_b,
    hc_autoweir_Csfmin, hc_alpha_bar;
extern float hc_sqrtg;
extern float hc_salmin, hc_salmax, hc_tempmin, hc_tempmax, hc_theta_adv_flux;

// Vector kernels ------------------------------------------------------------------------------

void cpu_vector_setI(int32_t* a, int32_t value, int32_t first, int32_t last);
void cpu_vector_setR(float* a, float value, int32_t first, int32_t last);
void cpu_vector_set_strideR(float* a, float value, int32_t first, int32_t last, int32_t component,
                            int32_t stride);
void cpu_vector_copy(float* dst, const float* src, int32_t first, int32_t last);
void cpu_vector_copy_stride1(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc);
void cpu_vector_copy_stride2(float* dst, const float* src, int32_t first, int32_t last, int32_t componentDst,
                             int32_t componentSrc, int32_t strideDst, int32_t strideSrc);
void cpu_vector_add_append(float* y, const float* x, int32_t first, int32_t last, float factor);
void cpu_vector_scale_in_place(float* a, float factor, int32_t first, int32_t last);
void cpu_vector_bound(float* a, float lower, float upper, int32_t first, int32_t last);
void cpu_vector_hasNaNs(const float* a, int32_t first, int32_t last, int32_t* block);
void cpu_vector_packI(float* packed, const int32_t* src, const int32_t* list, int32_t offset, int32_t count);
void cpu_vector_packR(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t count);
void cpu_vector_unpackI(int32_t* dst, const float* packed, const int32_t* list, int32_t offset,
                        int32_t count);
void cpu_vector_unpackR(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t count);
void cpu_vector_packRNU(float* packed, const float* src, const int32_t* list, int32_t offset, int32_t nu,
                        int32_t count);
void cpu_vector_unpackRNU(float* dst, const float* packed, const int32_t* list, int32_t offset, int32_t nu,
                          int32_t count);

// Node kernels --------------------------------------------------------------------------------

// Node cell lists: node n's entries are ptr(n) .. ptr(n) + NVC(n) - 1 of idx (1-based cell
// numbers) and weights; cell values are stored nu per cell.
void cpu_node_setu(float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                   const float* weights, const float* cellU, int32_t nu, int32_t nNodes);
void cpu_node_setuprim(float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                       const float* weights, const float* cellU, const float* cellUprim, int32_t nu,
                       int32_t nNodes);
void cpu_node_update_bathy(float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                           const float* weights, const float* cellZb, int32_t nNodes);

// Domain kernels ------------------------------------------------------------------------------

/// Largest reduction value: a time step whose scaled value reaches it is not limiting.
constexpr int32_t cfl_reduction_cap = 2147480064;

void cpu_domain_cfl_stats1(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayerFace,
                           const float* dtA, const float* dtB, int32_t nFaces, int32_t slot, float dt,
                           int32_t* block);
void cpu_domain_cfl_stats2(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
                           const float* dtInterfaces, int32_t nColumns, float dt, int32_t* block);
void cpu_domain_check_bounds1(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float surfaceLimit, float speedLimit, int32_t* block);
void cpu_domain_check_bounds2(const float* uprim, const int32_t* list, const int32_t* stat, int32_t stride,
                              int32_t n, float zTop, int32_t* block);

/// Scaled time step of the CFL reductions: floor(1e8 * m / dt), capped.
int32_t cfl_reduction_value(float m, float dt);

// Cell kernels --------------------------------------------------------------------------------
// Layout: U, F, S and Uprim hold nu values per 3D cell; faces, adj and Fsign four per 3D cell;
// FL and FR nu values per 3D face; precip two values per column.

void cpu_cell_update_dz_sigma(float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
                              const float* dz, int32_t first, int32_t last, int32_t nu);
void cpu_cell_update_dz_coord(float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* U, const float* Zb, const float* z, const float* dz, int32_t s,
                              int32_t first, int32_t last, int32_t nu);
void cpu_cell_stat1(int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3, const int32_t* NV,
                    const int32_t* faces, const int32_t* active, const int32_t* fstat, int32_t nu,
                    int32_t count);
void cpu_cell_stat2(int32_t* stat, const int32_t* active, const float* precip, int32_t count);
void cpu_cell_spaceint(float* F, float* rt, int32_t* adjust, const int32_t* idx2, const int32_t* stat,
                       const int32_t* faces, const int32_t* adj, const float* Fsign, const float* dZ,
                       const float* A, const float* FL, const float* FR, int32_t nu, int32_t count, float dt,
                       int32_t check);
void cpu_cell_drying_flux_adjust(float* F, const int32_t* adjust, const int32_t* idx2, const int32_t* faces,
                                 const float* Fsign, const float* A, const float* FL, const float* FR,
                                 int32_t nu, int32_t count);
void cpu_cell_timeint_depth_2d(float* dh, const int32_t* stat, const float* U, const float* F, const float* S,
                               int32_t nu, int32_t count, float dt, int32_t* block);
void cpu_cell_timeint_depth_3d(float* dh, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                               const float* U, const float* F, const float* S, int32_t nu, int32_t count,
                               float dt, int32_t* block);
void cpu_cell_calc_hNew_2d(float* hNew, const float* U, const int32_t* stat, const float* dh, int32_t nu,
                           int32_t count);
void cpu_cell_timeint_2d(float* U, float* dZ, const int32_t* stat, const float* Sf, const float* hNew,
                         const float* F, const float* S, int32_t nu, int32_t count, float dt);
void cpu_cell_calc_hdZNew_3d(float* hNew, float* dZNew, const int32_t* NL, const int32_t* idx2,
                             const int32_t* idx3, const int32_t* stat, const float* U, const float* dh,
                             const float* Zb, const float* z, const float* dz, int32_t nu, int32_t nc3,
                             int32_t s);
void cpu_cell_copyin_hdZNew_3d(float* U, float* dZ, const int32_t* idx2, const int32_t* stat,
                               const float* hNew, const float* dZNew, int32_t nu, int32_t nc3);
void cpu_cell_timeint_check_scalar(float* U, int32_t nu, int32_t count);
void cpu_cell_calc_uprim(float* Uprim, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                         const float* U, const float* Zb, int32_t nu, int32_t count);

// Face kernels --------------------------------------------------------------------------------
// Layout: states and fluxes hold nu values per face, n and CFL_dt two per face.

void cpu_face_update_dZ(float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell, const float* cellDz,
                        int32_t nf2);
void cpu_face_update_dZb_2d(float* dZb, const float* Zb, int32_t count);
void cpu_face_setu_step1a(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU,
                          int32_t nu, int32_t nf);
void cpu_face_setu_step1b(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU,
                          int32_t nu, int32_t nf);
void cpu_face_setu_step3(float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR,
                         const float* Zb, int32_t nu, int32_t nf);
void cpu_face_stat(int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL, const float* UR,
                   int32_t nu, int32_t nf);
void cpu_face_flux_total1(float* FL, float* FR, const float* L, const float* FiL, const float* FiR, int32_t nu,
                          int32_t count);
void cpu_face_flux_total2(float* FL, float* FR, const float* L, const float* FiL, const float* FiR, const float* Fv,
                          int32_t nu, int32_t count);
void cpu_flux_external_inviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                                const float* UL, const float* UR, const float* n, const float* dZb, const float* dP,
                                const float* CFL_dx, const int32_t* stat, int32_t nu, int32_t nf);

}  // namespace fvc
