// The steps after the second pass: settings that depend on several keys, the sub-model control
// files and the final checks.
//
// In order: the thread count of a GPU run; the plot-control output without GIS support; the
// sediment control file; the particle-tracking control file; the water-quality control object
// and its control file; the inactive materials; the 3D vertical-mixing warning; the closing log
// line.  This build has no sediment, particle-tracking or water-quality control objects and does
// not read the blocks and keys those steps depend on (they are refused on their lines), so only
// the first and the last step run here.
#include "control/fvctrl_mod.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/fvlog_mod.hpp"

namespace fvctrl_reader {

void after_reading(reader& r) {
  // A GPU run keeps one thread on the host.
  if (r.ctrl.hardware_target == 1) fvctrl_mod::fvctrl_omp_set_num_threads(1);
  fvlog_mod::message("Successfully processed input control files.", "(/a/)");
}

}  // namespace fvctrl_reader
