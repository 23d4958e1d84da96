// Fixture and helpers of the utility-library tests: a fresh older file layer for every test,
// standard output captured, standard input fed from a text, and gfortran as the number oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tests/test_util.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"

namespace utiltest {

/// Standard input as the given text (or at its end when empty).
inline void feed_stdin(const testutil::TempDir& dir, const std::string& text) {
  const std::string path = dir.file("stdin.txt");
  testutil::write_file(path, text);
  if (!std::freopen(path.c_str(), "r", stdin)) ADD_FAILURE() << "cannot redirect standard input";
  std::cin.clear();
}

inline void stdin_at_end() {
  if (!std::freopen("/dev/null", "r", stdin)) ADD_FAILURE() << "cannot redirect standard input";
  std::cin.clear();
}

/// Every test starts with the older file layer as GIS start-up leaves it: enters(1000), echo on,
/// message buffers and counters cleared, no unit open and standard input at its end.
class UtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entex_io::reset_for_tests();
    enters(1000);
    entex.echo_files = true;
    entex.copy_inputs = false;
    entex.copy_root.clear();
    dmessages_mod::dmessageclear();
    dmessages_mod::dmessageresetcounters();
    dmessages_mod::nlf = 0;
    dmessages_mod::dm_csv_f = 0;
    stdin_at_end();
  }
  void TearDown() override {
    entex_io::reset_for_tests();
    stdin_at_end();
  }

  /// Standard output written while f runs.
  template <typename F>
  std::string output_of(F&& f) {
    std::cout << std::flush;
    ::testing::internal::CaptureStdout();
    f();
    std::cout << std::flush;
    return ::testing::internal::GetCapturedStdout();
  }

  testutil::TempDir dir_;
};

/// Run f where a death test runs it, with standard output going to the file out (to be read
/// after the child has ended) and standard input from the text.
template <typename F>
void in_child(const std::string& out, const testutil::TempDir& dir, const std::string& input, F&& f) {
  if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
  feed_stdin(dir, input);
  f();
}

/// Compile and run a Fortran program in dir; its standard output, split into lines.
inline ::testing::AssertionResult run_fortran(const testutil::TempDir& dir, const std::string& source,
                                              std::vector<std::string>& lines) {
  std::string log;
  if (testutil::run("command -v gfortran", &log) != 0)
    return ::testing::AssertionFailure() << "gfortran is not on PATH: it is the reference of these tests";
  testutil::write_file(dir.file("oracle.f90"), source);
  if (testutil::run("cd '" + dir.path() + "' && gfortran -O0 -ffree-line-length-none oracle.f90 -o oracle", &log) != 0)
    return ::testing::AssertionFailure() << "gfortran failed:\n" << log;
  std::string out;
  if (testutil::run("cd '" + dir.path() + "' && ./oracle", &out) != 0)
    return ::testing::AssertionFailure() << "the Fortran program failed:\n" << out;
  lines.clear();
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return ::testing::AssertionSuccess();
}

}  // namespace utiltest
