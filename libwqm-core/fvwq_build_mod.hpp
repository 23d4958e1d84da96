// Build stamp of the water-quality library, printed in its log banner and its configuration
// report.
#pragma once

#include <string_view>

namespace fvwq_build_mod {

inline constexpr std::string_view build_version = "2022.0.01";  ///< 20-character field
inline constexpr std::string_view build_date = "27/10/2022 12:00";  ///< 20-character field

}  // namespace fvwq_build_mod
