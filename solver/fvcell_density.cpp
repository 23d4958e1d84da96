// Density of every layer cell by the equation of state, checked for values that are not numbers.
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_mod.hpp"
#include "solver/fvwater_mod.hpp"

namespace fvcell_mod {

void fvcell_density(fvcell_type::fvcell& cell, const fv::farray<float>& rhos) {
  if (!cell.sigma.allocated()) return;
  // the ghost columns get a density too: the face pressure reads it across open boundaries
  fvwater_mod::fvwater_eqstate(cell.sigma, cell.U, cell.NC2 + cell.NG2, cell.idx3, cell.NL, cell.dZ, rhos);
  const int32_t nc3 = cell.NC3;
  if (ravlen_fvc::fvckernelactive(9)) {
    // the library searches its own copy, so the densities need not come back to the host
    static int32_t found;  // shared by the team
    const int32_t one = 1;
#pragma omp single
    {
      fvcVectorHasNaNs(cell.sigma.data(), &one, &nc3, &found);
      if (found >= 1) {
        fverror_mod::fverr("fvcell_density",
                           "NaN detected in density field in cell " + gen_string::int2str_s(cell.idx2(found)));
      }
    }
    return;
  }
  // The smallest bad layer cell is named, whatever the number of threads.
  static int32_t first;  // shared by the team
#pragma omp single
  first = nc3 + 1;
#pragma omp for schedule(static) reduction(min : first)
  for (int32_t k = 1; k <= nc3; ++k) {
    if (std::isnan(cell.sigma(k))) first = std::min(first, k);
  }
#pragma omp single
  {
    if (first <= nc3) {
      fverror_mod::fverr("fvcell_density",
                         "NaN detected in density field in cell " + gen_string::int2str_s(cell.idx2(first)));
    }
  }
}

}  // namespace fvcell_mod
