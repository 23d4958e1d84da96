// The library's control construction, model construction, water-quality step and destruction
// with a stand-in column driver, and the program bound to the built library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "libwqm-core/fvwq_model.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"
#include "libwqm-core/tests/wq_host_log.hpp"
#include "libwqm-core/tests/wq_work_dir.hpp"
#include "wq_stand_in_driver.hpp"

namespace {

namespace fs = std::filesystem;
using ravlenfv_wq::fvwq_ravlen;
using ravlenfv_wq_api::fvwq_ctrl_class;
using stand_in::driver;

// A file that can't be opened gives an empty text, so a missing log shows up as a missing line and
// not as an error here.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// The line end that closes the text adds no empty line, but a blank line before it is kept. The
// list of output names below ends in such a blank line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
// Matches whole lines, leading blanks included, so a message embedded in a longer line does not
// count.
bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text))
    if (l == line) return true;
  return false;
}

const std::string do_file = "SIMULATION CLASS == DO\nWQ DT == 600\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n";
const std::string inorganics_file =
    "SIMULATION CLASS == INORGANICS\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\nPHYTO MODEL == BASIC, GRN\n"
    "END PHYTO MODEL\n";

// The library's control object, fresh for each test, and the run's folder as working folder.
class WqLibraryRun : public wq_test::WorkDir {
 protected:
  void SetUp() override {
    // The control object is a global of the library. Without this reset, the units, time format
    // and model of one test would carry over to the next, and the same goes for the driver's
    // recorded calls and its step function.
    RWQ_CTRL = ravlenfv_wq::fvwq_ctrl_ravlen{};
    driver = stand_in::driver_state{};
    WorkDir::SetUp();
    fs::create_directories("wq");
  }
  // Check and construct the control object on a control file; the status of the construct.
  int32_t configure(const std::string& text, int32_t tform = 0, double tzero = 0.0) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the check opens the file.
    std::ofstream("wq/wq.fvc") << text;
    handle = nullptr;
    // The library sets the handle to its own control object, which is why the tests can look at
    // RWQ_CTRL directly after working through the handle.
    FVWQ_CTRL_INITIALISE_RAVLEN(&handle);
    int32_t st = 0;
    ::testing::internal::CaptureStdout();
    handle->check("wq/wq.fvc", st, msg);
    // The construct runs only on a file that passed the check, so the returned status and msg
    // belong to the first step that failed.
    if (st == 0) handle->construct("wq/wq.fvc", "run", tform, tzero, {}, st, msg);
    ::testing::internal::GetCapturedStdout();
    return st;
  }
  // The coupling record as the host sizes it, with nc3 cells in one layer each.
  std::unique_ptr<fvwq_ravlen> record(int32_t nc3) {
    // The driver keeps the addresses of this record's arrays, so the record lives on the heap and
    // must stay in place as long as steps are run.
    auto w = std::make_unique<fvwq_ravlen>();
    w->nc2 = w->nc3 = nc3;
    // The sizes come from the control object, so configure has to run before this.
    w->nwat = handle->nwat;
    w->ndiag = handle->ndiag;
    w->dt_update = 600.0;
    w->names.allocate(w->nwat);
    w->ben_names.allocate(0);
    w->diag_names.allocate(w->ndiag);
    w->cc.allocate(w->nwat, nc3);
    w->diag.allocate(w->ndiag, nc3);
    w->mat_id.allocate(1, nc3);
    // Each cell gets material 1, which the control files used here don't mention, so the default
    // material applies.
    w->mat_id.fill(1);
    return w;
  }
  // Returns what was printed to the screen; the status comes back through st and the message
  // through msg. The update helper works the same way.
  std::string construct(fvwq_ravlen& w, int32_t& st) {
    ::testing::internal::CaptureStdout();
    w.construct(st, msg);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string update(fvwq_ravlen& w, int32_t& st) {
    ::testing::internal::CaptureStdout();
    w.update(st, msg);
    return ::testing::internal::GetCapturedStdout();
  }
  // The library's log stands beside the control file and takes its base name.
  std::string log() const { return read_file(dir / "wq" / "wq.fvwqlog"); }

  fvwq_ctrl_class* handle = nullptr;
  std::string msg;
};

TEST_F(WqLibraryRun, TheControlConstructionCreatesTheModelsCollatesTheirReportAndActivates) {
  driver.write_report = true;
  ASSERT_EQ(configure(inorganics_file, 1, 86400.0), 0) << msg;
  EXPECT_TRUE(handle->isactivated);
  EXPECT_EQ(RWQ_CTRL.tform_fv, 1);
  EXPECT_EQ(RWQ_CTRL.tzero_fv, 86400.0);
  EXPECT_EQ(driver.namlst, 222);
  EXPECT_EQ(driver.dname, "wq/");
  // The request to delete the configuration is handed on to the driver; the construct itself
  // leaves bgm.nml in place, as the next line shows.
  EXPECT_EQ(driver.del_nmls, 1);
  EXPECT_TRUE(fs::exists("wq/bgm.nml"));
  EXPECT_FALSE(fs::exists("wq/tmp.tmp"));
  EXPECT_TRUE(has_line(log(), " GRN kTn aTn bTn"));
  EXPECT_TRUE(has_line(log(), "END OF WATER QUALITY MODEL CONFIGURATION"));
  // The log is closed between the two constructions. The model construction opens it again and
  // then keeps it open for the steps.
  EXPECT_FALSE(ravlenfv_wq::log_is_open());
}

TEST_F(WqLibraryRun, AFailedModelInitialisationLeavesTheControlObjectInactive) {
  // The driver's own status is returned unchanged, while the message is the library's.
  driver.init_status = -17;
  EXPECT_EQ(configure(do_file), -17);
  EXPECT_EQ(msg, "INITIALISATION OF RAVLEN WQ CORE ROUTINES FAILED");
  EXPECT_FALSE(handle->isactivated);
  auto w = record(2);
  int32_t st = 0;
  construct(*w, st);
  // The model construction checks the control object first and refuses with its own status,
  // leaving init false.
  EXPECT_EQ(st, -19);
  EXPECT_EQ(msg, "ERROR: water quality control object not initialised");
  EXPECT_FALSE(w->init);
}

TEST_F(WqLibraryRun, TheModelConstructionNamesTheOutputsAndHandsTheArraysToTheDriver) {
  ASSERT_EQ(configure(do_file), 0) << msg;
  // A record whose arrays were never allocated: the construction reports it and does not touch
  // them.
  auto missing = std::make_unique<fvwq_ravlen>();
  int32_t st = 0;
  construct(*missing, st);
  EXPECT_EQ(st, -20);
  EXPECT_EQ(msg, "ERROR: water quality variables not associated");

  auto w = record(3);
  const std::string screen = construct(*w, st);
  ASSERT_EQ(st, 0) << msg;
  EXPECT_TRUE(w->init);
  // The stored names carry no prefix; the "WQ_" and "WQ_DIAG_" seen on the screen are added when
  // the names are printed.
  EXPECT_EQ(w->names(1), "DISS_OXYGEN_MG_L");
  const std::vector<std::string> diags = {"INPUT_O2_SED_FLUX_MG_M2_D", "O2_SAT_PCT", "ACTUAL_O2_SED_FLUX_MG_M2_D",
                                          "O2_ATMOS_EXCHANGE_MG_M2_D"};
  EXPECT_EQ(std::vector<std::string>(w->diag_names.begin(), w->diag_names.end()), diags);
  const std::vector<std::string> shown = {"Computed variable output names:",
                                          "    WQ_DISS_OXYGEN_MG_L",
                                          "",
                                          "Computed diagnostic variable output names:",
                                          "    WQ_DIAG_INPUT_O2_SED_FLUX_MG_M2_D",
                                          "    WQ_DIAG_O2_SAT_PCT",
                                          "    WQ_DIAG_ACTUAL_O2_SED_FLUX_MG_M2_D",
                                          "    WQ_DIAG_O2_ATMOS_EXCHANGE_MG_M2_D",
                                          ""};
  // The materials check comes first (a file without MATERIAL blocks: no materials specified).
  const std::vector<std::string> got = lines_of(screen);
  EXPECT_EQ(got.front(), "Checking materials...");
  // Has to hold before the next line steps back from the end by that many lines, which would
  // otherwise start ahead of the first one.
  ASSERT_GE(got.size(), shown.size());
  EXPECT_EQ(std::vector<std::string>(got.end() - static_cast<long>(shown.size()), got.end()), shown);
  // The driver works on the host's own arrays, not on copies, so what a step writes is at once in
  // the record.
  EXPECT_EQ(driver.cc, &w->cc);
  EXPECT_EQ(driver.diag, &w->diag);
  EXPECT_EQ(driver.dt, 600.0);
  EXPECT_EQ(driver.env.biodrag, &w->biodrag);
  EXPECT_EQ(driver.env.mat_id, &w->mat_id);
  EXPECT_TRUE(ravlenfv_wq::log_is_open());  // open from here on
  EXPECT_TRUE(has_line(log(), "WATER QUALITY MODEL INITIALISATION"));
  EXPECT_EQ(screen.find("WATER QUALITY MODEL INITIALISATION"), std::string::npos);  // log only
}

TEST_F(WqLibraryRun, MolarUnitsNameTheOutputsInTheMolarSystem) {
  // No oxygen block is given, yet class DO still has its oxygen variable. The units change the
  // ending of the names, except for a percentage, which reads the same in both systems.
  ASSERT_EQ(configure("SIMULATION CLASS == DO\nWQ UNITS == MMM\n"), 0) << msg;
  auto w = record(1);
  int32_t st = 0;
  construct(*w, st);
  EXPECT_EQ(w->names(1), "DISS_OXYGEN_MM_M3");
  EXPECT_EQ(w->diag_names(2), "O2_SAT_PCT");
}

TEST(WqMaterialsCheck, ReportsRepeatedExcessAndMissingMaterials) {
  struct row {
    // The material ids of the control file, with repeats, and those of the mesh cells.
    std::vector<int32_t> ctl, geo;
    std::vector<std::string> lines;
    // The number of different ids in the mesh. It is returned whatever the control file holds.
    int32_t geo_count;
  };
  const std::string none[] = {"    No materials with ids greater than 0 have been specified",
                              "    in the water quality control file",
                              "    Either user (material == 0, if specified) or ravlen wq defaults will be used globally"};
  // In the first row the control file has ids 1, 2 and 3 with 2 repeated, against 1 and 2 in the
  // mesh: both warnings appear. Having fewer ids than the mesh, as in the second row, prints
  // nothing. The third row shows that order and repeats in the mesh don't matter for a match, and
  // the fifth that id 0 alone counts as no material.
  const row rows[] = {
      {{1, 2, 2, 3},
       {1, 2},
       {"    WARNING: there are multiple specifications of the same material in the water quality control file (this "
        "may be intentional)",
        "      These water quality material number/s are repeated: 2",
        "    WARNING: the number of unique materials specified in the water quality control file (3) exceeds the "
        "number of unique materials in the model geometry (2)",
        "      These excess water quality material number/s will be ignored: 3"},
       2},
      {{1, 2}, {1, 2, 3, 3}, {}, 3},
      {{2, 1},
       {1, 2, 1},
       {"    The number and value of materials specified in the water control file", "    and model geometry match exactly"},
       2},
      {{3},
       {1, 2},
       {"    WARNING: there are material/s specified in the water quality control file",
        "    that are not in the model geometry", "      These excess water quality material number/s will be ignored: 3"},
       2},
      {{0}, {1, 2}, {none[0], none[1], none[2]}, 2},
      {{0, 2, 2},
       {1, 2},
       {"    WARNING: there are multiple specifications of the same material in the water quality control file (this "
        "may be intentional)",
        "      These water quality material number/s are repeated:"},
       2},
      {{}, {1}, {none[0], none[1], none[2]}, 1},
  };
  for (const auto& r : rows) {
    // One row with a column per cell, the shape of the coupling record's mat_id.
    fv::farray<int32_t, 2> geo(1, static_cast<int64_t>(r.geo.size()));
    for (size_t j = 0; j < r.geo.size(); ++j) geo(1, j + 1) = r.geo[j];
    fv::farray<int32_t> ctl(static_cast<int64_t>(r.ctl.size()));
    for (size_t j = 0; j < r.ctl.size(); ++j) ctl(j + 1) = r.ctl[j];
    // No count can be -1, so the final comparison also shows that the routine set it.
    int32_t count = -1;
    ravlenfv_wq::wqlogfilename.clear();
    wq_host_log::warnings.clear();
    ::testing::internal::CaptureStdout();
    ravlenfv_wq::fvwq_chk_materials(geo, ctl, count);
    // The warnings go to the host's warnings, the other lines to the screen.
    std::vector<std::string> screen, warnings;
    for (const std::string& l : r.lines) {
      // Splits the expected lines by destination. The host receives a warning without the indent
      // and the 9 characters of "WARNING: ", so both are cut off.
      const size_t at = l.find("WARNING: ");
      if (at == std::string::npos)
        screen.push_back(l);
      else
        warnings.push_back(l.substr(at + 9));
    }
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStdout()), screen);
    EXPECT_EQ(wq_host_log::warnings, warnings);
    EXPECT_EQ(count, r.geo_count);
  }
}

TEST_F(WqLibraryRun, TheStepConvertsToMolarUnitsAndBackAndResetsValuesOutsideTheirRange) {
  ASSERT_EQ(configure(do_file), 0) << msg;
  auto w = record(3);
  int32_t st = 0;
  construct(*w, st);
  // Entry 0 holds class DO. The bounds are set by hand, in the output units of mg/L, so the range
  // test has known limits.
  auto& s = RWQ_CTRL.model_library.wq_simulation(0);
  s.wqpelvarmins(1) = 0.0f;
  s.wqpelvarmaxs(1) = 10.0f;
  for (int k = 1; k <= 3; ++k) w->cc(1, k) = 8.0;
  double seen = 0.0;
  // Stands for the biogeochemistry: it runs in the middle of the update and sees molar values.
  // Cell 1 is left alone to show the round trip; cells 2 and 3 are pushed below the minimum.
  driver.step = [&](fv::farray<double, 2>& cc, fv::farray<double, 2>& diag) {
    seen = cc(1, 1);
    cc(1, 2) = -15.625;  // -0.5 mg/L
    cc(1, 3) = -3.125;   // -0.1 mg/L
    for (int k = 1; k <= 3; ++k) {
      diag(1, k) = 1.0;
      diag(2, k) = 50.0;
      diag(3, k) = -1.0;
    }
  };
  // In seconds: 45000 / 3600 gives the 12.5 hours of the heading.
  w->t_update = 45000.0;
  wq_host_log::warnings.clear();
  const std::string screen = update(*w, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(msg, "");
  // 8 mg/L times 1000/32 is 250 in molar units.
  EXPECT_EQ(seen, 8.0 * 31.25);
  // The way back multiplies by 0.032 in single precision, which is not the exact inverse of 31.25,
  // so a small difference remains.
  EXPECT_NEAR(w->cc(1, 1), 8.0, 1e-6);
  EXPECT_EQ(w->cc(1, 2), 0.0);
  EXPECT_EQ(w->cc(1, 3), 0.0);
  // Sediment flux is converted by 32 and keeps its sign; the percentage in row 2 is not converted.
  EXPECT_EQ(w->diag(1, 1), 32.0);  // sediment flux, signed
  EXPECT_EQ(w->diag(2, 1), 50.0);  // percent saturation
  EXPECT_EQ(w->diag(3, 1), -32.0);
  // Values and bounds as the library's number texts give them (G15.7, checked against gfortran).
  auto warning = [](double v, int cell) {
    // The name is padded to 30 characters, 11 for DISS_OXYGEN and 19 blanks, and both numbers to
    // 15, so the warnings line up in columns.
    return "    WARNING: DISS_OXYGEN" + std::string(19, ' ') + " = " + gen_string::pad(gen_string::dbl2str_s(v), 15) +
           " is outside range at  3D cell: " + std::to_string(cell) + ". Concentration reset to " +
           gen_string::pad(gen_string::real2str_s(0.0f), 15) + " and mass may not be conserved";
  };
  // The same single-precision factor as in the step; a plain 0.032 could differ in the digits
  // printed.
  const double f = static_cast<double>(0.032f);
  const std::vector<std::string> warnings = {"At time t =       12.500000 hrs:", warning(-15.625 * f, 2),
                                             warning(-3.125 * f, 3)};
  EXPECT_EQ(warnings[1].substr(0, 50), "    WARNING: DISS_OXYGEN                    =  -0.");
  // The heading on the screen, the warnings the host's (its error output, run log and summary),
  // all three in the library log.
  EXPECT_EQ(lines_of(screen), std::vector<std::string>{warnings[0]});
  // Dropping 13 characters removes the four blanks and "WARNING: ", the part the host does not
  // receive.
  EXPECT_EQ(wq_host_log::warnings, (std::vector<std::string>{warnings[1].substr(13), warnings[2].substr(13)}));
  for (const std::string& l : warnings) EXPECT_TRUE(has_line(log(), l)) << l;
}

TEST_F(WqLibraryRun, TheRangeTestRaisesBeforeItLowersAndItsHeadingFollowsTheTimeFormat) {
  ASSERT_EQ(configure("SIMULATION CLASS == DO\nWQ UNITS == MMM\n", 1, 2451545.0 * 86400.0), 0) << msg;
  auto w = record(2);
  int32_t st = 0;
  construct(*w, st);
  auto& s = RWQ_CTRL.model_library.wq_simulation(0);
  // A minimum above the maximum makes the order of the two tests visible: 1 is below 5 and is
  // raised to 5, then 5 is above 3 and is lowered to 3, with a warning each time. The other order
  // would end at 5.
  s.wqpelvarmins(1) = 5.0f;
  s.wqpelvarmaxs(1) = 3.0f;
  w->cc(1, 1) = 1.0;
  // Comparisons with NaN are false, so neither test touches this cell and both warnings come from
  // cell 1.
  w->cc(1, 2) = std::nan("");
  w->t_update = 3600.0;
  wq_host_log::warnings.clear();
  std::vector<std::string> out = lines_of(update(*w, st));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "At time t = " + util_gen_mod::convert_time_out(3600.0, 1, 2451545.0 * 86400.0) + ":");
  // The lead-in of 12 characters, a date and time of 19 and the closing colon.
  EXPECT_EQ(out[0].size(), 12u + 19u + 1u);
  const std::vector<std::string>& warned = wq_host_log::warnings;
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_NE(warned[0].find("reset to    5.000000"), std::string::npos);
  EXPECT_NE(warned[1].find("=    5.000000     is outside range at  3D cell: 1. Concentration reset to    3.000000"),
            std::string::npos);
  EXPECT_EQ(w->cc(1, 1), 3.0);
  EXPECT_TRUE(std::isnan(w->cc(1, 2)));  // NaN passes through for the host's scan

  // The time format is read at each step, so changing it here takes effect without a new
  // construction. The warnings themselves still come.
  RWQ_CTRL.tform_fv = 2;
  w->cc(1, 1) = 1.0;
  wq_host_log::warnings.clear();
  out = lines_of(update(*w, st));
  EXPECT_EQ(out.size(), 0u);  // no heading for ISO dates
  EXPECT_EQ(wq_host_log::warnings.size(), 2u);
  s.wqpelvarmins(1) = -1.0f;  // no limit: never tested
  w->cc(1, 1) = 1.0;
  EXPECT_EQ(update(*w, st), "");
}

TEST_F(WqLibraryRun, GroupDiagnosticsTakeTheirSignsAndTheCommunityRowsAreSummed) {
  ASSERT_EQ(configure(inorganics_file), 0) << msg;
  auto w = record(1);
  int32_t st = 0;
  construct(*w, st);
  // Entry 2 holds class INORGANICS.
  const auto& s = RWQ_CTRL.model_library.wq_simulation(2);
  ASSERT_EQ(s.nwqpeldiag, 18);
  ASSERT_EQ(s.nwqphydiag, 22);
  // The diagnostics stand in blocks: 18 general rows, then 22 for the single phytoplankton group
  // from row 19, then the community rows from row 41.
  const int first = 19, com = 18 + 22 + 1;
  w->cc(6, 1) = 10.0;  // micg/L of chlorophyll a
  double seen = 0.0;
  driver.step = [&](fv::farray<double, 2>& cc, fv::farray<double, 2>& diag) {
    seen = cc(6, 1);
    // Row first + 7 is the group's eighth diagnostic, which is why the factor below is looked up
    // with index 8.
    diag(first + 7, 1) = 5.0;   // primary production
    diag(first + 8, 1) = 2.0;   // respiration: a loss, shown negative
    diag(first + 11, 1) = 1.0;  // sedimentation
    diag(com + 3, 1) = 100.0;   // community internal nitrogen
  };
  update(*w, st);
  const double to_ug = RWQ_CTRL.model_library.ordered_phy_diag_conv_mm_to_ug(1, 8);
  // Chlorophyll a becomes carbon for the driver: 10 * 25 / 12 is about 20.83, and the value is
  // back at 10 after the step.
  EXPECT_NEAR(seen, 10.0 * (25.0f / 12.0f), 1e-5);
  EXPECT_NEAR(w->cc(6, 1), 10.0, 1e-5);
  EXPECT_NEAR(w->diag(first + 7, 1), 5.0 * to_ug, 1e-12);
  EXPECT_NEAR(w->diag(first + 8, 1), -2.0 * to_ug, 1e-12);
  // With one group the community sum is that group's own value: the sedimentation of 1 appears
  // with a minus sign.
  EXPECT_NEAR(w->diag(com, 1), -1.0 * to_ug, 1e-12);
  EXPECT_NEAR(w->diag(com + 5, 1), 5.0 * to_ug, 1e-12);
  // 5 - 2 = 3 before the conversion. Both magnitudes are used, so the sign already given to
  // respiration doesn't turn the difference into a sum.
  EXPECT_NEAR(w->diag(com + 6, 1), 3.0 * to_ug, 1e-12);  // net production: |production| - |respiration|
  // This row was filled by the driver and is not summed from the groups; it is just converted, at
  // 14 g per mole.
  EXPECT_NEAR(w->diag(com + 3, 1), 100.0 * 0.014f, 1e-9);
}

TEST_F(WqLibraryRun, AStepOfAModelThatWasNeverConstructedEndsTheProgram) {
  fvwq_ravlen w;
  int32_t st = 0;
  char buf[200];
  // Ending the program would end the test run too, so gtest does this in a child process and
  // checks its exit code. The empty pattern accepts whatever is printed.
  EXPECT_EXIT(FVWQ_UPDATE_RAVLEN(&w, &st, buf, sizeof buf), ::testing::ExitedWithCode(1), "");
}

TEST_F(WqLibraryRun, TheDestructionReleasesTheDriverOnceAndSaysSo) {
  ASSERT_EQ(configure(do_file), 0) << msg;
  auto w = record(1);
  int32_t st = 0;
  construct(*w, st);
  // Opens the host's log for the length of this test, so the lines sent there can be compared with
  // those on the screen.
  wq_host_log::scoped_open host;
  ::testing::internal::CaptureStdout();
  w->destruct(st, msg);
  // The first call cleared init, so a second one prints nothing, keeps the status at 0 and doesn't
  // call the driver again; the counter below stays at 1.
  w->destruct(st, msg);  // nothing left to do
  const std::string screen = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(st, 0);
  EXPECT_EQ(lines_of(screen), (std::vector<std::string>{"Cleaning up ravlen wq", "Successful"}));
  // The host's log line ends in a full stop and the screen line doesn't.
  EXPECT_EQ(wq_host_log::lines, (std::vector<std::string>{"Cleaning up ravlen wq", "Successful."}));
  EXPECT_EQ(driver.cleaned, 1);
  EXPECT_FALSE(w->init);
}

// Returns the command's standard output; a caller that wants the error output as well has to
// redirect it in the command.
std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  const int st = p ? ::pclose(p) : -1;
  // Anything but a normal exit, including a command that could not be started, is reported as -1.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

TEST(WqProgram, ImportsTheEightEntryPointsOfTheLibraryUnderTheirVersion) {
  const std::string dyn = run(std::string(RAVLEN_READELF) + " -d " + RAVLENFV_EXE);
  EXPECT_NE(dyn.find("Shared library: [libravlenfv_wq.so.1]"), std::string::npos) << dyn;
  // Lists the symbols the program expects from shared libraries. The version tag after the "@"
  // ties each entry point to the library's version, so a renamed or untagged export would be
  // noticed.
  const std::string undef = run(std::string(RAVLEN_NM) + " -D --undefined-only " + RAVLENFV_EXE);
  for (const char* e : {"FVWQ_CTRL_INITIALISE_RAVLEN", "FVWQ_CTRL_CHECK_RAVLEN", "FVWQ_CTRL_CONSTRUCT_RAVLEN",
                        "FVWQ_CTRL_DESTRUCT_RAVLEN", "FVWQ_CONSTRUCT_RAVLEN", "FVWQ_INITIALISE_RAVLEN",
                        "FVWQ_UPDATE_RAVLEN", "FVWQ_DESTRUCT_RAVLEN"}) {
    EXPECT_NE(undef.find(std::string(e) + "@LIBRAVLENFV_WQ_1.0"), std::string::npos) << e;
  }
  EXPECT_EQ(undef.find("RWQ_CTRL"), std::string::npos);  // reached only through the handle
}

// The program hands the water-quality control file to the library, which reads it, writes the
// biogeochemistry configuration, creates the models from it and removes the configuration as
// asked; the run then goes on to the mesh, which this control file does not name.
TEST_F(WqLibraryRun, TheProgramHasTheLibraryReadTheControlFileAndCreateTheModelsBeforeTheMesh) {
  std::ofstream("wq/wq.fvc") << do_file;
  // Names a water-quality file but no mesh, so the run gets through the control files and then
  // stops with an error. That is why the expected exit status is 1.
  std::ofstream("run.fvc") << "Start Time == 0\nEnd Time == 1\nInclude Heat == 1\nInclude Temperature == 1, 0\n"
                              "Include Salinity == 1, 0\nWater Quality Model == RAVLEN\nWQ Control File == wq/wq.fvc\n";
  int status = 0;
  const std::string out = run(std::string(RAVLENFV_EXE) + " run.fvc 2>&1", &status);
  EXPECT_EQ(status, 1) << out;
  // The run log may stand in a log folder or directly in the working folder, and either is
  // accepted.
  const std::string runlog = read_file(fs::exists("log/run.log") ? "log/run.log" : "run.log");
  for (const std::string l : {" Attempting to process Water Quality Module control file: ", " wq/wq.fvc",
                              " See separate FV WQ log file for details.", "Successfully processed input control files.",
                              "Processing mesh geometry file/s:"}) {
    EXPECT_TRUE(has_line(runlog, l)) << l << "\n" << runlog;
  }
  EXPECT_EQ(runlog.find("not part of this build"), std::string::npos) << runlog;
  EXPECT_NE(runlog.find("The control file run.fvc names no mesh: give it as GEOMETRY 2D == <.2dm file>"),
            std::string::npos)
      << runlog;
  // Written by the library, not by the program, so it confirms that the control file really went
  // through the library's check.
  EXPECT_TRUE(has_line(log(), "WQ Module control file is ok"));
}

}  // namespace
