// Bed levels of the external-mode copy follow the main cell record after a bed change (sediment
// morphology or structures that impose bed levels).
#include <algorithm>

#include "fvc/RAVLEN_FVC.h"
#include "foundation/ravlen_fvc.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {

void fvcell_copy_bathy(fvcell_type::fvcell& target, const fvcell_type::fvcell& source) {
  if (!target.Zb.allocated() || !source.Zb.allocated()) return;
  const int32_t n = static_cast<int32_t>(std::min(source.Zb.size(), target.Zb.size()));
  if (ravlen_fvc::fvckernelactive(4)) {
    const int32_t first = 1;
    fvcVectorCopy(target.Zb.data(), source.Zb.data(), &first, &n);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= n; ++i) target.Zb(i) = source.Zb(i);
}

}  // namespace fvcell_mod
