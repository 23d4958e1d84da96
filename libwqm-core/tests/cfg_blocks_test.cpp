// Constituent and material blocks of the water-quality control file: their commands over small
// control files, with the messages they write.
#include <functional>

#include "cfg_fixture.hpp"

namespace cfg_test {
namespace {

// One row of the tables below: a small control file and what parsing it must leave behind. The
// tables are keyed to exact text, so a change to a message, a unit or a storage slot in the parser
// shows up here as a failing row.
struct block_case {
  // Also becomes the test name through the lambda that closes each table, so it must be unique
  // within its table and hold just letters, digits and underscores. Two tables may both have a
  // "minmax" row because the table's own name is put in front.
  const char* what;
  std::string file;
  // Compared in every row. In these tables -4 goes with an "invalid ... specified" message for a
  // name or flag word, and -3 with the other refusals.
  int32_t err;
  std::string msg;                     ///< the status message, when err is not 0
  // Looked for whether or not the parse fails, so a refused file can still be tested for earlier
  // messages. An empty list asks for nothing, not for a log without warnings.
  std::vector<std::string> log_lines;  ///< lines the log must hold
  // Runs after a refusal too, which lets a row pin down what was stored before the error was
  // raised.
  std::function<void(wq_case&)> check;
};

// googletest finds this overload through the namespace of block_case, so it has to stay beside the
// type. Failures then show the row's name instead of a dump of the object.
void PrintTo(const block_case& bc, std::ostream* os) { *os << bc.what; }

class Blocks : public ::testing::TestWithParam<block_case> {};

// Parses the row's file once and compares status, message, log and stored values in that order.
// The checks are EXPECT rather than ASSERT, so one mismatch does not hide the later ones.
TEST_P(Blocks, StoreTheirValuesAndReportWhatIsWrong) {
  const auto& bc = GetParam();
  wq_case c(bc.file);
  c.parse();
  EXPECT_EQ(c.err, bc.err) << c.msg;
  // With status 0 the message is not looked at, so the empty msg in successful rows is a filler,
  // not an expectation.
  if (bc.err != 0) {
    EXPECT_EQ(c.msg, bc.msg);
  }
  for (const auto& l : bc.log_lines) EXPECT_TRUE(has_line(c.log(), l)) << "missing: " << l << "\n" << c.log();
  // Calling an empty std::function throws std::bad_function_call, so rows that pass none have to
  // be skipped here.
  if (bc.check) bc.check(c);
}

// The lines go into the oxygen block, while the first argument, where other rows put whole extra
// blocks, stays empty. Each line needs its own newline at the end.
std::string oxy(const std::string& lines) { return do_file("", lines); }
// Puts lines directly under the header of one block in a ready-made inorganics file. With block
// "SILICATE MODEL == SI" and lines "OXYGEN == on\n", the file then holds "SILICATE MODEL ==
// SI\nOXYGEN == on\n" followed by the rest. The header must occur in the file exactly as passed.
std::string inorg(const std::string& block, const std::string& lines, const std::string& units = "MGL") {
  std::string f = inorganics_file("", units);
  // The newline is part of the search text, so a header ending in FRPHS cannot match a longer name
  // such as FRPHSADS, and the insertion starts on a fresh line.
  const std::string head = block + "\n";
  f.insert(f.find(head) + head.size(), lines);
  return f;
}
// Builds the adsorbing variant from the plain one. The lines are inserted first, because inorg
// looks for the FRPHS header, and the header is renamed afterwards.
std::string ads(const std::string& lines) {
  std::string f = inorg("INORGANIC PHOSPHORUS MODEL == FRPHS", lines);
  // The 9 is the length of "== FRPHS\n", newline included; the replacement brings its own newline,
  // so the first inserted line stays separate.
  f.replace(f.find("== FRPHS\n"), 9, "== FRPHSADS\n");
  return f;
}
// The variant decides which commands the block takes: rows that store REF values need
// "REFRACTORY", since LABILE only logs such a command as ignored.
std::string org(const std::string& lines, const std::string& variant = "LABILE") {
  return organics_file("", lines, variant);
}
// An empty function for rows with nothing to check beyond status, message and log.
const std::function<void(wq_case&)> none;
// Takes a pointer to member so that one helper serves oxygen, silica, nitrogen, phosphorus and
// organics alike. It returns a reference to the stored parameter, and the index is the slot number
// used throughout the rows.
float& pel(wq_case& c, fvwq_type_mod::fvwq_wq_model_type fvwq_type_mod::fvwq_model_ctrl::*rec, int i) {
  return (c.m().*rec).pelagic_realparams(i);
}
using M = fvwq_type_mod::fvwq_model_ctrl;

// The four leading blanks belong to the expected log text.
const char* const ignored_fmt = "    WARNING: command %s will be ignored";
// The command has to be given as the parser reports it, in capitals without blanks: "FRP ADS
// MINMAX" in a file is FRPADSMINMAX here. The fixed text takes 37 characters, so names of up to
// 162 fit the buffer before snprintf cuts the line.
std::string ignored(const std::string& cmd) {
  char buf[200];
  std::snprintf(buf, sizeof buf, ignored_fmt, cmd.c_str());
  return buf;
}

// Commands work with or without the OXYGEN prefix, and equal limits are refused just like inverted
// ones. An unknown piston name is an error when no model has been chosen yet; after LISS86 has set
// id 9, the same bad name leaves both the status and the 9 as they were. A Schmidt model other
// than 2 is only logged, and its slot stays at -1.
INSTANTIATE_TEST_SUITE_P(
    Oxygen, Blocks,
    ::testing::Values(
        block_case{"minmax_mgl",
                   oxy("MINMAX == 0, 20\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // The limits are stored in the file's units: 20 mg/L stays 20, although the
                     // range check judges it as 20 * 1000 / 32 = 625 mmol/m3.
                     EXPECT_EQ(pel(c, &M::oxygen, 1), 0.0f);
                     EXPECT_EQ(pel(c, &M::oxygen, 2), 20.0f);
                     EXPECT_EQ(c.log().find("WARNING: value"),
                               std::string::npos);  // 625 mmol/m3 is in bounds
                   }},
        block_case{
            "minmax_equal",
            oxy("OXYGEN MINMAX == 5, 5\n"),
            -3,
            "ERROR: specified minimum value    5.000000 greater than or equal to specified maximum value    "
            "5.000000 in constituent model block for oxygen",
            {},
            none},
        block_case{"minmax_one",
                   oxy("MINMAX == 5\n"),
                   -3,
                   "ERROR: reading 2 numeric values specified for MINMAX",
                   {},
                   none},
        block_case{"piston_name",
                   oxy("PISTON MODEL == wanninkhof92\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().oxygen.piston_model_id(1), 1); }},
        block_case{"piston_number",
                   oxy("OXYGEN PISTON MODEL == 3\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().oxygen.piston_model_id(1), 3); }},
        block_case{"piston_unknown",
                   oxy("PISTON MODEL == nope\n"),
                   -4,
                   "ERROR: invalid oxygen piston model specified: NOPE",
                   {},
                   none},
        block_case{"piston_unknown_after_valid",
                   oxy("PISTON MODEL == LISS86\nPISTON MODEL == nope\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().oxygen.piston_model_id(1), 9); }},
        block_case{"schmidt",
                   oxy("SCHMIDT MODEL == 5\n"),
                   0,
                   "",
                   {"    WARNING: ignoring oxygen schmidt model command - oxygen schmidt model must == 2"},
                   [](wq_case& c) { EXPECT_EQ(c.m().oxygen.schmidt_model_id(1), -1); }},
        block_case{"benthic",
                   oxy("BENTHIC == 48, 1.08\n"),
                   0,
                   "",
                   {"WARNING: value    48.00000 mg/L specified in command BENTHIC in the constituent model "
                    "block for "
                    "oxygen is greater than the expected maximum of    4.800000 mg/L"},
                   [](wq_case& c) {
                     // Being out of range is a warning, not a refusal: 48 exceeds the maximum of
                     // 4.8 and is stored all the same. A BENTHIC command in a constituent block
                     // fills the default material.
                     EXPECT_EQ(c.ctrl->default_mat->oxygen.realparams(2), 48.0f);
                     EXPECT_EQ(c.ctrl->default_mat->oxygen.realparams(3), 1.08f);
                   }},
        block_case{"unknown",
                   oxy("FOO == 1\n"),
                   -3,
                   "ERROR: unrecognised flag FOO in oxygen model block of water quality control file ",
                   {},
                   none}),
    [](const auto& info) { return std::string(info.param.what); });

// The oxygen flag takes "on" in any case shown here but refuses YES. Inside the block END SILICA
// MODEL is just an unknown command, as the closing line is END SILICATE MODEL. When the simulation
// class leaves silica out, the whole block is skipped with one warning naming its opening command,
// so NONSENSE raises no error.
INSTANTIATE_TEST_SUITE_P(
    Silica, Blocks,
    ::testing::Values(
        block_case{"minmax",
                   inorg("SILICATE MODEL == SI", "MINMAX == 0, 10\nSILICATE MINMAX == 1, 2\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // Both spellings write the same slots and the later line wins, so 1 and 2
                     // replace the earlier 0 and 10.
                     EXPECT_EQ(pel(c, &M::silica, 1), 1.0f);
                     EXPECT_EQ(pel(c, &M::silica, 2), 2.0f);
                   }},
        block_case{"oxygen_on",
                   inorg("SILICATE MODEL == SI", "OXYGEN == on\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_TRUE(fv::is_true(c.m().silica.pelagic_boolflags(1))); }},
        block_case{"oxygen_yes",
                   inorg("SILICATE MODEL == SI", "OXYGEN == YES\n"),
                   -4,
                   "ERROR: invalid silica oxygen flag specified: YES",
                   {},
                   none},
        block_case{"benthic",
                   inorg("SILICATE MODEL == SI", "BENTHIC == 150, 1.08\n", "MMM"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // This file is in MMM units, and 150 is again stored as written.
                     EXPECT_EQ(c.ctrl->default_mat->silica.realparams(2), 150.0f);
                     EXPECT_EQ(c.ctrl->default_mat->silica.realparams(3), 1.08f);
                   }},
        block_case{"first_scan_end_word",
                   inorg("SILICATE MODEL == SI", "END SILICA MODEL\n"),
                   -3,
                   "ERROR: unrecognised flag ENDSILICAMODEL in silica model block of WQ Module control file ",
                   {},
                   none},
        block_case{"class_carbon_passes_over",
                   "SIMULATION CLASS == CARBON\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\nSILICATE MODEL == SI\n"
                   "NONSENSE == 1\nEND SILICATE MODEL\n",
                   0,
                   "",
                   {"    WARNING: command SILICATEMODEL and all associated block commands will be ignored"},
                   none}),
    [](const auto& info) { return std::string(info.param.what); });

// Must match the header line in the inorganics file character for character, because inorg
// searches for it.
const std::string nit_head = "INORGANIC NITROGEN MODEL == AMMONIUM NITRATE";

// Values are stored before they are judged. The short DENITRIFICATION line already has its model
// flag at 2 when the missing third number is noticed, and AMMONIUM MINMAX == 5, 1 leaves the 1 in
// slot 2 although the pair is refused. A command belonging to another block, such as FRP MINMAX,
// counts as unknown here.
INSTANTIATE_TEST_SUITE_P(
    Nitrogen, Blocks,
    ::testing::Values(
        block_case{"oxygen_true",
                   inorg(nit_head, "OXYGEN == TRUE\n"),
                   -4,
                   "ERROR: invalid nitrogen oxygen flag specified: TRUE",
                   {},
                   none},
        block_case{"denitrification",
                   inorg(nit_head, "DENITRIFICATION == Michaelis Menten, 0.1, 1.5, 1.08\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // One command fills several places: the three numbers go to slots 10 to 12,
                     // the name becomes model 1 (exponential is 2), and the flag that turns the
                     // process on is set. The name is recognised despite its lower-case letters
                     // and blank.
                     EXPECT_EQ(pel(c, &M::nitrogen, 10), 0.1f);
                     EXPECT_EQ(pel(c, &M::nitrogen, 11), 1.5f);
                     EXPECT_EQ(pel(c, &M::nitrogen, 12), 1.08f);
                     EXPECT_EQ(c.m().nitrogen.pelagic_intflags(2), 1);
                     EXPECT_TRUE(fv::is_true(c.m().nitrogen.pelagic_boolflags(5)));
                   }},
        block_case{"denitrification_short",
                   inorg(nit_head, "DENITRIFICATION == exponential,0.1,1.5\n"),
                   -3,
                   "ERROR: reading 3 numeric values specified for DENITRIFICATION",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().nitrogen.pelagic_intflags(2), 2); }},
        block_case{"denitrification_name",
                   inorg(nit_head, "DENITRIFICATION == linear, 0.1, 1.5, 1.0\n"),
                   -4,
                   "ERROR: invalid denitrification oxygen model specified: LINEAR",
                   {},
                   none},
        block_case{
            "ammonium_minmax",
            inorg(nit_head, "AMMONIUM MINMAX == 5, 1\n"),
            -3,
            "ERROR: specified minimum value    5.000000 greater than or equal to specified maximum value    "
            "1.000000 in constituent model block for inorganic nitrogen",
            {},
            [](wq_case& c) { EXPECT_EQ(pel(c, &M::nitrogen, 2), 1.0f); }},
        block_case{"deposition_short",
                   inorg(nit_head, "ATMOSPHERIC DEPOSITION == 1, 2\n"),
                   -3,
                   "ERROR: reading 3 numeric values specified for ATMOSPHERICDEPOSITION",
                   {},
                   none},
        block_case{"other_block_command",
                   inorg(nit_head, "FRP MINMAX == 1, 2\n"),
                   -3,
                   "ERROR: unrecognised flag FRPMINMAX in nitrogen model block of WQ Module control file ",
                   {},
                   none},
        block_case{"class_do_passes_over",
                   do_file(nit_head + "\nNONSENSE == 1\nEND INORGANIC NITROGEN MODEL\n"),
                   0,
                   "",
                   {},
                   none}),
    [](const auto& info) { return std::string(info.param.what); });

// Like nit_head, this has to equal the header in the inorganics file.
const std::string phs_head = "INORGANIC PHOSPHORUS MODEL == FRPHS";

// Plain FRPHS logs adsorption and settling commands as ignored, whereas FRPHSADS carries them out.
// For ADSORPTION the count of numbers is matched against the name: LINEAR goes with one and
// QUADRATIC with two, so LINEAR with two is refused, as is a name with none.
INSTANTIATE_TEST_SUITE_P(
    Phosphorus, Blocks,
    ::testing::Values(
        block_case{"frphs_ignores_adsorption",
                   inorg(phs_head,
                         "FRP ADS MINMAX == 1, 2\nADSORPTION == linear, 0.05\nSETTLING == 1\n"
                         "ATMOSPHERIC DEPOSITION == 0.01, 0.02\n"),
                   0,
                   "",
                   {ignored("FRPADSMINMAX"), ignored("ADSORPTION"), ignored("SETTLING")},
                   [](wq_case& c) {
                     // Only the first deposition number is used in the plain variant: 0.01 reaches
                     // slot 4, while slot 5 keeps its not-given NaN despite the 0.02 in the file.
                     // The adsorbing variant insists on both numbers.
                     EXPECT_EQ(pel(c, &M::phosphorus, 4), 0.01f);
                     EXPECT_TRUE(is_nan(pel(c, &M::phosphorus, 5)));
                   }},
        block_case{"frphsads_deposition_short",
                   ads("ATMOSPHERIC DEPOSITION == 0.01\n"),
                   -3,
                   "ERROR: reading 2 numeric values specified for ATMOSPHERICDEPOSITION",
                   {},
                   none},
        block_case{"linear",
                   ads("ADSORPTION == linear, 0.05\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // The linear coefficient has slot 9 to itself; the quadratic pair goes to
                     // slots 10 and 11, so the two models do not share storage.
                     EXPECT_EQ(c.ctrl->wq_model_ids.padsmod, 1);
                     EXPECT_EQ(pel(c, &M::phosphorus, 9), 0.05f);
                     EXPECT_FALSE(fv::is_true(c.m().phosphorus.pelagic_boolflags(6)));
                   }},
        block_case{"quadratic",
                   ads("ADSORPTION == QUADRATIC, 0.1, 0.005\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     EXPECT_EQ(c.ctrl->wq_model_ids.padsmod, 2);
                     EXPECT_EQ(pel(c, &M::phosphorus, 10), 0.1f);
                     EXPECT_EQ(pel(c, &M::phosphorus, 11), 0.005f);
                   }},
        block_case{"linear_two_values",
                   ads("ADSORPTION == LINEAR, 0.1, 0.2\n"),
                   -3,
                   "ERROR: incorrect adsorption model name specified for two parameters ADSORPTION",
                   {},
                   none},
        block_case{"no_values",
                   ads("ADSORPTION == LINEAR\n"),
                   -3,
                   "ERROR: incorrect number of values specified for ADSORPTION",
                   {},
                   none},
        block_case{"settling_unreadable",
                   ads("SETTLING == fast\n"),
                   -3,
                   "ERROR: reading one numeric value specified for SETTLING",
                   {},
                   none},
        block_case{"benthic_synonym",
                   ads("BENTHIC == 2, 1.05\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.ctrl->default_mat->phosphorus.realparams(3), 1.05f); }}),
    [](const auto& info) { return std::string(info.param.what); });

// CARBON MINMAX takes two minimum and maximum pairs in one line. The fifth MINERALISATION number
// acts as a switch: 0 gives flag 0 and 1.5 gives flag 1. BENTHIC and ORGANICS BENTHIC write the
// same slots, so the second line's 1.06 is the value that remains.
INSTANTIATE_TEST_SUITE_P(
    Organics, Blocks,
    ::testing::Values(
        block_case{"carbon_minmax",
                   org("CARBON MINMAX == 0, 500, 0, 100\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // The second pair lands in slots 4 and 5, not 3 and 4.
                     EXPECT_EQ(pel(c, &M::organics, 2), 500.0f);
                     EXPECT_EQ(pel(c, &M::organics, 4), 0.0f);
                     EXPECT_EQ(pel(c, &M::organics, 5), 100.0f);
                   }},
        block_case{"carbon_minmax_short",
                   org("CARBON MINMAX == 0, 500\n"),
                   -3,
                   "ERROR: reading 4 numeric values specified for CARBONMINMAX",
                   {},
                   [](wq_case& c) {
                     // The numbers that could be read are kept even though the line is refused:
                     // 500 is in place, and slot 4 still holds NaN because the third number never
                     // came.
                     EXPECT_EQ(pel(c, &M::organics, 2), 500.0f);
                     EXPECT_TRUE(is_nan(pel(c, &M::organics, 4)));
                   }},
        block_case{
            "carbon_minmax_inverted",
            org("CARBON MINMAX == 10, 5, 0, 100\n"),
            -3,
            "ERROR: specified minimum value    10.00000 greater than or equal to specified maximum value    "
            "5.000000 in constituent model block for organics",
            {},
            none},
        // Both pairs are checked: each wrong one is reported, the status message is the last.
        block_case{
            "carbon_minmax_both_inverted",
            org("CARBON MINMAX == 10, 5, 200, 100\n"),
            -3,
            "ERROR: specified minimum value    200.0000 greater than or equal to specified maximum value    "
            "100.0000 in constituent model block for organics",
            {"ERROR: specified minimum value    10.00000 greater than or equal to specified maximum value    "
             "5.000000 in constituent model block for organics",
             "ERROR: specified minimum value    200.0000 greater than or equal to specified maximum value    "
             "100.0000 in constituent model block for organics"},
            none},
        block_case{"mineralisation_off",
                   org("MINERALISATION == 0.01, 1, 1.08, 0.5, 0\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().organics.pelagic_intflags(1), 0); }},
        block_case{"mineralisation_on",
                   org("MINERALISATION == 0.01, 1, 1.08, 0.5, 1.5\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().organics.pelagic_intflags(1), 1); }},
        block_case{"labile_ignores_ref",
                   org("REF CARBON MINMAX == 1, 2, 3, 4\n"),
                   0,
                   "",
                   {ignored("REFCARBONMINMAX")},
                   [](wq_case& c) {
                     // The refractory rows use slots 64 and 68, beyond these 47, so a REF command
                     // has nowhere to go in this variant and must be ignored rather than stored.
                     EXPECT_EQ(c.m().organics.pelagic_realparams.size(), 47);
                   }},  // no refractory slots
        block_case{"photolysis",
                   org("REF PHOTOLYSIS == 0.3\n", "REFRACTORY"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // The photolysis command does more than store its rate: it moves the
                     // REFRACTORY model on to id 2, on which the settling rows depend.
                     EXPECT_EQ(c.m().organics.pelagic_model_id, 2);
                     EXPECT_EQ(pel(c, &M::organics, 64), 0.3f);
                     EXPECT_TRUE(fv::is_true(c.m().organics.pelagic_boolflags(3)));
                   }},
        block_case{"selfshading_mgl",
                   org("SELFSHADING == 0.2, 0.3\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // Stored as written, while the range check sees 0.3 * 12 / 1000 = 0.0036.
                     EXPECT_EQ(pel(c, &M::organics, 37), 0.3f);
                     EXPECT_EQ(c.log().find("WARNING: value"), std::string::npos);  // 0.0036 is in bounds
                   }},
        block_case{"benthic_synonyms",
                   org("BENTHIC == 1, 1.05\nORGANICS BENTHIC == 2, 1.06\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.ctrl->default_mat->organics.realparams(8), 1.06f); }},
        block_case{"oxygen_flag",
                   org("OXYGEN == maybe\n"),
                   -4,
                   "ERROR: invalid organics oxygen flag specified: MAYBE",
                   {},
                   none},
        block_case{"unknown",
                   org("FOO == 1\n"),
                   -3,
                   "ERROR: unrecognised flag FOO in organics model block of WQ Module control file ",
                   {},
                   none},
        block_case{
            "class_inorganics_passes_over",
            inorganics_file("ORGANIC MATTER MODEL == LABILE\nFOO == 1\nEND ORGANIC MATTER MODEL\n"),
            0,
            "",
            {"    WARNING: command ORGANICMATTERMODEL and all associated block commands will be ignored"},
            none}),
    [](const auto& info) { return std::string(info.param.what); });

// Both particulate pools share one settling model; variant 2 (photolysis) accepts REFSETTLING.
std::string settle(const std::string& lines) { return org("REF PHOTOLYSIS == 0.3\n" + lines, "REFRACTORY"); }

// Settling commands for the two pools must agree on the model, and the second one is refused if it
// differs, whichever pool came first. The words for no settling are not interchangeable: SETTLING
// takes NONE and REF SETTLING takes OFF, and both give flag 0. The number of values also has to
// suit the name, one for CONSTANT and two for STOKES. Without the photolysis line that settle
// adds, REF SETTLING is merely logged as ignored.
INSTANTIATE_TEST_SUITE_P(
    Settling, Blocks,
    ::testing::Values(
        block_case{"constant_then_thermal",
                   settle("SETTLING == constant, 0.5\nREF SETTLING == thermal, 1.0\n"),
                   -3,
                   "ERROR: inconsistent labile and refractory particulate organic settling models specified "
                   "REFSETTLING",
                   {},
                   [](wq_case& c) {
                     // Slot 38 belongs to the labile pool and slot 68 to the refractory one. The
                     // shared flag stays at 1, the constant model, so the refused thermal command
                     // does not overwrite the first choice.
                     EXPECT_EQ(pel(c, &M::organics, 38), 0.5f);
                     EXPECT_EQ(pel(c, &M::organics, 68), 1.0f);  // read before the refusal
                     EXPECT_EQ(c.m().organics.pelagic_intflags(6), 1);
                   }},
        block_case{"constant_twice",
                   settle("SETTLING == constant, 0.5\nREF SETTLING == CONSTANT, 1.0\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(pel(c, &M::organics, 68), 1.0f); }},
        block_case{"none_after_constant",
                   settle("REF SETTLING == CONSTANT, 2\nSETTLING == NONE\n"),
                   -3,
                   "ERROR: inconsistent labile and refractory particulate organic settling models specified "
                   "SETTLING",
                   {},
                   none},
        block_case{"none_and_off",
                   settle("SETTLING == NONE\nREF SETTLING == OFF\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) { EXPECT_EQ(c.m().organics.pelagic_intflags(6), 0); }},
        block_case{"labile_off",
                   settle("SETTLING == OFF\n"),
                   -3,
                   "ERROR: incorrect labile particulate organic settling model name specified SETTLING",
                   {},
                   none},
        block_case{
            "refractory_none",
            settle("REF SETTLING == NONE\n"),
            -3,
            "ERROR: incorrect refractory particulate organic settling model name specified REFSETTLING",
            {},
            none},
        block_case{
            "refractory_two_numbers",
            settle("REF SETTLING == CONSTANT, 1, 2\n"),
            -3,
            "ERROR: incorrect particulate refractory organic settling model name specified REFSETTLING",
            {},
            none},
        block_case{"stokes",
                   settle("SETTLING == stokes, 0.0001, 1200\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // Stokes is model 3 and uses slots 39 and 40, leaving the constant rate's
                     // slot 38 alone.
                     EXPECT_EQ(c.m().organics.pelagic_intflags(6), 3);
                     EXPECT_EQ(pel(c, &M::organics, 39), 0.0001f);
                     EXPECT_EQ(pel(c, &M::organics, 40), 1200.0f);
                   }},
        block_case{"refractory_without_photolysis",
                   org("REF SETTLING == CONSTANT, 1\n", "REFRACTORY"),
                   0,
                   "",
                   {ignored("REFSETTLING")},
                   none},
        block_case{"three_commas_passed_over",
                   settle("SETTLING == STOKES, 1, 2, 3\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // A value with three commas fits none of the accepted forms and is dropped
                     // without an error: the flag is still the unset -1 and the slot still NaN.
                     EXPECT_EQ(c.m().organics.pelagic_intflags(6), -1);
                     EXPECT_TRUE(is_nan(pel(c, &M::organics, 39)));
                   }},
        block_case{"constant_without_number",
                   settle("SETTLING == CONSTANT\n"),
                   -3,
                   "ERROR: incorrect labile particulate organic settling model name specified SETTLING",
                   {},
                   none},
        block_case{"unreadable_number",
                   settle("SETTLING == CONSTANT, fast\n"),
                   -3,
                   "ERROR: reading one name and one numeric value specified for SETTLING",
                   {},
                   none}),
    [](const auto& info) { return std::string(info.param.what); });

// Wraps the lines in a material block for ids 3 and 7 and passes it as an extra block of the
// do_file text, so the rows run in the class without nitrogen. That is why NITRATE FLUX is ignored
// here instead of being stored.
std::string mat(const std::string& lines) { return do_file("MATERIAL == 3, 7\n" + lines + "END MATERIAL\n"); }

// Known commands that do not apply are logged and skipped, but an unknown one such as plain OXYGEN
// stops the parse. The range warning quotes value and limit in the file's units: -9000 is below
// -6400, so it is reported, yet the status stays 0.
INSTANTIATE_TEST_SUITE_P(
    Material, Blocks,
    ::testing::Values(
        block_case{"oxygen_flux_mgl",
                   mat("OXYGEN FLUX == -20\n"),
                   0,
                   "",
                   {},
                   [](wq_case& c) {
                     // The subscript 1 is not one of the ids in the MATERIAL line, which are 3 and
                     // 7. The flux keeps its sign and its file units.
                     EXPECT_EQ(c.ctrl->mat(1).oxygen.realparams(1), -20.0f);
                     EXPECT_EQ(c.log().find("WARNING: value"), std::string::npos);
                   }},
        block_case{
            "bounds_in_file_units",
            mat("oxygenflux == -9000\n"),
            0,
            "",
            {"WARNING: value   -9000.000 mg/m2/d specified in command OXYGENFLUX in the constituent model "
             "block or material block for oxygen is less than the expected minimum of   -6400.000 mg/m2/d"},
            none},
        block_case{"methane_ignored", mat("METHANE FLUX == 1\n"), 0, "", {ignored("METHANEFLUX")}, none},
        block_case{"nitrate_in_class_do", mat("NITRATE FLUX == 1\n"), 0, "", {ignored("NITRATEFLUX")}, none},
        block_case{"unknown",
                   mat("OXYGEN == 1\n"),
                   -3,
                   "ERROR: unrecognised material flag OXYGEN in materials block of WQ Module control file ",
                   {},
                   none}),
    [](const auto& info) { return std::string(info.param.what); });

/// The carbon block, which the first scan never leaves switched on, on a configuration whose
/// carbon model is set to carbon dioxide by hand.
class CarbonBlock : public ::testing::Test {
 protected:
  // Parses an ordinary file first to get a complete configuration, then prepares the carbon part
  // by hand and opens a parse context on it. If the parse fails, the ASSERT leaves SetUp and
  // googletest skips the test body, so the pointers are not used half built.
  void SetUp() override {
    c = std::make_unique<wq_case>(inorganics_file());
    ASSERT_EQ(c->parse(), 0) << c->msg;
    auto& ctrl = *c->ctrl;
    ctrl.wq_model_ids.pelagic(2) = 0;
    auto& car = ctrl.model->carbon;
    // The arrays must have their size before process_car_specs writes to them; the tests look at
    // slots up to 11.
    car.pelagic_realparams.allocate(18);
    // Starting from the not-given value lets a test prove that an ignored command wrote nothing.
    car.pelagic_realparams.fill(fvwq_cfg_util::not_given());
    car.pelagic_intflags.allocate(4);
    // -1 differs from the ids the tests expect, 0 and 2, so a recorded choice can be told from an
    // untouched flag.
    car.pelagic_intflags.fill(-1);
    ctrl.default_mat->carbon.realparams.allocate(6);
    // The context reports through the fixture's own err and msg, which the tests read after each
    // command.
    pc = std::make_unique<ravlenfv_wq::fvwq_process_control_file::parse_context>(ctrl, 0, err, msg);
    // Marks the carbon block as open, as its header line would; the end command is expected to
    // clear it.
    pc->car_flag = true;
    // Has to come before the first command, since the tests search the log for the warnings the
    // commands write.
    ravlenfv_wq::open_log();
  }
  // Hands one command straight to the carbon handler, bypassing the file reader. The command must
  // therefore already be in capitals without blanks, as in PHMINMAX, while the value may be in any
  // case. err is not reset, so a test that provokes several errors clears it in between.
  void line(const std::string& command, const std::string& value) {
    pc->command = command;
    pc->value = value;
    // Clears the result of the previous read, so a non-zero status afterwards comes from this
    // command.
    pc->read_status = 0;
    ravlenfv_wq::fvwq_process_control_file::process_car_specs(*pc);
  }
  std::unique_ptr<wq_case> c;
  // Declared after c so that it is destroyed first, while the configuration it works on still
  // exists.
  std::unique_ptr<ravlenfv_wq::fvwq_process_control_file::parse_context> pc;
  int32_t err = 0;
  std::string msg;
};

// Sends accepted and ignored commands in one sequence and expects status 0 at the end, which shows
// that an ignored command is a warning and does not disturb the values stored around it.
TEST_F(CarbonBlock, StoresLimitsAndModelsOfTheChosenVariant) {
  line("PHMINMAX", "6.5, 9");
  line("CARBONDIOXIDEMODEL", "butler");
  line("CARBONDIOXIDEPISTONMODEL", "3");
  line("METHANEMINMAX", "0, 1");
  EXPECT_EQ(err, 0) << msg;
  const auto& car = c->m().carbon;
  EXPECT_EQ(car.pelagic_realparams(4), 6.5f);
  EXPECT_EQ(car.pelagic_realparams(5), 9.0f);
  // "butler" in lower case is recognised and recorded as model 2.
  EXPECT_EQ(car.pelagic_intflags(1), 2);
  EXPECT_TRUE(is_nan(car.pelagic_realparams(11)));  // a methane command with the carbon-dioxide variant
  const std::string log = c->log();
  EXPECT_TRUE(has_line(log, ignored("METHANEMINMAX")));
  EXPECT_TRUE(
      has_line(log,
               "    WARNING: ignoring carbon dioxide piston model command - carbon dioxide piston model "
               "must == 7"));
  // The end command takes no value and closes the block by clearing the flag.
  line("ENDCARBONMODEL", "");
  EXPECT_FALSE(pc->car_flag);
}

// Covers three refusals in a row on the same context, so each one also shows that an earlier error
// does not block the next command.
TEST_F(CarbonBlock, RefusesTheGeochemModelAndAnUnreadableAlkalinityMode) {
  line("CARBONDIOXIDEMODEL", "GEOCHEM");
  EXPECT_EQ(err, -3);
  EXPECT_EQ(msg, "ERROR: geochem carbon dioxide model not yet functional  ");
  // The choice is recorded before it is refused: the flag has gone from -1 to 0 although the
  // command failed.
  EXPECT_EQ(c->m().carbon.pelagic_intflags(1), 0);
  err = 0;
  // The mode is read as a whole number, so 1.5 fails as unreadable instead of being rounded.
  line("ALKALINITYMODE", "1.5");
  EXPECT_EQ(err, -3);
  EXPECT_NE(pc->read_status, 0);
  EXPECT_EQ(msg, "ERROR: reading 1 numeric values specified for ALKALINITYMODE");
  err = 0;
  line("CARBONDIOXIDEMODEL", "other");
  // The message quotes the value in capitals, OTHER, although the test passed it in lower case.
  EXPECT_EQ(msg, "ERROR: reading single text value OTHER specified for CARBONDIOXIDEMODEL");
}

// In a class without carbon the handler accepts even NONSENSE silently, but it must still
// recognise the end command; otherwise the flag would stay set and the lines after the block would
// be skipped as well.
TEST_F(CarbonBlock, PassesEveryLineOverInClassDo) {
  // Changed after the context was built, so this works only because the context refers to the same
  // configuration object.
  c->ctrl->ravlen_wq_model_id = 0;
  line("NONSENSE", "1");
  EXPECT_EQ(err, 0);
  line("ENDCARBONMODEL", "");
  EXPECT_FALSE(pc->car_flag);
}

}  // namespace
}  // namespace cfg_test
