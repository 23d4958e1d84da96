// The host arrays the column driver keeps views of, shared by its set-up and its step.
// Internal to the driver.
#pragma once

#include "libwqm-core/fvwq_column_driver.hpp"

namespace fv_wq::detail {

struct host_views {
  fv::farray<double, 2>* cc = nullptr;
  fv::farray<double, 2>* cc_diag = nullptr;
  fv::farray<int32_t>* surf_map = nullptr;
  fv::farray<int32_t>* benth_map = nullptr;
  env_links env{};
};

extern host_views host;

}  // namespace fv_wq::detail
