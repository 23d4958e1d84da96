// Equation-of-state and turbulence entry points.
#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"
#include "fvc/kernels.hpp"

using namespace fvc;

extern "C" {

void fvcWater1(float* sigma, const float* U, const int32_t* stride, const int32_t* n, const int32_t* index) {
  // Uses one index into U, whereas the next two entry points take isal and itemp separately. Each
  // of the n results depends on U alone, without layer data.
  dispatch("fvcWater1", GpuKernel::water_1, {sigma, U}, 1, {stride, n, index}, *n,
           [&] { cpu_water_1(sigma, U, *stride, *n, *index); });
}

void fvcWater2345(float* sigma, const float* U, const int32_t* stride, const int32_t* n, const int32_t* isal,
                  const int32_t* itemp) {
  // isal and itemp are adjacent and of the same type, so exchanging them compiles but hands the
  // kernel the wrong columns of U.
  dispatch("fvcWater2345", GpuKernel::water_2345, {sigma, U}, 1, {stride, n, isal, itemp}, *n,
           [&] { cpu_water_2345(sigma, U, *stride, *n, *isal, *itemp); });
}

void fvcWater6789(float* sigma, const int32_t* NL, const int32_t* firstLayer, const float* U, const float* dZ,
                  const int32_t* stride, const int32_t* nColumns, const int32_t* isal, const int32_t* itemp) {
  // Launched once per column rather than once per cell, so the count must be nColumns. NL,
  // firstLayer and dZ let the kernel go through a column's layers, and dZ therefore has to be
  // current.
  dispatch("fvcWater6789", GpuKernel::water_6789, {sigma, NL, firstLayer, U, dZ}, 1,
           {stride, nColumns, isal, itemp}, *nColumns,
           [&] { cpu_water_6789(sigma, NL, firstLayer, U, dZ, *stride, *nColumns, *isal, *itemp); });
}

void fvcWaterSed(float* sigma, const float* U, const float* rhos, const int32_t* stride, const int32_t* n) {
  // Reads U and rhos but gets neither isal nor itemp, so their effect on sigma can come only from
  // one of the other density steps.
  dispatch("fvcWaterSed", GpuKernel::water_sed, {sigma, U, rhos}, 1, {stride, n}, *n,
           [&] { cpu_water_sed(sigma, U, rhos, *stride, *n); });
}

void fvcTurbulenceSmagv(float* Dv, const float* gradUp, const float* Lsmag, const float* DvCoef,
                        const float* DvLimits, const int32_t* idx2, const int32_t* nu, const int32_t* count) {
  // gradUp is an input, so the reconstruction that supplies the gradients must run first. The
  // limits go into the same kernel, which means no separate bounding call follows for Dv.
  dispatch("fvcTurbulenceSmagv", GpuKernel::turbulence_smagv, {Dv, gradUp, Lsmag, DvCoef, DvLimits, idx2}, 1,
           {nu, count}, *count,
           [&] { cpu_turbulence_smagv(Dv, gradUp, Lsmag, DvCoef, DvLimits, idx2, *nu, *count); });
}

void fvcTurbulenceSmags(float* Ds, const float* gradUp, const float* Lsmag, const float* DsCoef,
                        const float* DsLimits, const int32_t* idx2, const int32_t* nu, const int32_t* count) {
  // Same inputs as fvcTurbulenceSmagv apart from its own coefficients and limits. Dv and Ds are
  // separate arrays, so running one step does not refresh the other.
  dispatch("fvcTurbulenceSmags", GpuKernel::turbulence_smags, {Ds, gradUp, Lsmag, DsCoef, DsLimits, idx2}, 1,
           {nu, count}, *count,
           [&] { cpu_turbulence_smags(Ds, gradUp, Lsmag, DsCoef, DsLimits, idx2, *nu, *count); });
}

void fvcTurbulenceSmagvSubdepth(float* Dv, const float* UL, const float* UR, const float* gradUp,
                                const float* Lsmag, const float* DvCoef, const float* DvLimits,
                                const int32_t* idx2, const int32_t* nu, const int32_t* count) {
  // UL and UR are added ahead of gradUp, so the face values must be reconstructed along with the
  // gradients before this call.
  dispatch("fvcTurbulenceSmagvSubDepth", GpuKernel::turbulence_smagv_subdepth,
           {Dv, UL, UR, gradUp, Lsmag, DvCoef, DvLimits, idx2}, 1, {nu, count}, *count, [&] {
             cpu_turbulence_smagv_subdepth(Dv, UL, UR, gradUp, Lsmag, DvCoef, DvLimits, idx2, *nu, *count);
           });
}

void fvcTurbulenceSmagsSubdepth(float* Ds, const float* UL, const float* UR, const float* gradUp,
                                const float* Lsmag, const float* DsCoef, const float* DsLimits,
                                const int32_t* idx2, const int32_t* nu, const int32_t* count) {
  // The array order matches the viscosity variant position by position, with Ds, DsCoef and
  // DsLimits in place of the Dv arrays; keep the two in step when changing either.
  dispatch("fvcTurbulenceSmagsSubDepth", GpuKernel::turbulence_smags_subdepth,
           {Ds, UL, UR, gradUp, Lsmag, DsCoef, DsLimits, idx2}, 1, {nu, count}, *count, [&] {
             cpu_turbulence_smags_subdepth(Ds, UL, UR, gradUp, Lsmag, DsCoef, DsLimits, idx2, *nu, *count);
           });
}

void fvcTurbulenceWuhu(float* Dv, const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR,
                       const float* dZ, const float* botRough, const float* DvCoef, const float* DvLimits,
                       const int32_t* nu, const int32_t* count) {
  // No gradients are needed here: the inputs are UL, UR, dZ and the bed roughness. idx3 comes
  // before NL, the reverse of fvcTurbulenceElder, and the compiler can't tell the two apart.
  dispatch("fvcTurbulenceWuhu", GpuKernel::turbulence_wuhu,
           {Dv, idx3, NL, UL, UR, dZ, botRough, DvCoef, DvLimits}, 1, {nu, count}, *count,
           [&] { cpu_turbulence_wuhu(Dv, idx3, NL, UL, UR, dZ, botRough, DvCoef, DvLimits, *nu, *count); });
}

void fvcTurbulenceElder(float* Ds, const float* UL, const float* UR, const float* dZ, const float* botRough,
                        const float* DsCoef, const float* DsLimits, const int32_t* NL, const int32_t* idx3,
                        const int32_t* nu, const int32_t* count) {
  // NL and idx3 stand at the end of the list and in the opposite order to fvcTurbulenceWuhu, so
  // the two argument lists are not interchangeable.
  dispatch("fvcTurbulenceElder", GpuKernel::turbulence_elder,
           {Ds, UL, UR, dZ, botRough, DsCoef, DsLimits, NL, idx3}, 1, {nu, count}, *count,
           [&] { cpu_turbulence_elder(Ds, UL, UR, dZ, botRough, DsCoef, DsLimits, NL, idx3, *nu, *count); });
}

void fvcTurbulenceWarmup(float* Ds, const float* CFLdx, const int32_t* count, const float* k) {
  // k is a float, unlike the integer k of the source steps, and is passed as a scalar after count.
  // The result can rest only on CFLdx, k and what Ds already holds.
  dispatch("fvcTurbulenceWarmup", GpuKernel::turbulence_warmup, {Ds, CFLdx}, 1, {count, k}, *count,
           [&] { cpu_turbulence_warmup(Ds, CFLdx, *count, *k); });
}

void fvcTurbulenceVertMixParametric(float* Nu, const int32_t* NL, const int32_t* idx3, const float* U,
                                    const float* dZ, const float* spf2, const float* bvf2, const float* utauS,
                                    const float* utauB, const int32_t* nu, const int32_t* count,
                                    const int32_t* jsal, const int32_t* jtemp) {
  // Reads spf2 and bvf2, which fvcTurbulenceShear and fvcTurbulenceStratification write, so both
  // must run before it on the same U and dZ. Nu is sized for nu values per cell: 6 variables on
  // 1000 cells make 6000 work items.
  dispatch("fvcTurbulenceVertMixParametric", GpuKernel::turbulence_vert_mix_parametric,
           {Nu, NL, idx3, U, dZ, spf2, bvf2, utauS, utauB}, 1, {nu, count, jsal, jtemp},
           int64_t{*nu} * *count, [&] {
             cpu_turbulence_vert_mix_parametric(Nu, NL, idx3, U, dZ, spf2, bvf2, utauS, utauB, *nu, *count,
                                                *jsal, *jtemp);
           });
}

void fvcTurbulenceShear(float* spf2, const float* Uprim, const float* dZ, const int32_t* NL,
                        const int32_t* idx2, const int32_t* idx3, const int32_t* nu, const int32_t* count) {
  // Reads Uprim, not U, so the primitive variables must be refreshed first. The count leaves out
  // nu, which is passed on as a scalar.
  dispatch("fvcTurbulenceShear", GpuKernel::turbulence_shear, {spf2, Uprim, dZ, NL, idx2, idx3}, 1,
           {nu, count}, *count, [&] { cpu_turbulence_shear(spf2, Uprim, dZ, NL, idx2, idx3, *nu, *count); });
}

void fvcTurbulenceStratification(float* bvf2, const float* sigma, const float* dZ, const int32_t* NL,
                                 const int32_t* idx2, const int32_t* idx3, const int32_t* count) {
  // Reads sigma, so the density steps have to be complete before it, including the sediment part
  // if there is one. It needs no nu because U is not among its inputs.
  dispatch("fvcTurbulenceStratification", GpuKernel::turbulence_stratification,
           {bvf2, sigma, dZ, NL, idx2, idx3}, 1, {count}, *count,
           [&] { cpu_turbulence_stratification(bvf2, sigma, dZ, NL, idx2, idx3, *count); });
}

}  // extern "C"
