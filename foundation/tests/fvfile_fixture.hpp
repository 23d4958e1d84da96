// Fixture of the file-unit and CSV tests: a fresh folder as the control file's folder, a run log
// in it, and clean unit and error state before and after each case.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "test_util.hpp"

class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fvfile_mod::reset_for_tests();
    fvlog_mod::closelog();
    fverror_mod::reset_for_tests();
    fvlog_mod::openlog(dir_.file("run.fvc"), dir_.path() + "/", "run");
    ASSERT_TRUE(fvlog_mod::log_is_open());
    fvglobal_mod::set_path(dir_.path() + "/");
    testing::internal::CaptureStderr();  // warnings
  }
  void TearDown() override {
    if (!stderr_taken_) testing::internal::GetCapturedStderr();
    fvfile_mod::reset_for_tests();
    fvlog_mod::closelog();
    fverror_mod::reset_for_tests();
    fvglobal_mod::set_path("");
  }
  /// Everything the run log holds so far.
  std::string log() const { return testutil::read_file(dir_.file("run.log")); }
  /// The warnings and error reports written so far (ends the capture).
  std::string warnings() {
    stderr_taken_ = true;
    return testing::internal::GetCapturedStderr();
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void write(const std::string& name, const std::string& text) const {
    testutil::write_file(dir_.file(name), text);
  }

  testutil::TempDir dir_;
  bool stderr_taken_ = false;
};
