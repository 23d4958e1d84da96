// The run's water-quality control handle.
#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace ravlenfv_wq_api {

fvwq_ctrl_class* WQ_CTRL = nullptr;

}  // namespace ravlenfv_wq_api
