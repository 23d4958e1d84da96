// The external transport model's category routine.  Its computation is not part of this build:
// the model object refuses the external model VANRIJN04 at construction, so this routine is
// never reached by a run; called directly it leaves every result at zero.
#include <algorithm>

#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

void do_external_vanrijn04(const fvsed_bed&, groups_t, const fvsed_cell&, int32_t, std::span<float> results) {
  std::fill(results.begin(), results.end(), 0.0f);
}

}  // namespace fvsed_mod
