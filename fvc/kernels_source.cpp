// CPU kernels of the source family: bed, vegetation and surface drag, Coriolis, wave stress,
// tracer settling and decay, water age, sediment exchange, structure sources and relaxation.
// Their work items (fvc/items/source.hpp) are the GPU kernels' too, and the drag laws and the
// bounded sediment exchange come from the header the host loops use, so all paths give the same
// bits.
#include "fvc/items/source.hpp"
#include "fvc/kernels.hpp"
#include "fvc/kernels_run.hpp"

namespace fvc {

// Has the same argument list as the ks law below, so nothing but the chosen kernel tells how
// botRough is read; roughness values for one law must not be given to the other.
void cpu_source_bot_drag_mann(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3,
                              const float* U, const float* botRough, const float* dZ, int32_t nu,
                              int32_t nc2) {
  run_items(fvk::source_bot_drag_mann{Sf, utau_b, NL, idx3, U, botRough, dZ, nu, nc2});
}

void cpu_source_bot_drag_ks(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                            const float* botRough, const float* dZ, int32_t nu, int32_t nc2) {
  run_items(fvk::source_bot_drag_ks{Sf, utau_b, NL, idx3, U, botRough, dZ, nu, nc2});
}

// biodrag is double, unlike the float roughness of the other laws, so the arrays cannot be
// exchanged.
void cpu_source_bot_drag_bio(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                             const double* biodrag, const float* dZ, int32_t nu, int32_t nc2) {
  run_items(fvk::source_bot_drag_bio{Sf, utau_b, NL, idx3, U, biodrag, dZ, nu, nc2});
}

// Takes no NL, unlike the bed laws: columns are stored from the surface down, so idx3 alone finds
// the top layer, while the bed layer also needs the layer count.
void cpu_source_surf_drag_ks(float* S, float* utau_s, const int32_t* idx3, const float* U,
                             const float* surfRough, const float* dZ, int32_t nu, int32_t nc2) {
  run_items(fvk::source_surf_drag_ks{S, utau_s, idx3, U, surfRough, dZ, nu, nc2});
}

void cpu_source_coriolis(float* S, const float* U, const float* dZ, int32_t nu, int32_t nc3) {
  // The null idx2 and fcor select a uniform Coriolis parameter, which can then come only from the
  // kernel constants.
  run_items(fvk::source_coriolis{S, nullptr, U, dZ, nullptr, nu, nc3});
}

void cpu_source_coriolis_sph(float* S, const int32_t* idx2, const float* U, const float* dZ,
                             const float* fcor, int32_t nu, int32_t nc3) {
  // With fcor given, the same item looks its value up through idx2, so all layers of a column
  // share one entry.
  run_items(fvk::source_coriolis{S, idx2, U, dZ, fcor, nu, nc3});
}

void cpu_source_wave_stress(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* wave,
                            int32_t nu, int32_t nc3) {
  // wave is reached through idx2 and dZ belongs to the layer itself, so one entry of wave serves a
  // whole column.
  run_items(fvk::source_wave_stress{S, idx2, U, dZ, wave, nu, nc3});
}

// dt is passed along with the rates because a loss over a step has to be judged against what the
// cell holds.
void cpu_source_scalar_settling_decay_2d(float* S, const float* U, const float* ws, const float* Kd,
                                         int32_t nu, int32_t nc2, float dt) {
  run_items(fvk::source_scalar_settling_decay_2d{S, U, ws, Kd, nu, nc2, dt});
}

// Settling carries material from layer to layer, hence NL and idx3 for the column's extent and dZ
// for the thicknesses, which the 2D version does without.
void cpu_source_scalar_settling_decay_3d(float* S, const int32_t* NL, const int32_t* idx2,
                                         const int32_t* idx3, const float* U, const float* Ukz,
                                         const float* ws, const float* Kd, const float* dZ, int32_t nu,
                                         int32_t nc3, float dt) {
  run_items(fvk::source_scalar_settling_decay_3d{S, NL, idx2, idx3, U, Ukz, ws, Kd, dZ, nu, nc3, dt});
}

// waterAge is an integer array read by the item, while rate is one value for the whole call.
void cpu_source_water_age(float* S, const float* U, const float* dZ, const int32_t* waterAge, float rate,
                          int32_t nu, int32_t count) {
  run_items(fvk::source_water_age{S, U, dZ, waterAge, rate, nu, count});
}

// Writes the water side S and the bed side Sb in one pass, so that both come from the same bounded
// exchange.
void cpu_source_settling_pickup_2d(float* S, float* Sb, const float* U, const float* ws,
                                   const float* depfactor, const float* pickup, int32_t nu, int32_t nc2,
                                   float dt) {
  run_items(fvk::source_settling_pickup_2d{S, Sb, U, ws, depfactor, pickup, nu, nc2, dt});
}

void cpu_source_settling_pickup_3d(float* S, float* Sb, const int32_t* NL, const int32_t* idx3,
                                   const float* U, const float* ws, const float* depfactor,
                                   const float* pickup, const float* dZ, int32_t nu, int32_t nc2, float dt) {
  // Runs over nc2 columns, not cells, since the exchange with the bed takes place once per column.
  run_items(fvk::source_settling_pickup_3d{S, Sb, NL, idx3, U, ws, depfactor, pickup, dZ, nu, nc2, dt});
}

// count is the length of the cols list, not a cell count. Items run one after another, so a column
// listed twice cannot race here.
void cpu_source_struct_2d(float* S, const int32_t* NL, const int32_t* idx3, const float* U, const float* dZ,
                          const int32_t* cols, const float* Q, int32_t nu, int32_t count) {
  run_items(fvk::source_struct_2d{S, NL, idx3, U, dZ, cols, Q, nu, count});
}

// Unlike the 2D version it gets neither U nor dZ, so the sources can follow only from Q.
void cpu_source_struct_3d(float* S, const int32_t* NL, const int32_t* idx3, const int32_t* cols,
                          const float* Q, int32_t nu, int32_t count) {
  run_items(fvk::source_struct_3d{S, NL, idx3, cols, Q, nu, count});
}

// Takes U and Uprim together, so Uprim must have been computed from the current U. relaxStat is a
// float array, not an integer flag.
void cpu_source_uprim_relax(float* S, const int32_t* idx2, const int32_t* idx3, const float* U,
                            const float* Uprim, const float* target, const float* dZ, const float* relaxDt,
                            const float* relaxStat, int32_t nu, int32_t nc3) {
  run_items(fvk::source_uprim_relax{S, idx2, idx3, U, Uprim, target, dZ, relaxDt, relaxStat, nu, nc3});
}

}  // namespace fvc
