// The model catalogue: the variant records, the ordered vocabulary with its unit factors, the
// per-group phytoplankton tables, and the model, variable and diagnostic lists of the four
// simulation classes for the configurations the control file can give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libwqm-core/fvwq_read_model_library.hpp"
#include "libwqm-core/tests/cfg_fixture.hpp"

namespace {

using cfg_test::wq_case;
using fvwq_type_mod::fvwq_library_model_type;
using fvwq_type_mod::fvwq_sim_type;
using table = fv::farray<fvwq_library_model_type>;

// A control file taken through the check (first pass, catalogue, report).
struct checked : wq_case {
  // Runs the check while the object is built, with stdout captured to keep the report out of the
  // test output. Nothing is asserted here, so a test that depends on an accepted file has to look
  // at err itself.
  explicit checked(const std::string& text) : wq_case(text) {
    ::testing::internal::CaptureStdout();
    check();
    ::testing::internal::GetCapturedStdout();
  }
  const fvwq_type_mod::fvwq_model_library& lib() const { return ctrl->model_library; }
  // Classes count from 0: DO, CARBON, INORGANICS, ORGANICS. Their lists can be read whichever of
  // them the control file selects.
  const fvwq_sim_type& cls(int id) const { return lib().wq_simulation(id); }
};

// Counts the entries that are not negative. An id of -1 marks something the variant lacks, while 0
// still counts as provided, so {0, -1, 0} gives 2.
int32_t provided(const fv::farray<int32_t>& ids) {
  int32_t n = 0;
  for (int32_t v : ids) n += v >= 0;
  return n;
}

// Takes at most n leading entries. Asking for 9 from a list of two groups returns both and does
// not run past the end, so a comparison also proves that the list holds no more than expected.
std::vector<std::string> first(const fv::farray<std::string>& list, int64_t n) {
  return std::vector<std::string>(list.begin(), list.begin() + std::min(n, list.size()));
}
std::vector<int32_t> first(const fv::farray<int32_t>& list, int64_t n) {
  return std::vector<int32_t>(list.begin(), list.begin() + std::min(n, list.size()));
}

const std::string phyto_o2 = "OXYGEN MODEL == O2\nEND OXYGEN MODEL\n";

TEST(WqCatalogue, EveryVariantCarriesItsIndexAsIdAndCountsWhatItProvides) {
  checked c("SIMULATION CLASS == DO\n" + phyto_o2);
  ASSERT_EQ(c.err, 0) << c.msg;
  const auto& l = c.lib();
  for (const table* t : {&l.pelagic_oxygen_model, &l.pelagic_carbon_model, &l.pelagic_silica_model,
                         &l.pelagic_nitrogen_model, &l.pelagic_phosphorus_model, &l.pelagic_organics_model}) {
    // The loop takes its limits from the table itself, because the id must equal the index
    // wherever the table starts.
    for (int64_t i = t->lbound(); i <= t->ubound(); ++i) {
      const auto& m = (*t)(i);
      EXPECT_EQ(m.id, i) << m.name;
      EXPECT_EQ(m.nwqpelvars, provided(m.pelagic_var_ids)) << i;
      EXPECT_EQ(m.nwqpeldiag, provided(m.pelagic_diag_ids)) << i;
    }
  }
  for (const table* t : {&l.benthic_oxygen_flux_model, &l.benthic_carbon_flux_model, &l.benthic_silica_flux_model,
                         &l.benthic_nitrogen_flux_model, &l.benthic_phosphorus_flux_model,
                         &l.benthic_organics_flux_model}) {
    for (int64_t i = t->lbound(); i <= t->ubound(); ++i) {
      EXPECT_EQ((*t)(i).id, i);
      EXPECT_EQ((*t)(i).nwqbenflxvars, provided((*t)(i).benthic_ben_flux_var_ids));
      EXPECT_EQ((*t)(i).nwqbenflxdiag, provided((*t)(i).benthic_ben_flux_diag_ids));
    }
  }
  for (int i = 0; i <= 2; ++i) {
    const auto& m = l.pelagic_phyto_model(i);
    EXPECT_EQ(m.id, i);
    EXPECT_EQ(m.nwqphyvars, provided(m.pelagic_phy_ids));
    EXPECT_EQ(m.nwqphydiag, provided(m.pelagic_phy_diag_ids));
  }
  static const char* const piston[] = {"WANNINKHOF92", "WANNINKHOF14",     "HO11",
                                       "HO16",         "RAYMOND01",        "BORGE04",
                                       "ROSENTRETERCO216", "ROSENTRETERCH416", "LISS86"};
  // These ids run one ahead of the index, unlike the tables above: WANNINKHOF92 sits at index 0
  // with id 1, and LISS86 at index 8 with id 9.
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(l.surface_oxygen_piston_model(i).id, i + 1);
    EXPECT_EQ(l.surface_oxygen_piston_model(i).name, piston[i]);
  }
  // Name and index run in opposite directions here, so a lookup by index must not take the name
  // for the position.
  EXPECT_EQ(l.surface_oxygen_schmidt_model(0).name, "2");
  EXPECT_EQ(l.surface_oxygen_schmidt_model(1).name, "1");
  // Counts of the variants by kind, as the tables give them.
  EXPECT_EQ(l.pelagic_carbon_model(0).nwqpelvars, 2);
  EXPECT_EQ(l.pelagic_carbon_model(2).nwqpeldiag, 8);
  EXPECT_EQ(l.pelagic_nitrogen_model(2).nwqpeldiag, 11);
  EXPECT_EQ(l.pelagic_phosphorus_model(0).pelagic_diag_ids(27), 0);  // the last two of its block
  EXPECT_EQ(l.pelagic_phosphorus_model(0).pelagic_diag_ids(24), -1);
  // The three totals mirror the class counts further down: going from LABILE to REFRACTORY adds
  // six diagnostics (26 to 32, and 50 to 56 for the class), and photolysis adds one more (32 to
  // 33, and 56 to 57).
  EXPECT_EQ(l.pelagic_organics_model(0).nwqpeldiag, 26);
  EXPECT_EQ(l.pelagic_organics_model(1).nwqpeldiag, 32);
  EXPECT_EQ(l.pelagic_organics_model(2).nwqpeldiag, 33);
  EXPECT_EQ(l.ptm_bgc_oxygen_model(0).nwqptmvars, 0);
  EXPECT_EQ(l.benthic_seagrass_model(0).nwqbendiag, 1);
  EXPECT_EQ(l.benthic_seagrass_model(0).nwqbenvars, 0);
}

TEST(WqCatalogue, ParameterTablesHoldTheirDefaultsBoundsAndFlags) {
  checked c("SIMULATION CLASS == DO\n" + phyto_o2);
  const auto& l = c.lib();
  const auto& oxy = l.pelagic_oxygen_model(0);
  // NaN compares unequal even to itself, so an equality check could not confirm this default;
  // isnan can.
  EXPECT_TRUE(std::isnan(oxy.default_params(1)));
  // The f suffix matters, because 15.6 has no exact binary form: its float and double values
  // differ, and this comparison has no tolerance.
  EXPECT_EQ(oxy.params_max(1), 15.6f);
  EXPECT_EQ(oxy.params_min(2), 187.5f);
  EXPECT_EQ(oxy.params_max(2), 625.0f);
  EXPECT_EQ(oxy.default_intflags(3), 2);
  for (int v = 0; v <= 2; ++v) {
    EXPECT_EQ(l.pelagic_carbon_model(v).default_params(8), 0.000367f);
    // The three carbon variants share the default above, but only variant 2 has its first flag
    // set.
    EXPECT_EQ(fv::is_true(l.pelagic_carbon_model(v).default_boolflags(1)), v == 2);
    // The nitrogen variants differ in this flag, which repeats the variant's own index 0, 1 or 2.
    EXPECT_EQ(l.pelagic_nitrogen_model(v).default_intflags(3), v);
    EXPECT_EQ(l.pelagic_nitrogen_model(v).params_max(17), 312.5f);
  }
  EXPECT_EQ(l.benthic_nitrogen_flux_model(0).params_max(1), 10.0f);
  EXPECT_EQ(l.benthic_nitrogen_flux_model(1).params_max(1), 0.0f);
  EXPECT_EQ(l.benthic_nitrogen_flux_model(1).default_params(9), 1.08f);
  EXPECT_EQ(l.pelagic_phosphorus_model(1).params_max(4), 321.0f);
  const auto& ogm = l.pelagic_organics_model(1);
  EXPECT_EQ(ogm.nrealpars, 70);
  EXPECT_EQ(ogm.default_params(65), 7.52f);
  EXPECT_GT(ogm.default_params(65), ogm.params_min(65));
  EXPECT_LT(ogm.default_params(65), ogm.params_max(65));
  // Lower bound, default and upper bound coincide for these three parameters, which leaves a range
  // of zero width: the default is the one value that lies within the bounds.
  for (int k : {33, 34, 35}) {
    EXPECT_EQ(ogm.params_min(k), ogm.default_params(k));
    EXPECT_EQ(ogm.params_max(k), ogm.default_params(k));
  }
  EXPECT_FALSE(fv::is_true(l.pelagic_organics_model(0).default_boolflags(2)));
  EXPECT_TRUE(fv::is_true(l.pelagic_organics_model(2).default_boolflags(3)));
  const auto& basic = l.pelagic_phyto_model(1);
  EXPECT_GT(basic.default_params(22), basic.params_max(22));  // defaults outside their own bounds
  EXPECT_LT(basic.default_params(23), basic.params_min(23));
  EXPECT_TRUE(std::isnan(basic.default_params(39)));
  EXPECT_EQ(basic.default_intflags(6), 0);
  EXPECT_EQ(l.pelagic_phyto_model(2).default_intflags(6), 1);
}

TEST(WqCatalogue, TheVocabularyCarriesUnitLabelsAndSinglePrecisionFactors) {
  checked c("SIMULATION CLASS == DO\n" + phyto_o2);
  const auto& l = c.lib();
  // A quantity without units keeps the same label in both systems, and its factor of 1 leaves the
  // value as it is when converted.
  EXPECT_EQ(l.ordered_pel_var_codes(3), "CAR_ph");
  EXPECT_EQ(l.ordered_pel_var_unit_labels_mg(3), "NO_UNITS");
  EXPECT_EQ(l.ordered_pel_var_unit_labels_mm(3), "NO_UNITS");
  EXPECT_EQ(l.ordered_pel_var_conv_mm_to_mg(3), 1.0f);
  // Oxygen has 32 g per mol, so 1 mg/L is 1000 / 32 = 31.25 mmol per cubic metre. The next line
  // does the same for carbon with 12 g per mol.
  EXPECT_EQ(l.ordered_pel_var_conv_mg_to_mm(1), 31.25f);
  EXPECT_EQ(l.ordered_pel_var_conv_mg_to_mm(2), 1000.0f / 12.0f);
  // Position 11 is phosphate, with 1000 / 31 = 32.25806 to seven digits. The literal is rounded,
  // so this check allows a few units in the last place where the ones above are exact.
  EXPECT_FLOAT_EQ(l.ordered_pel_var_conv_mg_to_mm(11), 32.25806f);
  EXPECT_EQ(l.ordered_pel_var_conv_mm_to_mg(9), 0.028f);  // nitrous oxide as two nitrogen atoms
  EXPECT_EQ(l.ordered_pel_diag_codes(58), "OGM_bod5");
  // This diagnostic carries a mass unit even in the molar labels, so there is nothing to convert
  // and the factor below is 1.
  EXPECT_EQ(l.ordered_pel_diag_unit_labels_mm(58), "MG_L");
  EXPECT_EQ(l.ordered_pel_diag_conv_mm_to_mg(58), 1.0f);
  EXPECT_EQ(l.ordered_pel_diag_unit_labels_mg(7), "MG_L_D");
  EXPECT_EQ(l.ordered_pel_diag_conv_mm_to_mg(7), 0.012f);
  EXPECT_EQ(l.ordered_pel_diag_unit_labels_mg(33), "M");
  EXPECT_EQ(l.ordered_pel_diag_unit_labels_mm(33), "_M");
  EXPECT_EQ(l.ordered_pel_diag_conv_mm_to_mg(61), 1.0f);
  // Sediment fluxes are per area, not per litre: one mmol of two nitrogen atoms is 28 mg, without
  // the division by 1000 that gives 0.028 in the water column.
  EXPECT_EQ(l.ordered_ben_flux_diag_conv_mm_to_mg(7), 28.0f);
  EXPECT_EQ(l.ordered_phy_sum_diag_names(18), "TOTAL_KJELDAHL_NITROGEN");
  EXPECT_EQ(l.ordered_phy_diag_names(23), "_VERT_VEL");
  EXPECT_EQ(l.ordered_phy_lght_model_names(8), "INTEGRATED");
  EXPECT_EQ(l.ordered_phy_sal_model_names(5), "LASSITER");
  // No group: every community factor is the mark of an entry without one.
  for (float f : l.ordered_phy_sum_diag_conv_mm_to_ug) EXPECT_EQ(f, -1.0f);
  EXPECT_EQ(l.ordered_phy_model_names.size(), 0);
  // With no group and a class below INORGANICS, the group lists have length zero in all four
  // classes, including the upper two.
  for (int k = 0; k <= 3; ++k) EXPECT_EQ(c.cls(k).phyto_model_ids.size(), 0);
}

TEST(WqCatalogue, GroupsGetTheirNamesAndTheFactorsOfTheirVariant) {
  checked c("SIMULATION CLASS == INORGANICS\nPHYTO MODEL == BASIC, DIATOM\nEND PHYTO MODEL\n"
            "PHYTO MODEL == ADVANCED, CYANO\nEND PHYTO MODEL\nMASSDIAG == ON\n");
  ASSERT_EQ(c.err, 0) << c.msg;
  const auto& l = c.lib();
  EXPECT_EQ(first(l.ordered_phy_model_names, 9), (std::vector<std::string>{"PHYTO_BASIC_DIATOM", "PHYTO_ADVANCED_CYANO"}));
  // One row per group and one column per variable slot. The basic group has a single variable, so
  // its other slots hold -1; the advanced one adds internal nitrogen (14 / 1000) and internal
  // phosphorus (31 / 1000).
  const float expected[2][4] = {{0.48f, -1, -1, -1}, {0.48f, 0.014f, 0.031f, -1}};
  for (int g = 1; g <= 2; ++g) {
    // Group and column are printed without a separator, so a failure marked 23 means group 2,
    // column 3.
    for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(l.ordered_phy_var_conv_mm_to_ug(g, k), expected[g - 1][k - 1]) << g << k;
    EXPECT_FLOAT_EQ(l.ordered_phy_diag_conv_mm_to_ug(g, 9), -0.48f);
    // The atomic mass of nitrogen over that of phosphorus turns a molar ratio into a mass ratio:
    // 16 by moles becomes 16 x 14 / 31, about 7.2 by mass.
    EXPECT_FLOAT_EQ(l.ordered_phy_diag_conv_mm_to_ug(g, 1), 14.0f / 31.0f);
    EXPECT_EQ(l.ordered_phy_diag_conv_mm_to_mm(g, 14), -1.0f);
    EXPECT_EQ(l.ordered_phy_diag_conv_mm_to_ug(g, 23), -1.0f);
  }
  // Mass-balance diagnostics lengthen the community count, never its 20 factors and names.
  EXPECT_EQ(l.pelagic_phyto_model(0).nwqphysumdiag, 31);
  EXPECT_EQ(l.ordered_phy_sum_diag_conv_mm_to_ug(4), 0.014f);
  EXPECT_EQ(c.cls(2).nwqphysumdiag, 31);
  EXPECT_EQ(c.cls(2).wqphysumdiagvarnames(20), "TOTAL_ORGANIC_CARBON");
  // DO uses no phytoplankton, yet its list keeps one slot per group and fills each with -1.
  // ORGANICS, though not the selected class, gets the real variants: 1 for basic and 2 for
  // advanced.
  EXPECT_EQ(first(c.cls(0).phyto_model_ids, 9), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(first(c.cls(3).phyto_model_ids, 9), (std::vector<int32_t>{1, 2}));
  // The published total adds the three kinds of diagnostics, so the mass-balance entries have to
  // be part of it; a host that sizes its output by ndiag would otherwise come up 11 short.
  EXPECT_EQ(c.ctrl->ndiag, c.cls(2).nwqpeldiag + c.cls(2).nwqphydiag + 31);
}

// Counts of every class for the configurations the first pass can leave (Part list contents).
struct config {
  // The name becomes part of the test's name, so it may hold only letters, digits and underscores,
  // and no two rows may share one.
  std::string name, text;
  // Index into wq_simulation. The five numbers after it are the counts expected of that class.
  int cls;
  int32_t pelvars, benflxvars, peldiag, benflxdiag, sumdiag;
};
// GoogleTest finds this overload by the argument's type and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const config& c, std::ostream* os) { *os << c.name; }

class ClassCounts : public ::testing::TestWithParam<config> {};

// Builds an ORGANICS control file. The extra text goes in unchanged just before the END line of
// the organic matter block, so it must bring its own line break, as in "REF PHOTOLYSIS\n";
// otherwise the two lines would run together.
std::string org_file(const std::string& p, const std::string& o, const std::string& extra = "") {
  return "SIMULATION CLASS == ORGANICS\nINORGANIC PHOSPHORUS MODEL == " + p +
         "\nEND INORGANIC PHOSPHORUS MODEL\nORGANIC MATTER MODEL == " + o + "\n" + extra +
         "END ORGANIC MATTER MODEL\n";
}

TEST_P(ClassCounts, FollowTheVariantsOfTheClass) {
  const config& k = GetParam();
  checked c(k.text);
  ASSERT_EQ(c.err, 0) << c.msg;
  const auto& s = c.cls(k.cls);
  EXPECT_EQ(s.nwqpelvars, k.pelvars);
  EXPECT_EQ(s.nwqbenflxvars, k.benflxvars);
  EXPECT_EQ(s.nwqpeldiag, k.peldiag);
  EXPECT_EQ(s.nwqbenflxdiag, k.benflxdiag);
  EXPECT_EQ(s.nwqphysumdiag, k.sumdiag);
  // Neither tracers nor benthic variables appear in these configurations; one sum covers all four
  // counts.
  EXPECT_EQ(s.nwqptmvars + s.nwqptmdiag + s.nwqbenvars + s.nwqbendiag, 0);
  int32_t listed = 0;
  // Entries past the used part of the list are empty strings, so counting the filled ones gives
  // the number listed. For DO that is 4 - 1 = 3.
  for (const auto& n : s.wqpeldiagvarnames) listed += !n.empty();
  EXPECT_EQ(listed, k.peldiag - k.benflxdiag);  // the count includes the sediment flux diagnostics
  // The published count belongs to the selected class. A row that names another class compares
  // nwat with itself and so asks nothing of it.
  EXPECT_EQ(c.ctrl->nwat, k.cls == c.ctrl->ravlen_wq_model_id ? s.nwqpelvars + s.nwqphyvars : c.ctrl->nwat);
}

// The rows can be checked against each other. FRPHSADS adds one variable and three diagnostics (18
// to 21, 50 to 53), and REFRACTORY adds four variables and six diagnostics (11 to 15, 50 to 56).
// Photolysis adds one diagnostic and no variable. The sediment flux counts depend on the class
// alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassCounts,
    ::testing::Values(config{"do", "SIMULATION CLASS == DO\n", 0, 1, 1, 4, 1, 0},
                      config{"carbon", "SIMULATION CLASS == CARBON\n", 1, 1, 1, 4, 1, 0},
                      config{"inorganics_p0", "SIMULATION CLASS == INORGANICS\n", 2, 5, 5, 18, 5, 20},
                      config{"inorganics_p1",
                             "SIMULATION CLASS == INORGANICS\nINORGANIC PHOSPHORUS MODEL == FRPHSADS\n"
                             "END INORGANIC PHOSPHORUS MODEL\n",
                             2, 6, 5, 21, 5, 20},
                      config{"organics_p0_o0", org_file("FRPHS", "LABILE"), 3, 11, 11, 50, 11, 20},
                      config{"organics_p1_o0", org_file("FRPHSADS", "LABILE"), 3, 12, 11, 53, 11, 20},
                      config{"organics_p0_o1", org_file("FRPHS", "REFRACTORY"), 3, 15, 11, 56, 11, 20},
                      config{"organics_p1_o1", org_file("FRPHSADS", "REFRACTORY"), 3, 16, 11, 59, 11, 20},
                      config{"organics_p0_o2", org_file("FRPHS", "REFRACTORY", "REF PHOTOLYSIS\n"), 3, 15, 11, 57,
                             11, 20},
                      config{"organics_p1_o2", org_file("FRPHSADS", "REFRACTORY", "REF PHOTOLYSIS\n"), 3, 16, 11, 60,
                             11, 20}),
    [](const auto& info) { return info.param.name; });

TEST(WqCatalogueClasses, ListTheirModelsAndVariablesInMasterOrder) {
  checked c(org_file("FRPHS", "LABILE"));
  ASSERT_EQ(c.err, 0) << c.msg;
  const auto& dox = c.cls(0);
  // The second, empty entry shows that the list is longer than the one variable DO uses and that
  // its tail stays blank.
  EXPECT_EQ(first(dox.wqpelvarcodes, 2), (std::vector<std::string>{"OXY_oxy", ""}));
  EXPECT_EQ(first(dox.wqpeldiagpos, 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(dox.wqbenflxdiagvarcodes(1), "SDF_Fsed_oxy");
  EXPECT_EQ(dox.wqphysumdiagvarcodes(1), "");  // no community lists below INORGANICS
  // Carbon is switched off: CARBON lists what DO lists.
  EXPECT_EQ(c.cls(1).nwqpelmods, 1);
  // Compares all six slots, so a carbon name left in an unused slot would be noticed too.
  EXPECT_EQ(first(c.cls(1).wqpelmodnames, 6), first(dox.wqpelmodnames, 6));

  const auto& in = c.cls(2);
  // These are positions in the ordered vocabulary, and the gaps are variables that are not
  // simulated, such as 3 (CAR_ph) and 9 (nitrous oxide). The codes checked next must stand in the
  // same order.
  EXPECT_EQ(first(in.wqpelvarpos, 5), (std::vector<int32_t>{1, 6, 7, 8, 11}));
  EXPECT_EQ(first(in.wqpelvarcodes, 6), (std::vector<std::string>{"OXY_oxy", "SIL_rsi", "NIT_amm", "NIT_nit", "PHS_frp", ""}));
  EXPECT_EQ(first(in.wqpelmodnames, 6), (std::vector<std::string>{"OXYGEN", "SILICATE", "INORGANIC NITROGEN",
                                                                   "INORGANIC PHOSPHORUS", "", ""}));
  EXPECT_EQ(first(in.wqbenflxmodnames, 5),
            (std::vector<std::string>{"OXYGEN", "SILICA", "NITROGEN", "PHOSPHORUS", ""}));
  // The file names no group, so the first pass adds a basic one called DUMMY, and its name reaches
  // the lists like that of a real group.
  EXPECT_EQ(first(in.wqphymodnames, 9), (std::vector<std::string>{"PHYTO_BASIC_DUMMY"}));

  const auto& org = c.cls(3);
  EXPECT_EQ(org.nwqpelmods, 5);
  EXPECT_EQ(org.wqpelmodnames(5), "ORGANICS");
  // The class count includes the sediment flux diagnostics, which are not in this list, so they
  // are taken off first: 50 - 11 = 39 positions.
  std::vector<int32_t> positions = first(org.wqpeldiagpos, org.nwqpeldiag - org.nwqbenflxdiag);
  for (int skipped : {30, 54, 55, 56, 57, 59, 61}) {
    EXPECT_EQ(std::count(positions.begin(), positions.end(), skipped), 0) << skipped;
  }
  EXPECT_EQ(positions.back(), 60);
  EXPECT_EQ(first(org.wqbenflxvarcodes, 2), (std::vector<std::string>{"Fsed_oxy", "Fsed_rsi"}));
  EXPECT_EQ(org.wqbenflxvarnames(11), "DOP");
  EXPECT_EQ(org.wqbenflxdiagvarunitsmg(11), "MG_M2_D");
}

TEST(WqCatalogueClasses, GroupListsFollowEachGroupsVariantAndSettling) {
  checked c("SIMULATION CLASS == ORGANICS\n"
            "PHYTO MODEL == BASIC, B0\nEND PHYTO MODEL\nPHYTO MODEL == ADVANCED, A0\nEND PHYTO MODEL\n"
            "PHYTO MODEL == BASIC, GRN\nSETTLING == stokes\nEND PHYTO MODEL\n"
            "PHYTO MODEL == ADVANCED, AS\nSETTLING == stokes\nEND PHYTO MODEL\n"
            "PHYTO MODEL == ADVANCED, AM\nSETTLING == motile, 0.1\nEND PHYTO MODEL\n");
  ASSERT_EQ(c.err, 0) << c.msg;
  const auto& s = c.cls(3);
  // In file order: basic has 1 variable and advanced 3, the two others being internal nitrogen and
  // phosphorus. Stokes settling adds a density, which makes 2 and 4. Motile settling adds none, so
  // the last group stays at 3.
  EXPECT_EQ(s.nwqphyvars, 1 + 3 + 2 + 4 + 3);
  // A group has 22 diagnostics, and a settling model adds the vertical velocity as the 23rd.
  EXPECT_EQ(s.nwqphydiag, 22 + 22 + 23 + 23 + 23);
  EXPECT_EQ(first(s.wqphyvarcodes, 13),
            (std::vector<std::string>{"PHYTO_B0_", "PHYTO_A0_", "PHYTO_A0_IN_", "PHYTO_A0_IP_", "PHYTO_GRN_",
                                      "PHYTO_GRN_rho_", "PHYTO_AS_", "PHYTO_AS_rho_", "PHYTO_AS_IN_", "PHYTO_AS_IP_",
                                      "PHYTO_AM_", "PHYTO_AM_IN_", "PHYTO_AM_IP_"}));
  // The density comes directly after its group's own variable and keeps a mass unit, so it must
  // not be scaled like a concentration.
  EXPECT_EQ(s.wqphyvarnames(6), "PHYTO_GRN_DENS");
  EXPECT_EQ(s.wqphyvarunitsug(6), "KG_M3");
  EXPECT_EQ(s.wqphydiagvarcodes(1), "PHYTO_B0PHY_TtoP_");  // group name and template joined as they stand
  // Groups follow one another without padding. The first two have no settling and fill 22 entries
  // each, so the third starts at 45 and its 23rd entry, the velocity, is number 67.
  EXPECT_EQ(s.wqphydiagvarnames(44 + 23), "PHYTO_GRN_VERT_VEL");
  EXPECT_EQ(first(s.wqphyvarpos, 3), (std::vector<int32_t>{1, 2, 3}));
  // The same lists in INORGANICS; the Stokes groups' factor rows follow their variables.
  EXPECT_EQ(first(c.cls(2).wqphyvarcodes, 13), first(s.wqphyvarcodes, 13));
  const auto& l = c.lib();
  // The density takes the second slot with factor 1 and pushes nitrogen and phosphorus from slots
  // 2 and 3 to 3 and 4. Reading a Stokes group with the layout of a plain one would apply the
  // wrong factors.
  const float basic_stokes[4] = {0.48f, 1.0f, -1, -1}, advanced_stokes[4] = {0.48f, 1.0f, 0.014f, 0.031f},
              advanced[4] = {0.48f, 0.014f, 0.031f, -1};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_FLOAT_EQ(l.ordered_phy_var_conv_mm_to_ug(3, k), basic_stokes[k - 1]) << k;
    EXPECT_FLOAT_EQ(l.ordered_phy_var_conv_mm_to_ug(4, k), advanced_stokes[k - 1]) << k;
    EXPECT_FLOAT_EQ(l.ordered_phy_var_conv_mm_to_ug(2, k), advanced[k - 1]) << k;
  }
  // The way back is the reciprocal of 0.014, found in the same shifted slot.
  EXPECT_FLOAT_EQ(l.ordered_phy_var_conv_ug_to_mm(4, 3), 1000.0f / 14.0f);
}

TEST(WqCatalogueClasses, AConfiguredCarbonModelStandsInTheUpperClasses) {
  checked c("SIMULATION CLASS == DO\n");
  ASSERT_EQ(c.err, 0) << c.msg;
  // The control file cannot switch carbon on, since the first pass refuses CO2. The ids are
  // therefore set by hand from -1 (off) to 0 (the first variant), for the water and the sediment
  // alike, and the catalogue is built again from them.
  c.ctrl->wq_model_ids.pelagic(2) = 0;
  c.ctrl->wq_model_ids.ben_flux(2) = 0;
  ::testing::internal::CaptureStdout();
  ravlenfv_wq::fvwq_read_model_library(*c.ctrl);
  ::testing::internal::GetCapturedStdout();
  // Carbon adds one model to each class from CARBON upwards: ORGANICS has 6 here against 5 without
  // it. DO stays at 1 because it never takes carbon in.
  const int32_t pel[] = {1, 2, 5, 6};
  for (int k = 0; k <= 3; ++k) {
    EXPECT_EQ(c.cls(k).nwqpelmods, pel[k]) << k;
    EXPECT_EQ(c.cls(k).nwqbenflxmods, pel[k]) << k;
  }
  // The sixth slot belongs to organic matter, which INORGANICS does not simulate, so it stays at
  // -1.
  EXPECT_EQ(first(c.cls(2).pelagic_model_ids, 6), (std::vector<int32_t>{0, 0, 0, 0, 0, -1}));
  EXPECT_EQ(first(c.cls(1).wqpelvarcodes, 3), (std::vector<std::string>{"OXY_oxy", "CAR_dic", "CAR_ph"}));
  // Three oxygen and three carbon diagnostics, plus one sediment flux diagnostic for each of the
  // two models.
  EXPECT_EQ(c.cls(1).nwqpeldiag, 3 + 3 + 2);
}

TEST(WqSimulationReport, PublishesTheCountsAndTheClassName) {
  checked inorg("SIMULATION CLASS == INORGANICS\n");
  EXPECT_EQ(inorg.ctrl->wqmod, "WQ Module sim class INORGANICS");
  // The fixed words with their last blank take 20 characters and INORGANICS takes 10, so nothing
  // pads the name.
  EXPECT_EQ(inorg.ctrl->wqmod.size(), 30u);
  // Five pelagic variables and the single one of the dummy group.
  EXPECT_EQ(inorg.ctrl->nwat, 5 + 1);
  // Pelagic, group and community diagnostics: 60 in all, with 22 from the dummy group, which has
  // no settling.
  EXPECT_EQ(inorg.ctrl->ndiag, 18 + 22 + 20);
  // A file without a class line is run as DO, and the full check publishes that name.
  checked none("WQ DT == 60\n");
  EXPECT_EQ(none.ctrl->wqmod, "WQ Module sim class DO");
  EXPECT_EQ(none.ctrl->nben, 0);
}

}  // namespace
