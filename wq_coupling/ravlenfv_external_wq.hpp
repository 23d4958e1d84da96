// The host's declaration of the external water-quality plug-in's classes (WATER QUALITY MODEL ==
// EXTERNAL).  The plug-in supplies their operations through its entry points; this build does
// not link the plug-in, so every operation but initialise reports that the model is not
// available.
#pragma once

#include "wq_coupling/ravlenfv_wq_unavailable.hpp"

namespace ravlenfv_external_wq {

/// Message of every operation of this build.
inline constexpr std::string_view not_available =
    "WATER QUALITY MODEL == EXTERNAL is not available in this build (the external water quality plug-in is "
    "not part of it)";

class fvwq_ctrl_external final : public ravlenfv_wq_unavailable::control<not_available> {};

class fvwq_external final : public ravlenfv_wq_unavailable::model<not_available> {};

}  // namespace ravlenfv_external_wq
