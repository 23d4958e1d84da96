// A single bed column for driving one benthic model by hand: the model is defined from a
// written namelist group, and every registry entry gets one layer value, one sheet value and
// its fluxes, all settable by full name.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bed_test {

class BedColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    bgm_common::reset_for_tests();
    dir = std::filesystem::temp_directory_path() /
          ("bed_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    bgm_common::reset_for_tests();
    std::filesystem::remove_all(dir);
  }
  std::string folder() const { return dir.string() + "/"; }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  /// Defines model `name` from the group text, after sheet variables of the given full names
  /// ("XXX_name") were registered by models earlier in the list; the model record, or null.
  bgm_core::bgm_model_data_t* define(const std::string& name, const std::string& group,
                                     const std::vector<std::string>& earlier_sheets = {}) {
    write("bgm.nml", group);
    const bool no_vel = false;
    bgm_core::bgm_init_core(folder(), &no_vel);
    for (const std::string& full : earlier_sheets) {
      earlier.push_back(std::make_unique<bgm_core::bgm_model_data_t>());
      earlier.back()->bgm_model_prefix = full.substr(0, 3) + " ";
      bgm_core::bgm_set_current_model(earlier.back().get());
      bgm_core::bgm_set_prefix(&earlier.back()->bgm_model_prefix);
      bgm_core::bgm_define_sheet_variable(full.substr(4), "-", full);
      bgm_core::bgm_set_prefix(nullptr);
      bgm_core::bgm_set_current_model(nullptr);
    }
    EXPECT_TRUE(bgm_nml::open_old(222, folder() + "bgm.nml"));
    ::testing::internal::CaptureStdout();
    bgm_common::bgm_define_model(name, 222);
    out = ::testing::internal::GetCapturedStdout();
    bgm_nml::close(222);
    const size_t n = static_cast<size_t>(bgm_core::n_bgm_vars);
    layer.assign(n, 0.0);
    sheet.assign(n, 0.0);
    pel.assign(n, 0.0);
    ben.assign(n, 0.0);
    atm.assign(n, 0.0);
    rip.assign(n, 0.0);
    column.allocate(bgm_core::n_bgm_vars);
    for (int32_t i = 1; i <= bgm_core::n_bgm_vars; ++i) {
      const size_t j = static_cast<size_t>(i - 1);
      bgm_core::bgm_column_t& c = column(i);
      c.cell = {&layer[j], 1, 1};
      c.flux_pel = {&pel[j], 1, 1};
      c.cell_sheet = &sheet[j];
      c.flux_ben = &ben[j];
      c.flux_atm = &atm[j];
      c.flux_rip = &rip[j];
    }
    return bgm_core::model_list;
  }
  int32_t id(const std::string& full) {
    const int32_t i = bgm_core::bgm_find_variable(full);
    EXPECT_GT(i, 0) << full;
    return i;
  }
  double& value(const std::string& full) { return layer[static_cast<size_t>(id(full) - 1)]; }
  double& sheet_of(const std::string& full) { return sheet[static_cast<size_t>(id(full) - 1)]; }
  double flux_ben(const std::string& full) { return ben[static_cast<size_t>(id(full) - 1)]; }
  double flux_pel(const std::string& full) { return pel[static_cast<size_t>(id(full) - 1)]; }
  void clear_fluxes() {
    for (auto* v : {&pel, &ben, &atm, &rip}) v->assign(v->size(), 0.0);
  }

  std::filesystem::path dir;
  std::string out;
  std::vector<double> layer, sheet, pel, ben, atm, rip;
  bgm_core::column_list column;
  std::vector<std::unique_ptr<bgm_core::bgm_model_data_t>> earlier;
};

}  // namespace bed_test
