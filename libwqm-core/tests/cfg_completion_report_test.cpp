// Completion of the parsed configuration from the catalogue, its consistency checks, and the
// configuration report in the library log.
#include <functional>

#include "cfg_fixture.hpp"

namespace cfg_test {
namespace {

using fvwq_type_mod::fvwq_sim_type;

// Runs small control files through the completion step and compares status, message, filled-in
// records and log text with fixed expectations. wq_case::complete() takes a file through check,
// allocation, defaults and parse before the completion, and stops at the first step that fails;
// report() then returns the log written since the parse. Tests that must alter the parsed record,
// or pass a group list that disagrees with the parse, call parse() and then
// fvwq_check_processed_control_file themselves. sim() picks the library entry of the file's
// simulation class, which holds the limit lists, so it needs the catalogue already read.
const fvwq_sim_type& sim(wq_case& c) {
  return c.ctrl->model_library.wq_simulation(c.ctrl->ravlen_wq_model_id);
}

// The file has no WQ DT line. That is a warning, not an error: the status stays 0 although the
// message is filled, so a non-empty message alone does not mean failure.
TEST(Completion, ReportsAMissingUpdateStepAndSkipsTheParticleChecks) {
  wq_case c("SIMULATION CLASS == DO\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n");
  ASSERT_EQ(c.complete(), 0) << c.msg;
  EXPECT_EQ(c.msg, "WQ Module update dt not specified in water quality driver file. default applied: ");
  // The returned message stops before the number; the log line adds the default of 900 seconds.
  EXPECT_TRUE(
      has_line(c.report(),
               "WQ Module update dt not specified in water quality driver file. default applied:    900.0000 "
               "seconds"));
  // The default is reported but not stored in this field, so code that reads dt_update after the
  // completion must expect a negative value.
  EXPECT_LT(c.ctrl->dt_update, 0.0);
}

// Three mismatches between two particle groups in the file and the host's list, each with its own
// status: no host groups (-9), fewer names than groups (-10), and enough names but not the right
// ones (-3).
TEST(Completion, RefusesParticleBiogeochemistryTheHostCannotCarry) {
  const std::string file = do_file(
      "BIO PARTICLE DO == grp1, 0, 1, 2, 3, 4, 5, 6\n"
      "BIO PARTICLE DO == grp2, 0, 1, 2, 3, 4, 5, 6\n");
  {
    wq_case c(file);
    // parse() takes only a count. Claiming two host groups lets both BIOPARTICLEDO lines through,
    // so the empty list below is first noticed by the completion.
    ASSERT_EQ(c.parse(2), 0) << c.msg;
    ravlenfv_wq::fvwq_check_processed_control_file(*c.ctrl, {}, c.err, c.msg);
    EXPECT_EQ(c.err, -9);
    EXPECT_EQ(
        c.msg,
        "Water quality simulation with ptm bgc has been specified but RAVLEN FV ptm module has not been "
        "activated");
  }
  {
    wq_case c(file);
    ASSERT_EQ(c.parse(2), 0) << c.msg;
    const std::vector<std::string> one = {"GRP1"};
    ravlenfv_wq::fvwq_check_processed_control_file(*c.ctrl, one, c.err, c.msg);
    EXPECT_EQ(c.err, -10);
  }
  {
    wq_case c(file);
    // complete() passes the list's size, 2, on to the parse, so the counts agree and the names get
    // compared. "other" matches nothing, and the message names GRP1, the group left without a
    // partner.
    EXPECT_EQ(c.complete({"grp2", "other"}), -3);
    EXPECT_EQ(c.msg,
              "ERROR: particle bgc group GRP1 of BIOPARTICLEDO is not a particle group of the RAVLEN FV ptm "
              "module");
  }
}

TEST(Completion, LinksEachParticleGroupToTheHostGroupItNames) {
  wq_case c(do_file("BIO PARTICLE DO == grp1, 0, 1, 2, 3, 4, 5, 6\n"));
  ASSERT_EQ(c.complete({"other", "Grp1"}), 0) << c.msg;
  // "Grp1" matches the file's "grp1" despite the case, and the stored link is its position in the
  // host list counted from 1: {"other", "Grp1"} gives 2.
  EXPECT_EQ(c.m().oxygen.ptmfv_grp_ids(1, 2), 2);
  EXPECT_TRUE(has_line(c.report(), "    Do particle bgc simulation == true"));
}

// Class DO computes one variable, so the limits 1 and 15 land in position 1 and the positions
// after it keep -1, the mark for no limit.
TEST(Completion, FillsTheLimitListsOfTheClass) {
  wq_case c(do_file("", "MINMAX == 1, 15\n"));
  ASSERT_EQ(c.complete(), 0) << c.msg;
  EXPECT_EQ(sim(c).wqpelvarmins(1), 1.0f);
  EXPECT_EQ(sim(c).wqpelvarmaxs(1), 15.0f);
  for (int i = 2; i <= 22; ++i) EXPECT_EQ(sim(c).wqpelvarmins(i), -1.0f) << i;
}

TEST(Completion, CompactsTheLimitsOfClassOrganicsToItsComputedVariables) {
  std::string file = organics_file("", "CARBON MINMAX == 0, 500, 0, 100\n");
  // organics_file() has no argument for the oxygen block, so the MINMAX line is inserted just
  // before that block's end. Placed after it, the line would no longer belong to the oxygen model.
  file.insert(file.find("END OXYGEN MODEL"), "MINMAX == 1, 15\n");
  wq_case c(file);
  ASSERT_EQ(c.complete(), 0) << c.msg;
  const auto& s = sim(c);
  // Positions 1 (oxygen), 6, 7, 8, 11 (not given: NaN), 13 and 14 (given), 15 to 18 (not given);
  // every position of a variable the class does not compute drops out.
  const float expected_min[] = {1.0f, NAN, NAN, NAN, NAN, 0.0f, 0.0f, NAN, NAN, NAN, NAN};
  // NaN compares unequal to itself, so positions without a given limit need is_nan() instead of
  // EXPECT_EQ.
  for (int i = 1; i <= 11; ++i) {
    if (std::isnan(expected_min[i - 1]))
      EXPECT_TRUE(is_nan(s.wqpelvarmins(i))) << i;
    else
      EXPECT_EQ(s.wqpelvarmins(i), expected_min[i - 1]) << i;
  }
  // CARBON MINMAX reads as two minimum and maximum pairs, 0 to 500 and 0 to 100. Their positions
  // 13 and 14 are the sixth and seventh of those kept (1, 6, 7, 8, 11, 13, 14), hence slots 6 and
  // 7.
  EXPECT_EQ(s.wqpelvarmaxs(6), 500.0f);
  EXPECT_EQ(s.wqpelvarmaxs(7), 100.0f);
  // Two marks must stay distinct: NaN is a computed variable without a given limit, while -1 fills
  // the slots beyond the eleven computed variables.
  for (int i = 12; i <= 22; ++i) EXPECT_EQ(s.wqpelvarmins(i), -1.0f) << i;
}

TEST(Completion, StopsClassCarbonWhoseCarbonModelIsOff) {
  wq_case c("SIMULATION CLASS == CARBON\nWQ DT == 900\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n");
  EXPECT_EQ(c.complete(), -3);
  EXPECT_EQ(c.msg, "ERROR: Carbon model turned off in carbon simulation ");
  // The report is written as the checks proceed, so a failing completion still leaves the sections
  // before the error, with the error as the last line. The log line drops the trailing blank of
  // the message.
  const auto lines = split_lines(c.report());
  // The size is unsigned, so with fewer than two lines the index size() - 2 below would wrap
  // around; the assertion ends the test first.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "ERROR: Carbon model turned off in carbon simulation");
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(lines[lines.size() - 2].rfind("        Minimum and maximum concentrations not specified", 0), 0u);
}

TEST(Completion, ChoosesTheLinearIsothermWhenFrphsadsNamesNone) {
  std::string file = inorganics_file();
  // The 9 characters replaced are "== FRPHS" and its line end. Including the line end keeps the
  // match to the whole variant name.
  file.replace(file.find("== FRPHS\n"), 9, "== FRPHSADS\n");
  wq_case c(file);
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // The file names no isotherm, so the completion itself has to settle on 1, the linear one.
  EXPECT_EQ(c.ctrl->wq_model_ids.padsmod, 1);
  EXPECT_TRUE(has_line(c.report(), "        Constituent model == frpads"));
  // The catalogue's linear ratio, shown as a short number.
  const float ratio = c.m().phosphorus.pelagic_realparams(9);
  // The defaults step marks real parameters with NaN, so a number here shows that the catalogue's
  // value was filled in.
  EXPECT_FALSE(is_nan(ratio));
  // The expected text is built with short_num() from the stored value, so the check follows the
  // catalogue if its ratio changes.
  EXPECT_TRUE(
      has_line(c.report(), "        FRP linear adsorption ratio == " + fvwq_cfg_util::short_num(ratio)));
}

TEST(Completion, TakesCatalogueDefaultsInTheUnitsOfTheFile) {
  // The catalogue holds 125 mmol/m3 for the sediment oxygen half-saturation: 4 mg/L of oxygen.
  // A stored "mgl" (not upper case) is not mg/L mode.
  for (const char* units : {"MGL", "mgl", "MMM"}) {
    // For the "mgl" case the file itself says MGL, so that the parse runs as usual; the lower-case
    // text is put into the record afterwards.
    wq_case c(inorganics_file("", std::string(units) == "mgl" ? "MGL" : units));
    ASSERT_EQ(c.parse(), 0) << c.msg;
    c.ctrl->wq_units = units;
    // complete() would run the parse and the completion in one go and leave no point at which to
    // change wq_units, so the last step is called directly.
    ravlenfv_wq::fvwq_check_processed_control_file(*c.ctrl, {}, c.err, c.msg);
    ASSERT_EQ(c.err, 0) << c.msg;
    // With 32 g of oxygen per mole, 125 mmol/m3 is 125 * 32 / 1000 = 4 mg/L. Other unit texts keep
    // the catalogue's 125.
    const float expect = std::string(units) == "MGL" ? 4.0f : 125.0f;
    EXPECT_EQ(c.ctrl->default_mat->oxygen.realparams(2), expect) << units;
    EXPECT_EQ(c.ctrl->default_mat->nitrogen.realparams(5), expect) << units;
    EXPECT_EQ(c.m().nitrogen.pelagic_realparams(8), expect) << units;
  }
}

TEST(Completion, CompletesUserMaterialsFromTheDefaultMaterial) {
  wq_case c(
      do_file("MATERIAL == DEFAULT\nOXYGEN FLUX == -10\nEND MATERIAL\nMATERIAL == 1, 2, 3\nEND MATERIAL\n"
              "MATERIAL == 3, 4\nOXYGEN FLUX == -30\nEND MATERIAL\nMATERIAL == DEFAULT\nOXYGEN FLUX == -12\n"
              "END MATERIAL\n",
              "BENTHIC == 3, 1.05\n"));
  ASSERT_EQ(c.complete(), 0) << c.msg;
  const auto& ids = c.ctrl->wq_mat_ids;
  // The blocks name 1, 2, 3 and 3, 4. The shared id 3 is listed once, which leaves four ids in
  // rising order.
  ASSERT_EQ(ids.size(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(ids(i), i);
  // The later DEFAULT block wins; the user block without fluxes takes the default's.
  EXPECT_EQ(c.ctrl->default_mat->oxygen.realparams(1), -12.0f);
  // mat() counts the MATERIAL blocks in file order, DEFAULT blocks included, so the blocks 1, 2, 3
  // and 3, 4 are mat(2) and mat(3).
  EXPECT_EQ(c.ctrl->mat(2).oxygen.realparams(1), -12.0f);
  EXPECT_EQ(c.ctrl->mat(3).oxygen.realparams(1), -30.0f);
  // The half-saturation and temperature coefficient come from the BENTHIC line of the oxygen
  // block, so even a material with a flux of its own receives 3 and 1.05.
  EXPECT_EQ(c.ctrl->mat(3).oxygen.realparams(2), 3.0f);
  EXPECT_EQ(c.ctrl->mat(3).oxygen.realparams(3), 1.05f);
  EXPECT_TRUE(has_line(c.report(), "    Default material specified"));
}

TEST(Completion, WarnsWithoutMaterialsAndLeavesTheIdListEmpty) {
  wq_case c(do_file());
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // The list must exist with length zero: an unallocated list would be a different state for code
  // that asks for its size.
  EXPECT_TRUE(c.ctrl->wq_mat_ids.allocated());
  EXPECT_EQ(c.ctrl->wq_mat_ids.size(), 0);
  EXPECT_TRUE(has_line(c.report(), "    WARNING: no default or user materials specified"));
  EXPECT_EQ(c.ctrl->default_mat->oxygen.realparams(1), 0.0f);  // the catalogue's flux
}

// The block also holds the valid id 7. One id above 100 is enough to stop the completion, and the
// message gives that id and its block.
TEST(Completion, RefusesAMaterialIdTheSedimentZonesCannotHold) {
  wq_case c(do_file("MATERIAL == 7, 150\nOXYGEN FLUX == -3\nEND MATERIAL\n"));
  EXPECT_EQ(c.complete(), -3);
  EXPECT_EQ(c.msg,
            "ERROR: material id 150 of MATERIAL block 1 of WQ Module control file is above 100, the largest "
            "material id of the sediment fluxes");
}

TEST(Completion, GivesAPhytoplanktonGroupItsVariantsDefaultsInChlorophyllUnits) {
  wq_case c(inorganics_file("PHYTO MODEL == BASIC, diatom\nEND PHYTO MODEL\n"));
  ASSERT_EQ(c.complete(), 0) << c.msg;
  const auto& p = c.m().phytos(1).phyto_realparams;
  // 25 mg of carbon at 12 mg per mmol is about 2.083 mmol of carbon per mg of chlorophyll a.
  // Concentrations in mmol C are divided by this, so the default minimum of 0.1 becomes about
  // 0.048.
  const float fpc = 25.0f * (1.0f / 12.0f);  // carbon per chlorophyll a of the default ratio 25
  EXPECT_EQ(p(26), 25.0f);
  EXPECT_FLOAT_EQ(p(1), 0.1f / fpc);
  // Nitrogen goes from mmol/m3 to mg/L through 1000 / 14, about 71.43: 0.714 becomes about 0.01.
  // EXPECT_FLOAT_EQ is used for converted values because the order of the multiplications may
  // change the last bits.
  EXPECT_FLOAT_EQ(p(12), 0.714f / (1000.0f / 14.0f));
  EXPECT_FLOAT_EQ(p(13), 71.4f / (1000.0f / 14.0f));
  // Worked through, 2.083 mmol C * 0.1509 mmol N per mmol C * 14 mg per mmol is about 4.40.
  EXPECT_FLOAT_EQ(p(14), (1.0f / 12.0f) * 25.0f * 0.1509f / (1.0f / 14.0f));  // mg N / mg chla
  EXPECT_EQ(p(37), 800.0f);
  EXPECT_EQ(p(38), 1200.0f);
  EXPECT_EQ(c.m().phytos(1).phyto_intflags(1), 0);
  // The group's minimum concentration doubles as its lower limit, already in chlorophyll units. No
  // maximum was given, so the upper limit stays at -1.
  EXPECT_FLOAT_EQ(sim(c).wqphyvarmins(1), p(1));
  EXPECT_EQ(sim(c).wqphyvarmaxs(1), -1.0f);
}

TEST(Completion, RestoresTheOxygenUnitOfTheOrganicOxygenHalfSaturations) {
  // Both are oxygen half-saturations of 125 mmol/m3 in the catalogue: 4 mg/L.
  wq_case c(organics_file());
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // Organic parameters are otherwise expressed through other elements, so these two slots need the
  // oxygen factor, 125 * 32 / 1000, to come out at exactly 4.
  EXPECT_EQ(c.m().organics.pelagic_realparams(29), 4.0f);
  EXPECT_EQ(c.ctrl->default_mat->organics.realparams(7), 4.0f);
}

TEST(Completion, EndsTheReportAtAModelChoiceItCannotServe) {
  // Choices the first scan never leaves, set by hand after the parse.
  struct fault {
    // Changes the parsed record just before the completion runs.
    std::function<void(ravlenfv_wq::fvwq_ctrl_ravlen&)> set;
    // The message as returned, trailing blank included; the log line is compared after trimming.
    std::string msg;
    // The line that must stand directly above the error, which pins down how far the report got.
    std::string line_before;
  };
  const std::vector<fault> faults = {
      {[](auto& ctrl) { ctrl.model->organics.pelagic_intflags(1) = 2; },
       "ERROR: Organic matter denitrification model == advanced is not yet supported. Use \"off\" or "
       "\"simple\" ",
       "        Minimum and maximum coarse organic matter concentrations not specified - checking disabled"},
      {[](auto& ctrl) { ctrl.wq_model_ids.pelagic(4) = 1; },
       "ERROR: inorganic nitrogen model must be set to ammoniumnitrate, or use \"advanced\" organic "
       "denitrification "
       "model ",
       "        Organic matter denitrification model == off"},
      {[](auto& ctrl) { ctrl.wq_model_ids.pelagic(5) = 2; }, "Invalid phosphorus model specified ",
       "    Inorganic phosphorus:"},
      {[](auto& ctrl) { ctrl.wq_model_ids.pelagic(3) = 1; },
       "ERROR: invalid silica constituent model specified ", "    Silicate:"},
  };
  for (const auto& f : faults) {
    wq_case c(organics_file("", "", "REFRACTORY"));
    ASSERT_EQ(c.parse(), 0) << c.msg;
    // The change has to follow the parse, because reading the root lines sets model choices again
    // and would undo it.
    f.set(*c.ctrl);
    // Only complete() records log_before_report. Here it is still 0 and report() would return the
    // whole log, so the starting point is taken by hand.
    const size_t before = c.log().size();
    ravlenfv_wq::fvwq_check_processed_control_file(*c.ctrl, {}, c.err, c.msg);
    EXPECT_EQ(c.err, -3);
    EXPECT_EQ(c.msg, f.msg);
    const auto lines = split_lines(c.log().substr(before));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), gen_string::trim_right(f.msg));
    EXPECT_EQ(lines[lines.size() - 2], f.line_before);
  }
}

// ---------------------------------------------------------------------------------------------
// The report.

TEST(ConfigurationReport, WritesTheFrameHeaderAndSectionsOfClassDo) {
  wq_case c(
      do_file("MATERIAL == DEFAULT\nOXYGEN FLUX == -10\nEND MATERIAL\nMATERIAL == 2, 5\nOXYGEN FLUX == -20\n"
              "END MATERIAL\nMATERIAL == 5\nOXYGEN FLUX == -25\nEND MATERIAL\n",
              "MINMAX == 0, 20\n"));
  // The host has a particle group that no BIOPARTICLEDO line uses.
  ASSERT_EQ(c.complete({"PTM1"}), 0) << c.msg;
  // The text opens with two line ends, since the report starts with two empty lines. Material 5
  // stands in two blocks and shows -25, the later one. The 4.000 mg/L half-saturation is the
  // catalogue's 125 mmol/m3 converted. The comparison is exact, so blanks and number widths count.
  const std::string expected = R"(

**************************************************************************
WATER QUALITY MODEL CONFIGURATION
**************************************************************************

Using RAVLEN FV Water Quality (WQ) Module version 2022.0.01

Simulation class:

    DO

Simulation units:

    mgl

Simulation flags:

    Do particle bgc simulation == false
    COMMENT: RAVLEN ptm activated without wq bgc

Constituent model classes:

    Number of constituent model classes == 1
        Model class 1 == oxygen

Constituent models instances are included in the below descriptions of model classes

Computed variables:

    Number of computed variables == 1
        Computed variable 1 == DISS_OXYGEN

    Expected order of computed variable initial conditions (if not using restart):
        1:  DISS_OXYGEN

Computed diagnostic variables:

    Number of computed diagnostic variables == 4
        Computed diagnostic variable 1 == INPUT_O2_SED_FLUX
        Computed diagnostic variable 2 == O2_SAT
        Computed diagnostic variable 3 == ACTUAL_O2_SED_FLUX
        Computed diagnostic variable 4 == O2_ATMOS_EXCHANGE

Constituent model parameters:

    Oxygen:
        Constituent model == O2
        Oxygen piston model == WANNINKHOF92
        Minimum concentration ==  0.000 mg/L
        Maximum concentration ==  20.00 mg/L

Benthic flux parameters:

    Default material specified

    Global parameters (specified in constituent model block):
        Oxygen half saturation oxygen concentration ==  4.000 mg/L
        Oxygen temperature coefficient ==  1.000

    Default benthic fluxes:
    Fluxes listed are at 20oC with no influence of oxygen
        Benthic flux of oxygen ==     -10.000 mg/m2/d

    Materials:
        Materials not listed below have the default fluxes applied
        If blank, default fluxes are applied everywhere
        Fluxes listed are at 20oC with no influence of oxygen

        Material 2:
            Benthic flux of oxygen == -20.00 mg/m2/d
        Material 5:
            Benthic flux of oxygen == -25.00 mg/m2/d
)";
  EXPECT_EQ(c.report(), expected);
  ASSERT_FALSE(ravlenfv_wq::log_is_open());  // the report closes the log
}

TEST(ConfigurationReport, NumbersTheInitialConditionsSoThatTheNamesLineUp) {
  wq_case c(organics_file("", "REF PHOTOLYSIS == 0.3\n", "REFRACTORY"));
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // An empty stop text ends the section at the first blank line. Element 0 is the heading, so
  // element n is the line of variable n.
  const auto lines = section(
      c.report(), "    Expected order of computed variable initial conditions (if not using restart):", "");
  ASSERT_GT(lines.size(), 11u);
  // Number 9 is followed by two blanks and number 10 by one, so both names start at column 12.
  EXPECT_EQ(lines[9].substr(0, 11), "        9: ");
  EXPECT_EQ(lines[9][11], ' ');
  EXPECT_EQ(lines[10].substr(0, 12), "        10: ");
  EXPECT_NE(lines[10][12], ' ');
  EXPECT_TRUE(has_line(c.report(), "        Constituent model == refractory (with photolysis)"));
  EXPECT_TRUE(has_line(c.report(), "        Dissolved refractory organic matter photolysis == on"));
  EXPECT_TRUE(
      has_line(c.report(),
               "        Fraction of dissolved refractory carbon photolysis to dissolved organics == 0.3000"));
  // The inorganic share is not given in the file; it is the rest of the organic one, 1 - 0.3 =
  // 0.7.
  EXPECT_TRUE(has_line(
      c.report(),
      "        Fraction of dissolved refractory carbon photolysis to dissolved inorganics == 0.7000"));
}

TEST(ConfigurationReport, ShowsEachNumberInTheFormOfItsLine) {
  wq_case c(
      inorganics_file("PHYTO MODEL == ADVANCED, diatom\nSILICATE LIMITATION == 0.1, 0.2\nEND PHYTO MODEL\n"
                      "MATERIAL == DEFAULT\nAMMONIUM FLUX == 2\nEND MATERIAL\n",
                      "MMM"));
  ASSERT_EQ(c.complete(), 0) << c.msg;
  const std::string r = c.report();
  // The number form depends on the line: four digits in most sections, seven in a padded field for
  // phytoplankton, an exponent for 0.0943. MMM units leave the minimum at 0.1 mmol C/m3, and a
  // ratio without a value prints as NaN without failing the run.
  for (const char* l : {
           "    Inorganic nitrogen:",
           "        Nitrification temperature coefficient ==  1.000",
           "        Anammox rate with no influence of ammonium or nitrate ==  0.000 /d/mmol/mmol",
           "        Proportion of dry and precipitation nitrogen that is ammonium ==  1.000",
           "        Benthic flux of ammonium ==  2.000 mmol/m2/d",
           "        All groups:",
           "            Minimum cell density (fixed):    800.0000     kg/m3",
           "        Phytoplankton group 1: diatom",
           "            Constituent model: advanced",
           "            Minimum concentration ==   0.1000000 mmol C/m3",
           "            Half saturation light constant for growth ==    20.00000     watts/m2",
           "            Internal nutrient model == dynamic",
           "            Minimum internal nitrogen / carbon concentration ratio ==   0.9430000E-01 mmol "
           "N/mmol C",
           "            Constant internal silica / carbon concentration ratio ==             NaN",
           "            mg carbon / mg chlorophyll mass ratio ==    25.00000",
       })
    EXPECT_TRUE(has_line(r, l)) << "missing: [" << l << "]\n" << r;
}

TEST(ConfigurationReport, ShowsTheTemperatureLimitsLeftAdjusted) {
  wq_case c(
      inorganics_file("PHYTO MODEL == BASIC, diatom\nTEMPERATURE LIMITATION == STANDARD, 20, 25, 30\n"
                      "END PHYTO MODEL\n"));
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // The value follows "==" after a single blank, unlike the padded phytoplankton numbers of the
  // test above.
  EXPECT_TRUE(has_line(c.report(), "                Standard temperature == 20.00000 degrees celcius"))
      << c.report();
}

}  // namespace
}  // namespace cfg_test
