// CPU kernels of the equation of state (density anomaly from one variable, from salinity and
// temperature by the UNESCO equation with or without the layer pressure, and the weight of
// suspended sediment) and of the turbulence closures (horizontal viscosity and diffusivity of
// the faces, shear and buoyancy frequencies and the parametric vertical mixing of the layers).
// Their work items (fvc/items/eos_turb.hpp) are the GPU kernels' too, and the arithmetic comes
// from the headers the host loops use, so all paths give the same bits.
#include "fvc/items/eos_turb.hpp"
#include "fvc/kernels.hpp"
#include "fvc/kernels_run.hpp"

namespace fvc {

// Equation of state ------------------------------------------------------------------------------

void cpu_water_1(float* sigma, const float* U, int32_t stride, int32_t n, int32_t index) {
  // The braces fill the item's fields by position, so the order here must follow the item's
  // declaration. stride, n and index are all int32_t, so swapping two of them still compiles.
  // run_items gets no separate count; n travels inside the item.
  run_items(fvk::water_1{sigma, U, stride, n, index});
}

// isal and itemp are neighbours of the same type, so the compiler can't catch a caller that swaps
// salinity and temperature.
void cpu_water_2345(float* sigma, const float* U, int32_t stride, int32_t n, int32_t isal, int32_t itemp) {
  run_items(fvk::water_2345{sigma, U, stride, n, isal, itemp});
}

// Unlike the other density kernels, this one takes its extent in columns, not as n, and needs NL,
// firstLayer and dZ to deal with the layers in each column.
void cpu_water_6789(float* sigma, const int32_t* NL, const int32_t* firstLayer, const float* U,
                    const float* dZ, int32_t stride, int32_t nColumns, int32_t isal, int32_t itemp) {
  run_items(fvk::water_6789{sigma, NL, firstLayer, U, dZ, stride, nColumns, isal, itemp});
}

// sigma is the only array open to writing here; U and rhos are const inputs.
void cpu_water_sed(float* sigma, const float* U, const float* rhos, int32_t stride, int32_t n) {
  run_items(fvk::water_sed{sigma, U, rhos, stride, n});
}

// Horizontal turbulence ----------------------------------------------------------------------------

void cpu_turbulence_smagv(float* Dv, const float* gradUp, const float* Lsmag, const float* Dv_coef,
                          const float* Dv_limits, const int32_t* idx2, int32_t nu, int32_t count) {
  // The first template flag is false for Dv and true for Ds; the second is true only for the
  // subdepth variants. The two nullptr hold the places of UL and UR, so the second flag must stay
  // false while they are null.
  run_items(fvk::turbulence_smagorinsky<false, false>{Dv, nullptr, nullptr, gradUp, Lsmag, Dv_coef, Dv_limits,
                                                      idx2, nu, count});
}

void cpu_turbulence_smags(float* Ds, const float* gradUp, const float* Lsmag, const float* Ds_coef,
                          const float* Ds_limits, const int32_t* idx2, int32_t nu, int32_t count) {
  run_items(fvk::turbulence_smagorinsky<true, false>{Ds, nullptr, nullptr, gradUp, Lsmag, Ds_coef, Ds_limits,
                                                     idx2, nu, count});
}

void cpu_turbulence_smagv_subdepth(float* Dv, const float* UL, const float* UR, const float* gradUp,
                                   const float* Lsmag, const float* Dv_coef, const float* Dv_limits,
                                   const int32_t* idx2, int32_t nu, int32_t count) {
  // With the second flag true, real UL and UR replace the null pointers. The flags are template
  // arguments, so each of the four combinations is a separate item type chosen at compile time.
  run_items(fvk::turbulence_smagorinsky<false, true>{Dv, UL, UR, gradUp, Lsmag, Dv_coef, Dv_limits, idx2, nu,
                                                     count});
}

void cpu_turbulence_smags_subdepth(float* Ds, const float* UL, const float* UR, const float* gradUp,
                                   const float* Lsmag, const float* Ds_coef, const float* Ds_limits,
                                   const int32_t* idx2, int32_t nu, int32_t count) {
  run_items(fvk::turbulence_smagorinsky<true, true>{Ds, UL, UR, gradUp, Lsmag, Ds_coef, Ds_limits, idx2, nu,
                                                    count});
}

// idx3 and NL come early and in this order, while cpu_turbulence_elder takes NL before idx3 near
// its end. Both are const int32_t*, so a call copied from one to the other needs its arguments
// reordered.
void cpu_turbulence_wuhu(float* Dv, const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR,
                         const float* dZ, const float* bot_rough, const float* Dv_coef,
                         const float* Dv_limits, int32_t nu, int32_t count) {
  run_items(fvk::turbulence_wuhu{Dv, idx3, NL, UL, UR, dZ, bot_rough, Dv_coef, Dv_limits, nu, count});
}

void cpu_turbulence_elder(float* Ds, const float* UL, const float* UR, const float* dZ,
                          const float* bot_rough, const float* Ds_coef, const float* Ds_limits,
                          const int32_t* NL, const int32_t* idx3, int32_t nu, int32_t count) {
  run_items(fvk::turbulence_elder{Ds, UL, UR, dZ, bot_rough, Ds_coef, Ds_limits, NL, idx3, nu, count});
}

// k is passed by value, so one factor holds for the whole call. No coefficient or limit arrays are
// passed.
void cpu_turbulence_warmup(float* Ds, const float* CFL_dx, int32_t count, float k) {
  run_items(fvk::turbulence_warmup{Ds, CFL_dx, count, k});
}

// Vertical turbulence ------------------------------------------------------------------------------

void cpu_turbulence_shear(float* spf2, const float* Uprim, const float* dZ, const int32_t* NL,
                          const int32_t* idx2, const int32_t* idx3, int32_t nu, int32_t count) {
  run_items(fvk::turbulence_shear{spf2, Uprim, dZ, NL, idx2, idx3, nu, count});
}

// sigma is an input here, so the density kernels must have filled it for the current state first.
void cpu_turbulence_stratification(float* bvf2, const float* sigma, const float* dZ, const int32_t* NL,
                                   const int32_t* idx2, const int32_t* idx3, int32_t count) {
  // The literal 0 fills the field before count, for which this function has no parameter. Without
  // it count would slide into that field.
  run_items(fvk::turbulence_stratification{bvf2, sigma, dZ, NL, idx2, idx3, 0, count});
}

// spf2 and bvf2 are read only here and are the outputs of cpu_turbulence_shear and
// cpu_turbulence_stratification, so both must run before this call.
void cpu_turbulence_vert_mix_parametric(float* Nu, const int32_t* NL, const int32_t* idx3, const float* U,
                                        const float* dZ, const float* spf2, const float* bvf2,
                                        const float* utau_s, const float* utau_b, int32_t nu, int32_t count,
                                        int32_t jsal, int32_t jtemp) {
  run_items(fvk::turbulence_vert_mix_parametric{Nu, NL, idx3, U, dZ, spf2, bvf2, utau_s, utau_b, nu, count,
                                                jsal, jtemp});
}

}  // namespace fvc
