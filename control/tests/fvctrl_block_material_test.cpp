// MATERIAL blocks on real control files: the material records (compared as whole record dumps),
// mixing values by the model in force, imperial conversions, the header's id list, the line
// errors and the run-wide list of inactive materials.
#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::at;
using ctrltest::BlockFile;
using ctrltest::dump_of;
using ctrltest::expected;
using ctrltest::times;

TEST_F(BlockFile, MaterialBlocksFillTheirRecords) {
  // The two models come first because the mixing lines inside a material block are read according
  // to them: constant takes one viscosity, and elder takes two diffusivity coefficients.
  ASSERT_TRUE(read(times + "Momentum Mixing Model == constant\n"
                           "Scalar Mixing Model == elder\n"
                           "Material == 3, 5, 7\n"
                           "  Material Group == 2\n"
                           "  Inactive == 1\n"
                           "  Spatial Reconstruction == 0\n"
                           "  Bottom Roughness == 0.03\n"
                           "  Surface Roughness == 0.01\n"
                           "  Horizontal Eddy Viscosity == 1.5\n"
                           "  Horizontal Eddy Viscosity Limits == 0.1, 10\n"
                           "  Horizontal Scalar Diffusivity == 0.5, 0.1\n"
                           "  Horizontal Scalar Diffusivity Limits == 0, 5\n"
                           "  Vertical Eddy Viscosity Limits == 1e-6, 1\n"
                           "  Vertical Scalar Diffusivity Limits == 1e-6, 0.5\n"
                           "  Bed Elevation Limits == -10, 5\n"
                           "  Shortwave Radiation Extinction Coefficients == 1, 2, 3, 4\n"
                           "End Material\n"
                           "Material == 9,\n  Inactive == 1\nEnd Material\n"
                           "Material == 4, 0, 6\n  Inactive == 1\nEnd Material\n"
                           "Material == 8\n  Bottom Roughness == 0.02\nEnd Material\n"))
      << log;
  // There is one record per block, not per id: the six headed ids 3, 5, 7 and 4, 0, 6 make two
  // records, and the other two blocks one each.
  fvctrl_type::fvctrl w = expected({.nmaterial = 4});
  auto& m = w.material(1);
  m.id[0] = 3, m.id[1] = 5, m.id[2] = 7;
  m.material_group = 2;
  m.inactive = true;
  m.spatial_reconstruction = false;
  m.bottom_roughness = 0.03f;
  m.surface_roughness = 0.01f;
  m.horizontal_eddy_viscosity = 1.5f;
  m.horizontal_eddy_viscosity_limits = {0.1f, 10.0f};
  // Under the elder model the line carries a pair of coefficients, and both are kept.
  m.horizontal_scalar_diffusivity = {0.5f, 0.1f};
  m.horizontal_scalar_diffusivity_limits = {0.0f, 5.0f};
  m.vertical_eddy_viscosity_limits = {1e-6f, 1.0f};
  m.vertical_scalar_diffusivity_limits = {1e-6f, 0.5f};
  m.bed_elevation_limits = {-10.0f, 5.0f};
  m.shortwave_radiation_extinction_coefficients = {1.0f, 2.0f, 3.0f, 4.0f};
  // The header "9," ends in a comma, which adds no second id and is no error.
  w.material(2).id[0] = 9;
  w.material(2).inactive = true;
  // A zero between other ids keeps its place in the record, so 6 stays in the third slot.
  w.material(3).id = {4, 0, 6};
  w.material(3).inactive = true;
  w.material(4).id[0] = 8;
  w.material(4).bottom_roughness = 0.02f;
  EXPECT_EQ(dump_of(c, "material("), dump_of(w, "material("));
  EXPECT_TRUE(c.incl_surf_fric);

  // The diffusivity echo names the model, as ELDER COEFFS, while viscosity under the constant
  // model has no suffix. The diffusivity limits of a single material are echoed with the word
  // GLOBAL, so a search of the log must use that text.
  for (const char* line :
       {"MATERIAL == 3,5,7", "  MATERIAL GROUP == 2", "  INACTIVE == .TRUE.",
        "  SPATIAL RECONSTRUCTION == .FALSE.", "  BOTTOM ROUGHNESS ==   0.3000000E-01",
        "  HORIZONTAL EDDY VISCOSITY ==    1.500000",
        "  HORIZONTAL EDDY VISCOSITY LIMITS ==   0.1000000,    10.00000",
        "  HORIZONTAL SCALAR DIFFUSIVITY (ELDER COEFFS) ==   0.5000000,   0.1000000",
        "GLOBAL HORIZONTAL DIFFUSIVITY LIMITS ==    0.000000,    5.000000",
        "SHORTWAVE RADIATION EXTINCTION COEFFICIENTS ==     1.000000    2.000000    3.000000    4.000000",
        "END MATERIAL", "MATERIAL == 9", "MATERIAL == 4,0,6"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
}

TEST_F(BlockFile, InactiveMaterialIdsAreGatheredAfterTheReading) {
  ASSERT_TRUE(read(times + "Material == 4, 0, 6\n  Inactive == 1\nEnd Material\n"
                           "Material == 2\nEnd Material\n"
                           "Material == 9\n  Inactive == 1\nEnd Material\n"))
      << log;
  // Materials 1 and 3 are inactive and material 2 is not, so id 2 is absent. The zero held in the
  // first record is left out as well, giving 4, 6, 9 from the ids 4, 0, 6 and 9.
  EXPECT_EQ(ctrltest::dump_of(c, "inactive_materials"), "inactive_materials = 4, 6, 9\n");

  SetUp();
  ASSERT_TRUE(read(times + "Material == 2\nEnd Material\n")) << log;
  // With no inactive material the list is empty, and the fresh setup keeps the earlier three ids
  // from lingering.
  EXPECT_EQ(c.inactive_materials.size(), 0);
}

TEST_F(BlockFile, MixingValuesFollowTheModelInForceWhenTheirLineIsRead) {
  // Each case holds a model line, the mixing line read under it and the echo expected. The same
  // number 0.2 is used throughout, so only the wording of the echo tells which model was applied.
  struct mixing_case {
    std::string models;
    std::string line;
    std::string echo;
  };
  const mixing_case cases[] = {
      {"Momentum Mixing Model == Smagorinsky\n", "Horizontal Eddy Viscosity == 0.2",
       "  HORIZONTAL EDDY VISCOSITY (SMAG COEFF) ==   0.2000000"},
      {"Momentum Mixing Model == Wu\n", "Horizontal Eddy Viscosity == 0.2",
       "  HORIZONTAL EDDY VISCOSITY (WU COEFF) ==   0.2000000"},
      {"Scalar Mixing Model == constant\n", "Horizontal Scalar Diffusivity == 0.2",
       "  HORIZONTAL SCALAR DIFFUSIVITY ==   0.2000000"},
      {"Scalar Mixing Model == Smagorinsky\n", "Horizontal Scalar Diffusivity == 0.2",
       "  HORIZONTAL SCALAR DIFFUSIVITY (SMAG COEFF) ==   0.2000000"},
  };
  for (const auto& [models, line, echo] : cases) {
    // A fresh start for each case keeps the model chosen by the previous one from still being in
    // force.
    SetUp();
    ASSERT_TRUE(read(times + models + "Material == 1\n" + line + "\nEnd Material\n")) << line << "\n" << log;
    EXPECT_TRUE(logged(echo)) << echo << "\n" << log;
  }
  // The warm-up scalar model takes no diffusivity and says nothing.
  SetUp();
  ASSERT_TRUE(read(times +
                   "Scalar Mixing Model == warmup\nMaterial == 1\nHorizontal Scalar Diffusivity == 0.2\n"
                   "End Material\n"))
      << log;
  // The space at the end of the name is needed: without it the prefix would also match
  // horizontal_scalar_diffusivity_limits. Both values print as NaN, the mark of a value never set,
  // so the 0.2 on the line was not stored.
  EXPECT_EQ(ctrltest::dump_of(c, "material(1)%horizontal_scalar_diffusivity "),
            "material(1)%horizontal_scalar_diffusivity = 2*NaN\n");

  // A model named after the material block comes too late.
  SetUp();
  EXPECT_FALSE(read(times + "Material == 1\nHorizontal Eddy Viscosity == 0.2\nEnd Material\n"
                            "Momentum Mixing Model == constant\n"));
  EXPECT_TRUE(logged(at("Momentum mixing model must be specified prior to eddy viscosity on line", 4)));
  SetUp();
  // Leaving the scalar model out altogether is refused in the same way.
  EXPECT_FALSE(read(times + "Material == 1\nHorizontal Scalar Diffusivity == 0.2\nEnd Material\n"));
  EXPECT_TRUE(logged(at("Scalar mixing model must be specified prior to scalar diffusivity on line", 4)));
}

TEST_F(BlockFile, ImperialMaterialValuesAreConvertedToMetric) {
  // The units line stands before the block, and the drag model after it. With ks the bottom
  // roughness is a length, so it is converted too.
  ASSERT_TRUE(read(times + "Units == imperial\n"
                           "Momentum Mixing Model == constant\n"
                           "Material == 1\n"
                           "  Bottom Roughness == 0.1\n"
                           "  Horizontal Eddy Viscosity == 10\n"
                           "  Vertical Eddy Viscosity Limits == 0, 1\n"
                           "  Bed Elevation Limits == -10, 10\n"
                           "End Material\n"
                           "Bottom Drag Model == ks\n"))  // read in the first pass: applies to the whole file
      << log;
  // The factor is the float 0.3048 widened to double, not the double literal. The checks below ask
  // for exact equality, and the more precise constant could change the last bit of a result.
  const double ft = static_cast<double>(0.3048f);
  const double ft2 = ft * ft;
  const auto& m = c.material(1);
  // The order of rounding matters as well: the input is first a float, is multiplied in double,
  // and is then rounded back to float. The result is about 0.03048.
  EXPECT_EQ(m.bottom_roughness, static_cast<float>(static_cast<double>(0.1f) * ft));
  // Viscosity is an area per time, so it takes the square of the factor: 10 * 0.09290304 is about
  // 0.929.
  EXPECT_EQ(m.horizontal_eddy_viscosity, static_cast<float>(10.0 * ft2));
  EXPECT_EQ(m.vertical_eddy_viscosity_limits[1], static_cast<float>(ft2));
  EXPECT_EQ(m.bed_elevation_limits[0], static_cast<float>(-10.0 * ft));
  EXPECT_TRUE(logged("  BOTTOM ROUGHNESS ==   0.1000000")) << log;  // the echo shows the value given
  EXPECT_TRUE(logged("  Bottom roughness in metric units =   0.3048000E-01")) << log;
  EXPECT_TRUE(logged("  Horizontal eddy viscosity in metric units =   0.9290304")) << log;
  EXPECT_TRUE(logged("  Vertical eddy viscosity limits in metric units =     0.000000   0.9290304E-01"))
      << log;
  EXPECT_TRUE(logged("  Bed elevation limits in metric units =    -3.048000    3.048000")) << log;

  // Manning's n is no length.
  SetUp();
  // No drag model is named here, so the roughness is read as Manning's n and must stay at 0.03
  // despite the imperial units.
  ASSERT_TRUE(read(times + "Units == imperial\nMaterial == 1\n  Bottom Roughness == 0.03\nEnd Material\n"))
      << log;
  EXPECT_EQ(c.material(1).bottom_roughness, 0.03f);
  // The absence of the metric line shows that the conversion was skipped, not merely that it gave
  // the same number.
  EXPECT_TRUE(log_lines("  Bottom roughness in metric units").empty());
}

TEST_F(BlockFile, BadMaterialLinesAreReportedWithTheirMessages) {
  // Lists are strict about length: limits need two values and the extinction coefficients four.
  // "Material == 1, x" expects only the id error, unlike "Material == x", because one good id is
  // enough to open the block and its End Material then has something to close. A second Material
  // line inside a block closes it without opening another, so the End Material after it is
  // reported as a stray line.
  expect_reports({
      // No id: no block opens, so its body lines are lines of the main file.
      {"Material == x\nEnd Material\n",
       {at("Error reading material id on line", 3), at("Unrecognised flag encountered on line", 4)}},
      {"Material == 1, x\nEnd Material\n", {at("Error reading material id on line", 3)}},
      {"Material == 1,2,3,4,5,6,7,8,9,10,11\nEnd Material\n",
       {at("Maximum number of material ids is 10 on line", 3)}},
      {"Material == 1\n Inactive == 2\nEnd Material\n",
       {at("Error reading inactive material switch on line", 4)}},
      {"Material == 1\n Spatial Reconstruction == x\nEnd Material\n",
       {at("Error reading spatial reconstruction switch on line", 4)}},
      {"Material == 1\n Material Group == 1.5\nEnd Material\n",
       {at("Error reading material group on line", 4)}},
      {"Material == 1\n Bottom Roughness == rough\nEnd Material\n",
       {at("Error reading bottom roughness on line", 4)}},
      {"Material == 1\n Bed Elevation Limits == 1\nEnd Material\n",
       {at("Error reading bed elevation limits on line", 4)}},
      {"Material == 1\n Shortwave Radiation Extinction Coefficients == 1, 2, 3\nEnd Material\n",
       {at("Error reading SW Radiation extinction coefficients on line", 4)}},
      {"Material == 1\n Bogus == 1\nEnd Material\n",
       {"Unrecognised material flag encountered on line 4 or missing \"END MATERIAL\" block command"}},
      {"Material == 1\nMaterial == 2\nEnd Material\n",
       {at("Expecting End Material flag on line", 4), at("Unrecognised flag encountered on line", 5)}},
  });
  // Ten ids are kept when an eleventh is refused.
  SetUp();
  EXPECT_FALSE(read(times + "Material == 1,2,3,4,5,6,7,8,9,10,11\nEnd Material\n"));
  // Slot 9 is the last of the ten, so the value 10 there shows that the list was filled in order
  // before the eleventh id was refused.
  EXPECT_EQ(c.material(1).id[9], 10);
}

}  // namespace
