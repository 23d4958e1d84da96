// The host's declaration of the water-quality library's classes (WATER QUALITY MODEL == RAVLEN).
// The library supplies their operations through its exported entry points; this build does not
// link the library, so every operation but initialise reports that the model is not available.
#pragma once

#include "wq_coupling/ravlenfv_wq_unavailable.hpp"

namespace ravlenfv_wq {

/// Message of every operation of this build.
inline constexpr std::string_view not_available =
    "WATER QUALITY MODEL == RAVLEN is not available in this build (the water quality library is not part of "
    "it)";

class fvwq_ctrl_ravlen final : public ravlenfv_wq_unavailable::control<not_available> {};

class fvwq_ravlen final : public ravlenfv_wq_unavailable::model<not_available> {
 public:
  bool init = false;  ///< the library's construct has run
};

}  // namespace ravlenfv_wq
