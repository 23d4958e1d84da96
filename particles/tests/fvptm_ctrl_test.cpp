// The particle control file: registry lookups, the two passes with root keys and blocks, the
// echo, bad lines and their messages, the group checks and the teardown.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/tests/ptm_fixture.hpp"

namespace {

using fvptm_mod::ctrl;
using ptm_test::PtmFile;

TEST_F(PtmFile, InitialisePointsTheHandleAtTheModulesRecordWithItsRegistry) {
  // An ASSERT, because the next line goes through this pointer: a null handle must end the test
  // here instead of crashing it.
  ASSERT_EQ(fvptm_class::ctrl, &fvptm_mod::ctrl);
  EXPECT_FALSE(fvptm_class::ctrl->ctrl_isactivated());
  // No bed-roughness model named: the expected count is that of KS.
  EXPECT_EQ(ctrl.exp_npars[1], 2);
  // Model numbers count within one category, so number 3 is HDMODEL only when asked for under
  // VDISP.
  EXPECT_EQ(fvptm_mod::group_model(fvptm_mod::VDISP, 3).name, "HDMODEL");
  EXPECT_EQ(fvptm_mod::motility_model(5).name, "CRAWL,VELOCITY");
  // CRAWL,VELOCITY runs the same procedure as motility model 1 and differs in its flags: model 5
  // acts on land alone, model 1 in water alone. Changing that procedure for one of them changes
  // the other too.
  EXPECT_EQ(fvptm_mod::motility_model(5).proc, fvptm_mod::motility_model(1).proc);
  EXPECT_TRUE(fvptm_mod::motility_model(5).on_land && !fvptm_mod::motility_model(5).in_water);
  EXPECT_TRUE(fvptm_mod::motility_model(1).in_water && !fvptm_mod::motility_model(1).on_land);
}

TEST_F(PtmFile, ModelLookupsAnswerByCategoryWithTheirStatusAndMessage) {
  // An empty g or m stands for the optional group or motility number being left out. slot is the
  // zero-based index in the table of expected parameter counts where a successful lookup must
  // leave npars.
  struct row {
    const char* key;
    const char* name;
    std::optional<int32_t> g, m;
    int32_t status, id, slot, npars;
    const char* msg;
  };
  // The statuses are 0 for found, -1 for a name its category does not have, -2 for an unknown
  // category and -3 for a missing group or motility number. The lookup is case-sensitive:
  // LOGARITHMIC is found and Logarithmic is not, although control files may use lower case. For
  // SPEED,STAGED the group alone is not enough; with group 3 and motility 2 it is model 7 with 11
  // parameters.
  const row rows[] = {
      {"VELOCITYPROFILEMODEL", "LOGARITHMIC", 2, {}, 0, 1, 607, 0, ""},
      {"VELOCITYPROFILEMODEL", "Logarithmic", 2, {}, -1, 0, 0, 0,
       "VELOCITYPROFILEMODEL == Logarithmic, is not supported."},
      {"WINDDRIFTMODEL", "STOKES", 1, {}, -1, 0, 0, 0, "WINDDRIFTMODEL == STOKES, is not supported."},
      {"DECAYMODEL", "LINEAR", {}, {}, -3, 0, 0, 0, "Optional argument Ngrp must be specified for this model_type"},
      {"MOTILITYMODEL", "SPEED,STAGED", 1, {}, -3, 0, 0, 0,
       "Optional argument Ngrp_mot must be specified for this model_type"},
      {"MOTILITYMODEL", "SPEED,STAGED", 3, 2, 0, 7, 1185 + 60 + 2, 11, ""},
      {"VERTICALDISPERSIONMODEL", "CONSTANT", 4, {}, 0, 1, 809, 1, ""},
      {"CONSOLIDATIONMODEL", "FIRST-ORDER", 1, {}, 0, 2, 405, 1, ""},
      {"BEDROUGHNESSMODEL", "D50", {}, {}, 0, 2, 1, 2, ""},
      {"NOSUCHMODEL", "NONE", 1, {}, -2, 0, 0, 0, "Specified model_type not supported."},
  };
  for (const auto& r : rows) {
    // Filled with -5, which no row expects, so that a slot the lookup never wrote shows up. A
    // table of zeros would hide this for LOGARITHMIC, whose right count is 0.
    std::vector<int32_t> table(fvptm_mod::exp_npars_size, -5);
    // Neither 9 nor -1 is an expected answer, so a call that leaves them unset fails the row.
    int32_t status = 9, id = -1;
    std::string msg;
    fvptm_mod::fvptm_check_model(r.key, r.name, status, msg, r.g, r.m, &table, &id);
    EXPECT_EQ(status, r.status) << r.key << " " << r.name;
    EXPECT_EQ(msg, r.msg) << r.key << " " << r.name;
    // A refused lookup is held to its status and message only; what it leaves in id and table is
    // not checked.
    if (r.status == 0) {
      EXPECT_EQ(id, r.id) << r.key;
      EXPECT_EQ(table[r.slot], r.npars) << r.key;
    }
  }
}

// A file with every kind of block.
const std::string full_file =
    "! particle model\n"
    "maximum particles == 500\n"
    "LAGRANGIAN TIMESTEP == 60 # a comment\n"
    "Eulerian Timestep == 300\n"
    "NSCALAR == 3\n"
    "WRITE RESTART DT == 2\n"
    "EROSION DEPTH LIMITS == 0.2, 0.1\n"
    "OUTPUT DIR == out\\sub\n"
    "Open Boundary Nodestring == 4\n"
    "GROUP == Fine Sand\n"
    "  settling model == constant\n"
    "  settling parameters == 0.001\n"
    "  horizontal dispersion model == constant\n"
    "  horizontal dispersion parameters == 0.5\n"
    "  vertical dispersion parameters == 0.01\n"
    "  vertical dispersion model == constant\n"
    "  initial scalar mass == 2.5\n"
    "  wind drift depth limits == -1, -5\n"
    "  motility model == velocity\n"
    "    motility start time == 1.5\n"
    "    motility parameters == 0.1, 0.2\n"
    "  end motility\n"
    "  motility model == crawl,velocity\n"
    "    motility parameters == 0.3, 0.4\n"
    "  end motility\n"
    "END GROUP\n"
    "FRAC == larvae\n"
    "END FRAC\n"
    "MATERIAL == 3, 5, 7\n"
    "  ZA == 0.02\n"
    "  GROUP == ALL\n"
    "  END GROUP\n"
    "  LAYER == 1\n"
    "    MASS == 1, 2\n"
    "  END LAYER\n"
    "END MATERIAL\n"
    "SEED PARTICLES == POINT, 15, 25\n"
    "  PARTICLE GROUPS == 'Fine Sand'\n"
    "  GROUP MASS == 10\n"
    "  OFFSET == 1, x, 3\n"
    "END SEED\n"
    "SEED PARTICLES == moving point\n"
    "  PARTICLE GROUPS == ALL\n"
    "END SEED\n"
    "OUTPUT == PTM_NETCDF\n"
    "  SUFFIX == a\n"
    "  OUTPUT PARAMETERS == a/b, c\n"
    "  OUTPUT INTERVAL == 600\n"
    "END OUTPUT\n"
    "OUTPUT == ptm_vtk\n"
    "END OUTPUT\n";

TEST_F(PtmFile, ACompleteFileFillsTheRecordAndEchoesItsValues) {
  // The checks below index into the vectors this read fills, so a failed read ends the test, with
  // the error text and the log shown.
  ASSERT_TRUE(read(full_file)) << fverror_mod::errstr() << "\n" << log;
  EXPECT_TRUE(ctrl.activated);
  EXPECT_EQ(ctrl.maxparticles, 500);
  EXPECT_EQ(ctrl.dtlag, 60.0f);
  EXPECT_EQ(ctrl.dteul, 300.0f);
  EXPECT_EQ(ctrl.nscalar, 3);
  // The file gives hours and the record holds seconds: 2 * 3600 = 7200.
  EXPECT_EQ(ctrl.dtrst, 7200.0f);
  // The file gives 0.2, 0.1. The second limit may not lie below the first, so it is raised to 0.2.
  EXPECT_EQ(ctrl.erodepth[0], 0.2f);
  EXPECT_EQ(ctrl.erodepth[1], 0.2f);
  EXPECT_EQ(ctrl.outdir, dir.path() + "/out/sub") << "separators mended, folder of the control file";
  ASSERT_EQ(ctrl.obcns.size(), 1u);
  EXPECT_EQ(ctrl.obcns[0], 4);
  // One GROUP block and one FRAC block: both keywords open a group, and the groups are numbered in
  // file order.
  ASSERT_EQ(ctrl.ngroup, 2);
  ASSERT_TRUE(ctrl.groupnames.allocated());
  // Group names are stored in upper case, which lets the seed's 'Fine Sand' match whatever its
  // case.
  EXPECT_EQ(ctrl.groupnames(1), "FINE SAND");
  EXPECT_EQ(ctrl.groupnames(2), "LARVAE");
  const auto& g = ctrl.groups[0];
  EXPECT_EQ(g.model_id[fvptm_mod::SETTLING], 1);
  // In the file the vertical dispersion parameters stand before the line naming their model. The
  // count of 1 must therefore be known before the values are read, or 0.01 would have no place to
  // go.
  ASSERT_EQ(g.pars[fvptm_mod::VDISP].size(), 1u) << "sized from the whole block";
  EXPECT_EQ(g.pars[fvptm_mod::VDISP][0], 0.01f);
  // One initial mass per scalar, with NSCALAR at 3. The file gives just 2.5, and the scalars
  // without a value start at zero.
  ASSERT_EQ(g.mass0.size(), 3u);
  EXPECT_EQ(g.mass0[0], 2.5f);
  EXPECT_EQ(g.mass0[1], 0.0f);
  // The file gives -1, -5. The negative first limit becomes 0 and the second is then moved above
  // it, to 0.01, so the depth range is never empty or reversed.
  EXPECT_EQ(g.wdlim[0], 0.0f);
  EXPECT_EQ(g.wdlim[1], 0.01f);
  ASSERT_EQ(g.mot_ids.size(), 2u);
  EXPECT_EQ(g.mot_ids[0], 1);
  EXPECT_EQ(g.mot_ids[1], 5);
  EXPECT_EQ(g.mot_tstart[0], 1.5);
  // Indices here start at 1: the second parameter of the second motility block, whose values are
  // 0.3, 0.4.
  EXPECT_EQ(g.mot_pars(2, 2), 0.4f);
  // The three ids on one MATERIAL line share a single record instead of making three.
  ASSERT_EQ(ctrl.materials.size(), 1u);
  EXPECT_EQ(ctrl.materials[0].ids[2], 7);
  // A layer holds one mass per group in group order, so this is the 2 given for LARVAE.
  EXPECT_EQ(ctrl.materials[0].layers[0].mass[1], 2.0f);
  ASSERT_EQ(ctrl.seeds.size(), 2u);
  EXPECT_EQ(ctrl.seeds[0].itype, 101);
  EXPECT_EQ(ctrl.seeds[0].xyz[0], 15.0);
  // Two coordinates are enough for a point. The height that was not given stays NaN, which tells
  // it apart from a height of 0.
  EXPECT_TRUE(std::isnan(ctrl.seeds[0].xyz[2]));
  EXPECT_EQ(ctrl.seeds[0].gmass[0], 10.0f);
  EXPECT_EQ(ctrl.seeds[0].offset[0], 1.0f);
  EXPECT_EQ(ctrl.seeds[0].offset[1], 0.0f) << "a middle item that is no number keeps its start";
  EXPECT_EQ(ctrl.seeds[0].offset[2], 3.0f);
  EXPECT_EQ(ctrl.seeds[1].itype, 102);
  // ALL stands for both groups of the file.
  EXPECT_EQ(ctrl.seeds[1].ngrp, 2);
  ASSERT_EQ(ctrl.outputs.size(), 2u);
  // The name is built from the output folder, the run name, _ptm, the suffix and the extension.
  // The VTK output further down has no suffix and gets no extension here.
  EXPECT_EQ(ctrl.outputs[0].file, dir.path() + "/out/sub/run_ptm_a.nc");
  EXPECT_EQ(ctrl.outputs[0].nparams, 2);
  EXPECT_EQ(ctrl.outputs[0].params[0], "a/b");
  EXPECT_EQ(ctrl.outputs[0].params[1], "c");
  EXPECT_EQ(ctrl.outputs[1].itype, 2);
  EXPECT_EQ(ctrl.outputs[1].file, dir.path() + "/out/sub/run_ptm");
  // The echo shows values as read, in the units of the file: the restart interval appears as
  // 2.000000 although 7200 is stored. Reals are written with seven significant digits, and keys
  // come out in upper case whatever the file used.
  for (const char* line : {"Attempting to process Particle Tracking Module control file:", "Start echoing input file:",
                           "MAXIMUM PARTICLES == 500", "LAGRANGIAN TIMESTEP == 60.00000", "WRITE RESTART DT == 2.000000",
                           "GROUP == FINE SAND", "  SETTLING MODEL == CONSTANT", "  INITIAL SCALAR MASS == 2.500000",
                           "    MOTILITY PARAMETERS == 0.1000000   0.2000000", "  END MOTILITY", "END GROUP",
                           "MATERIAL == 3,5,7", "SEED PARTICLES == POINT,  15.00000, 25.00000,",
                           "  PARTICLE GROUPS ==  Fine Sand", "  OUTPUT PARAMETERS ==  a/b, c,", "END OUTPUT",
                           "Finished echoing input file.", "    Vertical dispersion model is \"CONSTANT\".",
                           "    1. Motility model is \"VELOCITY\".",
                           "Particle tracking module control file succesfully processed."}) {
    EXPECT_TRUE(logged(line)) << line << "\n" << log;
  }
}

TEST_F(PtmFile, TimesAreReadWholeNotCutToTheirFirstCharacters) {
  // Their first 19 characters would read 2, 3, 1, 4 and 5 h.
  ASSERT_TRUE(read("GROUP == A\nEND GROUP\nSEED PARTICLES == POINT, 15, 25\n"
                   "  START TIME == 2.00000000000000000e1\n  END TIME == 3.00000000000000000e1\n"
                   "  REFERENCE TIME == 1.0000000000000000000e1\nEND SEED\n"
                   "OUTPUT == PTM_NETCDF\n  START OUTPUT == 4.00000000000000000e1\n"
                   "  FINAL OUTPUT == 5.00000000000000000e1\nEND OUTPUT\n"))
      << fverror_mod::errstr() << "\n" << log;
  ASSERT_EQ(ctrl.seeds.size(), 1u);
  // 20 h are 72000 s. Reading only 19 characters loses the exponent e1 and would give 2 h, 7200 s.
  EXPECT_EQ(ctrl.seeds[0].tstart, 20.0 * 3600.0);
  EXPECT_EQ(ctrl.seeds[0].tend, 30.0 * 3600.0);
  EXPECT_EQ(ctrl.seeds[0].tref, 10.0 * 3600.0);
  ASSERT_EQ(ctrl.outputs.size(), 1u);
  // Output times take the same path from hours to seconds: 40 h are 144000 s.
  EXPECT_EQ(ctrl.outputs[0].tstart, 40.0 * 3600.0);
  EXPECT_EQ(ctrl.outputs[0].tfinal, 50.0 * 3600.0);
}

TEST_F(PtmFile, AnEmptyFileActivatesWithDefaults) {
  ASSERT_TRUE(read("")) << fverror_mod::errstr();
  EXPECT_TRUE(ctrl.activated);
  // A file without groups is accepted, so code that runs after activation has to cope with zero
  // groups.
  EXPECT_EQ(ctrl.ngroup, 0);
  EXPECT_EQ(ctrl.nscalar, 1);
  // In seconds this is more than 300 years, the value that stands when no restart interval is
  // given.
  EXPECT_EQ(ctrl.dtrst, 9.99e9f);
  EXPECT_TRUE(ctrl.rstoverwrite);
  EXPECT_EQ(ctrl.wavegamma, 0.8f);
  EXPECT_EQ(ctrl.outdir, dir.path()) << "the control file's folder";
  EXPECT_TRUE(fverror_mod::errstr().empty());
}

TEST_F(PtmFile, BadLinesAreReportedInABoxAndTheReadFailsAfterThePass) {
  // msg is the start of the logged line, up to the words before the line number.
  struct row {
    const char* text;
    const char* msg;
  };
  // Several rows sit just past a limit: eleven material ids where 10 are allowed, one coordinate
  // for a point that needs two, a rate law of 0.5 or 4 where only 1, 2 and 3 count. OFFSET == 1, x
  // fails because its last item is no number, while the complete file above gets away with an x in
  // the middle.
  const row rows[] = {
      {"BC DEFAULT UPDATE DT == 60", "Unrecognised flag encountered on line"},
      {"MAXIMUM PARTICLES == many", "Error reading maximum particles on line"},
      {"BED ROUGHNESS MODEL == STOKES", "Unexpected bed roughness model on line"},
      {"USE RESTART FILE TIME == 2", "Error reading use restart file time switch on line"},
      {"RESTART OVERWRITE == 3", "Error reading restart overwrite switch on line"},
      {"MATERIAL == x", "Error reading material id on line"},
      {"MATERIAL == 1,2,3,4,5,6,7,8,9,10,11\nEND MATERIAL", "Maximum number of material ids is 10 on line"},
      {"GROUP == A\nVELOCITY PROFILE MODEL == LOG\nEND GROUP", "Unexpected group velocity profile model on line"},
      {"GROUP == A\nMOTILITY MODEL == VELOCITY\nEND GROUP\nEND MOTILITY\nEND GROUP",
       "Unrecognised group motility flag encountered on line"},
      {"GROUP == A\nMOTILITY MODEL == VELOCITY\nMOTILITY MODEL == VELOCITY\nEND GROUP",
       "Expecting End Motility flag on line"},
      {"GROUP == A\nMOTILITY MODEL == SPEED,STAGED\nMOTILITY PARAMETERS == 0,0.001,0,4,1,1,10,20,5,30,1\n"
       "END MOTILITY\nEND GROUP",
       "SPEED,STAGED rate law (motility parameter 4) must be 1, 2 or 3, not 4.000000, in run.fvptm on line"},
      {"GROUP == A\nMOTILITY MODEL == SPEED,STAGED\nMOTILITY PARAMETERS == 0,0.001,0,0.5,1,1,10,20,5,30,1\n"
       "END MOTILITY\nEND GROUP",
       "SPEED,STAGED rate law (motility parameter 4) must be 1, 2 or 3, not 0.5000000, in run.fvptm on line"},
      {"SEED PARTICLES == POINT, 15\nEND SEED", "Error reading seed coordinates on line"},
      {"SEED PARTICLES == LINE\nEND SEED", "Unrecognised seed particles type on line"},
      {"SEED PARTICLES == XYZ\nTIME UNITS == WEEKS\nEND SEED", "Unknown time units specified on line"},
      {"SEED PARTICLES == XYZ\nOFFSET == 1, x\nEND SEED", "Error reading bc offsets on line"},
      {"SEED PARTICLES == XYZ\nBOGUS == 1\nEND SEED", "Unrecognised Seed flag encountered on line"},
      {"OUTPUT == PTM NETCDF\nEND OUTPUT", "Unrecognised output type on line"},
      {"OUTPUT == PTM_VTK\nSTART OUTPUT == soon\nEND OUTPUT", "Error reading start output time on line"},
      {"SEED PARTICLES == XYZ\nEND TIME == 1.5 2\nEND SEED", "error reading seed end time on line"},
      {"OUTPUT == PTM_VTK\nEXACT TIMESTEP == 2\nEND OUTPUT", "Error reading exact timestep switch on line"},
      {"MATERIAL == 1\nLAYER == 1\nEND MATERIAL\nEND LAYER\nEND MATERIAL", "Unrecognised layer flag encountered on line"},
  };
  for (const auto& r : rows) {
    // GoogleTest calls SetUp once per test, not once per row, so it is repeated here to keep one
    // row's error and record out of the next.
    SetUp();
    EXPECT_FALSE(read(r.text)) << r.text;
    // The error itself is general. What was wrong with the line is found only in the log, which is
    // searched below.
    EXPECT_EQ(fverror_mod::errstr(), "Error reading input file") << r.text;
    EXPECT_EQ(fverror_mod::errstack(), "fvptm_ctrl_construct:Error reading input file");
    EXPECT_FALSE(ctrl.activated);
    bool found = false;
    std::istringstream in(log);
    // rfind from position 0 tests for a prefix, so the message must open its log line. The added
    // space leaves the line number out of the comparison; the box check after the loop covers it.
    for (std::string l; std::getline(in, l);) found = found || l.rfind(std::string(r.msg) + " ", 0) == 0;
    EXPECT_TRUE(found) << r.text << "\n" << log;
    // A bad line does not end the pass: the rest is still read and echoed, and the failure is
    // raised afterwards.
    EXPECT_TRUE(logged("Finished echoing input file.")) << r.text;
  }
  // The box: stars, the message with the line number, the prepared line, stars.
  SetUp();
  // Tabs and the note after the exclamation mark are there to show what preparation does: the key
  // loses its white space, the note is cut off and the letters keep their case.
  EXPECT_FALSE(read("NSCALAR == 2\n\tmaximum\tparticles == lots ! note\n"));
  const std::string stars(70, '*');
  EXPECT_NE(log.find(stars + "\nError reading maximum particles on line 2 of file run.fvptm\nmaximumparticles == lots\n" + stars), std::string::npos)
      << log;
}

TEST_F(PtmFile, TenBadLinesStopTheReadingAndCountPassErrorsStopBeforeEchoing) {
  std::string text;
  for (int k = 0; k < 11; ++k) text += "BOGUS == 1\n";
  EXPECT_FALSE(read(text));
  EXPECT_EQ(count("Unrecognised flag encountered on line 10 of file run.fvptm"), 1);
  EXPECT_EQ(count("Unrecognised flag encountered on line 11 of file run.fvptm"), 0);
  SetUp();
  // Layer 11 exceeds the maximum of 10 already while the blocks are being counted, so no echo may
  // have begun.
  EXPECT_FALSE(read("MATERIAL == 1\nLAYER == 11\nEND MATERIAL\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Number of sediment layers is greater than maximum allowed, 10.");
  EXPECT_FALSE(logged("Start echoing input file:"));
  SetUp();
  EXPECT_FALSE(read("GROUP == A\nGROUP == B\nEND GROUP\n"));
  EXPECT_TRUE(logged("Expecting End Group flag on line 2 of file run.fvptm"));
  EXPECT_FALSE(logged("Start echoing input file:"));
  SetUp();
  // Group blocks inside a material must name a group already declared. B is not one, and the
  // message lists the choices.
  EXPECT_FALSE(read("GROUP == A\nEND GROUP\nMATERIAL == 1\nGROUP == B\nEND GROUP\nEND MATERIAL\n"));
  EXPECT_EQ(fverror_mod::errstr(),
            "Incorrect group name specification, \"B\" on line 4 of file run.fvptm: the groups are A (or ALL)");
  SetUp();
  // Called directly instead of through read, because the file must not exist.
  fvptm_class::ctrl->ctrl_construct("missing/none.fvptm", "run", 0, 0.0);
  EXPECT_EQ(fverror_mod::errstr().rfind("Unable to open file: ", 0), 0u) << fverror_mod::errstr();
}

TEST_F(PtmFile, GroupChecksNameTheFirstMissingParameter) {
  EXPECT_FALSE(read("GROUP == A\nVERTICAL DISPERSION MODEL == CONSTANT\nEND GROUP\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Vertical dispersion model parameters have not been properly defined: CONSTANT takes "
                                   "1 parameter, 0 given for group \"A\" in file " + dir.file("run.fvptm"));
  EXPECT_EQ(fverror_mod::errstack().rfind("fvptm_ctrl_construct:fvptm_check_group_parameters:", 0), 0u);
  EXPECT_TRUE(logged("Expecting 1 parameters."));
  // The checks stop at the first group model that fails, so the wind drift line, which comes after
  // vertical dispersion, is not reached.
  EXPECT_FALSE(logged("    Wind drift model is \"NONE\"."));
  SetUp();
  // Two values where three are expected fail while the line is being read. The case after this one
  // has no parameter line at all, so reading finds nothing wrong and the later group check has to
  // catch it.
  EXPECT_FALSE(read("GROUP == A\nMOTILITY MODEL == SPEED,TARGET\nMOTILITY PARAMETERS == 1, 2\nEND MOTILITY\nEND GROUP\n"));
  EXPECT_TRUE(logged("Error reading motility parameters on line 3 of file run.fvptm")) << "three values expected";
  SetUp();
  EXPECT_FALSE(read("GROUP == A\nMOTILITY MODEL == SPEED,TARGET\nEND MOTILITY\nEND GROUP\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Motility model (1) parameters have not been properly defined: SPEED,TARGET takes 3 "
                                   "parameters, 0 given for group \"A\" in file " + dir.file("run.fvptm"));
  EXPECT_TRUE(logged("Expecting 3 parameters."));
}

TEST_F(PtmFile, DestructFreesTheRecordAndKeepsAValidRegistry) {
  ASSERT_TRUE(read(full_file)) << fverror_mod::errstr();
  // Destruct has to leave the table of expected counts usable: the group's entries return to zero
  // and the bed roughness entry to the 2 of KS, as after initialisation.
  fvptm_class::ctrl->ctrl_destruct();
  EXPECT_FALSE(ctrl.activated);
  EXPECT_EQ(ctrl.ngroup, 0);
  EXPECT_TRUE(ctrl.groups.empty() && ctrl.seeds.empty() && ctrl.outputs.empty());
  EXPECT_FALSE(ctrl.groupnames.allocated());
  EXPECT_TRUE(ctrl.obcns.empty());
  EXPECT_EQ(ctrl.exp_npars[4 + 1], 0) << "the group's settling count is reset";
  EXPECT_EQ(ctrl.exp_npars[1], 2);
  // Starts at 1 so that the expected 0 has to come from the lookup.
  int32_t status = 1;
  std::string msg;
  // The group number is given because DECAYMODEL is refused with -3 without it.
  fvptm_mod::fvptm_check_model("DECAYMODEL", "LINEAR", status, msg, 1);
  EXPECT_EQ(status, 0);
}

}  // namespace
