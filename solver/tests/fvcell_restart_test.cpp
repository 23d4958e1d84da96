// Hydrodynamic restart files: names, sizes against the layout, a bit-for-bit round trip, the
// checks of a file read back (length against its header, cell counts, time, variable counts),
// the turbulence file, and a failed write that leaves the previous restart intact.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "foundation/fvlog_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

class Restart : public CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    fvglobal_mod::fvc = "estuary";
    fvglobal_mod::t = 0.0;
  }
  void TearDown() override {
    fvglobal_mod::t = 0.0;
    fvglobal_mod::vert_mix_mod = 0;
    CellTest::TearDown();
  }
  /// A record of nc2 columns of nl layers (no ghosts) with nu variables, filled with values
  /// that differ in every bit position that matters.
  void make(fvcell_type::fvcell& c, int32_t nc2, int32_t nl, int32_t ntrace, uint32_t seed = 1u) {
    ctrl.ntrace = ntrace;
    fvglobal_mod::fvinitparams(ctrl);
    fvcell_mod::fvcell_construct(c, {nc2, nc2 * nl}, {0, 0}, fvglobal_mod::nu, 1, ctrl);
    for (int32_t i = 1; i <= nc2; ++i) {
      c.idx3(i) = (i - 1) * nl + 1;
      c.NL(i) = nl;
      c.Zb(i) = -1.0f - 0.37f * static_cast<float>(i) * static_cast<float>(seed);
    }
    uint32_t s = seed;
    for (float& v : c.U) {
      s = s * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(s)) * 1e-9f;
    }
    // depths are not negative (a restart holding one is refused)
    for (int32_t k = 1; k <= c.NC3; ++k) c.U(1, k) = 0.5f + std::fabs(c.U(1, k));
    const auto fill = [&s](auto& a) {
      for (float& v : a) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) * 1e-7f;
      }
    };
    fill(c.zface.ext_turb1);
    fill(c.zface.ext_turb2);
    fill(c.zface.ext_turb3);
    fill(c.zface.Nu);
  }
  static bool same_bits(const float* a, const float* b, int64_t n) {
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
  }
  static uintmax_t size_of(const std::string& f) { return std::filesystem::file_size(f); }
};

TEST_F(Restart, FileIsNamedAfterTheRunAndTheTimeAndHoldsExactlyTheLayout) {
  make(cell, 7, 1, 2);
  fvglobal_mod::t = 0.5 * 3600.0;
  EXPECT_EQ(fvcell_mod::restart_file_name(false), dir.path() + "/estuary_0.500000.rst");
  EXPECT_EQ(fvcell_mod::restart_file_name(true), dir.path() + "/estuary.rst");
  fvglobal_mod::t = 36.0 * 3600.0;
  fvcell_mod::fvcell_write_restart(cell, false);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string f = dir.path() + "/estuary_36.000000.rst";
  ASSERT_TRUE(std::filesystem::exists(f));
  EXPECT_EQ(size_of(f), 20u + 4u * 7u + 4u * 5u * 7u);  // NU = 5
  EXPECT_FALSE(std::filesystem::exists(f + ".tmp"));
  // the header as raw bytes
  const std::string bytes = testutil::read_file(f);
  double t;
  int32_t counts[3];
  std::memcpy(&t, bytes.data(), 8);
  std::memcpy(counts, bytes.data() + 8, 12);
  EXPECT_EQ(t, 36.0 * 3600.0);
  EXPECT_EQ(counts[0], 7);
  EXPECT_EQ(counts[1], 7);
  EXPECT_EQ(counts[2], 5);
  EXPECT_TRUE(same_bits(reinterpret_cast<const float*>(bytes.data() + 20), cell.Zb.data(), 7));
}

TEST_F(Restart, RoundTripRestoresTimeBedAndStateBitForBit) {
  make(cell, 9, 3, 1, 11u);
  fvglobal_mod::t = 7200.0;
  fvcell_mod::fvcell_write_restart(cell, true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvcell_type::fvcell back;
  make(back, 9, 3, 1, 99u);
  fvglobal_mod::t = 3600.0;  // the start time of the new run
  fvcell_mod::fvcell_read_restart(back, dir.path() + "/estuary.rst", true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(fvglobal_mod::t, 7200.0);
  EXPECT_TRUE(same_bits(back.Zb.data(), cell.Zb.data(), 9));
  EXPECT_TRUE(same_bits(back.U.data(), cell.U.data(), int64_t{cell.NU} * cell.NC3));
  // a file time equal to the start time is accepted; an earlier one is refused
  fvcell_mod::fvcell_read_restart(back, dir.path() + "/estuary.rst", true);
  EXPECT_FALSE(fverror_mod::errstat);
  fvglobal_mod::t = 7200.5;
  fvcell_mod::fvcell_read_restart(back, dir.path() + "/estuary.rst", true);
  EXPECT_EQ(err(), "Restart file time must be after specified start time.");
}

TEST_F(Restart, FileWhoseLengthDoesNotMatchItsHeaderIsRefusedBeforeAnythingIsRead) {
  make(cell, 4, 1, 0);
  fvcell_mod::fvcell_write_restart(cell, true);
  const std::string f = dir.path() + "/estuary.rst";
  std::string bytes = testutil::read_file(f);
  struct variant {
    const char* name;
    std::string content;
  };
  std::string huge = bytes;
  const int32_t big = 2000000000;
  std::memcpy(huge.data() + 12, &big, 4);  // a header claiming two billion layer cells
  fvcell_type::fvcell back;
  make(back, 4, 1, 0, 5u);
  const fv::farray<float, 2> before = back.U;
  // a file of this model's counts cut short or grown: its sizes
  const std::string file = dir.file("bad.rst");
  for (const variant& v :
       {variant{"truncated", bytes.substr(0, bytes.size() - 4)}, variant{"too long", bytes + "xxxx"}}) {
    fverror_mod::reset_for_tests();
    testutil::write_file(file, v.content);
    fvcell_mod::fvcell_read_restart(back, file, false);
    EXPECT_EQ(err(), v.content.size() < bytes.size()
                         ? "Restart file " + file +
                               " is cut short: it holds 80 bytes, where its header (4 columns, 4 "
                               "cells of 3 variables) asks for 84"
                         : "Restart file " + file +
                               " is damaged: it holds 88 bytes, more than the 84 its header (4 "
                               "columns, 4 cells of 3 variables) asks for")
        << v.name;
    EXPECT_TRUE(same_bits(back.U.data(), before.data(), before.size())) << v.name;
  }
  for (const variant& v : {variant{"header only", bytes.substr(0, 12)}, variant{"huge counts", huge},
                           variant{"a NetCDF file", "CDF\x01" + std::string(200, '\0')}}) {
    fverror_mod::reset_for_tests();
    testutil::write_file(file, v.content);
    fvcell_mod::fvcell_read_restart(back, file, false);
    // the file named, and what it is not
    EXPECT_EQ(
        err(),
        "restart file incompatible with geometry file: " + file + " (" + std::to_string(v.content.size()) +
            " bytes) is not a restart file of this program, whose header gives the time and the numbers "
            "of cells and variables the rest of the file holds")
        << v.name;
    EXPECT_TRUE(same_bits(back.U.data(), before.data(), before.size())) << v.name;
    EXPECT_FALSE(fvfile_mod::is_open(101)) << v.name;
  }
  // other layering of the same columns
  fverror_mod::reset_for_tests();
  fvcell_type::fvcell layered;
  make(layered, 4, 2, 0);
  fvcell_mod::fvcell_read_restart(layered, f, false);
  EXPECT_EQ(err(), "restart file incompatible with geometry file: " + f + " holds 4 2D and 4 3D cells, the model 4 and 8");
}

TEST_F(Restart, AModelWithAnExtraTracerTakesTheFilesVariablesAndKeepsItsOwnDefault) {
  make(cell, 3, 1, 1);
  fvcell_mod::fvcell_write_restart(cell, true);
  fvcell_type::fvcell more;
  make(more, 3, 1, 2, 3u);
  for (int32_t c = 1; c <= 3; ++c) more.U(5, c) = 42.0f;
  fvcell_mod::fvcell_read_restart(more, dir.path() + "/estuary.rst", false);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(fverror_mod::nwarn.load(), 1);
  for (int32_t c = 1; c <= 3; ++c) {
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(more.U(k, c), cell.U(k, c));
    EXPECT_EQ(more.U(5, c), 42.0f);
  }
}

TEST_F(Restart, TurbulenceFileFollowsTheRestartNameAndRoundTrips) {
  fvglobal_mod::vert_mix_mod = 2;
  // a log folder whose own name holds ".rst": only the final suffix is replaced
  fvlog_mod::logdir = dir.path() + "/run.rst.d";
  std::filesystem::create_directory(fvlog_mod::logdir);
  make(cell, 5, 3, 1, 21u);
  fvcell_mod::fvcell_write_restart(cell, true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string f = fvlog_mod::logdir + "/estuary.rst", tf = fvlog_mod::logdir + "/estuary_turb.rst";
  EXPECT_EQ(fvcell_mod::turb_restart_file_name(f), tf);
  const int32_t nf = cell.zface.NF, nu = cell.NU;
  ASSERT_TRUE(std::filesystem::exists(tf));
  EXPECT_EQ(size_of(tf), static_cast<uintmax_t>(16 + 4 * nf * (nu + 2)));
  fvcell_type::fvcell back;
  make(back, 5, 3, 1, 77u);
  fvcell_mod::fvcell_read_restart(back, f, false);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_TRUE(same_bits(back.zface.ext_turb2.data(), cell.zface.ext_turb2.data(), nf));
  EXPECT_TRUE(same_bits(back.zface.Nu.data(), cell.zface.Nu.data(), int64_t{nu - 1} * nf));
  // a model with one more variable: its Nu row copies the file's last row
  fvcell_type::fvcell more;
  make(more, 5, 3, 2, 5u);
  fvcell_mod::fvcell_read_restart(more, f, false);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t j = 1; j <= nf; ++j) EXPECT_EQ(more.zface.Nu(nu + 1, j), cell.zface.Nu(nu, j));
  // no turbulence file: a warning, and the run goes on
  std::filesystem::remove(tf);
  const int32_t warned = fverror_mod::nwarn.load();
  fvcell_mod::fvcell_read_restart(back, f, false);
  EXPECT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(fverror_mod::nwarn.load(), warned + 1);
}

TEST_F(Restart, AWriteThatFailsHalfwayLeavesThePreviousRestartIntact) {
  make(cell, 4000, 1, 2, 3u);
  fvcell_mod::fvcell_write_restart(cell, true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string f = dir.path() + "/estuary.rst";
  const std::string good = testutil::read_file(f);
  for (float& v : cell.U) v = -v;
  // a file-size limit far below the file: the system refuses the writes past it
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = old;
  low.rlim_cur = 16384;
  setrlimit(RLIMIT_FSIZE, &low);
  fvcell_mod::fvcell_write_restart(cell, true);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(err().rfind("error writing restart file ", 0), 0u) << err();
  EXPECT_EQ(testutil::read_file(f), good);
  EXPECT_FALSE(std::filesystem::exists(f + ".tmp"));
}

}  // namespace
