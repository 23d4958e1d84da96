// Defaults of the parsed configuration and the root commands of the water-quality control file.
#include <functional>

#include "cfg_fixture.hpp"

namespace cfg_test {
namespace {

// Checks the configuration at two stages: right after the defaults step, when nearly every slot
// still holds a mark for "not given", and after the full parse, when root commands have set their
// options. The marks are NaN for reals, -1 for integer choices and -9999 for material ids; later
// steps rely on them to tell a given value from a missing one. The root commands run from a table
// whose rows pair a control file with the expected status, message and record. wq_case::defaults()
// and wq_case::parse() each run all the steps before them.
TEST(ParsedConfigurationDefaults, MarkEverySlotNotGivenAndSetTheGlobalOptions) {
  wq_case c(
      inorganics_file("PHYTO MODEL == BASIC, abcdefghijklmnopqrstuvwxyz0123456789\nEND PHYTO MODEL\n"
                      "MATERIAL == 1\nEND MATERIAL\n"));
  ASSERT_EQ(c.defaults(), 0) << c.msg;
  const auto& m = c.m();
  EXPECT_EQ(m.wq_solution_method, 1);
  EXPECT_TRUE(m.wq_link_ext_par);
  EXPECT_FALSE(m.wq_link_water_clarity);
  EXPECT_TRUE(m.wq_do_2d_atm_flux);
  EXPECT_FALSE(m.wq_do_limiter);
  // The global limits start wide open, at plus and minus 100000, and the limiter itself is off.
  EXPECT_EQ(m.wq_glob_min, -100000.0f);
  EXPECT_EQ(m.wq_glob_max, 100000.0f);
  EXPECT_EQ(m.wq_wave_factor, 1.0f);
  EXPECT_EQ(m.wq_min_water_depth, 0.04f);  // the single-precision value nearest 0.04
  EXPECT_EQ(m.wq_n_equil_substep, 1);
  EXPECT_EQ(m.wq_delete_nmls, 1);

  // The mark is -1 because the allocation leaves zeros: a 0 would not show whether the defaults
  // step had reached the record.
  for (const auto* rec : {&m.oxygen, &m.nitrogen}) {
    EXPECT_EQ(rec->schmidt_model_id(1), -1);
    EXPECT_EQ(rec->piston_model_id(2), -1);
  }
  for (const auto* rec : {&m.oxygen, &m.silica, &m.nitrogen, &m.phosphorus}) {
    // A loop over an empty array would pass without checking anything, so the size is asserted
    // first.
    ASSERT_GT(rec->pelagic_realparams.size(), 0);
    for (float v : rec->pelagic_realparams) EXPECT_TRUE(is_nan(v));
    for (int32_t v : rec->pelagic_intflags) EXPECT_EQ(v, -1);
  }
  // Logical flags of silica, nitrogen and phosphorus start from the catalogue's defaults.
  const auto& cat = c.ctrl->model_library.pelagic_nitrogen_model(0);
  for (int64_t i = 1; i <= m.nitrogen.pelagic_boolflags.size(); ++i)
    EXPECT_EQ(fv::is_true(m.nitrogen.pelagic_boolflags(i)), fv::is_true(cat.default_boolflags(i))) << i;

  const auto& g = m.phytos(1);
  // The name in the file has 36 characters. It is put in upper case and cut after the 26 letters
  // and the digits 0 to 3.
  EXPECT_EQ(g.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // cut to 30 characters
  EXPECT_EQ(g.phy_model_id, 1);
  // Flags 4 and 6 are copied from the setup table of the first scan, column 1 for group 1, while
  // flag 1 keeps -1 until the completion.
  EXPECT_EQ(g.phyto_intflags(4), c.ctrl->nwq_phy_setup(1, 1));
  EXPECT_EQ(g.phyto_intflags(6), c.ctrl->nwq_phy_setup(2, 1));
  EXPECT_EQ(g.phyto_intflags(1), -1);
  for (auto b : g.phyto_boolflags) EXPECT_TRUE(fv::is_true(b));

  // The file says MATERIAL == 1, yet all ten id slots are still marked, because the ids are read
  // by the parse and not by this step.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(c.ctrl->mat(1).id(i), -9999);
  for (float v : c.ctrl->mat(1).nitrogen.realparams) EXPECT_TRUE(is_nan(v));
  for (float v : c.ctrl->default_mat->phosphorus.realparams) EXPECT_TRUE(is_nan(v));

  const std::string log = c.log();
  EXPECT_NE(log.find("\n\nSetting WQ Module defaults...\nSuccessfully set WQ Module defaults\n"),
            std::string::npos)
      << log;
}

// Class DO simulates oxygen alone, so the other records stay as allocated. Their arrays may not
// exist, and code shared between classes must ask allocated() before reading them.
TEST(ParsedConfigurationDefaults, LeaveTheRecordsOfConstituentsTheClassDoesNotSimulate) {
  wq_case c(do_file());
  ASSERT_EQ(c.defaults(), 0) << c.msg;
  EXPECT_FALSE(c.m().silica.pelagic_realparams.allocated());
  EXPECT_EQ(c.m().silica.schmidt_model_id(1), 0);  // untouched: still the allocation's zero
  EXPECT_TRUE(is_nan(c.ctrl->default_mat->oxygen.realparams(1)));
}

/// One root-command case: the lines after the minimal file of a class, the status and message
/// expected, and what the parsed record must hold.
struct root_case {
  // Also becomes the name of the generated test, so it must be unique and hold only letters,
  // digits and underscores.
  const char* what;
  std::string file;
  int32_t err;
  // Left empty, it skips both the message and the log comparison.
  std::string msg;
  // May be null. It runs for failing rows too, which lets a row check what was stored before the
  // error.
  std::function<void(wq_case&)> check;
  // The number of particle groups the host claims to have; BIOPARTICLEDO rows need it to be at
  // least the number of groups they define.
  int32_t ptm_groups = 0;
};

// GoogleTest finds this by its name and prints the row's label in failures instead of the raw
// bytes of the struct.
void PrintTo(const root_case& rc, std::ostream* os) { *os << rc.what; }

class RootCommands : public ::testing::TestWithParam<root_case> {};

TEST_P(RootCommands, SetTheirOptionOrReportTheValue) {
  const auto& rc = GetParam();
  wq_case c(rc.file);
  // The returned status is ignored because many rows expect a failure; c.err holds the same value
  // and is compared next.
  c.parse(rc.ptm_groups);
  EXPECT_EQ(c.err, rc.err) << c.msg;
  if (!rc.msg.empty()) {
    EXPECT_EQ(c.msg, rc.msg);
    // An error must reach the log as well as the caller.
    EXPECT_TRUE(has_line(c.log(), gen_string::trim_right(rc.msg)))
        << c.log();  // the line loses its trailing blank
  }
  if (rc.check) rc.check(c);
}

// After the group name come the variant number 0 and its six real parameters.
const std::string particle_line = "BIO PARTICLE DO == grp1, 0, 10, 30, 1.1, 20, 5, 0\n";

INSTANTIATE_TEST_SUITE_P(
    Table, RootCommands,
    ::testing::Values(
        root_case{"wqbasek", do_file("WQ BASEK == 0.5, 0.1, T\n"), 0, "",
                  [](wq_case& c) {
                    // All three fields are needed: the same line without the T is refused in the
                    // next row.
                    EXPECT_EQ(c.m().wq_base_par_extinction, 0.5f);
                    EXPECT_EQ(c.m().wq_tss_par_extinction, 0.1f);
                    EXPECT_TRUE(c.m().wq_link_water_clarity);
                  }},
        root_case{"wqbasek_short", do_file("WQ BASEK == 0.5, 0.1\n"), -3,
                  "ERROR: reading two numeric values specified for WQBASEK", nullptr},
        root_case{"wqlight", do_file("WQ LIGHT == on\n"), 0, "",
                  [](wq_case& c) { EXPECT_FALSE(c.m().wq_link_ext_par); }},
        root_case{"wqlight_off", do_file("WQ LIGHT == OFF\n"), -3, "ERROR: WQ LIGHT can only be ON", nullptr},
        root_case{"wqlight_empty", do_file("WQ LIGHT ==\n"), -3,
                  "ERROR: reading one string value specified for WQLIGHT", nullptr},
        root_case{"wqlimiter", do_file("WQ LIMITER == ON\n"), 0, "",
                  [](wq_case& c) { EXPECT_TRUE(c.m().wq_do_limiter); }},
        root_case{"substeps", do_file("WQ EQUILIBRIUM SUBSTEPS == 4\n"), 0, "",
                  [](wq_case& c) { EXPECT_EQ(c.m().wq_n_equil_substep, 4); }},
        root_case{"substeps_real", do_file("WQ EQUILIBRIUM SUBSTEPS == 1.5\n"), -3,
                  "ERROR: reading one integer value specified for WQEQUILIBRIUMSUBSTEPS", nullptr},
        root_case{"delete_off", do_file("DELETE NMLS == off\n"), 0, "",
                  [](wq_case& c) { EXPECT_EQ(c.m().wq_delete_nmls, 0); }},
        root_case{"delete_other", do_file("DELETE NMLS == maybe\n"), -3,
                  "ERROR: delete nmls command must be 'on' or 'off' only. It is set to MAYBE", nullptr},
        root_case{"silica_first_scan_word", inorganics_file("SILICA MODEL == SI\nEND SILICA MODEL\n"), -3,
                  "ERROR: unrecognised flag in WQ Module control file: \"SILICAMODEL\"", nullptr},
        root_case{"unknown", do_file("FOO BAR == 1\n"), -3,
                  "ERROR: unrecognised flag in WQ Module control file: \"FOOBAR\"", nullptr},
        root_case{"carbon_off", do_file("CARBON MODEL == OFF\n"), 0, "",
                  [](wq_case& c) { EXPECT_TRUE(has_line(c.log(), "    carbon model switched off")); }},
        root_case{"material_ids",
                  do_file("MATERIAL == 1, 2, 3\nEND MATERIAL\nMATERIAL == default\nEND MATERIAL\n"), 0, "",
                  [](wq_case& c) {
                    EXPECT_EQ(c.ctrl->mat(1).id(1), 1);
                    EXPECT_EQ(c.ctrl->mat(1).id(3), 3);
                    EXPECT_EQ(c.ctrl->mat(1).id(4), -9999);
                    // A DEFAULT block is marked by id 0, which differs from the -9999 of an unused
                    // slot.
                    EXPECT_EQ(c.ctrl->mat(2).id(1), 0);
                  }},
        root_case{"material_trailing_comma", do_file("MATERIAL == 1, 2,\nEND MATERIAL\nWQ LIMITER == ON\n"),
                  0, "",
                  [](wq_case& c) {
                    EXPECT_EQ(c.ctrl->mat(1).id(2), 2);
                    // The empty field after the last comma ends the list without an error and does
                    // not become an id.
                    EXPECT_EQ(c.ctrl->mat(1).id(3), -9999);
                    EXPECT_TRUE(c.m().wq_do_limiter);  // the parse went on
                  }},
        root_case{
            "material_eleven", do_file("MATERIAL == 1,2,3,4,5,6,7,8,9,10,11\nEND MATERIAL\n"), -3,
            "ERROR: maximum number (ten) of material ids specified on a single line is exceeded in WQ Module "
            "control file",
            [](wq_case& c) { EXPECT_EQ(c.ctrl->mat(1).id(10), 10); }},
        root_case{"material_bad_id", do_file("MATERIAL == 1, x\nEND MATERIAL\n"), -3,
                  "ERROR: reading specified material idX", nullptr},
        root_case{"material_unclosed", do_file("MATERIAL == 1\nMATERIAL == 2\nEND MATERIAL\n"), -3,
                  "ERROR: unrecognised material flag MATERIAL in materials block of WQ Module control file ",
                  nullptr},
        root_case{"bioparticle", do_file(particle_line + "BIO PARTICLE DO == grp2, 0, 1, 2, 3, 4, 5, 6\n"), 0,
                  "",
                  [](wq_case& c) {
                    const auto& o = c.m().oxygen;
                    // Each line adds one group, and the host count of 2 given with this row leaves
                    // room for both.
                    EXPECT_EQ(c.ctrl->num_bio_ptm_grps, 2);
                    EXPECT_TRUE(c.m().wq_do_particle_bgc);
                    EXPECT_EQ(o.ptmbgc_grp_names(1), "GRP1");
                    EXPECT_EQ(o.ptmbgc_intflags(1, 1), 0);
                    // The variant number is stored apart among the integer flags, so the reals
                    // count from the field after it: 10, 30, 1.1 puts 1.1 in slot 3.
                    EXPECT_EQ(o.ptmbgc_realparams(1, 3), 1.1f);
                    EXPECT_EQ(o.ptmbgc_realparams(2, 6), 6.0f);
                  },
                  2},
        root_case{"bioparticle_twice", do_file(particle_line + particle_line), -3,
                  "ERROR: Multiple oxygen bgc groups reference the same ptm group: GRP1", nullptr, 2},
        root_case{"bioparticle_no_host_group", do_file(particle_line), -3,
                  "ERROR: More oxygen bgc groups specified than the number of available ptm groups ", nullptr,
                  0},
        root_case{"bioparticle_short", do_file("BIO PARTICLE DO == grp1, 0, 10, 30\n"), -3,
                  "ERROR: reading values specified for BIOPARTICLEDO", nullptr, 1},
        root_case{"bioparticle_unknown_variant", do_file("BIO PARTICLE DO == grp1, 3, 1\n"), -3,
                  "ERROR: invalid oxygen bgc model id 3 specified for BIOPARTICLEDO (available: 0 to 0)",
                  nullptr, 1},
        root_case{"phyto_density", organics_file("PHYTO MIN MAX DENSITY == 1000, 1100\n"), 0, "",
                  [](wq_case& c) {
                    // The two densities go into slots 37 and 38 of the group, where the completion
                    // otherwise puts 800 and 1200.
                    EXPECT_EQ(c.m().phytos(1).phyto_realparams(37), 1000.0f);
                    EXPECT_EQ(c.m().phytos(1).phyto_realparams(38), 1100.0f);
                  }},
        root_case{"phyto_density_do", do_file("PHYTO MIN MAX DENSITY == 1000, 1100\n"), 0, "",
                  [](wq_case& c) {
                    // Class DO has no phytoplankton to apply the densities to, so the command is
                    // skipped with a warning and status 0. The log shows the command with its
                    // blanks removed.
                    EXPECT_TRUE(has_line(
                        c.log(), "    WARNING: command PHYTOMINMAXDENSITY == 1000,1100 will be ignored"));
                  }}),
    [](const ::testing::TestParamInfo<root_case>& info) { return std::string(info.param.what); });

TEST(RootCommands, ReturnThePhosphorusChoiceToTheFirstScansOnTheNextRootLine) {
  // FRPHSADS in the file: the first scan chose variant 1, and every root line restores it.
  std::string file = inorganics_file();
  file.replace(file.find("FRPHS\n"), 6, "FRPHSADS\n");
  // The added root line matters: it comes after the phosphorus block has been read and triggers
  // the return to the first scan's choice.
  wq_case c(file + "WQ LIMITER == ON\n");
  ASSERT_EQ(c.parse(), 0) << c.msg;
  EXPECT_EQ(c.ctrl->wq_model_ids.pelagic(5), 1);
  // The id is kept both in the list of model choices and in the phosphorus record, and the two
  // have to agree.
  EXPECT_EQ(c.m().phosphorus.pelagic_model_id, 1);
}

}  // namespace
}  // namespace cfg_test
