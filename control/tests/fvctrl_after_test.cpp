// The steps after the second pass on real control files: the stop on line errors, the GPU
// thread count, the plot-control and 3D-mixing warnings, the sediment, particle-tracking and
// water-quality control objects, and the teardown of the sub-model configurations.
#include <omp.h>

#include "control/tests/ctrl_fixture.hpp"
#include "wq_coupling/ravlenfv_external_wq.hpp"
#include "wq_coupling/ravlenfv_wq.hpp"
#include "wq_coupling/ravlenfv_wq_stubs.hpp"

namespace {

using ctrltest::CtrlFile;
using ctrltest::times;
using ravlenfv_wq_api::WQ_CTRL;

const std::string mixing_warning =
    "WARNING: This is a 3D simulation and a constant viscosity/diffusivity vertical mixing model is being "
    "used. "
    "Should a more advanced mixing model have been specified?";
const std::string vpc_warning =
    "WARNING: VPC outputs disabled as GIS integration has not been enabled for this model.";

// A sediment control standing in for the sediment module's reader: its pre-scan reports the
// fractions it was given, its reading succeeds.
struct stand_in_sed final : fvsed_class::fvsed_ctrl_ {
  int32_t fractions = 1;
  bool morph = false;
  std::string constructed;  // file, run name, time format and reference time of ctrl_construct
  int destructs = 0;
  void ctrl_initialise() override {}
  void ctrl_checkfvm(std::string_view, bool& m, int32_t& n) override {
    m = morph;
    n = fractions;
  }
  void ctrl_construct(std::string_view f, std::string_view run, int32_t tform, double tzero) override {
    constructed =
        std::string(f) + "|" + std::string(run) + "|" + std::to_string(tform) + "|" + std::to_string(tzero);
  }
  void ctrl_destruct() override { ++destructs; }
  bool ctrl_isactivated() const override { return !constructed.empty(); }
  bool ctrl_iscoupledbedrough() const override { return false; }
};

struct stand_in_ptm final : fvptm_class::fvptm_ctrl_ {
  std::string constructed;
  int destructs = 0;
  void ctrl_initialise() override {}
  void ctrl_construct(std::string_view f, std::string_view run, int32_t, double) override {
    constructed = std::string(f) + "|" + std::string(run);
  }
  void ctrl_destruct() override { ++destructs; }
  bool ctrl_isactivated() const override { return !constructed.empty(); }
};

class AfterReading : public CtrlFile {
 protected:
  void SetUp() override {
    CtrlFile::SetUp();
    WQ_CTRL = nullptr;
  }
};

TEST_F(AfterReading, OneBadLineStopsTheReaderBeforeAnySubModel) {
  EXPECT_FALSE(read(times + "Include Sediment == 1, 0\n"
                            "Particle Tracking Control File == p.fvptm\n"
                            "Water Quality Model == RAVLEN\n"
                            "Mode Split == 2\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
  EXPECT_LT(log.find("Error reading mode split switch on line 6"), log.find("Finished echoing input file."));
  EXPECT_EQ(WQ_CTRL, nullptr);  // not even the water-quality control object is made
  EXPECT_EQ(log.find("not available in this build"), std::string::npos) << log;
  EXPECT_FALSE(logged("Successfully processed input control files."));
}

TEST_F(AfterReading, AGpuRunLeavesOneThreadForTheRestOfTheRun) {
  omp_set_num_threads(3);
  ASSERT_TRUE(read(times + "Hardware == CPU\n")) << log;
  EXPECT_EQ(fvctrl_mod::fvctrl_omp_get_num_threads(), 3);
  SetUp();
  omp_set_num_threads(3);
  ASSERT_TRUE(read(times + "Hardware == GPU\n")) << log;
  EXPECT_EQ(fvctrl_mod::fvctrl_omp_get_num_threads(), 1);
}

TEST_F(AfterReading, APlotControlOutputWithoutGisIsSwitchedOffWithAWarning) {
  const std::string flux = "Output == Flux\nOutput Interval == 60\nEnd Output\n";
  ASSERT_TRUE(read(times + flux)) << log;
  EXPECT_TRUE(c.vpc_output);
  EXPECT_TRUE(c.disable_vpc_output);
  EXPECT_TRUE(logged(vpc_warning)) << log;
  SetUp();
  ASSERT_TRUE(read(times + "GIS Format == SHP\n" + flux)) << log;
  EXPECT_FALSE(c.disable_vpc_output);
  EXPECT_FALSE(logged(vpc_warning));
  // Switched off by the model itself: nothing to warn of.
  SetUp();
  ASSERT_TRUE(read(times + "Disable VPC Output == 1\n" + flux)) << log;
  EXPECT_TRUE(c.disable_vpc_output);
  EXPECT_FALSE(logged(vpc_warning)) << log;
}

TEST_F(AfterReading, AThreeDRunWithConstantVerticalMixingIsWarned) {
  // Given none, a layered run mixes as the parametric model that carries the depth-averaged
  // discharge, and says so; either mixing line keeps what it gives, CONSTANT 0 with its warning.
  ASSERT_TRUE(read(times + "Layer Faces == layers.csv\n")) << log;
  EXPECT_TRUE(logged("No VERTICAL MIXING MODEL given for a layered model: the vertical mixing is VERTICAL MIXING "
                     "MODEL == PARAMETRIC with VERTICAL MIXING PARAMETERS == 0.41, 0.41"))
      << log;
  EXPECT_EQ(c.vert_mix_mod, 1);
  EXPECT_EQ(c.vert_mix_par, (std::array<float, 2>{0.41f, 0.41f}));
  EXPECT_FALSE(logged(mixing_warning)) << log;
  for (const char* given : {"Vertical Mixing Model == Constant\n", "Vertical Mixing Parameters == 0\n"}) {
    SetUp();
    ASSERT_TRUE(read(times + "Layer Faces == layers.csv\n" + given)) << log;
    EXPECT_EQ(c.vert_mix_mod, 0) << given;
    EXPECT_EQ(c.vert_mix_par[0], 0.0f) << given;
    EXPECT_TRUE(logged(mixing_warning)) << given << log;
    EXPECT_FALSE(logged("No VERTICAL MIXING MODEL given")) << given;
    EXPECT_TRUE(logged("Successfully processed input control files."));  // a warning does not stop
  }
  SetUp();
  ASSERT_TRUE(read(times + "Layer Faces == layers.csv\nVertical Mixing Model == Parametric\n")) << log;
  EXPECT_FALSE(logged(mixing_warning));
  SetUp();
  ASSERT_TRUE(read(times)) << log;
  EXPECT_FALSE(logged(mixing_warning));
}

// MODE SPLIT's default follows the model: one mode for depth-averaged columns, whose split only
// adds work, the split for layered ones; a value the file gives stands either way.
TEST_F(AfterReading, ModeSplittingIsTheDefaultOfLayeredModelsOnly) {
  const std::string single = "No MODE SPLIT given: a depth-averaged model takes a single mode (MODE SPLIT == 0)";
  const struct {
    std::string lines;
    bool split, told;
  } cases[] = {
      {"", false, true},
      {"Mode Split == 1\n", true, false},
      {"Mode Split == 0\n", false, false},
      {"Layer Faces == layers.csv\n", true, false},
      {"Layer Faces == layers.csv\nMode Split == 0\n", false, false},
  };
  for (const auto& k : cases) {
    SetUp();
    ASSERT_TRUE(read(times + k.lines)) << log;
    EXPECT_EQ(c.mode_split, k.split) << k.lines;
    EXPECT_EQ(logged(single), k.told) << k.lines << log;
  }
}

// The stubs' control object with its defaults: check and construct are not called.
TEST_F(AfterReading, EveryRunGetsAWaterQualityControlObject) {
  ASSERT_TRUE(read(times)) << log;
  ASSERT_EQ(WQ_CTRL, &ravlenfv_wq_stubs::this_ctrl);
  EXPECT_EQ(WQ_CTRL->wqmod, "");
  EXPECT_EQ(WQ_CTRL->nwat, 0);
  EXPECT_EQ(WQ_CTRL->nben, 0);
  EXPECT_EQ(WQ_CTRL->ndiag, 0);
  EXPECT_FALSE(WQ_CTRL->isactivated);
  EXPECT_EQ(WQ_CTRL->dt_update, -999.0);
  EXPECT_EQ(c.nwq, 0);
  EXPECT_EQ(c.water_quality_update_dt, 900.0f);
}

TEST_F(AfterReading, TheWaterQualityLibraryNeedsHeatTemperatureAndSalinityInThatOrder) {
  const std::string heat = "Include Heat == 1\n", temp = "Include Temperature == 1, 0\n",
                    sal = "Include Salinity == 1, 0\n";
  const std::pair<std::string, std::string> cases[] = {
      {temp + sal, "RAVLEN WQ Module requires simulation of heat. Exiting"},
      {"", "RAVLEN WQ Module requires simulation of heat. Exiting"},
      {heat + sal, "RAVLEN WQ Module requires simulation of temperature. Exiting"},
      {heat + temp, "RAVLEN WQ Module requires simulation of salinity. Exiting"},
      // With all three the library checks its control file, which this run does not name.
      {heat + temp + sal, "cannot find RAVLEN FV WQ Module control file:"},
  };
  for (const auto& [lines, error] : cases) {
    SetUp();
    EXPECT_FALSE(read(times + "Water Quality Model == RAVLEN\n" + lines)) << lines;
    EXPECT_EQ(fverror_mod::errstr(), error) << lines;
    EXPECT_NE(dynamic_cast<ravlenfv_wq::fvwq_ctrl_ravlen*>(WQ_CTRL), nullptr) << lines;
    EXPECT_FALSE(logged("Successfully processed input control files."));
  }
}

TEST_F(AfterReading, TheEmptyExternalPluginIsReportedByTheControlObjectsCheck) {
  EXPECT_FALSE(read(times + "Water Quality Model == External\n"));
  const std::string empty = "External water quality library is empty: replace 'libravlenfv_external_wq.so.1' with a water quality model";
  EXPECT_EQ(fverror_mod::errstr(), empty);
  EXPECT_EQ(fverror_mod::errstack(), "fvctrl_construct:" + empty);
  EXPECT_NE(dynamic_cast<ravlenfv_external_wq::fvwq_ctrl_external*>(WQ_CTRL), nullptr);
  SetUp();
  // The folder is put in front of the control file before the check.
  EXPECT_FALSE(
      read(times + "Water Quality Model == RAVLEN\nInclude Heat == 1\nInclude Temperature == 1, 0\n"
                   "Include Salinity == 1, 0\nWater Quality Model Dir == wq\nWQ Control File == run.fvwq\n"));
  EXPECT_EQ(c.water_quality_control_file, "wq/run.fvwq");
  // the library's own "ERROR:" is not doubled by the error report's
  EXPECT_EQ(fverror_mod::errstr(), "cannot find RAVLEN FV WQ Module control file: run.fvwq");
}

TEST_F(AfterReading, SedimentAndParticleControlFilesAreReadByTheirModules) {
  // A sediment control file stops the reader at its line: its fractions cannot be counted.
  EXPECT_FALSE(read(times + "Sediment Control File == sed/run.fvsed\nBogus Key == 1\n"));
  EXPECT_TRUE(logged("SEDIMENT CONTROL FILE == sed/run.fvsed"));
  // The sediment control file is pre-scanned by the sediment module; a missing one stops the run.
  EXPECT_EQ(fverror_mod::errstr().rfind("Unable to open file: ", 0), 0u) << fverror_mod::errstr();
  EXPECT_EQ(fverror_mod::errstack().rfind("fvctrl_construct:fvsedctrl_checkFVM:", 0), 0u);
  EXPECT_FALSE(logged("Finished echoing input file."));
  EXPECT_EQ(reports(), 0);
  SetUp();
  // Sediment included without a control file is stopped after reading.
  EXPECT_FALSE(read(times + "Include Sediment == 1, 1\n"));
  EXPECT_EQ(field("incl_sed"), "2*.TRUE.");
  EXPECT_TRUE(logged("COUPLE SEDIMENT DENSITY == .TRUE."));
  EXPECT_EQ(fverror_mod::errstr(), "INCLUDE SEDIMENT switches sediment on, and the control file names no SEDIMENT "
                                   "CONTROL FILE (the fractions and the bed)");
  SetUp();
  EXPECT_FALSE(read(times + "Particle Tracking Control File == ptm/p.fvptm\n"));
  EXPECT_TRUE(c.particle_tracking);
  EXPECT_EQ(c.particle_tracking_control_file, "ptm/p.fvptm");
  EXPECT_TRUE(logged("PARTICLE TRACKING CONTROL FILE == ptm/p.fvptm"));
  EXPECT_TRUE(logged("Finished echoing input file."));
  // The particle control file is read by the particle module; a missing one stops the run.
  EXPECT_EQ(fverror_mod::errstr().rfind("Unable to open file: ", 0), 0u) << fverror_mod::errstr();
  EXPECT_EQ(fverror_mod::errstack().rfind("fvctrl_construct:fvptm_ctrl_construct:", 0), 0u);
}

TEST_F(AfterReading, TheSubModelControlsAreReadWithTheRunsNameAndTimes) {
  stand_in_sed sed;
  stand_in_ptm ptm;
  fvsed_class::ctrl = &sed;
  fvptm_class::ctrl = &ptm;
  sed.fractions = 3;
  sed.morph = true;
  ASSERT_TRUE(
      read("Time Format == ISODATE\nReference Time == 01/01/2000 00:00:00\n"
           "Start Time == 01/01/2000 00:00:00\nEnd Time == 01/01/2000 01:00:00\n"
           "Include Sediment == 1, 0\nSediment Control File == run.fvsed\n"
           "Particle Tracking Control File == run.fvptm\n",
           "bay.fvc"))
      << log;
  EXPECT_EQ(c.nsed, 3);
  EXPECT_TRUE(c.morph_coupled);
  EXPECT_EQ(sed.constructed, "run.fvsed|bay|1|" + std::to_string(c.tzero));
  EXPECT_EQ(ptm.constructed, "run.fvptm|bay");
  EXPECT_TRUE(log_lines("WARNING: Could not determine").empty());
}

TEST_F(AfterReading, TheSedimentFractionCountIsCheckedTwice) {
  stand_in_sed sed;
  const std::string warning =
      "WARNING: Could not determine number of sediment fractions (Nsed), or Nsed was outside allowable "
      "limits.";
  // None found: a warning, and once the file is read the refusal (the run's first step crashed).
  fvsed_class::ctrl = &sed;
  sed.fractions = 0;
  EXPECT_FALSE(read(times + "Include Sediment == 1, 0\nSediment Control File == s.fvsed\n")) << log;
  EXPECT_TRUE(logged(warning));
  EXPECT_EQ(fverror_mod::errstr(), "Sediment control file " + c.sediment_control_file +
                                       " has no FRACTION block: give each fraction as FRACTION == name ... END "
                                       "FRACTION");
  // Too many: a warning while reading, then the error once sediment is included.
  SetUp();
  fvsed_class::ctrl = &sed;
  sed.fractions = 11;
  EXPECT_FALSE(read(times + "Include Sediment == 1, 0\nSediment Control File == s.fvsed\n"));
  EXPECT_TRUE(logged(warning));
  EXPECT_EQ(c.nsed, 11);
  EXPECT_EQ(fverror_mod::errstr(),
            "Number of sediment fractions (Nsed) is greater than maximum allowed (10).");
  // A sediment control file without sediment is an error although the file is never read.
  SetUp();
  fvsed_class::ctrl = &sed;
  sed.fractions = 12;
  sed.constructed.clear();
  EXPECT_FALSE(read(times + "Sediment Control File == s.fvsed\n"));
  EXPECT_EQ(c.nsed, 12);
  EXPECT_EQ(fverror_mod::errstr(),
            "A sediment control file has been specified, but 'Include Sediment == 0,0'");
  EXPECT_TRUE(sed.constructed.empty());
}

TEST_F(AfterReading, AMissingSubModelControlObjectIsAnErrorNotACrash) {
  fvsed_class::ctrl = nullptr;
  EXPECT_FALSE(read(times + "Include Sediment == 1, 0\n"));
  EXPECT_EQ(fverror_mod::errstr(), "The sediment control object has not been created");
  SetUp();
  fvptm_class::ctrl = nullptr;
  EXPECT_FALSE(read(times + "Particle Tracking Control File == p.fvptm\n"));
  EXPECT_EQ(fverror_mod::errstr(), "The particle tracking control object has not been created");
}

TEST_F(AfterReading, TheTeardownFreesTheSubModelConfigurationsOfABuiltRecordOnly) {
  stand_in_sed sed;
  stand_in_ptm ptm;
  fvsed_class::ctrl = &sed;
  fvptm_class::ctrl = &ptm;
  fvctrl_type::fvctrl never_built;
  fvctrl_mod::fvctrl_destruct(never_built);
  EXPECT_EQ(sed.destructs, 0);
  ASSERT_TRUE(read(times)) << log;
  // A second reading into the same record frees the first configuration.
  ASSERT_TRUE(read(times)) << log;
  EXPECT_EQ(sed.destructs, 1);
  EXPECT_EQ(ptm.destructs, 1);
  fvctrl_mod::fvctrl_destruct(c);
  EXPECT_EQ(sed.destructs, 2);
  EXPECT_EQ(ptm.destructs, 2);
  EXPECT_FALSE(c.boundary.allocated());
  EXPECT_FALSE(fverror_mod::errstat.load());
}

// Each kind gets its own implementation; the stubs and the library keep their own object, and
// an object created here is released when the handle moves on (checked by the sanitizer build).
TEST(WqCtrlAllocateModel, CreatesTheControlObjectOfTheNamedModel) {
  fvctrl_type::fvctrl c;
  for (int32_t kind : {1, 2, 0, -1, 2, 1, 1}) {
    c.water_quality_model = kind;
    fvctrl_mod::wq_ctrl_allocate_model(c);
    ASSERT_NE(WQ_CTRL, nullptr);
    if (kind == 1) {
      EXPECT_NE(dynamic_cast<ravlenfv_external_wq::fvwq_ctrl_external*>(WQ_CTRL), nullptr);
    } else if (kind == 2) {
      EXPECT_NE(dynamic_cast<ravlenfv_wq::fvwq_ctrl_ravlen*>(WQ_CTRL), nullptr);
    } else {
      EXPECT_EQ(WQ_CTRL, &ravlenfv_wq_stubs::this_ctrl);
    }
    EXPECT_FALSE(WQ_CTRL->isactivated);
    EXPECT_EQ(WQ_CTRL->dt_update, -999.0);
    EXPECT_EQ(WQ_CTRL->nwat, 0);
  }
}

}  // namespace
