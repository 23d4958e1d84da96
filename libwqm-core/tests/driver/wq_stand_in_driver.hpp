// A stand-in for the biogeochemistry's column driver, linked into these tests only: it records
// what the library hands it and lets a test play the water-quality step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/farray.hpp"
#include "libwqm-core/fvwq_column_driver.hpp"

namespace stand_in {

struct driver_state {
  int32_t namlst = 0;
  std::string dname;
  int32_t del_nmls = -1;
  int32_t init_status = 0;        ///< status the model initialisation returns
  bool write_report = false;      ///< write "tmp.tmp" as the phytoplankton definition does
  fv::farray<double, 2>* cc = nullptr;
  fv::farray<double, 2>* diag = nullptr;
  double dt = 0.0;
  fv_wq::env_links env{};
  int cleaned = 0;
  /// The step: sees cc and diag in molar units and writes them.
  std::function<void(fv::farray<double, 2>& cc, fv::farray<double, 2>& diag)> step;
};

extern driver_state driver;

}  // namespace stand_in
