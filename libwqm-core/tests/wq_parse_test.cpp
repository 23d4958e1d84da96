// The configuration allocation, the full parse with its block state machine and factor
// rescaling, the value checks, and the commands of the phytoplankton group blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "libwqm-core/fvwq_process_control_file.hpp"
#include "libwqm-core/tests/cfg_fixture.hpp"
#include "libwqm-core/tests/wq_host_log.hpp"

namespace {

using cfg_test::has_line;
using cfg_test::is_nan;
using cfg_test::wq_case;
using fvwq_type_mod::fvwq_phyto_model_type;
namespace pcf = ravlenfv_wq::fvwq_process_control_file;

// Runs one step with its screen output swallowed and returns its status. GoogleTest allows a
// single stdout capture at a time, so the step must not start one of its own.
template <typename F>
int32_t quietly(F&& step) {
  ::testing::internal::CaptureStdout();
  const int32_t st = step();
  ::testing::internal::GetCapturedStdout();
  return st;
}

// The failure banner contains this whole text after "ERROR: UN", so a search for success has to
// compare complete lines; a substring search would also accept a failed run.
const std::string success = "SUCCESSFULLY PERFORMED INITIAL CHECK OF WQ MODULE CONTROL FILE";
const std::string failure = "ERROR: UNSUCCESSFULLY PERFORMED INITIAL CHECK OF WQ MODULE CONTROL FILE";

TEST(WqAllocation, SizesEveryParameterArrayFromTheClassesVariants) {
  wq_case dox("SIMULATION CLASS == DO\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n");
  // The 2 passed here comes back below as the group extent of the ptmbgc and ptmfv arrays.
  ASSERT_EQ(quietly([&] { return dox.defaults(2); }), 0) << dox.msg;
  auto& m = dox.m();
  EXPECT_EQ(m.oxygen.pelagic_realparams.size(), 3);
  EXPECT_EQ(m.oxygen.pelagic_intflags.size(), 3);
  // An array with no entries is still allocated, with size 0. That differs from the arrays of
  // constituents outside the class, such as carbon, which are not allocated at all.
  EXPECT_TRUE(m.oxygen.pelagic_boolflags.allocated());
  EXPECT_EQ(m.oxygen.pelagic_boolflags.size(), 0);
  EXPECT_FALSE(m.carbon.pelagic_realparams.allocated());
  EXPECT_FALSE(m.silica.pelagic_realparams.allocated());
  EXPECT_FALSE(m.phytos.allocated());
  EXPECT_EQ(m.oxygen.ptmbgc_realparams.extent(1), 2);
  EXPECT_EQ(m.oxygen.ptmbgc_realparams.extent(2), 6);
  EXPECT_EQ(m.oxygen.ptmbgc_grp_names.size(), 2);
  EXPECT_EQ(m.oxygen.ptmfv_grp_ids.extent(2), 2);
  EXPECT_EQ(m.nwqpeldiag, 4);
  // Without a MATERIAL block the array exists but is empty, and the defaults live apart in
  // default_mat.
  EXPECT_TRUE(dox.ctrl->mat.allocated());
  EXPECT_EQ(dox.ctrl->mat.size(), 0);
  EXPECT_EQ(dox.ctrl->default_mat->oxygen.realparams.size(), 3);
  EXPECT_FALSE(dox.ctrl->default_mat->silica.realparams.allocated());
  EXPECT_TRUE(has_line(dox.log(), "    Successfully allocated material WQ Module variables"));

  // One material and no phytoplankton block: mat gets one element, while phytos still gets two.
  wq_case inorg("SIMULATION CLASS == INORGANICS\nMATERIAL == 1\nEND MATERIAL\n");
  ASSERT_EQ(quietly([&] { return inorg.defaults(); }), 0) << inorg.msg;
  ASSERT_EQ(inorg.m().phytos.size(), 2);
  // The elements differ in length, 39 slots against 2, so a slot number that is valid for one
  // group may lie outside another.
  EXPECT_EQ(inorg.m().phytos(1).phyto_realparams.size(), 39);
  EXPECT_EQ(inorg.m().phytos(2).phyto_realparams.size(), 2);  // the spare element: the community variant
  // Called without a group count, defaults leaves these arrays unallocated, in contrast to the DO
  // case above.
  EXPECT_FALSE(inorg.m().oxygen.ptmbgc_realparams.allocated());
  EXPECT_EQ(inorg.ctrl->mat.size(), 1);
  EXPECT_EQ(inorg.ctrl->mat(1).nitrogen.realparams.size(), 6);
  EXPECT_FALSE(inorg.ctrl->mat(1).organics.realparams.allocated());
}

TEST(WqFullParse, AFileOfCommentsEndsWithTheSuccessBanner) {
  // Not even a simulation class is given, and the parse still ends with status 0.
  wq_case c("! nothing but comments\n\n# and blank lines\n");
  ASSERT_EQ(quietly([&] { return c.parse(); }), 0) << c.msg;
  EXPECT_TRUE(has_line(c.log(), "Reading WQ Module control file..."));
  EXPECT_TRUE(has_line(c.log(), success));
  EXPECT_EQ(c.ctrl->num_bio_ptm_grps, 0);
}

TEST(WqFullParse, BlocksOpenAndCloseWhateverTheCaseAndBlanksOfTheirLines) {
  // The second spelling has no blanks at all, so commands and end lines must be matched with
  // blanks removed and letter case ignored.
  for (const std::string block : {"Oxygen Model == O2\nEnd Oxygen Model\n", "OXYGENMODEL==O2\nENDOXYGENMODEL\n"}) {
    wq_case c("SIMULATION CLASS == DO\n" + block + "WQ LIMITER == on\n");
    EXPECT_EQ(quietly([&] { return c.parse(); }), 0) << c.msg;
    EXPECT_TRUE(c.m().wq_do_limiter);  // a root line after the block
  }
}

TEST(WqFullParse, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  // As a Windows editor saves the file: the mark, then CRLF lines.
  wq_case c("\xEF\xBB\xBFSIMULATION CLASS == DO\r\nOXYGEN MODEL == O2\r\nEND OXYGEN MODEL\r\nWQ LIMITER == on\r\n");
  // If the mark stayed in the text, the first command would no longer read SIMULATION CLASS. The
  // limiter check then shows that the carriage return after "on" does no harm either.
  EXPECT_EQ(quietly([&] { return c.parse(); }), 0) << c.msg;
  EXPECT_TRUE(c.m().wq_do_limiter);
}

TEST(WqFullParse, AnEndLineOutsideItsBlockStopsTheParseWithTheFailureBanner) {
  wq_case c("SIMULATION CLASS == DO\nEND PHYTO MODEL\nWQ LIMITER == on\n");
  EXPECT_EQ(quietly([&] { return c.parse(); }), -3);
  // Outside its block an end line counts as an unknown command, quoted here in the form used for
  // matching: upper case with the blanks removed.
  EXPECT_EQ(c.msg, "ERROR: unrecognised flag in WQ Module control file: \"ENDPHYTOMODEL\"");
  EXPECT_TRUE(has_line(c.log(), failure));
  // The valid limiter line after the bad one is not carried out, so the parse stopped there.
  EXPECT_FALSE(c.m().wq_do_limiter);
}

TEST(WqFullParse, ALineThatCannotBeReadIsReportedWithItsNumberAndEndsThePassAtOnce) {
  wq_case c("SIMULATION CLASS == DO\n");
  // The first pass has to succeed on a good file, because the parse below works on the model that
  // it sets up.
  ASSERT_EQ(quietly([&] { return c.defaults(); }), 0);
  // The file read by the full parse is not the one the first pass checked.
  std::ofstream(c.control) << "! 1\n! 2\n\n! 4\nWQ LIMITER == ON" << std::string(200, ' ') << "X\n";
  ::testing::internal::CaptureStdout();
  // In the file now on disk, 16 characters of command and 200 blanks put the X in column 217 of
  // the last line. Comments and the blank line count towards the reported number, so it is 5.
  pcf::run(*c.ctrl, c.control.string(), 0, c.err, c.msg);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.err, -3);
  EXPECT_EQ(c.msg, "ERROR: Reading WQ Module control file on line 5");
  EXPECT_FALSE(has_line(c.log(), "Finished reading WQ Module control file"));
  // The log is closed on this early exit too, which leaves the next run free to open it.
  EXPECT_FALSE(ravlenfv_wq::log_is_open());
}

TEST(WqFullParse, GroupFactorsFollowEachGroupsCarbonToChlorophyllRatio) {
  wq_case c("SIMULATION CLASS == INORGANICS\nPHYTO MODEL == BASIC, GRN\nCARBON CHLA RATIO == 50\nEND PHYTO MODEL\n"
            "PHYTO MODEL == ADVANCED, DIAT\nEND PHYTO MODEL\n");
  ASSERT_EQ(quietly([&] { return c.check(); }), 0) << c.msg;
  const auto& l = c.ctrl->model_library;
  // These are copies taken after the check and before the parse. The reference l looks into the
  // live library, whose factors the parse then rescales.
  const float ug1 = l.ordered_phy_var_conv_ug_to_mm(1, 1), ug2 = l.ordered_phy_var_conv_ug_to_mm(2, 1);
  const float d1 = l.ordered_phy_diag_conv_mm_to_ug(1, 8), d2 = l.ordered_phy_diag_conv_mm_to_ug(2, 9);
  ASSERT_EQ(quietly([&] { return c.parse(); }), 0) << c.msg;
  // Group 1 asks for a ratio of 50 against the default 25, so its factor to mm doubles and the one
  // back, its reciprocal, halves. The comparisons are exact, so the expected values repeat the
  // arithmetic in float.
  EXPECT_EQ(l.ordered_phy_var_conv_ug_to_mm(1, 1), (50.0f / 25.0f) * ug1);
  EXPECT_EQ(l.ordered_phy_var_conv_mm_to_ug(1, 1), 1.0f / l.ordered_phy_var_conv_ug_to_mm(1, 1));
  EXPECT_EQ(l.ordered_phy_diag_conv_mm_to_ug(1, 8), (25.0f / 50.0f) * d1);
  EXPECT_EQ(l.ordered_phy_diag_conv_mm_to_ug(1, 13), 0.014f);  // nitrogen columns are not rescaled
  // A group at the default ratio keeps its factors.
  EXPECT_EQ(l.ordered_phy_var_conv_ug_to_mm(2, 1), ug2);
  EXPECT_EQ(l.ordered_phy_diag_conv_mm_to_ug(2, 9), d2);
  // The second block names no ratio, and slot 26 then holds the default of 25.
  EXPECT_EQ(c.m().phytos(2).phyto_realparams(26), 25.0f);
}

// The value checks, called as a processor calls them.
class WqValueChecks : public ::testing::Test {
 protected:
  // The command is preset in its matching form, without blanks, because the messages quote it that
  // way.
  WqValueChecks() : pc(ctrl, 0, err, msg) { pc.command = "NITROGENLIMITATION"; }
  // Runs the bounds check on a list of values and returns the host's warnings as one text. The
  // bounds hold all the minima first and then all the maxima, so three values need six bounds. The
  // one factor is used for each value.
  std::string checked(std::initializer_list<float> values, std::initializer_list<float> bounds, float factor) {
    const std::vector<float> v(values), b(bounds), f(v.size(), factor);
    std::vector<std::string> labels(v.size(), "mg/L");
    // The labels are one unit per value followed by the group's name, so there is one more label
    // than there are values.
    labels.push_back("GRN phytoplankton");
    std::vector<int32_t> lengths;
    for (const auto& l : labels) lengths.push_back(static_cast<int32_t>(l.size()));
    // Several calls share one fixture, so the message and the warnings of the previous call are
    // cleared. The status is not, and a test that needs a clean one resets it.
    msg.clear();
    wq_host_log::warnings.clear();
    ::testing::internal::CaptureStdout();
    pcf::check_bounds(pc, v, b, f, labels, lengths);
    // The warnings are the host's (its error output, run log and summary), not the screen's.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::string out;
    // The host receives the text without its prefix; putting it back lets the tests quote the
    // warning as a user would see it.
    for (const std::string& w : wq_host_log::warnings) out += "WARNING: " + w + "\n";
    return out;
  }
  ravlenfv_wq::fvwq_ctrl_ravlen ctrl;
  int32_t err = 0;
  std::string msg;
  // Built from the control object, status and message above, so it must stay declared after them:
  // members are initialised in order of declaration.
  pcf::parse_context pc;
};

TEST_F(WqValueChecks, BoundsCompareTheConvertedValueAndQuoteTheBoundInTheUsersUnits) {
  // 0.001 mg/L times 1000/14 is 0.0714, below the minimum of 1. The warning quotes the value as
  // given and turns the bound back: 1 x 14/1000 is 0.014 mg/L.
  const std::string out = checked({0.001f}, {1.0f, 7.0f}, 1000.0f / 14.0f);
  EXPECT_EQ(out,
            "WARNING: value   0.1000000E-02 mg/L specified in command NITROGENLIMITATION in the constituent model "
            "block or material block for GRN phytoplankton is less than the expected minimum of   0.1400000E-01 "
            "mg/L\n");
  // A value out of bounds only warns; the status stays 0 and the parse can go on.
  EXPECT_EQ(err, 0);
  EXPECT_EQ(checked({8.0f}, {1.0f, 7.0f}, 1.0f),
            "WARNING: value    8.000000 mg/L specified in command NITROGENLIMITATION in the constituent model block "
            "for GRN phytoplankton is greater than the expected maximum of    7.000000 mg/L\n");
  // The NaN stands for a value that was not given and passes without a warning.
  EXPECT_EQ(checked({1.0f, 7.0f, NAN}, {1.0f, 1.0f, 1.0f, 7.0f, 7.0f, 7.0f}, 1.0f), "");  // at a bound, not given
  // The catalogue's 3.23 mmol/m3 is 0.1 mg P/L rounded: 0.1 mg/L is at the bound, 0.098 below it.
  const float p = 1000.0f / 31.0f;
  // 0.1 x 1000/31 is 3.2258, slightly under 3.23, yet there is no warning, so the comparison
  // allows a small margin. 0.098 gives 3.161, about 2 per cent under, and does warn; the quoted
  // bound is 3.23 x 31/1000, or 0.10013.
  EXPECT_EQ(checked({0.1f}, {3.23f, 16.13f}, p), "");
  EXPECT_NE(checked({0.098f}, {3.23f, 16.13f}, p).find("is less than the expected minimum of   0.1001300"),
            std::string::npos);
  // At a minimum of zero the margin must not hide a negative value, even one as small as -0.001.
  EXPECT_NE(checked({-0.001f}, {0.0f, 1.0f}, 1.0f).find("less than the expected minimum"), std::string::npos);
}

TEST_F(WqValueChecks, MinimaMustLieBelowTheirMaximaAndTriplesMustNotDecrease) {
  ::testing::internal::CaptureStdout();
  // Equal limits are refused as well. The last argument is the length of the name to print: 3 cuts
  // "GRN phytoplankton" to "GRN", while 17 below prints it whole.
  pcf::check_minmax(pc, 5.0f, 5.0f, "GRN phytoplankton", 3);
  EXPECT_EQ(err, -3);
  EXPECT_EQ(msg,
            "ERROR: specified minimum value    5.000000 greater than or equal to specified maximum value    5.000000 in "
            "constituent model block for GRN");
  // Reset by hand, so that the 0 expected next belongs to the next call alone.
  err = 0;
  // A pair with a limit that was not given passes, since there is nothing to compare.
  pcf::check_minmax(pc, NAN, 5.0f, "GRN", 3);
  EXPECT_EQ(err, 0);
  // Three equal values pass, unlike an equal pair: a triple only must not decrease.
  pcf::check_minmidmax(pc, 20.0f, 20.0f, 20.0f, "GRN phytoplankton", 17);
  EXPECT_EQ(err, 0);
  // The middle value 30 lies above the maximum 25, so the order is broken although the minimum is
  // below both.
  pcf::check_minmidmax(pc, 20.0f, 30.0f, 25.0f, "GRN phytoplankton", 17);
  EXPECT_EQ(err, -3);
  EXPECT_EQ(msg,
            "ERROR: specified minimum    20.00000, intermediate    30.00000  and maximum    25.00000 must be increasing "
            "in value in constituent model block GRN phytoplankton");
  err = 0;
  // A missing value fails a triple, whereas the pair check above lets it through.
  pcf::check_minmidmax(pc, NAN, 1.0f, 2.0f, "GRN", 3);
  EXPECT_EQ(err, -3);
  ::testing::internal::GetCapturedStdout();
}

// One phytoplankton block taken through the full parse.
struct phy_case {
  // The name becomes part of the test's name, so it must be unique and hold only letters, digits
  // and underscores. The lines go straight in front of the end line of the block, so they have to
  // finish with a newline.
  std::string name, model, lines;
  // Expected status: 0 also for a row that only warns, -3 for a row that stops with an error.
  int32_t err;
  std::string message;  // the last message, "" for none
  // Optional look at the filled slots; rows about a message alone leave it out.
  std::function<void(const fvwq_phyto_model_type&)> expect = nullptr;
  // The rows are filled by position, so one that sets the units must also give expect, with
  // nullptr when there is nothing to look at.
  std::string units = "MGL";
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in reports instead
// of its raw bytes.
void PrintTo(const phy_case& c, std::ostream* os) { *os << c.name; }

class PhytoCommands : public ::testing::TestWithParam<phy_case> {};

TEST_P(PhytoCommands, FillTheirSlotsAndCheckTheirValues) {
  const phy_case& k = GetParam();
  // The group is called GRN in each case, which is why the expected messages speak of GRN
  // phytoplankton.
  wq_case c("SIMULATION CLASS == INORGANICS\nWQ UNITS == " + k.units + "\nPHYTO MODEL == " + k.model + ", GRN\n" +
            k.lines + "END PHYTO MODEL\n");
  // The returned status is dropped because c.err is compared on the next line, together with the
  // message.
  quietly([&] { return c.parse(); });
  EXPECT_EQ(c.err, k.err) << c.msg;
  // A warning leaves its text in the message while the status stays 0, so an empty string here
  // also proves that nothing was warned about.
  EXPECT_EQ(c.msg, k.message);
  // A parse can fail before the model or its groups exist, so both are tested before the first
  // group is handed over.
  if (k.expect && c.ctrl->model && c.m().phytos.allocated()) k.expect(c.m().phytos(1));
}

// Messages are compared in full, including the width and the seven significant digits of their
// numbers, so a change of number format shows up across the table.
INSTANTIATE_TEST_SUITE_P(
    Table, PhytoCommands,
    ::testing::Values(
        phy_case{"temperature_standard", "BASIC", "TEMPERATURE LIMITATION == standard, 20, 25, 30\n", 0, "",
                 [](const auto& g) {
                   // The model's name picks the flag, 1 for standard and 0 for none, and the
                   // middle temperature of 25 goes to slot 7.
                   EXPECT_EQ(g.phyto_intflags(1), 1);
                   EXPECT_EQ(g.phyto_realparams(7), 25.0f);
                 }},
        phy_case{"temperature_decreasing", "BASIC", "TEMPERATURE LIMITATION == standard, 20, 30, 25\n", -3,
                 "ERROR: specified minimum    20.00000, intermediate    30.00000  and maximum    25.00000 must be "
                 "increasing in value in constituent model block GRN phytoplankton"},
        phy_case{"temperature_name_only", "BASIC", "TEMPERATURE LIMITATION == standard\n", -3,
                 "ERROR: incorrect temperature limitation model name specified TEMPERATURELIMITATION"},
        phy_case{"temperature_none", "BASIC", "TEMPERATURE LIMITATION == none\n", 0, "",
                 [](const auto& g) { EXPECT_EQ(g.phyto_intflags(1), 0); }},
        phy_case{"light_steele", "BASIC", "LIGHT LIMITATION == steele, 0.005, 200\n", 0, "",
                 [](const auto& g) {
                   EXPECT_EQ(g.phyto_intflags(3), 2);
                   // Steele puts its light value in slot 5 and leaves slot 4 as NaN, the mark for
                   // not given. Monod uses slot 4 instead, which matters for the motile settling
                   // rows below.
                   EXPECT_EQ(g.phyto_realparams(5), 200.0f);
                   EXPECT_TRUE(is_nan(g.phyto_realparams(4)));
                 },
                 "MMM"},
        phy_case{"salinity_marine", "BASIC", "SALINITY LIMITATION == marine, 5, 0.5\n", 0, "",
                 [](const auto& g) {
                   EXPECT_EQ(g.phyto_intflags(2), 2);
                   // Marine takes two numbers and puts the second in slot 11, skipping slot 10. A
                   // third number is an error, as the next row shows, while estuarine takes three.
                   EXPECT_EQ(g.phyto_realparams(11), 0.5f);
                   EXPECT_TRUE(is_nan(g.phyto_realparams(10)));
                 }},
        phy_case{"salinity_marine_three", "BASIC", "SALINITY LIMITATION == marine, 5, 6, 0.5\n", -3,
                 "ERROR: invalid salinity limitation model or number of variables for model SALINITYLIMITATION"},
        phy_case{"salinity_estuarine", "BASIC", "SALINITY LIMITATION == estuarine, 1, 10, 6\n", 0,
                 "WARNING: value    6.000000 [-] specified in command SALINITYLIMITATION in the constituent model "
                 "block for GRN phytoplankton is greater than the expected maximum of    5.000000 [-]",
                 [](const auto& g) { EXPECT_EQ(g.phyto_intflags(2), 4); }},
        phy_case{"settling_stokes", "BASIC", "SETTLING == stokes\n", 0, "",
                 [](const auto& g) {
                   EXPECT_EQ(g.phyto_intflags(4), 3);
                   // Stokes reads no velocity, so slot 2 stays NaN; constant settling fills it and
                   // wants a value of zero or less, since 0.5 draws a warning and -0.5 does not.
                   EXPECT_TRUE(is_nan(g.phyto_realparams(2)));
                 }},
        phy_case{"settling_constant", "BASIC", "SETTLING == constant, 0.5\n", 0,
                 "WARNING: value   0.5000000 m/d specified in command SETTLING in the constituent model block for GRN "
                 "phytoplankton is greater than the expected maximum of    0.000000 m/d",
                 [](const auto& g) { EXPECT_EQ(g.phyto_realparams(2), 0.5f); }},
        phy_case{"settling_sinking", "BASIC", "SETTLING == constant, -0.5\n", 0, ""},
        phy_case{"settling_motile_own_light", "ADVANCED",
                 "LIGHT LIMITATION == monod, 0.01, 20\nSETTLING == motile, -0.3, 150\n", 0,
                 "    WARNING: ignoring specification of i_k in command SETTLING",
                 [](const auto& g) {
                   EXPECT_EQ(g.phyto_intflags(4), 4);
                   EXPECT_EQ(g.phyto_realparams(2), -0.3f);
                   // Slot 4 is shared by light limitation and motile settling. Monod has already
                   // given 20, so the 150 of the settling command is ignored with a warning. In
                   // the next row Steele leaves the slot free and the 150 is stored.
                   EXPECT_EQ(g.phyto_realparams(4), 20.0f);
                 }},
        phy_case{"settling_motile_half_saturation", "ADVANCED",
                 "LIGHT LIMITATION == steele, 0.005, 200\nSETTLING == motile, -0.3, 150\n", 0, "",
                 [](const auto& g) { EXPECT_EQ(g.phyto_realparams(4), 150.0f); }, "MMM"},
        phy_case{"minmax_in_chlorophyll", "BASIC", "CARBON CHLA RATIO == 40\nMINMAX == 0.3, 3\n", 0,
                 // 0.3 micg/L at 40 mg C/mg Chla is 1.0 mmol/m3, above the maximum 0.225.
                 "WARNING: value   0.3000000 micg/L specified in command MINMAX in the constituent model block for "
                 "GRN phytoplankton is greater than the expected maximum of   0.6750000E-01 micg/L",
                 [](const auto& g) {
                   // The slot keeps the number as typed; the conversion serves the check only. The
                   // quoted limit is the maximum turned back into the user's units: 0.225 x 12/40
                   // is 0.0675 micg/L.
                   EXPECT_EQ(g.phyto_realparams(1), 0.3f);
                   EXPECT_EQ(g.phyto_realparams(26), 40.0f);
                 }},
        // A specific attenuation of 0.02 /(micg Chla/L)/m at 40 mg C/mg Chla is 0.006 /(mmol C/m3)/m,
        // the value the parameter file takes, within the range 0 to 0.01; the range's top in the
        // file's units is 0.01 x 40 / 12.
        phy_case{"light_attenuation_per_chlorophyll", "BASIC",
                 "CARBON CHLA RATIO == 40\nLIGHT LIMITATION == monod, 0.02, 100\n", 0, ""},
        phy_case{"light_attenuation_above_range", "BASIC",
                 "CARBON CHLA RATIO == 40\nLIGHT LIMITATION == monod, 0.05, 100\n", 0,
                 "WARNING: value   0.5000000E-01 /micg Chla/L/m specified in command LIGHTLIMITATION in the "
                 "constituent model block for GRN phytoplankton is greater than the expected maximum of   "
                 "0.3333334E-01 /micg Chla/L/m"},
        phy_case{"nitrogen_basic", "BASIC", "NITROGEN LIMITATION == 0.01, 100\n", 0, "",
                 [](const auto& g) { EXPECT_EQ(g.phyto_realparams(13), 100.0f); }, "MMM"},
        phy_case{"nitrogen_basic_four", "BASIC", "NITROGEN LIMITATION == 0.01, 0.05, 0.1, 0.3\n", -3,
                 "ERROR: reading two values specified for NITROGENLIMITATION"},
        phy_case{"nitrogen_advanced", "ADVANCED", "NITROGEN LIMITATION == 0.01, 100, 0.1, 0.2\n", 0, "",
                 [](const auto& g) {
                   // The third and fourth numbers go to the slots in reverse order, 0.1 to slot 17
                   // and 0.2 to slot 16. They must also increase, so the equal pair in the next
                   // row is an error.
                   EXPECT_EQ(g.phyto_realparams(17), 0.1f);
                   EXPECT_EQ(g.phyto_realparams(16), 0.2f);
                 },
                 "MMM"},
        phy_case{"nitrogen_advanced_equal", "ADVANCED", "NITROGEN LIMITATION == 0.01, 0.05, 0.1, 0.1\n", -3,
                 "ERROR: specified minimum value   0.1000000 greater than or equal to specified maximum value   "
                 "0.1000000 in constituent model block for GRN phytoplankton",
                 nullptr, "MMM"},
        phy_case{"uptake_nothing_read", "BASIC", "UPTAKE == 0.2\n", 0, ""},
        phy_case{"uptake_silicate_ignored", "BASIC", "UPTAKE == 0.2, 0.01, 0.1\n", 0,
                 "WARNING: Constant internal silicate ratio ignored:   0.1000000",
                 [](const auto& g) {
                   // Two of the three numbers are stored, and the silicate ratio is dropped with a
                   // warning because the block has no silicate limitation. With one, as in the
                   // next row, UPTAKE needs three values, even though the silicate line comes
                   // after it.
                   EXPECT_EQ(g.phyto_realparams(14), 0.2f);
                   EXPECT_EQ(g.phyto_realparams(20), 0.01f);
                 },
                 "MMM"},
        phy_case{"uptake_with_silicate", "BASIC", "UPTAKE == 0.2, 0.02\nSILICATE LIMITATION == 0.1, 0.2\n", -3,
                 "ERROR: reading three values specified for UPTAKE"},
        phy_case{"uptake_advanced", "ADVANCED", "UPTAKE == 0.05, 0.004\n", 0, "",
                 [](const auto& g) {
                   // The advanced model puts the first uptake value in slot 15 and leaves slot 14,
                   // which the basic model uses, as NaN.
                   EXPECT_EQ(g.phyto_realparams(15), 0.05f);
                   EXPECT_TRUE(is_nan(g.phyto_realparams(14)));
                 },
                 "MMM"},
        phy_case{"uptake_ratio_in_chlorophyll", "BASIC", "CARBON CHLA RATIO == 40\nUPTAKE == 10, 1.2\n", 0,
                 "WARNING: value    10.00000 mg N/mg Chla specified in command UPTAKE in the constituent model block "
                 "for GRN phytoplankton is greater than the expected maximum of    9.799999 mg N/mg Chla"},
        phy_case{"nitrogen_fixing", "BASIC", "NITROGEN FIXING == 0.1, 0.5, 9\n", 0, "",
                 [](const auto& g) {
                   // Giving the command sets the flag to 1, and its second number goes to slot 25.
                   EXPECT_EQ(g.phyto_intflags(5), 1);
                   EXPECT_EQ(g.phyto_realparams(25), 0.5f);
                 },
                 "MMM"},
        phy_case{"unknown", "BASIC", "BLOOM == 1\n", -3, "ERROR: unrecognised phytoplankton flag BLOOM"},
        phy_case{"unreadable", "BASIC", "PRIMARY PRODUCTIVITY == fast, 1\n", -3,
                 "ERROR: reading value specified for PRIMARYPRODUCTIVITY"}),
    [](const auto& info) { return info.param.name; });

TEST(WqFullParsePhyto, AReadFailureStopsAtOnceAndAWrongCountAfterTheLineWithTheBanner) {
  // Letters where numbers belong cannot be read, so the parse ends at that line, before it writes
  // its closing lines.
  wq_case unreadable("SIMULATION CLASS == INORGANICS\nPHYTO MODEL == BASIC, GRN\nRESPIRATION == a, b, c, d, e\n"
                     "END PHYTO MODEL\n");
  EXPECT_EQ(quietly([&] { return unreadable.parse(); }), -3);
  EXPECT_FALSE(has_line(unreadable.log(), "Finished reading WQ Module control file"));
  // These numbers can be read, but one value is the wrong count for this salinity model. The
  // status is again -3, yet this time the parse gets as far as the failure banner.
  wq_case count("SIMULATION CLASS == INORGANICS\nPHYTO MODEL == BASIC, GRN\nLIGHT LIMITATION == monod, 0.01, 1\n"
                "SALINITY LIMITATION == fresh, 1\nEND PHYTO MODEL\n");
  EXPECT_EQ(quietly([&] { return count.parse(); }), -3);
  EXPECT_TRUE(has_line(count.log(), failure));
}

TEST(WqFullParsePhyto, AClassWithoutPhytoplanktonSkipsTheBlockLineByLine) {
  // BLOOM is an error inside a block that is read, as the table above shows. It passes here
  // because the DO class has no phytoplankton and the lines are skipped without being interpreted.
  wq_case c("SIMULATION CLASS == DO\nPHYTO MODEL == BASIC, GRN\nBLOOM == 1\nEND PHYTO MODEL\nWQ LIMITER == on\n");
  ASSERT_EQ(quietly([&] { return c.parse(); }), 0) << c.msg;
  EXPECT_TRUE(has_line(c.log(), "    WARNING: command PHYTOMODEL (BASIC,GRN) and all associated block commands will be "
                                "ignored"));
  EXPECT_TRUE(c.m().wq_do_limiter);  // the block was closed by its end line
}

}  // namespace
