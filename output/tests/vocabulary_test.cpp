// The output-parameter vocabulary: rows, units, imperial factors, shape switches, the
// water-quality names and the refusals.
#include <gtest/gtest.h>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

using fvout_type::fvout;
using fvout_type::param_typ;

// Turns lists of requested parameter names into parameter rows and checks what each row says about
// units, conversion, shape and averaging. The helper rows builds a small model, sizes the row
// list, has the names processed and returns the rows as a zero-based vector, while out keeps the
// one-based originals for checks after a refusal. Results depend on the output type, the vertical
// method, the layers and the water-quality setup in wq, which must be in place before rows is
// called. Errors go to the global error state, which a test has to reset before it can expect a
// new outcome.
class Vocabulary : public outtest::OutputTest {
 protected:
  /// Rows of the names for an output of the given type, in a model with or without layers.
  std::vector<param_typ> rows(std::vector<std::string> names, int32_t type = fvout_type::NETCDF,
                              int32_t vert_method = 0, bool layered = true, int32_t size = 0) {
    // Two layers per column make the model layered, one makes it depth-averaged; nothing else
    // tells the two apart here.
    make_cell(layered ? std::array<int32_t, 2>{2, 2} : std::array<int32_t, 2>{1, 1});
    // Starting from an empty record keeps rows and settings of an earlier call in the same test
    // out of this one.
    out = {};
    out.type = type;
    out.vert_method = vert_method;
    // A size of 0 means the names are counted below. Tests with refused or blank names, or with a
    // list that is meant to be too short, pass the length themselves.
    int32_t n = size;
    if (n == 0)
      for (const auto& s : names) n += fvout_mod::vocabulary_rows(s, wq);
    out.nparam = n;
    out.params.allocate(n);
    // The 3 is the request number, which the refusal messages are expected to repeat.
    fvout_mod::process_output_parameters(out, names, 3, cell, wq);
    std::vector<param_typ> r;
    for (int64_t i = 1; i <= out.params.extent(); ++i) r.push_back(out.params(i));
    return r;
  }
  // Sets up a model with the given water-column variables. The first sits at index jwq1 = 4, so
  // variable i, counted from 1, has index 4 + i - 1. Calling it again replaces the previous list
  // of names.
  void bgm2(std::vector<std::string> vars) {
    wq.model = "BGM2";
    wq.nwat = static_cast<int32_t>(vars.size());
    wq.names.allocate(wq.nwat);
    for (int32_t i = 1; i <= wq.nwat; ++i) wq.names(i) = vars[i - 1];
    fvglobal_mod::jwq1 = 4;
  }
  fvout out;
};

// One expected row. The cases are filled by position, so the five adjacent flags must keep this
// order: a swapped pair would still compile and test the wrong switch.
struct row_case {
  const char* request;
  const char* name;
  const char* units;
  const char* imperial_units;  // as labelled: the unit the written values are in
  // Multiplies the metric value to give the imperial one; 1 goes with rows whose two unit texts
  // are the same.
  double factor;
  bool is_3d, vec, sed, cons, faces;
  const char* long_name;
};

TEST_F(Vocabulary, EachEntryGivesItsUnitsFactorSwitchesAndLongName) {
  // Cubic feet in a cubic metre, from the cubic metres in one cubic foot; rounded to float because
  // the row's factor is compared in that precision.
  const float m3 = static_cast<float>(1.0 / 0.028316847641901045);
  const row_case cases[] = {
      {"H", "H", "m", "ft", 3.28084, false, false, false, false, false, "water surface elevation"},
      {"V", "V", "m s^-1", "ft s^-1", 3.28084, true, true, false, false, false, "velocity"},
      {"TURB_VISC", "TURB_VISC", "m^2 s^-1", "ft^2 s^-1", 10.76391, true, false, false, false, false,
       "horizontal turbulent (eddy) viscosity"},
      {"SAL", "SAL", "psu", "psu", 1, true, false, false, false, false, "salinity"},
      {"SED_100", "SED_100", "mg L^-1", "mg L^-1", 1, true, false, false, false, false,
       "sediment fraction 100 concentration"},
      {"TRACE_7", "TRACE_7", "units m^-3", "units m^-3", 1, true, false, false, false, false, "tracer 7 concentration"},
      {"PTM_BED_3", "PTM_BED_3", "g m^-2", "g m^-2", 1, false, false, false, false, false,
       "particle group 3 bed concentration"},
      {"TAUB", "TAUB", "N m^-2", "lbf ft^-2", 0.020885, false, false, false, false, false, "bed shear stress"},
      {"W10", "W10", "m s^-1", "ft s^-1", 3.28084, false, true, false, false, false, "wind velocity at 10 m"},
      {"MSLP", "MSLP", "hPa", "hPa", 1, false, false, false, false, false, "mean sea level pressure"},
      {"PRECIP", "PRECIP", "m day^-1", "ft day^-1", 3.28084, false, false, false, false, false, "precipitaion rate"},
      {"EVAP", "EVAP", "m day^-1", "m day^-1", 1, false, false, false, false, false, "evaporation rate"},
      {"T_ICE", "T_ICE", "degrees celsius", "degrees celsius", 1, false, false, false, false, false, "ice temperature"},
      {"WVHT", "WVHT", "m", "m", 1, false, false, false, false, false, "significant wave height"},
      {"WVSTR", "WVSTR", "N m^-2", "N m^-2", 1, false, true, false, false, false, "wave force"},
      {"ZB", "ZB", "m", "ft", 3.28084, false, false, false, false, false, "bed elevation"},
      {"DZB", "DZB", "m", "m", 1, false, false, false, false, false, "bed elevation change"},
      {"TSS", "TSS", "mg L^-1", "mg L^-1", 1, true, false, false, false, false, "total suspended solids concentration"},
      {"PAR", "PAR", "W m^-2", "W m^-2", 1, true, false, false, false, true,
       "Photosynthetically active radiation at cell faces"},
      {"HAZARD_ZQRA", "HAZARD_ZQRA", "-", "-", 1, false, false, false, false, false, "Hazard Level - QRA Specifications"},
      {"SOURCE_ALL_3D", "SOURCE_ALL_3D", "-", "-", 1, true, false, false, true, false, ""},
      {"FLOW", "FLOW", "m^3 s^-1", "ft^3 s^-1", m3, true, false, false, false, false, ""},
      {"SALT_MASS", "SALT_MASS", "psu m^3", "psu m^3", 1, true, false, false, false, false, ""},
      {"SED_2_BED_MASS", "SED_2_BED_MASS", "kg", "kg", 1, true, false, false, false, false, ""},
      {"BED_MASS", "BED_MASS", "kg m^-2", "kg m^-2", 1, false, false, true, false, false, "Bed mass"},
      {"BED_MASS_SED_7", "BED_MASS_SED_7", "kg m^-2", "kg m^-2", 1, false, false, false, false, false,
       "Bed mass for sed frac"},
      {"BED_MASS_LAYER_10", "BED_MASS_LAYER_10", "kg m^-2", "kg m^-2", 1, false, false, true, false, false,
       "Bed mass in layer"},
      {"BED_MASS_LAYER_3_SED_7", "BED_MASS_LAYER_3_SED_7", "kg m^-2", "kg m^-2", 1, false, false, false, false, false,
       "Bed mass in layer 3 for sed frac 7"},
      {"BED_MASS_LAYER_9_TOTAL", "BED_MASS_LAYER_9_TOTAL", "kg m^-2", "kg m^-2", 1, false, false, false, false, false,
       "Total bed mass in layer 9"},
      {"SETRATE", "SETRATE", "m s^-1", "m s^-1", 1, true, false, true, false, false, "Settling rate"},
      {"BEDLOAD_TOTAL", "BEDLOAD_TOTAL", "g m^-1 s^-1", "g m^-1 s^-1", 1, false, true, false, false, false,
       "Total bed load"},
      {"SUSPLOAD_SED_4", "SUSPLOAD_SED_4", "g m^-1 s^-1", "g m^-1 s^-1", 1, false, true, false, false, false,
       "Suspended load for sed frac 4"},
      {"D50_LAYER_9", "D50_LAYER_9", "m", "m", 1, false, false, false, false, false, ""},
      {"DEPFACTOR", "DEPFACTOR", "-", "-", 1, false, false, true, false, false, ""},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.request);
    const auto r = rows({c.request});
    ASSERT_FALSE(fverror_mod::errstat) << err();
    // Each name here must give exactly one row, even those that later spread over sediment
    // fractions or conserved variables: that spread is a flag on the row, not extra rows.
    ASSERT_EQ(r.size(), 1u);
    const param_typ& p = r[0];
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.units, c.units);
    EXPECT_EQ(p.imperial_units, c.imperial_units);
    EXPECT_FLOAT_EQ(p.imperial_factor, static_cast<float>(c.factor));
    EXPECT_EQ(p.is_3d, c.is_3d);
    EXPECT_EQ(p.is_vector, c.vec);
    EXPECT_EQ(p.per_sed_fraction, c.sed);
    EXPECT_EQ(p.per_conserved, c.cons);
    EXPECT_EQ(p.at_layer_faces, c.faces);
    EXPECT_EQ(p.long_name, c.long_name);
    // NETCDF with vertical method 0 keeps its layers, so even the 3D rows are not averaged.
    EXPECT_FALSE(p.depth_average);
  }
}

TEST_F(Vocabulary, FlowFactorTurnsOneCubicMetreIntoAboutThirtyFiveCubicFeet) {
  const auto r = rows({"FLOW"});
  EXPECT_NEAR(r[0].imperial_factor, 35.3147, 1e-4);
}

TEST_F(Vocabulary, FamiliesExpandIntoTheirNamedRows) {
  auto r = rows({"TURBZ"});
  const char* turbz[8] = {"TURBZ_TKE", "TURBZ_EPS", "TURBZ_L", "TURBZ_SPFSQ",
                          "TURBZ_BVFSQ", "TURBZ_NUM", "TURBZ_NUH", "TURBZ_NUS"};
  const char* tunits[8] = {"m^2 s^-2", "m^2 s^-3", "m", "s^-2", "s^-2", "m^2 s^-1", "m^2 s^-1", "m^2 s^-1"};
  // The list was sized by vocabulary_rows, so this also checks that the count and the expansion
  // agree on eight.
  ASSERT_EQ(r.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(r[i].name, turbz[i]);
    EXPECT_EQ(r[i].units, tunits[i]);
    EXPECT_TRUE(r[i].at_layer_faces && r[i].is_3d);
    EXPECT_EQ(r[i].long_name, "");
  }
  r = rows({"BEDLOAD"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "BEDLOAD_X");
  EXPECT_EQ(r[1].name, "BEDLOAD_Y");
  // The components are two scalar rows, so BEDLOAD itself is not a vector, whereas BEDLOAD_TOTAL
  // is a single vector row.
  for (const auto& p : r) EXPECT_TRUE(p.per_sed_fraction && !p.is_vector && !p.is_3d);
  EXPECT_FALSE(fvout_mod::fvout_is_vector_output("BEDLOAD"));
  EXPECT_TRUE(fvout_mod::fvout_is_vector_output("BEDLOAD_TOTAL"));
  EXPECT_TRUE(fvout_mod::fvout_is_vector_output("SEDLOAD_SED_10"));
  // Fractions of the load names end at 10, unlike the concentration names, where SED_100 is still
  // accepted.
  EXPECT_FALSE(fvout_mod::fvout_is_vector_output("SEDLOAD_SED_11"));
  EXPECT_TRUE(fvout_mod::fvout_is_vector_output("WVSTR"));
  EXPECT_FALSE(fvout_mod::fvout_is_vector_output("VMAG"));
}

TEST_F(Vocabulary, UnknownNamesAreRefusedWithTheRequestNumber) {
  // Several names sit just past a limit whose last valid value is accepted in the table above:
  // SED_101 after SED_100, D50_LAYER_10 after D50_LAYER_9, BED_MASS_LAYER_10_TOTAL after
  // BED_MASS_LAYER_9_TOTAL. SED_01 shows that a leading zero is not read as 1.
  const char* refused[] = {"SED_01", "SED_101", "BED_MASS_LAYER_10_TOTAL", "BED_MASS_LAYER_6_SED_1", "D50_LAYER_10",
                           "D60_LAYER_1", "WQ_9X", "WQ_ZZ", "WQ_z", "PRECIP_TEMP", "TRACE_0"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    // Without the reset, the error of the previous name would still be set and the check below
    // would pass without a new refusal.
    fverror_mod::reset_for_tests();
    rows({"H", name}, fvout_type::NETCDF, 0, true, 2);
    ASSERT_TRUE(fverror_mod::errstat);
    EXPECT_EQ(err(), std::string("Unknown ouput parameter type '") + name + "' encountered in output request 3");
    // The rows before the refused name stay filled.
    EXPECT_EQ(out.params(1).name, "H");
  }
}

TEST_F(Vocabulary, ABlankNameEndsTheListWithoutError) {
  // Two rows are reserved for three names. If the blank were skipped instead of ending the list,
  // SAL would fill the second row.
  const auto r = rows({"V", "", "SAL"}, fvout_type::NETCDF, 0, true, 2);
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(r[0].name, "V");
  EXPECT_EQ(r[1].name, "");
}

TEST_F(Vocabulary, ARowListTooShortIsRefusedRatherThanOverrun) {
  // H needs one row and TURBZ eight, nine in all, against the four reserved.
  rows({"H", "TURBZ"}, fvout_type::NETCDF, 0, true, 4);
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_NE(err().find("more parameter rows than 4"), std::string::npos) << err();
}

TEST_F(Vocabulary, DepthAveragingFollowsTheOutputTypeTheMethodAndTheLayers) {
  // Points of a layered model: every 3D row is averaged, "H" is not.
  auto r = rows({"V", "H", "TURBZ", "SAL"}, fvout_type::POINTS);
  // One row each for V, H and SAL plus eight for TURBZ.
  ASSERT_EQ(r.size(), 11u);
  for (const auto& p : r) EXPECT_EQ(p.depth_average, p.name != "H") << p.name;
  // NETCDF without a method keeps the layers; with one it averages them.
  r = rows({"V", "H", "TURBZ", "SAL"}, fvout_type::NETCDF, 0);
  for (const auto& p : r) EXPECT_FALSE(p.depth_average) << p.name;
  // The same request as before with only the method changed, so any difference comes from the
  // method.
  r = rows({"V", "H", "TURBZ", "SAL"}, fvout_type::NETCDF, 4);
  for (const auto& p : r) EXPECT_EQ(p.depth_average, p.name != "H") << p.name;
  // A model without layers never averages, though its rows stay 3D.
  r = rows({"V", "SAL"}, fvout_type::POINTS, 1, false);
  // Vertical method 1 is set as well, so the single layer outweighs both the output type and the
  // method.
  for (const auto& p : r) EXPECT_TRUE(p.is_3d && !p.depth_average) << p.name;
}

TEST_F(Vocabulary, BareWaterQualityNamesFindTheirVariable) {
  bgm2({"ALPHA", "BETA"});
  // A bare name is matched without regard to case and with trailing text allowed; all three
  // spellings lead to BETA.
  for (const char* name : {"BETA_FLUX", "beta", "BETAXXXXX"}) {
    SCOPED_TRACE(name);
    const auto r = rows({name});
    ASSERT_FALSE(fverror_mod::errstat) << err();
    EXPECT_EQ(r[0].name, "WQ_BETA");
    EXPECT_EQ(r[0].units, "refer_BGM2_documentation");
    EXPECT_EQ(r[0].long_name, "WQ_BETA");
    // BETA is the second variable, hence 4 + 1 = 5.
    EXPECT_EQ(r[0].var_index, fvglobal_mod::jwq1 + 1);
  }
  // A vocabulary name wins over a variable of the same name.
  bgm2({"TEMP"});
  // The model's own variable would have given refer_BGM2_documentation, so the unit shows which of
  // the two was taken.
  EXPECT_EQ(rows({"TEMP"})[0].units, "degrees celsius");
  // Layered points: the water-quality row is averaged like SAL, "H" is not.
  bgm2({"ALPHA"});
  const auto r = rows({"H", "ALPHA", "SAL"}, fvout_type::POINTS);
  EXPECT_FALSE(r[0].depth_average);
  EXPECT_TRUE(r[1].depth_average && r[2].depth_average);
}

TEST_F(Vocabulary, WaterQualityRangesResolveAgainstTheModel) {
  bgm2({"OXY", "NIT", "PHS"});
  auto r = rows({"WQ_ALL"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2].name, "WQ_PHS");
  // The third variable: 4 + 3 - 1 = 6.
  EXPECT_EQ(r[2].var_index, 6);
  // The number in the name counts the model's variables from 1, not from jwq1.
  EXPECT_EQ(rows({"WQ_2"})[0].name, "WQ_NIT");
  EXPECT_EQ(rows({"WQ_8X"}, fvout_type::NETCDF, 0, true, 1)[0].name, "");  // routed, then refused
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(err(), "Unknown ouput parameter type 'WQ_8X' encountered in output request 3");
  fverror_mod::reset_for_tests();
  // One past the three variables of the model.
  rows({"WQ_4"}, fvout_type::NETCDF, 0, true, 1);
  EXPECT_TRUE(fverror_mod::errstat);
  fverror_mod::reset_for_tests();
  wq.ndiag = 2;
  wq.diag_names.allocate(2);
  // Stored in lower case, yet requested and reported in upper case.
  wq.diag_names(1) = "gpp";
  wq.diag_names(2) = "resp";
  r = rows({"WQ_DIAG_ALL", "WQ_DIAG_RESP"});
  // Two rows from the range plus one from the single name; a variable asked for twice is listed
  // twice.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].name, "WQ_DIAG_RESP");
  // Diagnostics are indexed by their own position from 1, without the jwq1 offset of the
  // water-column variables.
  EXPECT_EQ(r[1].var_index, 2);
  EXPECT_EQ(r[2].var_index, 2);
  // With no water-column variables, "WQ_ALL" adds nothing and a bare name is unknown.
  wq = {};
  // The count is zero, so this also runs the processing with an empty row list.
  EXPECT_TRUE(rows({"WQ_ALL"}).empty());
  EXPECT_FALSE(fverror_mod::errstat);
  rows({"OXY"}, fvout_type::NETCDF, 0, true, 1);
  EXPECT_TRUE(fverror_mod::errstat);
}

TEST_F(Vocabulary, TheBuiltInLibraryNamesItsRowsByOutputType) {
  // This model name selects the library's own units for some output types; the variable names
  // alone do not, as the NETCDF request below shows.
  wq.model = "WQ Module v2";
  wq.nwat = 2;
  wq.names.allocate(2);
  wq.names(1) = "DISS_OXYGEN_MG_L";
  wq.names(2) = "PHYTO_GREEN";
  fvglobal_mod::jwq1 = 4;
  auto r = rows({"WQ_DISS_OXYGEN_MG_L", "WQ_PHYTO_GREEN"}, fvout_type::POINTS);
  EXPECT_EQ(r[0].name, "WQ_DISS_OXYGEN_MG_L");
  EXPECT_EQ(r[0].units, "mg/L");
  EXPECT_EQ(r[1].units, "micg/L");
  // The same names in a NETCDF output take the generic naming.
  r = rows({"WQ_DISS_OXYGEN_MG_L"}, fvout_type::NETCDF);
  EXPECT_EQ(r[0].units, "refer_WQ Module v2_documentation");
  // Mass output names: the flux and mass texts of the library's mass system.
  r = rows({"PHYTO_GREEN_MASS", "DISS_OXYGEN_MG_L_MASS"}, fvout_type::MASS);
  // The bare name gains the WQ_ prefix and keeps its _MASS ending.
  EXPECT_EQ(r[0].name, "WQ_PHYTO_GREEN_MASS");
  EXPECT_EQ(r[0].units, "x 10^-6 kg Chla");
  // Concentration times volume: 1 mg/L in 1 m^3 is 1 g, or 10^-3 kg. The phytoplankton row, in
  // micg/L, is a thousand times smaller, hence its 10^-6.
  EXPECT_EQ(r[1].units, "x 10^-3 kg");
  // Mass rows keep their metric label in imperial output.
  EXPECT_EQ(r[1].imperial_units, r[1].units);
}

}  // namespace
