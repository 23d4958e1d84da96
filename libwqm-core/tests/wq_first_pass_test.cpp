// The first pass over the water-quality control file: its line syntax, the top-level commands
// and block lines it looks at, the end checks and their defaults, and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/tests/cfg_fixture.hpp"

namespace {

using cfg_test::has_line;
using cfg_test::wq_case;

// The path check and the first pass only.
struct first_pass : wq_case {
  // Stops before the catalogue is read and the report is made, so the tests see the values as the
  // first pass leaves them. The pass is skipped when the path check fails, and err and msg then
  // still hold the reason.
  explicit first_pass(const std::string& text) : wq_case(text) {
    ::testing::internal::CaptureStdout();
    ravlenfv_wq::fvwq_check_paths(control.string(), ctrl->wq_dir, err, msg);
    if (err == 0) ravlenfv_wq::fvwq_get_sim_config(*ctrl, control.string(), err, msg);
    ::testing::internal::GetCapturedStdout();
  }
  // Row first, then group, both counted from 1. Row 1 holds the light model, row 2 the settling
  // model and row 3 the variant (1 basic, 2 advanced); the later rows mark further options, with
  // -1 where one does not apply.
  int32_t setup(int row, int g) const { return ctrl->nwq_phy_setup(row, g); }
};

const std::string o2 = "OXYGEN MODEL == O2\nEND OXYGEN MODEL\n";

struct refusal {
  std::string name, text;
  int32_t err;
  std::string message;
};

void PrintTo(const refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public ::testing::TestWithParam<refusal> {};

// Each refusal has to appear twice with the same wording: in the returned message and as a line of
// the log.
TEST_P(Refusals, EndThePassWithTheirStatusAndMessage) {
  const refusal& r = GetParam();
  first_pass p(r.text);
  EXPECT_EQ(p.err, r.err);
  EXPECT_EQ(p.msg, r.message);
  // Only trailing blanks are cut before the search, so the leading blank of the timestep messages
  // is part of what must match.
  EXPECT_TRUE(has_line(p.log(), gen_string::trim_right(r.message))) << p.log();
  // The timestep refusals (-16) and those of the end checks (-22) are followed by a closing line
  // in the log. A refusal with -3 or -4 ends the pass without it.
  const bool closing = r.err == -16 || r.err == -22;
  EXPECT_EQ(has_line(p.log(), "ERROR: WQ Module control file is not ok."), closing);
  EXPECT_FALSE(has_line(p.log(), "WQ Module control file is ok"));
}

// Many rows leave their block open on purpose: the pass ends at the bad line and never reaches the
// end check that the open_block row is about. The messages quote commands and arguments after
// blanks are removed and letters raised, so "MEDIUM, GRN" comes back as "MEDIUM,GRN".
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        refusal{"class", "SIMULATION CLASS == nitrogen\n", -4,
                "ERROR: invalid WQ Module similaution class specified: NITROGEN"},
        refusal{"oxygen", "OXYGEN MODEL == O3\n", -4, "ERROR: invalid oxygen model specified: O3"},
        refusal{"carbon_co2", "CARBON MODEL == co2\n", -4,
                "ERROR: carbon modelling not yet supported. Set carbon model == off, or remove command CO2"},
        refusal{"nitrous", "INORGANIC NITROGEN MODEL == Nitrous Oxide\n", -4,
                "ERROR: nitrogen model nitrous oxide not yet supported. Use nitrogen model == ammonium nitrate only "
                "NITROUSOXIDE"},
        refusal{"units", "WQ UNITS == kg\n", -4, "ERROR: invalid water quality units specified: KG"},
        refusal{"massdiag", "MASS DIAG == OFF\n", -3, "ERROR: reading value specified for MASSDIAG"},
        refusal{"group_comma", "PHYTO MODEL == BASIC\n", -3,
                "ERROR: incorrect number of arguments specified for PHYTOMODEL"},
        refusal{"group_name", "PHYTO MODEL == BASIC, common\n", -4,
                "ERROR: cannot use keywords PHYTO, COM, INT_N_, INT_P_ within phytoplankton group name. Exiting."},
        refusal{"group_model", "PHYTO MODEL == MEDIUM, GRN\n", -4,
                "ERROR: invalid phytoplankton model specified: MEDIUM,GRN"},
        refusal{"light_count", "PHYTO MODEL == BASIC, GRN\nLIGHT LIMITATION == monod, 0.01\n", -3,
                "ERROR: incorrect number of light limitation parameters specified for LIGHTLIMITATION"},
        refusal{"light_name", "PHYTO MODEL == BASIC, GRN\nLIGHT LIMITATION == bright, 0.01, 20\n", -3,
                "ERROR: incorrect light limitation model name specified LIGHTLIMITATION"},
        refusal{"settling", "PHYTO MODEL == BASIC, GRN\nSETTLING == thermal, 0.5, 1\n", -4,
                "ERROR: invalid settling model or number of variables for model: THERMAL,0.5,1"},
        refusal{"chla", "PHYTO MODEL == BASIC, GRN\nCARBON CHLA RATIO == 40, 50\n", -3,
                "ERROR: reading one value specified for CARBONCHLARATIO"},
        refusal{"wq_dt", "WQ DT == soon\n", -16, " ERROR: reading water quality timestep WQDT"},
        // a step beyond a float, an infinity or a negative one was taken as it came
        refusal{"wq_dt_huge", "WQ DT == 1e308\n", -16,
                " ERROR: the water quality timestep WQ DT must be greater than 0 and at most 1.0E+07 s, not 1e+308"},
        refusal{"wq_dt_infinite", "WQ DT == Infinity\n", -16, " ERROR: reading water quality timestep WQDT"},
        refusal{"wq_dt_negative", "WQ DT == -1000\n", -16,
                " ERROR: the water quality timestep WQ DT must be greater than 0 and at most 1.0E+07 s, not -1000"},
        refusal{"open_block", "SIMULATION CLASS == INORGANICS\nPHYTO MODEL == ADVANCED, GRN\n", -22,
                "ERROR: Last model block specified in water quality control file does not have an end block command: "
                "PHYTO MODEL on line 2 of wq_run.fvc has no END PHYTO MODEL"},
        refusal{"motile_basic",
                "SIMULATION CLASS == INORGANICS\nPHYTO MODEL == BASIC, GRN\nSETTLING == motile, 1.0\nEND PHYTO MODEL\n",
                -22, "ERROR: motile settling model for phytoplankton species GRN. Must use advanced phytoplankton model"},
        refusal{"long_line", "! 1\n! 2\n! 3\n! 4\nWQ DT == 900" + std::string(200, ' ') + "9\n", -3,
                "ERROR: reading WQ Module control file on line 5"},
        refusal{"eleven_groups",
                [] {
                  std::string t = "SIMULATION CLASS == INORGANICS\n";
                  // Each group is closed and has its own name, so the count of 11 against the
                  // limit of 10 is the one thing left to refuse.
                  for (int g = 1; g <= 11; ++g) t += "PHYTO MODEL == BASIC, G" + std::to_string(g) + "\nEND PHYTO MODEL\n";
                  return t;
                }(),
                -22, "ERROR: more than 10 phytoplankton groups specified in WQ Module control file"}),
    [](const auto& info) { return info.param.name; });

TEST(WqFirstPass, AFileWithoutClassPassesAsDoAndLeavesTheModelNameBlank) {
  first_pass p(o2);
  ASSERT_EQ(p.err, 0) << p.msg;
  // The class falls back to 0, which is DO, but the name stays blank at this stage. Code that runs
  // after the first pass must go by the id and not by the name.
  EXPECT_EQ(p.ctrl->ravlen_wq_model_id, 0);
  EXPECT_EQ(p.ctrl->wqmod, "");
  EXPECT_TRUE(has_line(p.log(), " WARNING: no WQ Module simulation identifer specified. Assumed simulation class: DO"));
  EXPECT_TRUE(has_line(p.log(), "WQ Module control file is ok"));
  EXPECT_EQ(p.ctrl->wq_units, "MGL");
  // -999 marks a timestep the file did not give; it must not be used as a number of seconds.
  EXPECT_EQ(p.ctrl->dt_update, -999.0);
}

TEST(WqFirstPass, CommandsAndKeywordsLoseTheirBlanksTabsAndCase) {
  // Blanks are dropped even inside a keyword, so "in organics" is read as INORGANICS, and
  // WQDT==600 needs none at all. Text after "!" and the line starting with "#" are ignored.
  first_pass p("Simulation\tClass ==  in organics  ! a comment\n# another\nWQDT==600\nwq units == mmm\n"
               "PHYTO MODEL == basic, green algae\nEND PHYTO MODEL\n");
  ASSERT_EQ(p.err, 0) << p.msg;
  EXPECT_EQ(p.ctrl->ravlen_wq_model_id, 2);
  EXPECT_EQ(p.ctrl->wqmod, "INORGANICS");
  // The class is kept twice, in capitals above and in small letters here, so a comparison has to
  // use the matching case.
  EXPECT_EQ(p.ctrl->ravlen_wq_model, "inorganics");
  EXPECT_EQ(p.ctrl->dt_update, 600.0);
  EXPECT_EQ(p.ctrl->wq_units, "MMM");
  EXPECT_EQ(p.ctrl->nwq_phy, 1);
  EXPECT_EQ(p.ctrl->nwq_phy_names(1), "GREENALGAE");
  // A group without light or settling lines gets 0 in both rows, which is a valid choice and
  // differs from the -1 of an option that does not apply.
  EXPECT_EQ(p.setup(1, 1), 0);
  EXPECT_EQ(p.setup(2, 1), 0);
  EXPECT_EQ(p.setup(3, 1), 1);
}

TEST(WqFirstPass, OnlyTheOpenBlocksOwnLinesAreLookedAt) {
  // A class line inside a block is not seen; an end line outside its block is ignored; the
  // first pass knows no SILICATE block, so the lines of one are top-level lines.
  first_pass p("OXYGEN MODEL == O2\nSIMULATION CLASS == ORGANICS\nEND OXYGEN MODEL\nEND OXYGEN MODEL\n"
               "SILICATE MODEL == SI\nWQ UNITS == MMM\nEND SILICATE MODEL\n"
               "CARBON MODEL == off\nWQ DT == 300\nEND CARBON MODEL\nMATERIAL == 1\nEND MATERIAL\nMATERIAL == 2\n"
               "END MATERIAL\n");
  ASSERT_EQ(p.err, 0) << p.msg;
  // The ORGANICS line stood inside the oxygen block, so the class is still the assumed DO.
  EXPECT_EQ(p.ctrl->ravlen_wq_model_id, 0);
  EXPECT_EQ(p.ctrl->wq_units, "MMM");
  // This timestep was given between the CARBON MODEL line and its end line. It is still read, so
  // switching carbon off opens no block in this pass.
  EXPECT_EQ(p.ctrl->dt_update, 300.0);
  // Material blocks are only counted here, one for each block in the file.
  EXPECT_EQ(p.ctrl->nwq_mat_blocks, 2);
  EXPECT_EQ(p.ctrl->wq_model_ids.pelagic(2), -1);
  EXPECT_EQ(p.ctrl->wq_model_ids.ben_flux(2), -1);
}

TEST(WqFirstPass, TheUpperClassesGetADummyGroupAndTheLowerClassesDropTheirGroups) {
  first_pass inorg("SIMULATION CLASS == INORGANICS\n" + o2);
  ASSERT_EQ(inorg.err, 0) << inorg.msg;
  EXPECT_EQ(inorg.ctrl->nwq_phy, 1);
  EXPECT_EQ(inorg.ctrl->nwq_phy_names(1), "DUMMY");
  EXPECT_EQ(inorg.setup(3, 1), 1);
  EXPECT_TRUE(has_line(inorg.log(), "WARNING: no phytoplankton group specified. Created single basic model named dummy"));
  // The per-group tables of the catalogue are sized for the groups.
  const auto& s = inorg.ctrl->model_library.wq_simulation(3);
  // The room is for the largest group: 4 variables, as an advanced group with Stokes settling has,
  // and 23 diagnostics with the vertical velocity. One group gives 4 and 23, although the basic
  // dummy uses fewer.
  EXPECT_EQ(s.wqphyvarnames.size(), 4);
  EXPECT_EQ(s.wqphydiagvarnames.size(), 23);
  // The first dimension is the group and the second the diagnostic.
  EXPECT_EQ(inorg.ctrl->model_library.ordered_phy_diag_conv_mm_to_ug.extent(1), 1);
  EXPECT_EQ(inorg.ctrl->model_library.ordered_phy_diag_conv_mm_to_ug.extent(2), 23);

  first_pass dox("SIMULATION CLASS == CARBON\nPHYTO MODEL == ADVANCED, GRN\nEND PHYTO MODEL\n");
  ASSERT_EQ(dox.err, 0) << dox.msg;
  // The group was read and closed correctly, but classes below INORGANICS have no phytoplankton,
  // so the count returns to 0 without an error.
  EXPECT_EQ(dox.ctrl->nwq_phy, 0);
}

TEST(WqFirstPass, GroupLinesRecordTheirStructuralOptions) {
  first_pass p(
      "SIMULATION CLASS == ORGANICS\n"
      "PHYTO MODEL == ADVANCED, DIAT\nLIGHT LIMITATION == monod, 0.01, 20\nSETTLING == motile, 0.3, 150\n"
      "SILICATE LIMITATION == 0.1, 0.2\nCARBON CHLA RATIO == 40\nEND PHYTO MODEL\n"
      "PHYTO MODEL == BASIC, GRN\nLIGHT LIMITATION == steele, 0.01, 200\nSETTLING == stokes\nEND PHYTO MODEL\n"
      "ORGANIC MATTER MODEL == refractory\nREF PHOTOLYSIS\nEND ORGANIC MATTER MODEL\n"
      "INORGANIC PHOSPHORUS MODEL == FRPHSADS\nEND INORGANIC PHOSPHORUS MODEL\n");
  ASSERT_EQ(p.err, 0) << p.msg;
  ASSERT_EQ(p.ctrl->nwq_phy, 2);
  // Monod is light model 4 and Steele, checked for the second group, is 3.
  EXPECT_EQ(p.setup(1, 1), 4);
  // Motile settling is stored as 2. It is allowed here because the group is advanced; a basic one
  // is refused at the end checks.
  EXPECT_EQ(p.setup(2, 1), 2);
  EXPECT_EQ(p.setup(3, 1), 2);
  EXPECT_EQ(p.setup(4, 1), 1);
  EXPECT_EQ(p.setup(5, 1), 1);
  EXPECT_EQ(p.setup(6, 1), 1);
  EXPECT_EQ(p.ctrl->nwq_phy_xcc(1), 40.0f);
  // -1 means that the group gave no carbon to chlorophyll ratio, so it must not be taken for a
  // ratio.
  EXPECT_EQ(p.ctrl->nwq_phy_xcc(2), -1.0f);
  EXPECT_EQ(p.setup(1, 2), 3);
  EXPECT_EQ(p.setup(4, 2), -1);  // Steele takes no half-saturation constant
  EXPECT_EQ(p.setup(6, 2), -1);
  // DIAT gives a half-saturation constant twice, 20 with its light model and 150 with its
  // settling. The warning says that the settling one is dropped.
  EXPECT_TRUE(has_line(p.log(), "WARNING: half saturation constant for light limitation of phyto growth specified in "
                                "stokes/motile settling model for group DIAT will be ignored"));
  // REFRACTORY alone would select variant 1; the REF PHOTOLYSIS line inside the block raises it to
  // 2.
  EXPECT_EQ(p.ctrl->wq_model_ids.pelagic(6), 2);
  EXPECT_EQ(p.ctrl->wq_model_ids.pelagic(5), 1);
  // FRPHSADS changes the variant in the water only; the sediment flux stays with variant 0, so the
  // two ids of one model may differ.
  EXPECT_EQ(p.ctrl->wq_model_ids.ben_flux(5), 0);
  EXPECT_EQ(p.ctrl->wq_model_ids.pelagic(4), 0);  // nitrogen is always ammonium and nitrate
  EXPECT_EQ(p.ctrl->wq_model_ids.pelagic(2), -1);
}

}  // namespace
