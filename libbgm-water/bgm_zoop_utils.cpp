// Grazer limitation helpers.
#include "libbgm-water/bgm_zoop_utils.hpp"

#include <algorithm>

namespace bgm_zoop_utils {

double fprey_limitation(zoops_t zoops, int32_t group, double c) {
  const double k = zoops[static_cast<size_t>(group - 1)].kgrz_zoo;
  // No food is no grazing, also with a half-saturation of 0 (where the ratio would be 0/0).
  if (k + c == 0.0) return 0.0;
  return std::max(c / (k + c), 0.0);
}

double fsalinity_limitation(zoops_t zoops, int32_t group, double s) {
  const zoop_data_t& z = zoops[static_cast<size_t>(group - 1)];
  const double lo = z.smin_zoo, hi = z.smax_zoo, a = z.sint_zoo;
  double f = 1.0;
  if (s < lo) f = 1.0 + (a - 1.0) * (lo - s) * (lo - s) / (lo * lo);
  if (s > hi) f = 1.0 + (a - 1.0) * (s - hi) * (s - hi) / (hi * hi);
  return std::max(f, 0.0);
}

}  // namespace bgm_zoop_utils
