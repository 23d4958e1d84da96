// Prey and salinity limitation of the grazers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace bgm_zoop_utils {

/// The grazing and salinity parameters of a zooplankton group that the helpers read; the
/// zooplankton model keeps its further parameters beside them.
struct zoop_param_t {
  double kgrz_zoo = 0;  ///< grazing half-saturation [mmol C m-3]
  double smin_zoo = 0, smax_zoo = 0;  ///< tolerated salinity range
  double sint_zoo = 0;  ///< factor at salinity 0 and at twice smax_zoo
};

struct zoop_data_t : zoop_param_t {
  std::array<int32_t, 10> id_prey{}, id_phyin{}, id_phyip{};
};

using zoops_t = std::span<const zoop_data_t>;

double fprey_limitation(zoops_t zoops, int32_t group, double c);
double fsalinity_limitation(zoops_t zoops, int32_t group, double s);

}  // namespace bgm_zoop_utils
