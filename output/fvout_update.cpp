// Per-step output update: the TRANSPORT outputs' time integrals of the face fluxes and the
// running statistics.
#include <algorithm>

#include "fvc/RAVLEN_FVC.h"
#include "output/fvout_mod.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

void update_transport(fvout_type::fvout& out, float dt, const fvface_type::fvface& face) {
  // With the GPU setting the newest fluxes may be on the device; every thread pulls for its own
  // device row.  The pull refreshes the host copy of the face record, which is why it is written.
  fvcPullFieldR(const_cast<float*>(face.FiL.data()));
  fv::farray<float>& sum = out.data1d(1).dat;
  fv::farray<float>& tsum = out.data1d(2).dat;
  const int32_t nf = static_cast<int32_t>(std::min<int64_t>(face.NF3, sum.extent()));
#pragma omp for schedule(static) nowait
  for (int32_t j = 1; j <= nf; ++j) sum(j) = face.FiL(1, j) * dt + sum(j);
  // The single section's closing barrier also ends the face loop above.
#pragma omp single
  {
    for (float& t : tsum) t = t + dt;
  }
}

void fvout_update(fv::farray<fvout_type::fvout>& outputs, float dt, const model_state& state) {
  if (!outputs.allocated()) return;
  for (int64_t i = 1; i <= outputs.extent(); ++i) {
    fvout_type::fvout& out = outputs(i);
    if (out.type == fvout_type::TRANSPORT && out.data1d.allocated() && out.data1d.extent() >= 2 &&
        state.face != nullptr) {
      update_transport(out, dt, *state.face);
    }
    // Every thread calls: the update pulls the cell state on every thread's device row.
    if (out.stats.allocated()) update_statistics(out, state);
  }
}

}  // namespace fvout_mod
