// The sediment control file: registry lookups, the pre-scan, the two-pass reader with its
// defaults, line errors and checks, and the material merge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"

namespace {

using fvsed_mod::ctrl;

// Fixture around the one global ctrl record. SetUp empties it, read() writes a control file and
// runs the reader on it, and the tests then look at ctrl, at the captured log in out and at the
// error state in fverror_mod. All of these outlive a single read, so a test that reads several
// files calls SetUp() again between them.
class SedimentControl : public ::testing::Test {
 protected:
  std::string dir;
  std::string out;
  // Also called from inside test bodies, so every step must bear repeating: create_directories,
  // for one, accepts a directory that is already there.
  void SetUp() override {
    fverror_mod::reset_for_tests();
    // The command-line restart name is global and takes precedence over the Restart File key, so
    // one left by an earlier test would change what a later file gives.
    fvglobal_mod::set_sedrstfil("");
    fvsed_mod::fvsed_ctrl{}.ctrl_initialise();
    ctrl.ctrl_destruct();
    // The process id keeps test processes running side by side from overwriting each other's
    // run.fvsed.
    dir = (std::filesystem::temp_directory_path() / ("fvsed_ctrl_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    fverror_mod::reset_for_tests();
    ctrl.ctrl_destruct();
    std::filesystem::remove_all(dir);
  }
  // Each call overwrites the same run.fvsed. The temporary stream closes at the end of its
  // statement, so the text is on disk before the path is handed to a reader.
  std::string file(const std::string& text) {
    const std::string p = dir + "/run.fvsed";
    std::ofstream(p) << text;
    return p;
  }
  // Read a file; true when the reader succeeded.  The log lines are kept in out.
  bool read(const std::string& text) {
    // The result comes from the error flag alone, so an error left from an earlier read would make
    // this one look failed. Nothing may return between the capture and its release, because gtest
    // allows only one stdout capture at a time.
    const std::string p = file(text);
    testing::internal::CaptureStdout();
    ctrl.ctrl_construct(p, "run", 0, 0.0);
    out = testing::internal::GetCapturedStdout();
    return !fverror_mod::errstat;
  }
  bool logged(const std::string& s) const { return out.find(s) != std::string::npos; }
  // The default bed-roughness model needs its two parameters.
  const std::string roughness = "Bed Roughness Parameters == 0.01, 0.01\n";
};

// Per-fraction lists follow the order of the Fraction blocks, so 1600 belongs to Sand and 500 to
// Mud. The second material leaves gaps on purpose: no dry density, and a "/" that ends its mass
// list after the first value, both to be filled from the Default block. The roughness parameters
// are left to the caller.
const std::string two_fractions =
    "Update dt == 60\n"
    "Fraction == Sand  ! the coarse one\n"
    "  d50 == 0.0002\n  Particle Density == 2650\n  Settling Model == VANRIJN84\n"
    "  Erosion Model == MEHTA\n  Erosion Parameters == 0.1, 0.2, 1.5\n"
    "  Deposition Model == KRONE\n  Deposition Parameters == 0.1\n"
    "End Fraction\n"
    "Fraction == Mud\n  d50 == 0.00002\n  Particle Density == 2650\n"
    "  Settling Model == Constant\n  Settling Parameters == 0.0005\n"
    "  Consolidation Model == FIRST-ORDER\n  Consolidation Parameters == 2\nEnd Fraction\n"
    "Material == Default\n  NLayers == 2\n"
    "  Layer == 1\n    Dry Density == 1600, 500\n    Mass == 10, 5\n  End Layer\n"
    "  Layer == 2\n    Dry Density == 1600, 500\n    Mass == 100, 0\n  End Layer\n"
    "End Material\n"
    "Material == 3, 7 ,12\n  ZA == 0.02\n  Layer == 1\n    Mass == 1, /\n  End Layer\nEnd Material\n";

TEST_F(SedimentControl, RegistryLookupsGiveIdsCountsAndTheirErrors) {
  // One lookup and its expected results. An entry of 0 skips the count check. In the rows with a
  // fraction number n the count sits at 105 + n for erosion, 205 + n for deposition and 405 + n
  // for consolidation, so erosion of fraction 3 is entry 108.
  struct row {
    std::string key, name;
    int32_t grp;  // 0: no fraction number
    int32_t ierr, id, entry, count;
    std::string msg;
  };
  // Names match only in upper case: "constant" is refused here, while the reader accepts
  // "Constant" from a file. Failed lookups leave the id at -1 and tell their causes apart by ierr:
  // -1 an unknown name, -2 an unknown model type, -3 a missing fraction number.
  const std::vector<row> rows = {
      {"EROSIONMODEL", "MEHTA", 3, 0, 1, 108, 3, ""},
      {"CONSOLIDATIONMODEL", "FIRST-ORDER", 1, 0, 2, 406, 1, ""},
      {"BEDSHEARMODEL", "DEFAULT", 0, 0, 0, 3, 0, ""},
      {"EXTERNALMODEL", "VANRIJN04", 0, 0, 1, 5, 11, ""},
      {"DEPOSITIONMODEL", "KRONESTOCHASTIC", 2, 0, 3, 207, 1, ""},
      {"SETTLINGMODEL", "CONSTANT", 0, -3, -1, 0, 0, "Optional argument Ngrp must be specified for this model_type"},
      {"WAVEMODEL", "NONE", 0, -2, -1, 0, 0, "Specified model_type not supported."},
      {"BEDSLUMPINGMODEL", "STEEP", 0, -1, -1, 0, 0, "BEDSLUMPINGMODEL == STEEP, is not supported."},
      {"SETTLINGMODEL", "FLOCCULATIONHINDERED", 1, -1, -1, 0, 0,
       "SETTLINGMODEL == FLOCCULATIONHINDERED, is not supported."},
      {"SETTLINGMODEL", "constant", 1, -1, -1, 0, 0, "SETTLINGMODEL == constant, is not supported."},
  };
  for (const row& r : rows) {
    // A fresh table per row, so that a count can't come from an earlier row and ctrl.npars stays
    // untouched.
    fvsed_mod::npars_table np;
    int32_t ierr = 0, id = -1;
    std::string msg;
    fvsed_mod::fvsed_check_model(ctrl.library, r.key, r.name, ierr, msg, r.grp ? &r.grp : nullptr, &np, &id);
    EXPECT_EQ(ierr, r.ierr) << r.key << " " << r.name;
    EXPECT_EQ(id, r.id) << r.key << " " << r.name;
    if (r.entry > 0) {
      EXPECT_EQ(np(r.entry), r.count) << r.key;
    }
    EXPECT_EQ(msg, r.msg);
  }
  // The shared routines of the stochastic twins.
  EXPECT_EQ(ctrl.library.erosion[2].proc, ctrl.library.erosion[1].proc);
  EXPECT_EQ(ctrl.library.external[0].proc, nullptr);
  EXPECT_EQ(ctrl.npars(2), 2);
}

// The numbers are 1-based and replace what idx held. ALL anywhere in the list gives each fraction
// once, an empty name ends the list so that the MUD after it is ignored, and repeated names are
// kept. Matching is case-sensitive.
TEST_F(SedimentControl, FractionNameListsResolveToNumbers) {
  std::vector<fvsed_mod::fvsed_group_ctrl> g(3);
  g[0].name = "SAND";
  g[1].name = "MUD";
  g[2].name = "SILT";
  std::vector<int32_t> idx;
  fvsed_mod::fvsed_process_group_namelist(g, std::vector<std::string>{"SAND", "ALL"}, idx);
  EXPECT_EQ(idx, (std::vector<int32_t>{1, 2, 3}));
  fvsed_mod::fvsed_process_group_namelist(g, std::vector<std::string>{"SAND", "", "MUD"}, idx);
  EXPECT_EQ(idx, (std::vector<int32_t>{1}));
  fvsed_mod::fvsed_process_group_namelist(g, std::vector<std::string>{"SILT", "SILT"}, idx);
  EXPECT_EQ(idx, (std::vector<int32_t>{3, 3}));
  fvsed_mod::fvsed_process_group_namelist(g, std::vector<std::string>{"sand"}, idx);
  EXPECT_EQ(fverror_mod::errstr(), "Incorrect group name specification, \"sand\": the fractions are SAND, MUD, SILT (or ALL)");
}

// The outputs start at values the scan must change. The text has no roughness parameters, which
// the full reader would require, and a coupling value of 2 counts as on.
TEST_F(SedimentControl, ThePreScanCountsFractionsAndReadsTheCoupling) {
  bool morph = false;
  int32_t n = -1;
  ctrl.ctrl_checkfvm(file("Morphological Coupling == 2\n" + two_fractions), morph, n);
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(morph);
  ctrl.ctrl_checkfvm(dir + "/missing.fvsed", morph, n);
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack().rfind("fvsedctrl_checkFVM:", 0), 0u);
}

TEST_F(SedimentControl, AFileIsReadIntoTheRecordAndTheMaterialsAreMerged) {
  ASSERT_TRUE(read("Deposition Depth Limits == 0.2, 0.1\nStart Time == 2\nWrite Restart dt == 2\n"
                   "Bed Roughness Parameters == 0.01\t, 0.02\nBed Roughness Model == KS\n" +
                   two_fractions))
      << out << fverror_mod::errstr();
  EXPECT_TRUE(ctrl.ctrl_isactivated());
  EXPECT_EQ(ctrl.ngroups, 2);
  EXPECT_EQ(ctrl.nmaterials, 2);
  EXPECT_EQ(ctrl.update_dt, 60.0f);
  // The second limit is raised to the first: 0.2, 0.1 becomes 0.2, 0.2.
  EXPECT_EQ(ctrl.deposition_depth_limits, (std::array<float, 2>{0.2f, 0.2f}));
  // Start Time and Write Restart dt are given in hours and stored in seconds, 2 x 3600 = 7200,
  // whereas Update dt is stored as given.
  EXPECT_EQ(ctrl.morph_start_time, 7200.0);
  EXPECT_EQ(ctrl.restart_dt, 7200.0f);
  EXPECT_EQ(ctrl.model.bedrough_pars, (std::vector<float>{0.01f, 0.02f}));
  const auto& sand = ctrl.groups[0];
  EXPECT_EQ(sand.name, "SAND");
  EXPECT_EQ(sand.settling_model, 5);
  EXPECT_EQ(sand.erosion_pars, (std::vector<float>{0.1f, 0.2f, 1.5f}));
  EXPECT_EQ(ctrl.groups[1].consolidation_model, 2);
  EXPECT_TRUE(logged("    Consolidation model is \"FIRST-ORDER\"."));
  EXPECT_TRUE(logged("MATERIAL == 3,7,12"));
  EXPECT_TRUE(logged("    Processing material ID/s: 3 7 12"));
  // The default block completed; the other block merged onto it, layer by layer.
  const auto& d = ctrl.default_material.bed;
  // The Default block sets no ZA, so this is the reader's own default; material 3, 7, 12 below
  // keeps its 0.02.
  EXPECT_EQ(d.za, 0.01f);
  EXPECT_EQ(d.suspended_load_scale, 1.0f);
  EXPECT_EQ(ctrl.default_material.material_group, 1);
  EXPECT_EQ(d.layers[0].groups[0].erosion_pars, sand.erosion_pars);
  const auto& m = ctrl.materials[1];
  EXPECT_EQ(m.ids[2], 12);
  EXPECT_EQ(m.bed.za, 0.02f);
  // The merge fills in values but adds no layers: the block defines one, and the default's second
  // layer is not copied. In that layer the mass is 1 from the block and 5 from the default.
  EXPECT_EQ(m.bed.nlayers, 1);
  EXPECT_EQ(m.bed.layers[0].mass, (std::vector<float>{1.0f, 5.0f}));
  EXPECT_EQ(m.bed.layers[0].dry_density, (std::vector<float>{1600.0f, 500.0f}));
  EXPECT_EQ(m.bed.groups[0].deposition_pars, (std::vector<float>{0.1f}));
  // Teardown resets the record and the registry's count table.
  ctrl.ctrl_destruct();
  EXPECT_FALSE(ctrl.ctrl_isactivated());
  EXPECT_TRUE(ctrl.groups.empty());
  EXPECT_EQ(ctrl.npars(106), 0);
  EXPECT_EQ(ctrl.npars(2), 2);
}

TEST_F(SedimentControl, BadLinesAreBoxedWithTheirLineNumbersAndFailTheRead) {
  // The faulty text comes first in the file and the roughness line after it, so the line number in
  // each message counts from the row's own first line.
  struct row {
    std::string lines, message;
  };
  const std::vector<row> rows = {
      {"Display Sediment Update == 2\n", "Error reading display sediment update switch on line 1"},
      {"Restart Overwrite == yes\n", "Error reading reset overwrite switch on line 1"},
      {"Restart Overwrite == 2\n", "Error reading restart overwrite switch on line 1"},
      {"Bogus == 1\n", "Unrecognised flag encountered on line 1"},
      {"Material == x\n", "Error reading material id on line 1"},
      {"Material == 1,2,3,4,5,6,7,8,9,10,11\nEnd Material\n", "Maximum number of material ids is 10 on line 1"},
      {"Fraction == S\n  Settling Model == FAST\nEnd Fraction\n", "Unexpected group settling model on line 2"},
      {"Fraction == S\n  Erosion Model == MEHTA\n  Erosion Parameters == 0.5, 2\nEnd Fraction\n",
       "Error reading erosion parameters on line 3"},
      {"Fraction == SAND\nEnd Fraction\nMaterial == 0\n  Layer == 1\n    Group == SAND\n"
       "      Bogus == 1\n    End Group\n  End Layer\nEnd Material\n",
       "Unrecognised material layer group/fraction flag encountered on line 6"},
      {"Fraction == SAND\n  Erosion Model == MEHTA\nEnd Fraction\nMaterial == 0\n  Layer == 1\n    Group == SAND\n"
       "      Erosion Parameters == 1, 2\n    End Group\n  End Layer\nEnd Material\n",
       "Error reading erosion parameters for group SAND on line 7"},
      {"Material == 0\n  NLayers == 1\n  Layer == 2\n  End Layer\nEnd Material\n", "Error reading layer id on line 3"},
  };
  for (const row& r : rows) {
    // Without this the error of the previous row would still be set, and read() would report
    // failure even for a file it accepted.
    SetUp();
    EXPECT_FALSE(read(r.lines + roughness)) << r.lines;
    EXPECT_TRUE(logged(std::string(70, '*') + "\n" + r.message + " of file " + dir + "/run.fvsed\n")) << out;
    EXPECT_EQ(fverror_mod::errstr(), "Error reading input file") << r.lines;
    EXPECT_FALSE(ctrl.ctrl_isactivated());
  }
}

// Unlike a bad line, most of these failures put their specific text into the error string itself.
// The unclosed Fraction block is the exception: it is logged with its line and ends in the generic
// message.
TEST_F(SedimentControl, FileLevelFailuresHaveTheirOwnMessages) {
  EXPECT_FALSE(read("Material == 0\n  NLayers == 11\nEnd Material\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Number of sediment layers is greater than maximum allowed, 10.");
  SetUp();
  EXPECT_FALSE(read("Fraction == A\nFraction == B\nEnd Fraction\n"));
  EXPECT_TRUE(logged("Expecting End Group flag on line 2"));
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
  SetUp();
  EXPECT_FALSE(read(roughness + "Bed Slumping Model == SIMPLE\n"));
  EXPECT_TRUE(logged("Expecting 2 parameters."));
  EXPECT_EQ(fverror_mod::errstr(), "Bed slumping model parameters have not been properly defined: SIMPLE takes 2 "
                                   "parameters, 0 given in file " + dir + "/run.fvsed");
  SetUp();
  // The roughness line comes first here and is counted: roughness 1, Fraction 2, End Fraction 3,
  // Material 4, Group 5.
  EXPECT_FALSE(read(roughness + "Fraction == SAND\nEnd Fraction\nMaterial == 0\n  Group == GRAVEL\n  End Group\nEnd Material\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Incorrect group name specification, \"GRAVEL\" on line 5 of file " + dir +
                                       "/run.fvsed: the fractions are SAND (or ALL)");
  SetUp();
  // Ten bad lines stop the reading: the eleventh is never reported.
  std::string ten;
  for (int k = 0; k < 11; ++k) ten += "Bogus == 1\n";
  EXPECT_FALSE(read(ten));
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 10"));
  EXPECT_FALSE(logged("Unrecognised flag encountered on line 11"));
}

TEST_F(SedimentControl, ACommandLineRestartFileOverridesTheKey) {
  // Must come after SetUp, which clears the name, and before the read that uses it.
  fvglobal_mod::set_sedrstfil("cmd_bed.rst");
  ASSERT_TRUE(read(roughness + "Restart File == other.rst\n")) << fverror_mod::errstr();
  EXPECT_EQ(ctrl.restart_file, "cmd_bed.rst");
  EXPECT_TRUE(logged("RESTART FILE == cmd_bed.rst (OVERRIDDEN AT COMMAND LINE)"));
  fvglobal_mod::set_sedrstfil("");
  SetUp();
  ASSERT_TRUE(read(roughness + "Restart File == bed\\x.rst\n"));
  // A name from the key is taken relative to the control file's directory, with backslashes turned
  // into slashes; the command-line name above is kept exactly as given.
  EXPECT_EQ(ctrl.restart_file, dir + "/bed/x.rst");
  // Without any material block: the warning and a built-in default.
  EXPECT_TRUE(logged("    A default material block can be specified using 'MATERIAL==DEFAULT'"));
  EXPECT_EQ(ctrl.default_material.bed.za, 0.01f);
  EXPECT_EQ(ctrl.default_material.ids[0], -1);
}

}  // namespace
