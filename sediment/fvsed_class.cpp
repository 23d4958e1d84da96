// The run's sediment control handle.
#include "sediment/fvsed_class.hpp"

namespace fvsed_class {

fvsed_ctrl_* ctrl = nullptr;

}  // namespace fvsed_class
