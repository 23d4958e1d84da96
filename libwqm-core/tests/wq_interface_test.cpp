// The library's exported surface: the symbols of the shared object, its control object and
// entry points reached by dlopen as a host would, the library's own error state and warning
// limit, and the control entry points reached by linking.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "libwqm-core/fvwq_column_driver.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/tests/cfg_fixture.hpp"
#include "libwqm-core/tests/wq_host_log.hpp"

namespace {

using ravlenfv_wq_api::fvwq_ctrl_class;

// Returns what a shell command prints on standard output; the unique_ptr closes the pipe on
// return. If popen fails, the loop never runs and the result is empty. The exit status is dropped,
// so a failing tool shows only in the text the caller compares.
std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  char buf[4096];
  while (p && std::fgets(buf, sizeof buf, p.get())) out += buf;
  return out;
}

// Both the export list and the dlopen lookups walk this table, so a change to the entry points is
// made here once.
const char* const entry_points[] = {"FVWQ_CTRL_INITIALISE_RAVLEN", "FVWQ_CTRL_CHECK_RAVLEN",
                                    "FVWQ_CTRL_CONSTRUCT_RAVLEN",  "FVWQ_CTRL_DESTRUCT_RAVLEN",
                                    "FVWQ_CONSTRUCT_RAVLEN",       "FVWQ_INITIALISE_RAVLEN",
                                    "FVWQ_UPDATE_RAVLEN",          "FVWQ_DESTRUCT_RAVLEN"};

TEST(WqLibraryExports, OnlyTheEightEntryPointsAndTheControlObjectUnderOneVersion) {
  const std::string out = run(std::string(RAVLEN_NM) + " -D --defined-only " + RAVLENFV_WQ_SO);
  std::set<std::string> names;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    // nm puts the symbol last on its line, after the final blank. A line without a blank gives
    // npos + 1, which wraps to 0 and keeps the whole line.
    const std::string sym = l.substr(l.rfind(' ') + 1);
    // C++ names under the Itanium ABI start with _Z, so a hit means a symbol without C linkage has
    // leaked out.
    EXPECT_EQ(sym.find("_Z"), std::string::npos) << "mangled name exported: " << sym;
    names.insert(sym);
  }
  // Comparing whole sets catches an extra symbol as well as a lost one. The version node is itself
  // listed as a defined symbol, and @@ marks the default version, the one a plain link binds to.
  std::set<std::string> expected = {"LIBRAVLENFV_WQ_1.0", "RWQ_CTRL@@LIBRAVLENFV_WQ_1.0"};
  for (const char* e : entry_points) expected.insert(std::string(e) + "@@LIBRAVLENFV_WQ_1.0");
  EXPECT_EQ(names, expected) << out;

  const std::string dyn = run(std::string(RAVLEN_READELF) + " -d " + RAVLENFV_WQ_SO);
  EXPECT_NE(dyn.find("Library soname: [libravlenfv_wq.so.1]"), std::string::npos) << dyn;
  // The search covers the whole dynamic section, so the name of a needed library counts wherever
  // it stands in the text.
  for (const char* other : {"ravlen_fvc", "external_wave", "external_turb", "external_wq"}) {
    EXPECT_EQ(dyn.find(other), std::string::npos) << "links against " << other;
  }
}

// The shared object opened as a host opens it: its own control object and error state.
class WqLibraryByDlopen : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the functions at once, so an undefined one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the library's symbols out of the lookups of objects
    // loaded later.
    so = ::dlopen(RAVLENFV_WQ_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << ::dlerror();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle can still be
    // null here.
    if (so) ::dlclose(so);
  }
  template <typename F>
  F* entry(const char* name) {
    // F may be a function type or an object type, as with RWQ_CTRL. A missing name or version
    // gives null, which the caller has to test before use.
    return reinterpret_cast<F*>(::dlvsym(so, name, "LIBRAVLENFV_WQ_1.0"));
  }
  void* so = nullptr;
};

TEST_F(WqLibraryByDlopen, TheControlObjectStartsWithItsDefaultsAndInitialiseBindsTheHandleToIt) {
  auto* rwq = entry<ravlenfv_wq::fvwq_ctrl_ravlen>("RWQ_CTRL");
  for (const char* e : entry_points) EXPECT_NE(::dlvsym(so, e, "LIBRAVLENFV_WQ_1.0"), nullptr) << e;
  ASSERT_NE(rwq, nullptr);
  EXPECT_NE(rwq, &RWQ_CTRL);  // the linked copy of the tests is another object
  EXPECT_EQ(rwq->dt_update, -999.0);
  EXPECT_EQ(rwq->wqmod, "");
  EXPECT_FALSE(rwq->isactivated);
  EXPECT_TRUE(rwq->disp_wq_update);
  for (int g = 1; g <= 10; ++g) EXPECT_EQ(rwq->nwq_phy_xcc(g), -1.0f);

  auto* init = entry<void(fvwq_ctrl_class**)>("FVWQ_CTRL_INITIALISE_RAVLEN");
  // The handle first points at a different object, so the comparison below proves that initialise
  // overwrites it. The second call shows that repeating it binds the same object again.
  ravlenfv_wq::fvwq_ctrl_ravlen created;
  fvwq_ctrl_class* handle = &created;
  init(&handle);
  EXPECT_EQ(handle, rwq);
  init(&handle);
  EXPECT_EQ(handle, rwq);
  // Binding the handle leaves the settings at their defaults; -999 is still in place after two
  // calls.
  EXPECT_EQ(rwq->dt_update, -999.0);
}

TEST_F(WqLibraryByDlopen, ACheckOfAMissingControlFileReportsToTheHostLogAndStopsAfterThePathCheck) {
  auto* init = entry<void(fvwq_ctrl_class**)>("FVWQ_CTRL_INITIALISE_RAVLEN");
  auto* check = entry<void(fvwq_ctrl_class*, const char*, int32_t*, char*, size_t, size_t)>("FVWQ_CTRL_CHECK_RAVLEN");
  fvwq_ctrl_class* handle = nullptr;
  init(&handle);
  wq_host_log::scoped_open host;
  std::string path = "no_such_dir/wq_missing.fvc";
  // The path goes over as a blank-padded buffer of 200 characters, and the two sizes at the end of
  // the call are the lengths of the path and of the message.
  path.resize(200, ' ');
  char msg[200];
  // Starts at a value the test does not expect, so a status that was never set cannot pass.
  int32_t st = 99;
  check(handle, path.data(), &st, msg, path.size(), sizeof msg);
  EXPECT_EQ(st, -2);
  std::string expected = "ERROR: cannot find RAVLEN FV WQ Module control file: wq_missing.fvc ";
  // The message buffer comes back filled with blanks to its full length and is compared by size,
  // not as a terminated string.
  expected.resize(200, ' ');
  EXPECT_EQ(std::string(msg, sizeof msg), expected);
  // The path is logged with its padding cut and one blank in front. The error arrives in three
  // pieces: the text, the file name without its folder, and a blank.
  const std::vector<std::string> lines = {" Attempting to process Water Quality Module control file: ",
                                          " no_such_dir/wq_missing.fvc",
                                          " See separate FV WQ log file for details.",
                                          "",
                                          "ERROR: cannot find RAVLEN FV WQ Module control file: ",
                                          "wq_missing.fvc",
                                          " "};
  EXPECT_EQ(wq_host_log::lines, lines);
  EXPECT_EQ(handle->nwat, 0);  // no first pass, no catalogue, no report
  EXPECT_EQ(handle->wqmod, "");
}

TEST_F(WqLibraryByDlopen, AControlObjectThatIsNotTheLibrarysIsRefused) {
  auto* check = entry<void(fvwq_ctrl_class*, const char*, int32_t*, char*, size_t, size_t)>("FVWQ_CTRL_CHECK_RAVLEN");
  // An object of the right class is not enough: this one is built by the test, so its address
  // differs from the library's RWQ_CTRL and the check refuses it with -1.
  ravlenfv_wq::fvwq_ctrl_ravlen other;
  char msg[200];
  int32_t st = 0;
  check(&other, "x.fvc", &st, msg, 5, sizeof msg);
  EXPECT_EQ(st, -1);
  EXPECT_NE(std::string(msg, sizeof msg).find("does not designate the RAVLEN WQ Module control object"),
            std::string::npos);
}

// The library carries the foundation's error module a second time, with its own warning limit.
TEST(WqLibraryErrorState, ShowsNineWarningsAndCountsTheRest) {
  EXPECT_EQ(fverror_mod::max_shown_warnings, 9);
  // The warning count is global to the process, so it is cleared before the test for a known start
  // and after it for the tests that follow.
  fverror_mod::reset_for_tests();
  ::testing::internal::CaptureStderr();
  // Of the twelve warnings, 1 to 9 reach stderr, while 10 to 12 only raise the count to 12.
  for (int i = 1; i <= 12; ++i) fverror_mod::fvwarn("warning " + std::to_string(i));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fverror_mod::nwarn.load(), 12);
  EXPECT_NE(err.find("WARNING: warning 9\n"), std::string::npos);
  EXPECT_EQ(err.find("warning 10"), std::string::npos);
  fverror_mod::reset_for_tests();
}

// The control entry points through the linked library: a full check, then a construction that
// stops where the biogeochemistry models would be created.
TEST(WqLibraryByLink, CheckPublishesTheClassCountsAndConstructStopsAtTheMissingModels) {
  cfg_test::wq_case wc(cfg_test::do_file());
  fvwq_ctrl_class* handle = nullptr;
  FVWQ_CTRL_INITIALISE_RAVLEN(&handle);
  ASSERT_EQ(handle, &RWQ_CTRL);
  int32_t st = 0;
  std::string msg;
  // The check comes before the construction and fills in the counts, the class name and the time
  // step that are compared below.
  handle->check(wc.control.string(), st, msg);
  ASSERT_EQ(st, 0) << msg;
  EXPECT_EQ(handle->nwat, 1);
  EXPECT_EQ(handle->nben, 0);
  EXPECT_EQ(handle->ndiag, 4);
  EXPECT_EQ(handle->wqmod, "WQ Module sim class DO");
  EXPECT_EQ(handle->dt_update, 900.0);

  // Construction fails here with -17, and the control object must then look as it did before: not
  // activated and tform_fv still 0.
  handle->construct(wc.control.string(), "run", 1, 3600.0, {}, st, msg);
  EXPECT_EQ(st, -17);
  EXPECT_NE(msg.find("are not part of this build"), std::string::npos) << msg;
  EXPECT_FALSE(handle->isactivated);
  EXPECT_EQ(RWQ_CTRL.tform_fv, 0);  // left as they were by a construction that failed
  EXPECT_TRUE(std::filesystem::exists(wc.dir / "bgm.nml"));
  EXPECT_TRUE(cfg_test::has_line(wc.log(), std::string(fv_wq::not_built_message)));

  // Destruct has to succeed after a construction that failed, so a host can call it without
  // knowing how far construct got.
  handle->destruct(st, msg);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(handle->isactivated);
}

}  // namespace
