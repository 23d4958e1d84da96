// The run's particle-tracking control handle.
#include "particles/fvptm_class.hpp"

namespace fvptm_class {

fvptm_ctrl_* ctrl = nullptr;

}  // namespace fvptm_class
