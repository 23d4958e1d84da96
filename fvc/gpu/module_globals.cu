// The module's device constants, and for the host compilation the per-thread indices and the
// elementary functions the shared arithmetic calls.
#include "fvc/gpu/fvc_cuda.hpp"

extern "C" {

FVC_MODULE_VAR int32_t dc_incl_mslp = 0, dc_vert_mesh_typ = 0, dc_limiter3 = 0, dc_nSed = 0, dc_jSed1 = 0,
                       dc_nTrace = 0, dc_jTrace1 = 0, dc_bot_drag_model = 0;
FVC_MODULE_VAR float dc_g = 0.0f, dc_sqrtg = 0.0f, dc_rho0 = 0.0f, dc_sal0 = 0.0f, dc_temp0 = 0.0f,
                     dc_hDry = 0.0f, dc_hWet = 0.0f, dc_h3d = 0.0f, dc_theta_bar = 0.0f, dc_theta_M = 0.0f,
                     dc_theta_S = 0.0f, dc_kappa = 0.0f, dc_fcor = 0.0f, dc_mslpa = 0.0f, dc_dZmin = 0.0f,
                     dc_alphaR12 = 0.0f, dc_alphaR22 = 0.0f, dc_alphaR32 = 0.0f, dc_alphaR23 = 0.0f,
                     dc_alphaR33 = 0.0f, dc_sedMin = 0.0f, dc_sedMax = 0.0f, dc_hTransp = 0.0f,
                     dc_prandtl_0 = 0.0f, dc_vert_mix_par_c1 = 0.0f, dc_vert_mix_par_c2 = 0.0f, dc_nuw = 0.0f,
                     dc_wave_par_hmin = 0.0f, dc_autoweir_hmin = 0.0f, dc_autoweir_Cw = 0.0f,
                     dc_autoweir_Ex = 0.0f, dc_autoweir_a = 0.0f, dc_autoweir_b = 0.0f,
                     dc_autoweir_Csfmin = 0.0f, dc_alpha_bar = 0.0f;

}  // extern "C"

#if !defined(__CUDA__)

thread_local fvc_gpu::thread_indices fvc_gpu::current = {};
thread_local const fvc_gpu::worker_hooks* fvc_gpu::current_worker = nullptr;

// The shared arithmetic calls std::exp, std::log and std::pow; in the host compilation their
// single-precision forms come to these definitions (the library's version script keeps them
// local), so the host execution computes what the device does.
extern "C" float expf(float x) noexcept { return fvc_math::exp(x); }
extern "C" float logf(float x) noexcept { return fvc_math::log(x); }
extern "C" float powf(float x, float y) noexcept { return fvc_math::pow(x, y); }

#endif
