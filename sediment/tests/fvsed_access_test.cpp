// The sediment model object's beds by material, its restart file and its refusals, the
// concentration-profile models and the outputs by name, on a row of columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/fvlog_mod.hpp"
#include "sediment/tests/sed_row_fixture.hpp"

namespace {

using namespace fvsed_mod;
using sed_test::SedRow;

const std::string one_mud =
    "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\nEnd Fraction\n"
    "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\nEnd Material\n";

// Beds by material ---------------------------------------------------------------------------

fvsed_material_ctrl material(std::initializer_list<int32_t> ids, int32_t group, float za) {
  fvsed_material_ctrl m;
  std::copy(ids.begin(), ids.end(), m.ids.begin());
  m.material_group = group;
  m.bed.za = za;
  m.bed.layers.resize(1);
  m.bed.layers[0].mass = {1.0f};
  m.bed.layers[0].dry_density = {500.0f};
  return m;
}

TEST(SedimentBeds, EachColumnTakesTheLastBlockListingItsMaterialIdInTheBlocksGroup) {
  fverror_mod::reset_for_tests();
  // Two material groups (rows) for four columns.
  std::vector<int32_t> ids{3, 9, 5, 1, 7, 7, 3, 2};
  const fvsed_class::matrix<const int32_t> mat{ids.data(), 2, 4};
  const std::vector<fvsed_material_ctrl> blocks{material({3}, 1, 0.1f), material({3, 5}, 1, 0.2f),
                                                material({2}, 2, 0.3f)};
  fvsed_material_ctrl def = material({-1}, 1, 0.05f);
  std::vector<fvsed_bed> beds;
  fvsed_bed_construct(beds, 1, blocks, def, mat, 4, 0);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  ASSERT_EQ(beds.size(), 4u);
  // Column 1: id 3 in group 1, listed by the first two blocks: the later wins whole.  Column 2:
  // id 5.  Column 3: id 7 in both groups: the default.  Column 4: id 2 in group 2.
  EXPECT_EQ(beds[0].za, 0.2f);
  EXPECT_EQ(beds[1].za, 0.2f);
  EXPECT_EQ(beds[2].za, 0.05f);
  EXPECT_EQ(beds[3].za, 0.3f);
  for (const fvsed_bed& b : beds) {
    EXPECT_TRUE(std::isnan(b.taucr[0]));
    EXPECT_EQ(b.depf[0], 1.0f);
    EXPECT_EQ(b.flowdir, (std::array<float, 2>{1.0f, 0.0f}));
    EXPECT_TRUE(b.extres.empty());
  }
  // Without the default marker an id no block lists stops the construction, naming the id.
  def.ids[0] = 4;
  beds.clear();
  testing::internal::CaptureStdout();
  fvsed_bed_construct(beds, 1, blocks, def, mat, 4, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fverror_mod::errstr(), "Material ID 7 is not specified in control file.");
  EXPECT_NE(out.find("Consider using default material block ('MATERIAL == DEFAULT') or ensure that all materials "
                     "are explicitly specified.\n"),
            std::string::npos)
      << out;
  // A block of a group the table does not have is refused, whatever the blocks before it match.
  fverror_mod::reset_for_tests();
  beds.clear();
  fvsed_bed_construct(beds, 1, {material({3}, 1, 0.1f), material({2}, 3, 0.3f)}, material({-1}, 1, 0.05f), mat, 4, 0);
  EXPECT_EQ(fverror_mod::errstr(), "Error processing material group specification.");
  fverror_mod::reset_for_tests();
}

// Restart -----------------------------------------------------------------------------------

class SedimentRestart : public SedRow {
 protected:
  void SetUp() override {
    SedRow::SetUp();
    fvglobal_mod::fvc = "row";
    fvlog_mod::logdir = dir + "/";
  }
  /// A restart file of ncell columns, nsed fractions and nlayer layers of mass m each.
  std::string write_file(int32_t ncell, int32_t ns, int32_t nlayer, float m) {
    const std::string f = dir + "/hand.rst";
    std::ofstream o(f, std::ios::binary);
    const double t = 0.0;
    const int32_t n3 = ncell;
    o.write(reinterpret_cast<const char*>(&t), 8);
    o.write(reinterpret_cast<const char*>(&ncell), 4);
    o.write(reinterpret_cast<const char*>(&n3), 4);
    o.write(reinterpret_cast<const char*>(&ns), 4);
    for (int32_t i = 1; i <= ncell; ++i) {
      o.write(reinterpret_cast<const char*>(&i), 4);
      o.write(reinterpret_cast<const char*>(&nlayer), 4);
      for (int32_t k = 0; k < nlayer * ns; ++k) o.write(reinterpret_cast<const char*>(&m), 4);
    }
    return f;
  }
};

TEST_F(SedimentRestart, AFileOfAnotherMeshFractionCountOrLayerCountIsRefused) {
  ASSERT_TRUE(build(one_mud)) << fverror_mod::errstr();
  struct row {
    int32_t ncell, nsed, nlayer;
    const char* error;
  };
  for (const row& r : {row{2, 1, 1, "restart file incompatible with sediment control file"},
                       row{3, 2, 1, "incompatible number of sediment fractions in restart file"},
                       row{3, 1, 2, "restart file incompatible with sediment control file"}}) {
    fverror_mod::reset_for_tests();
    sed.read_restart(write_file(r.ncell, r.nsed, r.nlayer, 7.0f));
    EXPECT_EQ(fverror_mod::errstr(), r.error) << r.ncell << " " << r.nsed << " " << r.nlayer;
    EXPECT_EQ(sed.bed[0].layers[0].mass[0], 20.0f) << "nothing read before the refusal";
  }
  // The right file restores every column and becomes the reference of the bed-level change.
  fverror_mod::reset_for_tests();
  fvsed_mod::ctrl.restart_file = write_file(3, 1, 1, 7.0f);
  sed.initialise();
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(bed_mass(c), 7.0f);
  EXPECT_FLOAT_EQ(sed.bed[1].thick0, 7.0f / 500.0f);
}

TEST_F(SedimentRestart, ABedThickerThan100mIsRefusedWithItsColumn) {
  ASSERT_TRUE(build(one_mud)) << fverror_mod::errstr();
  sed.bed[1].layers[0].mass = {50001.0f};  // 100.002 m at 500 kg/m3
  sed.initialise();
  EXPECT_EQ(fverror_mod::errstr(), "Maximum allowable bed thickness limit (100.0 m) is exceeded at cell 2");
}

TEST_F(SedimentRestart, WithoutOverwriteEveryWriteHasAFileNamedAfterTheHour) {
  ASSERT_TRUE(build(one_mud + "Restart Overwrite == 0\nWrite Restart Dt == 0.5\n")) << fverror_mod::errstr();
  for (double t : {1800.0, 3600.0, 5400.0}) {
    fvglobal_mod::t = t + 1.0;
    sed.write_restart(false);
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  }
  for (const char* f : {"row_bed_0.500278.rst", "row_bed_1.000278.rst", "row_bed_1.500278.rst"})
    // the masses; then the carries, the update times, and each column's bed reference (8 bytes),
    // deposition (4), bed load (8) and its layer's consolidation rate (4); then the factors held
    // until the next update: the pickup of each column and four factors of each layer cell; then
    // each column's bed record (14 values, 6 of its fraction, its layer's pickup) and the bed-load
    // flux of each of the row's 2 faces
    EXPECT_EQ(std::filesystem::file_size(dir + "/" + f),
              20u + 3u * (8u + 4u) + 3u * 4u + 16u + 3u * (8u + 16u) + 3u * 4u + 4u * 3u * 4u + 3u * 21u * 4u + 2u * 4u)
        << f;
  // With overwrite, one file.
  fvsed_mod::ctrl.restart_overwrite = true;
  sed.write_restart(true);
  EXPECT_TRUE(std::filesystem::exists(dir + "/row_bed.rst"));
}

// Concentration-profile models --------------------------------------------------------------

TEST_F(SedRow, ProfileModelsSetTheNearBedFactorFromTheDepositionFactor) {
  nl = 2;
  ASSERT_TRUE(build(one_mud)) << fverror_mod::errstr();
  struct row {
    int32_t model;
    float pickup, bottom_dep, top_dep, diff;
  };
  // DEFAULT scales the profile's near-bed factor 4 by the deposition factor 0.5; FIRST-ORDER and
  // LEGACY replace the profile (factors 1, the deposition factor at the bed), FIRST-ORDER also
  // dividing the pickup by the profile's near-bed factor.
  for (const row& r : {row{0, 8.0f, 2.0f, 3.0f, 6.0f}, row{1, 2.0f, 0.5f, 1.0f, 1.0f}, row{2, 8.0f, 0.5f, 1.0f, 1.0f}}) {
    fvsed_mod::ctrl.model.profile_model = r.model;
    for (int c = 1; c <= 3; ++c) {
      sed.pickup(1, c) = 8.0f;
      sed.bed[static_cast<size_t>(c - 1)].depf = {0.5f};
      const int k0 = idx3[static_cast<size_t>(c - 1)];
      sed.depfactor(1, k0) = 3.0f;
      sed.depfactor(1, k0 + 1) = 4.0f;
      sed.difffactor(1, k0) = sed.difffactor(1, k0 + 1) = 6.0f;
    }
    sed.update_profile_model();
    for (int c = 1; c <= 3; ++c) {
      const int k0 = idx3[static_cast<size_t>(c - 1)];
      EXPECT_EQ(sed.pickup(1, c), r.pickup) << r.model;
      EXPECT_EQ(sed.depfactor(1, k0 + 1), r.bottom_dep) << r.model;
      EXPECT_EQ(sed.depfactor(1, k0), r.top_dep) << r.model;
      EXPECT_EQ(sed.difffactor(1, k0), r.diff) << r.model;
    }
  }
}

// Outputs by name ---------------------------------------------------------------------------

// Two fractions on a bed of two layers (the second with non-erodible mass), in columns of two
// water layers.
const std::string two_fractions =
    "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.0001\n  Particle Density == 2650\nEnd Fraction\n"
    "Fraction == SAND\n  d50 == 0.001\n  Particle Density == 2650\nEnd Fraction\n"
    "Material == Default\n  NLayer == 2\n"
    "  Layer == 1\n    Dry Density == 500, 1600\n    Mass == 3, 1\n  End Layer\n"
    "  Layer == 2\n    Dry Density == 500, 1600\n    Mass == 1, 1\n    Non Erodible Mass == 4\n  End Layer\n"
    "End Material\n";

class SedimentOutputs : public SedRow {
 protected:
  fv::farray<float, 2> d;
  void SetUp() override {
    SedRow::SetUp();
    n = 2;
    nl = 2;
    ASSERT_TRUE(read(two_fractions)) << fverror_mod::errstr();
    u = {0.5f, 0.3f, -0.2f, -0.4f};  // per 3D cell, top first
    v = {0.1f, 0.1f, 0.0f, 0.2f};
    dz = {0.6f, 0.4f, 0.6f, 0.4f};
    conc = {10.0f, 2.0f, 20.0f, 4.0f, 5.0f, 1.0f, -1.0f, 3.0f};  // (fraction, 3D cell)
    ASSERT_TRUE(construct()) << fverror_mod::errstr();
    for (int k = 1; k <= 4; ++k) {
      sed.ws(1, k) = 1e-3f * k;
      sed.ws(2, k) = 1e-2f;
      sed.depfactor(1, k) = sed.depfactor(2, k) = 2.0f;
    }
    sed.pickup(1, 1) = 0.01f, sed.pickup(2, 1) = 0.5f, sed.pickup(1, 2) = 0.02f, sed.pickup(2, 2) = 0.0f;
    for (int c = 1; c <= 2; ++c)
      for (int s = 1; s <= 2; ++s) sed.cell.bedload(1, s, c) = 0.1f * s + c, sed.cell.bedload(2, s, c) = -0.2f * s;
    d.allocate(2, 4);
  }
  float at(int r, int k) const { return d(r, k); }
  void get(const std::string& name, std::vector<int32_t> cols = {}) {
    d.fill(-7.0f);
    sed.getdat_2d(d, name, cols);
  }
};

TEST_F(SedimentOutputs, GrainSizesAndBedMassesByLayer) {
  // Layer 1 of both columns: 3 kg of 0.1 mm and 1 kg of 1 mm: shares 0.75, 0.25 at cumulative
  // midpoints 0.375 and 0.875, so d50 interpolates 0.1 + (0.5 - 0.375) / 0.5 x 0.9 mm; layer 2
  // holds half of each.
  get("d50_layer_1");
  EXPECT_NEAR(at(1, 1), 1e-4 + 0.125 / 0.5 * 9e-4, 1e-9);
  get("d10_layer_2");
  EXPECT_NEAR(at(1, 2), 1e-4, 1e-9) << "below the first midpoint the finest size";
  get("d90_layer_1");
  EXPECT_NEAR(at(1, 1), 1e-3, 1e-9) << "above the last midpoint the coarsest size";
  get("d50_layer_2");
  EXPECT_NEAR(at(1, 2), 5.5e-4, 1e-9);
  get("d50_layer_3");
  EXPECT_TRUE(std::isnan(at(1, 1)) && std::isnan(at(1, 2))) << "a layer the columns lack";
  get("bed_mass_total");
  EXPECT_FLOAT_EQ(at(1, 1), 3 + 1 + 1 + 1 + 4.0f) << "non-erodible mass counts";
  get("bed_mass_layer_2_total");
  EXPECT_FLOAT_EQ(at(1, 2), 2.0f) << "non-erodible mass does not";
  get("bed_mass_layer_2_sed_1");
  EXPECT_FLOAT_EQ(at(1, 1), 1.0f);
  get("bed_mass_layer_1_sed_6");
  EXPECT_TRUE(std::isnan(at(2, 4))) << "an unknown name fills everything with NaN";
  get("bed_mass");
  EXPECT_FLOAT_EQ(at(1, 1), 4.0f);
  EXPECT_FLOAT_EQ(at(2, 1), 2.0f);
  EXPECT_EQ(at(1, 3), 0.0f) << "bed_mass clears the array first";
}

TEST_F(SedimentOutputs, LoadsAreDepthIntegralsAndRatesUseTheBottomCell) {
  // Suspended load: sum of u c dz over the column's layers.
  get("suspload_x");
  EXPECT_FLOAT_EQ(at(1, 1), 0.5f * 10 * 0.6f + 0.3f * 20 * 0.4f);
  EXPECT_FLOAT_EQ(at(2, 2), -0.2f * 1 * 0.6f + -0.4f * 3 * 0.4f);
  get("suspload_sed_2");
  EXPECT_FLOAT_EQ(at(1, 1), 0.5f * 2 * 0.6f + 0.3f * 4 * 0.4f);
  EXPECT_FLOAT_EQ(at(2, 1), 0.1f * 2 * 0.6f + 0.1f * 4 * 0.4f);
  get("suspload_total");
  EXPECT_FLOAT_EQ(at(2, 2), (0.0f * 5 * 0.6f + 0.2f * -1 * 0.4f) + (0.0f * 1 * 0.6f + 0.2f * 3 * 0.4f));
  get("sedload_y");
  EXPECT_FLOAT_EQ(at(2, 1), -0.4f + 0.1f * 2 * 0.6f + 0.1f * 4 * 0.4f);
  get("bedload_total");
  EXPECT_FLOAT_EQ(at(1, 2), (0.1f + 2) + (0.2f + 2));
  get("bedload_sed_3");
  EXPECT_TRUE(std::isnan(at(1, 1)) && std::isnan(at(2, 2))) << "a fraction the run lacks";
  // Deposition ws depfactor max(c, 0) of the bottom cell, less pickup.
  get("netsedrate");
  EXPECT_FLOAT_EQ(at(1, 1), 2e-3f * 2 * 20 - 0.01f);
  EXPECT_FLOAT_EQ(at(2, 1), 1e-2f * 2 * 4 - 0.5f) << "net erosion is negative";
  EXPECT_FLOAT_EQ(at(1, 2), 4e-3f * 2 * 0 - 0.02f) << "a negative concentration deposits nothing";
  get("deposition_total");
  EXPECT_FLOAT_EQ(at(1, 2), 0.0f + 1e-2f * 2 * 3);
  get("pickup_total");
  EXPECT_FLOAT_EQ(at(1, 1), 0.51f);
  // The layered group: one entry per 3D cell of the listed columns, in list order.
  get("setrate", {2, 1});
  EXPECT_EQ(at(1, 1), 3e-3f);
  EXPECT_EQ(at(1, 2), 4e-3f);
  EXPECT_EQ(at(1, 3), 1e-3f);
  EXPECT_EQ(at(2, 4), 1e-2f);
}

TEST_F(SedimentOutputs, NodestringBedLoadFluxCountsEachFaceWithItsSign) {
  sed.face.bedload_flux(1, 1) = 3.0f;
  sed.face.bedload_flux(2, 1) = -1.5f;
  float q[2] = {9.0f, 9.0f};
  const std::vector<int32_t> west_to_east{1}, east_to_west{-1};
  sed.getdat_1d(q, "nodestring_bedload_flux", west_to_east);
  EXPECT_EQ(q[0], 3.0f);
  EXPECT_EQ(q[1], -1.5f);
  sed.getdat_1d(q, "nodestring_bedload_flux", east_to_west);
  EXPECT_EQ(q[0], -3.0f);
  EXPECT_EQ(q[1], 1.5f);
  sed.getdat_1d(q, "nodestring_bedload_flux", {});
  EXPECT_EQ(q[0], 0.0f) << "no faces, no flux";
  sed.getdat_1d(q, "nodestring_bedload_flux_sed_2", east_to_west);
  EXPECT_EQ(q[0], 1.5f);
  sed.getdat_1d(q, "nodestring_bedload_flux_sed_3", west_to_east);
  EXPECT_EQ(q[0], 0.0f) << "a fraction the run lacks carries nothing";
  float m[2];
  sed.getdat_1d(m, "global_bed_mass", west_to_east);
  EXPECT_FLOAT_EQ(m[0], 2 * 100.0f * 4.0f);
  EXPECT_FLOAT_EQ(m[1], 2 * 100.0f * 2.0f);
}

}  // namespace
